#include "system_parameters.h"

#include "core/data/mail_classes.h"

#include "core/common/config_keys.h"
#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/mail_numbers.h"

namespace veldrin::masterdata {

RestrictOptions RestrictOptions::read(const IniFile &ini)
{
    RestrictOptions o;
    o.payee24code = config::Payee24Code.read(ini);
    o.receivePay = config::ReceivePay.read(ini);
    o.receivePayType = config::ReceivePayType.read(ini) == 1 ? 1 : 2;
    o.new98001312A = config::New98001312A.read(ini);
    o.newPostalParcel = config::NewPostalParcel.read(ini);
    const int ems = config::NewPostalEMSType.read(ini);
    o.newPostalEMSType = ems >= 0 && ems <= 2 ? ems : 2;
    o.new2X2 = config::New2X2.read(ini);
    o.new3X2 = config::New3X2.read(ini);
    o.stdEnvBarCode = config::StdEnvBarCode.read(ini);
    o.stdEnvCustomNo = config::StdEnvCustomNo.read(ini);
    return o;
}

void RestrictOptions::write(IniFile &ini) const
{
    config::Payee24Code.write(ini, payee24code);
    config::ReceivePay.write(ini, receivePay);
    config::New98001312A.write(ini, new98001312A);
    config::NewPostalParcel.write(ini, newPostalParcel);
    config::New2X2.write(ini, new2X2);
    config::New3X2.write(ini, new3X2);
    config::StdEnvBarCode.write(ini, stdEnvBarCode);
    config::StdEnvCustomNo.write(ini, stdEnvCustomNo);
    config::NewPostalEMSType.write(ini, newPostalEMSType);
    config::ReceivePayType.write(ini, receivePayType == 1 ? 1 : 2);
}

QStringList classSwitchCaptions()
{
    // The class names of the class table, as everywhere else.
    QStringList captions;
    for (int i = 0; i < BuiltInMailClassCount; ++i)
        captions << QString::number(i + 1) + u'.' + MailClassNames[size_t(i)].toString();
    return captions;
}

EmsVersionBoxes EmsVersionBoxes::fromVersion(int version)
{
    EmsVersionBoxes b;
    b.chosen = version >= 0 && version <= 2 ? version : 2;
    b.ticked[size_t(b.chosen)] = true;
    return b;
}

void EmsVersionBoxes::clicked(int tag, bool nowTicked, bool enabled)
{
    if (tag < 0 || tag > 2)
        return;
    ticked[size_t(tag)] = nowTicked;
    if (enabled) {
        chosen = tag;
        for (int i = 0; i < 3; ++i)
            if (i != tag)
                ticked[size_t(i)] = false;
    }
    if (!ticked[0] && !ticked[1] && !ticked[2])
        ticked[2] = true;
}

SystemParameters::SystemParameters(Dm &dm) : m_dm(dm)
{
    options = RestrictOptions::read(dm.MainConfig);
    versions = EmsVersionBoxes::fromVersion(options.newPostalEMSType);
}

bool SystemParameters::adminItemsEnabled() const
{
    return m_dm.EditRight == 2;
}

bool SystemParameters::editable() const
{
    return m_dm.cdsdefaultSet.isOpen() && !m_dm.cdsdefaultSet.isReadOnly() && !m_dm.cdsdefaultSet.isEmpty();
}

QString SystemParameters::adminNote()
{
    return QStringLiteral("*灰色項目須以系統管理帳號（post）登入，方可調整");
}

QString SystemParameters::payee24Warning()
{
    return QStringLiteral("如選擇24碼之寄款人代號，因受限本系統無法取得完整郵件編號，本公司全球資訊網郵件查詢投遞狀態，"
                          "不提供代收貨款「入帳成功」訊息。");
}

QString SystemParameters::payee24Note()
{
    return QStringLiteral("不提供代收貨款「入帳成功」訊息");
}

QString SystemParameters::receivePayCaption() const
{
    return options.receivePay ? QStringLiteral("列印收件人繳納郵資專用託運單(") : QStringLiteral("列印收件人繳納郵資專用託運單");
}

QVector<SenderPick> SystemParameters::senders() const
{
    QVector<SenderPick> out;
    const Dataset &s = m_dm.cdsSender;
    if (!s.isOpen())
        return out;
    s.forEachRow([&](const Record &r) {
        out.push_back({r.text(QStringLiteral("使用單位編號")), r.text(QStringLiteral("公司名稱"))});
    });
    return out;
}

QString SystemParameters::chosenSender() const
{
    return m_dm.CurrentSenderNo();
}

void SystemParameters::chooseSender(const QString &number)
{
    Dataset &d = m_dm.cdsdefaultSet;
    if (!editable() || number == chosenSender())
        return;
    d.setValue(QStringLiteral("使用單位編號"), number);
    d.post();
}

QVector<ChangedNumber> numbersChangedBySwitch(const Database &db, bool twentyDigits, const QDate &from)
{
    QVector<ChangedNumber> out;
    QSqlQuery q = db.query(QStringLiteral("select 交寄日期, 郵件種類大, 客戶名稱, 郵件編號, 原寄局郵務局號, 管理編號註記, 種類代號, "
                                          "郵遞區號, 是否列印 from 交寄郵件歷史檔 where 交寄日期 >= :from "
                                          "and 郵件編號 is not null and 郵件編號 <> '' order by 交寄日期, Rec"),
                           {{QStringLiteral("from"), from}});
    while (q.next()) {
        const int k = q.value(1).toInt();
        const int group = mailGroupOf(k);
        if (group == InternationalGroup)
            continue;
        PostingNumberFields p;
        p.serial = q.value(3).toString();
        p.office = q.value(4).toString();
        if (!q.value(5).isNull() && !q.value(5).toString().trimmed().isEmpty())
            p.cycleDigit = q.value(5).toLongLong();
        p.kindCode = q.value(6).toString();
        p.zip = q.value(7).toString();
        const QString before = calculatePostingFields(p, {k, group, !twentyDigits}).consignmentNumber;
        const QString after = calculatePostingFields(p, {k, group, twentyDigits}).consignmentNumber;
        if (before == after)
            continue;
        ChangedNumber c;
        c.date = q.value(0).toDate();
        c.mailClass = k;
        c.name = q.value(2).toString();
        c.before = before;
        c.after = after;
        c.printed = !q.value(8).isNull() && !q.value(8).toBool();
        out.push_back(c);
    }
    return out;
}

bool SystemParameters::setTwentyDigitNumbers(bool on, Prompt &prompt)
{
    Dataset &d = m_dm.cdsdefaultSet;
    const QString field = QStringLiteral("啟動二十碼郵件編號");
    if (!editable() || !adminItemsEnabled() || d.boolean(field) == on)
        return false;
    const QVector<ChangedNumber> changed = numbersChangedBySwitch(m_dm.db(), on, today);
    QStringList printed;
    int others = 0;
    for (const ChangedNumber &c : changed) {
        if (!c.printed) {
            ++others;
            continue;
        }
        if (printed.size() < 20)
            printed << QStringLiteral("%1 %2 %3\n　　%4 → %5")
                           .arg(c.date.toString(QStringLiteral("yyyy/MM/dd")),
                                c.mailClass >= 0 && c.mailClass < BuiltInMailClassCount
                                    ? MailClassNames[size_t(c.mailClass)].toString()
                                    : QString::number(c.mailClass),
                                c.name, c.before, c.after);
    }
    const int printedCount = int(changed.size()) - others;
    if (!changed.isEmpty()) {
        QStringList text;
        text << QStringLiteral("%1「啟動二十碼郵件編號」後，今天起的交寄資料中已配號的郵件，託運單編號會改變：")
                    .arg(on ? QStringLiteral("開啟") : QStringLiteral("關閉"));
        if (printedCount > 0) {
            text << QStringLiteral("已列印的 %1 筆，標籤上的編號將與新的不同：").arg(printedCount);
            text << printed;
            if (printedCount > printed.size())
                text << QStringLiteral("……等共 %1 筆").arg(printedCount);
        }
        if (others > 0)
            text << QStringLiteral("另有 %1 筆已配號尚未列印；若已轉存 L021/L058 或上傳，檔案中的編號也與新的不同。").arg(others);
        text << QStringLiteral("變更後請重新列印這些標籤，並重新轉存或上傳。確定要變更嗎？");
        if (!prompt.confirm(text.join(u'\n')))
            return false;
    }
    d.setValue(field, on);
    d.post();
    return true;
}

bool SystemParameters::close()
{
    Dataset &d = m_dm.cdsdefaultSet;
    if (d.isOpen() && d.isEditing())
        d.post();
    if (d.isOpen() && !d.isEmpty()) {
        m_dm.TwentyDigitNumbers = d.boolean(QStringLiteral("啟動二十碼郵件編號"));
        m_dm.MultiPieceHint = d.boolean(QStringLiteral("單點多件折扣提示"));
        m_dm.CodTicksMailKind = d.boolean(QStringLiteral("代收貨價勾選郵件種類"));
        m_dm.PrintPostage = d.boolean(QStringLiteral("列印郵資"));
    }
    options.newPostalEMSType = versions.chosen;
    options.write(m_dm.MainConfig);
    return m_dm.SaveChanges(d);
}

} // namespace veldrin::masterdata
