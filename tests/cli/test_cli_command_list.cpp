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
    const auto r = runCli({QStringLiteral("--list-commands")});
    std::map<QString, QStringList> paths;
    if (r.code != 0)
        return paths;
    for (const QString &line : r.out.split(u'\n', Qt::SkipEmptyParts))
        paths[line.section(u'\t', 0, 0)] = line.section(u'\t', 1).split(u' ', Qt::SkipEmptyParts);
    return paths;
}

} // namespace

class TestCliCommandList : public QObject {
    Q_OBJECT
    std::map<QString, QStringList> m_paths;

private Q_SLOTS:
    void initTestCase()
    {
        m_paths = listing();
        QVERIFY(m_paths.size() > 30);
    }

    void commandsWithTheirOptions_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("options");
        // A registered subcommand, alternatives of one handler ("init|check",
        // "a … | b …"), options after two blanks that go with every
        // alternative, flags, nested groups.
        QTest::newRow("config set") << QStringLiteral("config set") << QStringList{"--user=NAME", "--yes"};
        QTest::newRow("db init") << QStringLiteral("db init")
                                 << QStringList{"--folder=DIR", "--connection=CONN", "--engine=sqlite|postgresql"};
        QTest::newRow("db check") << QStringLiteral("db check")
                                  << QStringList{"--folder=DIR", "--connection=CONN", "--engine=sqlite|postgresql"};
        QTest::newRow("export l058") << QStringLiteral("export l058")
                                     << QStringList{"--date=YYYY-MM-DD", "--class=K", "--sender=ID", "--batch=N",
                                                    "--out=DIR", "--folder=DIR", "--connection=CONN"};
        QTest::newRow("ezpost selftest") << QStringLiteral("ezpost selftest") << QStringList{};
        QTest::newRow("number draw") << QStringLiteral("number draw")
                                     << QStringList{"--code=K", "--office=O", "--count=N", "--folder=DIR",
                                                    "--connection=CONN"};
        QTest::newRow("postage (the word)") << QStringLiteral("postage")
                                            << QStringList{"--class=K", "--sub=S", "--method=M", "--range=R", "--grade=G",
                                                           "--folder=DIR", "--connection=CONN"};
        QTest::newRow("postage declared-value") << QStringLiteral("postage declared-value") << QStringList{"--legal-tender"};
        QTest::newRow("user list") << QStringLiteral("user list") << QStringList{"--folder=DIR", "--connection=CONN"};
        QTest::newRow("user add") << QStringLiteral("user add")
                                  << QStringList{"--right=N", "--folder=DIR", "--connection=CONN"};
        QTest::newRow("zip import-scopes") << QStringLiteral("zip import-scopes")
                                           << QStringList{"--force", "--folder=DIR", "--undo"};
        QTest::newRow("zip lookup") << QStringLiteral("zip lookup")
                                    << QStringList{"--explain", "--folder=DIR", "--batch=FILE|-", "--csv", "--column=NAME"};
    }
    void commandsWithTheirOptions()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, options);
        const auto it = m_paths.find(path);
        QVERIFY2(it != m_paths.end(), qPrintable(path));
        QCOMPARE(it->second, options);
    }

    // Whatever the help names is listed, and nothing else.
    void sameAsTheHelp()
    {
        const auto help = runCli({QStringLiteral("--help")});
        QCOMPARE(help.code, 0);
        static const QRegularExpression option(QStringLiteral("--[a-z][a-z0-9-]*"));
        std::map<QString, QStringList> helpOptions; // word -> options in its usage lines
        for (const QString &line : help.out.split(u'\n')) {
            if (!line.startsWith(QLatin1String("  ")) || line.startsWith(QLatin1String("   ")))
                continue;
            const QString word = line.trimmed().section(u' ', 0, 0);
            for (auto m = option.globalMatch(line); m.hasNext();)
                helpOptions[word] << m.next().captured();
        }
        helpOptions.erase(QStringLiteral("--version"));
        std::map<QString, QStringList> listed;
        for (const auto &[path, options] : m_paths)
            for (const QString &o : options)
                listed[path.section(u' ', 0, 0)] << o.section(u'=', 0, 0);
        QCOMPARE(listed.size(), helpOptions.size());
        for (const auto &[word, options] : helpOptions) {
            QStringList a = options, b = listed[word];
            a.removeDuplicates();
            b.removeDuplicates();
            a.sort();
            b.sort();
            QCOMPARE(b, a);
        }
        // Every listed word has usage lines in the help.
        for (const auto &[path, options] : m_paths)
            QVERIFY2(help.out.contains(QStringLiteral("  ") + path.section(u' ', 0, 0) + u' '), qPrintable(path));
    }
};
VELDRIN_TEST(TestCliCommandList)

#include "test_cli_command_list.moc"
