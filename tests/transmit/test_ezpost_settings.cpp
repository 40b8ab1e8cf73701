// EZPost settings (user and system files) and the signature self-test.
#include "support/test_main.h"

#include "core/common/ini_file.h"
#include "core/common/secret_memory.h"
#include "core/transmit/ezpost_settings.h"
#include "core/transmit/mail.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace veldrin;
using namespace veldrin::transmit;

namespace {
bool ownerOnly(const QString &path)
{
    const QFileDevice::Permissions p = QFile::permissions(path);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return (p & others) == 0 && (p & QFileDevice::ReadOwner) && (p & QFileDevice::WriteOwner);
}

const QString kAllOk = QStringLiteral(
    "[OK] SHA-256(\"abc\")\r\n"
    "[OK] SHA-256 雙區塊向量\r\n"
    "[OK] HMAC-SHA256 RFC 4231 #2\r\n"
    "[OK] Base64 RFC 4648\r\n"
    "[OK] 規格書 4.2 範例 ctext 重組\r\n"
    "[OK] 規格書 4.2 範例簽章 X-SignData\r\n"
    "[OK] X-ClientId 編碼（去全部連字號）\r\n"
    "[OK] 回覆 JSON 解析\r\n"
    "全部通過：簽章實作與規格書範例一致。");
} // namespace

class TestEZPostSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void saveRemovesObsoleteKeys_data()
    {
        QTest::addColumn<QString>("timeout");
        QTest::addColumn<int>("expected");
        QTest::newRow("existing 60 kept") << "60" << 60;
        QTest::newRow("missing gets 30") << "" << 30;
    }
    void saveRemovesObsoleteKeys()
    {
        QFETCH(QString, timeout);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Config.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray text = QStringLiteral("[EZPost]\n主機=https://old\n路徑前綴=/x\n傳輸方式=Indy\nCLIENT_ID=id\n"
                                         "CLIENT_SECRET=leftover\n會員帳號=old\n").toUtf8();
        if (!timeout.isEmpty())
            text += "逾時秒數=" + timeout.toUtf8() + "\n";
        f.write(text);
        f.close();
        IniFile ini(path);
        SaveEZPostSettings(ini, QStringLiteral("  M123 \t"));
        const IniFile again(path);
        QCOMPARE(again.keys(QStringLiteral("EZPost")),
                 QStringList({"會員帳號", "逾時秒數", "略過憑證檢查"}));
        QCOMPARE(again.readString(QStringLiteral("EZPost"), QStringLiteral("會員帳號")), QStringLiteral("M123"));
        QCOMPARE(again.readInteger(QStringLiteral("EZPost"), QStringLiteral("逾時秒數")), expected);
        QCOMPARE(again.readString(QStringLiteral("EZPost"), QStringLiteral("略過憑證檢查")), QStringLiteral("0"));
        QFile g(path);
        QVERIFY(g.open(QIODevice::ReadOnly));
        QVERIFY(!g.readAll().contains("leftover"));
    }

    void systemFileIsPrivate()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sub/EZPost.ini"));
        EZPostSystemSettings missing = loadEZPostSystemSettings(path);
        QVERIFY(missing.Host.isEmpty());
        QVERIFY(missing.ClientSecret.isEmpty());
        QCOMPARE(missing.PathPrefix, QStringLiteral("/ExtPostalServicesAPI"));

        EZPostSystemSettings s;
        s.Host = QStringLiteral("https://ezpost.example");
        s.PathPrefix = QString();
        s.ClientId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
        s.ClientSecret = QStringLiteral("A1B2C3D4-E5F6-4789-9ABC-DEF012345678\r\nInjected=1");
        s.CaFile = QStringLiteral("/etc/extra-ca.pem");
        QVERIFY(saveEZPostSystemSettings(path, s));
        QVERIFY(ownerOnly(path));
        const EZPostSystemSettings back = loadEZPostSystemSettings(path);
        QCOMPARE(back.Host, s.Host);
        QCOMPARE(back.PathPrefix, QString()); // an empty prefix stays empty
        QCOMPARE(back.ClientId, s.ClientId);
        QCOMPARE(back.ClientSecret, QStringLiteral("A1B2C3D4-E5F6-4789-9ABC-DEF012345678Injected=1"));
        QCOMPARE(back.CaFile, s.CaFile);

        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOther | QFileDevice::ReadGroup);
        loadEZPostSystemSettings(path);
        QVERIFY(ownerOnly(path));
    }

    void buildConfig_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("timeout");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("timeoutMs");
        QTest::newRow("no member") << "  " << "" << false << 30000;
        QTest::newRow("default time-out") << " M1 " << "" << true << 30000;
        QTest::newRow("60 s") << "M1" << "60" << true << 60000;
        QTest::newRow("zero falls back") << "M1" << "0" << true << 30000;
        QTest::newRow("text falls back") << "M1" << "abc" << true << 30000;
    }
    void buildConfig()
    {
        QFETCH(QString, member);
        QFETCH(QString, timeout);
        QFETCH(bool, ok);
        QFETCH(int, timeoutMs);
        QTemporaryDir dir;
        IniFile ini(dir.filePath(QStringLiteral("Config.ini")));
        if (!timeout.isEmpty())
            ini.writeString(QStringLiteral("EZPost"), QStringLiteral("逾時秒數"), timeout);
        EZPostSystemSettings s;
        s.Host = QStringLiteral("https://h");
        s.ClientId = QStringLiteral("I");
        s.ClientSecret = QStringLiteral("S");
        s.CaFile = QStringLiteral("/ca");
        const EZPostConfigBuild b = BuildEZPostConfig(s, ini, member, QStringLiteral(" K9 "));
        QCOMPARE(b.ok, ok);
        if (!ok) {
            QCOMPARE(b.message, QStringLiteral("請先在「基本資料 → 郵寄便(EZPost)上傳設定」填妥會員帳號。"));
            return;
        }
        QCOMPARE(b.config.MemId, QStringLiteral("M1"));
        QCOMPARE(b.config.ContractNo, QStringLiteral("K9"));
        QCOMPARE(b.config.TimeoutMs, timeoutMs);
        QCOMPARE(b.config.Host, s.Host);
        QCOMPARE(b.config.ClientSecret, s.ClientSecret);
        QCOMPARE(b.config.CaFile, s.CaFile);
        QCOMPARE(b.config.PathPrefix, QStringLiteral("/ExtPostalServicesAPI"));
    }

    void configureChecks_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("hostOk");
        QTest::newRow("https") << "https://ezpost.example" << true;
        QTest::newRow("https with port and slash") << "https://ezpost.example:8443/" << true;
        QTest::newRow("http") << "http://ezpost.example" << false;
        QTest::newRow("path") << "https://ezpost.example/api" << false;
        QTest::newRow("user info") << "https://u:p@ezpost.example" << false;
        QTest::newRow("no host") << "https://" << false;
    }
    void configureChecks()
    {
        QFETCH(QString, host);
        QFETCH(bool, hostOk);
        QCOMPARE(checkEZPostHost(host).isEmpty(), hostOk);
        QVERIFY(checkEZPostCredential(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), QStringLiteral("id")).isEmpty());
        QVERIFY(!checkEZPostCredential(QStringLiteral("6F9619FF8B86D011B42D00C04FC964FF"), QStringLiteral("id")).isEmpty());
        QVERIFY(!checkEZPostCredential(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964F\n"), QStringLiteral("id")).isEmpty());
    }
};
VELDRIN_TEST(TestEZPostSettings)

// A process that loaded a secret can no longer be dumped (nor read through
// ptrace). Each case runs in a forked child that starts dumpable, so that
// what earlier tests loaded in this process does not count.
class TestSecretsInMemory : public QObject {
    Q_OBJECT

