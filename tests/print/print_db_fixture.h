#pragma once
// A Veldrin.db in a folder with a sender and a day's postings of one class,
// for the print command line and the print path of the data module.
#include "core/data/database.h"
#include "core/data/database_files.h"

#include <QDate>
#include <QDir>
#include <QString>

namespace veldrin::print::testing {

inline const QDate kPrintDay(2024, 5, 3);

// A sender A01 and `count` marked postings of `mailClass` on kPrintDay,
// with serials and office 100999; one more posting on the next day and one
// of another class that must not be printed.
inline void addPrintRows(const Database &db, int count, int mailClass = 0)
{
    db.transaction([&] {
        db.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 郵遞區號, 公司地址, 電話, 原寄局名, 原寄局號, A1, A2, A3, A4) "
                               "values ('A01', '晨光文具行', '10699', '臺北市大安區復興南路一段1號', '02-2700-1234', '台北郵局', '100999', true, true, false, false)"));
        for (int i = 0; i < count + 2; ++i) {
            const int cls = i == count + 1 ? (mailClass == 1 ? 0 : 1) : mailClass;
            db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (郵件編號, 原寄局郵務局號, 種類代號, 郵遞區號, 地址, 客戶名稱, 電話, 件數編號, "
                                   "交寄日期, 郵件種類大, 郵件種類小, 使用單位編號, 是否列印, 資費計算方式, 重量, 資費) "
                                   "values (:s, '100999', '78', :z, :a, :n, '02-2311-0000', '1/1', :d, :k, 0, 'A01', true, 1, 1.5, 80)"),
                    {{QStringLiteral("s"), QStringLiteral("%1").arg(100 + i, 6, 10, QLatin1Char('0'))},
                     {QStringLiteral("z"), QStringLiteral("100%1").arg(i % 100, 2, 10, QLatin1Char('0'))},
                     {QStringLiteral("a"), QStringLiteral("臺北市中正區忠孝西路一段%1號").arg(i + 1)},
                     {QStringLiteral("n"), QStringLiteral("收件人%1").arg(i + 1)},
                     {QStringLiteral("d"), (i == count ? kPrintDay.addDays(1) : kPrintDay).toString(Qt::ISODate)},
                     {QStringLiteral("k"), cls}});
        }
    });
}

// A new Veldrin.db in `folder` with the rows of addPrintRows.
inline QString makePrintDatabase(const QString &folder, int count, int mailClass = 0)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("Veldrin.db"));
    Database db = Database::open(path, Database::Mode::Create);
    populateMainDatabase(db);
    addPrintRows(db, count, mailClass);
    return path;
}

inline int markedCount(const Database &db, int mailClass = 0)
{
    return db.scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where 是否列印 = true and 交寄日期 = :d and 郵件種類大 = :k"),
                     {{QStringLiteral("d"), kPrintDay.toString(Qt::ISODate)}, {QStringLiteral("k"), mailClass}})
        .toInt();
}

inline int markedCount(const QString &dbPath, int mailClass = 0)
{
    Database db = Database::open(dbPath, Database::Mode::ReadOnly);
    return markedCount(db, mailClass);
}

} // namespace veldrin::print::testing
