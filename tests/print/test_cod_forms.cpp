/*
 * Checks cash-on-delivery printing at three levels: the check of the sender's payment accounts,
 * the print commands that have to pass it, and the items the layout routines put on a job. The
 * layout tests fill a Layout with fixture data, change a few fields, call run() and look up
 * strings, lines, pictures or barcodes on the returned Tdp by position or text. The command test
 * drives PrintDispatch with a scripted prompt, an in-memory source and a fake output, first
 * without a giro account and then with a valid one. Expected coordinates are literals, so moving a
 * printed item means changing them here too.
 */
#include "support/test_main.h"

#include "core/common/prompt.h"
#include "core/print/dispatch/cod_check.h"
#include "core/print/dispatch/print_dispatch.h"
#include "core/print/layouts/cod_notes.h"
#include "dispatch_fixtures.h"
#include "form_fixtures.h"
#include "print_fixtures.h"

#include <QTest>

using namespace veldrin;
using namespace veldrin::print;
using namespace veldrin::print::testing;

namespace {

// Positions are floating-point sums such as 0.7 + 3 * 0.25 + 0.15, where exact equality can fail
// by rounding; 1e-6 is far below the distance between two printed items in these tests.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

// One cash-on-delivery posting laid out by a routine on its own job.
struct Layout {
    // dp is constructed from prompt, and members are built in declaration order, so prompt has to
    // stay above dp.
    ScriptedPrompt prompt;
    Tdp dp{prompt};
    Posting posting = codPosting();
    SenderRecord sender = formSender();
    PrintSettings settings;

