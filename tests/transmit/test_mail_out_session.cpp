// The transmission form's commands: the EZPost upload button with its
// outcome members and messages, the settings page, and saving on close.
#include "support/test_main.h"
#include "transmit_fixtures.h"

#include "core/common/prompt.h"
#include "core/common/ini_file.h"
#include "core/transmit/mail_out_session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;
using namespace veldrin::transmit;
using namespace transmit_test;

namespace {
struct Fixture {
    QTemporaryDir dir;
    IniFile ini{dir.filePath(QStringLiteral("Config.ini"))};
    ScriptedPrompt prompt;

    MailOutInputs inputs(const QString &host, const QStringList &numbers, const QString &member = QStringLiteral("M001"))
    {
        ini.writeString(QStringLiteral("EZPost"), QStringLiteral("會員帳號"), member);
        MailOutInputs in;
        in.prompt = &prompt;
        in.userConfig = &ini;
        in.userFolder = dir.path();
        in.secretKeyPath = dir.filePath(QStringLiteral("SecretKey.bin"));
        in.ezpostSystem.Host = host;
        in.ezpostSystem.ClientId = kClientId;
        in.ezpostSystem.ClientSecret = kClientSecret;
        in.ezpostSystem.CaFile = TestPki::shared().caCert;
        for (const QString &n : numbers)
            in.postings.push_back({n, 0, QDate(2024, 1, 5)});
        in.mailClassIndex = 3;
        in.sender.found = true;
        in.sender.contractNumber = QStringLiteral(" K77 ");
        return in;
    }
    QStringList logLines() const
    {
        QFile f(QDir(dir.path()).filePath(kUploadLogName));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        if (!lines.isEmpty())
            lines.removeFirst(); // header
        return lines;
    }
};

HttpReply reply(int status, const QByteArray &body)
{
    HttpReply r;
    r.status = status;
    r.body = body;
    return r;
}
} // namespace

class TestMailOutSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(TestPki::shared().ok, qPrintable(TestPki::shared().error));
    }

    void successfulUpload()
    {
        const TestPki &pki = TestPki::shared();
        HttpsServer server(pki.serverCert, pki.serverKey,
                           [](const HttpRequest &) { return reply(200, serviceReply("G00000", "SUCCESS", "90260000008599")); });
        Fixture fx;
        QStringList numbers = mailNumbers(3, 30000000000000000LL);
        numbers.prepend(QStringLiteral(" 00000000000000000017 "));
        MailOutSession s(fx.inputs(server.url(), numbers), MailOutMode::Export);
        QCOMPARE(s.contractNumber, QStringLiteral("K77"));
        fx.prompt.answer(Answer::Ok);
        QVERIFY(s.uploadEZPost());
        QVERIFY(s.EZPostAttempted);
        QVERIFY(s.EZPostSucceeded);
        QVERIFY(s.EZPostSent);
        QCOMPARE(s.EZPostBatchNo, QStringLiteral("90260000008599"));
        QCOMPARE(s.UploadedBatchNumber, -1);
        QStringList sorted = numbers;
        sorted[0] = sorted[0].trimmed();
        QCOMPARE(s.UploadedMailNumbers, sorted);

        const QStringList m = fx.prompt.messages();
        QCOMPARE(m.size(), 2);
        QCOMPARE(m.at(0), QStringLiteral("即將上傳 4 筆 20 碼郵件號碼至郵寄便【本機／區域網路主機（非郵局，測試用） %1】\r\n"
                                         "首號：00000000000000000017\r\n"
                                         "末號：30000000000000002\r\n會員帳號：M001\r\n特約戶編號：K77\r\n\r\n確定上傳？")
                                .arg(server.url())
                                .replace(QStringLiteral("30000000000000002"), numbers.last()));
        QCOMPARE(m.at(1), QStringLiteral("上傳成功！\r\n郵寄便(EZPost)批號：90260000008599\r\n件數：4\r\n交易序號：")
                              + s.lastResult.TxnNo + QStringLiteral("\r\n\r\n請憑此郵寄便批號至郵局交寄；按確定後接續列印執據。"));
        const DecodedUpload d = checkUpload(server.requests().first(), kClientId, kClientSecret);
        QVERIFY2(d.problems.isEmpty(), qPrintable(d.problems.join(u'\n')));
        QCOMPARE(d.contractNo, QStringLiteral("K77"));
        QCOMPARE(d.memId, QStringLiteral("M001"));

        const QStringList log = fx.logLines();
        QCOMPARE(log.size(), 1);
        const QStringList f = log.first().split(u'\t');
        QCOMPARE(f.at(1), QStringLiteral("SUCCESS"));
        QCOMPARE(f.at(11), QStringLiteral("4"));
        QCOMPARE(f.at(12), QStringLiteral("00000000000000000017"));
        QCOMPARE(f.at(13), numbers.last());
    }

    void failedUploads_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("return code") << 500 << serviceReply("S01001", QStringLiteral("系統異常").toUtf8())
                                     << "上傳失敗（S01001＝系統異常（郵局伺服器端））\r\n郵局訊息：系統異常\r\nHTTP 500\r\n交易序號：%1"
                                        "\r\n（向郵局查詢時請提供交易序號）";
        QTest::newRow("no return code") << 502 << QByteArray("<html>bad gateway</html>")
                                        << "上傳失敗：\r\n伺服器回覆不含 RtnCode（HTTP 502）\r\n交易序號：%1";
    }
    void failedUploads()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        const TestPki &pki = TestPki::shared();
        HttpsServer server(pki.serverCert, pki.serverKey, [&](const HttpRequest &) { return reply(status, body); });
        Fixture fx;
        MailOutSession s(fx.inputs(server.url(), mailNumbers(2)), MailOutMode::Export);
        fx.prompt.answer(Answer::Ok);
        QVERIFY(!s.uploadEZPost());
        QVERIFY(s.EZPostAttempted);
        QVERIFY(!s.EZPostSucceeded);
        QVERIFY(s.EZPostSent);
        QVERIFY(s.UploadedMailNumbers.isEmpty());
        QCOMPARE(fx.prompt.lastMessage(), message.arg(s.lastResult.TxnNo));
        QCOMPARE(fx.prompt.shown.back().caption, QStringLiteral("錯誤"));
        QCOMPARE(fx.logLines().size(), 1);
        QVERIFY(fx.logLines().first().split(u'\t').at(1) == QLatin1String("FAIL"));
        // The form stays open: a second press tries again from scratch.
        fx.prompt.answer(Answer::Ok);
        QVERIFY(!s.uploadEZPost());
        QCOMPARE(fx.logLines().size(), 2);
    }

    void incompleteSettingsAreLoggedAndReported()
    {
        Fixture fx;
        MailOutSession s(fx.inputs(QString(), mailNumbers(2)), MailOutMode::Export);
        fx.prompt.answer(Answer::Ok);
        QVERIFY(!s.uploadEZPost());
        QVERIFY(s.EZPostAttempted);
        QCOMPARE(fx.prompt.lastMessage(),
                 QStringLiteral("上傳失敗：\r\n設定不完整：主機、CLIENT_ID、CLIENT_SECRET、會員帳號皆為必填\r\n交易序號："));
        QCOMPARE(fx.logLines().size(), 1);
    }

    void stopsBeforeSending_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<int>("answer"); // 0 nothing scripted, 1 cancel confirmation
        QTest::addColumn<bool>("attempted");
        QTest::addColumn<QString>("message");
        QTest::newRow("no member") << "" << mailNumbers(1) << 0 << true
                                   << "請先在「基本資料 → 郵寄便(EZPost)上傳設定」填妥會員帳號。";
        QTest::newRow("no postings") << "M1" << QStringList() << 0 << true << "沒有資料可上傳!";
        QStringList dup = mailNumbers(3);
        dup << dup.at(1);
        QTest::newRow("duplicate") << "M1" << dup << 0 << true
                                   << QString("郵件號碼檢查未通過，未上傳：\r\n郵件號碼重複：" + dup.at(1) + "（第 2 筆與第 4 筆）");
        QTest::newRow("declined") << "M1" << mailNumbers(1) << 1 << false << "";
        QStringList unnumbered = mailNumbers(3);
        unnumbered[0].clear();
        unnumbered[2] = QStringLiteral("  ");
        QTest::newRow("not numbered") << "M1" << unnumbered << 0 << true
                                      << "郵件號碼檢查未通過，未上傳：\r\n有 2 筆交寄資料還沒有託運單編號，請先按「配號」再上傳。";
        // The numbers of a day without 20-digit numbering: what to change.
        QTest::newRow("fourteen digits") << "M1" << QStringList{QStringLiteral("72990710299978")} << 0 << true
                                         << "郵件號碼檢查未通過，未上傳：\r\n第 1 筆不是 20 碼數字：「72990710299978」\r\n\r\n"
                                            "郵寄便只收 20 碼郵件號碼，目前未啟用「啟動二十碼郵件編號」，託運單編號是 14 碼。\r\n"
                                            "請至「基本資料 → 4.系統參數設定」勾選「啟動二十碼郵件編號」，重新列印標籤後再上傳；\r\n"
                                            "或改用「轉存L021至可攜式儲存裝置」交寄。";
    }
    void stopsBeforeSending()
    {
        QFETCH(QString, member);
        QFETCH(QStringList, numbers);
        QFETCH(int, answer);
        QFETCH(bool, attempted);
        QFETCH(QString, message);
        Fixture fx;
        MailOutSession s(fx.inputs(QStringLiteral("https://127.0.0.1:1"), numbers, member), MailOutMode::Export);
        if (answer == 1)
            fx.prompt.answer(Answer::Cancel);
        QVERIFY(!s.uploadEZPost());
        QCOMPARE(s.EZPostAttempted, attempted);
        if (!message.isEmpty())
            QCOMPARE(fx.prompt.lastMessage(), message);
        QVERIFY(s.lastResult.TxnNo.isEmpty());
        QVERIFY(!s.EZPostSent);
        QVERIFY(fx.logLines().isEmpty());
        QCOMPARE(fx.prompt.unscripted, 0);
    }

    // With 20-digit numbering on, a wrong number is only named: the switch is not the cause.
    void noSwitchHintWhenNumberingIsTwentyDigits()
    {
        Fixture fx;
        MailOutInputs in = fx.inputs(QStringLiteral("https://127.0.0.1:1"), {QStringLiteral("7299071029997880600X")});
        in.twentyDigit = true;
        MailOutSession s(std::move(in), MailOutMode::Export);
        QVERIFY(!s.uploadEZPost());
        QCOMPARE(fx.prompt.lastMessage(),
                 QStringLiteral("郵件號碼檢查未通過，未上傳：\r\n第 1 筆不是 20 碼數字：「7299071029997880600X」"));
    }

    void hostNames_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("shown");
        QTest::newRow("production") << "https://ezpost.post.gov.tw" << "正式主機 https://ezpost.post.gov.tw";
        QTest::newRow("post office test") << "https://ezpost-test.post.gov.tw/" << "郵局測試主機 https://ezpost-test.post.gov.tw/";
        QTest::newRow("post office uat") << "https://uat.api.post.gov.tw" << "郵局測試主機 https://uat.api.post.gov.tw";
        QTest::newRow("loopback") << "https://127.0.0.1:8443" << "本機／區域網路主機（非郵局，測試用） https://127.0.0.1:8443";
        QTest::newRow("localhost") << " https://localhost:9000 " << "本機／區域網路主機（非郵局，測試用） https://localhost:9000";
        QTest::newRow("IPv6 loopback") << "https://[::1]:8443" << "本機／區域網路主機（非郵局，測試用） https://[::1]:8443";
        QTest::newRow("private network") << "https://192.168.1.20" << "本機／區域網路主機（非郵局，測試用） https://192.168.1.20";
        QTest::newRow("look-alike") << "https://post.gov.tw.example.com" << "非郵局主機 https://post.gov.tw.example.com";
        QTest::newRow("other") << "https://api.example.com" << "非郵局主機 https://api.example.com";
        QTest::newRow("none") << "" << "尚未設定主機";
    }
    void hostNames()
    {
        QFETCH(QString, host);
        QFETCH(QString, shown);
        QCOMPARE(ezpostHostDescription(host), shown);
    }

    void batchSelection_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("batch 2") << false;
        QTest::newRow("cancelled") << true;
    }
    void batchSelection()
    {
        QFETCH(bool, cancel);
        const TestPki &pki = TestPki::shared();
        HttpsServer server(pki.serverCert, pki.serverKey,
                           [](const HttpRequest &) { return reply(200, serviceReply("G00000", "OK", "B9")); });
        Fixture fx;
        const QStringList numbers = mailNumbers(4);
        MailOutInputs in = fx.inputs(server.url(), numbers);
        in.postings[1].batch = 2;
        in.postings[3].batch = 2;
        in.batchFunction = true;
        in.askBatch = [cancel] { return cancel ? std::nullopt : std::optional<int>(2); };
        MailOutSession s(std::move(in), MailOutMode::Export);
        fx.prompt.answer(Answer::Ok);
        QCOMPARE(s.uploadEZPost(), !cancel);
        QCOMPARE(s.EZPostAttempted, !cancel);
        if (cancel) {
            QVERIFY(server.requests().isEmpty());
            QVERIFY(fx.prompt.messages().isEmpty());
            return;
        }
        QCOMPARE(s.UploadedBatchNumber, 2);
        QCOMPARE(s.UploadedMailNumbers, QStringList({numbers.at(1), numbers.at(3)}));
        QCOMPARE(checkUpload(server.requests().first(), kClientId, kClientSecret).mailNo,
                 QStringList({numbers.at(1), numbers.at(3)}));
    }

    // An empty contract number is warned about before the confirmation;
    // declining the warning sends nothing and counts as no attempt.
    void emptyContractIsAnnounced_data()
    {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("declined") << false;
        QTest::newRow("accepted") << true;
    }
    void emptyContractIsAnnounced()
    {
        QFETCH(bool, goOn);
        Fixture fx;
        MailOutInputs in = fx.inputs(QStringLiteral("https://127.0.0.1:1"), mailNumbers(1));
        in.sender.contractNumber = QStringLiteral("  ");
        in.sender.companyName = QStringLiteral("好物商行");
        MailOutSession s(std::move(in), MailOutMode::Export);
        QVERIFY(s.contractNumber.isEmpty());
        fx.prompt.answer(goOn ? Answer::Ok : Answer::Cancel).answer(Answer::Cancel);
        QVERIFY(!s.uploadEZPost());
        QVERIFY(!s.EZPostAttempted);
        const QStringList m = fx.prompt.messages();
        QCOMPARE(m.size(), goOn ? 2 : 1);
        QVERIFY(m.first().startsWith(QStringLiteral("寄件人「好物商行」沒有特約戶編號。")));
        QVERIFY(m.first().contains(QStringLiteral("「基本資料 → 1.寄件人資料管理」")));
        QCOMPARE(fx.prompt.shown.front().icon, Icon::Warning);
        if (goOn)
            QVERIFY(m.last().contains(QStringLiteral("\r\n特約戶編號：(空白)\r\n")));
        QVERIFY(fx.logLines().isEmpty());
    }

    void settingsPage()
    {
        const TestPki &pki = TestPki::shared();
        HttpsServer server(pki.serverCert, pki.serverKey, [](const HttpRequest &) { return reply(405, "{}"); });
        Fixture fx;
        MailOutSession s(fx.inputs(server.url(), {}, QString()), MailOutMode::EZPostSettings);
        QCOMPARE(s.caption(), QStringLiteral("郵寄便(EZPost)上傳設定"));
        s.checkConnection();
        QCOMPARE(fx.prompt.lastMessage(), QStringLiteral("請先在「基本資料 → 郵寄便(EZPost)上傳設定」填妥會員帳號。"));
        QVERIFY(server.requests().isEmpty());
        s.memberAccount = QStringLiteral(" M9 ");
        s.checkConnection();
        QVERIFY2(s.report.endsWith(QStringLiteral("HTTP 狀態：405\r\n結果：已到達郵局應用層（GET 不允許屬正常），DNS／TCP／TLS／路徑皆通。")),
                 qPrintable(s.report));
        QVERIFY(s.selfTest());
        QVERIFY(s.report.endsWith(QStringLiteral("全部通過：簽章實作與規格書範例一致。")));
        QCOMPARE(fx.prompt.messages().size(), 1);
        s.saveEZPost();
        QCOMPARE(fx.prompt.lastMessage(), QStringLiteral("郵寄便(EZPost)設定已儲存。"));
        QCOMPARE(IniFile(fx.ini.path()).readString(QStringLiteral("EZPost"), QStringLiteral("會員帳號")), QStringLiteral("M9"));
    }

    void closingWritesEverySetting_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("export") << 0;
        QTest::newRow("mail") << 1;
        QTest::newRow("ezpost") << 2;
    }
    void closingWritesEverySetting()
    {
        QFETCH(int, mode);
        Fixture fx;
        fx.ini.writeString(QStringLiteral("EZPost"), QStringLiteral("CLIENT_SECRET"), QStringLiteral("old"));
        MailOutSession s(fx.inputs(QString(), {}), MailOutMode(mode));
        s.mail.smtpHost = QStringLiteral("smtp.example");
        s.mail.port = QStringLiteral("587");
        s.mail.account = QStringLiteral("acc");
        s.mail.password = QStringLiteral("pw");
        s.mail.postOfficeMail = QStringLiteral("post@office.example");
        s.mail.senderMail = QStringLiteral("me@shop.example");
        s.mail.ssl = true;
        s.initialDir = QStringLiteral("/exports");
        s.memberAccount = QStringLiteral("  M2 ");
        s.close();
        const IniFile back(fx.ini.path());
        const auto mail = [&](const char16_t *k) { return back.readString(QStringLiteral("Mail"), QString::fromUtf16(k)); };
        QCOMPARE(mail(u"外寄郵件伺服(SMTP)主機"), QStringLiteral("smtp.example"));
        QCOMPARE(mail(u"連接埠"), QStringLiteral("587"));
        QCOMPARE(mail(u"Mail帳號"), QStringLiteral("acc"));
        QCOMPARE(mail(u"Mail密碼"), QString());
        QVERIFY(mail(u"Mail密碼密文").startsWith(QStringLiteral("v1:")));
        QCOMPARE(mail(u"收寄局E-Mail"), QStringLiteral("post@office.example"));
        QCOMPARE(mail(u"寄件者E-Mail"), QStringLiteral("me@shop.example"));
        QCOMPARE(mail(u"啟動SSL"), QStringLiteral("1"));
        QCOMPARE(mail(u"InitialDir"), QStringLiteral("/exports"));
        QCOMPARE(back.readString(QStringLiteral("EZPost"), QStringLiteral("會員帳號")), QStringLiteral("M2"));
        QCOMPARE(back.readInteger(QStringLiteral("EZPost"), QStringLiteral("逾時秒數")), 30);
        QVERIFY(!back.valueExists(QStringLiteral("EZPost"), QStringLiteral("CLIENT_SECRET")));
    }

    void exportKeepsTheWrittenFilesAndFolder()
    {
        Fixture fx;
        QTemporaryDir out;
        MailOutInputs in = fx.inputs(QString(), mailNumbers(2));
        in.postingDate = QDate(2024, 2, 29);
        MailOutSession s(std::move(in), MailOutMode::Export);
        s.initialDir = out.path();
        const QString path = out.filePath(QStringLiteral("RTMailNO_20240229_01_0002.txt"));
        fx.prompt.answerText(path);
        QVERIFY(s.exportL021());
        QCOMPARE(s.exportedFiles, QStringList(path));
        // What was written where.
        QCOMPARE(fx.prompt.lastMessage(), QStringLiteral("L021 已儲存 1 個檔案，共 2 筆郵件號碼：\n") + path);
        QCOMPARE(fx.prompt.shown.back().caption, QStringLiteral("訊息"));
        const size_t shown = fx.prompt.shown.size();
        fx.prompt.cancel();
        s.exportL058();
        QCOMPARE(s.exportedFiles, QStringList(path)); // L058 is not on the list
        QCOMPARE(fx.prompt.shown.size(), shown + 1);  // the save dialog, no confirmation
        const QString l058 = out.filePath(QStringLiteral("day.csv"));
        fx.prompt.answerText(l058);
        s.exportL058();
        QCOMPARE(fx.prompt.lastMessage(), QStringLiteral("L058 已儲存 1 個檔案，共 2 筆郵件號碼：\n") + l058);
        s.close();
        QCOMPARE(IniFile(fx.ini.path()).readString(QStringLiteral("Mail"), QStringLiteral("InitialDir")), out.path());
    }
};
VELDRIN_TEST(TestMailOutSession)

#include "test_mail_out_session.moc"
