// The print commands on the data module and the print dialogs.
#include "support/test_main.h"

#include "data/dm_fixture.h"
#include "print_db_fixture.h"
#include "print_fixtures.h"

#include "core/common/config_keys.h"
#include "core/data/data_module.h"
#include "core/data/engine_config.h"
#include "core/data/record_rules.h"
#include "core/print/dispatch/dm_print_source.h"
#include "core/print/dispatch/postage_summary.h"
#include "core/print/dispatch/print_dispatch.h"
#include "core/print/engine/print_output.h"
#include "core/print/engine/tdp.h"
#include "core/print/printer/printer_choice.h"
#include "core/print/printer/printer_output.h"
#include "gui/print/dispatch/print_mode_dialog.h"
#include "gui/print/preview/print_hooks.h"
#include "gui/print/print_module.h"
#include "gui/workspace/print_buttons.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

using namespace veldrin;
using namespace veldrin::print;
using namespace veldrin::print::testing;

namespace {
// A data module listing the day's four postings of class 0 for sender A01.
struct DmBench {
    test::DmFixture f{1, [](Dm &dm) { addPrintRows(dm.db(), 4); }};
    DmPrintSource source{*f.dm};
    Tdp dp{f.prompt};

    DmBench()
    {
        Dm &dm = *f.dm;
        dm.cdsSender.refresh();
        dm.MailGroup = 0;
        dm.MailClassIndex = 0;
        dm.PostingDate = kPrintDay;
        dm.LoadPostings(0);
        dp.OpenLayouts(anotherConnection(dm.db(), dm.ProductFolder, true)); // a file or the server
    }
    int datasetMarks() const
    {
        int n = 0;
        for (int i = 0; i < source.count(); ++i)
            n += source.isMarked(i);
        return n;
    }
};
} // namespace

