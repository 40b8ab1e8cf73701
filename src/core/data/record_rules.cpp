/*
 * Hangs the record rules of the data module onto the hooks of its datasets. installRecordRules
 * does this once per module, chaining each rule behind whatever handler a hook already has. An
 * insert first draws a code into dm.NextCode or copies defaults into the new row, a post can
 * trigger a save, and a scroll reopens the dependent child dataset after writing its pending
 * changes. Rules that refuse a step throw out of the hook. The remaining functions translate
 * between stored codes and their display texts, and reload the contents of the current posting.
 */
#include "record_rules.h"

#include "data_module.h"
#include "posting_numbers.h"

#include "core/common/prompt.h"

#include <QSet>
#include <QUuid>
#include <memory>

namespace veldrin {

namespace {

// Name of the dynamic property on the module that records that its rules are in place.
const QString kRulesInstalled = QStringLiteral("veldrinRecordRulesInstalled");

// Adds `fn` to a hook; a handler already there runs first.
template <class... Args, class Fn>
void chain(std::function<void(Args...)> &hook, Fn fn)
{
    // Copied by value because the hook itself is overwritten next; a reference to it would make
    // the new handler call itself.
    auto prev = hook;
    hook = [prev, fn](Args... args) {
        // An empty std::function throws when called, so a hook without an earlier handler is
        // tested for. If the earlier handler throws, such as Abort, the new one does not run.
        if (prev)
            prev(args...);
        fn(args...);
    };
}

// ---- generated codes

// Of the rows that are seen, the one added last: the highest Rec, and a row
// not yet written (no Rec) after all written ones.
QString lastCodeByRec(const Dataset &ds, const QString &codeField)
{
    // With Recs 3, 7 and 5 the code of 7 is returned. Once a row without Rec is met, written rows
    // no longer count, and among several unwritten rows the last one visited wins. With no rows
    // the result is empty.
    QString code;
    qint64 best = -1;
    bool unsaved = false;
    ds.forEachRow([&](const Record &r) {
        const QVariant rec = r.value(QStringLiteral("Rec"));
        if (rec.isNull()) {
            unsaved = true;
            code = r.text(codeField);
        } else if (!unsaved && rec.toLongLong() > best) {
            best = rec.toLongLong();
            code = r.text(codeField);
        }
    });
    return code;
}

// Works in two steps: beforeInsert draws the code while the blank new row is not yet among the
// rows searched, and onNewRecord puts it into that row. dm.NextCode carries it between them and is
// shared by every dataset with generated codes, so it is valid only for the insert in progress.
// Table and field names become part of the SQL text, since identifiers cannot be bound, and must
// therefore be fixed names; the code itself is bound.
void installGeneratedCode(Dm &dm, Dataset &ds, const QString &table, const QString &codeField, const QString &emptyStart)
{
    chain(ds.beforeInsert, [&dm, &ds, table, codeField, emptyStart](Dataset &) {
        const QString last = lastCodeByRec(ds, codeField);
        const auto inUse = [&](const QString &code) {
            // The dataset is asked first because it also holds rows not yet written, which the
            // database query cannot see.
            if (ds.find(codeField, {code}, 0) >= 0)
                return true;
            // Rows hidden by a filter are still in the table.
            return dm.db().isOpen()
                && dm.db().scalar(QStringLiteral("select count(*) from \"%1\" where \"%2\" = :code").arg(table, codeField),
                                  {{QStringLiteral("code"), code}}).toInt() > 0;
        };
        dm.NextCode = nextFreeCode(last, emptyStart, inUse);
    });
    chain(ds.onNewRecord, [&dm, codeField](Dataset &row) {
        if (!dm.NextCode.isEmpty())
            row.setValue(codeField, dm.NextCode);
    });
}

// ---- deletion questions and saving

void installDeleteQuestion(Dm &dm, Dataset &ds, const QString &what, const QString &nameField)
{
    chain(ds.beforeDelete, [&dm, what, nameField](Dataset &row) {
        const QString question = QStringLiteral("您是否要刪除%1【%2】，選擇《確定:刪除》、《取消:不刪除》")
                                     .arg(what, row.text(nameField));
        // Declining throws Abort out of beforeDelete, which also keeps handlers chained later from
        // running.
        if (!dm.prompt().confirm(question))
            throw Abort();
    });
}

void installSaveAfterPost(Dm &dm, Dataset &ds)
{
    // A failure is shown ("儲存發生錯誤") and the change stays pending, so the
    // next save writes it; nothing is dropped.
    chain(ds.afterPost, [&dm](Dataset &row) { dm.SaveChanges(row); });
}

// Reopens a child dataset. Pending changes are written first; if they cannot
// be, the dataset stays as it is rather than lose them.
bool reopenChild(Dm &dm, Dataset &child, const QString &sql, const Params &params)
{
    // An open edit counts as pending too. The save is tried only when there is something to write,
    // and false tells the caller that the child still shows its former rows.
    if (child.isOpen() && (child.isEditing() || child.hasPendingChanges()) && !dm.SaveChanges(child))
        return false;
    if (child.isOpen())
        child.close();
    child.setSql(sql, params);
    child.open(dm.db());
    return true;
}

// ---- postings


void copyClassDefaults(Dm &dm, Dataset &row)
{
    // The class row: 郵件代號 = the day's class code, preferring the row of the
    // chosen class itself, since several classes share an empty code.
    struct Found {
        // True when the row's 序號 is the index of the chosen class, not merely a row with the same
        // code.
        bool exact = false;
        QHash<QString, QVariant> values;
    };
    std::optional<Found> found;
    // Names as the class table spells them. Three are stored in the posting under other names:
    // 約定到達時間 as 希望到達時間, 內裝物品 as 內裝物品Memo and 郵資 as 資費.
    static const QStringList copied = {QStringLiteral("約定到達時間"), QStringLiteral("運送範圍"), QStringLiteral("內裝物品"),
                                       QStringLiteral("重量"), QStringLiteral("郵資"), QStringLiteral("郵件種類小"),
                                       QStringLiteral("資費計算方式"), QStringLiteral("長"), QStringLiteral("寬"),
                                       QStringLiteral("高"), QStringLiteral("文件"), QStringLiteral("禮品"),
                                       QStringLiteral("貨樣"), QStringLiteral("商品"), QStringLiteral("其他"),
                                       QStringLiteral("退貨")};
    if (dm.cdsPostalClass.isOpen()) {
        dm.cdsPostalClass.forEachRow([&](const Record &r) {
            if (r.text(QStringLiteral("郵件代號")) != dm.mailClass().code)
                return;
            // A null 序號 would convert to 0 and pass for class index 0, hence the null test.
            const QVariant seq = r.value(QStringLiteral("序號"));
            const bool exact = !seq.isNull() && seq.toInt() == dm.mailClass().index;
            // The first row with the code is kept until an exact one replaces it, and nothing
            // replaces an exact one. For class index 5 and rows with 序號 3, 5 and 8 under one code,
            // 3 is taken, 5 replaces it and 8 is passed over.
            if (found && (found->exact || !exact))
                return;
            // With an empty code a row of another class is not accepted even as a fallback,
            // because the shared empty code says nothing about which class it belongs to.
            if (!exact && dm.mailClass().code.isEmpty())
                return;
            Found f;
            f.exact = exact;
            for (const QString &name : copied)
                f.values.insert(name, r.value(name));
            found = f;
        });
    }
    // Without a matching class row none of these fields is set here, sender and posting date
    // included; the new posting only gets its 是否列印 mark.
    if (found) {
        const auto &v = found->values;
        // Turns size text into a whole number: " 30 " gives 30, while empty text or "12.5" gives
        // null rather than 0.
        const auto number = [](const QVariant &text) -> QVariant {
            bool ok = false;
            const int n = text.toString().trimmed().toInt(&ok);
            return ok ? QVariant(n) : QVariant();
        };
        // Set before 種類代號, because the field-change rule in installPostingRules can fill that code
        // from the class. For groups other than 1 the day's class code is then written over it;
        // for group 1 this function leaves the code alone.
        row.setValue(QStringLiteral("郵件種類大"), dm.mailClass().index);
        row.setValue(QStringLiteral("希望到達時間"), v.value(QStringLiteral("約定到達時間")));
        row.setValue(QStringLiteral("運送範圍"), v.value(QStringLiteral("運送範圍")));
        row.setValue(QStringLiteral("內裝物品Memo"), v.value(QStringLiteral("內裝物品")));
        if (dm.mailGroup() != 1)
            row.setValue(QStringLiteral("種類代號"), dm.mailClass().code);
        row.setValue(QStringLiteral("重量"), v.value(QStringLiteral("重量")));
        row.setValue(QStringLiteral("資費"), v.value(QStringLiteral("郵資")));
        row.setValue(QStringLiteral("郵件種類小"), v.value(QStringLiteral("郵件種類小")));
        row.setValue(QStringLiteral("資費計算方式"), v.value(QStringLiteral("資費計算方式")));
        for (const QString &size : {QStringLiteral("長"), QStringLiteral("寬"), QStringLiteral("高")})
            row.setValue(size, number(v.value(size)));
        // A flag that is null in the class row stays null in the posting instead of turning into
        // false.
        for (const QString &flag : {QStringLiteral("文件"), QStringLiteral("禮品"), QStringLiteral("貨樣"),
                                    QStringLiteral("商品"), QStringLiteral("其他"), QStringLiteral("退貨")})
            row.setValue(flag, v.value(flag).isNull() ? QVariant() : QVariant(v.value(flag).toBool()));
        row.setValue(QStringLiteral("是否保價"), false);
        // The office number comes from the current sender row and is left unset when there is
        // none.
        if (dm.cdsSender.isOpen() && !dm.cdsSender.isEmpty())
            row.setValue(QStringLiteral("原寄局郵務局號"), dm.cdsSender.value(QStringLiteral("原寄局號")));
        row.setValue(QStringLiteral("使用單位編號"), dm.CurrentSenderNo());
        row.setValue(QStringLiteral("交寄日期"), dm.postingDate());
    }
    row.setValue(QStringLiteral("是否列印"), true);
}

void installPostingRules(Dm &dm, Dataset &ds)
{
    chain(ds.onNewRecord, [&dm](Dataset &row) { copyClassDefaults(dm, row); });
    chain(ds.onFieldChanged, [](Dataset &row, const QString &field) {
        if (field.compare(QStringLiteral("郵件種類大"), Qt::CaseInsensitive) == 0) {
            // Clearing the class keeps the kind code that is already there.
            if (row.isNull(field))
                return;
            const QString code = kindCodeOfClass(row.integer(field));
            // A class without a kind code leaves the field alone, and an equal code is not written
            // again, so the row gets no needless change.
            if (!code.isEmpty() && row.text(QStringLiteral("種類代號")) != code)
                row.setValue(QStringLiteral("種類代號"), code);
        } else if (field.compare(QStringLiteral("保價金額"), Qt::CaseInsensitive) == 0) {
            // The flag follows the amount: 500 sets 是否保價 to true, and going back to 0 sets it to
            // false.
            const bool insured = row.number(field) > 0;
            // Null is tested separately so that an unset flag is written even when the answer is
            // false.
            if (row.isNull(QStringLiteral("是否保價")) || row.boolean(QStringLiteral("是否保價")) != insured)
                row.setValue(QStringLiteral("是否保價"), insured);
        }
    });
}

// ---- import staging rows

qint64 nextStagingRec()
{
    // A running number for the whole run, never reset.
    static qint64 counter = 0;
    // Incremented before it is returned, so the first staging row of a run gets 1.
    return ++counter;
}

bool isKnownZip3(Dm &dm, const QString &code)
{
    // While the table is closed every code counts as unknown.
    if (!dm.cdsZip3.isOpen())
        return false;
    return dm.cdsZip3.find(QStringLiteral("郵遞區號"), {code}, 0) >= 0;
}

QString uuidText()
{
    return QUuid::createUuid().toString(QUuid::Id128); // 32 hex digits, the width of the key
}

} // namespace

// Finds the table of coded texts for a field, or nullptr when the field is shown as stored.
// Datasets are told apart by address, so ds must be the module's own member; a copy or another
// dataset over the same table gets no coded texts. The caller does not own the returned table.
const QVector<CodedText> *textFormOf(const Dm &dm, const Dataset &ds, const QString &field)
{
    const auto is = [&](const char16_t *name) { return field.compare(QString::fromUtf16(name), Qt::CaseInsensitive) == 0; };
    if (&ds == &dm.cdsPostalStory || &ds == &dm.cdsPostalStory1) {
        if (is(u"郵件種類大"))
            return &mailKindTexts();
        if (is(u"希望到達時間"))
            return &arrivalTimeTexts();
    }
    if (&ds == &dm.cds信封套表 && is(u"報表格式"))
        return &envelopeFormatTexts();
    return nullptr;
}

QString displayText(const Dm &dm, const Dataset &ds, const QString &field)
{
    if (!ds.isOpen() || ds.isEmpty())
        return {};
    if (const auto *form = textFormOf(dm, ds, field))
        return codedText(*form, ds.value(field));
    return ds.text(field);
}

// Counterpart of displayText. For a coded field, text that has no code returns false and leaves
// the field unchanged; other fields take the text as it is.
bool setFromText(const Dm &dm, Dataset &ds, const QString &field, const QString &text)
{
    if (const auto *form = textFormOf(dm, ds, field)) {
        const auto value = codedValue(*form, text);
        if (!value)
            return false;
        ds.setValue(field, *value);
        return true;
    }
    ds.setValue(field, text);
    return true;
}

// Returns false and leaves cdsContent untouched when there is no current posting or it has no Rec
// yet, since the contents are found by that key. It also returns false when pending contents could
// not be saved.
bool reloadPostingContents(Dm &dm)
{
    const Dataset &postings = dm.cdsPostalStory;
    if (!postings.isOpen() || postings.isEmpty() || postings.isNull(QStringLiteral("Rec")))
        return false;
    return reopenChild(dm, dm.cdsContent, QStringLiteral("Select * from 內裝物品明細 where MRec = :MRec"),
                       {{QStringLiteral("MRec"), postings.value(QStringLiteral("Rec"))}});
}

void installRecordRules(Dm &dm)
{
    // Chaining adds handlers and never replaces them, so a second pass would ask each delete
    // question twice and save twice after a post.
    if (dm.property(kRulesInstalled.toLatin1().constData()).toBool())
        return;
    dm.setProperty(kRulesInstalled.toLatin1().constData(), true);

    // Senders
    installGeneratedCode(dm, dm.cdsSender, QStringLiteral("寄件人資料"), QStringLiteral("使用單位編號"), QStringLiteral("A00"));
    installDeleteQuestion(dm, dm.cdsSender, QStringLiteral("寄件者"), QStringLiteral("公司名稱"));
    installSaveAfterPost(dm, dm.cdsSender);
    // A new sender prints the blank-paper note, not nothing.
    chain(dm.cdsSender.onNewRecord, [](Dataset &row) {
        // Fields count from 1 and the array from 0: the first default goes into A1.
        for (int i = 0; i < int(SenderPartDefaults.size()); ++i)
            row.setValue(QStringLiteral("A%1").arg(i + 1), SenderPartDefaults[size_t(i)]);
    });

    // Recipients: code, question, save, and their history on the history page.
    installGeneratedCode(dm, dm.cdsCustomer, QStringLiteral("收件人資料"), QStringLiteral("客戶編號"), QStringLiteral("A0000"));
    installDeleteQuestion(dm, dm.cdsCustomer, QStringLiteral("收件者"), QStringLiteral("客戶名稱"));
    installSaveAfterPost(dm, dm.cdsCustomer);
    // The history is read only while the history page is in use, which spares a query for each
    // recipient scrolled past. If pending changes of the history list cannot be saved, the list
    // keeps the rows of the earlier recipient.
    chain(dm.cdsCustomer.afterScroll, [&dm](Dataset &customers) {
        if (!dm.HistoryPage || customers.isEmpty())
            return;
        reopenChild(dm, dm.cdsPostalStory1,
                    QStringLiteral("select * from 交寄郵件歷史檔 where 客戶編號 = :客戶編號 order by 交寄日期"),
                    {{QStringLiteral("客戶編號"), customers.text(QStringLiteral("客戶編號"))}});
    });

    installDeleteQuestion(dm, dm.cdsCustomerClass, QStringLiteral("客戶類別"), QStringLiteral("客戶類別"));
    installDeleteQuestion(dm, dm.cdsProducts, QStringLiteral("產品名稱"), QStringLiteral("產品名稱"));

    // Postings
    installPostingRules(dm, dm.cdsPostalStory);
    installPostingRules(dm, dm.cdsPostalStory1);
    // No number typed or assigned through the lists is given to two postings.
    for (Dataset *postings : {&dm.cdsPostalStory, &dm.cdsPostalStory1})
        chain(postings->beforeApplyRow, refuseHeldNumber);
    // The history list, cdsPostalStory1, gets no such rule here; its pending changes are written
    // by reopenChild before the next recipient's rows are loaded.
    installSaveAfterPost(dm, dm.cdsPostalStory);
    // The contents follow the current posting. A command walking the day
    // (controls disabled) reads them once when it is done, for the posting
    // it leaves current, not for every posting it passes.
    auto contentsBehind = std::make_shared<bool>(false);
    // Both this handler and the reset handler below hold the shared flag, which therefore outlives
    // this function. It is true while the contents shown may belong to a posting already left.
    chain(dm.cdsPostalStory.afterScroll, [&dm, contentsBehind](Dataset &postings) {
        if (postings.controlsDisabled()) {
            *contentsBehind = true;
            return;
        }
        *contentsBehind = false;
        reloadPostingContents(dm);
    });
    // Catches up after such a walk. A reset with nothing outstanding, or while controls are still
    // disabled, does nothing. With dm as context object the connection ends when the module is
    // destroyed.
    QObject::connect(&dm.cdsPostalStory, &Dataset::reset, &dm, [&dm, contentsBehind] {
        if (!*contentsBehind || dm.cdsPostalStory.controlsDisabled())
            return;
        *contentsBehind = false;
        reloadPostingContents(dm);
    });

    // Contents detail and sub-addresses belong to the current posting.
    chain(dm.cdsContent.onNewRecord, [&dm](Dataset &row) {
        // Ties the new line to the posting by the same MRec that reloadPostingContents selects on;
        // without a current posting it stays unset.
        if (dm.cdsPostalStory.isOpen() && !dm.cdsPostalStory.isEmpty())
            row.setValue(QStringLiteral("MRec"), dm.cdsPostalStory.value(QStringLiteral("Rec")));
    });
    installSaveAfterPost(dm, dm.cdsContent);
    // Sub-addresses hang on the recipient's 客戶編號 of the current posting, not on its Rec.
    chain(dm.cdsSubCustomer.onNewRecord, [&dm](Dataset &row) {
        if (dm.cdsPostalStory.isOpen() && !dm.cdsPostalStory.isEmpty())
            row.setValue(QStringLiteral("父客戶編號"), dm.cdsPostalStory.value(QStringLiteral("客戶編號")));
    });

    // Number pools get their key from the pool rules (number_pools_dm.cpp).

    // Import formats: key, every column position "not used", name required.
    chain(dm.cds資料匯入格式.onNewRecord, [](Dataset &row) {
        row.setValue(QStringLiteral("Rec"), uuidText());
        const auto &fields = row.fields();
        // Goes by column order: the first four fields are passed over, and every stored field from
        // index 4 on gets -1. With ten fields these are 4 to 9. A column added or moved in the
        // table therefore changes which fields get the mark.
        for (int i = 4; i < fields.size(); ++i)
            if (!fields[i].calculated)
                row.setValue(fields[i].name, -1);
    });
    // The name is trimmed for the test, so one made of spaces is refused too. Abort leaves
    // beforePost before the row is posted.
    chain(dm.cds資料匯入格式.beforePost, [&dm](Dataset &row) {
        if (row.text(QStringLiteral("格式名稱")).trimmed().isEmpty()) {
            dm.prompt().error(QStringLiteral("請填入 格式名稱"));
            throw Abort();
        }
    });
    installDeleteQuestion(dm, dm.cds資料匯入格式, QStringLiteral("匯入格式名稱為"), QStringLiteral("格式名稱"));

    // Import staging rows.
    chain(dm.cds資料匯入暫存檔.onNewRecord, [&dm](Dataset &row) {
        row.setValue(QStringLiteral("寄件人編號"), dm.CurrentSenderNo());
        row.setValue(QStringLiteral("交寄日期"), dm.postingDate());
        row.setValue(QStringLiteral("flag"), false);
        // The key comes from the running counter, so staging rows created in one run do not share
        // a Rec.
        row.setValue(QStringLiteral("Rec"), nextStagingRec());
    });
    chain(dm.cds資料匯入暫存檔.onFieldChanged, [&dm](Dataset &row, const QString &field) {
        // Only a change of the postal code matters. Writing flag below is itself a field change,
        // and this test ends it there.
        if (field.compare(QStringLiteral("郵遞區號"), Qt::CaseInsensitive) != 0)
            return;
        // The lookup function is passed in, so the postal code rule needs no access to the module;
        // it answers from the cdsZip3 rows.
        const bool flag = postalCodeNeedsLookup(row.text(field), [&dm](const QString &z) { return isKnownZip3(dm, z); });
        row.setValue(QStringLiteral("flag"), flag);
    });
}

} // namespace veldrin
