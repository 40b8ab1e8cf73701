/*
 * Feeds sample numbers and amounts to the validators and text formatters and compares the results
 * with fixed expectations. Qt Test runs a test once for each row of its partner ending in _data,
 * and QFETCH picks the row's values by column name. Where a validator has a variant with messages,
 * both are asked, so the answer and the box shown are checked together. One formatting test uses a
 * small second implementation instead of rows. No state passes between tests, so they can run
 * alone or in any order.
 */
#include "support/test_main.h"

#include "core/common/prompt.h"
#include "core/common/texts.h"
#include "core/common/validators.h"

#include <QTest>
#include <limits>

using namespace veldrin;

namespace {
const QString kAttention = QStringLiteral("請注意!");
const QString kError = QStringLiteral("錯誤");

// The boxes a check showed, as "caption|text".
QStringList boxes(const ScriptedPrompt &p)
{
    // An empty list means that no box was shown. Because callers compare the whole list, caption
    // included, a second box or the wrong caption fails as well.
    QStringList out;
    for (const auto &s : p.shown)
        out << s.caption + u'|' + s.text;
    return out;
}
} // namespace

class TestValidators : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nationalId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("message"); // empty when valid
        // The letter stands for two digits, A for 10. The first counts once, the second nine
        // times, the next eight digits have weights 8 down to 1, and the last is added as it is: 1
        // + 0 + 120 + 9 = 130, valid as a multiple of 10.
        QTest::newRow("valid") << QStringLiteral("A123456789") << QString();
        QTest::newRow("letter I = 34") << QStringLiteral("I123456781") << QString();
        QTest::newRow("letter O = 35") << QStringLiteral("O123456782") << QString();
        QTest::newRow("letter W = 32") << QStringLiteral("W123456789") << QString();
        QTest::newRow("letter Z = 33") << QStringLiteral("Z123456780") << QString();
        QTest::newRow("lower-case letter") << QStringLiteral("a123456789") << QStringLiteral("身分證字號第一碼必須為大寫英文字母!");
        QTest::newRow("digit first") << QStringLiteral("1123456789") << QStringLiteral("身分證字號第一碼必須為大寫英文字母!");
        QTest::newRow("nine characters") << QStringLiteral("A12345678") << QStringLiteral("身分證字號長度錯誤!");
        QTest::newRow("eleven characters") << QStringLiteral("A1234567890") << QStringLiteral("身分證字號長度錯誤!");
        QTest::newRow("empty") << QString() << QStringLiteral("身分證字號長度錯誤!");
        QTest::newRow("letter among digits") << QStringLiteral("A12345B789") << QStringLiteral("身分證字號格式錯誤!");
        // A full-width 9 is one QChar, so the length is still ten, and QChar::isDigit() accepts
        // it. The row passes only if the digits are limited to ASCII 0 to 9.
        QTest::newRow("full-width digit") << QStringLiteral("A12345678９") << QStringLiteral("身分證字號格式錯誤!");
        QTest::newRow("wrong check digit") << QStringLiteral("A123456788") << QStringLiteral("身分證字號錯誤!");
        QTest::newRow("other letter, same digits") << QStringLiteral("B123456789") << QStringLiteral("身分證字號錯誤!");
    }
    void nationalId()
    {
        QFETCH(QString, id);
        QFETCH(QString, message);
        // The empty message marks a valid row, so this table can't express a number that is
        // refused without a message.
        const bool valid = message.isEmpty();
        QCOMPARE(nationalIdValid(id), valid);
        QCOMPARE(nationalIdProblem(id), message);
        ScriptedPrompt p;
        QCOMPARE(checkNationalId(id, p), valid);
        QCOMPARE(boxes(p), valid ? QStringList() : QStringList{kAttention + u'|' + message});
    }

    void businessNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("message"); // the checked variant complains
        // The weights are 1, 2, 1, 2, 1, 2, 4, 1, and the digits of each product are added: 0 + 8
        // + 5 + (1 + 8) + 5 + 4 + (2 + 0) + 7 = 40, a multiple of 5. The next row gives 41.
        QTest::newRow("valid") << QStringLiteral("04595257") << true << false;
        QTest::newRow("wrong digit") << QStringLiteral("04595258") << false << true;
        // The seventh digit gives 7 × 4 = 28 and adds 2 + 8 = 10, so the sum is 1 + 0 + 4 + 1 + 8
        // + 1 + 10 + 5 = 30. A 7 in this place also allows a sum one short of a multiple of 5: the
        // next row has 29 and passes, the one after has 28 and fails.
        QTest::newRow("seventh 7, sum a multiple of 5") << QStringLiteral("10458575") << true << false;
        QTest::newRow("seventh 7, sum one below a multiple of 5") << QStringLiteral("10458574") << true << false;
        QTest::newRow("seventh 7, sum two below") << QStringLiteral("10458573") << false << true;
        QTest::newRow("7 elsewhere gets no grace") << QStringLiteral("00000071") << false << true;
        QTest::newRow("empty, no message") << QString() << false << false;
        QTest::newRow("seven digits") << QStringLiteral("0459525") << false << true;
        QTest::newRow("nine digits") << QStringLiteral("045952570") << false << true;
        QTest::newRow("letter") << QStringLiteral("0459525A") << false << true;
    }
    void businessNumber()
    {
        QFETCH(QString, number);
        QFETCH(bool, valid);
        QFETCH(bool, message);
        QCOMPARE(businessNumberValid(number), valid);
        ScriptedPrompt p;
        QCOMPARE(checkBusinessNumber(number, p), valid);
        QCOMPARE(boxes(p), message ? QStringList{kAttention + QStringLiteral("|統一編號錯誤!")} : QStringList());
    }

    void giroAccount_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("valid");
        // The digits fit weights 2 to 8 on the first seven and a remainder modulo 11: 2 + 6 + 12 +
        // 20 + 30 + 42 + 56 = 168 leaves 3, and 11 - 3 = 8 is the last digit.
        QTest::newRow("valid") << QStringLiteral("12345678") << true;
        QTest::newRow("valid, leading zeros") << QStringLiteral("00012347") << true;
        // The weighted sum is 110 and leaves 0 modulo 11. 11 - 0 has two digits, and the digit
        // expected in that case is 1.
        QTest::newRow("check digit 1") << QStringLiteral("50123451") << true;
        QTest::newRow("wrong check digit") << QStringLiteral("12345679") << false;
        // An empty account passes both checks without a box, so a caller that needs an account has
        // to test for empty itself.
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("seven digits") << QStringLiteral("1234567") << false;
        QTest::newRow("nine digits") << QStringLiteral("123456780") << false;
        QTest::newRow("sign") << QStringLiteral("-2345678") << false;
        QTest::newRow("blank inside") << QStringLiteral("1234 678") << false;
    }
    void giroAccount()
    {
        QFETCH(QString, account);
        QFETCH(bool, valid);
        QCOMPARE(giroAccountValid(account), valid);
        ScriptedPrompt p;
        QCOMPARE(checkGiroAccount(account, p), valid);
        QCOMPARE(boxes(p), valid ? QStringList() : QStringList{kAttention + QStringLiteral("|劃撥帳號錯誤!")});
    }

    void savingsNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("silent");  // answer of the silent check
        QTest::addColumn<bool>("checked"); // answer of the check with messages
        // Like the giro rows, but with six weights, 2 to 7: 2 + 6 + 12 + 20 + 30 + 42 = 112 leaves
        // 2 modulo 11, and 11 - 2 = 9.
        QTest::newRow("valid") << QStringLiteral("1234569") << true << true;
        QTest::newRow("check digit 1") << QStringLiteral("7000211") << true << true;
        QTest::newRow("blanks between digits") << QStringLiteral(" 123 45 69 ") << true << true;
        QTest::newRow("wrong check digit") << QStringLiteral("1234568") << false << false;
        QTest::newRow("six digits") << QStringLiteral("123456") << false << false;
        QTest::newRow("eight digits") << QStringLiteral("12345690") << false << false;
        QTest::newRow("letter") << QStringLiteral("12345A9") << false << false;
        // The two checks part here: the silent one refuses an empty number, the one with messages
        // accepts it and shows nothing. Blanks alone count as empty.
        QTest::newRow("empty") << QString() << false << true;
        QTest::newRow("only blanks") << QStringLiteral("   ") << false << true;
    }
    void savingsNumber()
    {
        QFETCH(QString, number);
        QFETCH(bool, silent);
        QFETCH(bool, checked);
        QCOMPARE(savingsNumberValid(number), silent);
        // The kind changes the word in the message but not the answer, so each row is run for both
        // kinds, with a prompt for each.
        ScriptedPrompt office, account;
        QCOMPARE(checkSavingsNumber(number, SavingsKind::OfficeNumber, office), checked);
        QCOMPARE(checkSavingsNumber(number, SavingsKind::AccountNumber, account), checked);
        QCOMPARE(boxes(office), checked ? QStringList() : QStringList{kError + QStringLiteral("|存簿儲金[局號]錯誤!")});
        QCOMPARE(boxes(account), checked ? QStringList() : QStringList{kError + QStringLiteral("|存簿儲金[帳號]錯誤!")});
    }

    void officeNumberPrefix_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("known");
        // The first three characters decide: the bare prefix 241 further down is known, while
        // 101001 is refused for its 101.
        QTest::newRow("first prefix") << QStringLiteral("100001") << true;
        QTest::newRow("last prefix") << QStringLiteral("970123") << true;
        QTest::newRow("middle prefix") << QStringLiteral("704000") << true;
        QTest::newRow("unknown prefix") << QStringLiteral("101001") << false;
        QTest::newRow("prefix only") << QStringLiteral("241") << true;
        QTest::newRow("too short") << QStringLiteral("24") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void officeNumberPrefix()
    {
        QFETCH(QString, number);
        QFETCH(bool, known);
        QCOMPARE(officeNumberPrefixKnown(number), known);
    }
};
VELDRIN_TEST(TestValidators)

class TestTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fixedWidthDigits_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("text");
        // The width is exact, not a minimum: the highest of the nine digits is dropped. A caller
        // that needs the whole number must pass a width that holds it.
        QTest::newRow("cut to the lowest digits") << qint64(123456789) << 8 << QStringLiteral("23456789");
        QTest::newRow("zero-filled") << qint64(5) << 3 << QStringLiteral("005");
        QTest::newRow("exact width") << qint64(113) << 3 << QStringLiteral("113");
        QTest::newRow("zero") << qint64(0) << 2 << QStringLiteral("00");
        QTest::newRow("width 0") << qint64(42) << 0 << QString();
        QTest::newRow("wide") << qint64(7) << 25 << QStringLiteral("0000000000000000000000007");
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << 19 << QStringLiteral("9223372036854775807");
    }
    void fixedWidthDigits()
    {
        QFETCH(qint64, n);
        QFETCH(int, width);
        QFETCH(QString, text);
        QCOMPARE(fixedDigits(n, width), text);
    }

    void resultsStayValid()
    {
        // Results are values: many at once do not overwrite each other.
        QStringList all;
        for (int i = 0; i < 9; ++i)
            all << fixedDigits(i, 2);
        QCOMPARE(all.join(u','), QStringLiteral("00,01,02,03,04,05,06,07,08"));
    }

    void rocDates_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        // Year 1 is 1912, so 2024 - 1911 = 113. Year, month and day are filled with zeros to
        // three, two and two digits.
        QTest::newRow("example") << QDate(2024, 3, 5) << QStringLiteral("113年03月05日");
        QTest::newRow("two-digit year") << QDate(2010, 12, 31) << QStringLiteral("099年12月31日");
        QTest::newRow("first year") << QDate(1912, 1, 1) << QStringLiteral("001年01月01日");
        QTest::newRow("invalid") << QDate() << QString();
    }
    void rocDates()
    {
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QCOMPARE(rocDate(date), text);
    }

    void amountWords_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("words");
        QTest::newRow("0") << qint64(0) << QStringLiteral("零元整");
        QTest::newRow("5") << qint64(5) << QStringLiteral("伍元整");
        QTest::newRow("10") << qint64(10) << QStringLiteral("壹拾元整");
        QTest::newRow("1005") << qint64(1005) << QStringLiteral("壹仟零伍元整");
        QTest::newRow("10005") << qint64(10005) << QStringLiteral("壹萬零伍元整");
        QTest::newRow("20000") << qint64(20000) << QStringLiteral("貳萬元整");
        QTest::newRow("49999") << qint64(49999) << QStringLiteral("肆萬玖仟玖佰玖拾玖元整");
        // In groups of four digits this is 10 and 1000. The lower group fills all its places, so
        // no 零 comes between them; in 100100 the lower group is 0100 and gets one.
        QTest::newRow("101000") << qint64(101000) << QStringLiteral("壹拾萬壹仟元整");
        QTest::newRow("100100") << qint64(100100) << QStringLiteral("壹拾萬零壹佰元整");
        QTest::newRow("999999") << qint64(999999) << QStringLiteral("玖拾玖萬玖仟玖佰玖拾玖元整");
        QTest::newRow("1000000") << qint64(1000000) << QStringLiteral("壹佰萬元整");
        QTest::newRow("1000001") << qint64(1000001) << QStringLiteral("壹佰萬零壹元整");
        QTest::newRow("10010000") << qint64(10010000) << QStringLiteral("壹仟零壹萬元整");
        QTest::newRow("100000000") << qint64(100000000) << QStringLiteral("壹億元整");
        QTest::newRow("100000001") << qint64(100000001) << QStringLiteral("壹億零壹元整");
        QTest::newRow("100010000") << qint64(100010000) << QStringLiteral("壹億零壹萬元整");
        QTest::newRow("101000000") << qint64(101000000) << QStringLiteral("壹億零壹佰萬元整");
        QTest::newRow("110000000") << qint64(110000000) << QStringLiteral("壹億壹仟萬元整");
        QTest::newRow("1000000000") << qint64(1000000000) << QStringLiteral("壹拾億元整");
        QTest::newRow("1010000000") << qint64(1010000000) << QStringLiteral("壹拾億壹仟萬元整");
        QTest::newRow("2147483647") << qint64(2147483647) << QStringLiteral("貳拾壹億肆仟柒佰肆拾捌萬參仟陸佰肆拾柒元整");
        QTest::newRow("1 000000000000") << qint64(1000000000000) << QStringLiteral("壹兆元整");
        QTest::newRow("largest") << std::numeric_limits<qint64>::max()
                                 << QStringLiteral("玖佰貳拾貳京參仟參佰柒拾貳兆零參佰陸拾捌億伍仟肆佰柒拾柒萬伍仟捌佰零柒元整");
        QTest::newRow("negative") << qint64(-1005) << QStringLiteral("負壹仟零伍元整");
    }
    void amountWords()
    {
        QFETCH(qint64, amount);
        QFETCH(QString, words);
        QCOMPARE(amountInWords(amount), words);
    }

    // Below a million the words are those of the plain left-to-right digit
    // walk; checked for every amount.
    void amountWordsBelowAMillionMatchDigitWalk()
    {
        static const QString digits = QStringLiteral("零壹貳參肆伍陸柒捌玖");
        // Indexed by the distance from the right end. Six entries cover numbers of up to six
        // digits, so a higher loop limit needs more entries, or places[p] reads past the end.
        static const QString places[] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"),
                                         QStringLiteral("萬"), QStringLiteral("拾")};
        // Starts at 1 because the walk yields just 元整 for 0, while amountInWords() gives 零元整.
        for (int n = 1; n < 1000000; ++n) {
            const QString s = QString::number(n);
            QString expected;
            bool zero = false;
            for (int i = 0; i < s.size(); ++i) {
                const int d = s.at(i).unicode() - u'0';
                const int p = int(s.size()) - 1 - i;
                if (d != 0) {
                    // A zero is only remembered, and written once when a later digit turns up, so
                    // zeros at the end vanish. 1005 gives 壹仟, two remembered zeros, then 零伍.
                    if (zero)
                        expected += digits.at(0);
                    zero = false;
                    expected += digits.at(d) + places[p];
                } else if (p == 4) {
                    if (zero)
                        expected += digits.at(0);
                    zero = false;
                    // 萬 belongs to the digits before it as well and is written even if its own
                    // digit is 0: 101000 gives 壹拾, 萬, 壹仟.
                    expected += places[p];
                } else {
                    zero = true;
                }
            }
            expected += QStringLiteral("元整");
            const QString actual = amountInWords(n);
            if (actual != expected)
                QFAIL(qPrintable(QStringLiteral("%1: %2, expected %3").arg(n).arg(actual, expected)));
        }
    }

    void monthDays_data()
    {
        QTest::addColumn<int>("rocYear");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("days");
        // Years are ROC years: 113 is 2024, 189 is 2100, 89 is 2000. The leap rule must be applied
        // after adding 1911, since 113 itself is not divisible by 4.
        QTest::newRow("leap February") << 113 << 2 << 29;
        QTest::newRow("2100 is no leap year") << 189 << 2 << 28;
        QTest::newRow("2000 is a leap year") << 89 << 2 << 29;
        QTest::newRow("common February") << 112 << 2 << 28;
        QTest::newRow("January") << 113 << 1 << 31;
        QTest::newRow("April") << 113 << 4 << 30;
        QTest::newRow("December") << 113 << 12 << 31;
        // A month outside 1 to 12 gives 0 days instead of an error.
        QTest::newRow("month 0") << 113 << 0 << 0;
        QTest::newRow("month 13") << 113 << 13 << 0;
    }
    void monthDays()
    {
        QFETCH(int, rocYear);
        QFETCH(int, month);
        QFETCH(int, days);
        QCOMPARE(daysInMonth(rocYear, month), days);
    }
};
VELDRIN_TEST(TestTexts)

#include "test_validators.moc"
