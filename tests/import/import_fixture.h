#pragma once
// A data module over a fresh database folder for the import tests: the
// record rules installed, sender A01 in 臺北市中正區 (postal code 10045,
// office 100999), a class chosen, and helpers to write order files. Under
// `ctest -L postgres` (VELDRIN_PG_TEST set) the main database is a fresh one
// on the test server; the local files stay in the folder.
#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/record_rules.h"
#include "core/import/import_session.h"
#include "support/database_template.h"
#include "support/pg_main_database.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <memory>

namespace importtest {

using namespace veldrin;

inline QByteArray big5(const QString &text)
{
    QStringEncoder e("windows-950");
    return e(text);
}

struct Fixture {
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    std::unique_ptr<Dm> dm;
    QString folder = dir.filePath(QStringLiteral("db"));

    explicit Fixture(int mailClass = 0, const QString &senderZip = QStringLiteral("10045"))
    {
        dm = std::make_unique<Dm>(prompt, dir.filePath(QStringLiteral("product")));
        test::copyDatabaseTemplate(folder);
        test::setUpMainDatabase(*dm, folder);
        dm->db().exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 原寄局號, 郵遞區號) values ('A01', '寄件公司', '100999', :z)"),
                      {{QStringLiteral("z"), senderZip}});
        installRecordRules(*dm);
        dm->EditRight = 1;
        dm->OpenAll();
        dm->selectDay({QDate(2024, 3, 5), dm->CurrentSenderNo(), MailClass::builtIn(mailClass)}, Dm::Listing::IfOpen);
        dm->cdsSender.locate(QStringLiteral("使用單位編號"), {QStringLiteral("A01")}, 0);
    }

    import::ImportTarget target(int mailClass = -1) const
    {
        return {mailClass < 0 ? dm->mailClass().index : mailClass, QDate(2024, 3, 5), QStringLiteral("A01")};
    }

    QString write(const QString &name, const QByteArray &bytes) const
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    // A format straight into the table: name and field=column pairs.
    import::ImportFormat format(const QString &name, const QVector<QPair<QString, int>> &columns,
                                const QString &mergeKey = {}) const
    {
        import::ImportFormat f;
        f.name = name;
        f.mergeKey = mergeKey;
        for (const auto &[field, column] : columns)
            f.setColumn(field, column);
        return f;
    }

    int postings(const QString &where = QStringLiteral("1 = 1")) const
    {
        return dm->db().scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where %1").arg(where)).toInt();
    }
};

// The usual order file columns: name, address, mobile, weight, order number.
inline QVector<QPair<QString, int>> orderColumns()
{
    return {{QStringLiteral("收件人名稱"), 0}, {QStringLiteral("地址"), 1}, {QStringLiteral("手機"), 2},
            {QStringLiteral("淨重"), 3}, {QStringLiteral("訂單編號"), 4}};
}

} // namespace importtest
