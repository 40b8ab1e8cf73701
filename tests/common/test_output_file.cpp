// Output files: what is not a regular file is refused untouched, and a
// write that fails part-way (a full disk) leaves the old file, no temporary
// file and a message with the system's reason. The writers of every file
// the user names go through the same file.
#include "support/file_size_limit.h"
#include "support/test_main.h"

#include "core/common/output_file.h"
#include "core/common/prompt.h"
#include "core/office/xlsx_writer.h"
#include "core/office/zip_package.h"
#include "core/print/engine/job_items.h"
#include "core/print/engine/print_output.h"
#include "core/data/stored_layouts.h"
#include "core/print/engine/tdp.h"
#include "core/transmit/export_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace veldrin;

namespace {

// Returns a marker text when the file cannot be opened, so a missing file does not pass for an
// empty one in a comparison.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Hidden entries are included to catch temporary files with a leading dot, and System ones because
// Qt counts FIFOs and dangling links among them. Sorting by name lets two listings be compared
// directly.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// EFBIG is what the system reports for a write beyond the file size limit, which here stands in
// for a full disk. Taking the text from strerror avoids spelling out a message that differs
// between systems.
const QString kTooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));

// Bytes that do not compress: a zip of them is as large.
QByteArray noise(int size)
{
    // Left uninitialised because the loop sets every byte. The fixed seed makes calls with the
    // same size return the same bytes, so a failure can be repeated.
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator gen(7);
    for (char &c : b)
        c = char(gen.bounded(256));
    return b;
}

} // namespace

