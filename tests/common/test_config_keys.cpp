#include "support/test_main.h"

#include "core/common/config_keys.h"

#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;

class TestConfigKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void missingFileGivesEveryDefault()
    {
        QTemporaryDir dir;
        const IniFile ini(dir.filePath(QStringLiteral("Config.ini")));
        QCOMPARE(config::ReceiptFormat.read(ini), 1);
        QCOMPARE(config::WordMergeClass.read(ini), QStringLiteral("21"));
        QCOMPARE(config::NewPostalEMSType.read(ini), 2);
        QCOMPARE(config::New2X2.read(ini), true);
        QCOMPARE(config::ReceivePayType.read(ini), 1);
        QCOMPARE(config::MailPort.read(ini), QStringLiteral("25"));
        QCOMPARE(config::EzPostTimeout.read(ini), 30);
        QCOMPARE(config::Payee24Code.read(ini), false);
        QVERIFY(config::DatabasePath.read(ini).isEmpty());
    }

    void nonZeroReadsTrueAndBadIntegersReadDefault()
    {
        QTemporaryDir dir;
        IniFile ini(dir.filePath(QStringLiteral("Config.ini")));
        ini.writeString(QStringLiteral("Restrict"), QStringLiteral("ReceivePay"), QStringLiteral("7"));
        ini.writeString(QStringLiteral("EZPost"), QStringLiteral("逾時秒數"), QStringLiteral("3O"));
        QCOMPARE(config::ReceivePay.read(ini), true);
        QCOMPARE(config::EzPostTimeout.read(ini), 30);
        QVERIFY(config::ReceiptFormat.write(ini, 3));
        QCOMPARE(config::ReceiptFormat.read(IniFile(ini.path())), 3);
    }
};
VELDRIN_TEST(TestConfigKeys)

#include "test_config_keys.moc"
