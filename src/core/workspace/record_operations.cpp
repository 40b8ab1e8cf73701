#include "record_operations.h"

#include "fee_entry.h"
#include "posting_fields.h"
#include "posting_workspace.h"

#include "core/common/config_keys.h"
#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/mail_classes.h"
#include "core/data/posting_columns.h"
#include "core/data/record_rules.h"

#include <QRegularExpression>

namespace veldrin::workspace {

namespace {

void postOpenEdit(Dataset &ds)
{
    if (ds.isOpen() && ds.isEditing())
        ds.post();
}

// Keys of up to `count` listed rows from the current one, in list order.
QVariantList keysFromCurrent(const Dataset &p, int count)
{
    QVariantList keys;
    for (int r = p.recNo(); r >= 0 && r < p.recordCount() && keys.size() < count; ++r)
        keys << p.valueAt(r, column::Rec);
    return keys;
}

// Visits the rows of `keys` (by key, so a row that moves in the order is
// still found), then returns to the row that was current.
template <class Fn>
int forRows(Dataset &p, const QVariantList &keys, Fn fn)
{
    const Bookmark here = p.bookmark();
    int done = 0;
    {
        ControlsOff quiet(p);
        for (const QVariant &rec : keys) {
            if (rec.isNull() || !p.locate(column::Rec, {rec}, 0))
                continue;
            fn();
            ++done;
        }
    }
    if (here >= 0)
        p.gotoBookmark(here);
    return done;
}

} // namespace

std::optional<QDate> parseTypedDate(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})([/-])(\\d{1,2})\\2(\\d{1,2})$"));
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

QString badDateMessage(const QString &text)
{
    return QStringLiteral("「%1」不是正確的日期!\n請輸入 西元年/月/日，例如 2024/3/5 或 2024-03-05。").arg(text.trimmed());
}

const QStringList &copyDownFields()
{
    static const QStringList fields = {column::KindCode,     column::Marked,        column::Postage,   column::Weight,
                                       column::Contents,     column::SummaryBatch,  column::CodAmount, column::DeliveryTime,
                                       column::CodFee,       column::Size,          column::DeclaredValue,
                                       column::FeeMethod,    column::Address};
    return fields;
}

bool isCopyDownField(const QString &field)
{
    return copyDownFields().contains(field, Qt::CaseInsensitive);
}

std::optional<int> mailKindOfCode(const QString &kindCode)
{
    static const QList<std::pair<QString, int>> codes = {
        {QStringLiteral("78"), RegisteredParcel}, {QStringLiteral("58"), Express},      {QStringLiteral("74"), CashOnDelivery},
        {QStringLiteral("18"), RegisteredLetter}, {QStringLiteral("28"), PromptLetter},
    };
    for (const auto &[code, kind] : codes)
        if (code == kindCode)
            return kind;
    return std::nullopt;
}

QString copyDownText(const QString &field, const QString &shown)
{
    if (field.compare(QStringLiteral("希望到達時間"), Qt::CaseInsensitive) == 0) {
        static const QList<std::pair<QString, QString>> times = {{QStringLiteral("不指定"), QStringLiteral("0")},
                                                                 {QStringLiteral("上午"), QStringLiteral("1")},
                                                                 {QStringLiteral("下午"), QStringLiteral("2")},
                                                                 {QStringLiteral("晚上"), QStringLiteral("3")}};
        for (const auto &[name, code] : times)
            if (name == shown)
                return code;
        return shown;
    }
    if (field.compare(QStringLiteral("代收貨價"), Qt::CaseInsensitive) == 0) {
        QString v = shown;
        return v.remove(u',');
    }
    return shown;
}

QString trackingPage(const IniFile &mainConfig, int k)
{
    switch (k) {
    case InternationalParcel:
        return config::TrackingIntlParcel.read(mainConfig);
    case InternationalExpress:
        return config::TrackingIntlExpress.read(mainConfig);
    case CrossStraitExpress:
        return config::TrackingCrossStraitExpress.read(mainConfig);
    case CrossStraitPacket:
        return config::TrackingCrossStraitPacket.read(mainConfig);
    default: // 0–6, 國際e小包 and the Word-merge classes
        return config::TrackingDomestic.read(mainConfig);
    }
}

RecordOperations::RecordOperations(Dm &dm, Prompt &prompt) : m_dm(dm), m_prompt(prompt) {}

std::optional<QDate> RecordOperations::askDate(const QDate &initial)
{
    const auto answer = m_prompt.input(QStringLiteral("請輸入交寄日期  "), QStringLiteral("【日期格式】--->西元年/月/日"),
                                       initial.isValid() ? initial.toString(QStringLiteral("yyyy/MM/dd")) : QString());
    if (!answer)
        return std::nullopt;
    const auto date = parseTypedDate(*answer);
    if (!date)
        m_prompt.error(badDateMessage(*answer));
    return date;
}

