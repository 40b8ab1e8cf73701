#pragma once
// Runs veldrin-cli from the tests: its exit code (-1 when it crashed or did
// not finish in time), standard output and standard error.
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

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

// `count` copies of veldrin-cli with args started at once, APPDATA set to appData.
inline std::vector<std::unique_ptr<QProcess>> startCliAtOnce(int count, const QStringList &args, const QString &appData)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("APPDATA"), appData);
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int i = 0; i < count; ++i) {
        procs.push_back(std::make_unique<QProcess>());
        procs.back()->setProcessEnvironment(e);
        procs.back()->start(QStringLiteral(VELDRIN_CLI), args);
    }
    return procs;
}

} // namespace veldrin::test
