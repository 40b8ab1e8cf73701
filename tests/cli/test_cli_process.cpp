// The programs as processes: veldrin-cli makes its own private runtime
// folder when none is set and removes it again; the benchmark programs end
// cleanly and leave no temporary folder behind.
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

struct Finished {
    int code = -1; // -1: crashed or did not finish
    QString err;
};

// runtime: XDG_RUNTIME_DIR, or unset when empty.
Finished run(const QString &program, const QStringList &args, const QString &tmp, const QString &runtime = {},
             int timeoutMs = 300000)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty())
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    e.insert(QStringLiteral("TMPDIR"), tmp);
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(e);
    p.start(program, args);
    Finished f;
    if (!p.waitForFinished(timeoutMs))
        return f;
    f.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    f.err = QString::fromUtf8(p.readAllStandardError());
    return f;
}

} // namespace

class TestCliProcess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runtimeFolderIsPrivateAndRemoved()
    {
        QTemporaryDir tmp;
        // The name an earlier version used: the same for every run, so anyone
        // could have made it beforehand.
        const QString fixed = QDir::tempPath() + QStringLiteral("/veldrin-runtime-%1").arg(getuid());
        const bool fixedBefore = QFileInfo::exists(fixed);
        const Finished f = run(QStringLiteral(VELDRIN_CLI), {QStringLiteral("--version")}, tmp.path());
        QCOMPARE(f.code, 0);
        QVERIFY2(f.err.isEmpty(), qPrintable(f.err));
        QVERIFY2(QDir(tmp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), "the runtime folder was left behind");
        if (!fixedBefore)
            QVERIFY2(!QFileInfo::exists(fixed), qPrintable(fixed));
    }

    void benchmarksEndCleanly_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("filter");
        QTest::newRow("bench_load_postings") << "bench_load_postings" << "loadDay/10000";
        QTest::newRow("bench_workspace") << "bench_workspace" << "BM_SwitchColumnTabs";
    }
    void benchmarksEndCleanly()
    {
        QFETCH(QString, program);
        QFETCH(QString, filter);
        const QString path = QStringLiteral(VELDRIN_BENCH_DIR "/") + program;
        if (!QFileInfo(path).isExecutable())
            QSKIP("the benchmarks are not built (Google Benchmark missing)");
        QTemporaryDir tmp, runtime; // Qt's runtime folder is not the benchmark's to clean
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const Finished f = run(path, {QStringLiteral("--benchmark_filter=") + filter, QStringLiteral("--benchmark_min_time=0.01"),
                                      QStringLiteral("--benchmark_repetitions=1")},
                               tmp.path(), runtime.path());
        QVERIFY2(f.code == 0, qPrintable(f.err.right(500)));
        const QStringList left = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    }
};
VELDRIN_TEST(TestCliProcess)

#include "test_cli_process.moc"