    // Giro is the starting method; a test that needs savings overwrites codPayIn before it calls
    // run().
    Layout() { settings.codPayIn = PayInGiro; }
    // Clears the job and resets the page counters first, so the items and counts seen afterwards
    // come from fn alone. PageCount starts at 1, which is why the detail form test expects 2. The
    // result refers to this object's own dp, so a second run() on the same Layout replaces what an
    // earlier reference shows.
    Tdp &run(LayoutFn fn)
    {
        dp.ClearJob();
        dp.CurrentPage = 0;
        dp.PageCount = 1;
        fn(dp, LayoutRecord{posting, sender, settings}, 0);
        return dp;
    }
};

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data. Q_OBJECT in a
// source file needs the .moc include at the end, or the class does not link.
class TestCodForms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The payment check: the method must be set and the sender's accounts valid.
    void paymentCheck_data()
    {
        QTest::addColumn<int>("payIn");
        QTest::addColumn<QString>("office");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("giro");
        QTest::addColumn<QString>("message");
        const QString office = QStringLiteral("0001236"), account = QStringLiteral("1234569"), giro = QStringLiteral("12345678");
        const QString notSet = QStringLiteral("使用代收貨價，必須先設定入帳方式!");
        // The accounts in this row and the next are valid, so the refusal can come only from the
        // method, 0 or 3.
        QTest::newRow("not set, accounts given") << 0 << office << account << giro << notSet;
        QTest::newRow("a method the sender form never stores") << 3 << office << account << giro << notSet;
        // 0001235 differs from the valid 0001236 only in its last digit, and the other numbers are
        // valid, so the office decides the result.
        QTest::newRow("savings, office check digit") << 1 << QStringLiteral("0001235") << account << giro
                                                     << QStringLiteral("存簿儲金局號錯誤，修正後才可繼續操作!");
        QTest::newRow("savings, office empty") << 1 << QString() << account << giro << QStringLiteral("存簿儲金局號錯誤，修正後才可繼續操作!");
        // The office is valid here, so the check gets past it and reports the account, which has
        // its own message.
        QTest::newRow("savings, account check digit") << 1 << office << QStringLiteral("1234560") << giro
                                                       << QStringLiteral("存簿儲金帳號錯誤，修正後才可繼續操作!");
        // Blanks inside the numbers are accepted, and the empty giro account does not matter when
        // the method is savings.
        QTest::newRow("savings, typed with blanks") << 1 << QStringLiteral("000 1236") << QStringLiteral("123 4569") << QString() << QString();
        QTest::newRow("giro, empty (the validator accepts it)") << 2 << office << account << QString()
                                                                << QStringLiteral("劃撥帳號尚未輸入，請輸入劃撥帳號或者變更入帳方式!");
        // These are the first seven digits of the valid 12345678, so the length is what makes the
        // number wrong.
        QTest::newRow("giro, seven digits") << 2 << office << account << QStringLiteral("1234567")
                                            << QStringLiteral("劃撥帳號錯誤，修正後才可繼續操作!");
        // The savings numbers are empty in this row and the next, which shows that the giro method
        // does not look at them.
        QTest::newRow("giro, check digit") << 2 << QString() << QString() << QStringLiteral("12345679")
                                           << QStringLiteral("劃撥帳號錯誤，修正後才可繼續操作!");
        QTest::newRow("giro, valid") << 2 << QString() << QString() << giro << QString();
    }
    void paymentCheck()
    {
        QFETCH(int, payIn);
        QFETCH(QString, office);
        QFETCH(QString, account);
        QFETCH(QString, giro);
        QFETCH(QString, message);
        SenderRecord s = formSender();
        s.savingsOffice = office;
        s.savingsAccount = account;
        s.giroAccount = giro;
        QCOMPARE(codPaymentProblem(payIn, s), message);

        ScriptedPrompt prompt;
        int opened = 0;
        // The check must agree with codPaymentProblem. With an empty text it returns true, shows
        // nothing and leaves the callback alone; otherwise it returns false, shows that one text
        // and calls the callback once.
        QCOMPARE(checkCodPayment(payIn, s, prompt, [&] { ++opened; }), message.isEmpty());
        QCOMPARE(opened, message.isEmpty() ? 0 : 1);
        QCOMPARE(prompt.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    // Every cash-on-delivery mode runs the check: a refusal prints nothing,
    // keeps the marks and opens the sender form; then the same postings print.
    void printCommandsRunTheCheck_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("reportClass");
        // The element type is deduced from the first entry, so std::pair has to be spelled out
        // there and plain braces do for the rest. Three modes with two commands give six rows.
        for (const auto &[mode, cls] : {std::pair{1, 25}, {8, 28}, {9, 7}})
            for (bool all : {false, true})
                QTest::addRow("mode %d%s", mode, all ? ", all" : "") << mode << all << cls;
    }
    void printCommandsRunTheCheck()
    {
        QFETCH(int, mode);
        QFETCH(bool, all);
        QFETCH(int, reportClass);
        ScriptedPrompt prompt;
        MemorySource source;
        source.cls = 2;
        source.senderRow = formSender();
        // Giro is chosen but its number is missing, so the first run has to be refused with the
        // "not entered" message.
        source.senderRow.giroAccount.clear();
        source.set.codPayIn = PayInGiro;
        for (int i = 0; i < 3; ++i) {
            source.rows.push_back(goodPosting(i, 2));
            source.rows.back().codAmount = 100 * (i + 1);
        }
        Tdp dp(prompt);
        dp.OpenLayouts(layoutDatabase());
        FakeOutput out;
        dp.setOutput(&out);
        PrintDispatch d(dp, prompt, source);
        // Stands in for the mode question, so both runs use the mode of the row.
        d.chooseMode = [mode](int) { return std::optional<int>(mode); };
        int opened = 0;
        d.openSenderForm = [&] { ++opened; };

        if (mode == 1)
            prompt.answer(Answer::Ok).answer(Answer::Ok); // "寄件人：…" on both runs
        PrintOutcome o = all ? d.printAll(false) : d.printCurrent(false);
        QVERIFY(!o.printed);
        // Only the last message is compared, because mode 1 also asks about the sender.
        QCOMPARE(prompt.lastMessage(), QStringLiteral("劃撥帳號尚未輸入，請輸入劃撥帳號或者變更入帳方式!"));
        QCOMPARE(opened, 1);
        QVERIFY(out.ranges.empty());
        // The three postings start out marked, and a refused run must leave them so, or the user
        // could not simply repeat the command.
        QCOMPARE(source.markedCount(), 3);

        // Only the source is corrected and the same dispatcher is used again, so the second run
        // passes only if the sender is read afresh.
        source.senderRow.giroAccount = QStringLiteral("12345678");
        o = all ? d.printAll(false) : d.printCurrent(false);
        QVERIFY(o.printed);
        QCOMPARE(o.pages, all ? 3 : 1);
        QCOMPARE(dp.job().reportClass(), reportClass);
        // Printing takes the mark off what was printed: 3 - 3 = 0 after printAll, 3 - 1 = 2 after
        // printCurrent. Each posting fills one page.
        QCOMPARE(source.markedCount(), all ? 0 : 2);
        QCOMPARE(opened, 1);
    }

    // The amount to collect on the five-part note: in words and with
    // thousands separators, neither when it is 0.
    void fivePartAmount_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("digits");
        QTest::newRow("0") << 0.0 << QString() << QString();
        QTest::newRow("12345") << 12345.0 << QStringLiteral("壹萬貳仟參佰肆拾伍元整") << QStringLiteral("12,345");
        // The missing hundreds and tens give a single 零 between 壹仟 and 伍.
        QTest::newRow("1005") << 1005.0 << QStringLiteral("壹仟零伍元整") << QStringLiteral("1,005");
        // Words and digits must round alike: 980.5 becomes 981 in both.
        QTest::newRow("half a dollar rounds up") << 980.5 << QStringLiteral("玖佰捌拾壹元整") << QStringLiteral("981");
    }
    void fivePartAmount()
    {
        QFETCH(double, amount);
        QFETCH(QString, words);
        QFETCH(QString, digits);
        Layout l;
        l.posting.codAmount = amount;
        const Tdp &dp = l.run(codFivePartNote);
        QCOMPARE(dp.CurrentPage, 1);
        const auto w = itemAt(dp, 1.32, 1.25);
        // A missing item reads as an empty string, which is what the row for 0 expects here and
        // for the digits below.
        QCOMPARE(w ? w->text : QString(), words);
        const auto d = itemAt(dp, 6.1, 2.1);
        QCOMPARE(d ? d->text : QString(), digits);
        if (d) {
            QCOMPARE(d->align, QStringLiteral("中"));
            QCOMPARE(d->size, 15);
        }
    }

