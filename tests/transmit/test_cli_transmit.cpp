// veldrin-cli export and ezpost, run as a separate process with its own
// APPDATA, against a database and a loopback HTTPS server made here.
#include "support/test_main.h"

#include "cli/cli_run.h"
#include "transmit_fixtures.h"

#include "core/data/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;
using namespace transmit_test;

namespace {
using veldrin::test::CliRun;

class CliEnv {
public:
    QTemporaryDir appdata;
    QTemporaryDir work;

    CliRun run(const QStringList &args) const
    {
        return test::runCli(args, {{QStringLiteral("APPDATA"), appdata.path()},
                                   {QStringLiteral("NO_PROXY"), QStringLiteral("127.0.0.1,localhost")},
                                   {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}});
    }
    QString product() const { return appdata.filePath(QStringLiteral("Tessaly/Veldrin103")); }
    QString file(const QString &name, const QByteArray &content) const
    {
        const QString path = work.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
};

// A Veldrin.db with count postings of class 0 for sender S1 on 2024-01-05,
// every third one in batch 2, plus postings that must not be picked.
QString makeDatabase(const QString &folder, int count)
{
    const QString path = QDir(folder).filePath(QStringLiteral("Veldrin.db"));
    if (!createVeldrinDb(path))
        return {};
    Database db = Database::open(path);
    db.transaction([&] {
        db.exec(QStringLiteral("insert into 使用單位 (使用單位編號, 啟動二十碼郵件編號) values ('S1', 1)"));
        db.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 特約戶編號) values ('S1', '甲', 'K55')"));
        for (int i = 0; i < count + 2; ++i) {
            db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (郵件編號, 原寄局郵務局號, 種類代號, 郵遞區號, 交寄日期, 郵件種類大, "
                                   "使用單位編號, 託運總表批號) values (:s, '100999', '78', '10491', :d, :k, 'S1', :b)"),
                    {{QStringLiteral("s"), QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'))},
                     {QStringLiteral("d"), i == count ? QStringLiteral("2024-01-04") : QStringLiteral("2024-01-05")},
                     {QStringLiteral("k"), i == count + 1 ? 1 : 0},
                     {QStringLiteral("b"), i % 3 == 0 ? 2 : 0}});
        }
    });
    return path;
}
} // namespace

