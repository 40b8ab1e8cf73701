// The CSV reader (and the delivery-scope reader over the same bytes) on
// mutated files from the seeds in tests/data/fuzz/csv; the libFuzzer target
// in tests/fuzz runs the same body without bound.
#include "support/test_main.h"

#include "fuzz/fuzz_bodies.h"

#include <QTest>

using namespace veldrin;

class TestCsvFuzz : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mutatedFilesReadBackTheSame()
    {
        const QString problem = fuzz::runBounded(QStringLiteral(VELDRIN_TEST_DATA "/fuzz/csv"), fuzz::csvTokens(), 5000, 20240502,
                                                 [](const QByteArray &in) { return fuzz::csvInput(in); });
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};
VELDRIN_TEST(TestCsvFuzz)

#include "test_fuzz_csv.moc"
