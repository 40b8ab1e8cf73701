// Hostile files around the commands, one table per family: outputs that
// are not regular files, a standard output that cannot be written, inputs
// without end (/dev/zero), folders and ZIP bombs.
#include "support/test_main.h"
#include "support/zip_builder.h"

#include "cli/cli_run.h"
#include "print/print_db_fixture.h"

#include "core/common/resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace veldrin;

namespace {

// Each row of the tables below builds its own Env, so whatever a command leaves on disk cannot
// reach the next case. folder and outs are built from work, which therefore has to be declared
// before them.
struct Env {
    QTemporaryDir appdata;
    QTemporaryDir work;
    QString folder = work.filePath(QStringLiteral("db"));
    QString outs = work.filePath(QStringLiteral("outs"));
    QString db;

    Env()
    {
        // The database starts with three postings marked for printing. The tests count three marks
        // again after a refused command. Member defaults are set before this body runs, so folder
        // is ready here.
        db = print::testing::makePrintDatabase(folder, 3);
        QDir().mkpath(outs);
    }
    // Pass false when the arguments already carry --folder or when the row tests a command without
    // one.
    test::CliRun run(const QStringList &args, bool withFolder = true) const
    {
        QStringList all = args;
        if (withFolder)
            all << QStringLiteral("--folder") << folder;
        return test::runCli(all, {{QStringLiteral("APPDATA"), appdata.path()}});
    }
};

// Hidden entries are listed to catch temporary files. QDir::System is needed too: without it Qt
// leaves out FIFOs and links whose target is gone, the very things these tests put in the folder.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The export rows below expect file names with 20240503 in them, so they hold only while kPrintDay
// is that day.
QString day()
{
    return print::testing::kPrintDay.toString(Qt::ISODate);
}

// Runs the program with its standard output on a file.
test::CliRun runTo(const QString &stdoutFile, const QStringList &args, const QString &appdata)
{
    // Used in place of runCli because standard output has to go to a file of the test's choice.
    // The out field of the result therefore stays unfilled.
    QProcess p;
    // setProcessEnvironment replaces the whole environment, so the copy keeps what the program
    // needs from the system and changes APPDATA alone.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("APPDATA"), appdata);
    p.setProcessEnvironment(e);
    p.setStandardOutputFile(stdoutFile);
    p.start(QStringLiteral(VELDRIN_CLI), args);
    // A command that reads standard input sees its end at once and does not wait for the test.
    p.closeWriteChannel();
    test::CliRun r;
    // On a timeout the result goes back without code or error text being set here, and the
    // QProcess destructor kills the child.
    if (!p.waitForFinished(60000))
        return r;
    // A crash gives -1, so it cannot pass for the exit code 1 that the caller expects.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

class TestCliHostileFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        initResources();
    }

