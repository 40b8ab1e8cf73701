#include "support/test_main.h"

#include "core/common/csv.h"

#include <QTest>

using namespace veldrin;

class TestCsv : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void quotedFieldsLineEndsAndBom()
    {
        const auto rows = parseCsvUtf8(QByteArray("\xEF\xBB\xBF" "a,b,c\r\n\"x, y\",\"say \"\"hi\"\"\",\n1,,3\n\"two\nlines\",z,\n"));
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0], (QStringList{"a", "b", "c"}));
        QCOMPARE(rows[1], (QStringList{"x, y", "say \"hi\"", ""}));
        QCOMPARE(rows[2], (QStringList{"1", "", "3"}));
        QCOMPARE(rows[3], (QStringList{"two\nlines", "z", ""}));
    }
    void fieldsRoundTrip()
    {
        const QStringList values{QStringLiteral("台北市, 中正區"), QStringLiteral("他說\"好\""), QStringLiteral("plain")};
        QStringList written;
        for (const QString &v : values)
            written << csvField(v);
        QCOMPARE(parseCsv(written.join(u',')).first(), values);
    }
};
VELDRIN_TEST(TestCsv)

#include "test_csv.moc"