class TestPrintOnDataModule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The workspace's postings printed to a PDF: the marks are cleared in
    // the grid and in the database, and nothing is left pending.
    void printClearsMarksInTheDatabase()
    {
        DmBench b;
        QCOMPARE(b.source.count(), 4);
        QCOMPARE(b.source.sender().companyName, QStringLiteral("晨光文具行"));
        QTemporaryDir dir;
        PdfOutput out(dir.filePath(QStringLiteral("job.pdf")));
        b.dp.setOutput(&out);
        PrintDispatch d(b.dp, b.f.prompt, b.source);
        d.chooseMode = [](int) { return std::optional<int>(2); };
        b.f.prompt.answerText(QStringLiteral("2"));
        const PrintOutcome o = d.printAll(false);
        QVERIFY2(o.printed, qPrintable(b.f.prompt.messages().join(u'|')));
        QCOMPARE(o.postings, 4);
        QVERIFY(QFileInfo::exists(out.fileName()));
        QCOMPARE(out.sheetsWritten(), 2);
        QCOMPARE(b.datasetMarks(), 0);
        QVERIFY(!b.f.dm->cdsPostalStory.hasPendingChanges());
        QCOMPARE(markedCount(b.f.dm->db()), 0);
        QCOMPARE(markedCount(b.f.dm->db(), 1), 1); // the other class keeps its mark
    }

    // A cancelled print dialog and a preview closed without printing leave
    // every mark in the grid and in the database.
    void cancelledPrintKeepsMarks()
    {
        DmBench b;
        FakeOutput out;
        b.dp.setOutput(&out);
        PrintDispatch d(b.dp, b.f.prompt, b.source);
        d.chooseMode = [](int) { return std::optional<int>(13); };
        b.dp.PrintDialog = [](int) { return std::optional<PageRange>(); };
        QVERIFY(!d.printAll(false).printed);
        b.dp.ShowPreview = [](Tdp &) {};
        QVERIFY(!d.printAll(true).printed);
        QCOMPARE(b.datasetMarks(), 4);
        QCOMPARE(markedCount(b.f.dm->db()), 4);
        QVERIFY(out.ranges.empty());

        // The current posting alone, printed: only its mark goes.
        b.dp.PrintDialog = nullptr;
        b.f.dm->cdsPostalStory.moveTo(2);
        QVERIFY(d.printCurrent(false).printed);
        QCOMPARE(markedCount(b.f.dm->db()), 3);
        QVERIFY(!b.source.isMarked(2));
        QCOMPARE(b.f.dm->cdsPostalStory.recNo(), 2);
    }

    // With the record rules of the program (each post saves the row), a job
    // printed from the preview clears the marks in the database as well.
    void previewPrintWithRecordRules()
    {
        DmBench b;
        installRecordRules(*b.f.dm);
        FakeOutput out;
        b.dp.setOutput(&out);
        PrintDispatch d(b.dp, b.f.prompt, b.source);
        d.chooseMode = [](int) { return std::optional<int>(6); };
        b.f.prompt.answer(Answer::Ok).answerText(QStringLiteral("1"));
        b.dp.ShowPreview = [](Tdp &t) { QVERIFY(t.printFromPreview()); };
        QVERIFY(d.printAll(true).printed);
        QCOMPARE(b.datasetMarks(), 0);
        QCOMPARE(markedCount(b.f.dm->db()), 0);
    }

    // Stopped while the PDF is written: no file, no message, marks kept.
    void stoppedOutputWritesNothing()
    {
        DmBench b;
        QTemporaryDir dir;
        PdfOutput out(dir.filePath(QStringLiteral("job.pdf")));
        b.dp.setOutput(&out);
        PrintDispatch d(b.dp, b.f.prompt, b.source);
        d.chooseMode = [](int) { return std::optional<int>(14); }; // a page per posting
        b.f.prompt.cancelProgressAt = 4 + 2; // the four postings, then the second page
        QVERIFY(!d.printAll(false).printed);
        QVERIFY(!QFileInfo::exists(out.fileName()));
        QVERIFY(out.stopped());
        QCOMPARE(markedCount(b.f.dm->db()), 4);
        QVERIFY(b.f.prompt.messages().isEmpty());
    }

    // The desktop's print module gives a job's items back once the job is
    // printed (a day of labels held hundreds of megabytes until the next
    // job); the next job is laid out as before.
    void desktopPrintReleasesTheJob()
    {
        DmBench b;
        QVERIFY(storePrintMode(*b.f.dm, 2));
        gui::PrintModule printing(*b.f.dm);
        FakeOutput out;
        printing.dp().setOutput(&out);
        for (int run = 0; run < 2; ++run) {
            b.f.prompt.answerText(QStringLiteral("1"));
            const PrintOutcome o = printing.printPostings(true, false);
            QVERIFY2(o.printed, qPrintable(b.f.prompt.messages().join(u'|')));
            QCOMPARE(out.ranges.size(), size_t(run + 1));
            const Tdp &dp = printing.dp();
            QVERIFY(dp.strings().empty());
            QCOMPARE(dp.lines().capacity(), size_t(0));
            QCOMPARE(dp.barcodes().capacity(), size_t(0));
            QCOMPARE(dp.pictures().capacity(), size_t(0));
            QCOMPARE(dp.job().pageCount(), 0);
            QCOMPARE(dp.PageCount, 0);
            b.f.dm->db().exec(QStringLiteral("update 交寄郵件歷史檔 set 是否列印 = :m"), {{QStringLiteral("m"), true}});
            b.f.dm->cdsPostalStory.refresh();
        }
        printing.dp().setOutput(nullptr);
    }

    // The print mode stored by the dialog, and the international classes forced to mode 1.
    void storesTheMode()
    {
        DmBench b;
        QVERIFY(storePrintMode(*b.f.dm, 6));
        QCOMPARE(b.source.settings().mode, 6);
        b.f.dm->MailClassIndex = 8;
        PrintDispatch d(b.dp, b.f.prompt, b.source);
        int asked = 0;
        d.chooseMode = [&](int) { ++asked; return std::optional<int>(6); };
        QVERIFY(!d.printCurrent(true).printed); // a preview without its print command prints nothing
        QCOMPARE(asked, 0);
        QCOMPARE(b.f.dm->db().scalar(QStringLiteral("select 列印方式 from 使用單位")).toInt(), 1);
    }

    // Postage summary: a month of the ROC calendar, loaded and listed again.
    void postageSummaryPeriod()
    {
        PostageSummaryOptions o;
        o.periodKind = 1;
        o.rocYear = 113;
        o.month = 2;
        const Period p = summaryPeriod(o);
        QCOMPARE(p.first, QDate(2024, 2, 1));
        QCOMPARE(p.last, QDate(2024, 2, 29));
        o.periodKind = 2;
        o.from = QDate(2024, 5, 4);
        o.to = QDate(2024, 5, 3);
        QVERIFY(!summaryPeriod(o).valid());

        DmBench b;
        o.periodKind = 0;
        o.day = kPrintDay;
        o.grouping = 2; // every class
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("郵費單.xlsx"));
        b.f.prompt.answerText(path);
        QString opened;
        QCOMPARE(runPostageSummary(*b.f.dm, b.f.prompt, o,
                                   [&](const QString &p) {
                                       opened = p;
                                       return true;
                                   }),
                 5);
        QCOMPARE(opened, path);
        QVERIFY(QFile::exists(path));
        QCOMPARE(b.f.dm->cdsPostalStory.recordCount(), 4); // the workspace's day again
        // What was written where, also when the desktop opens it.
        const QString done = b.f.prompt.lastMessage();
        QVERIFY2(done.startsWith(QStringLiteral("郵資彙計報表已儲存：\n") + path + QStringLiteral("\n共 1 頁，")), qPrintable(done));
        QVERIFY(!done.contains(QStringLiteral("沒有可以開啟")));
        // Without a program for it the clerk is told so, with the path.
        b.f.prompt.answerText(path);
        QCOMPARE(runPostageSummary(*b.f.dm, b.f.prompt, o, [](const QString &) { return false; }), 5);
        QVERIFY(b.f.prompt.lastMessage().startsWith(QStringLiteral("郵資彙計報表已儲存：\n") + path));
        QVERIFY(b.f.prompt.lastMessage().endsWith(QStringLiteral("這台電腦沒有可以開啟 .xlsx 的程式，請把檔案複製到有試算表程式的電腦開啟。")));
    }
};
VELDRIN_TEST(TestPrintOnDataModule)

class TestPrintDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void printModeDialog()
    {
        test::DmFixture f(1, [](Dm &dm) { addPrintRows(dm.db(), 1); });
        f.dm->cdsSender.refresh();
        QVERIFY(storePrintMode(*f.dm, 11));
        gui::TPrnSelectForm form(*f.dm);
        QCOMPARE(form.windowTitle(), QStringLiteral("列印"));

        form.prepare(0);
        QCOMPARE(form.senderName()->text(), QStringLiteral("晨光文具行"));
        QCOMPARE(form.modeButtons().size(), 12);
        QVERIFY(form.modeButtons().at(8)->isChecked());
        QCOMPARE(form.modeButtons().at(8)->text(), QStringLiteral("9.新式自黏貼紙(3*2)"));
        QVERIFY(!form.sizeGroup()->isEnabled());
        QCOMPARE(form.part(2)->text(), QStringLiteral("收寄局聯/報核聯【第三聯】"));
        QVERIFY(form.part(4)->isHidden());
        QVERIFY(!form.part(0)->isEnabled()); // only with blank paper
        form.modeButtons().at(0)->click();
        QVERIFY(form.part(0)->isEnabled());
        QVERIFY(form.part(1)->isChecked());
        QVERIFY(!form.part(2)->isChecked());
        form.part(2)->setChecked(true);
        QVERIFY(form.accept(0));
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 列印方式 from 使用單位")).toInt(), 0);
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select A3 from 寄件人資料 where 使用單位編號 = 'A01'")).toInt(), 1);

        // 代收貨款郵件: three items; a stored mode it does not offer becomes mode 1.
        QVERIFY(storePrintMode(*f.dm, 6));
        form.prepare(2);
        QCOMPARE(form.modeButtons().size(), 3);
        QVERIFY(form.modeButtons().at(0)->isChecked());
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 列印方式 from 使用單位")).toInt(), 1);
        QVERIFY(!form.part(0)->isEnabled());
        form.prepare(4);
        QCOMPARE(form.part(1)->text(), QStringLiteral("匯款聯【第二聯】"));
        QVERIFY(!form.part(4)->isHidden());
        // 普掛小包 has no blank-paper or five-part form: neither is offered,
        // and the stored mode 1 preselects the first paper it prints on.
        QCOMPARE(form.modeButtons().size(), 10);
        QCOMPARE(form.modeButtons().first()->text(), QStringLiteral("3.大宗自黏式(98-00-02-12)"));
        QVERIFY(form.modeButtons().first()->isChecked());
        for (const QRadioButton *b : form.modeButtons())
            QVERIFY(!b->text().contains(QStringLiteral("空白紙")) && !b->text().contains(QStringLiteral("五聯單")));

        // Nothing chosen: refused with a word, the dialog stays, nothing stored.
        QRadioButton *first = form.modeButtons().first();
        first->group()->setExclusive(false);
        first->setChecked(false);
        QVERIFY(!form.accept(4));
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("請選擇紙張類別。"));
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 列印方式 from 使用單位")).toInt(), 1);

        // The real dialog: OK with what it preselected closes it with that mode.
        QVERIFY(storePrintMode(*f.dm, 0));
        QTimer::singleShot(0, &form, [&form] { form.findChild<QPushButton *>(QStringLiteral("BitBtnOK"))->click(); });
        QCOMPARE(form.choose(3), std::optional<int>(2));
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 列印方式 from 使用單位")).toInt(), 2);
    }

    // Backup and restore close the print module's connections with the data
    // module's and open them again; a module already gone is left alone.
    void folderConnectionsFollowTheDataModule()
    {
        test::DmFixture f(1, [](Dm &dm) { addPrintRows(dm.db(), 1); });
        {
            gui::PrintModule printing(*f.dm);
            QVERIFY(printing.dp().layoutsOpen());
            f.dm->DisconnectAll();
            QVERIFY(!printing.dp().layoutsOpen());
            f.dm->ReconnectAll();
            QVERIFY(printing.dp().layoutsOpen());
            QVERIFY(printing.dp().SelectReportClass(34));
        }
        f.dm->DisconnectAll();
        f.dm->ReconnectAll();
        QCOMPARE(f.prompt.messages().size(), 0);
    }

    void printButtons()
    {
        QWidget owner;
        gui::PrintButtons buttons(&owner, [](const std::function<void()> &fn) { fn(); });
        QToolButton *single = buttons.printButton(0);
        QAction *all = buttons.printAction(1);
        QAction *postage = buttons.postageAction();
        QAction *receipts = buttons.receiptsAction();
        QVERIFY(!single->isEnabled() && !all->isEnabled() && !postage->isEnabled() && !receipts->isEnabled());
        QCOMPARE(single->popupMode(), QToolButton::MenuButtonPopup);
        std::vector<std::pair<int, bool>> calls;
        int summaries = 0, receiptRuns = 0;
        buttons.setCommands({[&](int tag, bool preview) { calls.emplace_back(tag, preview); }, [&] { ++summaries; },
                             [&] { ++receiptRuns; }});
        QVERIFY(single->isEnabled() && postage->isEnabled() && receipts->isEnabled());
        QCOMPARE(receipts->toolTip(), QStringLiteral("列印交寄大宗執據"));
        receipts->trigger();
        QCOMPARE(receiptRuns, 1);
        single->click();
        all->trigger();
        buttons.previewActions().at(1)->trigger();
        postage->trigger();
        QCOMPARE(calls, (std::vector<std::pair<int, bool>>{{0, false}, {1, false}, {1, true}}));
        QCOMPARE(summaries, 1);
        QCOMPARE(buttons.previewActions().at(0)->text(), QStringLiteral("預覽列印"));
    }

    // Printers are stored by position; a position past the list means the default printer.
    void printerByIndex_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("printer");
        QTest::addColumn<int>("shown");
        QTest::newRow("first") << 0 << QStringLiteral("HP") << 0;
        QTest::newRow("third") << 2 << QStringLiteral("Zebra") << 2;
        QTest::newRow("past the list") << 5 << QStringLiteral("PDF") << 1;
        QTest::newRow("negative") << -1 << QStringLiteral("PDF") << 1;
    }
    void printerByIndex()
    {
        QFETCH(int, index);
        QFETCH(QString, printer);
        QFETCH(int, shown);
        const QStringList names = {QStringLiteral("HP"), QStringLiteral("PDF"), QStringLiteral("Zebra")};
        QCOMPARE(printerAt(names, index, QStringLiteral("PDF")), printer);
        QCOMPARE(shownPrinterIndex(names, index, QStringLiteral("PDF")), shown);
        QCOMPARE(shownPrinterIndex({}, index, {}), -1);
    }
};
VELDRIN_TEST(TestPrintDialogs)

