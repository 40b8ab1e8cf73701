// "列印大宗執據" end to end: the command on the data module (format, batch,
// transmission outcome, report class), the format dialog, and the CLI's
// PDF read back with pdftotext and zbarimg.
#include "support/test_main.h"

#include "cli/cli_run.h"
#include "core/common/config_keys.h"
#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/print/dispatch/bulk_receipt.h"
#include "core/print/engine/emblem.h"
#include "core/print/engine/tdp.h"
#include "core/transmit/dm_adapter.h"
#include "gui/print/dispatch/receipt_format_dialog.h"
#include "gui/print/print_module.h"
#include "gui/print/print_wiring.h"
#include "gui/workspace/posting_workspace_form.h"
#include "print_fixtures.h"
#include "support/pg_main_database.h"
#include "workspace/workspace_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace veldrin;
using namespace veldrin::print;
using namespace veldrin::print::testing;

namespace {

// Collects what an external tool writes to standard output, decoded as UTF-8, after waiting up to
// 60 seconds for it to end. Neither the exit code nor standard error is passed on, so callers
// judge a run by the text or the files it leaves. A tool that can't be started gives an empty
// string.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A database folder with sender A01 and `n` postings of class `mailClass` on
// 2024-05-07 (serials 000101 …, batch = index % 2), 20-digit numbers on.
void fillDatabase(const Database &db, int mailClass, int n, bool batchFunction = false)
{
    // This is an update, not an insert: the row of unit A01 must already be in 使用單位, so the
    // database has to be set up before this function is called.
    db.exec(QStringLiteral("update 使用單位 set 啟動二十碼郵件編號 = true, 啟動託運總表批次功能 = :b where 使用單位編號 = 'A01'"),
            {{QStringLiteral("b"), batchFunction}});
    db.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 電話, 公司地址, 特約戶編號) "
                           "values ('A01', '甲商行', '02-2345-6789', '臺北市中正區重慶南路一段1號', 'K0001')"));
    // The values are chosen so that results can be worked out by hand: each posting costs 80, and
    // the batch alternates 0, 1, 0, 1. With n = 6 the serials run from 000101 to 000106, and batch
    // 1 holds the second, fourth and sixth rows.
    for (int i = 0; i < n; ++i)
        db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (郵件編號, 原寄局郵務局號, 管理編號註記, 種類代號, 郵遞區號, 交寄日期, "
                               "郵件種類大, 郵件種類小, 使用單位編號, 託運總表批號, 客戶編號, 客戶名稱, 地址, 電話, 資費, 重量, 資費計算方式) "
                               "values (:s, '100999', 7, '78', '10491', '2024-05-07', :c, 3, 'A01', :b, :id, :name, "
                               "'臺北市中山區松江路100號', '0912345678', 80, 1.5, 1)"),
                {{QStringLiteral("s"), QStringLiteral("%1").arg(101 + i, 6, 10, QLatin1Char('0'))},
                 {QStringLiteral("c"), mailClass},
                 {QStringLiteral("b"), i % 2},
                 {QStringLiteral("id"), QStringLiteral("C%1").arg(i + 1)},
                 {QStringLiteral("name"), QStringLiteral("收件人%1號").arg(i + 1)}});
}

// Everything one test needs: a temporary home, a data module on a filled database, and a print
// engine whose output only records. The order of the members matters, because they are built from
// top to bottom: home comes first since the paths of dm and folder lie inside it, and prompt comes
// before dm and tdp, which are constructed with it. Destruction runs the other way, so the
// directory is removed last.
struct Workspace {
    QTemporaryDir home;
    ScriptedPrompt prompt;
    Dm dm{prompt, home.filePath(QStringLiteral("Tessaly/Veldrin103"))};
    Tdp tdp{prompt};
    FakeOutput output;
    QString folder = home.filePath(QStringLiteral("DB"));
    QString connection; // under `ctest -L postgres`: the main database on the test server

