// EZPost request pieces without a network: URL rule, number checks,
// payload escaping, ctext, X-ClientId, signature, reply reader, return
// codes and the upload log.
#include "support/test_main.h"

#include "core/data/mail_numbers.h"
#include "core/transmit/ezpost.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin::transmit;
using veldrin::domesticCheckDigit;

namespace {
QStringList numbers(int count, qint64 start = 10000000000000000LL)
{
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString base = QStringLiteral("%1").arg(start + i, 19, 10, QLatin1Char('0'));
        out << base + domesticCheckDigit(base);
    }
    return out;
}

// HMAC computed by the openssl command line, Base64 encoded.
QByteArray opensslHmac(const QByteArray &key, const QByteArray &message)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-hmac"),
                                        QString::fromLatin1(key), QStringLiteral("-binary")});
    p.write(message);
    p.closeWriteChannel();
    p.waitForFinished(10000);
    return p.readAllStandardOutput().toBase64();
}
} // namespace

class TestEZPostRequest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void uploadUrl_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("url");
        const QString api = QStringLiteral("/api/v1/postal-services/mail-batches");
        const QString clean = QStringLiteral("https://ezpost.example/ExtPostalServicesAPI") + api;
        QTest::newRow("clean") << "https://ezpost.example" << "/ExtPostalServicesAPI" << clean;
        QTest::newRow("slash after host, prefix without leading slash but trailing one")
            << "https://ezpost.example/" << "ExtPostalServicesAPI/" << clean;
        QTest::newRow("blanks and repeated slashes") << "  https://ezpost.example//  " << " /ExtPostalServicesAPI// " << clean;
        QTest::newRow("empty prefix") << "https://ezpost.example" << "" << QString("https://ezpost.example" + api);
        QTest::newRow("prefix of slashes only") << "https://ezpost.example" << "//" << QString("https://ezpost.example" + api);
        QTest::newRow("port kept") << "https://127.0.0.1:8443" << "/p" << QString("https://127.0.0.1:8443/p" + api);
    }
    void uploadUrl()
    {
        QFETCH(QString, host);
        QFETCH(QString, prefix);
        QFETCH(QString, url);
        TEZPostConfig c;
        c.Host = host;
        c.PathPrefix = prefix;
        QCOMPARE(EZPostUploadUrl(c), url);
    }

    void validateNumbers_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QStringList() << false << "沒有郵件號碼";
        QTest::newRow("50000 pass") << numbers(50000) << true << "";
        QTest::newRow("50001 refused") << numbers(50001) << false << "超過 L058 每批上限 50000 筆（本批 50001 筆）";
        QStringList letter = numbers(3);
        letter[1] = QStringLiteral("0000000000000000000A");
        QTest::newRow("letter at 2") << letter << false << "第 2 筆不是 20 碼數字：「0000000000000000000A」";
        QStringList short19 = numbers(3);
        short19[2] = QStringLiteral("1234567890123456789");
        QTest::newRow("19 digits at 3") << short19 << false << "第 3 筆不是 20 碼數字：「1234567890123456789」";
        QStringList wrongDigit = numbers(3);
        const QString right = wrongDigit[2];
        wrongDigit[2][19] = QChar(u'0' + (right.at(19).digitValue() + 5) % 10);
        QTest::newRow("check digit at 3") << wrongDigit << false
                                          << QStringLiteral("第 3 筆檢查碼錯誤：「%1」（檢查碼應為 %2）").arg(wrongDigit[2], right.right(1));
        QStringList spaced = numbers(2);
        spaced[0] = QStringLiteral("  ") + spaced[0] + QStringLiteral("\t");
        QTest::newRow("blanks around pass") << spaced << true << "";
        QStringList inner = numbers(1);
        inner[0] = QStringLiteral("0000000000 000000001");
        QTest::newRow("inner blank") << inner << false << "第 1 筆不是 20 碼數字：「0000000000 000000001」";
        QStringList fullWidth = {QStringLiteral("０００００００００００００００００００１")};
        QTest::newRow("full-width digits") << fullWidth << false
                                           << "第 1 筆不是 20 碼數字：「０００００００００００００００００００１」";
        QStringList dup = numbers(6);
        dup[5] = dup[0];
        dup[4] = dup[3];
        dup[1] = QStringLiteral(" ") + dup[3];
        QTest::newRow("duplicates: smallest first, trimmed") << dup << false << QString("郵件號碼重複：" + numbers(6)[0] + "（第 1 筆與第 6 筆）");
    }
    void validateNumbers()
    {
        QFETCH(QStringList, list);
        QFETCH(bool, ok);
        QFETCH(QString, reason);
        const NumberCheck c = ValidateMailNumbers(list);
        QCOMPARE(c.ok, ok);
        QCOMPARE(c.reason, reason);
    }

    void payloadEscaping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("escaped");
        QTest::newRow("quote") << QStringLiteral("ab\"c") << QByteArray("ab\\\"c");
        QTest::newRow("backslash and slash") << QStringLiteral("a\\b/c") << QByteArray("a\\\\b/c");
        QTest::newRow("named controls") << QStringLiteral("\b\t\n\f\r") << QByteArray("\\b\\t\\n\\f\\r");
        QTest::newRow("other controls") << QStringLiteral("\x01x\x1f") << QByteArray("\\u0001x\\u001f");
        QTest::newRow("delete passes") << QStringLiteral("\x7f") << QByteArray("\x7f");
        QTest::newRow("chinese as utf-8") << QStringLiteral("王小明") << QStringLiteral("王小明").toUtf8();
        QTest::newRow("surrogate pair") << QString::fromUtf16(u"\U0001F600") << QByteArray("\xF0\x9F\x98\x80");
        QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) << QByteArray("\xED\xA0\xBD");
        QTest::newRow("lone low surrogate then text") << (QString(QChar(0xDC00)) + u'a') << QByteArray("\xED\xB0\x80" "a");
    }
    void payloadEscaping()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, escaped);
        QCOMPARE(JsonEscape(text), escaped);
    }

    void payloadShape()
    {
        const QStringList n = {QStringLiteral(" 00000000000000000003"), QStringLiteral("00000000000000000001 "),
                               QStringLiteral("00000000000000000002")};
        QCOMPARE(BuildPayload(QStringLiteral(" 12345678 "), QString(), n),
                 QByteArray("{\"MemId\":\"12345678\",\"ContractNo\":\"\",\"MailNo\":[\"00000000000000000003\","
                            "\"00000000000000000001\",\"00000000000000000002\"]}"));
        QCOMPARE(BuildPayload(QStringLiteral("a\"b"), QStringLiteral("客戶"), {}),
                 "{\"MemId\":\"a\\\"b\",\"ContractNo\":\"" + QStringLiteral("客戶").toUtf8() + "\",\"MailNo\":[]}");
        QCOMPARE(BuildUploadBody("QUJD"), QByteArray("{\"ctext\":\"QUJD\"}"));
    }

    void ctextClientIdAndSignature()
    {
        const QByteArray payload = BuildPayload(QStringLiteral("20240105"), QString(), numbers(3));
        const QByteArray ctext = BuildCText(payload);
        QVERIFY(!ctext.contains('\n'));
        QCOMPARE(QByteArray::fromBase64(ctext, QByteArray::AbortOnBase64DecodingErrors), payload);

        const QString id = QStringLiteral(" 6F9619FF-8B86-D011-B42D-00C04FC964FF ");
        const QByteArray header = ClientIdHeader(id);
        QCOMPARE(header.size(), 44);
        QCOMPARE(QByteArray::fromBase64(header), QByteArray("6F9619FF8B86D011B42D00C04FC964FF"));

        const QString secret = QStringLiteral("A1B2C3D4-E5F6-4789-9ABC-DEF012345678");
        const QString txn = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
        const QByteArray key = SignatureKey(secret, txn);
        QCOMPARE(key, QByteArray("A1B2C3D4E5F647899ABCDEF0123456783F2504E0-4F89-11D3-9A0C-0305E82C3301"));
        QCOMPARE(key.size(), 68);
        const QByteArray sign = SignData(secret, txn, ctext);
        // Three independent computations: Qt's HMAC, Qt's HMAC with the key
        // hashed first (a key longer than the block), the openssl command line.
        QCOMPARE(sign, QMessageAuthenticationCode::hash(ctext, key, QCryptographicHash::Sha256).toBase64());
        QCOMPARE(sign, QMessageAuthenticationCode::hash(ctext, QCryptographicHash::hash(key, QCryptographicHash::Sha256),
                                                        QCryptographicHash::Sha256).toBase64());
        QCOMPARE(sign, opensslHmac(key, ctext));
        // The signature covers the Base64 text, not the JSON.
        QVERIFY(sign != SignData(secret, txn, payload));
    }

    void transactionNumbersAndTime()
    {
        static const QRegularExpression guid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
        const QString a = NewTxnNo(), b = NewTxnNo();
        QVERIFY2(guid.match(a).hasMatch(), qPrintable(a));
        QVERIFY(a != b);
        QCOMPARE(TxnDatetimeText(QDateTime(QDate(2024, 1, 5), QTime(15, 4, 9))), QStringLiteral("20240105150409"));
        const QStringList h = BuildUploadHeaders(a, QStringLiteral("20240105150409"), "SUQ=", "U0lH");
        QCOMPARE(h, QStringList({"Content-Type=application/json", "X-TxnNo=" + a, "X-ClientId=SUQ=",
                                 "X-TxnDatetime=20240105150409", "X-SignData=U0lH"}));
    }

    void readJsonValue_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("found");
        const QString ok = QStringLiteral("{\"RtnCode\":\"G00000\",\"RtnMsg\":\"SUCCESS\",\"BatchNo\":\"90260000008599\"}");
        const QString bad = QStringLiteral("{\"RtnCode\":\"S01001\",\"RtnMsg\":\"系統異常\",\"BatchNo\":null}");
        QTest::newRow("success code") << ok << "RtnCode" << "G00000" << true;
        QTest::newRow("success batch") << ok << "BatchNo" << "90260000008599" << true;
        QTest::newRow("failure message") << bad << "RtnMsg" << "系統異常" << true;
        QTest::newRow("null batch") << bad << "BatchNo" << "" << true;
        QTest::newRow("missing key") << ok << "Other" << "" << false;
        QTest::newRow("blanks around colon") << "{ \"RtnCode\" \r\n:\t \"E04003\" }" << "RtnCode" << "E04003" << true;
        QTest::newRow("no colon after first occurrence") << "{\"RtnCode\" \"x\", \"RtnCode\":\"G00000\"}" << "RtnCode" << ""
                                                         << false;
        QTest::newRow("nothing after colon") << "{\"RtnCode\":  " << "RtnCode" << "" << false;
        QTest::newRow("number trimmed") << "{\"n\": 42 ,\"m\":1}" << "n" << "42" << true;
        QTest::newRow("last member to brace") << "{\"n\":true}" << "n" << "true" << true;
        QTest::newRow("array end") << "[{\"x\":[1,\"a\"]},{\"n\":7]" << "n" << "7" << true;
        QTest::newRow("escapes") << "{\"m\":\"a\\\"b\\/c\\\\d\\b\\f\\n\\r\\te\\qf\"}" << "m"
                                 << QString::fromUtf8("a\"b/c\\d\b\f\n\r\teqf") << true;
        QTest::newRow("unicode escape") << "{\"m\":\"\\u7cfb\\u7D71\"}" << "m" << "系統" << true;
        QTest::newRow("bad unicode escape") << "{\"m\":\"\\uZZ12x\"}" << "m" << "?x" << true;
        QTest::newRow("short unicode escape dropped") << "{\"m\":\"ab\\u1\"" << "m" << "ab1" << true;
        QTest::newRow("unterminated string") << "{\"m\":\"abc" << "m" << "abc" << false;
        QTest::newRow("nested first occurrence") << "{\"d\":{\"RtnCode\":\"E04001\"},\"RtnCode\":\"G00000\"}" << "RtnCode"
                                                 << "E04001" << true;
    }
    void readJsonValue()
    {
        QFETCH(QString, body);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, found);
        const JsonLookup r = ReadJsonValue(body, key);
        QCOMPARE(r.value, value);
        QCOMPARE(r.found, found);
    }

    void returnCodeText_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("G00000") << "G00000" << "交易成功";
        QTest::newRow("E04001") << "E04001" << "輸入格式錯誤（如必填欄位未填寫）";
        QTest::newRow("E04002") << "E04002" << "無效的呼叫端（X-ClientId 不存在）";
        QTest::newRow("E04003") << "E04003" << "驗證碼檢核錯誤";
        QTest::newRow("E04004") << "E04004" << "Base64 驗證失敗";
        QTest::newRow("E04005") << "E04005" << "無效的會員編號";
        QTest::newRow("S01001") << "S01001" << "系統異常（郵局伺服器端）";
        QTest::newRow("lower case") << "g00000" << "未列於規格附錄";
        QTest::newRow("empty") << "" << "未列於規格附錄";
    }
    void returnCodeText()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QCOMPARE(ReturnCodeText(code), text);
    }

    void uploadRefusedBeforeSending_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("error");
        QTest::newRow("bad number") << QStringList{"123"} << "https://127.0.0.1:1" << "第 1 筆不是 20 碼數字：「123」";
        QTest::newRow("no host") << numbers(1) << "  " << "設定不完整：主機、CLIENT_ID、CLIENT_SECRET、會員帳號皆為必填";
    }
    void uploadRefusedBeforeSending()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, host);
        QFETCH(QString, error);
        TEZPostConfig c;
        c.Host = host;
        c.ClientId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
        c.ClientSecret = QStringLiteral("A1B2C3D4-E5F6-4789-9ABC-DEF012345678");
        c.MemId = QStringLiteral("12345678");
        TEZPostResult r;
        r.RtnCode = QStringLiteral("stale");
        QVERIFY(!UploadMailBatch(c, list, r));
        QCOMPARE(r.ErrorText, error);
        QCOMPARE(r.Sent, 0);
        QVERIFY(r.RtnCode.isEmpty());
        QVERIFY(r.TxnNo.isEmpty());
    }

    void uploadLog()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("u/") + kUploadLogName);
        TEZPostConfig c;
        c.Host = QStringLiteral("https://ezpost.example");
        c.ClientSecret = QStringLiteral("SECRET-THAT-MUST-NOT-APPEAR");
        c.MemId = QStringLiteral("12345678");
        c.ContractNo = QStringLiteral("C01");
        TEZPostResult ok;
        ok.TxnNo = QStringLiteral("T1");
        ok.TxnDatetime = QStringLiteral("20240105150409");
        ok.HttpStatus = 200;
        ok.RtnCode = QStringLiteral("G00000");
        ok.RtnMsg = QStringLiteral("SUCCESS");
        ok.BatchNo = QStringLiteral("90260000008599");
        QVERIFY(AppendUploadLog(path, c, ok, 3, QStringLiteral("A"), QStringLiteral("C")));
        TEZPostResult bad;
        bad.RtnCode = QStringLiteral("S01001");
        bad.RtnMsg = QStringLiteral("系統\r\n異常\t!");
        bad.ErrorText = QStringLiteral("x\ny");
        bad.HttpStatus = 500;
        QVERIFY(AppendUploadLog(path, c, bad, 1, QStringLiteral("A"), QStringLiteral("A")));

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        QVERIFY(all.startsWith("\xEF\xBB\xBF"));
        QVERIFY(!all.contains("SECRET"));
        const QList<QByteArray> lines = all.mid(3).split('\n');
        QCOMPARE(lines.size(), 4); // header, two lines, and the empty rest after the last CR LF
        QCOMPARE(lines.at(0), QStringLiteral("時間\t結果\t主機\tX-TxnNo\tX-TxnDatetime\tHTTP\tRtnCode\tRtnMsg\tBatchNo\t"
                                             "會員帳號\t特約戶\t件數\t首號\t末號\t錯誤\r").toUtf8());
        const QStringList first = QString::fromUtf8(lines.at(1).chopped(1)).split(u'\t');
        QCOMPARE(first.size(), 15);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(first.at(0)).hasMatch());
        QCOMPARE(first.mid(1), QStringList({"SUCCESS", "https://ezpost.example", "T1", "20240105150409", "200", "G00000",
                                            "SUCCESS", "90260000008599", "12345678", "C01", "3", "A", "C", ""}));
        const QStringList second = QString::fromUtf8(lines.at(2).chopped(1)).split(u'\t');
        QCOMPARE(second.size(), 15);
        QCOMPARE(second.at(1), QStringLiteral("FAIL"));
        QCOMPARE(second.at(7), QStringLiteral("系統  異常 !"));
        QCOMPARE(second.at(14), QStringLiteral("x y"));
        QVERIFY(lines.at(2).endsWith('\r'));
    }
};
VELDRIN_TEST(TestEZPostRequest)

#include "test_ezpost_request.moc"
