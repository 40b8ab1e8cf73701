/*
 * Turns rows of 交寄郵件歷史檔 and 內裝物品明細 into the Posting and ContentRow records used for printing. A
 * PostingReader resolves the column names to positions once, when it is built; read() then fetches
 * values by those positions through a callback, so one reader serves any row source with the same
 * column order. Contents rows come from a query of their own and are returned keyed by the
 * posting's Rec; read() does not attach them to a Posting.
 */
#include "print_fields.h"

#include "core/common/config_keys.h"
#include "core/data/postage.h"
#include "core/data/posting_columns.h"

#include <QSqlQuery>

namespace veldrin::print {

namespace {
// Indexes into postingColumns() and m_index, not positions in the database row. A new entry needs
// its name at the same place in postingColumns(), or the later fields read the wrong columns.
// cCount stays last because it is the expected length of that list.
enum Col {
    cRec, cZip, cAddress, cName, cPhone, cMobile, cSerial, cOffice, cPiece, cClass, cSub, cFeeMethod, cWeight,
    cSize, cDeclared, cInsured, cTime, cDate, cContents, cRemarks, cSales, cContract, cCod, cMark,
    cCustomer, cPostage, cCodFee, cRedirectName, cRedirectAddress, cCountry, cDocuments, cGift, cSample, cGoods,
    cOther, cReturned, cLength, cWidth, cHeight, cInsuredFlag, cCount
};

// Keeps "not entered" apart from zero: null or blank text gives nullopt, "0" gives 0. Text that is
// no number also gives 0, since toInt() is called without its ok flag.
std::optional<int> optionalInt(const QVariant &v)
{
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return std::nullopt;
    return v.toInt();
}
} // namespace

const QStringList &postingColumns()
{
    // in the order of Col
    static const QStringList names = {
        column::Rec, column::Zip, column::Address, column::Name, column::Phone, column::Mobile, column::Serial,
        column::Office, column::Pieces, column::ClassIndex, column::SubClass, column::FeeMethod, column::Weight,
        column::Size, column::DeclaredValue, column::InsuredValue, column::DeliveryTime, column::Date, column::Contents,
        column::Remarks, column::SalesOrder, column::RecipientContract, column::CodAmount, column::Marked,
        column::Customer, column::Postage, column::CodFee, column::RedirectName, column::RedirectAddress,
        column::Country, column::Documents, column::Gift, column::Sample, column::Goods, column::Other,
        column::Returned, column::Length, column::Width, column::Height, column::Insured,
    };
    // Compares lengths only, and only in builds with assertions on; two names swapped in the list
    // pass unnoticed.
    Q_ASSERT(names.size() == cCount);
    return names;
}

PostingReader::PostingReader(const std::function<int(const QString &)> &indexOf)
{
    // An absent column is stored too, as −1, so that m_index has one entry per Col value.
    for (const QString &c : postingColumns())
        m_index.push_back(indexOf(c));
}

bool PostingReader::marked(const QVariant &mark)
{
    // Has to come before toBool(), which gives false for a null value.
    if (mark.isNull())
        return true;
    // Text is compared by hand because toBool() takes an empty string for false, while here it
    // counts as marked. " false " and "0" are unmarked.
    if (mark.typeId() == QMetaType::QString) {
        const QString t = mark.toString().trimmed();
        return t.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0 && t != QLatin1String("0");
    }
    return mark.toBool();
}

Posting PostingReader::read(const std::function<QVariant(int)> &value) const
{
    // An absent column reads as a null QVariant: text fields become empty, numbers 0, and the mark
    // counts as set.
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
    // A blank size leaves sizeClass at its initial value instead of turning it into 0.
    if (!size.isNull() && !size.toString().trimmed().isEmpty())
        p.sizeClass = size.toInt();
    p.declaredValue = v(cDeclared).toDouble();
    p.insuredValue = v(cInsured).toLongLong();
    p.deliveryTime = v(cTime).toInt();
    const QVariant date = v(cDate);
    // Anything but a QDate goes through its text. The first ten characters cut a time off, so
    // yyyy-MM-ddTHH:mm:ss is read as yyyy-MM-dd; text in another form gives an invalid date.
    p.postingDate = date.typeId() == QMetaType::QDate ? date.toDate() : QDate::fromString(date.toString().left(10), Qt::ISODate);
    p.contents = s(cContents);
    p.remarks = s(cRemarks);
    p.salesOrder = s(cSales);
    p.recipientContract = s(cContract).trimmed();
    p.codAmount = v(cCod).toDouble();
    p.marked = marked(v(cMark));
    p.customerNumber = s(cCustomer).trimmed();
    p.postage = v(cPostage).toDouble();
    p.codServiceFee = v(cCodFee).toDouble();
    p.redirectName = s(cRedirectName).trimmed();
    p.redirectAddress = s(cRedirectAddress).trimmed();
    p.country = s(cCountry).trimmed();
    p.documents = v(cDocuments).toBool();
    p.gift = v(cGift).toBool();
    p.sample = v(cSample).toBool();
    p.goods = v(cGoods).toBool();
    p.other = v(cOther).toBool();
    p.returned = v(cReturned).toBool();
    p.length = optionalInt(v(cLength));
    p.width = optionalInt(v(cWidth));
    p.height = optionalInt(v(cHeight));
    // Calculated, not read from a column. A missing dimension enters as 0 here, while the optional
    // field itself stays unset.
    p.volumetricWeight = volumetricWeight(p.length.value_or(0), p.width.value_or(0), p.height.value_or(0));
    p.insured = v(cInsuredFlag).toBool();
    // insuredValue is 0 both for an empty cell and for an entered 0; this flag tells the two
    // apart.
    p.hasInsuredValue = optionalInt(v(cInsured)).has_value();
    return p;
}

// Overwrites just the switches named here; the other settings in s keep what the caller put there.
void readRestrictSwitches(const IniFile &ini, PrintSettings &s)
{
    s.new2x2 = config::New2X2.read(ini);
    s.new3x2 = config::New3X2.read(ini);
    s.stdEnvBarcode = config::StdEnvBarCode.read(ini);
    s.stdEnvCustomNo = config::StdEnvCustomNo.read(ini);
    s.codPayIn = config::CodPayIn.read(ini);
    s.receivePay = config::ReceivePay.read(ini);
    s.receivePayType = config::ReceivePayType.read(ini);
    s.new98001312A = config::New98001312A.read(ini);
    s.newPostalParcel = config::NewPostalParcel.read(ini);
    s.newPostalEMSType = config::NewPostalEMSType.read(ini);
}

ContentRow readContentRow(const std::function<QVariant(const char *)> &value)
{
    // True when there is no number to read, so a blank cell leaves the field of the row at its
    // initial value.
    const auto number = [](const QVariant &v) { return v.isNull() || v.toString().trimmed().isEmpty(); };
    ContentRow r;
    r.name = value("名稱").toString().trimmed();
    if (const QVariant q = value("數量"); !number(q))
        r.quantity = q.toInt();
    if (const QVariant w = value("重量"); !number(w))
        r.weight = w.toDouble();
    if (const QVariant v = value("價值"); !number(v))
        r.value = v.toLongLong();
    r.origin = value("原產國").toString().trimmed();
    r.tariffNumber = value("稅則號數").toString().trimmed();
    return r;
}

std::map<int, std::vector<ContentRow>> readContentRows(const Database &db, const QString &postingFilter, const Params &params)
{
    std::map<int, std::vector<ContentRow>> rows;
    if (!db.tableExists(QStringLiteral("內裝物品明細")))
        return rows;
    // postingFilter becomes part of the SQL text inside the subquery, so it carries its values as
    // placeholders bound from params. Sorting by Rec within MRec gives each posting its rows in
    // entry order, which push_back below preserves.
    QSqlQuery q = db.query(QStringLiteral("select MRec, 名稱, 數量, 重量, 價值, 原產國, 稅則號數 from 內裝物品明細 "
                                          "where MRec in (select Rec from 交寄郵件歷史檔 where %1) order by MRec, Rec")
                               .arg(postingFilter),
                           params);
    while (q.next()) {
        const ContentRow r = readContentRow([&](const char *field) {
            // Same order as the select list, because the index found here is the position passed
            // to q.value(). A field missing from this list reads as null, so a new contents column
            // has to be added to both.
            static const char *const names[] = {"MRec", "名稱", "數量", "重量", "價值", "原產國", "稅則號數"};
            for (int i = 0; i < 7; ++i)
                if (qstrcmp(names[i], field) == 0)
                    return q.value(i);
            return QVariant();
        });
        // The key is created by a posting's first row, so a posting without contents has no entry
        // in the map.
        rows[q.value(0).toInt()].push_back(r);
    }
    return rows;
}

} // namespace veldrin::print
