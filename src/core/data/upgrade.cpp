#include "upgrade.h"

#include "database_check.h"

#include "core/common/prompt.h"
#include "core/common/resources.h"
#include "postage.h"
#include "record_rules.h"
#include "sql_dialect.h"

#include "stored_layouts.h"
#include "users.h"

#include <QRegularExpression>

namespace veldrin {

namespace {

void addColumnIfMissing(const Database &db, const QString &table, const QString &column, const QString &type)
{
    if (!db.hasColumn(table, column))
        db.exec(QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN \"%2\" %3").arg(table, column, type));
}

std::vector<UpgradeStep> buildSteps()
{
    std::vector<UpgradeStep> s;
    // The layout steps (coordinate corrections, the class-32 lines, report
    // names, 代收貨款 in the texts) live with the delivered layouts.
    s.push_back({1, QStringLiteral("報表版面訂正"), [](const Database &db) { upgradeLayouts(db); }});
    s.push_back({2, QStringLiteral("匯入格式新欄位"), [](const Database &db) {
                     for (const char *c : {"國名", "長", "寬", "高", "保價金額", "品名", "淨重", "數量", "申報價值", "原產地"})
                         addColumnIfMissing(db, QStringLiteral("資料匯入格式"), QString::fromUtf8(c), QStringLiteral("INTEGER"));
                 }});
    s.push_back({3, QStringLiteral("寄件人身分識別"), [](const Database &db) {
                     addColumnIfMissing(db, QStringLiteral("寄件人資料"), QStringLiteral("身分識別"), QStringLiteral("TEXT(10)"));
                 }});
    s.push_back({4, QStringLiteral("旋轉、退貨、管理編號註記、循環索引"), [](const Database &db) {
                     addColumnIfMissing(db, QStringLiteral("x_ReportString"), QStringLiteral("旋轉"), QStringLiteral("BOOLEAN"));
                     addColumnIfMissing(db, QStringLiteral("x_ReportBarcode"), QStringLiteral("旋轉"), QStringLiteral("BOOLEAN"));
                     addColumnIfMissing(db, QStringLiteral("交寄郵件歷史檔"), QStringLiteral("退貨"), QStringLiteral("BOOLEAN"));
                     addColumnIfMissing(db, QStringLiteral("交寄郵件歷史檔"), QStringLiteral("管理編號註記"), QStringLiteral("INTEGER"));
                     addColumnIfMissing(db, QStringLiteral("郵件種類"), QStringLiteral("退貨"), QStringLiteral("BOOLEAN"));
                     addColumnIfMissing(db, QStringLiteral("託運單號管理"), QStringLiteral("循環索引"), QStringLiteral("INTEGER"));
                 }});
    s.push_back({5, QStringLiteral("國際e小包"), [](const Database &db) {
                     if (!db.scalar(QStringLiteral("select count(*) from 郵件種類 where 類別 = '國際e小包'")).toInt()
                         && !db.scalar(QStringLiteral("select count(*) from 郵件種類 where 序號 = 11")).toInt())
                         db.exec(QStringLiteral("insert into 郵件種類 (序號, 類別, 郵件名稱, AppClass, 約定到達時間, 運送範圍) "
                                                "values (11, '國際e小包', '國際e小包', 1, 0, 1)"));
                 }});
    s.push_back({7, QStringLiteral("內裝物品明細"), [](const Database &db) {
                     if (!db.tableExists(QStringLiteral("內裝物品明細")))
                         db.exec(QStringLiteral("CREATE TABLE 內裝物品明細 (Rec INTEGER PRIMARY KEY AUTOINCREMENT, MRec INTEGER, "
                                                "名稱 TEXT(20), 數量 INTEGER, 重量 DOUBLE, 價值 INTEGER, 稅則號數 TEXT(20), 原產國 TEXT(20))"));
                     db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS 內裝物品明細_MRec ON 內裝物品明細 (MRec)"));
                 }});
    // 8 and 14 widen 地址, 客戶名稱 and 手機: SQLite keeps text of any
    // length, the lengths are checked where the data is entered.
    s.push_back({8, QStringLiteral("地址、客戶名稱欄寬"), [](const Database &) {}});
    s.push_back({9, QStringLiteral("郵件資費訂正"), [](const Database &db) { upgradeTariffs(db); }});
    // 12 rewrote the built-in users' passwords at
    // every start, undoing any change a user made: deliberately not done.
    s.push_back({11, QStringLiteral("代收貨款用語"), [](const Database &db) {
                     db.exec(QStringLiteral("update 郵件種類 set 郵件名稱 = '代收貨款郵件' where 郵件代號 = '74' and 郵件名稱 = '代收貨價郵件'"));
                 }});
    // 13 (tariff bands) is part of the tariff corrections of step 9.
    s.push_back({14, QStringLiteral("手機欄寬"), [](const Database &) {}});
    // Every index of the schema, also those an older installation was made without.
    s.push_back({15, QStringLiteral("查詢索引"), [](const Database &db) {
                     static const QRegularExpression createIndex(QStringLiteral("^\\s*CREATE\\s+INDEX\\s+"),
                                                                 QRegularExpression::CaseInsensitiveOption);
                     const QString schema = QString::fromUtf8(dataFile(QStringLiteral("schema/veldrin.sql")));
                     for (QString statement : sqldialect::scriptStatements(schema))
                         if (statement.contains(createIndex))
                             db.exec(statement.replace(createIndex, QStringLiteral("CREATE INDEX IF NOT EXISTS ")));
                 }});
    // Report classes a database lacks are added by the layout step above.
    s.push_back({16, QStringLiteral("補齊隨附報表版面"), [](const Database &db) { seedLayouts(db); }});
    // Recipients hold their category's name; a number stored by an older
    // pick list becomes the name.
    s.push_back({17, QStringLiteral("收件人客戶類別存名稱"), [](const Database &db) { storeCategoryNames(db); }});
    // Passwords an older installation kept in the clear are hashed at once,
    // not left readable in the file until each user's next login.
    s.push_back({18, QStringLiteral("密碼雜湊"), [](const Database &db) { hashPlainPasswords(db); }});
    // Senders made before new senders got their parts printed nothing on
    // blank paper: those that never had a part chosen get the defaults. A
    // part switched off in the print dialog is stored false, not empty.
    s.push_back({19, QStringLiteral("寄件人空白紙聯別預設"), [](const Database &db) {
                     if (!db.tableExists(QStringLiteral("寄件人資料")))
                         return; // reported by step 3
                     Params values;
                     for (int i = 0; i < int(SenderPartDefaults.size()); ++i)
                         values.push_back({QStringLiteral("a%1").arg(i + 1), SenderPartDefaults[size_t(i)]});
                     db.exec(QStringLiteral("update 寄件人資料 set A1 = :a1, A2 = :a2, A3 = :a3, A4 = :a4, A5 = :a5 "
                                            "where A1 is null and A2 is null and A3 is null and A4 is null and A5 is null"),
                             values);
                 }});
    return s;
}

} // namespace

