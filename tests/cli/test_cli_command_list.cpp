// "veldrin-cli --list-commands", which the manual page and the bash
// completion are made from: every command and option of the help, with the
// placeholders and choices of their values.
#include "support/test_main.h"

#include "cli/cli_run.h"

#include <QRegularExpression>
#include <QTest>
#include <map>

using veldrin::test::runCli;

namespace {

// "db init" -> {"--folder=DIR", "--engine=sqlite|postgresql", …}
std::map<QString, QStringList> listing()
{
    // No APPDATA is given here, so the listing runs in the test's own environment.
    const auto r = runCli({QStringLiteral("--list-commands")});
    std::map<QString, QStringList> paths;
    // A failed run gives an empty map, which the size check in initTestCase turns into a failure.
    if (r.code != 0)
        return paths;
    // A line is the command path, a tab, then the options parted by blanks, so a placeholder
    // cannot contain a blank. Nothing after the tab gives an empty list, and a path listed twice
    // would keep only its last line.
    for (const QString &line : r.out.split(u'\n', Qt::SkipEmptyParts))
        paths[line.section(u'\t', 0, 0)] = line.section(u'\t', 1).split(u' ', Qt::SkipEmptyParts);
    return paths;
}

} // namespace

// Reads the listing once, then compares it with fixed expectations for some commands and with the
// help text for every listed one.
class TestCliCommandList : public QObject {
    Q_OBJECT
    std::map<QString, QStringList> m_paths;

private Q_SLOTS:
    // Qt Test calls this before the other tests and skips them if it fails.
    void initTestCase()
    {
        m_paths = listing();
        // A lower bound, so new commands do not break it. It also keeps the loop in sameAsTheHelp
        // from passing on an empty map.
        QVERIFY(m_paths.size() > 30);
    }

    void commandsWithTheirOptions_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("options");
        // The command table's options in their order, then the shared ones
        // (the database, --yes where the command asks); flags without a
        // value, choices as the placeholder.
        QTest::newRow("config set") << QStringLiteral("config set") << QStringList{"--user=NAME"};
        QTest::newRow("db init") << QStringLiteral("db init")
                                 << QStringList{"--engine=sqlite|postgresql", "--folder=DIR", "--connection=CONN"};
        QTest::newRow("db restore") << QStringLiteral("db restore") << QStringList{"--folder=DIR", "--connection=CONN", "--yes"};
        QTest::newRow("export l058") << QStringLiteral("export l058")
                                     << QStringList{"--date=YYYY-MM-DD", "--class=K", "--sender=ID", "--batch=N",
                                                    "--out=DIR", "--folder=DIR", "--connection=CONN"};
        QTest::newRow("export xlsx") << QStringLiteral("export xlsx")
                                     << QStringList{"--date=YYYY-MM-DD", "--class=K", "--sender=ID", "--out=FILE.xlsx",
                                                    "--folder=DIR", "--connection=CONN"};
        // A command without options must still be listed; the lookup tells that apart from a
        // missing path.
        QTest::newRow("ezpost selftest") << QStringLiteral("ezpost selftest") << QStringList{};
        QTest::newRow("number draw") << QStringLiteral("number draw")
                                     << QStringList{"--code=K", "--office=O", "--count=N", "--folder=DIR",
                                                    "--connection=CONN"};
        // "postage" is a command itself and also the first word of "postage declared-value", so
        // both need an entry of their own.
        QTest::newRow("postage (the word)") << QStringLiteral("postage")
                                            << QStringList{"--class=K", "--sub=S", "--method=M", "--range=R", "--grade=G",
                                                           "--folder=DIR", "--connection=CONN"};
        QTest::newRow("postage declared-value") << QStringLiteral("postage declared-value") << QStringList{"--legal-tender"};
        QTest::newRow("print") << QStringLiteral("print")
                               << QStringList{"--date=YYYY-MM-DD", "--class=K", "--mode=M", "--sender=ID", "--start-cell=N",
                                              "--all", "--rec=REC", "--pdf=OUT.pdf", "--printer=NAME", "--old-cross-strait-form",
                                              "--folder=DIR", "--connection=CONN", "--yes"};
        QTest::newRow("user add") << QStringLiteral("user add")
                                  << QStringList{"--right=N", "--folder=DIR", "--connection=CONN"};
        QTest::newRow("zip import-scopes") << QStringLiteral("zip import-scopes") << QStringList{"--force", "--undo", "--folder=DIR"};
        QTest::newRow("zip lookup") << QStringLiteral("zip lookup")
                                    << QStringList{"--explain", "--batch=FILE|-", "--csv", "--column=NAME", "--folder=DIR"};
    }
    void commandsWithTheirOptions()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, options);
        const auto it = m_paths.find(path);
        QVERIFY2(it != m_paths.end(), qPrintable(path));
        // Lists compare element by element, so the order counts as well as the text.
        QCOMPARE(it->second, options);
    }

    // Every command's help starts with its usage line and describes each
    // option it takes: whatever the help names is listed, and nothing else.
    void sameAsTheHelp()
    {
        // Matches an option line: two blanks, perhaps "-h, ", the long name, perhaps a
        // placeholder, then at least two blanks and a description. "  --folder <DIR>  text" yields
        // "--folder". Lines indented deeper, such as wrapped descriptions, do not match, and
        // MultilineOption lets ^ match at every line start.
        static const QRegularExpression option(QStringLiteral("^  (?:-h, )?(--[a-z][a-z0-9-]*)(?: <[^>]+>)?  +\\S"),
                                               QRegularExpression::MultilineOption);
        for (const auto &[path, options] : m_paths) {
            // The path is split into separate arguments: "db init" becomes db, init, --help.
            const auto own = runCli(path.split(u' ') << QStringLiteral("--help"));
            QVERIFY2(own.code == 0 && own.err.isEmpty(), qPrintable(path + own.err));
            QVERIFY2(own.out.startsWith(QStringLiteral("Usage: veldrin-cli %1").arg(path)), qPrintable(own.out));
            // A word with commands of its own ("import", "print") shows their helps after its own.
            const QString first = own.out.section(QStringLiteral("\nUsage: "), 0, 0);
            QStringList shown;
            for (auto m = option.globalMatch(first); m.hasNext();)
                shown << m.next().captured(1);
            // The listing leaves --help out, so it is dropped here before comparing.
            shown.removeAll(QStringLiteral("--help"));
            QStringList listed;
            // Keeps the part before the equals sign: "--date=YYYY-MM-DD" becomes "--date", while
            // "--yes" stays whole.
            for (const QString &o : options)
                listed << o.section(u'=', 0, 0);
            // Compares names and their order; the placeholders are checked only for the commands
            // in the table above.
            QCOMPARE(shown, listed);
        }
    }
};
VELDRIN_TEST(TestCliCommandList)

#include "test_cli_command_list.moc"
