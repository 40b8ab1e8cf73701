#pragma once
// The day the numbering benchmarks work on: the sender A01 (office 100999)
// with postings of 2024-03-05, class 0 and no numbers yet.
#include "core/data/data_module.h"
#include "core/data/mail_classes.h"
#include "core/data/record_rules.h"

namespace veldrin::bench {

inline void addDay(const Database &db, int postings)
{
    db.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 原寄局號) values ('A01', '寄件公司', '100999')"));
    db.transaction([&] {
        for (int i = 0; i < postings; ++i)
            db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (客戶名稱, 電話, 地址, 郵遞區號, 郵件種類大, 種類代號, 使用單位編號, "
                                   "交寄日期, 資費, 重量, 是否列印, 原寄局郵務局號) values (:m, '02-2345-6789', :a, '10491', 0, '78', "
                                   "'A01', '2024-03-05', 70, 3, :p, '100999')"),
                    {{QStringLiteral("m"), QStringLiteral("收件人%1").arg(i)},
                     {QStringLiteral("a"), QStringLiteral("台北市信義區市府路%1號").arg(i % 300 + 1)},
                     {QStringLiteral("p"), true}});
    });
    // the statistics a server's autovacuum keeps of a table in use
    if (db.isPostgres())
        db.exec(QStringLiteral("analyze 交寄郵件歷史檔"));
}

// The data module on that day as the program opens it: the record rules,
// the edit right and the day's list of class 0.
inline void openDay(Dm &dm)
{
    installRecordRules(dm);
    dm.EditRight = 1;
    dm.OpenAll();
    dm.selectDay({QDate(2024, 3, 5), dm.CurrentSenderNo(), MailClass::builtIn(RegisteredParcel)});
}

} // namespace veldrin::bench