bool RecordOperations::resend()
{
    Dataset &p = m_dm.cdsPostalStory;
    if (!p.isOpen() || p.isEmpty())
        return false;
    if (!checkEditRight(m_dm, m_prompt))
        return false;
    postOpenEdit(p);
    const auto date = askDate(m_dm.PostingDate);
    if (!date)
        return false;

    static const QStringList copied = {column::Address, column::Customer,          column::Zip,    column::Name,
                                       column::Phone,   column::RecipientContract, column::Office, column::Sender,
                                       column::Contents, column::Mobile,           column::Remarks};
    QList<std::pair<QString, QVariant>> values;
    for (const QString &f : copied)
        values.append({f, p.value(f)});
    const QVariant source = p.value(column::Rec);
    const QVariant batch = p.value(QStringLiteral("批號"));
    const QVariant kind = p.value(QStringLiteral("郵件種類大"));
    const QVariant subKind = p.value(QStringLiteral("郵件種類小"));

    p.append();
    if (!kind.isNull())
        p.setValue(QStringLiteral("郵件種類大"), kind.toInt());
    for (const auto &[f, v] : values)
        p.setValue(f, v);
    p.setValue(column::Date, *date);
    p.setValue(QStringLiteral("批號"), batch.toInt());
    if (!subKind.isNull() && !subKind.toString().isEmpty())
        p.setValue(QStringLiteral("郵件種類小"), subKind);
    p.post();
    if (!m_dm.SaveChanges(p))
        return false;
    if (*date != m_dm.PostingDate && leaveTheDay()) {
        // Back on the posting it was sent again from.
        if (!source.isNull())
            p.locate(column::Rec, {source}, 0);
        m_prompt.info(QStringLiteral("已新增 %1 交寄的資料，不在 %2 的交寄資料中")
                          .arg(date->toString(QStringLiteral("yyyy/MM/dd")),
                               m_dm.PostingDate.toString(QStringLiteral("yyyy/MM/dd"))));
    }
    return true;
}

int RecordOperations::copyDown(const QString &field)
{
    Dataset &p = m_dm.cdsPostalStory;
    if (!p.isOpen() || p.isEmpty() || !p.hasField(field))
        return 0;
    if (!isCopyDownField(field)) {
        m_prompt.info(QStringLiteral("「重抄」只能用在這些欄位：") + copyDownFields().join(QStringLiteral("、")));
        return 0;
    }
    if (!checkEditRight(m_dm, m_prompt))
        return 0;
    postOpenEdit(p);
    const QString value = copyDownText(field, displayText(m_dm, p, field));
    // A value that prices the posting, and an address with its postal code,
    // go into every row as if typed there; their messages are told once.
    if (FeeEntry::isPricedField(field) || field.compare(QStringLiteral("地址"), Qt::CaseInsensitive) == 0)
        return copyDownEntered(field, value);
    const bool kindCode = field.compare(QStringLiteral("種類代號"), Qt::CaseInsensitive) == 0;
    const std::optional<int> kind = kindCode ? mailKindOfCode(value) : std::nullopt;
    const int done = forRows(p, keysFromCurrent(p, p.recordCount()), [&] {
        p.edit();
        p.setValue(field, value);
        if (kind)
            p.setValue(QStringLiteral("郵件種類大"), *kind);
        p.post();
    });
    m_dm.TrySaveChanges(p);
    return done;
}

int RecordOperations::copyDownEntered(const QString &field, const QString &value)
{
    Dataset &p = m_dm.cdsPostalStory;
    HeldMessages held(m_prompt);
    held.hold = true;
    PostingFields fields(m_dm, held);
    fields.setLookup(m_lookup);
    QStringList refused, flagged;
    int written = 0;
    forRows(p, keysFromCurrent(p, p.recordCount()), [&] {
        const QString name = p.text(QStringLiteral("客戶名稱"));
        if (!fields.enter(field, value)) {
            refused << QStringLiteral("%1：%2").arg(name, fields.lastRefusal());
            return;
        }
        ++written;
        if (postalCodeToCheck(p.isNull(QStringLiteral("郵件種類大")) ? m_dm.MailClassIndex : p.integer(QStringLiteral("郵件種類大")),
                              p.text(QStringLiteral("郵遞區號")))
            && field.compare(QStringLiteral("地址"), Qt::CaseInsensitive) == 0)
            flagged << name;
    });
    m_dm.TrySaveChanges(p);
    // Each message once; the rows that kept their values by name.
    QStringList notes;
    for (const QString &m : std::as_const(held.messages))
        if (!notes.contains(m) && !refused.join(u'\n').contains(m))
            notes << m;
    if (!refused.isEmpty())
        notes << QStringLiteral("重抄「%1」：%2 筆未抄寫，保留原值：\n%3").arg(field).arg(refused.size()).arg(refused.join(u'\n'));
    if (!flagged.isEmpty())
        notes << QStringLiteral("%1 筆查不到完整的郵遞區號，已標示：%2").arg(flagged.size()).arg(flagged.join(QStringLiteral("、")));
    if (!notes.isEmpty())
        m_prompt.box(notes.join(u'\n'), QStringLiteral("訊息"), Buttons::Ok, refused.isEmpty() ? Icon::Information : Icon::Warning);
    return written;
}

