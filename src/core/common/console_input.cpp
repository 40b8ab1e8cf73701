/*
 * Reads lines, secrets and yes/no answers from standard input or the terminal. rawLine() collects
 * the bytes; readLine() and readSecret() pass them through utf8Line(), while askOnTerminal() takes
 * them raw. While a secret is typed, HiddenTyping switches echo off and shares the saved settings
 * and a flag with a signal handler through globals, so only one such object may exist at a time.
 */
#include "console_input.h"

#include "shown_text.h"

#include <QStringDecoder>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace veldrin::console {

namespace {

// Bytes up to the line feed; nullopt at the end of input.
std::optional<std::string> rawLine(std::FILE *in)
{
    std::string line;
    int c;
    // Tells an empty line (a lone line feed gives "") from the end of input (nullopt). A last line
    // without a line feed still counts.
    bool any = false;
    while ((c = std::fgetc(in)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(char(c));
    }
    if (!any)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::optional<QString> utf8Line(std::FILE *in, const QString &what)
{
    const auto line = rawLine(in);
    if (!line)
        return std::nullopt;
    // Stateless: a character cut off at the end of the line counts as an error instead of being
    // held for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(QByteArrayView(line->data(), qsizetype(line->size())));
    if (utf8.hasError())
        throw InputError(QStringLiteral("%1不是有效的 UTF-8 文字").arg(what));
    return text;
}

// The terminal's settings while the typing is hidden, put back however the
// prompt ends: normally, or by Ctrl-C, Ctrl-Backslash, a hang-up or a kill request.
termios g_savedTerminal{};
volatile std::sig_atomic_t g_terminalChanged = 0;

// Runs as a signal handler, so it keeps to calls POSIX allows there. Raising the signal again with
// its default action lets the parent see which signal ended the program.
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
        // Handlers go in before echo goes off; the other way round, a Ctrl-C in between would
        // leave the terminal silent.
        for (int sig : kSignals)
            m_old.push_back(std::signal(sig, restoreTerminalAndDie));
        termios quiet = g_savedTerminal;
        // Only echo is cleared: line editing and the Ctrl-C key keep working.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        g_terminalChanged = 1;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~HiddenTyping()
    {
        // Still 0 when the settings could not be read; then no handler was installed either.
        if (!g_terminalChanged)
            return;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        g_terminalChanged = 0;
        for (size_t i = 0; i < m_old.size(); ++i)
            std::signal(kSignals[i], m_old[i]);
    }
    HiddenTyping(const HiddenTyping &) = delete;
    HiddenTyping &operator=(const HiddenTyping &) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
    std::vector<void (*)(int)> m_old;
};

} // namespace

bool inputIsTerminal()
{
    return isatty(STDIN_FILENO) == 1;
}

std::optional<QString> readLine(const QString &what)
{
    return utf8Line(stdin, what);
}

std::optional<QString> readSecret(const QString &label, const QString &what)
{
    if (!inputIsTerminal())
        return readLine(what);
    std::optional<QString> line;
    {
        // The inner block ends the hiding before the return, and also when readLine() throws.
        const HiddenTyping hidden;
        std::fprintf(stderr, "%s: ", qUtf8Printable(terminalSafe(label)));
        std::fflush(stderr);
        line = readLine(what);
        std::fputs("\n", stderr);
    }
    return line;
}

std::optional<bool> askOnTerminal(const QString &question)
{
    if (!inputIsTerminal())
        return std::nullopt;
    // The terminal itself, so that the question shows even when standard
    // error goes to a file.
    std::FILE *tty = nullptr;
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0)
        tty = ::fdopen(fd, "r+");
    std::FILE *in = tty ? tty : stdin;
    std::FILE *out = tty ? tty : stderr;
    std::fprintf(out, "%s (y/N) ", qUtf8Printable(terminalSafe(question)));
    std::fflush(out);
    // Raw bytes, so that an answer that is not UTF-8 counts as No instead of throwing.
    const auto line = rawLine(in);
    if (!line) // Ctrl-D: the next message on a line of its own
        std::fputs("\n", out);
    // fclose() closes fd too; it is closed by hand only when fdopen() failed.
    if (tty)
        std::fclose(tty);
    else if (fd >= 0)
        ::close(fd);
    if (!line)
        return false;
    const QString answer = QString::fromUtf8(line->data(), qsizetype(line->size())).trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes") || answer == QStringLiteral("是");
}

} // namespace veldrin::console