// The real print dialog of the desktop: a job going to a PDF file is
// proposed a file of its own, and a file that exists is not written over unasked.
class TestPrintHooks : public QObject {
    Q_OBJECT
    template <class T>
    static T *shown()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
                return t;
        return nullptr;
    }
    // Runs `step` once the dialog is up (from outside its event loop's handler).
    static void whenShown(const std::function<void(QPrintDialog *)> &step)
    {
        QTimer::singleShot(50, [step] {
            if (QPrintDialog *d = shown<QPrintDialog>())
                step(d);
            else
                whenShown(step);
        });
    }
    static void press(QDialogButtonBox::StandardButton which, QPrintDialog *d)
    {
        QTimer::singleShot(0, d->findChild<QDialogButtonBox *>()->button(which), &QPushButton::click);
    }

private Q_SLOTS:
    void newNamePerJobAndNoSilentOverwrite()
    {
        QTemporaryDir dir;
        ScriptedPrompt prompt;
        Tdp tdp(prompt);
        QPrinter printer;
        printer.setOutputFileName(dir.filePath(QStringLiteral("earlier.pdf")));
        const auto output = gui::installPrintHooks(tdp, printer, nullptr);
        tdp.JobFileName = QStringLiteral("掛號包裹_20240105_套印五聯單.pdf");
        {
            QFile earlier(dir.filePath(tdp.JobFileName));
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("%PDF-1.4\n");
        }

        // The job's own name, numbered because it is taken, in the folder used last.
        QString title, proposed;
        whenShown([&](QPrintDialog *d) {
            title = d->windowTitle();
            proposed = printer.outputFileName();
            press(QDialogButtonBox::Ok, d);
        });
        QVERIFY(tdp.PrintDialog(3).has_value());
        QCOMPARE(title, QStringLiteral("選擇印表機與列印範圍"));
        QCOMPARE(proposed, dir.filePath(QStringLiteral("掛號包裹_20240105_套印五聯單_2.pdf")));
        QCOMPARE(printer.outputFileName(), proposed);

        // The clerk types the earlier file's name: asked first; "No" keeps the dialog open.
        bool asked = false;
        whenShown([&](QPrintDialog *d) {
            auto *name = d->findChild<QLineEdit *>(QStringLiteral("filename"));
            if (!name) { // the dialog is not the one expected: leave it
                press(QDialogButtonBox::Cancel, d);
                return;
            }
            name->setText(dir.filePath(tdp.JobFileName));
            QTimer::singleShot(100, [&, d] {
                if (auto *box = shown<QMessageBox>()) {
                    asked = true;
                    box->button(QMessageBox::No)->click();
                }
                QTimer::singleShot(50, [d] { press(QDialogButtonBox::Cancel, d); });
            });
            press(QDialogButtonBox::Ok, d);
        });
        QVERIFY(!tdp.PrintDialog(3).has_value());
        QVERIFY(asked);
        QFile earlier(dir.filePath(tdp.JobFileName));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("%PDF-1.4\n"));
    }
};
VELDRIN_TEST(TestPrintHooks)

#include "test_print_gui.moc"