    // Takes the mail class, the number of postings and whether the unit works with batches. The
    // database is set up and filled first, then opened and loaded, so that the postings are
    // already there when the data module reads them.
    explicit Workspace(int mailClass = 0, int n = 5, bool batchFunction = false)
    {
        QString why;
        const QString server = test::pgTestServer(&why);
        // Without a test server the database is a local one in folder. With one, the tables live
        // on the server, and connection becomes non-empty, which is also what cli() goes by.
        if (server.isEmpty()) {
            dm.SetUpDatabaseIn(folder);
        } else {
            folder = dm.ProductFolder + QStringLiteral("/DB"); // where the CLI looks for the local files
            connection = test::freshPgMainDatabase(server);
            dm.SetUpDatabaseOn(connection, folder);
        }
        dm.EditRight = 1;
        fillDatabase(dm.db(), mailClass, n, batchFunction);
        dm.OpenAll();
        dm.OpenUserConfig(QStringLiteral("1"));
        // The date and the class pick the postings that LoadPostings reads, so both must be set
        // before that call and must match what fillDatabase wrote.
        dm.PostingDate = QDate(2024, 5, 7);
        dm.MailClassIndex = mailClass;
        dm.MailClassName = QStringLiteral("測試類別");
        dm.TwentyDigitNumbers = true;
        dm.LoadPostings(0);
        tdp.OpenLayouts(layoutDatabase());
        // The engine gets the address of a member, and the tests read the recorded ranges from
        // that same object after a run. A Workspace must therefore stay where it was built.
        tdp.setOutput(&output);
    }

    // veldrin-cli on this database.
    test::CliRun cli(QStringList args) const
    {
        // The child process must open the same database as dm: the connection string when the test
        // server is in use, the local folder otherwise.
        args << (connection.isEmpty() ? QStringList{QStringLiteral("--folder"), folder} : QStringList{QStringLiteral("--connection"), connection});
        // APPDATA is set to the temporary home, the parent of the Tessaly/Veldrin103 folder that
        // dm was given, so both sides work below the same directory.
        return test::runCli(args, {{QStringLiteral("APPDATA"), home.path()}});
    }

    // Numbers of the rows the job lists (the texts read back without spaces).
    QStringList listed() const
    {
        // The set holds the numbers of all loaded rows, not just those a test expects, so a row
        // that should have been left out still shows up in the result.
        QSet<QString> all;
        for (const ReceiptRow &r : receiptRows(dm.cdsPostalStory))
            all.insert(r.number);
        QStringList out;
        // Walks the prepared texts in the engine's order, and the result keeps that order and any
        // repeats. Tests can thus compare both the sequence and the count. Blanks and asterisks
        // are removed first, because a number printed in spaced groups would not match the plain
        // one.
        for (const StringItem &s : tdp.strings()) {
            QString plain = s.text;
            plain.remove(u' ');
            plain.remove(u'*');
            if (all.contains(plain))
                out << plain;
        }
        return out;
    }
    // Compares whole texts, not parts of them: leading blanks and inner spacing count, as in "   合
    // 計：2 件,郵資共 160 元".
    bool shows(const QString &text) const
    {
        for (const StringItem &s : tdp.strings())
            if (s.text == text)
                return true;
        return false;
    }
};

} // namespace

// Most tests build a Workspace of their own, script the answers, run the command and then look at
// the prompt, the prepared job and the recorded output. Only cliRefusals keeps one in m_cli across
// its data rows, which works because none of those calls is meant to change anything.
class TestBulkReceipt : public QObject {
    Q_OBJECT
    std::unique_ptr<Workspace> m_cli;
private Q_SLOTS:
    // QTest calls this once after the last test function, so the shared workspace lives through
    // all rows of cliRefusals. If that test was not selected, m_cli is null and the reset does
    // nothing.
    void cleanupTestCase() { m_cli.reset(); }

