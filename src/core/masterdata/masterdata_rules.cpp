#include "masterdata_rules.h"

#include "categories.h"
#include "sender_checks.h"
#include "senders.h"

#include "core/common/prompt.h"
#include "core/common/shown_text.h"
#include "core/data/data_module.h"

#include <functional>
#include <memory>

namespace veldrin::masterdata {

namespace {

const char *const kInstalled = "veldrinMasterDataRulesInstalled";

template <class... Args, class Fn>
void chain(std::function<void(Args...)> &hook, Fn fn)
{
    auto prev = hook;
    hook = [prev, fn](Args... args) {
        if (prev)
            prev(args...);
        fn(args...);
    };
}

struct KeyRule {
    QString table;
    QString field;
    QString emptyMessage;     // shown when the value is empty; none: an empty value may be posted
    QString duplicateMessage; // %1: the value
};

// Another row holds the value: a visible row other than the one being
// posted, or a stored row (a filter may hide it, another copy of the
// program may have written it).
bool valueTaken(Dm &dm, const Dataset &ds, const KeyRule &rule, const QString &value)
{
    const int here = ds.recNo();
    const int f = ds.fieldIndex(rule.field);
    for (int p = 0, n = ds.recordCount(); p < n; ++p)
        if (p != here && ds.valueAt(p, f).toString().compare(value, Qt::CaseInsensitive) == 0)
            return true;
    if (!dm.db().isOpen() || !dm.db().tableExists(rule.table))
        return false;
    // lower() on both sides: ASCII case folded alike by both engines (SQLite's nocase folds ASCII only).
    return dm.db()
               .scalar(QStringLiteral("select count(*) from \"%1\" where lower(\"%2\") = lower(:v)").arg(rule.table, rule.field),
                       {{QStringLiteral("v"), value}})
               .toInt()
        > 0;
}

void installKeyRule(Dm &dm, Dataset &ds, const KeyRule &rule)
{
    chain(ds.beforePost, [&dm, rule](Dataset &row) {
        const QString value = row.text(rule.field).trimmed();
        if (value.isEmpty()) {
            if (rule.emptyMessage.isEmpty())
                return;
            dm.prompt().error(rule.emptyMessage);
            throw Abort();
        }
        // Only a new or changed value is checked: rows stored before keep working.
        if (row.state() == Dataset::State::Edit && row.oldValue(rule.field).toString() == row.text(rule.field))
            return;
        if (valueTaken(dm, row, rule, value)) {
            dm.prompt().error(rule.duplicateMessage.arg(value));
            throw Abort();
        }
    });
}

// The text fields of a sender or recipient row must be showable (the
// command line and the recipient import check the same). A recipient's
// texts may run over several lines, of a sender's only those its form edits
// so. Only new or changed values are checked: rows stored before keep working.
void installShowableTextRule(Dm &dm, Dataset &ds, const std::function<bool(const QString &)> &lineBreaks)
{
    chain(ds.beforePost, [&dm, lineBreaks](Dataset &row) {
        for (const FieldDef &f : row.fields()) {
            const bool memo = f.type == FieldType::Memo;
            if ((f.type != FieldType::Text && !memo) || f.calculated || row.isNull(f.name))
                continue;
            const QString value = row.text(f.name);
            if (row.state() == Dataset::State::Edit && row.oldValue(f.name).toString() == value)
                continue;
            if (const QString p = unshowableTextProblem(f.name, value, memo || lineBreaks(f.name)); !p.isEmpty()) {
                dm.prompt().error(p + QStringLiteral("，請刪除後再儲存"));
                throw Abort();
            }
        }
    });
}

// A category renamed: once the new name is stored, recipients of the old
// name get the new one, in the database and in the recipients' dataset.
void installCategoryRename(Dm &dm)
{
    auto pending = std::make_shared<std::pair<QString, QString>>();
    chain(dm.cdsCustomerClass.beforePost, [pending](Dataset &row) {
        pending->first.clear();
        if (row.state() != Dataset::State::Edit)
            return;
        const QString before = row.oldValue(QStringLiteral("客戶類別")).toString();
        const QString after = row.text(QStringLiteral("客戶類別"));
        if (!before.isEmpty() && before != after)
            *pending = {before, after};
    });
    chain(dm.cdsCustomerClass.afterPost, [&dm, pending](Dataset &classes) {
        if (pending->first.isEmpty())
            return;
        const auto [before, after] = *pending;
        pending->first.clear();
        if (!dm.SaveChanges(classes))
            return;
        Dataset &customers = dm.cdsCustomer;
        if (customers.isOpen() && !dm.SaveChanges(customers))
            return;
        dm.db().exec(QStringLiteral("update 收件人資料 set 客戶類別 = :after where 客戶類別 = :before"),
                     {{QStringLiteral("after"), after}, {QStringLiteral("before"), before}});
        if (customers.isOpen())
            customers.refresh();
    });
}

} // namespace

void installMasterDataRules(Dm &dm)
{
    if (dm.property(kInstalled).toBool())
        return;
    dm.setProperty(kInstalled, true);

    installKeyRule(dm, dm.cdsSender,
                   {QStringLiteral("寄件人資料"), QStringLiteral("使用單位編號"), QStringLiteral("請輸入寄件人編號"),
                    QStringLiteral("寄件人編號【%1】已經有人使用，請換一個編號")});
    // Every sender has its six-digit office number, whichever way it is saved.
    chain(dm.cdsSender.beforePost, [&dm](Dataset &row) {
        if (const QString problem = senderOfficeProblem(row.text(fieldOfCheck(SenderCheck::OfficeNumber)));
            !problem.isEmpty()) {
            dm.prompt().error(problem);
            throw Abort();
        }
    });
    installKeyRule(dm, dm.cdsCustomer,
                   {QStringLiteral("收件人資料"), QStringLiteral("客戶編號"), QString(),
                    QStringLiteral("客戶代號【%1】已經有人使用，請換一個代號")});
    installKeyRule(dm, dm.cdsProducts,
                   {QStringLiteral("內裝物品"), QStringLiteral("產品代號"), QStringLiteral("請輸入產品代號"),
                    QStringLiteral("產品代號【%1】已經存在")});
    installKeyRule(dm, dm.cdsCustomerClass,
                   {QStringLiteral("收件人類別"), QStringLiteral("客戶類別"), QStringLiteral("請輸入客戶類別名稱"),
                    QStringLiteral("客戶類別【%1】已經存在")});
    installCategoryRename(dm);
    installShowableTextRule(dm, dm.cdsSender, senderFieldTakesLineBreaks);
    installShowableTextRule(dm, dm.cdsCustomer, [](const QString &) { return true; });
}

} // namespace veldrin::masterdata