class TestCliTransmit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(TestPki::shared().ok, qPrintable(TestPki::shared().error));
    }

    void exportFiles()
    {
        CliEnv env;
        const QString db = env.work.filePath(QStringLiteral("db"));
        QDir().mkpath(db);
        QVERIFY(!makeDatabase(db, 3001).isEmpty());
        const QString out = env.work.filePath(QStringLiteral("out"));
        CliRun r = env.run({"export", "l021", "--date", "2024-01-05", "--class", "0", "--sender", "S1", "--out", out,
                            "--folder", db});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.split(u'\n', Qt::SkipEmptyParts),
                 QStringList({QDir(out).filePath("PTMailNO_20240105_01_3000.txt"),
                              QDir(out).filePath("PTMailNO_20240105_02_0001.txt")}));
        QFile first(QDir(out).filePath(QStringLiteral("PTMailNO_20240105_01_3000.txt")));
        QVERIFY(first.open(QIODevice::ReadOnly));
        // serial 000000, office 100999, kind 78, area 10400, GS1 check digit 8
        QCOMPARE(first.readLine(), QByteArray("001,00000010099978104008\r\n"));

        r = env.run({"export", "l058", "--date", "2024-01-05", "--class", "0", "--batch", "2", "--out", out, "--folder", db});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), QDir(out).filePath(QStringLiteral("20240105_01_1001.csv")));

        r = env.run({"export", "l021", "--date", "2024-01-06", "--class", "0", "--out", out, "--folder", db});
        QCOMPARE(r.code, 3); // nothing to do
        QVERIFY(r.err.contains(QStringLiteral("沒有資料可匯出!")));
        r = env.run({"export", "l021", "--date", "5.1.2024", "--class", "0", "--out", out, "--folder", db});
        QCOMPARE(r.code, 2);
    }

    void selftest()
    {
        CliEnv env;
        const CliRun r = env.run({"ezpost", "selftest"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.count(QStringLiteral("[OK] ")), 8);
        QVERIFY(r.out.contains(QStringLiteral("全部通過：簽章實作與規格書範例一致。")));
    }

    void configureUploadAndCheck()
    {
        const TestPki &pki = TestPki::shared();
        QByteArray code = "G00000";
        int status = 200;
        HttpsServer server(pki.serverCert, pki.serverKey, [&](const HttpRequest &req) {
            if (req.method == "GET")
                return HttpReply{405, "text/plain", "GET not allowed", false};
            return HttpReply{status, "application/json", serviceReply(code, "msg", code == "G00000" ? "90260000008599" : ""),
                             false};
        });
        CliEnv env;
        const QString secret = env.file(QStringLiteral("secret.txt"), kClientSecret.toUtf8() + "\n");
        const QString numbers = env.file(QStringLiteral("numbers.txt"), mailNumbers(3).join(u'\n').toUtf8() + "\n\n");

        // Without settings: the member account is missing.
        CliRun r = env.run({"ezpost", "upload", "--numbers", numbers});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QStringLiteral("填妥會員帳號")));
        // A member only: the system settings are still empty.
        QCOMPARE(env.run({"ezpost", "configure", "--member", " M77 "}).code, 0);
        r = env.run({"ezpost", "upload", "--numbers", numbers, "--yes"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("設定不完整：主機、CLIENT_ID、CLIENT_SECRET、會員帳號皆為必填")), qPrintable(r.err));

        QCOMPARE(env.run({"ezpost", "configure", "--host", "http://127.0.0.1", "--client-id", kClientId,
                          "--client-secret-file", secret}).code, 1);
        QCOMPARE(env.run({"ezpost", "configure", "--client-secret", kClientSecret}).code, 2);
        r = env.run({"ezpost", "configure", "--host", server.url(), "--client-id", kClientId, "--client-secret-file", secret,
                     "--ca-file", pki.caCert});
        QCOMPARE(r.code, 0);
        const QString systemFile = QDir(env.product()).filePath(QStringLiteral("EZPost.ini"));
        QCOMPARE(QFile::permissions(systemFile) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

        // The desktop's questions before an upload: without --yes (and no terminal) nothing is sent.
        r = env.run({"ezpost", "upload", "--numbers", numbers});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("加上 --yes 以確認")), qPrintable(r.err));
        QVERIFY(server.requests().isEmpty());
        r = env.run({"ezpost", "upload", "--numbers", numbers, "--yes"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("RtnCode: G00000\n")));
        QVERIFY2(r.err.contains(QStringLiteral("即將上傳 3 筆 20 碼郵件號碼至郵寄便【本機／區域網路主機（非郵局，測試用） %1】").arg(server.url())),
                 qPrintable(r.err));
        QVERIFY(r.err.contains(QStringLiteral("目前的寄件人沒有特約戶編號")));
        QVERIFY(r.out.contains(QStringLiteral("BatchNo: 90260000008599\n")));
        QVERIFY(r.out.contains(QStringLiteral("TxnNo: ")));
        const DecodedUpload d = checkUpload(server.requests().last(), kClientId, kClientSecret);
        QVERIFY2(d.problems.isEmpty(), qPrintable(d.problems.join(u'\n')));
        QCOMPARE(d.memId, QStringLiteral("M77"));
        QCOMPARE(d.mailNo, mailNumbers(3));

        // The contract number of a chosen sender.
        const QString db = env.work.filePath(QStringLiteral("db"));
        QDir().mkpath(db);
        QVERIFY(!makeDatabase(db, 1).isEmpty());
        r = env.run({"ezpost", "upload", "--numbers", numbers, "--folder", db, "--sender", "S1", "--yes"});
        QCOMPARE(r.code, 0);
        QVERIFY(!r.err.contains(QStringLiteral("沒有特約戶編號")));
        QCOMPARE(checkUpload(server.requests().last(), kClientId, kClientSecret).contractNo, QStringLiteral("K55"));
        QCOMPARE(env.run({"ezpost", "upload", "--numbers", numbers, "--folder", db, "--sender", "S9"}).code, 1);

        code = "E04003";
        status = 400;
        r = env.run({"ezpost", "upload", "--numbers", numbers, "--yes"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.contains(QStringLiteral("RtnCode: E04003\n")));
        QVERIFY(r.err.contains(QStringLiteral("驗證碼檢核錯誤")));

        r = env.run({"ezpost", "check"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("HTTP 狀態：405")));

        // The log of user "1": one line per upload that got past the checks.
        QFile log(QDir(env.product()).filePath(QStringLiteral("1/EZPost_上傳紀錄.txt")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QCOMPARE(text.count("\r\n"), 1 + 4);
        QVERIFY(!text.contains(kClientSecret.toUtf8()));
        QVERIFY(!text.contains(QString(kClientSecret).remove(u'-').toUtf8()));

        // Another user keeps its own member account under a safe folder name.
        QCOMPARE(env.run({"ezpost", "configure", "--member", "M2", "--user", "../x"}).code, 0);
        QVERIFY(QFileInfo::exists(QDir(env.product()).filePath(QStringLiteral("%2E.%2Fx/Config.ini"))));
    }

    // The refusal names what this command line got wrong first, then what
    // the settings still lack; nothing is stored.
    void configureNamesWhatIsWrong_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad client id alone") << QStringList{"--client-id", "not-a-uuid"}
                                             << QStringLiteral("CLIENT_ID 必須是 36 字元");
        QTest::newRow("good client id alone") << QStringList{"--client-id", kClientId} << QStringLiteral("主機尚未設定，請一併給 --host");
        QTest::newRow("host and id, no secret") << QStringList{"--host", "https://ezpost.example", "--client-id", kClientId}
                                                << QStringLiteral("CLIENT_SECRET 尚未設定，請一併給 --client-secret-file");
        QTest::newRow("bad prefix") << QStringList{"--host", "https://ezpost.example", "--path-prefix", "a b"}
                                    << QStringLiteral("路徑前綴必須以 / 開頭");
    }
    void configureNamesWhatIsWrong()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        CliEnv env;
        const CliRun r = env.run(QStringList{"ezpost", "configure"} + args);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(QDir(env.product()).filePath(QStringLiteral("EZPost.ini"))));
    }

    // Nothing is sent; the message names the file's line (blank lines counted).
    void uploadRefusesBadNumbers_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("message");
        const QStringList good = mailNumbers(2);
        QString wrongDigit = good.at(1);
        wrongDigit[19] = QChar(u'0' + (wrongDigit.at(19).digitValue() + 1) % 10);
        QTest::newRow("twice") << QStringList{good.at(0), good.at(1), QString(), good.at(0)}
                               << QStringLiteral("n.txt 第 4 行：郵件號碼重複：%1（前面已經出現過）").arg(good.at(0));
        QTest::newRow("check digit") << QStringList{good.at(0), QString(), wrongDigit}
                                     << QStringLiteral("n.txt 第 3 行：檢查碼錯誤：「%1」（檢查碼應為 %2）").arg(wrongDigit, good.at(1).right(1));
        QTest::newRow("not 20 digits") << QStringList{QStringLiteral("1234")} << QStringLiteral("n.txt 第 1 行：不是 20 碼數字：「1234」");
    }
    void uploadRefusesBadNumbers()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, message);
        CliEnv env;
        QCOMPARE(env.run({"ezpost", "configure", "--member", "M1"}).code, 0);
        const QString numbers = env.file(QStringLiteral("n.txt"), lines.join(u'\n').toUtf8());
        const CliRun r = env.run({"ezpost", "upload", "--numbers", numbers});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }
};
VELDRIN_TEST(TestCliTransmit)

#include "test_cli_transmit.moc"
