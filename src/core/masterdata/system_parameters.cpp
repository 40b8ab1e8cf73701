#include "system_parameters.h"

#include "core/data/mail_classes.h"

#include "core/common/config_keys.h"
#include "core/data/data_module.h"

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
