#include "cli.h"
#include "command_line.h"

#include "core/address/zip_database.h"
#include "core/common/console_input.h"
#include "core/common/resources.h"
#include "core/common/shown_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace veldrin::cli {

int fail(const QString &message)
{
    std::fprintf(stderr, "veldrin-cli: %s\n", qUtf8Printable(terminalSafe(message)));
    return Refused;
}

int nothingToDo(const QString &message)
{
    fail(message);
    return NothingToDo;
}

void note(const QString &text)
{
    fail(QStringLiteral("注意：") + text);
}

namespace {
int g_outputErrno = 0; // the first failed write to stdout
}

void outBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) && !g_outputErrno)
        g_outputErrno = errno;
}

void out(const QString &line)
{
    // Stored text may still hold escape sequences from before they were refused.
    outBytes(terminalSafe(line).toUtf8() + '\n');
}

int finishOutput(int code)
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout) && !g_outputErrno)
        return code;
    const int err = !flushed && errno ? errno : g_outputErrno;
    fail(QStringLiteral("無法寫入標準輸出：%1")
             .arg(err ? QString::fromLocal8Bit(std::strerror(err)) : QStringLiteral("write error")));
    return code != Done ? code : Refused;
}

std::optional<qint64> toWhole(const QString &text, qint64 min, qint64 max)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t.at(i) == u'-' || t.at(i) == u'+'))
        ++i;
    if (i == t.size())
        return std::nullopt;
    for (qsizetype k = i; k < t.size(); ++k)
        if (t.at(k) < u'0' || t.at(k) > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok); // false on overflow
    if (!ok || v < min || v > max)
        return std::nullopt;
    return v;
}

std::optional<int> toInt(const QString &text)
{
    const auto v = toWhole(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return v ? std::optional<int>(int(*v)) : std::nullopt;
}

std::optional<QString> toDigits(const QString &text, int count)
{
    const QString t = text.trimmed();
    if (t.size() != count)
        return std::nullopt;
    for (const QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return t;
}

std::optional<QDate> toDate(const QString &text)
{
    // QDate's own ISO reading also takes "2024/03/05" and "2024-03-05T99:99".
    if (text.size() != 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return std::nullopt;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return std::nullopt;
    const QDate d(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

std::optional<QString> readPassword()
{
    const QString what = QStringLiteral("密碼");
    if (!console::inputIsTerminal())
        return console::readLine(what);
    const auto first = console::readSecret(QStringLiteral("密碼"), what);
    if (!first)
        return std::nullopt;
    const auto second = console::readSecret(QStringLiteral("再輸入一次"), what);
    if (!second)
        return std::nullopt;
    if (*first != *second)
        throw console::InputError(QStringLiteral("兩次輸入的密碼不同"));
    return first;
}

} // namespace veldrin::cli

int main(int argc, char **argv)
{
    // No display is needed: fonts and painting work on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt warns on stderr without a runtime folder; stderr is for our errors
    // only. A fresh private one (mkdtemp makes it 0700 under a name nobody
    // can guess or plant beforehand), removed again at the end.
    struct RuntimeDir {
        QByteArray path;
        ~RuntimeDir()
        {
            if (!path.isEmpty())
                QDir(QString::fromLocal8Bit(path)).removeRecursively();
        }
    } runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QByteArray base = qgetenv("TMPDIR");
        if (base.isEmpty() || !QFileInfo(QString::fromLocal8Bit(base)).isDir())
            base = "/tmp";
        QByteArray pattern = base + "/veldrin-runtime-XXXXXX";
        if (mkdtemp(pattern.data())) {
            runtimeDir.path = pattern;
            qputenv("XDG_RUNTIME_DIR", pattern);
        }
    }
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veldrin-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELDRIN_VERSION));
    veldrin::initResources();
    veldrin::installZipDatabaseMaker(veldrin::address::zipDatabaseMaker());

    QStringList args = QCoreApplication::arguments().mid(1);
    // What comes before the command word: the program's own options.
    bool yes = false;
    while (!args.isEmpty() && args.first().startsWith(u'-')) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--yes")) {
            yes = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            veldrin::cli::out(veldrin::cli::table::programHelp());
            return veldrin::cli::finishOutput(veldrin::cli::Done);
        } else if (a == QLatin1String("--version")) {
            veldrin::cli::out(QStringLiteral("veldrin-cli %1").arg(QStringLiteral(VELDRIN_VERSION)));
            return veldrin::cli::finishOutput(veldrin::cli::Done);
        } else if (a == QLatin1String("--list-commands")) {
            veldrin::cli::out(veldrin::cli::table::commandListing());
            return veldrin::cli::finishOutput(veldrin::cli::Done);
        } else {
            std::fprintf(stderr, "veldrin-cli: unknown option: %s (veldrin-cli --help lists the commands)\n",
                         qUtf8Printable(veldrin::terminalSafe(a)));
            return veldrin::cli::UsageFault;
        }
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "veldrin-cli: a command is needed (veldrin-cli --help lists them)\n");
        return veldrin::cli::UsageFault;
    }
    return veldrin::cli::finishOutput(veldrin::cli::table::run(args, yes));
}
