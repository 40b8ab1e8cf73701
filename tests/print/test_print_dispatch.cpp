/*
 * Runs print commands against scripted doubles and checks what was laid out, what was asked and
 * which postings lost their mark. A Bench wires a prompt with queued answers, an in-memory data
 * source, the layout engine and a fake output to one PrintDispatch. A test changes rows, mode and
 * answers first, then calls printAll or printCurrent, then reads the recorded boxes, barcodes,
 * page ranges and marks. Answers are queued in the order the command is expected to ask for them,
 * so the scripts also pin that order. The later classes check the mode tables and job file names.
 */
#include "support/test_main.h"

#include "core/common/prompt.h"
#include "core/print/dispatch/job_file_name.h"
#include "core/print/dispatch/print_dispatch.h"
#include "core/print/dispatch/print_modes.h"
#include "core/print/engine/tdp.h"
#include "dispatch_fixtures.h"
#include "print_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;
using namespace veldrin::print;
using namespace veldrin::print::testing;

namespace {
// One print command with its data module, output and answers.
struct Bench {
    // Members are built in declaration order and dp takes prompt in its initializer, so prompt has
    // to stay above dp. dispatch is declared last, so it is destroyed before the objects it was
    // constructed from.
    ScriptedPrompt prompt;
    MemorySource source;
    Tdp dp{prompt};
    FakeOutput out;
    // The answer chooseMode gives. It is read when the question comes, so a test may set it after
    // the Bench is built and change it between two prints.
    int mode = 2;
    // Counts mode questions. Zero proves that a refusal came before the user was asked to pick a
    // paper.
    int modeAsked = 0;
    int senderFormOpened = 0;
    std::unique_ptr<PrintDispatch> dispatch;

    // Fills the source with postings that pass the checks, so a test spoils just the field it is
    // about. The mail class goes into both the source and each row, which keeps the two in
    // agreement.
    explicit Bench(int records = 5, int mailClass = 0)
    {
        dp.OpenLayouts(layoutDatabase());
        dp.setOutput(&out);
        source.cls = mailClass;
        for (int i = 0; i < records; ++i)
            source.rows.push_back(goodPosting(i, mailClass));
        dispatch = std::make_unique<PrintDispatch>(dp, prompt, source);
        // Stands in for the mode dialog. Both callbacks capture this, so a Bench has to stay at
        // the address where it was built.
        dispatch->chooseMode = [this](int) {
            ++modeAsked;
            return std::optional<int>(mode);
        };
        dispatch->openSenderForm = [this] { ++senderFormOpened; };
    }
    // Barcode positions per page, as (page, x, y).
    std::vector<std::tuple<int, double, double>> barcodes() const
    {
        // This local hides the member of the same name, the fake output; inside this method out is
        // the result list.
        std::vector<std::tuple<int, double, double>> out;
        for (const BarcodeItem &b : dp.barcodes())
            out.emplace_back(b.page, b.x, b.y);
        return out;
    }
};

bool near(double a, double b)
{
    // Positions are sums of doubles such as 2.2 + 5.89, so they are compared with an absolute
    // tolerance of 0.0001 instead of for equality.
    return std::abs(a - b) < 1e-4;
}
} // namespace

