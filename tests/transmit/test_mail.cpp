// E-mail settings with the encrypted password, and the test mail and the
// L021 mailing against a loopback SMTP server with STARTTLS.
#include "support/test_main.h"
#include "transmit_fixtures.h"

#include "core/common/prompt.h"
#include "core/common/ini_file.h"
#include "core/transmit/mail.h"
#include "core/transmit/mail_out_session.h"
#include "core/common/private_files.h"

#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;
using namespace veldrin::transmit;
using namespace transmit_test;

namespace {
// Returns the whole file, or empty bytes when it cannot be opened, so a missing file and an empty
// one look alike to the caller.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The decoded Subject header of a message.
QString subjectOf(const QByteArray &message)
{
    // The header may be folded over several lines, so they are first joined into one string and
    // the encoded words are decoded afterwards.
    QString subject;
    bool in = false;
    for (const QByteArray &line : message.split('\n')) {
        // Trimming also drops the CR that splitting at LF leaves behind.
        const QByteArray l = line.trimmed();
        if (l.startsWith("Subject: ")) {
            in = true;
            subject += QString::fromUtf8(l.mid(9));
        } else if (in && (line.startsWith(' ') || line.startsWith('\t'))) {
            // The fold is recognised on the untrimmed line, as its leading blank is gone from the
            // trimmed one. Any line that is neither the Subject nor a continuation ends the
            // header.
            subject += QString::fromUtf8(l);
        } else {
            in = false;
        }
    }
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?="));
    QString out;
    auto it = word.globalMatch(subject);
    // A subject without encoded words is plain text already and is returned as it stands.
    if (!it.hasNext())
        return subject;
    // The bytes of all encoded words are collected before the UTF-8 decoding, so a Chinese
    // character split between two words still comes out whole.
    QByteArray bytes;
    while (it.hasNext())
        bytes += QByteArray::fromBase64(it.next().captured(1).toLatin1());
    return QString::fromUtf8(bytes);
}

// Holds what a mail session borrows. The folder comes first because the settings file and the key
// path are built from it, and it is removed last. Declare the fixture before the session, which
// receives pointers to the prompt and the settings.
struct MailFixture {
    QTemporaryDir dir;
    IniFile ini{dir.filePath(QStringLiteral("Config.ini"))};
    ScriptedPrompt prompt;
    QString keyPath = dir.filePath(QStringLiteral("SecretKey.bin"));

    // Stores the settings through SaveMailSettings() and hands over only the file and the key
    // path, so a session has to load and decrypt them itself. The port is that of the running test
    // server.
    MailOutInputs inputs(quint16 port, bool ssl)
    {
        MailSettings m;
        m.smtpHost = QStringLiteral("127.0.0.1");
        m.port = QString::number(port);
        m.account = QStringLiteral("clerk");
        m.password = QStringLiteral("s3cret");
        // Two addresses in one field, which the server should see as two separate recipients.
        m.postOfficeMail = QStringLiteral("post@office.example; desk@office.example");
        m.senderMail = QStringLiteral("clerk@shop.example");
        m.ssl = ssl;
        SaveMailSettings(ini, m, keyPath);
        MailOutInputs in;
        in.prompt = &prompt;
        in.userConfig = &ini;
        in.userFolder = dir.path();
        in.secretKeyPath = keyPath;
        // Lets the session accept the loopback server's certificate. The failure case with the
        // other certificate depends on this being the only extra CA.
        in.smtpCaFile = TestPki::shared().caCert;
        return in;
    }
};
} // namespace

class TestMailSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultsWithoutFile()
    {
        QTemporaryDir dir;
        IniFile ini(dir.filePath(QStringLiteral("Config.ini")));
        const MailSettings s = LoadMailSettings(ini, dir.filePath(QStringLiteral("k.bin")));
        QCOMPARE(s.port, QStringLiteral("25"));
        QVERIFY(s.ssl); // new settings use TLS
        QCOMPARE(s.smtpHost, kDefaultSmtpHost);
        QVERIFY(s.postOfficeMail.isEmpty() && s.senderMail.isEmpty() && s.account.isEmpty() && s.password.isEmpty());
    }

    void passwordNeverInTheClear()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Config.ini"));
        const QString key = dir.filePath(QStringLiteral("k.bin"));
        IniFile ini(path);
        MailSettings s;
        // The blank, the equals sign and the characters outside ASCII would each show a mistake in
        // quoting or encoding on the way through the file.
        s.password = QStringLiteral("pa55 wörd=密");
        s.port = QStringLiteral("587");
        s.ssl = true;
        SaveMailSettings(ini, s, key);
        const QByteArray text = fileBytes(path);
        QVERIFY(!text.contains("pa55"));
        // The old clear-text entry remains in the file but must be empty.
        QVERIFY(text.contains(QStringLiteral("Mail密碼=\n").toUtf8()));
        // No key existed beforehand, so saving has to create one. It is 32 bytes long, and neither
        // group nor others may read it.
        QCOMPARE(fileBytes(key).size(), 32);
        QCOMPARE(QFile::permissions(key) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        // A second IniFile reads from disk, so the comparison cannot be met by values still held
        // in the first one.
        IniFile again(path);
        const MailSettings back = LoadMailSettings(again, key);
        QCOMPARE(back.password, s.password);
        QCOMPARE(back.port, QStringLiteral("587"));
        QVERIFY(back.ssl);
        // Another key cannot read it; the password is then empty, not garbage.
        QTemporaryDir other;
        QVERIFY(LoadMailSettings(again, other.filePath(QStringLiteral("k.bin"))).password.isEmpty());
    }

    // Loading is not a read-only step: on finding a clear-text password it returns it, encrypts it
    // into a second entry and empties the first, all in the same call.
    void clearPasswordOfAnOlderFileIsMoved()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Config.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Mail]\nMail密碼=old-secret\nMail帳號=me\n").toUtf8());
        f.close();
        IniFile ini(path);
        const MailSettings s = LoadMailSettings(ini, dir.filePath(QStringLiteral("k.bin")));
        QCOMPARE(s.password, QStringLiteral("old-secret"));
        QCOMPARE(s.account, QStringLiteral("me"));
        const QByteArray text = fileBytes(path);
        QVERIFY(!text.contains("old-secret"));
        IniFile again(path);
        QCOMPARE(again.readString(QStringLiteral("Mail"), QStringLiteral("Mail密碼")), QString());
        QVERIFY(again.readString(QStringLiteral("Mail"), QStringLiteral("Mail密碼密文")).startsWith(QStringLiteral("v1:")));
        // Loading once more takes the password from the encrypted entry, which proves that the
        // move lost nothing.
        QCOMPARE(LoadMailSettings(again, dir.filePath(QStringLiteral("k.bin"))).password, QStringLiteral("old-secret"));
    }

    void encryptionIsRandomisedAndAuthenticated()
    {
        QTemporaryDir dir;
        const QByteArray key = loadOrCreateSecretKey(dir.filePath(QStringLiteral("k.bin")));
        QCOMPARE(key.size(), 32);
        // The second call must return the stored key. A fresh one would make every saved password
        // unreadable.
        QCOMPARE(loadOrCreateSecretKey(dir.filePath(QStringLiteral("k.bin"))), key);
        const QString a = encryptSecret(QStringLiteral("x"), key);
        const QString b = encryptSecret(QStringLiteral("x"), key);
        // The same text under the same key encrypts differently each time, so equal passwords
        // cannot be recognised in the file.
        QVERIFY(a != b);
        QCOMPARE(decryptSecret(a, key), std::optional<QString>(QStringLiteral("x")));
        QString damaged = a;
        // Swaps A for B and anything else for A, so the character is sure to change. Decryption
        // must then give no value rather than altered text.
        damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == u'A' ? u'B' : u'A';
        QVERIFY(!decryptSecret(damaged, key));
        QVERIFY(!decryptSecret(QStringLiteral("plain"), key));
    }

    void composedMessage()
    {
        OutgoingMail m;
        m.from = QStringLiteral("a@b.example");
        // Commas and semicolons both separate addresses, and blanks around them are dropped,
        // giving three addresses here.
        m.to = splitAddresses(QStringLiteral(" x@y.example,z@y.example ;w@y.example "));
        QCOMPARE(m.to, QStringList({"x@y.example", "z@y.example", "w@y.example"}));
        m.subject = QStringLiteral("甲公司 02-1234 0912");
        m.attachmentName = QStringLiteral("PTMailNO_20240105_01_0002.txt");
        m.attachment = "001,1\r\n002,2\r\n";
        // Date, time zone and message id are passed in, so the header can be compared exactly: an
        // offset of 8 * 3600 seconds must print as +0800.
        const QByteArray text = composeMail(m, QDateTime(QDate(2024, 1, 5), QTime(9, 8, 7), QTimeZone(8 * 3600)),
                                            QStringLiteral("id@b.example"));
        QVERIFY(text.startsWith("Date: Fri, 05 Jan 2024 09:08:07 +0800\r\n"));
        QVERIFY(text.contains("To: <x@y.example>, <z@y.example>, <w@y.example>\r\n"));
        QCOMPARE(subjectOf(text), m.subject);
        QVERIFY(text.contains("filename=\"PTMailNO_20240105_01_0002.txt\""));
        // The 14 attachment bytes give 20 Base64 characters, which fit on one line, so they can be
        // searched for without undoing any line breaks.
        QVERIFY(text.contains(m.attachment.toBase64()));
        // SMTP allows 998 characters and CRLF per line. Splitting at LF leaves the CR in place,
        // hence 999.
        for (const QByteArray &line : text.split('\n'))
            QVERIFY(line.size() <= 999);
        // Once the CRLF pairs are taken out, any LF that remains stood alone. The copy is needed
        // because replace() changes its object.
        QVERIFY(!QByteArray(text).replace("\r\n", "").contains('\n'));
    }
};
VELDRIN_TEST(TestMailSettings)

