// The EZPost upload and connectivity check against a loopback HTTPS server
// that checks the request on its own and answers as the service would.
#include "support/test_main.h"
#include "transmit_fixtures.h"

#include "core/transmit/curl_tls.h"
#include "core/transmit/ezpost.h"
#include "core/transmit/ezpost_settings.h"
#include "core/transmit/network_errors.h"

#include <QRegularExpression>

#include <QTest>

using namespace veldrin::transmit;
using namespace transmit_test;

namespace {
// Builds a configuration that reaches the given loopback server with the same client id and secret
// that checkUpload() is later given, so a correctly signed upload passes its checks. Tests change
// single fields on the returned value. The server must exist first, since its URL is read here.
TEZPostConfig configFor(const HttpsServer &server)
{
    TEZPostConfig c;
    c.Host = server.url();
    c.ClientId = kClientId;
    c.ClientSecret = kClientSecret;
    c.MemId = QStringLiteral("12345678");
    c.ContractNo = QStringLiteral("C0001");
    // Without this CA file the handshake with serverCert fails, as the row "no extra CA given" in
    // certificateMustVerify_data() expects.
    c.CaFile = TestPki::shared().caCert;
    c.TimeoutMs = 5000;
    return c;
}
} // namespace

// A typical slot starts its own HttpsServer with a handler that returns a canned reply, calls the
// transport, and then compares both ends: the result handed to the caller and the requests the
// server recorded. Qt Test runs a slot once for each row of the slot with the same name plus
// _data.
class TestEZPostTransport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // When initTestCase() fails, Qt Test skips the remaining slots, so missing test
        // certificates show up as one clear error and not as a series of failed handshakes.
        QVERIFY2(TestPki::shared().ok, qPrintable(TestPki::shared().error));
        // libcurl takes proxy settings from the environment. This exempts the loopback addresses,
        // as a proxy configured on the machine would otherwise be asked to reach 127.0.0.1.
        qputenv("NO_PROXY", "127.0.0.1,localhost");
    }

    // The first three columns are what the server sends, the rest what the caller must get. Values
    // are streamed in column order, and replies() fetches them by these names and types, so a new
    // column has to be added in all three places.
    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("rtnCode");
        QTest::addColumn<QString>("rtnMsg");
        QTest::addColumn<QString>("batchNo");
        QTest::addColumn<QString>("errorText");
        // Qt Test stores a streamed string literal as a QString. That suits the text columns, but
        // the QByteArray columns need an explicit QByteArray such as this one.
        const QByteArray json = "application/json";
        QTest::newRow("success") << 200 << json << serviceReply("G00000", "SUCCESS", "90260000008599") << true << "G00000"
                                 << "SUCCESS" << "90260000008599" << "";
        // A refusal that carries its own code leaves ErrorText empty: the service has already said
        // what is wrong in RtnCode and RtnMsg.
        for (const char *code : {"E04001", "E04002", "E04003", "E04004", "E04005"})
            QTest::newRow(code) << 400 << json << serviceReply(code, "rejected") << false << code << "rejected" << "" << "";
        QTest::newRow("S01001") << 500 << json << serviceReply("S01001", QStringLiteral("系統異常").toUtf8()) << false
                                << "S01001" << "系統異常" << "" << "";
        // Without a RtnCode the caller has nothing from the service to show, so ErrorText must say
        // so and name the HTTP status, here 502.
        QTest::newRow("html error page") << 502 << QByteArray("text/html")
                                         << QByteArray("<html><body><h1>502 Bad Gateway</h1></body></html>") << false << ""
                                         << "" << "" << "伺服器回覆不含 RtnCode（HTTP 502）";
        // JSON allows blanks, tabs and line breaks on either side of a colon, so a plain search
        // for "RtnCode":" would miss this valid success.
        QTest::newRow("spaces around colons") << 200 << json
                                              << QByteArray("{\n  \"RtnCode\" : \"G00000\",\r\n  \"RtnMsg\"\t:\"OK\",\n"
                                                            "  \"BatchNo\" :\n \"90260000000001\"\n}")
                                              << true << "G00000" << "OK" << "90260000000001" << "";
        // Only the reply's own top-level members count, and only with a 2xx status.
        QTest::newRow("success code nested deeper") << 200 << json
                                                    << QByteArray("{\"Data\":{\"RtnCode\":\"G00000\"},\"RtnCode\":\"E04003\","
                                                                  "\"RtnMsg\":\"bad\"}")
                                                    << false << "E04003" << "bad" << "" << "";
        // The nested code must not stand in for the missing top-level one, so even with status 200
        // this counts as a reply without RtnCode.
        QTest::newRow("success code only nested") << 200 << json << QByteArray("{\"Data\":{\"RtnCode\":\"G00000\"}}") << false
                                                  << "" << "" << "" << "伺服器回覆不含 RtnCode（HTTP 200）";
        // The text RtnCode comes first as the value of RtnMsg. A reader that searches for the word
        // would stop there, while one that tells names from values finds E04001.
        QTest::newRow("message naming the key") << 400 << json << QByteArray("{\"RtnMsg\":\"RtnCode\",\"RtnCode\":\"E04001\"}")
                                                << false << "E04001" << "RtnCode" << "" << "";
        // Once unescaped, the message reads "RtnCode":"G00000", which looks just like a success
        // member. The real code is E04001 and the upload must fail.
        QTest::newRow("message quoting a code") << 200 << json
                                                << QByteArray("{\"RtnMsg\":\"\\\"RtnCode\\\":\\\"G00000\\\"\",\"RtnCode\":\"E04001\"}")
                                                << false << "E04001" << "\"RtnCode\":\"G00000\"" << "" << "";
        // The three fields are still passed on, but the status overrules the code. ErrorText has
        // to explain the contradiction, unlike the S01001 row, where status and code agree and it
        // stays empty.
        QTest::newRow("success code with HTTP 500") << 500 << json << serviceReply("G00000", "SUCCESS", "90260000008599") << false
                                                    << "G00000" << "SUCCESS" << "90260000008599"
                                                    << "伺服器回覆 HTTP 500，雖含 RtnCode G00000 仍不算上傳成功";
        // The body ends inside the RtnMsg string. RtnCode was complete by then, yet it is
        // mentioned only in ErrorText and the field stays empty, so no caller can take the
        // fragment for an answer.
        QTest::newRow("cut-off reply") << 200 << json << QByteArray("{\"RtnCode\":\"G00000\",\"RtnMsg\":\"SUC") << false << ""
                                       << "" << "" << "伺服器回覆不是完整的 JSON（HTTP 200），其中的 RtnCode：G00000";
        // Escape, bell and the right-to-left override U+202E each become U+FFFD, and the line
        // break becomes a space. The message therefore stays on one line and cannot alter how the
        // text around it is displayed.
        QTest::newRow("control characters") << 400 << json
                                            << QByteArray("{\"RtnCode\":\"E04001\",\"RtnMsg\":\"\\u001b[2J\\u0007x\\ny\\u202e\"}")
                                            << false << "E04001" << "\uFFFD[2J\uFFFDx y\uFFFD" << "" << "";
        // A member named twice leaves the answer open; a success needs its batch number.
        const QString twice = QStringLiteral("伺服器回覆中的「RtnCode」出現不只一次（HTTP 200），無法判斷結果，不算上傳成功；請向郵局確認這批號碼是否收到");
        // Neither the first nor the last value wins. RtnCode and BatchNo come back empty although
        // the body holds 9026, while RtnMsg, named once, is kept.
        QTest::newRow("return code twice") << 200 << json
                                           << QByteArray("{\"RtnCode\":\"E04003\",\"RtnMsg\":\"x\",\"RtnCode\":\"G00000\",\"BatchNo\":\"9026\"}")
                                           << false << "" << "x" << "" << twice;
        QTest::newRow("return code twice, one escaped") << 200 << json
                                                        << QByteArray("{\"RtnCode\":\"G00000\",\"\\u0052tnCode\":\"G00000\",\"BatchNo\":\"1\"}")
                                                        << false << "" << "" << "" << twice;
        // The name a is repeated inside Data, but the duplicate rule covers the reply's own
        // members only. The row also shows that a success needs no RtnMsg.
        QTest::newRow("a name twice deeper is no matter") << 200 << json
                                                          << QByteArray("{\"Data\":{\"a\":1,\"a\":[{\"a\":2}]},\"RtnCode\":\"G00000\",\"BatchNo\":\"7\"}")
                                                          << true << "G00000" << "" << "7" << "";
        const QString noBatch = QStringLiteral("伺服器回覆 G00000 卻沒有批次編號（BatchNo），不算上傳成功；請向郵局確認這批號碼是否收到");
        QTest::newRow("success without a batch number") << 200 << json << serviceReply("G00000", "SUCCESS", "") << false << "G00000"
                                                        << "SUCCESS" << "" << noBatch;
        // A batch number of one space counts as missing, so a test for an empty string is not
        // enough. The field itself is returned unchanged.
        QTest::newRow("success with a blank batch number") << 200 << json << serviceReply("G00000", "SUCCESS", " ") << false
                                                           << "G00000" << "SUCCESS" << " " << noBatch;
        // The number is too large for 32 bits, and a double printed with default formatting would
        // give an exponent such as 9.026e+13. All fourteen digits must arrive as text.
        QTest::newRow("batch number as a number") << 200 << json
                                                  << QByteArray("{\"RtnCode\":\"G00000\",\"RtnMsg\":\"OK\",\"BatchNo\":90260000008599}")
                                                  << true << "G00000" << "OK" << "90260000008599" << "";
    }
    void replies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, rtnCode);
        QFETCH(QString, rtnMsg);
        QFETCH(QString, batchNo);
        QFETCH(QString, errorText);
        const TestPki &pki = TestPki::shared();
        // The handler refers to the fetched locals. They are declared before the server and so
        // outlive it, which must stay true if this code is rearranged.
        HttpsServer server(pki.serverCert, pki.serverKey, [&](const HttpRequest &) {
            HttpReply r;
            r.status = status;
            r.contentType = contentType;
            r.body = body;
            return r;
        });
        const QStringList numbers = mailNumbers(3);
        TEZPostResult result;
        QCOMPARE(UploadMailBatch(configFor(server), numbers, result), success);
        // Sent is 1 on the failing rows too, and 1 for a batch of three numbers, so it counts
        // neither accepted uploads nor mail items.
        QCOMPARE(result.Sent, 1);
        QCOMPARE(result.HttpStatus, status);
        QCOMPARE(result.RtnCode, rtnCode);
        QCOMPARE(result.RtnMsg, rtnMsg);
        QCOMPARE(result.BatchNo, batchNo);
        QCOMPARE(result.ErrorText, errorText);
        // ResponseBody keeps the reply as received. The replacement of control characters seen in
        // RtnMsg does not apply to it.
        QCOMPARE(result.ResponseBody, QString::fromUtf8(body));
        QCOMPARE(result.Url, server.url() + QString::fromLatin1(kUploadPath));

        const auto requests = server.requests();
        // Exactly one request for every row, including those with status 500 and 502: a bad answer
        // must not lead to an automatic second upload.
        QCOMPARE(requests.size(), 1);
        // checkUpload() decodes the request with the shared secret and lists whatever it finds
        // wrong. Only when that list is empty are the decoded fields worth comparing.
        const DecodedUpload d = checkUpload(requests.first(), kClientId, kClientSecret);
        QVERIFY2(d.problems.isEmpty(), qPrintable(d.problems.join(u'\n')));
        QCOMPARE(d.mailNo, numbers);
        // The transaction number reported to the caller must be the one the server received, or it
        // would be no use for tracing the upload.
        QCOMPARE(QString::fromLatin1(d.txnNo), result.TxnNo);
    }

    void payloadSeenByTheService()
    {
        const TestPki &pki = TestPki::shared();
        HttpsServer server(pki.serverCert, pki.serverKey, [](const HttpRequest &) {
            return HttpReply{200, "application/json", serviceReply("G00000", "OK", "1"), false};
        });
        TEZPostConfig c = configFor(server);
        // The outer blanks must be dropped and the inner quotation marks kept, so the server
        // should decode 會員"甲".
        c.MemId = QStringLiteral(" 會員\"甲\" ");
        // A contract number that is not set must not stop the upload; the server decodes it as
        // empty.
        c.ContractNo = QString();
        const QStringList numbers = {QStringLiteral(" 00000000000000000093"), QStringLiteral("00000000000000000017\t")};
        TEZPostResult r;
        QVERIFY2(UploadMailBatch(c, numbers, r), qPrintable(r.ErrorText));
        const DecodedUpload d = checkUpload(server.requests().first(), kClientId, kClientSecret);
        QVERIFY2(d.problems.isEmpty(), qPrintable(d.problems.join(u'\n')));
        QCOMPARE(d.memId, QStringLiteral("會員\"甲\""));
        QCOMPARE(d.contractNo, QString());
        QCOMPARE(d.mailNo, QStringList({"00000000000000000093", "00000000000000000017"}));
        // Chinese travels as UTF-8 bytes, the quote with a backslash.
        const QByteArray payload = QByteArray::fromBase64(
            QByteArray(server.requests().first().body).replace("{\"ctext\":\"", "").replace("\"}", ""));
        QVERIFY(payload.contains(QStringLiteral("\"MemId\":\"會員\\\"甲\\\"\"").toUtf8()));
    }

    // Uploads the same numbers twice. Transaction number and signature must change while the body
    // stays the same, so the signature has to cover more than the body.
    void everyUploadHasItsOwnTransaction()
    {
        const TestPki &pki = TestPki::shared();
        HttpsServer server(pki.serverCert, pki.serverKey, [](const HttpRequest &) {
            return HttpReply{200, "application/json", serviceReply("G00000", "OK", "1"), false};
        });
        const QStringList numbers = mailNumbers(2);
        TEZPostResult a, b;
        QVERIFY(UploadMailBatch(configFor(server), numbers, a));
        QVERIFY(UploadMailBatch(configFor(server), numbers, b));
        const auto req = server.requests();
        QCOMPARE(req.size(), 2);
        QVERIFY(a.TxnNo != b.TxnNo);
        QVERIFY(req.at(0).headers.value("x-txnno") != req.at(1).headers.value("x-txnno"));
        QVERIFY(req.at(0).headers.value("x-signdata") != req.at(1).headers.value("x-signdata"));
        QCOMPARE(req.at(0).body, req.at(1).body);
    }

    void hangingServerTimesOut()
    {
        const TestPki &pki = TestPki::shared();
        HttpsServer server(pki.serverCert, pki.serverKey, [](const HttpRequest &) {
            HttpReply r;
            // The server takes the request and then never answers. The request recorded at the end
            // proves that the timeout happened while waiting for the reply, not while connecting.
            r.hang = true;
            return r;
        });
        TEZPostConfig c = configFor(server);
        // Keeps the wait short. The same value has to appear in the expected error text below.
        c.TimeoutMs = 1000;
        TEZPostResult r;
        QVERIFY(!UploadMailBatch(c, mailNumbers(1), r));
        // The request did go out, so Sent is 1, while status 0 and an empty RtnCode say that no
        // answer came. Together they tell the caller that the outcome is unknown.
        QCOMPARE(r.Sent, 1);
        QCOMPARE(r.HttpStatus, 0);
        QVERIFY(r.RtnCode.isEmpty());
        QCOMPARE(r.ErrorText, QStringLiteral("libcurl（Receive）：等候回覆逾時（1000 毫秒）"));
        QCOMPARE(server.requests().size(), 1);
    }

    void certificateMustVerify_data()
    {
        QTest::addColumn<QString>("cert");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("caFile");
        const TestPki &pki = TestPki::shared();
        QTest::newRow("untrusted CA") << pki.otherServerCert << pki.otherServerKey << pki.caCert;
        QTest::newRow("wrong host name") << pki.wrongNameCert << pki.wrongNameKey << pki.caCert;
        // The server's certificate is the usual one, but nothing vouches for its CA, which the
        // system's own list does not contain.
        QTest::newRow("no extra CA given") << pki.serverCert << pki.serverKey << QString();
    }
    void certificateMustVerify()
    {
        QFETCH(QString, cert);
        QFETCH(QString, key);
        QFETCH(QString, caFile);
        // The handler would answer with a full success, so if certificate checking were ever lost
        // the upload would return true and the test would fail.
        HttpsServer server(cert, key, [](const HttpRequest &) {
            return HttpReply{200, "application/json", serviceReply("G00000", "OK", "1"), false};
        });
        TEZPostConfig c = configFor(server);
        c.CaFile = caFile;
        TEZPostResult r;
        QVERIFY(!UploadMailBatch(c, mailNumbers(1), r));
        QCOMPARE(r.HttpStatus, 0);
        QVERIFY(r.RtnCode.isEmpty());
        QVERIFY(!r.ErrorText.isEmpty());
        QVERIFY(server.requests().isEmpty()); // nothing signed ever reached it
    }

    void unreadableCaFileIsAnError()
    {
        const TestPki &pki = TestPki::shared();
        HttpsServer server(pki.serverCert, pki.serverKey, [](const HttpRequest &) { return HttpReply{}; });
        TEZPostConfig c = configFor(server);
        c.CaFile = pki.serverKey; // a key, not a certificate
        const HttpExchange x = SendEZPostRequest(c, QStringLiteral("GET"), EZPostUploadUrl(c), {}, {});
        QVERIFY(!x.ok);
        // The stage named in brackets is CA, so the error must come from loading the file and not
        // from a later handshake.
        QVERIFY2(x.errorText.startsWith(QStringLiteral("libcurl（CA）：")), qPrintable(x.errorText));
        QVERIFY(server.requests().isEmpty());
    }

    void systemCasStayTrustedBesideTheExtraCa()
    {
        const TestPki &pki = TestPki::shared();
        // The "other" CA stands in for the system's bundle.
        setSystemCaBundleForTesting(pki.otherCaCert);
        // QVERIFY leaves the function on failure, so the reset hangs on a scope guard. Otherwise
        // the replaced bundle would stay in force for the tests that follow.
        const auto reset = qScopeGuard([] { setSystemCaBundleForTesting({}); });
        // A 405 is enough here, since ok only tells that an exchange was completed, whatever its
        // status.
        HttpsServer system(pki.otherServerCert, pki.otherServerKey, [](const HttpRequest &) {
            return HttpReply{405, "text/plain", "no", false};
        });
        HttpsServer extra(pki.serverCert, pki.serverKey, [](const HttpRequest &) {
            return HttpReply{405, "text/plain", "no", false};
        });
        // configFor() sets the usual CA file, which does not cover this server's certificate.
        // Success can therefore come only from the replaced system bundle.
        TEZPostConfig c = configFor(system);
        const HttpExchange viaSystem = SendEZPostRequest(c, QStringLiteral("GET"), EZPostUploadUrl(c), {}, {});
        QVERIFY2(viaSystem.ok, qPrintable(viaSystem.errorText));
        c = configFor(extra);
        const HttpExchange viaExtra = SendEZPostRequest(c, QStringLiteral("GET"), EZPostUploadUrl(c), {}, {});
        QVERIFY2(viaExtra.ok, qPrintable(viaExtra.errorText));
        // The configuration still points at the second server. Failure without the CA file proves
        // that its earlier success came from that file and not from the bundle.
        c.CaFile.clear();
        QVERIFY(!SendEZPostRequest(c, QStringLiteral("GET"), EZPostUploadUrl(c), {}, {}).ok);
    }

    void plainHttpIsRefused()
    {
        TEZPostConfig c;
        c.Host = QStringLiteral("http://127.0.0.1:9");
        const HttpExchange x = SendEZPostRequest(c, QStringLiteral("GET"), EZPostUploadUrl(c), {}, {});
        QVERIFY(!x.ok);
        QCOMPARE(x.status, 0);
    }

    void connectivityCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");
        // The check sends GET to the upload path. A 405 means that the path exists and only the
        // method is refused, so the whole route is proven without uploading anything.
        QTest::newRow("405 is the good answer")
            << 405 << QByteArray("{}") << "結果：已到達郵局應用層（GET 不允許屬正常），DNS／TCP／TLS／路徑皆通。";
        QTest::newRow("404 points at the prefix") << 404 << QByteArray("nf") << "結果：主機可達但路徑不存在，請檢查「路徑前綴」。";
        // The text before the z characters is 14 long. CR, LF and tab each turn into one space, so
        // it stays 14, and a preview cut at 200 characters has room for 186 of the 300 z.
        QByteArray longBody = "line1\r\nline2\tx";
        longBody += QByteArray(300, 'z');
        QTest::newRow("200 shows the start on one line")
            << 200 << longBody
            << QString("結果：主機有回應但狀態非預期；回覆開頭：line1  line2 x" + QString(200 - 14, u'z'));
        QTest::newRow("500") << 500 << QByteArray("<h1>err</h1>") << "結果：主機有回應但狀態非預期；回覆開頭：<h1>err</h1>";
    }
    void connectivityCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        const TestPki &pki = TestPki::shared();
        HttpsServer server(pki.serverCert, pki.serverKey, [&](const HttpRequest &) {
            return HttpReply{status, "text/plain", body, false};
        });
        const QString report = CheckEZPostConnection(configFor(server));
        QCOMPARE(report, QStringLiteral("傳輸：libcurl\r\nHTTP 狀態：%1\r\n").arg(status) + outcome);
        const auto req = server.requests();
        QCOMPARE(req.size(), 1);
        QCOMPARE(req.first().method, QByteArray("GET"));
        QCOMPARE(req.first().path, kUploadPath);
        QCOMPARE(req.first().headers.value("accept"), QByteArray("application/json"));
        // The check must not look like an upload: it carries no body and no signature.
        QVERIFY(req.first().body.isEmpty());
        QVERIFY(!req.first().headers.contains("x-signdata"));
    }

    // Failures reach the clerk in Chinese, with what to do, and the
    // library's English text only as the detail.
    void connectivityCheckUnanswered_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("advice");
        // The first two rows get as far as libcurl and fail there. The last two are turned down
        // because of the host text itself, so they have no library message to quote.
        QTest::newRow("nothing listens") << "https://127.0.0.1:1" << "無法連線到主機" << "防火牆";
        // The top-level domain .invalid is reserved and never resolves, so the row does not depend
        // on the network it runs in.
        QTest::newRow("unknown host") << "https://no-such-host.invalid" << "找不到主機" << "請確認主機名稱";
        QTest::newRow("no host set") << "" << "尚未設定 API 主機" << "請由主管";
        QTest::newRow("not a host") << "https://bad host" << "主機必須是 https://" << "更正 API 主機";
    }
    void connectivityCheckUnanswered()
    {
        QFETCH(QString, host);
        QFETCH(QString, message);
        QFETCH(QString, advice);
        TEZPostConfig c;
        c.Host = host;
        c.TimeoutMs = 2000;
        const QString report = CheckEZPostConnection(c);
        QVERIFY2(report.startsWith(QStringLiteral("傳輸：libcurl\r\n失敗：") + message), qPrintable(report));
        QVERIFY2(report.contains(advice), qPrintable(report));
        // English only after the marker of the technical detail.
        const QString shown = report.section(QStringLiteral("技術細節："), 0, 0);
        // section() returns the whole report when the marker is absent, so the search for English
        // words also covers the rows without technical detail.
        static const QRegularExpression english(QStringLiteral("Could|resolve|Failed|connect|URL|format|port"));
        QVERIFY2(!shown.contains(english), qPrintable(shown));
        // An empty host or one with a blank marks the two rows refused before any connection. The
        // others must name the stage Send, where the timeout test has Receive.
        if (!host.isEmpty() && !host.contains(u' '))
            QVERIFY2(report.contains(QStringLiteral("技術細節：libcurl（Send）：")), qPrintable(report));
        else
            QVERIFY(!report.contains(QStringLiteral("技術細節")));
    }

    // The codes are libcurl's result numbers, for instance 6 for a host that cannot be resolved.
    // The service column is cast to NetworkService, so it must hold a valid value of that enum.
    void failuresDescribed_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("service");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad url") << 3 << 0 << "URL using bad/illegal format or missing URL" << "主機網址的格式不正確。";
        QTest::newRow("dns") << 6 << 0 << "Could not resolve host: x.invalid" << "找不到主機：無法查到這個主機名稱。";
        QTest::newRow("refused") << 7 << 1 << "Failed to connect to 127.0.0.1 port 1" << "無法連線到主機：連線被拒絕或無法到達。";
        QTest::newRow("timeout") << 28 << 0 << "Connection timed out after 2000 milliseconds" << "連線逾時：主機在時限內沒有回應。";
        QTest::newRow("certificate") << 60 << 0 << "SSL certificate problem: unable to get local issuer certificate"
                                     << "主機的憑證無法驗證，為了安全已停止連線。";
        QTest::newRow("login") << 67 << 1 << "Login denied" << "伺服器拒絕登入：帳號或密碼不正確。";
        // Code 55 is libcurl's general error for failed sending. With this detail and service it
        // must be reported as a refused recipient.
        QTest::newRow("recipient") << 55 << 1 << "RCPT failed: 550" << "郵件伺服器拒絕了收件人地址。";
    }
    void failuresDescribed()
    {
        QFETCH(int, code);
        QFETCH(int, service);
        QFETCH(QString, detail);
        QFETCH(QString, message);
        const QString text = networkErrorText(code, detail, NetworkService(service));
        const QStringList lines = text.split(u'\n');
        // The text has a fixed shape of three lines: what happened, what to do, beginning with 請,
        // and the library's own words. Callers that split it rely on that order.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], message);
        QVERIFY(lines[1].startsWith(QStringLiteral("請")));
        QCOMPARE(lines[2], QStringLiteral("技術細節：") + detail);
    }
};
VELDRIN_TEST(TestEZPostTransport)

#include "test_ezpost_transport.moc"
