#include "support/test_main.h"

#include "core/address/zip_database.h"
#include "core/address/zip_lookup.h"
#include "core/address/zip_samples.h"
#include "core/common/resources.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;
using namespace veldrin::address;

// Addresses written the way people type them (台/臺, 1段/一段/１段, 之/-, lanes
// and alleys in digits or numerals, 廿/卅/卌, floors with 之, basements and
// rooms, floors of buildings whose codes depend on them, building names,
// notes and names after the address, old codes in front, the county and
// district fields of a shop export before the address line, no county, no
// district, a district without its ending before a road beginning with one,
// former counties, abbreviations, villages, variant characters of both
// editions, Unicode blanks, full-width forms, slips of the keyboard), made
// from rows of the post office's tables; the lookup must give the table's
// code, or the three digits the places written leave open. The full report is
// printed; `veldrin-cli zip accuracy` prints it too.
class TestZipAccuracy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initResources(); }

    void sameSeedSameSample()
    {
        const auto scopes = compileDeliveryScopes(readDeliveryScopes(dataFile(deliveredScopeTable())));
        const auto a = makeSampleAddresses(scopes, 200, 7);
        const auto b = makeSampleAddresses(scopes, 200, 7);
        QCOMPARE(int(a.size()), 200);
        for (size_t i = 0; i < a.size(); ++i) {
            QCOMPARE(a[i].text, b[i].text);
            QCOMPARE(a[i].expected, b[i].expected);
            QVERIFY(!a[i].expected.isEmpty());
        }
    }

    void lookupFindsTheTablesCode_data()
    {
        QTest::addColumn<QString>("edition");
        QTest::addColumn<double>("overall");
        QTest::addColumn<double>("wholeRoad");
        QTest::addColumn<double>("placeable");
        // Every address counts, also those naming a district (區) without its
        // city; the addresses that name their city are held to the stricter
        // share as well.
        QTest::newRow("3+3 2021-02") << QStringLiteral("3+3") << 0.995 << 0.99 << 0.995;
        QTest::newRow("3+2 2023-08") << QStringLiteral("3+2") << 0.995 << 0.99 << 0.995;
    }
    void lookupFindsTheTablesCode()
    {
        QFETCH(QString, edition);
        QFETCH(double, overall);
        QFETCH(double, wholeRoad);
        QFETCH(double, placeable);
        QByteArray csv;
        if (edition == QLatin1String("3+3")) {
            csv = dataFile(deliveredScopeTable());
        } else {
            QFile f(QStringLiteral(VELDRIN_TEST_DATA "/zip32-delivery-scopes-2023-08.csv"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            csv = f.readAll();
        }
        QTemporaryDir dir;
        buildZipDatabase(dir.filePath(zipDatabaseFileName()), csv);
        const auto scopes = compileDeliveryScopes(readDeliveryScopes(csv));
        const auto samples = makeSampleAddresses(scopes, 5000);
        LookUpZIP33xe4 zip(dir.path());
        const AccuracyReport r = measureAccuracy(zip, scopes, samples);
        qInfo().noquote() << edition + u'\n' + r.text();
        QCOMPARE(r.total, 5000);
        QVERIFY2(r.share() >= overall, qPrintable(QString::number(r.share())));
        QVERIFY2(r.wholeRoadShare() >= wholeRoad, qPrintable(QString::number(r.wholeRoadShare())));
        QVERIFY2(r.placeableShare() >= placeable, qPrintable(QString::number(r.placeableShare())));
        QVERIFY2(r.placeableWholeRoadShare() >= placeable, qPrintable(QString::number(r.placeableWholeRoadShare())));
        // every way of writing, among those used often enough to be measured
        QString weakest;
        const double share = r.weakestForm(100, &weakest);
        QVERIFY2(share >= 0.99, qPrintable(weakest + u' ' + QString::number(share)));
        QVERIFY(r.byForm.size() >= 30);
        // a wrong full code sends the parcel to the wrong office: rarer than 1 in 1,000 in every way of writing
        QString worst;
        const double wrong = r.worstWrongForm(&worst);
        QVERIFY2(wrong <= 0.001, qPrintable(worst + u' ' + QString::number(wrong)));
        // the causes that few scopes have are in the set often enough to be measured
        for (const char *form : {"variant characters", "county and district repeated", "廿/卅/卌 numerals", "floor row",
                                 "floor row, no floor written", "district without its ending, road beginning with 鎮/鄉/市",
                                 "building name", "note after"}) {
            const int n = r.byForm.value(QString::fromUtf8(form)).second;
            QVERIFY2(n >= 20, form);
        }
    }
};
VELDRIN_TEST(TestZipAccuracy)

#include "test_zip_accuracy.moc"
