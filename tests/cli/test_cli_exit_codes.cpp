// One table for the command line of every command: the GNU forms of
// options, and the exit codes 0 done, 1 refused (a question nobody
// confirmed included), 2 usage error, 3 nothing to do. A question on a
// terminal is asked there (y/N), seen through a pseudo-terminal. And
// export xlsx: the workspace's 匯出 from the command line.
#include "support/test_main.h"

#include "cli/cli_run.h"
#include "support/database_template.h"

#include "core/data/database.h"
#include "core/data/database_files.h"
#include "core/workspace/posting_export.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace veldrin;

namespace {

using veldrin::test::CliRun;

// A folder with sender A01 and, on 2024-03-05 in class 0, two numbered
// postings not marked for printing; 2024-03-06 is an empty day.
struct Fixture {
    // The paths below are built from home, and members are initialised in the order declared, so
    // home has to stay first.
    QTemporaryDir home;
    QString folder = home.filePath(QStringLiteral("DB"));
    QString out = home.filePath(QStringLiteral("out"));
    QString orders = home.filePath(QStringLiteral("orders.csv"));
    // Empty until make() has run, so words() gives a usable %R only after that.
    QString rec;

    // Called once at the start and again after the delete test, which removes the database files
    // first. The folder and the order file may already exist by then.
    void make()
    {
        test::copyDatabaseTemplate(folder);
        QDir().mkpath(out);
        Database d = Database::open(QDir(folder).filePath(kMainDatabaseFile));
        d.transaction([&] {
            d.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 原寄局號) values ('A01', '寄件公司', '100999')"));
            // Gives 收件人0 with number 000770 and 收件人1 with 000771. 是否列印 is 0 in both, which is what
            // leaves print and merge with nothing to do.
            for (int i = 0; i < 2; ++i)
                d.exec(QStringLiteral("insert into 交寄郵件歷史檔 (客戶名稱, 地址, 郵件編號, 原寄局郵務局號, 種類代號, 郵遞區號, 交寄日期, "
                                      "郵件種類大, 使用單位編號, 是否列印) values (:n, '臺北市中正區重慶南路一段122號', :s, '100999', "
                                      "'78', '100006', '2024-03-05', 0, 'A01', 0)"),
                       {{QStringLiteral("n"), QStringLiteral("收件人%1").arg(i)}, {QStringLiteral("s"), QStringLiteral("00077%1").arg(i)}});
            // Column 0 is the name and column 1 the address, matching the one line written to the
            // order file below.
            d.exec(QStringLiteral("insert into 資料匯入格式 (格式名稱, 收件人名稱, 地址) values ('商店', 0, 1)"));
        });
        // The lowest Rec belongs to 收件人0, the recipient whom the delete question is expected to
        // name.
        rec = d.scalar(QStringLiteral("select min(Rec) from 交寄郵件歷史檔")).toString();
        QFile f(orders);
        if (f.open(QIODevice::WriteOnly))
            f.write("王小明,臺北市中正區重慶南路一段122號\n");
    }

    // Opens the database anew on each call, read-only, and so counts what the finished command has
    // committed.
    int postings() const
    {
        const Database d = Database::open(QDir(folder).filePath(kMainDatabaseFile), Database::Mode::ReadOnly);
        return d.scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔")).toInt();
    }

    // Words of a case: %F the folder, %O the output folder, %R a posting's Rec, %C the order file.
    QStringList words(const char *text) const
    {
        QStringList args;
        // The text is split before the placeholders are filled in, so a path with a space stays
        // one argument. "posting delete %R --folder %F" gives five words. A word of the case
        // itself cannot contain a space.
        for (QString w : QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts))
            args << w.replace(QStringLiteral("%F"), folder).replace(QStringLiteral("%O"), out).replace(QStringLiteral("%R"), rec)
                        .replace(QStringLiteral("%C"), orders);
        return args;
    }

    CliRun run(const QStringList &args) const { return test::runCli(args, {{QStringLiteral("APPDATA"), home.path()}}); }
};

