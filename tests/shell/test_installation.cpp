// The installation: `cmake --install` of the build tree into a temporary
// DESTDIR (prefix /usr, as the Debian package), checked file by file: the
// programs, the user guide where the program finds it, the desktop entry,
// the icon, the AppStream data, the manual pages and the bash completion.
#include "support/test_main.h"

#include "gui/shell/main_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

using namespace veldrin::gui;

namespace {

// Names the desktop entry, the metainfo file and the icons, and is the value of the entry's Icon
// key, so these have to change together.
const QString kId = QStringLiteral(VELDRIN_APP_ID);

// What a finished process left behind. The code stays -1 if it did not finish or crashed, so
// comparing with 0 covers those cases too.
struct Ran {
    int code = -1;
    QString out;
    QString err;
};

// Runs a program to its end, with a limit of two minutes, and collects both output streams as
// UTF-8. An empty workingFolder keeps the folder of the test process.
Ran run(const QString &program, const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
        const QString &workingFolder = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (!workingFolder.isEmpty())
        p.setWorkingDirectory(workingFolder);
    p.start(program, args);
    Ran r;
    // Also taken when the program could not be started: the result is then -1 with empty texts. A
    // process still running is killed when p is destroyed.
    if (!p.waitForFinished(120000))
        return r;
    // exitCode() has no meaning after a crash, so a crash is mapped to -1.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Unpacks a gzip file in pieces of up to 16384 bytes. A file that can't be opened gives an empty
// string, which the callers' contains checks then report as missing text.
QString gunzipped(const QString &path)
{
    gzFile f = gzopen(QFile::encodeName(path).constData(), "rb");
    if (!f)
        return {};
    QByteArray text;
    char buffer[16384];
    // gzread returns 0 at the end and -1 on an error; both end the loop.
    for (int n; (n = gzread(f, buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    gzclose(f);
    return QString::fromUtf8(text);
}

} // namespace

// The slots share one installed tree: initTestCase fills m_dest, m_usr and m_words, and the others
// read them. Whatever a slot moves in the tree it has to put back, because later slots look under
// m_usr. The tree goes away with m_dest.
class TestInstallation : public QObject {
    Q_OBJECT
    QTemporaryDir m_dest;
    // The installed /usr inside the temporary directory, without a closing slash. Empty until the
    // installation has succeeded.
    QString m_usr;
    QStringList m_words; // veldrin-cli's command words

    QString installed(const QString &relative) const { return m_usr + u'/' + relative; }

private Q_SLOTS:
    // Qt Test calls this before the other slots and skips them if it fails, so they can rely on a
    // complete installation.
    void initTestCase()
    {
        QVERIFY(m_dest.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // CMake puts DESTDIR in front of the prefix, so files meant for /usr land in the temporary
        // directory's usr and the real system stays untouched.
        env.insert(QStringLiteral("DESTDIR"), m_dest.path());
        const Ran r = run(QStringLiteral(VELDRIN_CMAKE),
                          {QStringLiteral("--install"), QStringLiteral(VELDRIN_BUILD_DIR), QStringLiteral("--prefix"),
                           QStringLiteral("/usr")},
                          env);
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        m_usr = m_dest.path() + QStringLiteral("/usr");
        // Asks the program at VELDRIN_CLI for its commands, so the manual page check follows the
        // program and not a list kept here.
        const Ran listing = run(QStringLiteral(VELDRIN_CLI), {QStringLiteral("--list-commands")});
        QCOMPARE(listing.code, 0);
        for (const QString &line : listing.out.split(u'\n', Qt::SkipEmptyParts)) {
            // Takes the text before the tab, then its first word: a line beginning "db init" and a
            // tab gives db. Without a tab or a space, section returns the whole text.
            const QString word = line.section(u'\t', 0, 0).section(u' ', 0, 0);
            // Commands with several subcommands repeat their first word, which is kept once.
            if (!m_words.contains(word))
                m_words << word;
        }
        // A lower bound, so that manPagesNameEveryCommand can't pass by looping over an empty or
        // badly split list.
        QVERIFY(m_words.size() >= 10);
    }

    void everyFileInPlace_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("starts");
        // The ELF literal is split because E is a hexadecimal digit: written in one piece, the
        // escape would take it in as part of the number.
        const QByteArray elf("\x7f" "ELF"), gzip("\x1f\x8b");
        QTest::newRow("veldrin") << QStringLiteral("bin/veldrin") << elf;
        QTest::newRow("veldrin-cli") << QStringLiteral("bin/veldrin-cli") << elf;
        QTest::newRow("guide") << QStringLiteral("share/doc/veldrin/") + kManualFile << QByteArray("%PDF-");
        QTest::newRow("copyright") << QStringLiteral("share/doc/veldrin/copyright") << QByteArray("Format: ");
        QTest::newRow("changelog") << QStringLiteral("share/doc/veldrin/changelog.gz") << gzip;
        QTest::newRow("desktop entry") << QStringLiteral("share/applications/%1.desktop").arg(kId)
                                       << QByteArray("[Desktop Entry]");
        QTest::newRow("metainfo") << QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kId) << QByteArray("<?xml");
        QTest::newRow("scalable icon") << QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(kId)
                                       << QByteArray("<?xml");
        // Size 16, for example, gives the path share/icons/hicolor/16x16/apps/ followed by the id
        // and .png.
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QTest::addRow("icon %d", size) << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kId)
                                           << QByteArray("\x89PNG");
        QTest::newRow("man veldrin") << QStringLiteral("share/man/man1/veldrin.1.gz") << gzip;
        QTest::newRow("man veldrin-cli") << QStringLiteral("share/man/man1/veldrin-cli.1.gz") << gzip;
        QTest::newRow("completion") << QStringLiteral("share/bash-completion/completions/veldrin-cli")
                                    << QByteArray("# bash completion");
    }
    void everyFileInPlace()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, starts);
        QFile f(installed(path));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        // Compares as many bytes as the row gives, so a file shorter than that fails as well.
        QVERIFY2(f.read(starts.size()) == starts, qPrintable(path));
        const QFileInfo info(f.fileName());
        // Checked both ways: programs under bin must be executable, and the rest must not be.
        QCOMPARE(info.isExecutable(), path.startsWith(QLatin1String("bin/")));
        // An icon's size is its folder's name.
        if (path.endsWith(QLatin1String(".png"))) {
            // Counting from 0, the parts of the path are share, icons, hicolor and then the size
            // folder, so part 3 is for instance 16x16.
            const QString size = path.section(u'/', 3, 3);
            QCOMPARE(QStringLiteral("%1x%2").arg(QImageReader(f.fileName()).size().width()).arg(QImageReader(f.fileName()).size().height()),
                     size);
        }
    }