    // Every command that writes a file the user names refuses a FIFO, a
    // symbolic link or a folder under that name, leaves it as it was and
    // clears no print mark. (Devices are refused the same way; a test that
    // could replace /dev/full when run as root is not worth the risk.)
    void outputsThatAreNotFiles_data()
    {
        // Placeholders stand in for the paths because the temporary folders do not exist until the
        // row itself runs.
        QTest::addColumn<QStringList>("args"); // "OUT" stands for the output path
        QTest::addColumn<QString>("name");     // the output's name in the output folder
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        // One message for each kind of obstacle. A link whose target is missing shares the message
        // of an ordinary link.
        const QString fifo = QStringLiteral("不是一般檔案");
        const QString link = QStringLiteral("符號連結");
        const QString folder = QStringLiteral("這是資料夾");
        // --all and --yes settle the selection and the questions beforehand, so what stops the
        // command is the output path.
        const QStringList print{QStringLiteral("print"), QStringLiteral("--date"), day(), QStringLiteral("--class"), QStringLiteral("0"),
                                QStringLiteral("--mode"), QStringLiteral("2"), QStringLiteral("--all"), QStringLiteral("--yes"),
                                QStringLiteral("--pdf"), QStringLiteral("OUT")};
        QTest::newRow("print, FIFO") << print << "o.pdf" << "fifo" << fifo;
        QTest::newRow("print, link") << print << "o.pdf" << "link" << link;
        QTest::newRow("print receipt, folder")
            << QStringList{QStringLiteral("print"), QStringLiteral("receipt"), QStringLiteral("--date"), day(), QStringLiteral("--class"),
                           QStringLiteral("0"), QStringLiteral("--format"), QStringLiteral("0"), QStringLiteral("--yes"),
                           QStringLiteral("--pdf"), QStringLiteral("OUT")}
            << "r.pdf" << "folder" << folder;
        // A test for existence follows the link and reports that nothing is there. A command
        // relying on it would write through the link and create gone.pdf, so the link itself has
        // to be noticed.
        QTest::newRow("render, dangling link")
            << QStringList{QStringLiteral("render"), QStringLiteral("--class"), QStringLiteral("41"), QStringLiteral("--sample"),
                           QStringLiteral("--pdf"), QStringLiteral("OUT")}
            << "s.pdf" << "dangling" << link;
        QTest::newRow("office statement, FIFO")
            << QStringList{QStringLiteral("office"), QStringLiteral("statement"), QStringLiteral("--from"), day(), QStringLiteral("--to"),
                           day(), QStringLiteral("--grouping"), QStringLiteral("2"), QStringLiteral("--yes"), QStringLiteral("--out"),
                           QStringLiteral("OUT")}
            << "s.xlsx" << "fifo" << fifo;
        QTest::newRow("office merge, link")
            << QStringList{QStringLiteral("office"), QStringLiteral("merge"), QStringLiteral("--date"), day(), QStringLiteral("--class"),
                           QStringLiteral("0"), QStringLiteral("--template"), QStringLiteral("A4標籤1頁2筆.docx"), QStringLiteral("--yes"),
                           QStringLiteral("--out"), QStringLiteral("OUT")}
            << "m.docx" << "link" << link;
        // The export takes a folder and chooses the file name itself, so the FIFO has to lie under
        // the name it will choose. OUTS stands for the folder.
        QTest::newRow("export l021, FIFO")
            << QStringList{QStringLiteral("export"), QStringLiteral("l021"), QStringLiteral("--date"), day(), QStringLiteral("--class"),
                           QStringLiteral("0"), QStringLiteral("--out"), QStringLiteral("OUTS")}
            << "PTMailNO_20240503_01_0003.txt" << "fifo" << fifo;
        QTest::newRow("export l058, link")
            << QStringList{QStringLiteral("export"), QStringLiteral("l058"), QStringLiteral("--date"), day(), QStringLiteral("--class"),
                           QStringLiteral("0"), QStringLiteral("--out"), QStringLiteral("OUTS")}
            << "20240503_01_0003.csv" << "link" << link;
        QTest::newRow("zip accuracy --write, folder")
            << QStringList{QStringLiteral("zip"), QStringLiteral("accuracy"), QStringLiteral("--count"), QStringLiteral("5"),
                           QStringLiteral("--write"), QStringLiteral("OUT")}
            << "a.txt" << "folder" << folder;
    }
    void outputsThatAreNotFiles()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        Env env;
        const QString out = QDir(env.outs).filePath(name);
        // Lies outside the output folder, so that the listing below shows nothing but the
        // obstacle. Its content "old" would change if a command wrote through the link.
        const QString target = env.work.filePath(QStringLiteral("target.txt"));
        {
            QFile t(target);
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write("old");
        }
        // Opening a FIFO for writing normally blocks until somebody reads from it, and nobody does
        // here. A command that opened it that way would hang, not refuse.
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(out).constData(), 0600), 0);
        else if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(target, out));
        else if (kind == QLatin1String("dangling"))
            QVERIFY(QFile::link(env.work.filePath(QStringLiteral("gone.pdf")), out));
        else
            QVERIFY(QDir().mkdir(out));
        // The anchors match whole arguments. Without them OUT would also match inside OUTS and
        // leave a path with a stray S at its end.
        args.replaceInStrings(QRegularExpression(QStringLiteral("^OUT$")), out);
        args.replaceInStrings(QRegularExpression(QStringLiteral("^OUTS$")), env.outs);
        // The render and zip rows need no postings, so they run without --folder.
        const bool database = args.first() != QLatin1String("render") && args.first() != QLatin1String("zip");
        const test::CliRun r = env.run(args, database);
        QVERIFY2(r.code != 0, qPrintable(r.out));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY2(r.err.contains(name), qPrintable(r.err)); // the message names the file
        // A temporary file left beside the obstacle, hidden or not, would show up here.
        QCOMPARE(entries(env.outs), QStringList{name});     // nothing else appeared
        QFile t(target);
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(t.readAll(), QByteArray("old"));
        struct stat st {};
        // lstat describes the link itself, whereas stat would follow it and could not tell a link
        // from what it points to.
        QCOMPARE(::lstat(QFile::encodeName(out).constData(), &st), 0);
        // The obstacle must keep its type: a command that deleted it and wrote a regular file in
        // its place would fail here. "link" and "dangling" both end in the symbolic link test.
        QVERIFY(kind == QLatin1String("fifo") ? S_ISFIFO(st.st_mode) : kind == QLatin1String("folder") ? S_ISDIR(st.st_mode) : S_ISLNK(st.st_mode));
        // The marks record what still has to be printed, so they may be cleared only after the
        // output has been written.
        QCOMPARE(print::testing::markedCount(env.db), 3);
    }

    // Results that cannot reach standard output (/dev/full) are a failure
    // with the system's reason, whichever way the command writes them.
    void standardOutputFull_data()
    {
        // DB and LIST are replaced by real paths once the row has its Env.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("sender list") << QStringList{QStringLiteral("sender"), QStringLiteral("list"), QStringLiteral("--folder"), QStringLiteral("DB")};
        // An output this short can sit in a buffer, so that the write error appears only when the
        // buffer is flushed. The program has to check that last step too.
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")};
        QTest::newRow("help") << QStringList{QStringLiteral("print"), QStringLiteral("--help")};
        QTest::newRow("check digit") << QStringList{QStringLiteral("number"), QStringLiteral("check-digit"), QStringLiteral("1234567890123456789")};
        // This row reads its addresses from a file and writes results as a batch, unlike the
        // single answers above.
        QTest::newRow("zip lookup --batch")
            << QStringList{QStringLiteral("zip"), QStringLiteral("lookup"), QStringLiteral("--batch"), QStringLiteral("LIST"),
                           QStringLiteral("--folder"), QStringLiteral("DB")};
    }
    void standardOutputFull()
    {
        QFETCH(QStringList, args);
        Env env;
        // The list needs one address so that the batch lookup has a result to write.
        const QString list = env.work.filePath(QStringLiteral("addresses.txt"));
        {
            QFile f(list);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("臺北市中正區忠孝西路一段1號\n");
        }
        args.replaceInStrings(QRegularExpression(QStringLiteral("^DB$")), env.folder);
        args.replaceInStrings(QRegularExpression(QStringLiteral("^LIST$")), list);
        // /dev/full can be opened like any file, but writing to it fails with ENOSPC, so the error
        // comes with the output and not at the start.
        const test::CliRun r = runTo(QStringLiteral("/dev/full"), args, env.appdata.path());
        QCOMPARE(r.code, 1);
        // The expected reason is taken from strerror here and not spelled out, and it is decoded
        // from the local encoding, which strerror uses.
        QVERIFY2(r.err.contains(QStringLiteral("無法寫入標準輸出：") + QString::fromLocal8Bit(std::strerror(ENOSPC))),
                 qPrintable(r.err));
    }

    // Inputs that would fill the memory or are no file: refused with a
    // message naming the file and why, before anything is written.
    void inputsRefused_data()
    {
        // The input column is also the file name used in the work folder, unless the test replaces
        // it with another path.
        QTest::addColumn<QStringList>("args"); // "IN" stands for the input, "DIR" for a folder
        QTest::addColumn<QString>("input");    // "zero", "folder", "missing" or a file made in the work folder
        QTest::addColumn<QString>("message");
        // The limit depends on the kind of input: the number list of a receipt stops at 16 MB,
        // while items, recipients and scopes stop at 64 MB.
        const QString mb16 = QStringLiteral("超過 16 MB，未讀取");
        const QString mb64 = QStringLiteral("超過 64 MB，未讀取");
        const QString bomb = QStringLiteral("可能是惡意的壓縮檔");
        // /dev/zero reports a size of 0 and never ends. Asking for the size beforehand would let
        // it through, so the limit has to hold while reading.
        QTest::newRow("render --items /dev/zero")
            << QStringList{QStringLiteral("render"), QStringLiteral("--class"), QStringLiteral("41"), QStringLiteral("--pdf"),
                           QStringLiteral("OUT"), QStringLiteral("--items"), QStringLiteral("IN")}
            << "zero" << mb64;
        QTest::newRow("render --items folder")
            << QStringList{QStringLiteral("render"), QStringLiteral("--class"), QStringLiteral("41"), QStringLiteral("--pdf"),
                           QStringLiteral("OUT"), QStringLiteral("--items"), QStringLiteral("IN")}
            << "folder" << QStringLiteral("是資料夾，不是檔案");
        QTest::newRow("print receipt --numbers /dev/zero")
            << QStringList{QStringLiteral("print"), QStringLiteral("receipt"), QStringLiteral("--date"), day(), QStringLiteral("--class"),
                           QStringLiteral("0"), QStringLiteral("--format"), QStringLiteral("0"), QStringLiteral("--numbers"),
                           QStringLiteral("IN"), QStringLiteral("--pdf"), QStringLiteral("OUT"), QStringLiteral("--folder"), QStringLiteral("DIR")}
            << "zero" << mb16;
        // The path stays uncreated, and the message must say that the file was not found.
        QTest::newRow("ezpost upload --numbers missing")
            << QStringList{QStringLiteral("ezpost"), QStringLiteral("upload"), QStringLiteral("--numbers"), QStringLiteral("IN")}
            << "missing" << QStringLiteral("找不到檔案：");
        QTest::newRow("recipient import /dev/zero")
            << QStringList{QStringLiteral("recipient"), QStringLiteral("import"), QStringLiteral("IN"), QStringLiteral("--folder"), QStringLiteral("DIR")}
            << "zero" << mb64;
        QTest::newRow("zip import-scopes /dev/zero")
            << QStringList{QStringLiteral("zip"), QStringLiteral("import-scopes"), QStringLiteral("IN"), QStringLiteral("--folder"), QStringLiteral("DIR")}
            << "zero" << mb64;
        // Format T does not exist in the database yet. The test creates it before it runs one of
        // these rows.
        const QStringList import{QStringLiteral("import"), QStringLiteral("IN"), QStringLiteral("--format"), QStringLiteral("T"),
                                 QStringLiteral("--class"), QStringLiteral("0"), QStringLiteral("--folder"), QStringLiteral("DIR")};
        QTest::newRow("import a FIFO") << import << "fifo.csv" << QStringLiteral("不是一般檔案");
        QTest::newRow("import a ZIP bomb") << import << "bomb.xlsx" << bomb;
        // Programs differ in which of two entries with one name they read, so an archive like this
        // has no single meaning and is refused.
        QTest::newRow("import two entries of one name") << import << "twice.xlsx" << QStringLiteral("有兩個同名的 xl/workbook.xml");
        // No IN among these arguments: the command finds the template by its name, so the test has
        // to put the file where it looks.
        QTest::newRow("office merge, a template that lies about its size")
            << QStringList{QStringLiteral("office"), QStringLiteral("merge"), QStringLiteral("--date"), day(), QStringLiteral("--class"),
                           QStringLiteral("0"), QStringLiteral("--template"), QStringLiteral("A4標籤1頁2筆.docx"), QStringLiteral("--yes"),
                           QStringLiteral("--out"), QStringLiteral("OUT.docx"), QStringLiteral("--folder"), QStringLiteral("DIR")}
            << "template" << bomb;
    }
    void inputsRefused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, input);
        QFETCH(QString, message);
        Env env;
        // Stays as it is for "missing" and for the files made in the work folder. /dev/zero, the
        // folder and the template replace it below.
        QString in = env.work.filePath(input);
        // The two small entries that the workbook files below share. The bomb adds a huge sheet to
        // them, the other file a second xl/workbook.xml.
        const QList<test::RawZipEntry> book{test::storedEntry(QStringLiteral("[Content_Types].xml"), "<Types/>"),
                                            test::storedEntry(QStringLiteral("xl/workbook.xml"), "<workbook/>")};
        if (input == QLatin1String("zero"))
            in = QStringLiteral("/dev/zero");
        else if (input == QLatin1String("folder"))
            in = env.outs;
        else if (input == QLatin1String("bomb.xlsx"))
            // declares 150 MiB: refused before a byte is unpacked
            QVERIFY(test::writeRawZip(in, book + QList{test::zeroBombEntry(QStringLiteral("xl/worksheets/sheet1.xml"), {}, 150u << 20)}));
        else if (input == QLatin1String("fifo.csv"))
            QCOMPARE(::mkfifo(QFile::encodeName(in).constData(), 0600), 0);
        else if (input == QLatin1String("twice.xlsx"))
            QVERIFY(test::writeRawZip(in, book + QList{test::storedEntry(QStringLiteral("xl/workbook.xml"), "<workbook/>")}));
        else if (input == QLatin1String("template")) {
            // The template goes into the DOC folder beside the databases, under the name given in
            // the arguments.
            const QString doc = QDir(env.folder).filePath(QStringLiteral("DOC"));
            QVERIFY(QDir().mkpath(doc));
            in = QDir(doc).filePath(QStringLiteral("A4標籤1頁2筆.docx"));
            // declares 4000 bytes and unpacks to more than the cap
            test::RawZipEntry lying = test::zeroBombEntry(QStringLiteral("word/document.xml"), {}, 129u << 20);
            // Changed after the entry was built, so the archive declares 4000 bytes while the data
            // unpacks to 129 MiB, which is 135266304 bytes. A check of the declared size passes,
            // so the limit must also be held while unpacking.
            lying.size = 4000;
            QVERIFY(test::writeRawZip(in, {lying}));
        }
        // Without the format the import could be refused for its unknown name, and the input file
        // would never be put to the test.
        if (args.first() == QLatin1String("import"))
            QCOMPARE(env.run({QStringLiteral("import"), QStringLiteral("format-set"), QStringLiteral("T"), QStringLiteral("--column"),
                              QStringLiteral("收件人名稱=0")})
                         .code,
                     0);
        // The merge writes a Word file and the other commands that have an output write a PDF, so
        // the name follows the placeholder.
        const QString out = QDir(env.outs).filePath(args.contains(QStringLiteral("OUT.docx")) ? QStringLiteral("out.docx") : QStringLiteral("out.pdf"));
        args.replaceInStrings(QRegularExpression(QStringLiteral("^IN$")), in);
        // Covers OUT and OUT.docx with one pattern, both replaced by the path chosen above.
        args.replaceInStrings(QRegularExpression(QStringLiteral("^OUT(\\.docx)?$")), out);
        args.replaceInStrings(QRegularExpression(QStringLiteral("^DIR$")), env.folder);
        // False because the rows that need a database already have --folder with DIR among their
        // arguments.
        const test::CliRun r = env.run(args, false);
        QVERIFY2(r.code != 0, qPrintable(r.out));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // For /dev/zero the name looked for is "zero", and for the folder case it is "outs".
        QVERIFY2(r.err.contains(QFileInfo(in).fileName()), qPrintable(r.err));
        // The refusal has to come before the output is created, so not even an empty file may be
        // there.
        QVERIFY(!QFileInfo::exists(out));
        QCOMPARE(print::testing::markedCount(env.db), 3);
    }
};
VELDRIN_TEST(TestCliHostileFiles)

#include "test_cli_hostile_files.moc"