// The command on a pseudo-terminal, `answer` typed once the question shows;
// the exit code and what the terminal showed.
std::pair<int, QString> onTerminal(const QStringList &args, const QString &appData, const QByteArray &answer)
{
    // These byte arrays own the text that argv points into, so they have to live until execv.
    std::vector<QByteArray> words{QByteArrayLiteral(VELDRIN_CLI)};
    for (const QString &a : args)
        words.push_back(a.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &w : words)
        argv.push_back(w.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const QByteArray home = appData.toUtf8();
    int master = -1;
    // The child gets the pseudo-terminal as its standard input, output and error, so it sees a
    // terminal to ask on, and both output streams arrive here as one.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return {-1, QStringLiteral("forkpty failed")};
    if (pid == 0) {
        setenv("APPDATA", home.constData(), 1);
        execv(argv[0], argv.data());
        // Reached when execv fails. 127 is the shell's code for a command not found, and _exit
        // leaves without running the exit handlers copied from the test process.
        _exit(127);
    }
    QByteArray shown;
    bool answered = false;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        // The 60 seconds start again with each piece of output, so they limit silence and not the
        // whole run.
        if (poll(&p, 1, 60000) <= 0)
            break;
        char buf[4096];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            break; // EIO once the program has closed the terminal
        shown.append(buf, n);
        // The search covers what has been gathered so far, because a read may end in the middle of
        // the question, as in "(y/" and then "N)". The flag keeps the answer from being sent again
        // with later output.
        if (!answered && shown.contains("(y/N)")) {
            [[maybe_unused]] const ssize_t w = write(master, answer.constData(), size_t(answer.size()));
            answered = true;
        }
    }
    // Closing this side hangs up the terminal, so a child still reading from it is not left
    // waiting for an answer.
    close(master);
    int status = 0;
    // A child ended by a signal has no exit code. It gives -1, which WEXITSTATUS, with its range
    // of 0 to 255, cannot return.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        kill(pid, SIGKILL);
        return {-1, QString::fromUtf8(shown)};
    }
    return {WEXITSTATUS(status), QString::fromUtf8(shown)};
}

} // namespace

// The slots share one fixture and depend on their order. The outcomes need two postings and an
// empty output folder, the delete test restores the database it changed, and the xlsx test, which
// leaves a file in the output folder, comes last.
class TestCliExitCodes : public QObject {
    Q_OBJECT
    Fixture m_f;

private Q_SLOTS:
    // When a check here fails, Qt Test skips the other tests, so they do not run on a broken
    // fixture.
    void initTestCase()
    {
        QVERIFY(m_f.home.isValid());
        m_f.make();
        QCOMPARE(m_f.postings(), 2);
    }