// Qt Test runs each private slot as a test and calls a slot once per row of the slot with the same
// name plus _data. Column names and types there must match the QFETCH lines. A failing QCOMPARE or
// QVERIFY returns from the function it stands in.
class TestPrintDispatch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The postal-code check: an empty postal code stops printing only when
    // the posting has a name; for all records every posting counts, marked or not.
    void postalCodeCheck_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("stops");
        QTest::newRow("single, name") << false << QStringLiteral("王小明") << true << true;
        QTest::newRow("single, no name") << false << QString() << true << false;
        QTest::newRow("all, unmarked with name") << true << QStringLiteral("王小明") << false << true;
        QTest::newRow("all, unmarked without name") << true << QString() << false << false;
    }
    // Each row spoils posting 0, the current one for a single print. The stopped rows also prove
    // the order: the postal code is looked at before the mode question.
    void postalCodeCheck()
    {
        QFETCH(bool, all);
        QFETCH(QString, name);
        QFETCH(bool, marked);
        QFETCH(bool, stops);
        Bench b(3);
        b.mode = 7;
        b.source.rows[0].zip.clear();
        b.source.rows[0].name = name;
        // For a single print this is true whatever the row says, so marked matters in the
        // all-records rows alone.
        b.source.rows[0].marked = marked || !all;
        b.prompt.answer(Answer::Ok); // the sender
        // In the stopped rows the queued sender answer is left over, because the command ends
        // before that question.
        const PrintOutcome o = all ? b.dispatch->printAll(false) : b.dispatch->printCurrent(false);
        if (stops) {
            QCOMPARE(b.prompt.lastMessage(), QStringLiteral("請檢查「郵遞區號」是否正確填寫!"));
            QCOMPARE(b.prompt.shown.back().caption, QStringLiteral("請注意!"));
            QCOMPARE(b.modeAsked, 0);
            QVERIFY(!o.printed);
        } else {
            QVERIFY(o.printed);
        }
    }

    void nothingMarked()
    {
        Bench b(2);
        for (Posting &p : b.source.rows)
            p.marked = false;
        // No answer is queued: the command has to give up on its own message, before it asks for a
        // mode.
        QVERIFY(!b.dispatch->printAll(false).printed);
        QCOMPARE(b.prompt.lastMessage(), QStringLiteral("沒有可列印的資料，「是否列印」是否忘了勾選!"));
        QCOMPARE(b.modeAsked, 0);
    }

    // Mode 2 from cell 3 with five marked records: cells 3 and 4 of the
    // first sheet, then cells 1, 2 and 3 of a new one.
    void startCellAndCycling()
    {
        Bench b(5);
        b.mode = 2;
        // Mode 2 does not ask about the sender, so the start cell question is the first box shown,
        // which the front() checks below rely on.
        b.prompt.answerText(QStringLiteral("3"));
        const PrintOutcome o = b.dispatch->printAll(false);
        QVERIFY(o.printed);
        QCOMPARE(b.prompt.shown.front().caption, QStringLiteral("請輸入1-4"));
        QCOMPARE(b.prompt.shown.front().text, QStringLiteral("從第幾格開始列印： "));
        QCOMPARE(b.dp.PageCount, 2);
        const auto bars = b.barcodes();
        QCOMPARE(bars.size(), size_t(5));
        // Expected page, x and y per barcode, in posting order. Cells run left to right, then
        // down: x is 0.6 or 4.8, and the lower row adds 5.89 to y. Start cell 3 is the left cell
        // of the lower row.
        const double cells[][3] = {{1, 0.6, 2.2 + 5.89}, {1, 4.8, 2.2 + 5.89}, {2, 0.6, 2.2}, {2, 4.8, 2.2}, {2, 0.6, 2.2 + 5.89}};
        for (size_t i = 0; i < bars.size(); ++i) {
            QCOMPARE(std::get<0>(bars[i]), int(cells[i][0]));
            QVERIFY2(near(std::get<1>(bars[i]), cells[i][1]) && near(std::get<2>(bars[i]), cells[i][2]), qPrintable(QString::number(i)));
        }
        // The whole job was printed, so all five marks are gone.
        QCOMPARE(b.source.markedCount(), 0);
    }

    // An answer outside 1 … cells means the first cell; the texts per mode.
    void startCellAnswers_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("cell");
        const QString plain = QStringLiteral("從第幾格開始列印： ");
        QTest::newRow("9 of 8") << 6 << true << QStringLiteral("9") << QStringLiteral("請輸入1-8") << plain << 0;
        QTest::newRow("0 of 8") << 6 << true << QStringLiteral("0") << QStringLiteral("請輸入1-8") << plain << 0;
        QTest::newRow("junk") << 2 << true << QStringLiteral("x") << QStringLiteral("請輸入1-4") << plain << 0;
        QTest::newRow("8 of 8") << 6 << true << QStringLiteral("8") << QStringLiteral("請輸入1-8") << plain << 7;
        QTest::newRow("3x2 single") << 11 << false << QStringLiteral("6") << QStringLiteral("請輸入1-6")
                                    << QStringLiteral("從第幾格開始列印(左上1右上3左下4右下6)： ") << 5;
        QTest::newRow("3x2 all") << 11 << true << QStringLiteral("4") << QStringLiteral("請輸入1-6")
                                 << QStringLiteral("從第幾格開始列印(左上1右上3左下4右下6)： ") << 3;
        QTest::newRow("2x2 single") << 12 << false << QStringLiteral("2") << QStringLiteral("請輸入1-4")
                                    << QStringLiteral("從第幾格開始列印(左上1右上2左下3右下4)： ") << 1;
        // For mode 12 the cell hint appears for a single print, while the all-records question has
        // the plain text; mode 11 shows its hint in both cases.
        QTest::newRow("2x2 all") << 12 << true << QStringLiteral("2") << QStringLiteral("請輸入1-4") << plain << 1;
    }
    void startCellAnswers()
    {
        QFETCH(int, mode);
        QFETCH(bool, all);
        QFETCH(QString, answer);
        QFETCH(QString, caption);
        QFETCH(QString, label);
        QFETCH(int, cell);
        // The question and the reading of its answer are checked as plain functions first, without
        // a dispatcher.
        const StartCellQuestion q = startCellQuestion(mode, all);
        QCOMPARE(q.caption, caption);
        QCOMPARE(q.label, label);
        QCOMPARE(q.initial, QStringLiteral("1"));
        // The user counts cells from 1, the result from 0: "8" of 8 gives 7, while "9", "0" and
        // "x" give 0.
        QCOMPARE(startCellFromAnswer(answer, modeCells(mode)), cell);

        // Through the command: the sheet of mode 6 starts at that cell.
        if (mode == 6) {
            Bench b(1);
            b.mode = 6;
            // The sender question comes before the start cell question in an all-records run of
            // mode 6, hence this order of answers.
            b.prompt.answer(Answer::Ok).answerText(answer);
            QVERIFY(b.dispatch->printAll(false).printed);
            const BarcodeItem &bar = b.dp.barcodes().front();
            // Two columns, filled row by row: the remainder picks the column and the quotient the
            // row. Cell 7 is column 1, row 3, so x is 4.134 + 0.25 = 4.384 and y is 3 * 2.92325 +
            // 1.5 = 10.26975.
            QVERIFY(near(bar.x, (cell % 2) * 4.134 + 0.25));
            QVERIFY(near(bar.y, (cell / 2) * 2.92325 + 1.5));
        }
    }

    // Every refusal prints nothing and keeps every mark.
    void refusals_data()
    {
        QTest::addColumn<int>("mailClass");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("message");
        QTest::newRow("five-part 普掛函件") << 3 << 1 << QStringLiteral("「套印五聯單」沒有普掛函件的表單，本次未列印。");
        QTest::newRow("blank paper 普掛函件") << 3 << 0 << QStringLiteral("您選擇的郵件種類不支援空白紙列印!");
        // The command has its own text for mode 10; modeRefusal(0, 10), checked further down,
        // words it differently.
        QTest::newRow("Word merge") << 0 << 10 << QStringLiteral("Word套印還不能使用，本次未列印。");
        // No payment method set (入款方式 0): the cash-on-delivery forms refuse.
        QTest::newRow("cash on delivery five-part") << 2 << 1 << QStringLiteral("使用代收貨價，必須先設定入帳方式!");
        QTest::newRow("cash on delivery detail") << 2 << 8 << QStringLiteral("使用代收貨價，必須先設定入帳方式!");
        QTest::newRow("cash on delivery blank") << 2 << 9 << QStringLiteral("使用代收貨價，必須先設定入帳方式!");
    }
    void refusals()
    {
        QFETCH(int, mailClass);
        QFETCH(int, mode);
        QFETCH(QString, message);
        // Single and all-records printing must refuse alike. A new Bench for each keeps answers,
        // boxes and marks of the first run out of the second.
        for (bool all : {false, true}) {
            Bench b(2, mailClass);
            b.mode = mode;
            if (mode == 1)
                b.prompt.answer(Answer::Ok); // "寄件人：…" comes first in mode 1
            const PrintOutcome o = all ? b.dispatch->printAll(false) : b.dispatch->printCurrent(false);
            QVERIFY(!o.printed);
            QCOMPARE(b.prompt.lastMessage(), message);
            // An empty range list means that no page range reached the output.
            QVERIFY(b.out.ranges.empty());
            QCOMPARE(b.source.markedCount(), 2);
            if (mailClass >= 7) {
                // International classes print their five-part forms: no dialog, mode 1 stored.
                QCOMPARE(b.modeAsked, 0);
                QCOMPARE(b.source.storedMode, 1);
            }
        }
    }

    // The record check, its four messages, and the sender form after the
    // three about the office number.
    void recordCheck_data()
    {
        QTest::addColumn<QString>("office");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("senderForm");
        const QString tail = QStringLiteral("您必需至寄件人資料設定\r\n建立原寄局郵務局號，刪除再重新產生郵件，才能繼續執行。");
        QTest::newRow("empty office") << QString() << QStringLiteral("123456") << QStringLiteral("原寄局郵務局號_不能空白，") + tail << true;
        QTest::newRow("5 characters") << QStringLiteral("10099") << QStringLiteral("123456") << QStringLiteral("原寄局局號錯誤，") + tail << true;
        QTest::newRow("unknown prefix") << QStringLiteral("999999") << QStringLiteral("123456")
                                        << QStringLiteral("原寄局局號錯誤，請重新輸入，刪除再重新產生郵件，如不詳請去電原寄郵局詢問！") << true;
        // The office number is valid here, so the check gets as far as the serial. A missing
        // serial is not cured in the sender form, hence the false.
        QTest::newRow("no serial") << QStringLiteral("100999") << QString() << QStringLiteral("郵件編號_不能空白，您必需配號後，才能繼續執行。") << false;
    }
    void recordCheck()
    {
        QFETCH(QString, office);
        QFETCH(QString, serial);
        QFETCH(QString, message);
        QFETCH(bool, senderForm);
        // With the cursor on the third posting, printCurrent meets the bad record at once, while
        // printAll gets to it after two good ones. Both must end in the same state.
        for (bool all : {false, true}) {
            Bench b(3);
            b.mode = 2;
            // The third posting fails: in an all-records run the first two
            // were laid out already and still keep their marks.
            b.source.cursor = 2;
            b.source.rows[2].office = office;
            b.source.rows[2].serial = serial;
            b.prompt.answerText(QStringLiteral("1"));
            const PrintOutcome o = all ? b.dispatch->printAll(false) : b.dispatch->printCurrent(false);
            QVERIFY(!o.printed);
            QCOMPARE(b.prompt.lastMessage(), message);
            QCOMPARE(b.prompt.shown.back().caption, QStringLiteral("錯誤"));
            // The error box has to come after the progress window was closed, not on top of it;
            // progressOpen below checks that it stays closed.
            QVERIFY(!b.prompt.shown.back().underProgress);
            QCOMPARE(b.senderFormOpened, senderForm ? 1 : 0);
            QVERIFY(!b.prompt.progressOpen);
            QVERIFY(b.out.ranges.empty());
            // Marks are not cleared posting by posting during layout. If they were, the
            // all-records run would leave 1 here instead of 3.
            QCOMPARE(b.source.markedCount(), 3);
        }
    }

    // Marks are cleared only when the whole job reached the printer or the file.
    void marksClearedOnlyWhenPrinted_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("printed");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("printed") << QStringLiteral("print") << true << true;
        QTest::newRow("print dialog cancelled") << QStringLiteral("cancel") << false << false;
        // printed and cleared are separate results: pages did go out, so printed is true, but the
        // job was not complete and its marks stay for another run.
        QTest::newRow("some pages only") << QStringLiteral("range") << true << false;
        QTest::newRow("output failed") << QStringLiteral("fail") << false << false;
        QTest::newRow("preview closed") << QStringLiteral("preview") << false << false;
        QTest::newRow("printed from the preview") << QStringLiteral("preview print") << true << true;
        QTest::newRow("stopped while laying out") << QStringLiteral("stop layout") << false << false;
        QTest::newRow("stopped while writing") << QStringLiteral("stop output") << false << false;
        QTest::newRow("sender not confirmed") << QStringLiteral("sender") << false << false;
        QTest::newRow("start cell cancelled") << QStringLiteral("cell") << false << false;
    }
    // Each row ends the job at another point. The queued answers carry the command up to that
    // point, and the result is judged by the outcome and by the source's marks.
    void marksClearedOnlyWhenPrinted()
    {
        QFETCH(QString, how);
        QFETCH(bool, printed);
        QFETCH(bool, cleared);
        Bench b(4);
        b.mode = 6;
        // One unmarked posting among the four shows that clearing touches the printed rows alone:
        // indexes 0, 2 and 3.
        b.source.rows[1].marked = false;
        // Answer for the sender question, which comes first; the start cell answer or its cancel
        // is queued after it.
        b.prompt.answer(how == QLatin1String("sender") ? Answer::Cancel : Answer::Ok);
        if (how == QLatin1String("cell"))
            b.prompt.cancel();
        else
            b.prompt.answerText(QStringLiteral("1"));
        // An empty optional from the dialog means cancelled; a PageRange means print these pages.
        if (how == QLatin1String("cancel"))
            b.dp.PrintDialog = [](int) { return std::optional<PageRange>(); };
        if (how == QLatin1String("range"))
            b.dp.PrintDialog = [](int pages) { return std::optional<PageRange>(PageRange{2, pages}); };
        if (how == QLatin1String("fail"))
            b.out.failWith = QStringLiteral("No space left on device");
        // Progress steps of layout and output are counted in one sequence. Step 3 falls within the
        // layout, step 5 is the first one after it.
        if (how == QLatin1String("stop layout"))
            b.prompt.cancelProgressAt = 3;
        if (how == QLatin1String("stop output"))
            b.prompt.cancelProgressAt = 5; // four postings laid out, then the first page
        const bool preview = how.startsWith(QLatin1String("preview"));
        // Replaces the preview window. Returning without printing is the same as closing it, so
        // printed must be false then.
        if (preview)
            b.dp.ShowPreview = [&](Tdp &t) {
                // A failure here leaves the lambda and not the test slot; the checks after
                // printAll still run and the failure is still recorded.
                if (how == QLatin1String("preview print"))
                    QVERIFY(t.printFromPreview());
            };
        const PrintOutcome o = b.dispatch->printAll(preview);
        QCOMPARE(o.printed, printed);
        if (how == QLatin1String("fail"))
            QCOMPARE(b.prompt.lastMessage(), QStringLiteral("列印失敗：No space left on device"));
        if (cleared) {
            // The order counts too: rows are cleared in source order.
            QCOMPARE(b.source.cleared, (std::vector<int>{0, 2, 3}));
            QCOMPARE(b.source.markedCount(), 0);
        } else {
            QVERIFY(b.source.cleared.empty());
            QCOMPARE(b.source.markedCount(), 3);
        }
        QVERIFY(!b.prompt.progressOpen);
    }

    // A text that runs off the paper refuses the job, naming the posting it
    // belongs to and the text's beginning, not only the page; every mark stays.
    void textOffThePaperNamesThePosting_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("5.中型直式信封") << 4;
        QTest::newRow("11.標準直式信封") << 13;
    }
    void textOffThePaperNamesThePosting()
    {
        QFETCH(int, mode);
        Bench b(3);
        b.mode = mode;
        // Only the second posting is too long, so the message must point to it and not to the
        // first. An envelope takes one posting per page, so it is also page 2.
        b.source.rows[1].phone = QString(200, u'8');
        b.prompt.answer(Answer::Ok); // the sender, where asked
        b.prompt.answerText(QStringLiteral("1"));
        const PrintOutcome o = b.dispatch->printAll(false);
        QVERIFY(!o.printed);
        const QString m = b.prompt.lastMessage();
        // The phone was set with plain digits, but the message quotes them in full width, as they
        // were laid out. The expected start therefore uses the full-width form.
        QVERIFY2(m.startsWith(QStringLiteral("無法列印：收件人「收件人2」（託運單編號 12345110099978），第 2 頁：文字「８８８")), qPrintable(m));
        QVERIFY2(m.contains(QStringLiteral("文字「")) && m.contains(QStringLiteral("超出紙張")), qPrintable(m));
        QVERIFY(b.out.ranges.empty());
        QCOMPARE(b.source.markedCount(), 3);
    }

    // Modes 0, 1, 6 and 7 name the sender; mode 6 asks after the record
    // check for one posting, mode 7 before it.
    void senderConfirmation_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("beforeCheck");
        QTest::newRow("blank paper") << 0 << true << true;
        QTest::newRow("five-part") << 1 << true << true;
        QTest::newRow("eight labels") << 6 << true << false;
        QTest::newRow("thermal") << 7 << true << true;
        QTest::newRow("four labels") << 2 << false << false;
        QTest::newRow("envelope") << 13 << false << false;
    }
    void senderConfirmation()
    {
        QFETCH(int, mode);
        QFETCH(bool, asked);
        QFETCH(bool, beforeCheck);
        Bench b(1);
        b.mode = mode;
        // The spoiled serial is the probe: a mode that checks records first stops there and the
        // sender question never shows, while a mode that asks first still shows it.
        b.source.rows[0].serial.clear(); // fails the record check (mode 1 has none)
        // Takes the preset value for input questions, so modes with a start cell question get past
        // it without a text of their own.
        b.prompt.acceptInputDefaults = true;
        b.prompt.answer(Answer::Ok);
        b.dispatch->printCurrent(false);
        QStringList boxes = b.prompt.messages();
        const QString question = QStringLiteral("寄件人：測試寄件公司");
        // Mode 6 names the sender, but after the check: true && (false || false) is false, so the
        // question must be absent. Mode 7 gives true && true, so it must be there.
        QCOMPARE(boxes.contains(question), asked && (beforeCheck || mode == 1));
        if (asked && beforeCheck && mode != 1)
            QCOMPARE(boxes.indexOf(question), 0);
    }

    // A five-part note per posting: page counting by the dispatcher and the
    // note, no record check, the number question for an empty mail number.
    void fivePartNotes()
    {
        // Mail class 1 in the first part; the two later parts use class 0.
        Bench b(3, 1);
        b.mode = 1;
        b.source.rows[1].office.clear(); // no record check in this mode
        b.prompt.answer(Answer::Ok);     // sender
        QVERIFY(b.dispatch->printAll(false).printed);
        QCOMPARE(b.dp.PageCount, 3);
        QCOMPARE(b.dp.CurrentPage, 3);
        // The last range sent covers pages 1 to 3, one per posting.
        QCOMPARE(b.out.ranges.back(), std::make_pair(1, 3));
        QCOMPARE(b.source.markedCount(), 0);

        // An empty mail number asks once; without number assignment here the print stops.
        Bench c(3, 0);
        c.mode = 1;
        c.source.rows[2].serial.clear();
        // The first Ok confirms the sender, the second agrees to enter the number.
        c.prompt.answer(Answer::Ok).answer(Answer::Ok);
        QVERIFY(!c.dispatch->printAll(false).printed);
        QCOMPARE(c.prompt.messages().count(QStringLiteral("未輸入託運單編號，是否輸入?")), 1);
        QCOMPARE(c.source.markedCount(), 3);
        // With number assignment it runs and printing goes on.
        Bench d(3, 0);
        d.mode = 1;
        d.source.rows[2].serial.clear();
        int assigned = 0;
        // Returning true tells the command to go on. The callback has to write the serial into the
        // source itself, as here; the count below proves that it is called once for the one empty
        // number.
        d.dispatch->assignNumbers = [&] {
            ++assigned;
            d.source.rows[2].serial = QStringLiteral("777777");
            return true;
        };
        d.prompt.answer(Answer::Ok).answer(Answer::Ok);
        QVERIFY(d.dispatch->printAll(false).printed);
        QCOMPARE(assigned, 1);
    }

    // Blank paper: one page per part the sender switched on; marks stay.
    void blankPaperParts()
    {
        Bench b(2, 0);
        b.mode = 0;
        // Three of the five parts are on, so two postings give 2 * 3 = 6 pages.
        b.source.senderRow.parts = {true, false, true, true, false};
        b.prompt.answer(Answer::Ok);
        QVERIFY(b.dispatch->printAll(false).printed);
        QCOMPARE(b.dp.PageCount, 6);
        QCOMPARE(b.out.ranges.back().second, 6);
        QCOMPARE(b.source.markedCount(), 2); // the blank-paper note keeps its marks
    }

    // A sender without any part would print no page: refused before the
    // sender is even asked about, nothing goes out, the marks stay.
    void blankPaperWithoutParts()
    {
        Bench b(2, 0);
        b.mode = 0;
        // The fifth part is on and still counts as none: class 0 has no fifth part, which matches
        // the empty fifth caption in partCaptionsPerClass.
        b.source.senderRow.parts = {false, false, false, false, true};
        QVERIFY(!b.dispatch->printAll(false).printed);
        QVERIFY(b.out.ranges.empty());
        // One message in total, the refusal itself. A sender question would make it two.
        QCOMPARE(b.prompt.messages().size(), qsizetype(1));
        QVERIFY2(b.prompt.messages().first().contains(QStringLiteral("沒有勾選要列印的聯")), qPrintable(b.prompt.messages().first()));
        QCOMPARE(b.source.markedCount(), 2);
    }

    // With contents on a label of their own, the eight-label sheet uses two
    // cells per posting and the next posting moves on by two.
    void contentsLabelTakesACell()
    {
        Bench b(5);
        b.mode = 6;
        // Both conditions are set up: the setting is on, and each posting has contents to list.
        b.source.set.contentsSeparate = true;
        for (Posting &p : b.source.rows)
            p.contents = QStringLiteral("書籍\r\n文具");
        b.prompt.answer(Answer::Ok).answerText(QStringLiteral("1"));
        QVERIFY(b.dispatch->printAll(false).printed);
        QCOMPARE(b.dp.PageCount, 2);
        const auto bars = b.barcodes();
        QCOMPARE(bars.size(), size_t(5));
        // Four postings take the eight cells of sheet one, two cells each. Five postings need ten
        // cells, so the last barcode lies on page 2.
        QCOMPARE(std::get<0>(bars[4]), 2); // the fifth posting opens the second sheet
        int lists = 0;
        // Adds 1 for each matching string, since the comparison converts to 0 or 1. Each posting
        // must have its own list heading.
        for (const StringItem &s : b.dp.strings())
            lists += s.text == QStringLiteral("內裝物品清單：");
        QCOMPARE(lists, 5);
    }
};
VELDRIN_TEST(TestPrintDispatch)