// The first test covers what lies under the name before writing; the other two cover failures
// during the write, first on OutputFile itself and then through each writer.
class TestOutputFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What lies under the name decides; whatever is refused stays as it was.
    void refusesWhatIsNotAFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // empty: written
        QTest::newRow("new file") << "new" << QString();
        QTest::newRow("regular file") << "regular" << QString();
        QTest::newRow("folder") << "folder" << QStringLiteral("這是資料夾，不是檔案");
        QTest::newRow("FIFO") << "fifo" << QStringLiteral("不是一般檔案");
        QTest::newRow("link to a file") << "link" << QStringLiteral("符號連結");
        QTest::newRow("dangling link") << "dangling" << QStringLiteral("符號連結");
        QTest::newRow("missing folder") << "nofolder" << QString::fromLocal8Bit(std::strerror(ENOENT));
    }
    // Sets up one kind of thing under the name, records the folder, tries to write, and compares
    // the folder with the record.
    void refusesWhatIsNotAFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.txt"));
        QString path = out;
        // For "link" the old content goes to the target, so that writing through the link would
        // show up there.
        if (kind == QLatin1String("regular") || kind == QLatin1String("link")) {
            QFile f(kind == QLatin1String("link") ? elsewhere : out);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(out));
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(out).constData(), 0600), 0);
        // QFile::link takes the target first and the link's name second. For "dangling" the target
        // is a name that is never created.
        if (kind == QLatin1String("link") || kind == QLatin1String("dangling"))
            QVERIFY(QFile::link(kind == QLatin1String("link") ? elsewhere : dir.filePath(QStringLiteral("gone")), out));
        if (kind == QLatin1String("nofolder"))
            path = dir.filePath(QStringLiteral("no/out"));
        // Taken after the setup, so the comparison below sees only what the write itself changed.
        const QStringList before = entries(dir.path());

        QString error;
        const bool written = writeOutputFile(path, "new content", &error);
        if (message.isEmpty()) {
            QVERIFY2(written, qPrintable(error));
            QCOMPARE(readAll(path), QByteArray("new content"));
            return;
        }
        QVERIFY(!written);
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(entries(dir.path()), before); // no temporary file left either
        if (kind == QLatin1String("link")) {
            QVERIFY(QFileInfo(out).isSymLink());
            QCOMPARE(readAll(elsewhere), QByteArray("old"));
        }
        // Looked at with lstat and not read: opening a FIFO for reading waits until someone opens
        // it for writing, and the test would hang.
        if (kind == QLatin1String("fifo")) {
            struct stat st {};
            QCOMPARE(::lstat(QFile::encodeName(out).constData(), &st), 0);
            QVERIFY(S_ISFIFO(st.st_mode));
        }
    }

    // Writes that fail part-way: in one piece, and in small pieces that
    // only fail when the buffer is flushed at the end (where the reason
    // used to be lost as "Unknown error").
    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("piece");
        QTest::newRow("one write") << 64 * 1024;
        QTest::newRow("small writes") << 100;
    }
    // Puts an old file in place, then writes more than the limit through OutputFile and checks
    // that commit refuses to replace it.
    void fullDiskKeepsTheOldFile()
    {
        QFETCH(int, piece);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.txt"));
        QVERIFY(writeOutputFile(path, "old", nullptr));
        OutputFile f(path);
        QVERIFY(f.open());
        bool writes = true;
        bool committed = true;
        {
            // The block ends the limit before the checks run. The old file is written and the new
            // one opened earlier, so only the writes and the commit meet the limit.
            test::FileSizeLimit limit(4096);
            QVERIFY(limit.active());
            const QByteArray chunk(piece, 'x');
            // The 64 KiB piece is tried once; pieces of 100 need up to 82 rounds, 8200 bytes in
            // all. Both go past 4096. A buffered write may still report success, so the test
            // asserts only on commit, which has to fail in either case.
            for (int done = 0; done < 8192 && writes; done += piece)
                writes = f.write(chunk) == chunk.size();
            committed = f.commit();
        }
        QVERIFY(!committed);
        QVERIFY2(f.failure().contains(kTooLarge), qPrintable(f.failure()));
        QVERIFY(!f.failure().contains(QLatin1String("Unknown error")));
        QCOMPARE(readAll(path), QByteArray("old"));
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("list.txt")});
    }

    // Each kind of output on a full disk: the writer fails with the reason
    // and nothing appears under the name.
    void writersOnFullDisk_data()
    {
        QTest::addColumn<QString>("writer");
        for (const char *w : {"pdf", "xlsx", "docx", "l021", "l058"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    // Each branch prepares its data first and sets the limit just before the writing call, so the
    // setup is not cut short. All of them end with the same pair, ok and error.
    void writersOnFullDisk()
    {
        QFETCH(QString, writer);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.") + writer);
        ScriptedPrompt prompt;
        QString error;
        bool ok = true;
        if (writer == QLatin1String("pdf")) {
            print::Tdp tdp(prompt);
            tdp.OpenLayouts(createLayoutDatabase());
            print::PdfOutput out(path);
            tdp.setOutput(&out);
            tdp.Preview = false;
            tdp.ClearJob();
            tdp.CurrentPage = 0;
            tdp.PageCount = 0;
            print::addSamplePage(tdp, 41);
            test::FileSizeLimit limit(1024);
            ok = tdp.PrintReport(41);
            // PrintReport returns only success or failure here; the reason is read from the
            // prompt, as it is for the export files below.
            error = prompt.lastMessage();
        } else if (writer == QLatin1String("xlsx")) {
            office::XlsxWriter book(path);
            book.addSheet(QStringLiteral("彙計"));
            for (int r = 0; r < 200; ++r)
                book.text(r, 0, QString::fromLatin1(noise(40).toBase64()));
            test::FileSizeLimit limit(1024);
            ok = book.save(&error);
        } else if (writer == QLatin1String("docx")) {
            const office::Package parts{{QStringLiteral("word/document.xml"), noise(16 * 1024)}};
            test::FileSizeLimit limit(1024);
            ok = office::writePackage(path, parts, &error);
        } else {
            QVector<transmit::ExportPosting> postings;
            // 300 numbers padded to 20 digits are 6000 characters, well past the limit of 1024
            // bytes.
            for (int i = 0; i < 300; ++i)
                postings.push_back({QStringLiteral("%1").arg(i, 20, 10, QLatin1Char('0')), 0, QDate(2024, 5, 3)});
            QString lastFolder = dir.path();
            transmit::ExportContext ctx{prompt, postings, QDate(2024, 5, 3), 0, false, {}, lastFolder};
            // The answer must be in place before the writer runs, since the export asks the prompt
            // for the file name.
            prompt.answerText(path);
            test::FileSizeLimit limit(1024);
            const transmit::ExportOutcome r = writer == QLatin1String("l021") ? transmit::writeL021(ctx) : transmit::writeL058(ctx);
            // The outcome counts as good only if nothing failed and a file is named as written, so
            // an export that gives up quietly is not taken for success.
            ok = !r.failed && !r.written.isEmpty();
            error = prompt.lastMessage();
        }
        QVERIFY(!ok);
        QVERIFY2(error.contains(kTooLarge), qPrintable(error));
        QVERIFY2(entries(dir.path()).isEmpty(), qPrintable(entries(dir.path()).join(u' ')));
    }
};
VELDRIN_TEST(TestOutputFile)

#include "test_output_file.moc"
