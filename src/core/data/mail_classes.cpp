#include "mail_classes.h"

#include "database.h"

namespace veldrin {

QString mailClassName(const Database &db, int mailClassIndex)
{
    const QVariant name = db.tableExists(QStringLiteral("郵件種類"))
        ? db.scalar(QStringLiteral("select 郵件名稱 from 郵件種類 where 序號 = :序號"), {{QStringLiteral("序號"), mailClassIndex}})
        : QVariant();
    if (!name.toString().trimmed().isEmpty())
        return name.toString().trimmed();
    return mailClassIndex >= 0 && mailClassIndex < BuiltInMailClassCount ? MailClassNames[size_t(mailClassIndex)].toString()
                                                                          : QString();
}

int mailGroupOf(int mailClassIndex)
{
    if (mailClassIndex >= 0 && mailClassIndex <= PromptPacket)
        return DomesticGroup;
    if (isInternationalClass(mailClassIndex))
        return InternationalGroup;
    return WordMergeGroup;
}

bool isInternationalClass(int mailClassIndex)
{
    return mailClassIndex >= InternationalParcel && mailClassIndex <= InternationalEPacket;
}

QStringList subClassNames(int mailClassIndex)
{
    switch (mailClassIndex) {
    case RegisteredParcel:
        return {QStringLiteral("一般包裹"), QStringLiteral("報值包裹")};
    case Express:
        return {QStringLiteral("一般快捷"), QStringLiteral("報值快捷")};
    case CashOnDelivery:
        return {QStringLiteral("信函"), QStringLiteral("限時函件"), QStringLiteral("小包"),
                QStringLiteral("包裹"), QStringLiteral("快捷")};
    case InternationalParcel:
        return {QStringLiteral("航空"), QStringLiteral("水陸"), QStringLiteral("陸空")};
    case CrossStraitExpress:
        return {QStringLiteral("航空"), QStringLiteral("海運")};
    default:
        return {};
    }
}

bool weighsInKilograms(int mailClassIndex, int subClass)
{
    switch (mailClassIndex) {
    case CashOnDelivery:
        return subClass >= 3;
    case RegisteredLetter:
    case RegisteredPacket:
    case PromptLetter:
    case PromptPacket:
        return false;
    default:
        return true;
    }
}

QString mailClassText(int mailClassIndex)
{
    if (mailClassIndex >= 0 && mailClassIndex < BuiltInMailClassCount)
        return MailClassNames[mailClassIndex].toString();
    return {};
}

std::optional<int> mailClassFromText(const QString &text)
{
    for (int i = 0; i < BuiltInMailClassCount; ++i)
        if (mailClassText(i) == text)
            return i;
    if (text == kLegacyCodClassText)
        return CashOnDelivery;
    return std::nullopt;
}

std::optional<QString> kindCodeForClass(int mailClassIndex)
{
    if (mailClassIndex >= 0 && mailClassIndex <= PromptPacket)
        return MailClassCodes[mailClassIndex].toString();
    return std::nullopt;
}

QString internationalPrefix(int mailClassIndex)
{
    switch (mailClassIndex) {
    case InternationalParcel:
        return QStringLiteral("CC");
    case InternationalExpress:
        return QStringLiteral("EE");
    case CrossStraitExpress:
        return QStringLiteral("FT");
    case CrossStraitPacket:
        return QStringLiteral("LH");
    case InternationalEPacket:
        return QStringLiteral("LX");
    default:
        return {};
    }
}

QStringList arrivalTimeNames()
{
    return {QStringLiteral("不指定"), QStringLiteral("上午"), QStringLiteral("下午"), QStringLiteral("晚上")};
}

QStringList transportRangeNames()
{
    return {QStringLiteral("同縣市指定局間"), QStringLiteral("跨縣市指定局間"), QStringLiteral("本、外島互寄")};
}

QStringList postageMethodNames(int mailClassIndex)
{
    switch (mailClassIndex) {
    case RegisteredParcel:
    case Express:
    case CashOnDelivery:
        return {QStringLiteral("便利箱(袋)"), QStringLiteral("重量"), QStringLiteral("尺寸")};
    case RegisteredLetter:
    case RegisteredPacket:
    case PromptLetter:
    case PromptPacket:
        return {QStringLiteral("重量"), QStringLiteral("便利包")};
    default:
        return {};
    }
}

QStringList convenienceGradeNames()
{
    return {QStringLiteral("1 號便利包"), QStringLiteral("2 號便利包"), QStringLiteral("3 號便利包")};
}

QStringList legalTenderNames()
{
    return {QStringLiteral("非法定紙幣"), QStringLiteral("法定紙幣")};
}

QStringList classDefaultsPageNames()
{
    return {QStringLiteral("掛號類"), QStringLiteral("國際郵件"), QStringLiteral("Word套印")};
}

QString classDefaultsPageFilter(int page)
{
    // The Word page lists the Word-merge rows, so that no page shows rows of another group.
    const int appClass = page < 0 || page > 2 ? 0 : page;
    return QStringLiteral("AppClass = %1").arg(appClass);
}

ClassDefaultsView classDefaultsView(int mailClassIndex, int subClass)
{
    ClassDefaultsView v;
    const int group = mailGroupOf(mailClassIndex);
    if (group == WordMergeGroup) {
        v.contents = true;
        return v;
    }
    v.subClasses = subClassNames(mailClassIndex);
    v.weightLabel = weighsInKilograms(mailClassIndex, subClass) ? QStringLiteral("重量(公斤)")
                                                                 : QStringLiteral("重量(公克)");
    v.contents = true;
    v.returnFlag = true;
    if (group == InternationalGroup) {
        v.customsFlags = true;
        v.international = true;
        return v;
    }
    v.postage = true;
    // Letters have no method choice: only the small packets can go by convenience pack.
    if (mailClassIndex != RegisteredLetter && mailClassIndex != PromptLetter)
        v.postageMethods = postageMethodNames(mailClassIndex);
    if (mailClassIndex <= CashOnDelivery) {
        v.arrivalTime = true;
        v.transportRange = true;
    }
    return v;
}

} // namespace veldrin