    void binHoldsOnlyThePrograms()
    {
        // entryList sorts by name, so the two lists can be compared as they are; an additional
        // file in bin fails the test.
        QCOMPARE(QDir(installed(QStringLiteral("bin"))).entryList(QDir::Files | QDir::NoDotAndDotDot),
                 (QStringList{"veldrin", "veldrin-cli"}));
    }

    void installedProgramFindsItsGuide()
    {
        // The folder the installed program runs from, and the one of an
        // installation moved elsewhere (another prefix).
        for (const QString &root : {m_usr, m_dest.path() + QStringLiteral("/opt/veldrin")}) {
            // The second round moves the whole tree. mkpath creates just the parent opt, since the
            // rename itself brings veldrin into being.
            if (root != m_usr)
                QVERIFY(QDir().mkpath(QFileInfo(root).path()) && QDir().rename(m_usr, root));
            QString found;
            // Keeps the first candidate that is a file, so the order of deliveredManualPaths
            // counts. While the tree is moved, nothing is left at the old place to be found by
            // mistake.
            for (const QString &path : deliveredManualPaths(root + QStringLiteral("/bin")))
                if (found.isEmpty() && QFileInfo(path).isFile())
                    found = path;
            QCOMPARE(found, root + QStringLiteral("/share/doc/veldrin/") + kManualFile);
            // The tests that follow read from m_usr, so the tree must return there.
            if (root != m_usr)
                QVERIFY(QDir().rename(root, m_usr));
        }
    }

