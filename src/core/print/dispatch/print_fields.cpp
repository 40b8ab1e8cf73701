#include "print_fields.h"

#include "core/common/config_keys.h"

namespace veldrin::print {

namespace {
enum Col {
    cRec, cZip, cAddress, cName, cPhone, cMobile, cSerial, cOffice, cPiece, cClass, cSub, cFeeMethod, cWeight,
    cSize, cDeclared, cInsured, cTime, cDate, cContents, cRemarks, cSales, cContract, cCod, cMark, cCount
};
} // namespace

const QStringList &postingColumns()
{
    static const QStringList names = {
        QStringLiteral("Rec"), QStringLiteral("郵遞區號"), QStringLiteral("地址"), QStringLiteral("客戶名稱"),
        QStringLiteral("電話"), QStringLiteral("手機"), QStringLiteral("郵件編號"), QStringLiteral("原寄局郵務局號"),
        QStringLiteral("件數編號"), QStringLiteral("郵件種類大"), QStringLiteral("郵件種類小"), QStringLiteral("資費計算方式"),
        QStringLiteral("重量"), QStringLiteral("尺寸大小"), QStringLiteral("報值金額"), QStringLiteral("保價金額"),
        QStringLiteral("希望到達時間"), QStringLiteral("交寄日期"), QStringLiteral("內裝物品Memo"), QStringLiteral("備註"),
        QStringLiteral("銷貨單編號"), QStringLiteral("收件人繳納特約戶編號"), QStringLiteral("代收貨價"), QStringLiteral("是否列印"),
    };
    Q_ASSERT(names.size() == cCount);
    return names;
}

PostingReader::PostingReader(const std::function<int(const QString &)> &indexOf)
{
    for (const QString &c : postingColumns())
        m_index.push_back(indexOf(c));
}

bool PostingReader::marked(const QVariant &mark)
{
    if (mark.isNull())
        return true;
    if (mark.typeId() == QMetaType::QString) {
        const QString t = mark.toString().trimmed();
        return t.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0 && t != QLatin1String("0");
    }
    return mark.toBool();
}

Posting PostingReader::read(const std::function<QVariant(int)> &value) const
{
    const auto v = [&](int col) { return m_index[size_t(col)] < 0 ? QVariant() : value(m_index[size_t(col)]); };
    const auto s = [&](int col) { return v(col).toString(); };
    Posting p;
    p.rec = v(cRec).toInt();
    p.zip = s(cZip).trimmed();
    p.address = s(cAddress);
    p.name = s(cName);
    p.phone = s(cPhone);
    p.mobile = s(cMobile);
    p.serial = s(cSerial).trimmed();
    p.office = s(cOffice).trimmed();
    p.pieceNumber = s(cPiece).trimmed();
    p.mailClass = v(cClass).toInt();
    p.subClass = v(cSub).toInt();
    p.feeMethod = v(cFeeMethod).toInt();
    p.weight = v(cWeight).toDouble();
    const QVariant size = v(cSize);
    if (!size.isNull() && !size.toString().trimmed().isEmpty())
        p.sizeClass = size.toInt();
    p.declaredValue = v(cDeclared).toDouble();
    p.insuredValue = v(cInsured).toLongLong();
    p.deliveryTime = v(cTime).toInt();
    const QVariant date = v(cDate);
    p.postingDate = date.typeId() == QMetaType::QDate ? date.toDate() : QDate::fromString(date.toString().left(10), Qt::ISODate);
    p.contents = s(cContents);
    p.remarks = s(cRemarks);
    p.salesOrder = s(cSales);
    p.recipientContract = s(cContract).trimmed();
    p.codAmount = v(cCod).toDouble();
    p.marked = marked(v(cMark));
    return p;
}

void readRestrictSwitches(const IniFile &ini, PrintSettings &s)
{
    s.new2x2 = config::New2X2.read(ini);
    s.new3x2 = config::New3X2.read(ini);
    s.stdEnvBarcode = config::StdEnvBarCode.read(ini);
    s.stdEnvCustomNo = config::StdEnvCustomNo.read(ini);
}

} // namespace veldrin::print