class TestSmtp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(TestPki::shared().ok, qPrintable(TestPki::shared().error));
    }

    void testMailOverStartTls()
    {
        const TestPki &pki = TestPki::shared();
        SmtpServer server(pki.serverCert, pki.serverKey, {});
        MailFixture fx;
        MailOutSession session(fx.inputs(server.port(), true), MailOutMode::MailSettings);
        QCOMPARE(session.caption(), QStringLiteral("收寄局E-Mail設定"));
        session.sendTestMail();
        session.sendTestMail(); // the second goes over the same connection
        QCOMPARE(fx.prompt.messages(), QStringList({"發送成功!", "發送成功!"}));
        QCOMPARE(fx.prompt.shown.front().caption, QStringLiteral("訊息"));
        const SmtpRecord r = server.record();
        // Both mails must share one connection, so the session keeps it open after the first.
        QCOMPARE(r.connections, 1);
        QVERIFY(r.tlsUsed);
        QCOMPARE(r.authUser, QByteArray("clerk"));
        QCOMPARE(r.authPassword, QByteArray("s3cret"));
        QCOMPARE(r.mailFrom, QByteArray("<clerk@shop.example>"));
        QCOMPARE(r.recipients, QList<QByteArray>({"<post@office.example>", "<desk@office.example>"}));
        QCOMPARE(r.messages.size(), 2);
        QCOMPARE(subjectOf(r.messages.first()), QStringLiteral("Veldrin103E-Mail連線測試"));
    }

    // The kind number selects the one fault that failures() builds into the server. The flag tells
    // whether the error comes only after login, while the mail is being sent, which changes the
    // layout of the message.
    void failures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("sendStage");
        QTest::newRow("server without STARTTLS") << 0 << false;
        QTest::newRow("wrong password") << 1 << false;
        QTest::newRow("untrusted certificate") << 2 << false;
        QTest::newRow("recipient refused") << 3 << true;
    }
    void failures()
    {
        QFETCH(int, kind);
        QFETCH(bool, sendStage);
        const TestPki &pki = TestPki::shared();
        SmtpOptions o;
        o.offerStartTls = kind != 0;
        // The fixture logs in with s3cret, so only kind 1 meets a server that expects something
        // else.
        o.password = kind == 1 ? "other" : "s3cret";
        o.rejectRecipients = kind == 3;
        // Kind 2 presents a certificate from the other CA, which the fixture's CA file does not
        // cover.
        SmtpServer server(kind == 2 ? pki.otherServerCert : pki.serverCert, kind == 2 ? pki.otherServerKey : pki.serverKey, o);
        MailFixture fx;
        MailOutSession session(fx.inputs(server.port(), true), MailOutMode::MailSettings);
        session.sendTestMail();
        QCOMPARE(fx.prompt.messages().size(), 1);
        QCOMPARE(fx.prompt.shown.back().caption, QStringLiteral("錯誤"));
        // The system's message in Chinese, what to do, then the library's
        // text as the technical detail.
        const QStringList lines = fx.prompt.lastMessage().split(u'\n');
        // A failure while sending opens with the general line 發送失敗! and gives the reason second.
        // An earlier failure puts the reason itself in the first line.
        if (sendStage) {
            QCOMPARE(lines.first(), QStringLiteral("發送失敗!"));
            QCOMPARE(lines.value(1), QStringLiteral("郵件伺服器拒絕了收件人地址。"));
        } else {
            QVERIFY2(lines.first() != QStringLiteral("發送失敗!") && !lines.first().isEmpty(), qPrintable(lines.first()));
            // Only the first line is searched for English, because the last one quotes the library
            // on purpose.
            static const QRegularExpression latin(QStringLiteral("Could|resolve|[Ff]ailed|connect|denied|certificate|SSL|Login"));
            QVERIFY2(!lines.first().contains(latin), qPrintable(lines.first()));
        }
        QVERIFY2(lines.last().startsWith(QStringLiteral("技術細節：")), qPrintable(fx.prompt.lastMessage()));
        QVERIFY(server.record().messages.isEmpty());
        // Wrong password is left out since there the password does travel, inside TLS. In these
        // two cases the attempt must end before login.
        if (kind == 0 || kind == 2)
            QVERIFY(server.record().authPassword.isEmpty()); // never sent without TLS
    }

    void badPortStopsBeforeConnecting()
    {
        MailFixture fx;
        MailOutInputs in = fx.inputs(25, true);
        MailOutSession session(std::move(in), MailOutMode::MailSettings);
        // Changes the session's own copy of the settings after loading. The bad value must be
        // caught on sending, and the single message shows that no connection error followed.
        session.mail.port = QStringLiteral("2x5");
        session.sendTestMail();
        QCOMPARE(fx.prompt.messages(), QStringList(QStringLiteral("連接埠不是有效的數字：2x5")));
    }

    // Without 啟動SSL a relay that asks for no login is spoken to in plain
    // SMTP; an account is refused before anything is sent, since its
    // password would cross the network in the clear.
    void withoutSslNoPasswordTravels_data()
    {
        QTest::addColumn<bool>("offer");
        QTest::addColumn<bool>("account");
        QTest::newRow("relay, STARTTLS offered") << true << false;
        QTest::newRow("relay, not offered") << false << false;
        QTest::newRow("account, STARTTLS offered") << true << true;
        QTest::newRow("account, not offered") << false << true;
    }
    void withoutSslNoPasswordTravels()
    {
        QFETCH(bool, offer);
        QFETCH(bool, account);
        const TestPki &pki = TestPki::shared();
        SmtpOptions o;
        o.offerStartTls = offer;
        o.requireTlsForAuth = false; // a server that would take the password in the clear
        SmtpServer server(pki.serverCert, pki.serverKey, o);
        MailFixture fx;
        MailOutInputs in = fx.inputs(server.port(), false);
        MailOutSession session(std::move(in), MailOutMode::MailSettings);
        if (!account)
            session.mail.account.clear();
        session.sendTestMail();
        const SmtpRecord r = server.record();
        // Holds for all four rows. With SSL switched off, TLS is not used even when the server
        // offers it, so a password must not be sent at all.
        QVERIFY(r.authPassword.isEmpty());
        QCOMPARE(r.tlsUsed, false);
        if (account) {
            QCOMPARE(fx.prompt.messages(), QStringList(kPasswordNeedsTls));
            // Zero connections shows that the refusal comes from the settings alone, before the
            // server is contacted.
            QCOMPARE(r.connections, 0);
            QVERIFY(fx.prompt.lastMessage().contains(QStringLiteral("啟動SSL")));
        } else {
            QCOMPARE(fx.prompt.messages(), QStringList(QStringLiteral("發送成功!")));
            QCOMPARE(r.messages.size(), 1);
        }
    }

    void mailsTheL021Files()
    {
        const TestPki &pki = TestPki::shared();
        SmtpServer server(pki.serverCert, pki.serverKey, {});
        MailFixture fx;
        QTemporaryDir out;
        MailOutInputs in = fx.inputs(server.port(), true);
        // One more than fits in a file of 3000, so the export must split: the expected names end
        // in 01_3000 and 02_0001, a running file number and then the count of items.
        const QStringList numbers = mailNumbers(3001);
        for (const QString &n : numbers)
            in.postings.push_back({n, 0, QDate(2024, 1, 5)});
        in.mailClassIndex = 1;
        in.sender.found = true;
        // Company, phone and mobile are joined with blanks to form the subject checked below.
        in.sender.companyName = QStringLiteral("甲公司");
        in.sender.phone = QStringLiteral("02-1234");
        in.sender.mobile = QStringLiteral("0912");
        fx.ini.writeString(QStringLiteral("Mail"), QStringLiteral("InitialDir"), out.path());
        const QString a = out.filePath(QStringLiteral("ETMailNO_20240105_01_3000.txt"));
        const QString b = out.filePath(QStringLiteral("ETMailNO_20240105_02_0001.txt"));
        // The session asks for a file name once per file, and the scripted answers are used in
        // this order.
        fx.prompt.answerText(a).answerText(b);
        MailOutSession session(std::move(in), MailOutMode::Export);
        QVERIFY(session.emailL021());
        QCOMPARE(session.exportedFiles, QStringList({a, b}));
        QCOMPARE(fx.prompt.lastMessage(), QStringLiteral("發送成功!"));
        const SmtpRecord r = server.record();
        // Each exported file travels in its own mail, in the order of export.
        QCOMPARE(r.messages.size(), 2);
        QCOMPARE(subjectOf(r.messages.at(0)), QStringLiteral("甲公司 02-1234 0912"));
        QVERIFY(r.messages.at(0).contains("filename=\"ETMailNO_20240105_01_3000.txt\""));
        QVERIFY(r.messages.at(1).contains("filename=\"ETMailNO_20240105_02_0001.txt\""));
        // The second file holds a single number, so its Base64 text is short enough to be found in
        // one piece.
        QVERIFY(r.messages.at(1).contains(fileBytes(b).toBase64()));
        QCOMPARE(r.recipients, QList<QByteArray>({"<post@office.example>", "<desk@office.example>"}));
    }
};
VELDRIN_TEST(TestSmtp)

#include "test_mail.moc"
