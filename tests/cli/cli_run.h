#pragma once
// Runs veldrin-cli from the tests: its exit code (-1 when it crashed or did
// not finish in time), standard output and standard error.
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <utility>

namespace veldrin::test {

struct CliRun {
    int code = -1;
    QString out;
    QString err;
};

// env: entries added to this process's environment; input: given on standard input.
inline CliRun runCli(const QStringList &args, const QList<std::pair<QString, QString>> &env = {},
                     const QByteArray &input = {}, int timeoutMs = 60000)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : env)
        e.insert(name, value);
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(VELDRIN_CLI), args);
    p.write(input);
    p.closeWriteChannel();
    CliRun r;
    if (!p.waitForFinished(timeoutMs))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace veldrin::test
