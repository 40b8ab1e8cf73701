// veldrin-cli user list | add NAME --right N | passwd NAME | del NAME  [--folder DIR | --connection CONN]
// Passwords are read from standard input (one line), never from the command
// line, where other users of the machine could see them.
#include "cli.h"

#include "core/data/database_files.h"
#include "core/shell/users.h"

#include <QDir>
#include <QFileInfo>

#include <QStringDecoder>

#include <csignal>
#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

using namespace veldrin;

namespace {

// One line of standard input as UTF-8. Bytes that are not UTF-8 are
// refused: folded into U+FFFD they would make a password nobody can type again.
std::optional<QString> readLine()
{
    std::string line;
    int c;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(char(c));
    }
    if (!any)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(QByteArrayView(line.data(), qsizetype(line.size())));
    if (utf8.hasError())
        throw UserError(QStringLiteral("密碼不是有效的 UTF-8 文字"));
    return text;
}

// The terminal's settings while the typing is hidden, put back however the
// prompt ends: normally, or by Ctrl-C, Ctrl-Backslash, a hang-up or a kill request.
termios g_savedTerminal{};
volatile std::sig_atomic_t g_terminalChanged = 0;

void restoreTerminalAndDie(int sig)
{
    if (g_terminalChanged)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    static const char newline = '\n';
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, &newline, 1);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

class HiddenTyping {
public:
    HiddenTyping()
    {
        if (tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0)
            return;
        for (int sig : kSignals)
            m_old.push_back(std::signal(sig, restoreTerminalAndDie));
        termios quiet = g_savedTerminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        g_terminalChanged = 1;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~HiddenTyping()
    {
        if (!g_terminalChanged)
            return;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        g_terminalChanged = 0;
        for (size_t i = 0; i < m_old.size(); ++i)
            std::signal(kSignals[i], m_old[i]);
    }

private:
    static constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
    std::vector<void (*)(int)> m_old;
};

} // namespace

namespace veldrin::cli {

// One line of standard input; on a terminal the typing is not echoed and the
// password is asked twice.
std::optional<QString> readPassword()
{
    if (!isatty(STDIN_FILENO))
        return readLine();
    std::optional<QString> first, second;
    {
        const HiddenTyping hidden;
        std::fputs("密碼: ", stderr);
        first = readLine();
        std::fputs("\n再輸入一次: ", stderr);
        second = readLine();
        std::fputs("\n", stderr);
    }
    if (!first || !second)
        return std::nullopt;
    if (*first != *second)
        throw UserError(QStringLiteral("兩次輸入的密碼不同"));
    return first;
}

} // namespace veldrin::cli

namespace {

int runUser(const QStringList &argsIn)
{
    QStringList args = argsIn;
    if (args.isEmpty())
        return cli::fail(QStringLiteral("usage: user list | add NAME --right N | passwd NAME | del NAME  [--folder DIR | --connection CONN]"));
    const QString sub = args.takeFirst();
    const cli::MainDatabase where = cli::mainDatabase(args);
    const auto right = cli::takeOption(args, QStringLiteral("--right"));
    where.requireExisting();

    try {
        Database db = where.open(sub == QLatin1String("list"));
        if (sub == QLatin1String("list")) {
            if (!args.isEmpty())
                return cli::fail(QStringLiteral("unexpected argument: %1").arg(args.first()));
            for (const UserRow &u : listUsers(db))
                cli::out(QStringLiteral("%1\t%2").arg(u.name).arg(u.right));
            return 0;
        }
        if (args.size() != 1)
            return cli::fail(QStringLiteral("usage: user %1 NAME").arg(sub));
        const QString name = args.first();
        if (sub == QLatin1String("add")) {
            if (!right)
                return cli::fail(QStringLiteral("user add needs --right 0|1|2"));
            const auto r = cli::toWhole(*right, 0, 2);
            if (!r)
                return cli::fail(QStringLiteral("--right must be 0, 1 or 2: %1").arg(*right));
            if (const QString p = userNameProblem(name); !p.isEmpty())
                return cli::fail(p);
            if (userExists(db, name))
                return cli::fail(QStringLiteral("使用者已存在：%1").arg(name));
            const auto password = cli::readPassword();
            if (!password)
                return cli::fail(QStringLiteral("no password on standard input"));
            addUser(db, name, *password, int(*r));
            cli::out(QStringLiteral("added %1").arg(name));
            return 0;
        }
        if (right)
            return cli::fail(QStringLiteral("--right only goes with user add"));
        if (sub == QLatin1String("passwd")) {
            if (!userExists(db, name))
                return cli::fail(QStringLiteral("使用者不存在：%1").arg(name));
            const auto password = cli::readPassword();
            if (!password)
                return cli::fail(QStringLiteral("no password on standard input"));
            setUserPassword(db, name, *password);
            cli::out(QStringLiteral("password of %1 changed").arg(name));
            return 0;
        }
        if (sub == QLatin1String("del")) {
            deleteUser(db, name);
            cli::out(QStringLiteral("deleted %1").arg(name));
            return 0;
        }
    } catch (const UserError &e) {
        return cli::fail(e.message());
    }
    return cli::fail(QStringLiteral("unknown user command: %1").arg(sub));
}

} // namespace

static cli::Command userCommand("user", "user list | add NAME --right N | passwd NAME | del NAME  [--folder DIR | --connection CONN]", runUser);