class TestPrintModes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void items()
    {
        const QVector<ModeItem> domestic = modeItems(0);
        QCOMPARE(domestic.size(), 12);
        QCOMPARE(domestic.first().caption, QStringLiteral("1.使用空白紙"));
        // The number in a caption is the position in the list and not the mode: entry 9 stands for
        // mode 11. Code must go by the mode field.
        QCOMPARE(domestic.at(8).caption, QStringLiteral("9.新式自黏貼紙(3*2)"));
        QCOMPARE(domestic.at(8).mode, 11);
        QCOMPARE(domestic.last().mode, 14);
        const QVector<ModeItem> cod = modeItems(2);
        QCOMPARE(cod.size(), 3);
        QCOMPARE(cod.at(1).caption, QStringLiteral("2.套印代收貨款詳情單(A4)98-00-13-12A"));
        QCOMPARE((QVector<int>{cod[0].mode, cod[1].mode, cod[2].mode}), (QVector<int>{1, 8, 9}));
    }

    void initialSelection_data()
    {
        QTest::addColumn<int>("mailClass");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("item");
        // The mode to write back, or -1 when nothing is to be stored.
        QTest::addColumn<int>("store");
        QTest::newRow("cod 8") << 2 << 8 << 1 << -1;
        QTest::newRow("cod 9") << 2 << 9 << 2 << -1;
        QTest::newRow("cod 1") << 2 << 1 << 0 << -1;
        QTest::newRow("cod 6 stores 1") << 2 << 6 << 0 << 1;
        QTest::newRow("parcel 7") << 0 << 7 << 7 << -1;
        QTest::newRow("parcel 11") << 0 << 11 << 8 << -1;
        QTest::newRow("parcel 14") << 0 << 14 << 11 << -1;
        // 普掛函件 prints neither on blank paper nor on the five-part note:
        // those stored modes preselect the first paper it has a form for.
        QTest::newRow("letter 0") << 3 << 0 << 0 << -1;
        QTest::newRow("letter 1") << 3 << 1 << 0 << -1;
        // Without modes 0 and 1 the list for class 3 starts at mode 2, so mode 11 is at index 6;
        // for class 0 it is at index 8.
        QTest::newRow("letter 11") << 3 << 11 << 6 << -1;
    }
    void initialSelection()
    {
        QFETCH(int, mailClass);
        QFETCH(int, stored);
        QFETCH(int, item);
        QFETCH(int, store);
        // Stays empty unless initialModeItem wants the stored mode replaced. Class 2 with stored
        // mode 6 sets it to 1.
        std::optional<int> s;
        QCOMPARE(initialModeItem(mailClass, stored, &s), item);
        QCOMPARE(s.value_or(-1), store);
        const int shown = offeredModeItems(mailClass).at(item).mode;
        // Ties the index to the offered list: the entry must be the replacement mode, the stored
        // mode if the class prints on it, or else mode 2. Stored mode 0 of class 3 is refused, so
        // index 0 must hold mode 2.
        QCOMPARE(shown, store >= 0 ? store : modeRefusal(mailClass, stored).isEmpty() ? stored : 2);
    }

    // Only the papers a class prints on are offered; the others say why not.
    void offeredPerClass()
    {
        const auto modes = [](int mailClass) {
            QVector<int> m;
            for (const ModeItem &i : offeredModeItems(mailClass))
                m << i.mode;
            return m;
        };
        // The label and envelope papers. Classes 0 and 1 have modes 0 and 1 in front of them,
        // classes 3 to 6 have these alone, and class 2 has a list of its own.
        const QVector<int> labels{2, 3, 4, 5, 6, 7, 11, 12, 13, 14};
        for (int k : {0, 1})
            QCOMPARE(modes(k), (QVector<int>{0, 1} + labels));
        for (int k = 3; k <= 6; ++k)
            QCOMPARE(modes(k), labels);
        QCOMPARE(modes(2), (QVector<int>{1, 8, 9}));
        QCOMPARE(modeRefusal(3, 0), QStringLiteral("您選擇的郵件種類不支援空白紙列印!"));
        QCOMPARE(modeRefusal(5, 1), QStringLiteral("「套印五聯單」沒有限掛函件的表單，本次未列印。"));
        // Mode 10 is in none of the lists, so the message names it by number instead of by a
        // caption.
        QCOMPARE(modeRefusal(0, 10), QStringLiteral("「模式 10」沒有掛號包裹的表單，請選擇其他紙張。"));
        QVERIFY(modeRefusal(0, 0).isEmpty());
    }

    void partCaptionsPerClass()
    {
        const QStringList parcel = partCaptions(0, {});
        QCOMPARE(parcel.at(1), QStringLiteral("寄件人聯【第二聯】"));
        QVERIFY(parcel.at(4).isEmpty());
        // The second argument holds the captions shown so far. A class with texts of its own
        // replaces them; class 6 hands them back unchanged, so its result depends on the class
        // chosen before.
        const QStringList letter = partCaptions(4, parcel);
        QCOMPARE(letter.at(1), QStringLiteral("匯款聯【第二聯】"));
        QCOMPARE(letter.at(4), QStringLiteral("收件人聯【第五聯】"));
        QCOMPARE(partCaptions(6, letter), letter); // 限掛小包 keeps what was there
        QVERIFY(partsEnabled(0, 0));
        QVERIFY(!partsEnabled(0, 2));
        QVERIFY(!partsEnabled(2, 0));
    }

    void reportClasses()
    {
        // The first argument is the mode, the second the mail class. The same mode can lead to
        // different reports: mode 1 gives 23 for class 1 and 43 for class 11.
        QCOMPARE(reportClassFor(0, 0).value(), 2);
        QCOMPARE(reportClassFor(0, 5).value(), 3);
        QCOMPARE(reportClassFor(1, 1).value(), 23);
        QCOMPARE(reportClassFor(1, 11).value(), 43);
        // An empty result means there is no report for that pair. Callers have to test for it
        // before they use the value.
        QVERIFY(!reportClassFor(1, 4));
        QCOMPARE(reportClassFor(6, 0).value(), 34);
        QCOMPARE(reportClassFor(14, 0).value(), 47);
        QVERIFY(!reportClassFor(10, 0));
    }
};
VELDRIN_TEST(TestPrintModes)


