/*
 * Drives the user subcommands list, add, passwd and del, and checks exit codes, output and error
 * text. The tests work in a folder DB under a temporary directory, which db init must fill first.
 * Ordinary cases go through cli(), which hands over the input as bytes and returns a Run. The
 * Ctrl-C case forks the program on a pseudo-terminal instead, because echo and interrupt keys
 * belong to a terminal. The refusal rows share one database, so a row must leave it as it found
 * it.
 */
#include "support/test_main.h"

#include "cli/cli_run.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>

#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Run = veldrin::test::CliRun;

// Callers pass their own temporary directory as appData, so the APPDATA given to the run names a
// folder private to that test.
Run cli(const QStringList &args, const QString &appData, const QByteArray &input = {})
{
    return veldrin::test::runCli(args, {{QStringLiteral("APPDATA"), appData}}, input);
}

} // namespace

class TestCliUser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void administersUsersWithoutShowingPasswords()
    {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("DB"));
        const QStringList where = {QStringLiteral("--folder"), folder};
        // QTemporaryDir creates home but not DB inside it, so this list exits 2; the same command
        // succeeds once init has run.
        QCOMPARE(cli(QStringList{QStringLiteral("user"), QStringLiteral("list")} + where, home.path()).code, 2); // no such folder yet
        QCOMPARE(cli(QStringList{QStringLiteral("db"), QStringLiteral("init")} + where, home.path()).code, 0);

        Run r = cli(QStringList{QStringLiteral("user"), QStringLiteral("list")} + where, home.path());
        QCOMPARE(r.code, 0);
        // One line per user: name, tab, right. In the first line the first 1 is the name and the
        // second the right.
        QCOMPARE(r.out, QStringLiteral("1\t1\npost\t2\n"));

        r = cli(QStringList{QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("post")} + where, home.path(),
                "Fresh424\n");
        QCOMPARE(r.code, 0);
        // This password line ends in CR LF, the one above in LF; the command must accept both.
        r = cli(QStringList{QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("王小明"), QStringLiteral("--right"),
                            QStringLiteral("0")} + where,
                home.path(), "Ming8888\r\n");
        QCOMPARE(r.code, 0);
        r = cli(QStringList{QStringLiteral("user"), QStringLiteral("list")} + where, home.path());
        QCOMPARE(r.out, QStringLiteral("1\t1\npost\t2\n王小明\t0\n"));
        // Neither a typed password nor the name of the hash scheme may show up in the listing.
        QVERIFY(!r.out.contains(QStringLiteral("Fresh424")) && !r.out.contains(QStringLiteral("pbkdf2")));

        r = cli(QStringList{QStringLiteral("user"), QStringLiteral("del"), QStringLiteral("王小明")} + where, home.path());
        QCOMPARE(r.code, 0);
        r = cli(QStringList{QStringLiteral("user"), QStringLiteral("list")} + where, home.path());
        QCOMPARE(r.out, QStringLiteral("1\t1\npost\t2\n"));
    }

    // Any user can be deleted but the last one with right 2: without a
    // supervisor nobody could use the supervisor functions again.
    void lastSupervisorIsKept()
    {
        QTemporaryDir home;
        const QStringList where = {QStringLiteral("--folder"), home.filePath(QStringLiteral("DB"))};
        QCOMPARE(cli(QStringList{QStringLiteral("db"), QStringLiteral("init")} + where, home.path()).code, 0);
        // Puts the word user in front and the folder option behind. It captures where and home by
        // reference, so it must not outlive them.
        const auto user = [&](const QStringList &args, const QByteArray &input = {}) {
            return cli(QStringList{QStringLiteral("user")} + args + where, home.path(), input);
        };
        // The second supervisor has to exist before post goes: after init post is the sole user
        // with right 2, and its deletion would be refused.
        QCOMPARE(user({QStringLiteral("add"), QStringLiteral("主管二"), QStringLiteral("--right"), QStringLiteral("2")}, "Second22\n").code, 0);
        QCOMPARE(user({QStringLiteral("del"), QStringLiteral("post")}).code, 0);
        QCOMPARE(user({QStringLiteral("del"), QStringLiteral("1")}).code, 0);
        // By now 主管二 is the one user left. The refusal gives 1, names the user, and the list below
        // shows that the row survived.
        const Run refused = user({QStringLiteral("del"), QStringLiteral("主管二")});
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("主管二 是最後一位主管")), qPrintable(refused.err));
        QCOMPARE(user({QStringLiteral("list")}).out, QStringLiteral("主管二\t2\n"));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("code"); // 1 refused by the user table's rules, 2 a command line refused
        QTest::newRow("quote in the password") << QStringList{QStringLiteral("passwd"), QStringLiteral("post")} << QByteArray("a'b12\n") << 1;
        QTest::newRow("empty password") << QStringList{QStringLiteral("passwd"), QStringLiteral("post")} << QByteArray("\n") << 1;
        // Input that ends at once, as against the row above, where a line arrives but is empty.
        // Both are refused with 1.
        QTest::newRow("no input") << QStringList{QStringLiteral("passwd"), QStringLiteral("post")} << QByteArray() << 1;
        QTest::newRow("unknown user") << QStringList{QStringLiteral("passwd"), QStringLiteral("nobody")} << QByteArray("Good1234\n") << 1;
        QTest::newRow("delete unknown") << QStringList{QStringLiteral("del"), QStringLiteral("nobody")} << QByteArray() << 1;
        QTest::newRow("delete the last supervisor") << QStringList{QStringLiteral("del"), QStringLiteral("post")} << QByteArray() << 1;
        QTest::newRow("add existing") << QStringList{QStringLiteral("add"), QStringLiteral("post"), QStringLiteral("--right"), QStringLiteral("1")}
                                      << QByteArray("Good1234\n") << 1;
        QTest::newRow("add without right") << QStringList{QStringLiteral("add"), QStringLiteral("x")} << QByteArray("Good1234\n") << 2;
        // Just above the range: 0, 1 and 2 are accepted elsewhere in these tests. The password is
        // acceptable, so the right alone causes the 2.
        QTest::newRow("right out of range") << QStringList{QStringLiteral("add"), QStringLiteral("x"), QStringLiteral("--right"), QStringLiteral("3")}
                                            << QByteArray("Good1234\n") << 2;
        QTest::newRow("unknown subcommand") << QStringList{QStringLiteral("rename"), QStringLiteral("x")} << QByteArray() << 2;
        // Short12 is one character under the eight of passwords accepted above, such as Fresh424.
        QTest::newRow("seven characters") << QStringList{QStringLiteral("passwd"), QStringLiteral("post")} << QByteArray("Short12\n") << 1;
        QTest::newRow("not UTF-8") << QStringList{QStringLiteral("passwd"), QStringLiteral("post")}
                                   << QByteArray("Pass\xff\xfe1234\n") << 1;
        // E4 opens a three-byte UTF-8 sequence, but after B8 comes P, so the sequence is cut
        // short.
        QTest::newRow("not UTF-8, new user") << QStringList{QStringLiteral("add"), QStringLiteral("x"), QStringLiteral("--right"),
                                                            QStringLiteral("1")}
                                             << QByteArray("\xe4\xb8Pass1234\n") << 1;
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, code);
        // Static, so the rows share one database: the first row to run creates it, and later ones
        // find Veldrin.db and skip init.
        static QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("DB"));
        if (!QFile::exists(folder + QStringLiteral("/Veldrin.db")))
            QCOMPARE(cli({QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--folder"), folder}, home.path()).code, 0);
        const Run r = cli(QStringList{QStringLiteral("user")} + args + QStringList{QStringLiteral("--folder"), folder},
                          home.path(), input);
        QCOMPARE(r.code, code);
        QVERIFY(r.err.startsWith(QStringLiteral("veldrin-cli: ")));
        // Exactly one line break: a refusal is a single line, without usage text after it.
        QCOMPARE(r.err.count(u'\n'), 1);
        // The built-in users are untouched by every refusal.
        const Run list = cli({QStringLiteral("user"), QStringLiteral("list"), QStringLiteral("--folder"), folder}, home.path());
        QCOMPARE(list.out, QStringLiteral("1\t1\npost\t2\n"));
    }

    // Ctrl-C at the hidden password prompt ends the command with the
    // terminal as it was: typing shows again.
    void interruptAtThePasswordPromptRestoresTheTerminal()
    {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("DB"));
        QCOMPARE(cli({QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--folder"), folder}, home.path()).code, 0);
        // Everything the child needs is made before the fork.
        const QByteArray cliPath = QByteArrayLiteral(VELDRIN_CLI);
        // Kept in a named variable because argv below stores a bare pointer into its bytes.
        const QByteArray folderArg = folder.toLocal8Bit();
        // execve replaces the whole environment, so the child sees these three entries and
        // whichever of the four below are set.
        QList<QByteArray> env{"APPDATA=" + home.path().toLocal8Bit(), "QT_QPA_PLATFORM=offscreen", "LANG=C.UTF-8"};
        for (const char *keep : {"PATH", "HOME", "TMPDIR", "XDG_RUNTIME_DIR"})
            if (qEnvironmentVariableIsSet(keep))
                env << QByteArray(keep) + '=' + qgetenv(keep);
        // Points into the byte arrays of env, which must not change from here until execve; the
        // closing null marks the end of the list.
        std::vector<char *> envp;
        for (QByteArray &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const char *argv[] = {cliPath.constData(), "user", "passwd", "post", "--folder", folderArg.constData(), nullptr};
        int master = -1;
        // The child gets the new terminal as its controlling terminal and standard streams; the
        // parent keeps the master side.
        const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        QVERIFY(pid >= 0);
        if (pid == 0) {
            execve(argv[0], const_cast<char *const *>(argv), envp.data());
            // Reached if execve fails. _exit leaves without running the exit handlers copied from
            // the test process.
            _exit(127);
        }
        // Wait for the prompt, then press Ctrl-C.
        QByteArray seen;
        QElapsedTimer t;
        t.start();
        // The prompt may arrive in pieces, so the bytes are collected and searched as a whole.
        // poll returns after at most 100 ms, which lets the 30 second limit take effect on a
        // silent child.
        while (!seen.contains(QStringLiteral("密碼").toUtf8()) && t.elapsed() < 30000) {
            pollfd pfd{master, POLLIN, 0};
            if (poll(&pfd, 1, 100) > 0) {
                char buf[256];
                const ssize_t n = read(master, buf, sizeof buf);
                if (n <= 0)
                    break;
                seen.append(buf, n);
            }
        }
        QVERIFY2(seen.contains(QStringLiteral("密碼").toUtf8()), seen.constData());
        termios hidden{};
        // On Linux the master side reports the settings of the terminal the child uses.
        QVERIFY(tcgetattr(master, &hidden) == 0);
        QVERIFY(!(hidden.c_lflag & ECHO)); // the typing is hidden now
        // Byte 3 is what Ctrl-C types; the terminal turns it into SIGINT for the foreground
        // process group.
        QCOMPARE(write(master, "\x03", 1), ssize_t(1));
        int status = 0;
        // Waiting first ensures that the settings are read after the child has finished with the
        // terminal.
        QCOMPARE(waitpid(pid, &status, 0), pid);
        // The child must die of SIGINT itself; an ordinary exit with some code would fail here.
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
        termios after{};
        QVERIFY(tcgetattr(master, &after) == 0);
        ::close(master);
        QVERIFY2(after.c_lflag & ECHO, "the terminal was left without echo");
    }
};

VELDRIN_TEST(TestCliUser)

#include "test_cli_user.moc"
