/*
 * Fills sender and posting records with fixed values and searches the strings of a print job, so a
 * form test can lay out a job from known data and then find its texts by wording or position. The
 * builders return fresh values, so a test may alter its record without touching another test's.
 * The look-ups copy items out of strings() in the order the job holds them, and a missing text or
 * position gives an empty result instead of a failure.
 */
#pragma once
// Postings, senders and look-ups of the tests of the cash-on-delivery and
// international forms.
#include "core/print/dispatch/print_records.h"
#include "core/print/engine/tdp.h"

#include <QString>
#include <optional>

namespace veldrin::print::testing {

// A sender with valid accounts: giro 12345678, savings 0001236 / 1234569.
inline SenderRecord formSender()
{
    SenderRecord s;
    s.number = QStringLiteral("A01");
    s.companyName = QStringLiteral("晨光文具行");
    s.zip = QStringLiteral("106099");
    s.address = QStringLiteral("臺北市大安區復興南路一段390號");
    s.phone = QStringLiteral("02-2700-1234");
    s.mobile = QStringLiteral("0912-345-678");
    s.contractNumber = QStringLiteral("11223344");
    s.officeName = QStringLiteral("台北郵局");
    s.giroAccount = QStringLiteral("12345678");
    s.savingsOffice = QStringLiteral("0001236");
    s.savingsAccount = QStringLiteral("1234569");
    return s;
}

// The amount goes into codAmount alone. The total is written by hand as 80 postage + 30 service
// fee = 110, so a test that changes either part has to change totalPostage too.
inline Posting codPosting(double amount = 12345)
{
    Posting p;
    p.rec = 1;
    p.zip = QStringLiteral("100-048");
    p.address = QStringLiteral("臺北市中正區忠孝西路一段49號");
    p.name = QStringLiteral("王大明");
    p.phone = QStringLiteral("02-2311-0000");
    p.mobile = QStringLiteral("0987-654-321");
    p.serial = QStringLiteral("123456");
    p.office = QStringLiteral("100999");
    // Starts with the serial 123456 and the office 100999 set above; a change to either belongs
    // here as well.
    p.consignmentNumber = QStringLiteral("12345610099974");
    p.mailClass = 2;
    p.subClass = 3;
    p.feeMethod = 1;
    p.weight = 1.5;
    p.codAmount = amount;
    p.postage = 80;
    p.codServiceFee = 30;
    p.totalPostage = 110;
    p.customerNumber = QStringLiteral("C0001");
    p.postingDate = QDate(2024, 5, 3);
    p.marked = true;
    return p;
}

inline Posting internationalPosting(int mailClass)
{
    Posting p;
    p.rec = 7;
    p.name = QStringLiteral("Hans Müller");
    p.address = QStringLiteral("Königstraße 25, 80331 München");
    p.zip = QStringLiteral("80331");
    p.phone = QStringLiteral("+49 89 1234567");
    p.country = QStringLiteral("GERMANY 德國");
    p.serial = QStringLiteral("71000001");
    p.office = QStringLiteral("100999");
    p.mailClass = mailClass;
    p.postingDate = QDate(2024, 5, 3);
    p.length = 30;
    p.width = 20;
    p.height = 10;
    // A fixed value beside the sides 30, 20 and 10; it does not follow when a test changes them.
    p.volumetricWeight = 1.0;
    p.contentRows.push_back({QStringLiteral("Tea 茶葉"), 2, 1.255, 1500, QStringLiteral("Taiwan"), QStringLiteral("0902.30")});
    p.marked = true;
    return p;
}

// The string items of the job whose text is `text`.
inline std::vector<StringItem> itemsWithText(const Tdp &dp, const QString &text)
{
    std::vector<StringItem> out;
    for (const StringItem &s : dp.strings())
        if (s.text == text)
            out.push_back(s);
    return out;
}

// The first match in job order; a text drawn several times needs itemsWithText to see every place.
inline std::optional<StringItem> itemWithText(const Tdp &dp, const QString &text)
{
    const std::vector<StringItem> all = itemsWithText(dp, text);
    return all.empty() ? std::nullopt : std::optional<StringItem>(all.front());
}

// The string item drawn at (x, y).
inline std::optional<StringItem> itemAt(const Tdp &dp, double x, double y)
{
    // The tolerance absorbs rounding in computed positions. Of items at the same spot, the first
    // one wins.
    for (const StringItem &s : dp.strings())
        if (std::abs(s.x - x) < 1e-6 && std::abs(s.y - y) < 1e-6)
            return s;
    return std::nullopt;
}

inline QStringList allTexts(const Tdp &dp)
{
    QStringList out;
    for (const StringItem &s : dp.strings())
        out << s.text;
    return out;
}

} // namespace veldrin::print::testing
