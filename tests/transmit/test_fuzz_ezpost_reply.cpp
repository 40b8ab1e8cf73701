// The EZPost reply reader on mutated replies from the seeds in
// tests/data/fuzz/ezpost_reply; the libFuzzer target in tests/fuzz runs the
// same body without bound.
#include "support/test_main.h"

#include "fuzz/fuzz_bodies.h"

#include <QTest>

using namespace veldrin;

class TestEZPostReplyFuzz : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mutatedRepliesAreReadSafely()
    {
        const QString problem = fuzz::runBounded(QStringLiteral(VELDRIN_TEST_DATA "/fuzz/ezpost_reply"), fuzz::jsonTokens(), 5000,
                                                 20240503, [](const QByteArray &in) { return fuzz::ezpostReplyInput(in); });
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};
VELDRIN_TEST(TestEZPostReplyFuzz)

#include "test_fuzz_ezpost_reply.moc"
