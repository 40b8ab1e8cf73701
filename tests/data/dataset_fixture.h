#pragma once
// A small database for the dataset tests: recipients with an AutoNumber key
// and a unique code, postings, number pools with a text key. Under
// `ctest -L postgres` (VELDRIN_PG_TEST set) it is a fresh database on the
// test server instead of an SQLite file.
#include "core/data/database.h"
#include "core/data/dataset.h"
#include "support/pg_test_server.h"

#include <QStringList>
#include <QTemporaryDir>

namespace veldrin::test {

struct DatasetFixture {
    QTemporaryDir dir;
    Database db;

    DatasetFixture()
    {
        QString why;
        const QString server = pgTestServer(&why);
        if (server.isEmpty())
            db = Database::open(dir.filePath(QStringLiteral("Veldrin.db")), Database::Mode::Create);
        else
            db = Database::connect(freshPgDatabase(server));
        const QStringList ddl = {
            QStringLiteral("CREATE TABLE 收件人資料 (Rec INTEGER PRIMARY KEY AUTOINCREMENT, 客戶編號 TEXT(15), "
                           "客戶名稱 TEXT(100), 客戶類別 TEXT(10), 電話 TEXT(16), 地址 TEXT(255))"),
            QStringLiteral("CREATE UNIQUE INDEX 收件人資料_編號 ON 收件人資料 (客戶編號)"),
            QStringLiteral("CREATE TABLE 交寄郵件歷史檔 (Rec INTEGER PRIMARY KEY AUTOINCREMENT, 郵件編號 TEXT(30), "
                           "郵件種類大 SMALLINT, 重量 DOUBLE, 資費 DOUBLE, 報值費 DOUBLE, 交寄日期 DATE, 客戶名稱 TEXT(100), "
                           "是否列印 BOOLEAN, 內裝物品Memo MEMO, 特別提款權 INTEGER)"),
            QStringLiteral("CREATE TABLE 託運單號管理 (Rec TEXT(32) PRIMARY KEY, 郵件代號 TEXT(2), 收寄局號 TEXT(8), "
                           "起號 INTEGER, 迄號 INTEGER, 配發日期 DATETIME, 可用 BOOLEAN)"),
        };
        for (const QString &s : ddl)
            db.exec(s);
    }

    void addRecipient(const QString &code, const QString &name, const QString &category = QStringLiteral("1"))
    {
        db.exec(QStringLiteral("insert into 收件人資料 (客戶編號, 客戶名稱, 客戶類別) values (:a, :b, :c)"),
                {{QStringLiteral("a"), code}, {QStringLiteral("b"), name}, {QStringLiteral("c"), category}});
    }

    void addRecipients()
    {
        addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"));
        addRecipient(QStringLiteral("A0002"), QStringLiteral("李大華"), QStringLiteral("2"));
        addRecipient(QStringLiteral("A0003"), QStringLiteral("Ann Lee"));
    }

    int count(const QString &table) const
    {
        return db.scalar(QStringLiteral("select count(*) from \"%1\"").arg(table)).toInt();
    }
};

// An in-memory dataset with one field of each kind.
inline QVector<FieldDef> memoryFields()
{
    auto f = [](const char *name, FieldType t, int size = 0) {
        FieldDef d;
        d.name = QString::fromUtf8(name);
        d.type = t;
        d.size = size;
        return d;
    };
    return {f("id", FieldType::Long),          f("名稱", FieldType::Text, 20), f("數量", FieldType::Short),
            f("金額", FieldType::Double),       f("可用", FieldType::Bool),     f("日期", FieldType::Date),
            f("時間", FieldType::DateTime),     f("備註", FieldType::Memo)};
}

} // namespace veldrin::test