    // Maps the index of each dialog item to the report class it must print under. Indexes 0 and 4
    // both lead to class 8, so the class alone can't tell these two apart; the test also checks
    // the stored format.
    void formatPrintsUnderItsClass_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("reportClass");
        QTest::newRow("15") << 0 << 8;
        QTest::newRow("50") << 1 << 9;
        QTest::newRow("100") << 2 << 10;
        QTest::newRow("cod 40") << 3 << 12;
        QTest::newRow("15 barcode") << 4 << 8;
        QTest::newRow("40 barcode") << 5 << 42;
    }
    // Leaves chooseFormat and transmit unset, so the choice goes through the scripted prompt and
    // the receipt prints without any transmission step.
    void formatPrintsUnderItsClass()
    {
        QFETCH(int, format);
        QFETCH(int, reportClass);
        Workspace w;
        w.prompt.answerChoice(format);
        BulkReceipt receipt(w.dm, w.tdp);
        int printerChosen = 0;
        receipt.selectPrinter = [&] { ++printerChosen; };
        QVERIFY(receipt.run());
        QCOMPARE(w.prompt.shown.front().caption, QStringLiteral("選擇列印交寄大宗執據格式"));
        QCOMPARE(printerChosen, 1);
        QCOMPARE(w.tdp.job().reportClass(), reportClass);
        // One recorded range means that the output was asked to print exactly once; the five
        // listed numbers are the five postings of the default Workspace.
        QCOMPARE(w.output.ranges.size(), size_t(1));
        QCOMPARE(w.listed().size(), 5);
        // The index of the chosen item is written to the configuration, where a later run finds it
        // as its current format.
        QCOMPARE(config::ReceiptFormat.read(w.dm.MainConfig), format);
        QVERIFY(!w.tdp.Preview);
        // The postmark picture of the cash-on-delivery receipt does not stay
        // behind for the labels printed next.
        QCOMPARE(w.tdp.Picture, postalEmblem());
    }

    // The batch is asked once, through the data module's batchNumber; the export window
    // finds it in the cache and does not ask again; the cache is emptied
    // after the run.
    void batchAskedOnceForExportAndReceipt()
    {
        Workspace w(3, 6, true);
        // The answers are queued in the order the command asks: first the format, then the batch
        // as typed text.
        w.prompt.answerChoice(0).answerText(QStringLiteral("1"));
        BulkReceipt receipt(w.dm, w.tdp);
        int opened = 0;
        receipt.transmit = [&] {
            ++opened;
            // QCOMPARE leaves the enclosing function with a plain return when it fails, which
            // doesn't compile in a lambda that returns a TransmissionOutcome. The inner void
            // lambda gives it something to return from. A failure is still recorded, but the outer
            // lambda carries on.
            [&] { QCOMPARE(w.dm.BatchCache, 1); }();
            // The number of dialogs so far is noted before askBatch is called. If it is unchanged
            // afterwards, the batch came from the cache and not from a second question.
            const size_t asked = w.prompt.shown.size();
            const transmit::MailOutInputs in = transmit::mailOutInputs(w.dm);
            const std::optional<int> batch = in.askBatch();
            [&] {
                QCOMPARE(batch, std::optional<int>(1));
                QCOMPARE(w.prompt.shown.size(), asked);
            }();
            return TransmissionOutcome();
        };
        QVERIFY(receipt.run());
        QCOMPARE(opened, 1);
        // -1 stands for an empty cache; 0 could not, since it is a valid batch number.
        QCOMPARE(w.dm.BatchCache, -1);
        int inputs = 0;
        // Each comparison adds 0 or 1, so this counts the text inputs alone and leaves out the
        // format choice, which is also in shown.
        for (const auto &s : w.prompt.shown)
            inputs += s.kind == QStringLiteral("input");
        QCOMPARE(inputs, 1);
        QCOMPARE(w.listed().size(), 3); // rows 2, 4, 6 carry batch 1
        QVERIFY(w.shows(QStringLiteral("批號：1")));
    }

    void refusedBatchStops()
    {
        Workspace w(0, 3, true);
        w.prompt.answerChoice(0).answerText(QStringLiteral("-2"));
        BulkReceipt receipt(w.dm, w.tdp);
        bool opened = false;
        receipt.transmit = [&] {
            opened = true;
            return TransmissionOutcome();
        };
        QVERIFY(!receipt.run());
        // The batch is checked before the transmission step, so a bad number must neither reach
        // transmit nor print anything.
        QVERIFY(!opened);
        QCOMPARE(w.prompt.lastMessage(), QStringLiteral("託運總表批號必須是 0 或正整數：-2"));
        QVERIFY(w.output.ranges.empty());
    }

    // A failed upload stops the receipt; the message tells a request that
    // reached the network from one a check stopped before anything was sent.
    void failedUploadPrintsNothing_data()
    {
        // The two rows differ only in whether a request went out. That changes the message: only
        // when nothing was sent does it point to the file exports as another way.
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("message");
        QTest::newRow("sent") << true << QStringLiteral("郵寄便(EZPost)上傳未成功，本次不列印執據。請修正後重新上傳。");
        QTest::newRow("nothing sent") << false
                                      << QStringLiteral("郵件號碼沒有上傳到郵寄便(EZPost)（沒有送出任何資料），本次不列印執據。\r\n"
                                                        "請依上傳時的訊息修正後重新上傳；不使用郵寄便時，請改用「轉存L021」或「轉存L058」後再列印執據。");
    }
    void failedUploadPrintsNothing()
    {
        QFETCH(bool, sent);
        QFETCH(QString, message);
        Workspace w;
        w.prompt.answerChoice(0);
        BulkReceipt receipt(w.dm, w.tdp);
        receipt.transmit = [sent] {
            TransmissionOutcome o;
            // The outcome is marked as attempted while succeeded is left alone, which is how a
            // failed upload is reported to the receipt.
            o.attempted = true;
            o.sent = sent;
            return o;
        };
        QVERIFY(!receipt.run());
        QCOMPARE(w.prompt.lastMessage(), message);
        QVERIFY(w.output.ranges.empty());
    }

    // An upload stopped before it sent anything, then the L021 files
    // written: the receipt prints, with the files; after a request that
    // reached the network it does not.
    void filesAfterAnUploadThatSentNothing_data()
    {
        // The counterpart of the failed upload above, now with an exported file in the outcome.
        // The file rescues the receipt only if sent is false.
        QTest::addColumn<bool>("sent");
        QTest::newRow("nothing sent") << false;
        QTest::newRow("sent") << true;
    }
    void filesAfterAnUploadThatSentNothing()
    {
        QFETCH(bool, sent);
        Workspace w;
        w.prompt.answerChoice(0);
        BulkReceipt receipt(w.dm, w.tdp);
        receipt.transmit = [&, sent] {
            TransmissionOutcome o;
            o.attempted = true;
            o.sent = sent;
            // The file is never created; the outcome only carries its path. The receipt shows just
            // the file name, without the folder.
            o.exportedFiles = {QDir(w.home.path()).filePath(QStringLiteral("PTMailNO_20240507_01_0005.txt"))};
            return o;
        };
        QCOMPARE(receipt.run(), !sent);
        if (!sent)
            QVERIFY(w.shows(QStringLiteral("PTMailNO_20240507_01_0005.txt")));
        else
            QVERIFY(w.output.ranges.empty());
    }

    // After a successful upload only the uploaded numbers are listed, with
    // the upload's batch text, and the L021 files of the export by name.
    void successfulUploadLimitsTheRows()
    {
        Workspace w;
        const std::vector<ReceiptRow> rows = receiptRows(w.dm.cdsPostalStory);
        QCOMPARE(rows.size(), size_t(5));
        QCOMPARE(rows[0].number.size(), 20);
        // Index 4 is the 15-row format with barcodes.
        w.prompt.answerChoice(4);
        BulkReceipt receipt(w.dm, w.tdp);
        receipt.transmit = [&] {
            TransmissionOutcome o;
            o.attempted = o.succeeded = true;
            // The numbers are handed over in reverse, fourth row before second, while the receipt
            // is expected to list the second first. The upload selects rows; their order comes
            // from the data module.
            o.uploadedNumbers = {rows[3].number, rows[1].number};
            o.ezpostBatchNo = QStringLiteral("20240507000012");
            o.exportedFiles = {QDir(w.home.path()).filePath(QStringLiteral("PTMailNO_20240507_01_0005.txt"))};
            return o;
        };
        QVERIFY(receipt.run());
        QCOMPARE(w.listed(), (QStringList{rows[1].number, rows[3].number}));
        QVERIFY(w.shows(QStringLiteral("L058批號：20240507000012")));
        QVERIFY(w.shows(QStringLiteral("PTMailNO_20240507_01_0005.txt")));
        // Two of the five postings remain at 80 each, so the total is 2 × 80 = 160. A total over
        // all the rows would be 400.
        QVERIFY(w.shows(QStringLiteral("   合  計：2 件,郵資共 160 元")));
    }

    // Cash on delivery has no transmission; a cancelled format dialog ends
    // the command before anything else.
    void noWindowForCashOnDeliveryAndCancel()
    {
        Workspace w(2, 2);
        BulkReceipt receipt(w.dm, w.tdp);
        bool opened = false;
        receipt.transmit = [&] {
            opened = true;
            return TransmissionOutcome();
        };
        // A chooseFormat callback takes the place of the prompt's choice. It is given the current
        // format index and returns the chosen one, or an empty optional for a cancelled dialog.
        receipt.chooseFormat = [](int current) {
            [&] { QCOMPARE(current, 1); }(); // the default item
            return std::optional<int>(3);
        };
        QVERIFY(receipt.run());
        QVERIFY(!opened);
        // Format 3 prints under class 12, as in the table of formatPrintsUnderItsClass.
        QCOMPARE(w.tdp.job().reportClass(), 12);
        QVERIFY(w.shows(QStringLiteral("交寄大宗 測試類別(包裹) 執據")));

        receipt.chooseFormat = [](int current) {
            [&] { QCOMPARE(current, 3); }(); // remembered
            return std::optional<int>();
        };
        // Drops what the first run recorded, so that the empty list below speaks for the cancelled
        // run alone.
        w.output.ranges.clear();
        QVERIFY(!receipt.run());
        QVERIFY(w.output.ranges.empty());
    }

    // Drives the real dialog without a user. The position of a radio button among the children is
    // taken as its item index, so the order in which the buttons are created is part of what is
    // tested.
    void formatDialog()
    {
        gui::TReceiptFormatForm form(5);
        QCOMPARE(form.windowTitle(), QStringLiteral("選擇列印交寄大宗執據格式"));
        const QList<QRadioButton *> items = form.findChildren<QRadioButton *>();
        QCOMPARE(items.size(), 6);
        QCOMPARE(items.at(3)->text(), QStringLiteral("交寄大宗 執據 40筆(代收貨款)"));
        QCOMPARE(form.itemIndex(), 5);
        items.at(2)->setChecked(true);
        // choose() blocks in a modal event loop, so the click has to be queued beforehand. The
        // zero timer fires once that loop is running and ends it; queued after choose(), it would
        // never be reached.
        QTimer::singleShot(0, &form, [&] { form.findChild<QPushButton *>(QStringLiteral("確認"))->click(); });
        QCOMPARE(form.choose(), 2);
        QTimer::singleShot(0, &form, [&] { form.findChild<QPushButton *>(QStringLiteral("取消"))->click(); });
        // Cancelling gives -1 although item 2 is still checked from the step before, so callers
        // can tell it from a choice.
        QCOMPARE(form.choose(), -1);
        // An index outside 0 to 5 falls back to the first item.
        QCOMPARE(gui::TReceiptFormatForm(17).itemIndex(), 0);
    }

    // The workspace's "列印大宗執據" opens the format dialog; cancelling it
    // ends the command without a word.
    void workspaceButton()
    {
        wstest::Fixture f(0);
        gui::TChillForm form(*f.dm);
        gui::PrintModule printing(*f.dm);
        gui::connectWorkspacePrinting(form, printing);
        form.show();
        auto *button = form.findChild<QToolButton *>(QStringLiteral("receiptsButton"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("列印大宗執據"));
        QVERIFY(button->isEnabled());
        bool dialogSeen = false;
        // The click below does not return until the dialog is closed, so the code that closes it
        // must be queued first. The cast yields null if another window, or none, is modal;
        // dialogSeen then stays false and the test fails after the click.
        QTimer::singleShot(0, &form, [&] {
            auto *dialog = qobject_cast<gui::TReceiptFormatForm *>(QApplication::activeModalWidget());
            dialogSeen = dialog != nullptr;
            if (dialog)
                dialog->findChild<QPushButton *>(QStringLiteral("取消"))->click();
        });
        button->click();
        QVERIFY(dialogSeen);
        // The command must not report the cancelling with a message of its own.
        QVERIFY(f.prompt.messages().isEmpty());
    }

    // The CLI writes the receipt as a PDF: names and spaced numbers come out
    // as text, and every barcode reads back as the row's 託運單編號.
    void cliPdfReadsBack()
    {
        if (!haveTool("pdftotext") || !haveTool("pdftoppm") || !haveTool("zbarimg"))
            QSKIP("poppler-utils and zbar-tools are needed");
        // 18 postings are more than the 15 that fit on a page, so the receipt needs two pages,
        // with 15 rows and 3.
        Workspace w(0, 18);
        const std::vector<ReceiptRow> rows = receiptRows(w.dm.cdsPostalStory);
        // Reads the same day straight from the database. Its rows must agree with those of the
        // loaded data module in number, postage and order, since the PDF is compared with the
        // latter further down.
        const ReceiptDay day = loadReceiptDay(w.dm.db(), QDate(2024, 5, 7), 0);
        QCOMPARE(day.rows.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            QCOMPARE(day.rows[i].number, rows[i].number);
            QCOMPARE(day.rows[i].postage, rows[i].postage);
        }
        QCOMPARE(day.sender.name, QStringLiteral("甲商行"));

        const QString pdf = w.home.filePath(QStringLiteral("receipt.pdf"));
        const test::CliRun r = w.cli({QStringLiteral("print"), QStringLiteral("receipt"), QStringLiteral("--date"),
                                      QStringLiteral("2024-05-07"), QStringLiteral("--class"), QStringLiteral("0"),
                                      QStringLiteral("--format"), QStringLiteral("4"), QStringLiteral("--pdf"), pdf});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("2 page(s), report class 8, 18 row(s)")), qPrintable(r.out));

        // The final "-" makes pdftotext write to standard output, which is what run() returns.
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.contains(QStringLiteral("寄件人名稱：甲商行")));
        QVERIFY(text.contains(QStringLiteral("收件人18號(C18)")));
        // 18 postings at 80 each make 1,440, printed with a thousands separator.
        QVERIFY(text.contains(QStringLiteral("18 件,郵資共 1,440 元")));
        // The date is printed in the Republic of China calendar: 2024 − 1911 = 113.
        QVERIFY(text.contains(QStringLiteral("交寄日期：113年05月07日")));
        const QString n = rows[0].number;
        // The 20 digits are printed in groups of 6, 6, 2, 5 and 1, and the PDF text must contain
        // them with exactly these blanks.
        const QString spaced = n.left(6) + u' ' + n.mid(6, 6) + u' ' + n.mid(12, 2) + u' ' + n.mid(14, 5) + u' ' + n.mid(19);
        QVERIFY2(text.contains(spaced), qPrintable(spaced));

        const QString png = w.home.filePath(QStringLiteral("page"));
        // Renders the first page only, at 300 dpi. pdftoppm adds the page number and the extension
        // to the given prefix, which is why the picture is looked up by pattern afterwards.
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), QStringLiteral("-f"),
                                         QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf, png});
        const QStringList pngs = QDir(w.home.path()).entryList({QStringLiteral("page*.png")});
        QCOMPARE(pngs.size(), 1);
        // All symbologies are switched off before Code 128 is switched on, so nothing else can be
        // read from the page by mistake. With --raw each line is the bare content, without the
        // name of the symbology.
        QStringList read = run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), QStringLiteral("-Sdisable"),
                                                            QStringLiteral("-Scode128.enable"),
                                                            QDir(w.home.path()).filePath(pngs.first())})
                               .split(u'\n', Qt::SkipEmptyParts);
        // The scanner's order need not be the order on the page, so both lists are sorted. A
        // barcode that is missing, misread or extra still makes them differ.
        read.sort();
        QStringList expected;
        // Only page 1 was rendered, and it holds the first 15 of the 18 rows.
        for (size_t i = 0; i < 15; ++i)
            expected << rows[i].number;
        expected.sort();
        QCOMPARE(read, expected);
    }

    // Each row gives the arguments, the exit code and a part of the error text. Code 2 is for
    // arguments that are wrong in themselves, 3 for a day without postings and 1 for a printer
    // that doesn't exist. OUT stands in for the PDF path, since the temporary folder is not known
    // here.
    void cliRefusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QStringList base = {QStringLiteral("--date"), QStringLiteral("2024-05-07"), QStringLiteral("--class"),
                                  QStringLiteral("0"), QStringLiteral("--pdf"), QStringLiteral("OUT")};
        QTest::newRow("no format") << base << 2 << "--format";
        QTest::newRow("format 6") << (base + QStringList{QStringLiteral("--format"), QStringLiteral("6")}) << 2 << "0 to 5";
        // 99999999999 does not fit a 32-bit int, whose largest value is 2147483647; it must get
        // the same answer as the plain out-of-range 6.
        QTest::newRow("format overflow") << (base + QStringList{QStringLiteral("--format"), QStringLiteral("99999999999")}) << 2
                                         << "0 to 5";
        QTest::newRow("both outputs")
            << (base + QStringList{QStringLiteral("--format"), QStringLiteral("0"), QStringLiteral("--printer"), QStringLiteral("x")})
            << 2 << "either";
        QTest::newRow("junk") << (base + QStringList{QStringLiteral("--format"), QStringLiteral("0"), QStringLiteral("extra")}) << 2
                              << "unexpected";
        QTest::newRow("negative batch")
            << (base + QStringList{QStringLiteral("--format"), QStringLiteral("0"), QStringLiteral("--batch"), QStringLiteral("-1")})
            << 2 << "--batch must be a whole number from 0";
        // fillDatabase writes postings for 2024-05-07 only, so the day after is valid but empty.
        QTest::newRow("no rows") << QStringList{QStringLiteral("--date"), QStringLiteral("2024-05-08"), QStringLiteral("--class"),
                                                QStringLiteral("0"), QStringLiteral("--pdf"), QStringLiteral("OUT"),
                                                QStringLiteral("--format"), QStringLiteral("0")}
                                 << 3 << "沒有資料可列印!";
        // Leaves out --pdf, because a call with both outputs is already refused with code 2 and
        // would never get to the printer's name.
        QTest::newRow("unknown printer")
            << QStringList{QStringLiteral("--date"), QStringLiteral("2024-05-07"), QStringLiteral("--class"), QStringLiteral("0"),
                           QStringLiteral("--format"), QStringLiteral("0"), QStringLiteral("--printer"), QStringLiteral("no-such-queue")}
            << 1 << "沒有名為 no-such-queue 的印表機";
    }
    void cliRefusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        // Built by the first row that runs and reused by the others, which saves setting up a
        // database for each of them.
        if (!m_cli)
            m_cli = std::make_unique<Workspace>(0, 2); // read only: shared by the rows
        Workspace &w = *m_cli;
        const QString pdf = w.home.filePath(QStringLiteral("r.pdf"));
        // Replaces OUT wherever it occurs inside an argument, so no other argument of the table
        // may contain these three capitals.
        args.replaceInStrings(QStringLiteral("OUT"), pdf);
        const test::CliRun r = w.cli(QStringList{QStringLiteral("print"), QStringLiteral("receipt")} + args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // A refused call must keep standard output empty and leave no file. All rows share one PDF
        // path, so a file written by one of them would also fail those after it.
        QVERIFY(r.out.isEmpty());
        QVERIFY(!QFile::exists(pdf));
    }

    // The batch function on: the CLI needs the batch, and --numbers lists
    // only the numbers in the file.
    void cliBatchAndNumbers()
    {
        Workspace w(3, 4, true);
        const std::vector<ReceiptRow> rows = receiptRows(w.dm.cdsPostalStory);
        const QString pdf = w.home.filePath(QStringLiteral("r.pdf"));
        const QStringList base = {QStringLiteral("print"), QStringLiteral("receipt"), QStringLiteral("--date"),
                                  QStringLiteral("2024-05-07"), QStringLiteral("--class"), QStringLiteral("3"),
                                  QStringLiteral("--format"), QStringLiteral("1"), QStringLiteral("--pdf"), pdf};
        // With the batch function on, a call without --batch ends with code 1 and names the option
        // it needs. That depends on the unit's setting in the database, not on the form of the
        // arguments.
        test::CliRun r = w.cli(base);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("--batch")), qPrintable(r.err));

        // 0 is a real batch, not "none given": of the four postings, the first and third carry it.
        r = w.cli(base + QStringList{QStringLiteral("--batch"), QStringLiteral("0")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("2 row(s)")), qPrintable(r.out));

        const QString list = w.home.filePath(QStringLiteral("numbers.txt"));
        QFile f(list);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The list starts with a UTF-8 byte order mark and has a trailing blank, CRLF line ends
        // and an empty line. None of these may keep the number from matching or count as a further
        // number.
        f.write("\xEF\xBB\xBF");
        f.write((rows[3].number + QStringLiteral(" \r\n\r\n")).toUtf8());
        // Closing flushes the buffered text to disk; the child process started next has to find
        // the complete file.
        f.close();
        // No --batch here: a list of numbers is enough to pick the rows, even with the batch
        // function on. The number is that of the fourth posting, which belongs to batch 1.
        r = w.cli(base + QStringList{QStringLiteral("--numbers"), list});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("1 row(s)")), qPrintable(r.out));

        // Called without a database or APPDATA, since the help text needs neither.
        r = test::runCli({QStringLiteral("print"), QStringLiteral("receipt"), QStringLiteral("--help")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("print receipt --date")));
    }
};
// The class has Q_OBJECT and is defined in a .cpp file, so the moc output has to be included
// below, after the full definition.
VELDRIN_TEST(TestBulkReceipt)

#include "test_bulk_receipt.moc"