    // Digit boxes: the recipient's postal code without "-" (blue), the
    // savings numbers with their gap before the 7th digit, the giro account.
    void fivePartDigitBoxes_data()
    {
        QTest::addColumn<int>("payIn");
        QTest::addColumn<QString>("digit");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        // The n-th box lies n - 1 steps after the first, plus any gap: the 4th postal digit is at
        // 0.7 + 3 * 0.25 + 0.15 = 1.6, the 7th office digit at 1.08 + 6 * 0.16 + 0.1 = 2.14.
        QTest::newRow("recipient 4th digit") << 2 << QStringLiteral("0") << 0.7 + 3 * 0.25 + 0.15 << 1.59;
        QTest::newRow("recipient 6th digit") << 2 << QStringLiteral("8") << 0.7 + 5 * 0.25 + 0.15 << 1.59;
        QTest::newRow("office 7th digit") << 1 << QStringLiteral("6") << 1.08 + 6 * 0.16 + 0.1 << 0.85;
        QTest::newRow("account 1st digit") << 1 << QStringLiteral("1") << 2.845 << 0.85;
        QTest::newRow("account 7th digit") << 1 << QStringLiteral("9") << 2.845 + 6 * 0.16 + 0.09 << 0.85;
        QTest::newRow("giro 8th digit") << 2 << QStringLiteral("8") << 1.08 + 7 * 0.16 << 1.05;
    }
    void fivePartDigitBoxes()
    {
        QFETCH(int, payIn);
        QFETCH(QString, digit);
        QFETCH(double, x);
        QFETCH(double, y);
        Layout l;
        l.settings.codPayIn = payIn;
        const Tdp &dp = l.run(codFivePartNote);
        const auto item = itemAt(dp, x, y);
        // QVERIFY leaves the test when nothing is found, so the lines below can dereference item.
        QVERIFY(item);
        QCOMPARE(item->text, digit);
        // The limit 1.5 separates the postal code row at 1.59, in colour 2, from the account rows
        // at 0.85 and 1.05, in colour 0.
        QCOMPARE(item->color, y > 1.5 ? 2 : 0);
        // The other method's account is not printed.
        for (const StringItem &s : dp.strings())
            QVERIFY(!near(s.y, payIn == 1 ? 1.05 : 0.85));
    }