const std::vector<UpgradeStep> &upgradeSteps()
{
    static const std::vector<UpgradeStep> steps = buildSteps();
    return steps;
}

int schemaVersion(const Database &db)
{
    return db.userVersion();
}

void lockSchema(const Database &db)
{
    // the key: "VELDRIN1"
    if (db.isPostgres())
        db.scalar(QStringLiteral("select pg_advisory_xact_lock(6216458716976860721)"));
}

namespace {
UpgradeResult runSteps(const Database &db)
{
    requireKnownSchemaVersion(db);
    UpgradeResult result;
    int last = 0;
    for (const auto &step : upgradeSteps()) {
        last = std::max(last, step.number);
        try {
            db.transaction([&] { step.run(db); });
        } catch (const std::exception &e) {
            const auto *dbe = dynamic_cast<const DbError *>(&e);
            const QString text = dbe ? dbe->engineText() : QString::fromUtf8(e.what());
            result.failures << QStringLiteral("資料庫升級步驟 %1（%2）失敗：%3").arg(step.number).arg(step.title, text);
        }
    }
    // Never lowered: a newer database is refused before any step runs.
    if (result.ok() && schemaVersion(db) < last)
        db.setUserVersion(last);
    result.schemaVersion = schemaVersion(db);
    return result;
}
} // namespace

UpgradeResult upgradeDatabase(const Database &db, Prompt *prompt)
{
    // On a server the workstations upgrade one after the other: the first
    // does the work, the others find every step done.
    const UpgradeResult result = db.isPostgres() ? db.transaction([&] {
        lockSchema(db);
        return runSteps(db);
    })
                                                 : runSteps(db);
    if (prompt)
        for (const QString &msg : result.failures)
            prompt->error(msg);
    return result;
}

void storeCategoryNames(const Database &db)
{
    if (!db.tableExists(QStringLiteral("收件人資料")) || !db.tableExists(QStringLiteral("收件人類別")))
        return;
    // A value that is a category's number and no category's name becomes that name.
    db.exec(QStringLiteral(
        "update 收件人資料 set 客戶類別 = (select c.客戶類別 from 收件人類別 c "
        "  where cast(c.ClassNO as text) = trim(收件人資料.客戶類別)) "
        "where trim(客戶類別) <> '' "
        "  and not exists (select 1 from 收件人類別 n where n.客戶類別 = 收件人資料.客戶類別) "
        "  and exists (select 1 from 收件人類別 c where cast(c.ClassNO as text) = trim(收件人資料.客戶類別) "
        "              and coalesce(c.客戶類別, '') <> '')"));
    db.exec(QStringLiteral(
        "update 收件人資料 set ClassNO = (select min(c.ClassNO) from 收件人類別 c where c.客戶類別 = 收件人資料.客戶類別) "
        "where exists (select 1 from 收件人類別 c where c.客戶類別 = 收件人資料.客戶類別) "
        "  and coalesce(ClassNO, -1) <> (select min(c.ClassNO) from 收件人類別 c where c.客戶類別 = 收件人資料.客戶類別)"));
}

} // namespace veldrin