    // True when the child was still dumpable after running fn.
    static bool dumpableAfter(const std::function<void()> &fn)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
            fn();
            ::_exit(processDumpable() ? 1 : 0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 1;
    }

private Q_SLOTS:
    void protectedOnceASecretIsLoaded_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("dumpable");
        QTest::newRow("EZPost settings with a secret") << "ezpost" << false;
        QTest::newRow("EZPost settings without one") << "ezpost empty" << true;
        QTest::newRow("mail settings with a password") << "mail" << false;
        QTest::newRow("mail settings without one") << "mail empty" << true;
    }
    void protectedOnceASecretIsLoaded()
    {
        QFETCH(QString, what);
        QFETCH(bool, dumpable);
        QTemporaryDir dir;
        const QString ezpost = dir.filePath(QStringLiteral("EZPost.ini"));
        const QString key = dir.filePath(QStringLiteral("mail.key"));
        IniFile user(dir.filePath(QStringLiteral("Config.ini")));
        if (what == QLatin1String("ezpost")) {
            EZPostSystemSettings s;
            s.ClientSecret = QStringLiteral("A1B2C3D4-E5F6-4789-9ABC-DEF012345678");
            QVERIFY(saveEZPostSystemSettings(ezpost, s));
        } else if (what == QLatin1String("ezpost empty")) {
            QVERIFY(saveEZPostSystemSettings(ezpost, EZPostSystemSettings()));
        } else if (what == QLatin1String("mail")) {
            MailSettings m;
            m.password = QStringLiteral("smtp-secret");
            SaveMailSettings(user, m, key);
        }
        const bool stillDumpable = dumpableAfter([&] {
            if (what.startsWith(QLatin1String("ezpost")))
                loadEZPostSystemSettings(ezpost);
            else
                LoadMailSettings(user, key);
        });
        QCOMPARE(stillDumpable, dumpable);
    }
};
VELDRIN_TEST(TestSecretsInMemory)

class TestSignatureSelfTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void deliveredExamplePasses()
    {
        const SelfTestReport r = RunSignatureSelfTest();
        QCOMPARE(r.report, kAllOk);
        QVERIFY(r.allPassed);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<bool>("gotLine");
        QTest::newRow("signature") << "sign" << QStringList{"規格書 4.2 範例簽章 X-SignData"} << true;
        QTest::newRow("ctext") << "ctext" << QStringList{"規格書 4.2 範例 ctext 重組"} << false;
        QTest::newRow("client id") << "clientId" << QStringList{"X-ClientId 編碼（去全部連字號）"} << false;
        QTest::newRow("missing example") << "missing"
                                         << QStringList{"規格書 4.2 範例 ctext 重組", "規格書 4.2 範例簽章 X-SignData",
                                                        "X-ClientId 編碼（去全部連字號）"}
                                         << true;
    }
    void failures()
    {
        QFETCH(QString, field);
        QFETCH(QStringList, failing);
        QFETCH(bool, gotLine);
        std::optional<SelfTestExample> e = loadSelfTestExample();
        QVERIFY(e);
        if (field == QLatin1String("sign"))
            e->expectedSignData[3] = e->expectedSignData[3] == u'A' ? u'B' : u'A';
        else if (field == QLatin1String("ctext"))
            e->mailNo.swapItemsAt(0, 1); // the expected ctext no longer matches, nor its signature
        else if (field == QLatin1String("clientId"))
            e->clientId = e->clientId.toLower();
        else
            e.reset();
        const SelfTestReport r = RunSignatureSelfTest(e);
        QVERIFY(!r.allPassed);
        QStringList lines = r.report.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.last(), QStringLiteral("有項目失敗，請勿上傳，先回報。"));
        QStringList failed;
        int got = 0;
        for (const QString &l : lines) {
            if (l.startsWith(QStringLiteral("[FAIL] ")))
                failed << l.mid(7);
            if (l.startsWith(QStringLiteral("     得到：")))
                ++got;
        }
        QCOMPARE(failed, failing);
        QCOMPARE(got, gotLine ? 1 : 0);
        QCOMPARE(lines.size(), 8 + got + 1);
        if (field == QLatin1String("sign")) {
            // The line shows what was computed, after check 6.
            const int i = lines.indexOf(QStringLiteral("[FAIL] 規格書 4.2 範例簽章 X-SignData"));
            QCOMPARE(lines.at(i + 1), QStringLiteral("     得到：") + loadSelfTestExample()->expectedSignData);
        }
    }
};
VELDRIN_TEST(TestSignatureSelfTest)

#include "test_ezpost_settings.moc"
