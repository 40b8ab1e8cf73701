#include "senders.h"

#include "core/common/config_keys.h"
#include "core/common/shown_text.h"
#include "core/data/data_module.h"
#include "core/data/database.h"

#include <QSqlQuery>
#include <algorithm>

namespace veldrin::masterdata {

const QVector<SenderField> &senderFields()
{
    static const QVector<SenderField> fields = {
        {QStringLiteral("使用單位編號"), QStringLiteral("寄件人編號 ："), 6, false},
        {QStringLiteral("公司名稱"), QStringLiteral("公 司 名 稱 ："), 255, true},
        {QStringLiteral("公司地址"), QStringLiteral("公 司 地 址 ："), 255, true},
        {QStringLiteral("郵遞區號"), QStringLiteral("郵 遞 區 號 ："), 6, false},
        {QStringLiteral("主管"), QStringLiteral("負   責   人 ："), 10, true},
        {QStringLiteral("經辨"), QStringLiteral("連絡人："), 10, true},
        {QStringLiteral("電話"), QStringLiteral("電           話："), 16, false},
        {QStringLiteral("手機"), QStringLiteral("手機："), 16, false},
        {QStringLiteral("傳真"), QStringLiteral("傳真："), 16, false},
        {QStringLiteral("原寄局號"), QStringLiteral("原寄局郵務局號(或大宗碼戶)："), 6, false},
        {QStringLiteral("原寄局名"), QStringLiteral("局名："), 30, true},
        {QStringLiteral("特約戶編號"), QStringLiteral("特約戶編 號："), 16, false},
        {QStringLiteral("身分識別"), QStringLiteral("身分證字號/統一編號："), 10, false},
        {QStringLiteral("存簿儲金局號"), QStringLiteral("存簿儲金局號："), 7, false},
        {QStringLiteral("存簿儲金帳號"), QStringLiteral("帳號："), 7, false},
        {QStringLiteral("劃撥帳號"), QStringLiteral("劃   撥   帳   號："), 8, false},
    };
    return fields;
}

const SenderField *senderField(const QString &field)
{
    for (const SenderField &f : senderFields())
        if (f.field == field)
            return &f;
    return nullptr;
}

const QStringList &senderPartFields()
{
    static const QStringList fields{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"), QStringLiteral("A4"),
                                    QStringLiteral("A5")};
    return fields;
}

bool isSenderPartField(const QString &field)
{
    return senderPartFields().contains(field);
}

std::optional<bool> senderPartValue(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes") || t == QStringLiteral("是"))
        return true;
    if (t == QLatin1String("0") || t == QLatin1String("false") || t == QLatin1String("no") || t == QStringLiteral("否"))
        return false;
    return std::nullopt;
}

// ---- payment method

QStringList codPaymentNames()
{
    return {QStringLiteral("不使用"), QStringLiteral("入戶匯款"), QStringLiteral("劃撥存款")};
}

int codPaymentMethod(const Dm &dm)
{
    const int m = config::CodPayIn.read(dm.MainConfig);
    return m >= 0 && m <= 2 ? m : 0;
}

void setCodPaymentMethod(Dm &dm, int method)
{
    config::CodPayIn.write(dm.MainConfig, method);
}

PaymentPanels paymentPanels(int method)
{
    PaymentPanels p;
    if (method == int(CodPayment::Remittance)) {
        p.savings = true;
        p.note = QStringLiteral("＊ 代收貨款以入戶匯款");
    } else if (method == int(CodPayment::Giro)) {
        p.giro = true;
        p.note = QStringLiteral("＊ 代收貨款以劃撥存款");
    }
    return p;
}

bool lookUpSenderZip(Dm &dm, const AddressLookupFn &lookup)
{
    Dataset &s = dm.cdsSender;
    if (!lookup || !s.isOpen() || s.isEmpty())
        return false;
    const QString code = lookup(s.text(QStringLiteral("公司地址")), true);
    if (code.isEmpty())
        return false;
    s.edit();
    s.setValue(QStringLiteral("郵遞區號"), code);
    s.post();
    return true;
}

// ---- without a form

QString storedSenderValue(const QString &field, const QString &value)
{
    const auto check = checkOfField(field);
    if (check != SenderCheck::SavingsOffice && check != SenderCheck::SavingsAccount)
        return value;
    QString out;
    for (QChar c : value)
        if (!c.isSpace())
            out += c;
    return out;
}

bool senderFieldTakesLineBreaks(const QString &field)
{
    return field == QStringLiteral("公司名稱") || field == QStringLiteral("公司地址");
}

QString senderValueProblem(const QString &field, const QString &typed)
{
    if (isSenderPartField(field))
        return senderPartValue(typed) ? QString()
                                      : QStringLiteral("%1只能設定為 1（列印這一聯）或 0（不列印）：%2").arg(field, typed);
    const QString value = storedSenderValue(field, typed);
    const SenderField *f = senderField(field);
    if (!f)
        return QStringLiteral("寄件人資料沒有可設定的欄位「%1」").arg(field);
    if (const QString p = unshowableTextProblem(field, value, senderFieldTakesLineBreaks(field)); !p.isEmpty())
        return p;
    const auto check = checkOfField(field);
    if (check) {
        if (const QString refusal = refusalOf(*check, value); !refusal.isEmpty())
            return refusal;
    }
    if (value.size() > f->maxLength)
        return QStringLiteral("%1最多 %2 個字").arg(field).arg(f->maxLength);
    // What the form's key filter keeps out.
    if (check)
        for (QChar c : value)
            if (!acceptsCharacter(*check, c))
                return QStringLiteral("%1只能輸入數字").arg(field);
    return {};
}

QStringList senderValueWarnings(const FieldValues &values)
{
    QStringList out;
    for (const auto &[field, value] : values)
        if (field == fieldOfCheck(SenderCheck::OfficeNumber))
            if (const QString w = officeNumberWarning(value); !w.isEmpty())
                out << w;
    return out;
}

namespace {

QVariant storedVariant(const QString &field, const QString &value)
{
    if (isSenderPartField(field))
        return QVariant(*senderPartValue(value));
    const QString v = storedSenderValue(field, value);
    return v.isEmpty() ? QVariant() : QVariant(v);
}

void checkAll(const FieldValues &values, bool codeAllowed)
{
    QStringList seen;
    for (const auto &[field, value] : values) {
        if (!codeAllowed && field == QStringLiteral("使用單位編號"))
            throw MasterDataError(QStringLiteral("寄件人編號不能修改"));
        if (seen.contains(field))
            throw MasterDataError(QStringLiteral("欄位「%1」重複設定").arg(field));
        seen << field;
        if (const QString p = senderValueProblem(field, value); !p.isEmpty())
            throw MasterDataError(p);
    }
}

void requireWritable(Dm &dm)
{
    if (!dm.cdsSender.isOpen())
        throw MasterDataError(QStringLiteral("寄件人資料尚未開啟"));
    if (dm.cdsSender.isReadOnly())
        throw MasterDataError(QStringLiteral("您只有查詢的權限"));
}

// Posts the row (the record rules may refuse it: their message was shown)
// and writes it; a refusal or failed write leaves nothing behind.
void postAndWrite(Dm &dm)
{
    Dataset &s = dm.cdsSender;
    try {
        s.post();
    } catch (...) {
        if (s.isEditing())
            s.cancel();
        throw MasterDataError(QString());
    }
    // The save after the post has run; what it could not write is dropped
    // (its message was shown).
    if (s.hasPendingChanges() && !dm.TrySaveChanges(s)) {
        s.cancelUpdates();
        throw MasterDataError(QString());
    }
}

} // namespace

QString addSender(Dm &dm, const FieldValues &values)
{
    checkAll(values, true);
    const QString office = fieldOfCheck(SenderCheck::OfficeNumber);
    if (std::none_of(values.begin(), values.end(), [&](const auto &v) { return v.first == office; }))
        throw MasterDataError(senderOfficeProblem(QString()));
    requireWritable(dm);
    Dataset &s = dm.cdsSender;
    s.setFiltered(false);
    s.append();
    for (const auto &[field, value] : values)
        s.setValue(field, storedVariant(field, value));
    const QString code = s.text(QStringLiteral("使用單位編號"));
    postAndWrite(dm);
    return code;
}

void setSenderFields(Dm &dm, const QString &code, const FieldValues &values)
{
    checkAll(values, false);
    requireWritable(dm);
    Dataset &s = dm.cdsSender;
    s.setFiltered(false);
    if (!s.locate(QStringLiteral("使用單位編號"), {code}, 0))
        throw MasterDataError(QStringLiteral("找不到寄件人：%1").arg(code));
    s.edit();
    for (const auto &[field, value] : values)
        s.setValue(field, storedVariant(field, value));
    postAndWrite(dm);
}

// ---- start-up

QVector<QStringList> listSenders(const Database &db)
{
    QVector<QStringList> rows;
    QSqlQuery q = db.query(QStringLiteral("select 使用單位編號, 公司名稱, 原寄局號, 原寄局名 from 寄件人資料 order by 使用單位編號"));
    while (q.next())
        rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
    return rows;
}

std::optional<QVector<std::pair<QString, QString>>> senderValues(const Database &db, const QString &code)
{
    QSqlQuery q = db.query(QStringLiteral("select * from 寄件人資料 where 使用單位編號 = :id"), {{QStringLiteral("id"), code}});
    if (!q.next())
        return std::nullopt;
    QVector<std::pair<QString, QString>> values;
    for (const SenderField &f : senderFields())
        values.push_back({f.field, q.value(f.field).toString()});
    for (const QString &part : senderPartFields()) {
        const QVariant v = q.value(part);
        values.push_back({part, v.isNull() ? QString() : v.toBool() ? QStringLiteral("1") : QStringLiteral("0")});
    }
    return values;
}

bool noSenderYet(const Dm &dm)
{
    const Dataset &s = dm.cdsSender;
    if (s.isOpen() && !s.isFiltered())
        return s.isEmpty();
    return dm.db().isOpen() && dm.db().scalar(QStringLiteral("select count(*) from 寄件人資料")).toInt() == 0;
}

QString noSenderMessage(int editRight)
{
    const QString what = QStringLiteral("尚未建立寄件人資料。\n交寄資料需要寄件人及其「原寄局郵務局號」才能編號及列印標籤。");
    if (editRight == 2)
        return what + QStringLiteral("\n\n接下來的「寄件人資料設定」已開始一筆新的寄件人：請填入公司名稱、地址及原寄局郵務局號，按「回主畫面」儲存。");
    if (editRight == 1)
        return what + QStringLiteral("\n\n請由主畫面選單「基本資料」→「1.寄件人資料管理」新增寄件人。");
    return what + QStringLiteral("\n\n請以可修改資料的帳號登入，由「基本資料」→「1.寄件人資料管理」新增寄件人。");
}

} // namespace veldrin::masterdata