// The PDF file a job is proposed under: its own per class, day and layout,
// never one already in the folder.
class TestJobFileNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void names_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("name");
        // The list number "3." is cut from the layout caption, and the date is written as year,
        // month and day with leading zeros.
        QTest::newRow("label sheet") << "掛號包裹" << QDate(2024, 1, 5) << "3.大宗自黏式(98-00-02-12)"
                                     << "掛號包裹_20240105_大宗自黏式(98-00-02-12).pdf";
        QTest::newRow("star and space") << "快捷郵件" << QDate(2024, 12, 31) << "8.熱感應7.5cm*10.5cm"
                                        << "快捷郵件_20241231_熱感應7.5cmx10.5cm.pdf";
        // The slash, the first space, the colon with its space, and the question mark each become
        // one dash, so ": " does not give two.
        QTest::newRow("slash") << "普掛函件" << QDate(2024, 2, 29) << "A/B 表: 1?" << "普掛函件_20240229_A-B-表-1-.pdf";
        // An invalid date drops out together with its underscore. With class and layout empty as
        // well, the fixed name in the next row remains.
        QTest::newRow("no day") << "國際包裹" << QDate() << "2.套印五聯單" << "國際包裹_套印五聯單.pdf";
        QTest::newRow("nothing") << "" << QDate() << "" << "列印.pdf";
    }
    void names()
    {
        QFETCH(QString, className);
        QFETCH(QDate, day);
        QFETCH(QString, layout);
        QFETCH(QString, name);
        QCOMPARE(jobFileName(className, day, layout), name);
    }

    void takenNamesGetANumber()
    {
        QTemporaryDir dir;
        const QString name = QStringLiteral("掛號包裹_20240105_套印五聯單.pdf");
        // In an empty folder the proposed name is used as it is.
        QCOMPARE(freeFilePath(dir.path(), name), dir.filePath(name));
        // Creates empty files under the plain name and under number 2. Existence is what counts,
        // so nothing is written to them.
        for (const QString &taken : {name, QStringLiteral("掛號包裹_20240105_套印五聯單_2.pdf")}) {
            QFile f(dir.filePath(taken));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(freeFilePath(dir.path(), name), dir.filePath(QStringLiteral("掛號包裹_20240105_套印五聯單_3.pdf")));
    }

    // The print commands name each job before it goes to the dialog.
    void dispatchNamesTheJob()
    {
        Bench b(3, 3);
        for (Posting &p : b.source.rows)
            p.postingDate = QDate(2024, 3, 5);
        // The first posting is unmarked and dated 5 March, the next is marked and dated 6 March. A
        // job named after a posting that is not printed would show 20240305.
        b.source.rows[0].marked = false;
        b.source.rows[1].postingDate = QDate(2024, 3, 6);
        b.mode = 11;
        b.prompt.answerText(QStringLiteral("1"));
        int dialogs = 0;
        QString proposed;
        b.dp.PrintDialog = [&](int n) {
            ++dialogs;
            // Read while the dialog is open, which proves that the name was set before the user
            // sees it.
            proposed = b.dp.JobFileName;
            return std::optional<PageRange>(PageRange{1, n});
        };
        QVERIFY(b.dispatch->printAll(false).printed);
        QCOMPARE(dialogs, 1);
        // The caption's "(3*2)" becomes "(3x2)", as a star is not kept in the file name.
        QCOMPARE(proposed, QStringLiteral("普掛函件_20240306_新式自黏貼紙(3x2).pdf"));
        b.mode = 7;
        // The cursor goes back to the unmarked first posting. A single print ignores the mark and
        // takes the date of that posting, 5 March, and the name has to change from the one left by
        // the first job.
        b.source.cursor = 0;
        b.prompt.answer(Answer::Ok);
        QVERIFY(b.dispatch->printCurrent(false).printed);
        QCOMPARE(proposed, QStringLiteral("普掛函件_20240305_熱感應7.5cmx10.5cm.pdf"));
    }
};
VELDRIN_TEST(TestJobFileNames)

#include "test_print_dispatch.moc"