int RecordOperations::copyOrderOrRemark(const QString &field)
{
    Dataset &p = m_dm.cdsPostalStory;
    if (!p.isOpen() || p.isEmpty())
        return 0;
    const bool allowed = field.compare(QStringLiteral("銷貨單編號"), Qt::CaseInsensitive) == 0
        || field.compare(QStringLiteral("備註"), Qt::CaseInsensitive) == 0;
    if (!allowed) {
        m_prompt.info(QStringLiteral("請先點選「銷貨單編號」或「備註」欄位，再按重抄銷貨單編號或備註。"));
        return 0;
    }
    if (!checkEditRight(m_dm, m_prompt))
        return 0;
    const auto text = m_prompt.input(QStringLiteral("重抄「銷貨單編號或備註」  "), QStringLiteral("請輸入【銷貨單編號或備註】->"), {});
    if (!text)
        return 0;
    const auto countText = m_prompt.input(QStringLiteral("填入筆數  "), QStringLiteral("【請輸入筆數】->"), QStringLiteral("1"));
    if (!countText)
        return 0;
    bool ok = false;
    const int count = countText->trimmed().toInt(&ok);
    if (!ok || count <= 0)
        return 0;
    postOpenEdit(p);
    const int done = forRows(p, keysFromCurrent(p, count), [&] {
        p.edit();
        p.setValue(field, *text);
        p.post();
    });
    m_dm.TrySaveChanges(p);
    return done;
}

bool RecordOperations::changePostingDate()
{
    Dataset &p = m_dm.cdsPostalStory;
    if (!p.isOpen() || p.isEmpty())
        return false;
    if (!checkEditRight(m_dm, m_prompt))
        return false;
    postOpenEdit(p);
    const auto date = askDate(p.date(column::Date));
    if (!date)
        return false;
    return movePosting(*date);
}

bool RecordOperations::movePosting(const QDate &date)
{
    Dataset &p = m_dm.cdsPostalStory;
    if (!p.isOpen() || p.isEmpty() || !date.isValid())
        return false;
    postOpenEdit(p);
    const QString name = p.text(QStringLiteral("客戶名稱"));
    p.edit();
    p.setValue(column::Date, date);
    p.post();
    if (!m_dm.SaveChanges(p))
        return false;
    if (date != m_dm.PostingDate && leaveTheDay())
        m_prompt.info(QStringLiteral("「%1」已改為 %2 交寄，已移出 %3 的交寄資料")
                          .arg(name, date.toString(QStringLiteral("yyyy/MM/dd")),
                               m_dm.PostingDate.toString(QStringLiteral("yyyy/MM/dd"))));
    return true;
}

bool RecordOperations::leaveTheDay()
{
    // The list is read again: a row of another day is no longer in it, so
    // no command of this day numbers, prints or hands it over.
    Dataset &p = m_dm.cdsPostalStory;
    if (p.hasPendingChanges())
        return false;
    p.refresh();
    return true;
}

bool RecordOperations::addContentsItem(const QString &productCode, int quantity)
{
    Dataset &p = m_dm.cdsPostalStory;
    if (!p.isOpen() || p.isEmpty())
        return false;
    const Dataset &products = m_dm.cdsProducts;
    const int row = products.isOpen() && !productCode.isEmpty()
        ? products.find(QStringLiteral("產品代號"), {productCode}, 0)
        : -1;
    if (row < 0) {
        m_prompt.error(QStringLiteral("請先選擇產品名稱"));
        return false;
    }
    if (!checkEditRight(m_dm, m_prompt))
        return false;
    QString item = products.valueAt(row, QStringLiteral("產品名稱")).toString();
    if (quantity > 0)
        item += QStringLiteral("×") + QString::number(quantity);
    postOpenEdit(p);
    const QString memo = p.text(column::Contents);
    // A blank and a line break between items; the line break is the one the
    // memo editor itself writes.
    p.edit();
    p.setValue(column::Contents, memo.isEmpty() ? item : memo + QStringLiteral(" \n") + item);
    p.post();
    m_dm.TrySaveChanges(p);
    return true;
}

std::optional<TrackingTarget> RecordOperations::tracking(const Dataset &rows)
{
    if (!rows.isOpen() || rows.isEmpty())
        return std::nullopt;
    const QString number = rows.text(QStringLiteral("託運單編號")).trimmed();
    if (number.isEmpty()) {
        m_prompt.info(QStringLiteral("此筆交寄資料尚無託運單編號，請先配號。"));
        return std::nullopt;
    }
    int k = m_dm.MailClassIndex;
    if (rows.hasField(QStringLiteral("郵件種類大")) && !rows.isNull(QStringLiteral("郵件種類大"))) {
        const int own = rows.integer(QStringLiteral("郵件種類大"));
        if (own >= 0 && own < BuiltInMailClassCount)
            k = own;
    }
    return TrackingTarget{number, trackingPage(m_dm.MainConfig, k)};
}

} // namespace veldrin::workspace
