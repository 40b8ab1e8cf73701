#include "support/test_main.h"

#include "core/data/record_rules.h"

#include <QSet>
#include <QTest>

using namespace veldrin;

class TestRecordRuleHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void increment_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("next");
        QTest::newRow("first sender") << QString() << QStringLiteral("A00") << QStringLiteral("A01");
        QTest::newRow("first recipient") << QString() << QStringLiteral("A0000") << QStringLiteral("A0001");
        QTest::newRow("X12") << QStringLiteral("X12") << QStringLiteral("A0000") << QStringLiteral("X13");
        QTest::newRow("A0123") << QStringLiteral("A0123") << QStringLiteral("A0000") << QStringLiteral("A0124");
        QTest::newRow("carry") << QStringLiteral("B0199") << QStringLiteral("A0000") << QStringLiteral("B0200");
        QTest::newRow("wraps in its width") << QStringLiteral("A99") << QStringLiteral("A00") << QStringLiteral("A00");
        QTest::newRow("digits only") << QStringLiteral("0099") << QStringLiteral("A0000") << QStringLiteral("0100");
        QTest::newRow("digits inside") << QStringLiteral("A1B2") << QStringLiteral("A0000") << QStringLiteral("A1B3");
        QTest::newRow("no trailing digits") << QStringLiteral("ABC") << QStringLiteral("A0000") << QString();
        QTest::newRow("wide tail") << QStringLiteral("C12345678901234567899") << QStringLiteral("A0000")
                                   << QStringLiteral("C12345678901234567900");
        QTest::newRow("full-width digit is not a digit") << QStringLiteral("A１") << QStringLiteral("A0000") << QString();
    }
    void increment()
    {
        QFETCH(QString, last);
        QFETCH(QString, start);
        QFETCH(QString, next);
        QCOMPARE(incrementCode(last, start), next);
    }

    void neverADuplicate()
    {
        const QSet<QString> used = {QStringLiteral("A00"), QStringLiteral("A01"), QStringLiteral("A03")};
        const auto inUse = [&](const QString &c) { return used.contains(c); };
        QCOMPARE(nextFreeCode(QStringLiteral("A99"), QStringLiteral("A00"), inUse), QStringLiteral("A02"));
        QCOMPARE(nextFreeCode(QStringLiteral("A02"), QStringLiteral("A00"), inUse), QStringLiteral("A04"));
        QCOMPARE(nextFreeCode(QStringLiteral("ABC"), QStringLiteral("A00"), inUse), QString());
        // Every code of the width taken: no code rather than a duplicate.
        QCOMPARE(nextFreeCode(QStringLiteral("Z5"), QStringLiteral("A0"), [](const QString &) { return true; }), QString());
    }

    void codedTexts_data()
    {
        QTest::addColumn<int>("table"); // 0 mail kind, 1 arrival time, 2 envelope format
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("kind 0") << 0 << QVariant(0) << QStringLiteral("掛號包裹");
        QTest::newRow("kind 2") << 0 << QVariant(2) << QStringLiteral("代收貨款郵件");
        QTest::newRow("kind 11") << 0 << QVariant(11) << QStringLiteral("國際e小包");
        QTest::newRow("kind 12 shows nothing") << 0 << QVariant(12) << QString();
        QTest::newRow("kind null shows nothing") << 0 << QVariant() << QString();
        QTest::newRow("arrival 0") << 1 << QVariant(0) << QStringLiteral("不指定");
        QTest::newRow("arrival 3") << 1 << QVariant(3) << QStringLiteral("晚上");
        QTest::newRow("arrival 4") << 1 << QVariant(4) << QString();
        QTest::newRow("format 1") << 2 << QVariant(1) << QStringLiteral("1頁1筆");
        QTest::newRow("format 33") << 2 << QVariant(33) << QStringLiteral("1頁33筆");
        QTest::newRow("format 5") << 2 << QVariant(5) << QString();
    }
    void codedTexts()
    {
        QFETCH(int, table);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        const QVector<CodedText> *tables[] = {&mailKindTexts(), &arrivalTimeTexts(), &envelopeFormatTexts()};
        QCOMPARE(codedText(*tables[table], value), text);
        if (!text.isEmpty())
            QCOMPARE(codedValue(*tables[table], text), std::optional<int>(value.toInt()));
        QCOMPARE(codedValue(*tables[table], QStringLiteral("其他文字")), std::nullopt);
    }

    void kindCodeFollowsClass()
    {
        const QStringList expected = {QStringLiteral("78"), QStringLiteral("58"), QStringLiteral("74"), QStringLiteral("18"),
                                      QStringLiteral("18"), QStringLiteral("28"), QStringLiteral("28")};
        for (int k = 0; k < 7; ++k)
            QCOMPARE(kindCodeOfClass(k), expected[k]);
        QVERIFY(kindCodeOfClass(7).isEmpty());
        QVERIFY(kindCodeOfClass(-1).isEmpty());
    }

    void stagingPostalCodeFlag_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("flag");
        QTest::newRow("three digits known") << QStringLiteral("104") << false;
        QTest::newRow("six digits known") << QStringLiteral("104001") << false;
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("zeros") << QStringLiteral("00000") << true;
        QTest::newRow("unknown district") << QStringLiteral("999") << true;
        QTest::newRow("five digits") << QStringLiteral("10400") << true;
        QTest::newRow("four digits") << QStringLiteral("1040") << true;
    }
    void stagingPostalCodeFlag()
    {
        QFETCH(QString, code);
        QFETCH(bool, flag);
        QCOMPARE(postalCodeNeedsLookup(code, [](const QString &z) { return z == QLatin1String("104"); }), flag);
    }
};

VELDRIN_TEST(TestRecordRuleHelpers)

#include "test_record_rules.moc"
