/*
 * Checks text typed for one field of the current posting and stores it. Entering first tests the
 * dataset, the edit right and the text itself, then takes one of four routes: priced fields go to
 * the fee entry, the address gets a new postal code, coded fields are matched to their values, and
 * the rest are converted by field type. The check writes nothing, and the conversions rely on it
 * having accepted the same text. Fee entry messages pass through a recording prompt, so that a
 * refusal there can be reported as this class's own.
 */
#include "posting_fields.h"

#include "fee_entry.h"
#include "posting_workspace.h"
#include "record_operations.h"

#include "core/address/postal_code.h"
#include "core/data/data_module.h"
#include "core/data/mail_classes.h"
#include "core/data/postage.h"
#include "core/data/posting_columns.h"
#include "core/data/record_rules.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <QSet>
#include <cmath>

namespace veldrin::workspace {

namespace {

bool isInternational(int k)
{
    return isInternationalClass(k);
}

// Accepts ASCII digits only; an empty text fails.
bool digitsOnly(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

// The class a posting belongs to: its own 郵件種類大, else the workspace's.
int classOf(const Dm &dm, const Dataset &p)
{
    return p.isNull(column::ClassIndex) ? dm.MailClassIndex : p.integer(column::ClassIndex);
}

} // namespace

// "10043" passes, "100" is flagged for its length, and "00000" is flagged because its count of
// zeros equals its size. The district is not looked at here, unlike in postalCodeProblem().
bool postalCodeToCheck(int k, const QString &code)
{
    if (isInternational(k))
        return false;
    const QString c = code.trimmed();
    if ((c.size() != 5 && c.size() != 6) || !digitsOnly(c))
        return true;
    return c.count(u'0') == c.size();
}

QString postalCodeProblem(const Dm &dm, const QString &code)
{
    const QString c = code.trimmed();
    // Must come before the length test, which would refuse an empty code.
    if (c.isEmpty())
        return {};
    if ((c.size() != 3 && c.size() != 5 && c.size() != 6) || !digitsOnly(c))
        return QStringLiteral("郵遞區號「%1」不正確：郵遞區號是 3、5 或 6 碼數字").arg(c);
    if (c.count(u'0') == c.size())
        return QStringLiteral("郵遞區號「%1」不正確：不能全是 0").arg(c);
    const Dataset &districts = dm.cdsZip3;
    // Without loaded districts the first three digits cannot be judged, so only the length, digit
    // and all-zero rules apply.
    if (districts.isOpen() && !districts.isEmpty()) {
        QSet<QString> known;
        districts.forEachRow([&known](const Record &r) { known.insert(r.text(column::Zip).trimmed()); });
        if (!address::isValidPostalCode(c, known))
            return QStringLiteral("郵遞區號「%1」不正確：前三碼 %2 不是已知的郵遞區號").arg(c, c.left(3));
    }
    return {};
}

// Real questions go straight through, because the caller needs the answer. Boxes with only OK are
// recorded whether held or shown, and a held one returns Ok at once. Just warnings and errors set
// lastRefusal, so a later information box does not overwrite the reason.
Answer HeldMessages::box(const QString &text, const QString &caption, Buttons buttons, Icon icon)
{
    if (buttons != Buttons::Ok)
        return m_to.box(text, caption, buttons, icon);
    messages << text;
    if (icon == Icon::Warning || icon == Icon::Error)
        lastRefusal = text;
    if (hold)
        return Answer::Ok;
    return m_to.box(text, caption, buttons, icon);
}

// FeeEntry is handed m_feeMessages, so that member has to be declared before m_fees in the class:
// members are built in declaration order and destroyed in reverse.
PostingFields::PostingFields(Dm &dm, Prompt &prompt)
    : m_dm(dm), m_prompt(prompt), m_feeMessages(prompt), m_fees(std::make_unique<FeeEntry>(dm, m_feeMessages))
{
}

// Defined here because the header only forward-declares FeeEntry, and unique_ptr needs the
// complete type to delete it.
PostingFields::~PostingFields() = default;

QString PostingFields::fieldName(const QString &name) const
{
    const Dataset &p = m_dm.cdsPostalStory;
    const int i = p.fieldIndex(name.trimmed());
    // Returning the table's own spelling lets the callers compare field names with a plain ==.
    return i < 0 ? QString() : p.fields().at(i).name;
}

// The order of the tests matters: locked fields come first, then the postal code and coded fields
// with their own rules, and only then the general checks by type.
QString PostingFields::problem(const QString &name, const QString &text) const
{
    const Dataset &p = m_dm.cdsPostalStory;
    const QString field = fieldName(name);
    if (field.isEmpty())
        return QStringLiteral("交寄資料沒有「%1」這個欄位").arg(name.trimmed());
    const FieldDef &def = p.fields().at(p.fieldIndex(field));
    // Refused by name, in addition to the fields whose definition is marked calculated or
    // read-only.
    static const QStringList derived = {column::Rec, column::Digit, column::ConsignmentNumber, column::PostageTotal,
                                        column::VolumetricWeight};
    if (def.calculated || def.readOnly || derived.contains(field, Qt::CaseInsensitive))
        return QStringLiteral("「%1」由程式計算，不能直接修改").arg(field);
    if (field == QStringLiteral("郵件編號"))
        return QStringLiteral("「郵件編號」由配號產生，不能直接修改");
    if (field == QStringLiteral("使用單位編號"))
        return QStringLiteral("「使用單位編號」不能在這裡修改：請換寄件人後重新新增");
    const QString t = text.trimmed();
    // With no current posting there is no row to read a class from, so the workspace's class
    // decides.
    if (field == column::Zip)
        return isInternational(p.isOpen() && !p.isEmpty() ? classOf(m_dm, p) : m_dm.MailClassIndex)
            ? QString()
            : postalCodeProblem(m_dm, t);
    if (const auto *form = textFormOf(m_dm, p, field)) {
        bool isNumber = false;
        const int v = t.toInt(&isNumber);
        // A coded field takes either its text or the number behind it, but a number only when it
        // is one of the listed values.
        const bool known = codedValue(*form, t).has_value()
            || (isNumber && std::any_of(form->begin(), form->end(), [v](const CodedText &c) { return c.value == v; }));
        if (t.isEmpty() || known)
            return {};
        QStringList names;
        for (const CodedText &c : *form)
            names << c.text;
        return QStringLiteral("「%1」不能是「%2」：請用 %3").arg(field, t, names.join(QStringLiteral("、")));
    }
    // Empty text clears the field, whatever its type.
    if (t.isEmpty())
        return {};
    bool ok = true;
    switch (def.type) {
    case FieldType::Short:
    case FieldType::Long: {
        const qint64 v = FeeEntry::withoutSeparators(t).toLongLong(&ok);
        // Parsed as 64 bits first, so 40000 for a Short field is reported as out of range and not
        // as "not a number". The limit applies to the absolute value.
        const qint64 limit = def.type == FieldType::Short ? 32767 : 2147483647;
        if (ok && std::llabs(v) > limit)
            return QStringLiteral("「%1」超出範圍：%2").arg(field, t);
        break;
    }
    case FieldType::Double: {
        const double v = QLocale::c().toDouble(FeeEntry::withoutSeparators(t), &ok);
        // The conversion also accepts words such as "inf" and "nan", which are no usable amounts.
        ok = ok && std::isfinite(v);
        break;
    }
    case FieldType::Date:
    case FieldType::DateTime:
        if (!parseTypedDate(t))
            return badDateMessage(t);
        break;
    case FieldType::Bool: {
        static const QStringList words = {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("true"),
                                          QStringLiteral("false"), QStringLiteral("是"), QStringLiteral("否")};
        ok = words.contains(t, Qt::CaseInsensitive);
        if (!ok)
            return QStringLiteral("「%1」只能是 1 或 0（是或否）：%2").arg(field, t);
        break;
    }
    case FieldType::Text:
    case FieldType::Memo:
        // Measures the untrimmed text, because enter() stores text fields with their spaces. A
        // size of 0 sets no limit.
        if (def.size > 0 && text.size() > def.size)
            return QStringLiteral("「%1」最多 %2 個字，「%3」有 %4 個字").arg(field).arg(def.size).arg(t).arg(text.size());
        return {};
    case FieldType::AutoInc:
        break;
    }
    if (!ok)
        return QStringLiteral("「%1」必須是數字：%2").arg(field, t);
    if (field == QStringLiteral("資費計算方式") && (t.toInt() < 0 || t.toInt() > 2))
        return QStringLiteral("「資費計算方式」只能是 0（便利箱）、1（重量）或 2（尺寸）：%1").arg(t);
    return {};
}

// Returns false so that a caller can record, show and return a refusal in one statement.
bool PostingFields::refuse(const QString &why)
{
    m_refusal = why;
    m_prompt.box(why, QStringLiteral("訊息"), Buttons::Ok, Icon::Warning);
    return false;
}

bool PostingFields::enter(const QString &name, const QString &text)
{
    m_refusal.clear();
    Dataset &p = m_dm.cdsPostalStory;
    if (!p.isOpen() || p.isEmpty() || p.isReadOnly())
        return refuse(QStringLiteral("沒有可修改的交寄資料"));
    // checkEditRight() is given the prompt itself, so the reason is only recorded here and no
    // second box is opened.
    if (!checkEditRight(m_dm, m_prompt)) {
        m_refusal = QStringLiteral("您只有查詢的權限，無法修改交寄資料!");
        return false;
    }
    if (const QString why = problem(name, text); !why.isEmpty())
        return refuse(why);
    const QString field = fieldName(name);
    if (FeeEntry::isPricedField(field)) {
        // Cleared first, or a reason left by an earlier entry could be reported for this one.
        m_feeMessages.lastRefusal.clear();
        if (m_fees->valueEntered(field, text))
            return true;
        m_refusal = m_feeMessages.lastRefusal;
        return false;
    }
    if (field == column::Address)
        return enterAddress(text);
    const QString t = text.trimmed();
    if (textFormOf(m_dm, p, field)) {
        bool isNumber = false;
        const int v = t.toInt(&isNumber);
        // Empty text stores null. Otherwise the text form is tried first, and the number is stored
        // directly only when that fails; problem() has already made sure that it is a listed
        // value.
        if (t.isEmpty())
            p.setValue(field, QVariant());
        else if (!setFromText(m_dm, p, field, t) && isNumber)
            p.setValue(field, v);
        // Posted before the small-packet step, which reads the class back from the row because it
        // may have been set by text or by number.
        p.post();
        // A small packet set by its class is priced as the class column prices it.
        if (field == column::ClassIndex && !p.isNull(column::ClassIndex)
            && (p.integer(column::ClassIndex) == RegisteredPacket || p.integer(column::ClassIndex) == PromptPacket))
            applySmallPacketClass(m_dm, p.integer(column::ClassIndex));
        return true;
    }
    // Stays an invalid QVariant for empty text, which clears the field.
    QVariant value;
    if (!t.isEmpty()) {
        switch (p.fields().at(p.fieldIndex(field)).type) {
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoInc:
            value = FeeEntry::withoutSeparators(t).toLongLong();
            break;
        case FieldType::Double:
            value = QLocale::c().toDouble(FeeEntry::withoutSeparators(t));
            break;
        case FieldType::Date:
        case FieldType::DateTime:
            // Dereferenced without a test because problem() has refused any text that does not
            // parse as a date.
            value = *parseTypedDate(t);
            break;
        case FieldType::Bool:
            value = t == QStringLiteral("1") || t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0
                || t == QStringLiteral("是");
            break;
        case FieldType::Text:
        case FieldType::Memo:
            // The postal code is stored trimmed; other text keeps its spaces.
            value = field == column::Zip ? t : text;
            break;
        }
    }
    p.setValue(field, value);
    p.post();
    return true;
}

bool PostingFields::enterAddress(const QString &typed)
{
    Dataset &p = m_dm.cdsPostalStory;
    const QString address = typed.trimmed();
    // The same address again keeps the code, also one the clerk typed.
    const QString before = p.state() == Dataset::State::Edit ? p.oldValue(column::Address).toString() : p.text(column::Address);
    // During an edit the row may already hold the new text, so the comparison uses the value from
    // before the edit. An inserted row goes on to the lookup even when the texts match.
    if (before == address && p.state() != Dataset::State::Insert) {
        if (p.isEditing())
            p.post();
        return true;
    }
    const int k = classOf(m_dm, p);
    // A foreign address is stored alone: no lookup, no notice, and the code stays as it is.
    if (isInternational(k)) {
        p.setValue(column::Address, address);
        p.post();
        return true;
    }
    // The code of the old address never stays with the new one: the
    // lookup's code, its three digits, or none (the row is then flagged).
    const QString code = address.isEmpty() || !m_lookup ? QString() : m_lookup(address, false);
    // Address and code are set before one common post, so the new address is not posted with the
    // old code.
    p.setValue(column::Address, address);
    p.setValue(column::Zip, code.isEmpty() ? QVariant() : QVariant(code));
    p.post();
    if (notice) {
        // The order picks the message: a full code first, then a missing lookup, then no code
        // found. What remains is a partial code, so "106" ends in the last branch. A cleared
        // address skips the lookup and gets the "not found" notice.
        if (!postalCodeToCheck(k, code))
            notice(QStringLiteral("郵遞區號已依新地址更新為 %1").arg(code));
        else if (!m_lookup && !address.isEmpty())
            notice(QStringLiteral("郵遞區號查詢資料尚未安裝：地址已變更，舊的郵遞區號已清除，請輸入郵遞區號"));
        else if (code.isEmpty())
            notice(QStringLiteral("新地址查不到郵遞區號，此筆已標示：請確認地址或輸入郵遞區號"));
        else
            notice(QStringLiteral("新地址只查到 3 碼郵遞區號 %1，此筆已標示：請確認地址或輸入完整的郵遞區號").arg(code));
    }
    return true;
}

} // namespace veldrin::workspace