    void desktopEntry()
    {
        // A desktop entry has groups and key=value lines, close enough to an INI file for
        // QSettings to read these keys.
        QSettings entry(installed(QStringLiteral("share/applications/%1.desktop").arg(kId)), QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("郵政託運單列印系統"));
        QCOMPARE(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
        // Exec is appended to bin/ as it stands, so it must be the bare program name without
        // arguments or a path.
        QVERIFY(QFileInfo(installed(QStringLiteral("bin/") + entry.value(QStringLiteral("Exec")).toString())).isExecutable());
        // A theme icon name, not a file path: it has to equal the base name of the installed icon
        // files.
        QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), kId);
    }

    void validatorsAccept_data()
    {
        QTest::addColumn<QString>("validator");
        QTest::addColumn<QStringList>("args");
        // The paths in these rows are relative because validatorsAccept runs the tools with m_usr
        // as the working folder.
        QTest::newRow("desktop entry") << QStringLiteral("desktop-file-validate")
                                       << QStringList{QStringLiteral("share/applications/%1.desktop").arg(kId)};
        QTest::newRow("AppStream") << QStringLiteral("appstreamcli")
                                   << QStringList{"validate", "--no-net", "--pedantic",
                                                  QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kId)};
        QTest::newRow("man veldrin") << QStringLiteral("man") << QStringList{"--warnings", "-l", "share/man/man1/veldrin.1.gz"};
        QTest::newRow("man veldrin-cli") << QStringLiteral("man")
                                         << QStringList{"--warnings", "-l", "share/man/man1/veldrin-cli.1.gz"};
    }
    void validatorsAccept()
    {
        QFETCH(QString, validator);
        QFETCH(QStringList, args);
        const QString program = QStandardPaths::findExecutable(validator);
        // A missing tool skips its own row; the other validators still run.
        if (program.isEmpty())
            QSKIP(qPrintable(validator + QStringLiteral(" is not installed")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A fixed width keeps the page's line breaks, and warnings about them, independent of the
        // terminal the tests run in.
        env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        // Keeps the formatter's messages on stderr, where the check for man below looks for them.
        env.insert(QStringLiteral("MAN_KEEP_STDERR"), QStringLiteral("1"));
        const Ran r = run(program, args, env, m_usr);
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        // man says nothing on stderr when the page is sound troff.
        if (validator == QLatin1String("man"))
            QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    }

    void manPagesNameEveryCommand()
    {
        const QString cli = gunzipped(installed(QStringLiteral("share/man/man1/veldrin-cli.1.gz")));
        for (const char *section : {".SH NAME", ".SH SYNOPSIS", ".SH COMMANDS", ".SH OPTIONS", ".SH EXIT STATUS", ".SH FILES"})
            QVERIFY2(cli.contains(QLatin1String(section)), section);
        // Each command word needs a subsection heading of its own, for example .SS db.
        for (const QString &word : std::as_const(m_words))
            QVERIFY2(cli.contains(QStringLiteral(".SS ") + word), qPrintable(word));
        // Bold on and off around each word, as troff source. The backslashes are doubled for C++,
        // so the page holds single ones.
        QVERIFY(cli.contains(QStringLiteral("\\fBdb\\fR \\fBrestore\\fR")));

        const QString desktop = gunzipped(installed(QStringLiteral("share/man/man1/veldrin.1.gz")));
        // The last text is Chinese, so the array is decoded as UTF-8; QLatin1String would turn
        // each of its bytes into a character.
        for (const char *text : {".SH OPTIONS", "\\-\\-version", ".SH FILES", "郵政託運單列印管理系統操作手冊.PDF"})
            QVERIFY2(desktop.contains(QString::fromUtf8(text)), text);
    }

    void completionOffersCommands_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QStringList>("notOffered");
        // The space at the end asks for a new word. init is a subcommand of db, so it must not
        // appear at this level.
        QTest::newRow("words") << QStringLiteral("veldrin-cli ") << QStringList{"db", "print", "zip", "--help", "--version"}
                               << QStringList{"init"};
        QTest::newRow("word begun") << QStringLiteral("veldrin-cli re") << QStringList{"recipient", "render"}
                                    << QStringList{"db"};
        QTest::newRow("subcommands") << QStringLiteral("veldrin-cli db ")
                                     << QStringList{"init", "check", "backup", "migrate", "restore"} << QStringList{"--out"};
        QTest::newRow("subcommands of one handler") << QStringLiteral("veldrin-cli user ")
                                                    << QStringList{"list", "add", "passwd", "del"} << QStringList{};
        // --from begins with --f as well, so its absence shows that the offers depend on the
        // subcommand and not just on the letters typed.
        QTest::newRow("options of a subcommand") << QStringLiteral("veldrin-cli print receipt --f")
                                                 << QStringList{"--format", "--folder"} << QStringList{"--from"};
        // No subcommand is given yet, so the options of print itself are expected; --format
        // belongs to receipt, as the row above shows.
        QTest::newRow("options of the word") << QStringLiteral("veldrin-cli print --")
                                             << QStringList{"--mode", "--old-cross-strait-form", "--help"}
                                             << QStringList{"--format"};
        // The word after --engine is its value, so the choices take the place of further options.
        QTest::newRow("choices") << QStringLiteral("veldrin-cli db init --engine ") << QStringList{"sqlite", "postgresql"}
                                 << QStringList{"--folder"};
        QTest::newRow("numbered choices") << QStringLiteral("veldrin-cli office statement --out x.xlsx --grouping ")
                                          << QStringList{"0", "1", "2"} << QStringList{};
        // --out of db backup takes a folder, so the plain file lying beside it must not be
        // offered.
        QTest::newRow("folders only") << QStringLiteral("veldrin-cli db backup --out ") << QStringList{"folder"}
                                      << QStringList{"file.txt"};
        QTest::newRow("files") << QStringLiteral("veldrin-cli import ") << QStringList{"file.txt", "formats"}
                               << QStringList{};
    }
    void completionOffersCommands()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, offered);
        QFETCH(QStringList, notOffered);
        QTemporaryDir here;
        // The folder and the file are what path completion finds, since the script runs inside
        // this directory; their names must match those in the rows.
        QVERIFY(QDir(here.path()).mkdir(QStringLiteral("folder")));
        QFile file(here.filePath(QStringLiteral("file.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // What bash does on Tab: the words of the line, the last one being completed.
        const QString script = QStringLiteral("source \"$1\"\n"
                                              "read -r -a COMP_WORDS <<<\"$2\"\n"
                                              "[[ $2 == *' ' ]] && COMP_WORDS+=('')\n"
                                              "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                                              "_veldrin_cli\n"
                                              "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
        // After the script, bash takes the first argument as $0, so the completion file becomes $1
        // and the typed line $2. For "veldrin-cli db " read yields two words, the closing space
        // adds an empty third, and COMP_CWORD is 2. For "veldrin-cli re" it is 1, the word begun.
        const Ran r = run(QStringLiteral("bash"),
                          {QStringLiteral("-c"), script, QStringLiteral("bash"),
                           installed(QStringLiteral("share/bash-completion/completions/veldrin-cli")), line},
                          QProcessEnvironment::systemEnvironment(), here.path());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // With no offers printf still writes one empty line, which SkipEmptyParts drops.
        const QStringList got = r.out.split(u'\n', Qt::SkipEmptyParts);
        // Compares whole offers, so a longer word that merely contains the expected one does not
        // count.
        for (const QString &o : offered)
            QVERIFY2(got.contains(o), qPrintable(o + QStringLiteral(" not in: ") + got.join(u' ')));
        for (const QString &o : notOffered)
            QVERIFY2(!got.contains(o), qPrintable(o + QStringLiteral(" in: ") + got.join(u' ')));
    }
};
VELDRIN_TEST(TestInstallation)

#include "test_installation.moc"