    void outcomes_data()
    {
        QTest::addColumn<QString>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err"); // part of stderr
        QTest::addColumn<QString>("out"); // part of stdout
        const auto row = [](const char *name, const char *args, int code, const char *err, const char *out = "") {
            QTest::newRow(name) << QString::fromUtf8(args) << code << QString::fromUtf8(err) << QString::fromUtf8(out);
        };
        // GNU forms: --opt=value and --opt value alike, -- ends the options, help anywhere
        row("--opt=value", "number consignment --serial=000123 --office=100999 --digit 7 --kind=78", 0, "", "00012310799978");
        // After the bare -- the next word is an operand although it starts with two dashes, and
        // the house number in the result shows that it was parsed as an address.
        row("-- before an operand like an option", "zip parse -- --臺北市中正區重慶南路一段122號", 0, "", "Number=122");
        // Month 13 does not exist and required options are missing, yet help is shown: it has to
        // win before the values are checked.
        row("help after other options", "export xlsx --date 2024-13-01 -h", 0, "", "Usage: veldrin-cli export xlsx --date");
        row("help WORD SUB", "help db init", 0, "", "Usage: veldrin-cli db init");
        row("--yes where nothing asks", "sender list --folder %F --yes", 0, "", "A01\t寄件公司\t100999");
        // 2: the command line itself, before anything is read
        row("unknown option", "sender list --verbose --folder %F", 2, "sender list: unknown option: --verbose");
        row("unknown short option", "sender list -v --folder %F", 2, "unknown option: -v");
        row("unknown option before the command", "--frob sender list", 2, "unknown option: --frob");
        row("flag given a value", "zip lookup --explain=yes 臺北市 --folder %F", 2, "--explain takes no value");
        row("value missing at the end", "export l021 --date 2024-03-05 --class 0 --out", 2, "missing value after --out");
        // --class follows --date directly, so it must be taken as the next option and not as the
        // date.
        row("value that is an option", "export l021 --date --class 0 --out %O", 2, "missing value after --date");
        // The two spellings count as the same option, and the command may not quietly choose one
        // of the dates.
        row("option given twice", "export l021 --date 2024-03-05 --date=2024-03-06 --class 0 --out %O", 2, "--date given twice");
        // --class is given, so the message names just the two that are missing.
        row("required options", "export xlsx --class 0 --folder %F", 2, "export xlsx: --date and --out are required");
        // The value has the right shape, but February 2024 has 29 days, so the calendar has to be
        // checked too.
        row("value of the wrong form", "export xlsx --date 2024-02-30 --class 0 --out %O/a.xlsx --folder %F", 2,
            "--date must be YYYY-MM-DD: 2024-02-30");
        row("surplus operand", "sender show A01 B02 --folder %F", 2, "unexpected argument: B02");
        row("missing operand", "sender show --folder %F", 2, "sender show: missing ID");
        row("unknown command", "frob", 2, "unknown command: frob");
        row("unknown subcommand", "export pdf", 2, "unknown export command: pdf (l021, l058, xlsx)");
        row("subcommand missing", "export", 2, "export: a subcommand is needed");
        row("two databases", "sender list --folder %F --connection service=v", 2, "exclude each other");
        // A folder that does not exist is a usage error. Compare the "no database" row below,
        // where the folder exists but holds no database and the code is 1.
        row("no such folder", "sender list --folder %F/none", 2, "no such folder");
        // 1: refused by what the command finds, or by a question nobody confirmed
        row("unknown sender", "export xlsx --date 2024-03-05 --class 0 --sender Z9 --out %O/z.xlsx --folder %F", 1, "找不到寄件人：Z9");
        row("no database", "sender list --folder %O", 1, "不存在（請先執行 veldrin-cli db init --folder DIR）");
        row("class not in the class table", "postage --class 99 100", 1, "郵件種類表（郵件種類）沒有第 99 類");
        row("range not in the tariff table", "postage --class 0 --method 1 --range 99 4", 1, "資費表的運送範圍（0, 1, 2）：99");
        // The question cannot be asked on a terminal here, so the command refuses. It quotes the
        // question with its count, so the user sees what --yes would confirm.
        row("delete not confirmed", "posting delete %R --folder %F", 1, "未確認「確定要刪除: 收件人0，共 1 筆資料?」：加上 --yes 以確認");
        row("import not confirmed", "import %C --no-heading --format 商店 --class 0 --date 2024-03-05 --sender A01 --folder %F", 1,
            "未確認「寄 件 人： 寄件公司 郵件種類： 掛號包裹 交寄日期： 2024/03/05");
        // 3: nothing to do, nothing changed
        row("export, an empty day", "export l021 --date 2024-03-06 --class 0 --out %O --folder %F", 3, "沒有資料可匯出!");
        row("xlsx, an empty day", "export xlsx --date 2024-03-06 --class 0 --out %O/e.xlsx --folder %F", 3, "沒有資料可匯出!");
        row("statement, an empty period", "office statement --from 2020-01-01 --to 2020-01-01 --grouping 2 --out %O/s.xlsx --folder %F",
            3, "沒有資料可列印!");
        // The result line still goes to stdout when the count is 0; the exit code is what tells a
        // script that nothing happened.
        row("numbering, nothing to number", "number assign --date 2024-03-06 --class 0 --folder %F", 3, "", "numbered 0");
        // This day does have postings. They are just not marked, so the message asks about the
        // mark and does not say that there is no data.
        row("print, none marked", "print --date 2024-03-05 --class 0 --mode 1 --sender A01 --pdf %O/p.pdf --folder %F", 3,
            "「是否列印」是否忘了勾選");
        row("merge, none marked",
            "office merge --date 2024-03-05 --class 0 --sender A01 --template A4標籤1頁2筆.docx --out %O/m.docx --folder %F", 3,
            "「是否列印」是否忘了勾選");
    }
    void outcomes()
    {
        QFETCH(QString, args);
        QFETCH(int, code);
        QFETCH(QString, err);
        QFETCH(QString, out);
        const CliRun r = m_f.run(m_f.words(args.toUtf8().constData()));
        QVERIFY2(r.code == code, qPrintable(QStringLiteral("exit %1: %2").arg(r.code).arg(r.err)));
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        QVERIFY2(r.out.contains(out), qPrintable(r.out));
        // A usage error gives one line on stderr and nothing on stdout, without a page of help
        // around it.
        if (code == 2)
            QVERIFY2(r.out.isEmpty() && r.err.count(u'\n') == 1, qPrintable(r.out + r.err));
        if (code != 0)
            QVERIFY(QDir(m_f.out).isEmpty()); // nothing written
        // No row may change the number of postings, or the rows after it would start from other
        // data.
        QCOMPARE(m_f.postings(), 2);
    }