    // Ticks: the sub-class only with its switch and only for 0 to 3; the
    // requested delivery time.
    void fivePartTicks_data()
    {
        QTest::addColumn<bool>("tickSwitch");
        QTest::addColumn<int>("subClass");
        QTest::addColumn<int>("time");
        QTest::addColumn<QList<QPointF>>("ticks");
        QTest::newRow("small packet, afternoon") << true << 2 << 2 << QList<QPointF>{{1.17, 0.08}, {4.28, 0.42}};
        QTest::newRow("letter, evening") << true << 0 << 3 << QList<QPointF>{{1.17, -0.07}, {4.6, 0.42}};
        // Sub-class 3 would have a box, so the switch alone suppresses the tick; the next row has
        // the switch on and a sub-class beyond the range. Time 0 adds no tick in either.
        QTest::newRow("switch off") << false << 3 << 0 << QList<QPointF>{};
        QTest::newRow("express has no box") << true << 4 << 0 << QList<QPointF>{};
    }
    void fivePartTicks()
    {
        QFETCH(bool, tickSwitch);
        QFETCH(int, subClass);
        QFETCH(int, time);
        QFETCH(QList<QPointF>, ticks);
        Layout l;
        l.settings.codTicksSubClass = tickSwitch;
        l.posting.subClass = subClass;
        l.posting.deliveryTime = time;
        QList<QPointF> got;
        for (const StringItem &s : l.run(codFivePartNote).strings())
            if (s.text == QStringLiteral("ˇ"))
                got << QPointF(s.x, s.y);
        // The lists are compared in order, so the sub-class tick has to be added before the one
        // for the delivery time.
        QCOMPARE(got, ticks);
    }

    // 收件人繳納郵資: the L007 note in its frame, the transaction type, the
    // struck-out boxes, no account numbers; the amount stays on the form.
    void receivePayVariant()
    {
        Layout l;
        l.settings.receivePay = true;
        l.settings.receivePayType = 2;
        // The switch is on, so the missing tick checked below cannot be put down to it.
        l.settings.codTicksSubClass = true;
        l.posting.recipientContract = QStringLiteral("R998877");
        const Tdp &dp = l.run(codFivePartNote);
        const auto note = itemAt(dp, 1.38, 1.26);
        QVERIFY(note);
        QCOMPARE(note->text, QStringLiteral("收件人繳納郵資請使用L007入機"));
        QVERIFY(itemAt(dp, 2.5, 1.64));
        QCOMPARE(itemAt(dp, 2.5, 1.64)->text, QStringLiteral("交易類型選擇 2"));
        for (const StringItem &s : dp.strings())
            QVERIFY2(!near(s.y, 1.05) && !near(s.y, 0.85), qPrintable(s.text)); // no account digits
        QVERIFY(!itemWithText(dp, QStringLiteral("ˇ")));                        // no sub-class tick
        QVERIFY(itemWithText(dp, QStringLiteral("12,345")));
        QVERIFY(itemWithText(dp, QStringLiteral("R998877")));
        int thick = 0;
        for (const LineItem &li : dp.lines())
            thick += li.width == 3;
        // Each frame counts as four lines, so 2 + 3 * 4 = 14 lines of width 3 are expected.
        QCOMPARE(thick, 2 + 3 * 4); // two strike lines, three frames
    }

    // The A4 detail form: both sections, the payment part at the form's
    // positions, the emblem only on blank paper.
    void detailFormPositions_data()
    {
        QTest::addColumn<bool>("blank");
        QTest::addColumn<QPointF>("words");
        QTest::addColumn<QPointF>("dollars");
        QTest::addColumn<QPointF>("noRedirect");
        QTest::addColumn<int>("pictures");
        QTest::newRow("blank paper (class 7)") << true << QPointF(1.5, 8.5433) << QPointF(1.8, 10.65) << QPointF(4.4, 2.99) << 2;
        QTest::newRow("pre-printed (class 28)") << false << QPointF(1.5, 8.24) << QPointF(1.65, 10.32) << QPointF(4.22, 2.9) << 0;
    }
    void detailFormPositions()
    {
        QFETCH(bool, blank);
        QFETCH(QPointF, words);
        QFETCH(QPointF, dollars);
        QFETCH(QPointF, noRedirect);
        QFETCH(int, pictures);
        Layout l;
        const Tdp &dp = l.run(blank ? codDetailFormBlank : codDetailFormPrinted);
        QCOMPARE(dp.PageCount, 2); // one page more (StartPage)
        QCOMPARE(itemAt(dp, words.x(), words.y())->text, QStringLiteral("壹萬貳仟參佰肆拾伍元整"));
        QCOMPARE(itemAt(dp, dollars.x(), dollars.y())->text, QStringLiteral("$ 12,345"));
        // The second section repeats the first 3.32 further down: on blank paper the tick at y
        // 2.99 comes again at 6.31.
        for (double dy : {0.0, 3.32}) {
            QCOMPARE(itemAt(dp, noRedirect.x(), noRedirect.y() + dy)->text, QStringLiteral("ˇ"));
            QVERIFY(itemAt(dp, 1.54, 1.38 + dy));
            QCOMPARE(itemAt(dp, 1.54, 1.38 + dy)->text, QStringLiteral("王大明"));
            QCOMPARE(itemAt(dp, 3.6, 2.15 + dy)->text, QStringLiteral("12,345"));
        }
        QCOMPARE(int(dp.pictures().size()), pictures);
        // The consignment number in both sections and in the payment part,
        // the giro account (code set C) and the amount (code set B).
        QStringList bars;
        for (const BarcodeItem &b : dp.barcodes())
            bars << QStringLiteral("%1:%2").arg(b.kind).arg(b.data);
        // The order is part of the test: two sections, then account, consignment number and amount
        // in the payment part. Reordering the drawing calls also breaks savingsCaptionsApart,
        // which reads the account by index.
        QCOMPARE(bars, (QStringList{QStringLiteral("0:12345610099974"), QStringLiteral("0:12345610099974"),
                                    QStringLiteral("0:12345678"), QStringLiteral("0:12345610099974"),
                                    QStringLiteral("1:12345")}));
    }

