// The address parser and the postal-code lookup on mutated addresses: a few
// thousand inputs from the seeds in tests/data/fuzz/address (the libFuzzer
// target in tests/fuzz runs the same body without bound).
#include "support/test_main.h"

#include "fuzz/fuzz_bodies.h"

#include "core/address/zip_database.h"
#include "core/address/zip_lookup.h"

#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;

class TestAddressFuzz : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mutatedAddressesNeitherCrashNorGiveMalformedCodes()
    {
        QTemporaryDir dir;
        address::createDeliveredZipDatabase(dir.path());
        address::LookUpZIP33xe4 lookup(dir.path());
        const QString problem = fuzz::runBounded(QStringLiteral(VELDRIN_TEST_DATA "/fuzz/address"), fuzz::addressTokens(), 3000,
                                                 20240501, [&](const QByteArray &in) { return fuzz::addressInput(in, &lookup); });
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};
VELDRIN_TEST(TestAddressFuzz)

#include "test_fuzz_address.moc"