    // On a terminal the question is asked there: n keeps, y deletes.
    void questionsOnATerminal()
    {
        const QStringList del = m_f.words("posting delete %R --folder %F");
        // The refusal comes first because the same posting must still exist when the second run
        // deletes it.
        const auto [no, noShown] = onTerminal(del, m_f.home.path(), "n\n");
        QVERIFY2(no == 1, qPrintable(noShown));
        QVERIFY2(noShown.contains(QStringLiteral("確定要刪除: 收件人0，共 1 筆資料? (y/N)")), qPrintable(noShown));
        QCOMPARE(m_f.postings(), 2);
        const auto [yes, yesShown] = onTerminal(del, m_f.home.path(), "y\n");
        QVERIFY2(yes == 0, qPrintable(yesShown));
        QVERIFY2(yesShown.contains(QStringLiteral("deleted 1")), qPrintable(yesShown));
        QCOMPARE(m_f.postings(), 1);
        // The fixture as the other cases expect it.
        QVERIFY(QFile::remove(QDir(m_f.folder).filePath(kMainDatabaseFile)));
        // The other two files go as well, so that make() starts from an empty folder. Their
        // removal is not checked; the main database above must go.
        QFile::remove(QDir(m_f.folder).filePath(kZipDatabaseFile));
        QFile::remove(QDir(m_f.folder).filePath(kScratchDatabaseFile));
        m_f.make();
    }

    // The day as the workspace's 匯出 writes it, set up to print one page wide.
    void xlsxExport()
    {
        // The name is given without an extension. The command adds .xlsx and prints the path it
        // really used.
        const QString file = m_f.out + QStringLiteral("/day");
        const CliRun r = m_f.run(m_f.words("export xlsx --date 2024-03-05 --class 0 --out %O/day --folder %F"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), file + QStringLiteral(".xlsx"));
        if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
            QSKIP("no /usr/bin/python3 to read the workbook");
        // A separate library reads the workbook, so a mistake in the program's own writer cannot
        // hide behind a matching reader. The script prints the page setup on one line and then one
        // line per row.
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, openpyxl\n"
                                 "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                 "p = ws.page_setup\n"
                                 // fitToWidth is left out of the file when it is 1, the format's default
                                 "print(ws.sheet_properties.pageSetUpPr.fitToPage, 1 if p.fitToWidth is None else p.fitToWidth,"
                                 " p.fitToHeight, p.orientation, p.paperSize, ws.print_title_rows)\n"
                                 "for row in ws.iter_rows(values_only=True): print('\\t'.join('' if v is None else str(v) for v in row))\n"),
                  file + QStringLiteral(".xlsx")});
        QVERIFY(py.waitForFinished(30000));
        const QString shown = QString::fromUtf8(py.readAllStandardOutput());
        // Only a missing module skips the test. Another failure of the script goes on to the line
        // count and fails there.
        if (py.exitCode() != 0 && py.readAllStandardError().contains("No module named"))
            QSKIP("python3-openpyxl is not installed");
        const QStringList lines = shown.split(u'\n', Qt::SkipEmptyParts);
        // One line of page setup, one of titles and the two postings.
        QCOMPARE(lines.size(), 4);
        // Fit to page is on, one page wide, with height 0 for as many pages as needed; landscape,
        // paper 9, which is A4 in this format, and row 1 repeated on each page.
        QCOMPARE(lines.at(0), QStringLiteral("True 1 0 landscape 9 $1:$1"));
        QCOMPARE(lines.at(1), workspace::postingExportTitles().join(u'\t'));
        // The time part is how Python prints a date cell, so the column holds a date and not the
        // text 2024-03-05.
        QVERIFY2(lines.at(2).startsWith(QStringLiteral("2024-03-05 00:00:00\t\t收件人0\t\t100006\t臺北市中正區重慶南路一段122號")),
                 qPrintable(lines.at(2)));
    }
};
VELDRIN_TEST(TestCliExitCodes)

#include "test_cli_exit_codes.moc"