    // With 入款方式 1 the captions 局號 and 帳號 and the numbers would print
    // on top of each other: the numbers stand beside the captions.
    void savingsCaptionsApart()
    {
        Layout l;
        l.settings.codPayIn = PayInSavings;
        const Tdp &dp = l.run(codDetailFormBlank);
        const auto office = itemsWithText(dp, QStringLiteral("0001236"));
        const auto caption = itemAt(dp, 0.39, 7.71);
        QVERIFY(caption);
        QCOMPARE(caption->text, QStringLiteral("局號"));
        QCOMPARE(itemAt(dp, 0.39, 7.89)->text, QStringLiteral("帳號"));
        // The office number may appear more than once, so the one on the caption's own line is
        // picked by its y.
        const auto number = std::find_if(office.begin(), office.end(), [](const StringItem &s) { return near(s.y, 7.71); });
        QVERIFY(number != office.end());
        QVERIFY(number->x >= 0.39 + 0.35); // past the two-character caption at 9 points
        // Index 2 is the account barcode; for savings it holds the office 0001236 directly
        // followed by the account 1234569.
        QCOMPARE(dp.barcodes()[2].data, QStringLiteral("00012361234569"));
    }

    // A remark prints as "※" and its first 32 characters in both sections;
    // a redirect name and address replace the tick of 退回寄件人.
    void detailRemarkAndRedirect()
    {
        Layout l;
        // 40 characters are more than the 32 that print, so the last 8 must be dropped.
        l.posting.remarks = QString(40, u'備');
        l.posting.redirectName = QStringLiteral("陳大華");
        l.posting.redirectAddress = QStringLiteral("新竹市北區中正路120號");
        const Tdp &dp = l.run(codDetailFormPrinted);
        // "※" and 32 characters do not fit one line of the column: two lines, in both sections.
        for (double dy : {0.0, 3.32})
            QCOMPARE(itemAt(dp, 6.4, 2.2 + dy)->text + itemAt(dp, 6.4, 2.33 + dy)->text, QStringLiteral("※") + QString(32, u'備'));

        // A second Layout is needed because dp still refers to the first one's job, which is read
        // again below.
        Layout shortRemark;
        shortRemark.posting.remarks = QStringLiteral("易碎");
        // A remark that fits one line stands at y 2.3, between the 2.2 and 2.33 used for two
        // lines.
        QCOMPARE(itemAt(shortRemark.run(codDetailFormPrinted), 6.4, 2.3)->text, QStringLiteral("※易碎"));
        QCOMPARE(itemAt(dp, 4.4, 2.67)->text, QStringLiteral("ˇ"));
        QCOMPARE(itemAt(dp, 5.67, 2.63)->text, QStringLiteral("陳大華"));
        QCOMPARE(itemAt(dp, 5.67, 2.8)->text, QStringLiteral("新竹市北區中正路120號"));
        // This is where the pre-printed form has its tick when no redirect is given; with a
        // redirect it must stay empty.
        QVERIFY(!itemAt(dp, 4.22, 2.9));
    }
};
VELDRIN_TEST(TestCodForms)

#include "test_cod_forms.moc"
