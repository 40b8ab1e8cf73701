/*
 * Loads, saves and checks the EZPost connection settings, merges them with the user's own into one
 * request configuration, and tests both the connection and the signing code. The system settings
 * pass through a small INI file, while the member account and time-out come from the user's
 * configuration. BuildEZPostConfig joins the two into the TEZPostConfig that CheckEZPostConnection
 * takes. The check functions return an empty string for an acceptable value and otherwise a
 * message to display. The self-test needs no settings or network: it runs the request-building
 * functions on fixed vectors and on an example from a data file.
 */
#include "ezpost_settings.h"

#include "core/common/private_files.h"

#include "core/common/digest.h"
#include "core/common/resources.h"
#include "core/common/secret_memory.h"
#include "core/common/ini_file.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace veldrin::transmit {

namespace {
// Loading and saving share this section name. With a different name, values in existing files
// would no longer be found and the defaults would apply.
const QString kSystemSection = QStringLiteral("連線");

QString oneLine(const QString &s)
{
    // A line break inside a value would end its INI line early and turn the rest into a separate
    // line. "a\nHost=b" becomes "aHost=b", which stays part of the one value.
    QString t = s;
    t.remove(u'\r').remove(u'\n');
    return t;
}
} // namespace

EZPostSystemSettings loadEZPostSystemSettings(const QString &path)
{
    EZPostSystemSettings s;
    if (!QFileInfo::exists(path))
        return s;
    // Access is narrowed before the first read, because the file may hold the client secret.
    ensurePrivateFile(path);
    const IniFile ini(path);
    s.Host = ini.readString(kSystemSection, QStringLiteral("Host"));
    // The struct's own default is passed as the fallback, so a file without this key keeps the
    // standard prefix. The other keys fall back to empty.
    s.PathPrefix = ini.readString(kSystemSection, QStringLiteral("PathPrefix"), s.PathPrefix);
    s.ClientId = ini.readString(kSystemSection, QStringLiteral("ClientId"));
    s.ClientSecret = ini.readString(kSystemSection, QStringLiteral("ClientSecret"));
    if (!s.ClientSecret.isEmpty())
        protectSecretsInMemory();
    s.CaFile = ini.readString(kSystemSection, QStringLiteral("CaFile"));
    return s;
}

// The file text is rebuilt from the struct alone, so anything else an existing file contained is
// not carried over. The keys must match those read in loadEZPostSystemSettings; a new setting has
// to be added in both places.
bool saveEZPostSystemSettings(const QString &path, const EZPostSystemSettings &s, QString *error)
{
    if (!s.ClientSecret.isEmpty())
        protectSecretsInMemory(); // typed or read from a file, it is in memory now
    QString text = u'[' + kSystemSection + QStringLiteral("]\n");
    text += QStringLiteral("Host=") + oneLine(s.Host) + u'\n';
    text += QStringLiteral("PathPrefix=") + oneLine(s.PathPrefix) + u'\n';
    text += QStringLiteral("ClientId=") + oneLine(s.ClientId) + u'\n';
    text += QStringLiteral("ClientSecret=") + oneLine(s.ClientSecret) + u'\n';
    text += QStringLiteral("CaFile=") + oneLine(s.CaFile) + u'\n';
    return writePrivateFile(path, text.toUtf8(), error);
}

QString checkEZPostHost(const QString &host)
{
    const QUrl url(trimText(host), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return QStringLiteral("主機必須是 https:// 開頭的網址：%1").arg(host);
    const QString path = url.path();
    if ((!path.isEmpty() && path != QLatin1String("/")) || url.hasQuery() || url.hasFragment()
        || !url.userInfo().isEmpty())
        return QStringLiteral("主機只含 https:// 與主機名稱（路徑請用路徑前綴）：%1").arg(host);
    return {};
}

QString checkEZPostCredential(const QString &value, const QString &name)
{
    static const QRegularExpression form(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    // Both letter cases pass. The message carries the field's name and not the value, so a
    // mistyped secret does not appear in it.
    if (!form.match(trimText(value)).hasMatch())
        return QStringLiteral("%1 必須是 36 字元（8-4-4-4-12 十六進位）").arg(name);
    return {};
}

QString checkEZPostPathPrefix(const QString &prefix)
{
    // Each "/" must be followed by at least one permitted character, with one optional slash at
    // the end: "/a/b/" passes, while "a/b", "//a" and "/" alone fail. An empty prefix skips the
    // pattern, as it adds nothing to the address.
    static const QRegularExpression form(QStringLiteral("^(/[A-Za-z0-9._~-]+)+/?$"));
    const QString p = trimText(prefix);
    if (!p.isEmpty() && !form.match(p).hasMatch())
        return QStringLiteral("路徑前綴必須以 / 開頭，只含英文字母、數字與 . _ ~ -：%1").arg(prefix);
    return {};
}

EZPostHostKind ezpostHostKind(const QString &host)
{
    // Without a scheme, "myhost" parses as a path and leaves the host name empty, so it is classed
    // as Other.
    const QUrl url(trimText(host));
    const QString name = url.host().toLower();
    if (name.isEmpty())
        return EZPostHostKind::Other;
    // Only a literal IP address gives a non-null object here. A name is never looked up, so one
    // that resolves to a private address is not recognised as Local by that address.
    const QHostAddress address(name);
    const auto inside = [&address](const char *subnet) {
        return address.isInSubnet(QHostAddress::parseSubnet(QLatin1String(subnet)));
    };
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost"))
        || name.endsWith(QLatin1String(".local")) || name.endsWith(QLatin1String(".lan"))
        || (!address.isNull()
            && (address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast() || inside("10.0.0.0/8")
                || inside("172.16.0.0/12") || inside("192.168.0.0/16"))))
        return EZPostHostKind::Local;
    // The leading dot in the suffix matters: "mypost.gov.tw" ends in "post.gov.tw" but is not
    // under that domain, and falls through to Other.
    if (name == QLatin1String("post.gov.tw") || name.endsWith(QLatin1String(".post.gov.tw"))) {
        // The post office's test and staging hosts carry it in their names.
        static const QRegularExpression test(QStringLiteral("(^|[.-])(test|testing|uat|sit|stage|staging|dev|demo|sandbox)[0-9]*([.-]|$)"));
        // The marker must stand as a whole part between dots or hyphens, optionally with digits.
        // "api-uat2.post.gov.tw" matches, but "latest.post.gov.tw" does not, since its "test"
        // follows a letter, and it counts as Production.
        return test.match(name).hasMatch() ? EZPostHostKind::PostOfficeOther : EZPostHostKind::Production;
    }
    return EZPostHostKind::Other;
}

QString ezpostHostDescription(const QString &host)
{
    const QString shown = trimText(host);
    // Handled before the classification, which would report a blank host as Other.
    if (shown.isEmpty())
        return QStringLiteral("尚未設定主機");
    switch (ezpostHostKind(host)) {
    case EZPostHostKind::Production:
        return QStringLiteral("正式主機 ") + shown;
    case EZPostHostKind::PostOfficeOther:
        return QStringLiteral("郵局測試主機 ") + shown;
    case EZPostHostKind::Local:
        return QStringLiteral("本機／區域網路主機（非郵局，測試用） ") + shown;
    case EZPostHostKind::Other:
        break;
    }
    return QStringLiteral("非郵局主機 ") + shown;
}

QString LoadEZPostMemberAccount(const IniFile &userConfig)
{
    return userConfig.readString(kEZPostSection, kMemberKey);
}

void SaveEZPostSettings(IniFile &userConfig, const QString &memberAccount)
{
    // Connection details are held in EZPostSystemSettings, so old copies, the secret among them,
    // are removed from the user's file.
    for (const char16_t *obsolete : {u"主機", u"路徑前綴", u"傳輸方式", u"CLIENT_ID", u"CLIENT_SECRET"}) {
        const QString key = QString::fromUtf16(obsolete);
        if (userConfig.valueExists(kEZPostSection, key))
            userConfig.deleteKey(kEZPostSection, key);
    }
    userConfig.writeString(kEZPostSection, kMemberKey, trimText(memberAccount));
    // Stored in seconds, and equal to the fallback in BuildEZPostConfig. A value the user has
    // already set is kept.
    if (!userConfig.valueExists(kEZPostSection, kTimeoutKey))
        userConfig.writeInteger(kEZPostSection, kTimeoutKey, 30);
    if (!userConfig.valueExists(kEZPostSection, kSkipCertKey))
        userConfig.writeBool(kEZPostSection, kSkipCertKey, false);
}

// Only an empty member account makes this fail. The system settings are copied unchecked, so ok
// does not mean that host and credentials are usable.
EZPostConfigBuild BuildEZPostConfig(const EZPostSystemSettings &system, const IniFile &userConfig,
                                    const QString &memberAccount, const QString &contractNumber)
{
    EZPostConfigBuild b;
    b.config.Host = system.Host;
    b.config.PathPrefix = system.PathPrefix;
    b.config.ClientId = system.ClientId;
    b.config.ClientSecret = system.ClientSecret;
    b.config.CaFile = system.CaFile;
    b.config.MemId = trimText(memberAccount);
    b.config.ContractNo = trimText(contractNumber);
    const int seconds = userConfig.readInteger(kEZPostSection, kTimeoutKey, 30);
    // Values outside 1 to 3600 seconds fall back to 30: 45 gives 45000 ms, while 0 or 4000 gives
    // 30000 ms. The range is tested before multiplying, so the product cannot overflow an int.
    b.config.TimeoutMs = (seconds > 0 && seconds <= 3600 ? seconds : 30) * 1000;
    if (b.config.MemId.isEmpty()) {
        b.message = QStringLiteral("請先在「基本資料 → 郵寄便(EZPost)上傳設定」填妥會員帳號。");
        return b;
    }
    b.ok = true;
    return b;
}

QString CheckEZPostConnection(const TEZPostConfig &config)
{
    QString report = QStringLiteral("傳輸：") + config.Transport + QStringLiteral("\r\n");
    // Without a usable host nothing is sent: the network is not to blame.
    const QString host = trimText(config.Host);
    if (host.isEmpty()) {
        report += QStringLiteral("失敗：尚未設定 API 主機，沒有進行連線。\r\n"
                                 "請由主管在「基本資料 → 郵寄便(EZPost)上傳設定」填入郵局提供的 API 主機（https://…）後再測試。");
        return report;
    }
    if (const QString problem = checkEZPostHost(host); !problem.isEmpty()) {
        report += QStringLiteral("失敗：") + problem + QStringLiteral("\r\n"
                                                                     "請由主管在「基本資料 → 郵寄便(EZPost)上傳設定」更正 API 主機後再測試。");
        return report;
    }
    // The request carries no client identifier, signature or payload, so the check works before
    // the credentials are filled in.
    const HttpExchange x = SendEZPostRequest(config, QStringLiteral("GET"), EZPostUploadUrl(config),
                                             {QStringLiteral("Accept=application/json")}, {});
    // ok is false only when no usable HTTP reply came back; error statuses such as 404 continue
    // below.
    if (!x.ok) {
        // The message says what failed and what to do; its last line is the technical detail.
        QString text = x.errorText;
        text.replace(u'\n', QStringLiteral("\r\n"));
        report += QStringLiteral("失敗：") + text;
        return report;
    }
    report += QStringLiteral("HTTP 狀態：%1\r\n").arg(x.status);
    // 405 is the good result: the upload address is meant for POST, so a refused GET shows that
    // the host and path were reached.
    if (x.status == 405) {
        report += QStringLiteral("結果：已到達郵局應用層（GET 不允許屬正常），DNS／TCP／TLS／路徑皆通。");
    } else if (x.status == 404) {
        report += QStringLiteral("結果：主機可達但路徑不存在，請檢查「路徑前綴」。");
    } else {
        // Any other status ends here, including 200 and redirects, which the transport does not
        // follow. The body is cut to 200 characters and its control characters replaced before
        // display.
        const QString head = NeutraliseControls(x.responseBody.left(200));
        report += QStringLiteral("結果：主機有回應但狀態非預期；回覆開頭：") + head;
    }
    return report;
}

std::optional<SelfTestExample> loadSelfTestExample(QString *error)
{
    QByteArray data;
    try {
        data = dataFile(QStringLiteral("transmit/ezpost_selftest.json"));
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &pe);
    if (!doc.isObject()) {
        if (error)
            *error = pe.errorString();
        return std::nullopt;
    }
    // A missing member reads as an empty string or empty list and not as an error. The self-test
    // therefore has to reject blank expected values itself.
    const QJsonObject o = doc.object();
    SelfTestExample e;
    e.memId = o.value(QStringLiteral("MemId")).toString();
    e.contractNo = o.value(QStringLiteral("ContractNo")).toString();
    for (const QJsonValue &v : o.value(QStringLiteral("MailNo")).toArray())
        e.mailNo << v.toString();
    e.txnNo = o.value(QStringLiteral("TxnNo")).toString();
    e.clientId = o.value(QStringLiteral("ClientId")).toString();
    e.clientSecret = o.value(QStringLiteral("ClientSecret")).toString();
    e.expectedCText = o.value(QStringLiteral("ExpectedCText")).toString();
    e.expectedSignData = o.value(QStringLiteral("ExpectedSignData")).toString();
    e.expectedClientId = o.value(QStringLiteral("ExpectedClientId")).toString();
    return e;
}

SelfTestReport RunSignatureSelfTest()
{
    return RunSignatureSelfTest(loadSelfTestExample());
}

SelfTestReport RunSignatureSelfTest(const std::optional<SelfTestExample> &example)
{
    SelfTestReport r;
    // The struct starts as not passed, so this must be set before the first check; each check then
    // only ANDs its result in. A failure does not stop the run, and the report lists the later
    // checks too.
    r.allPassed = true;
    const auto line = [&](bool ok, const QString &name) {
        r.report += (ok ? QStringLiteral("[OK] ") : QStringLiteral("[FAIL] ")) + name + QStringLiteral("\r\n");
        r.allPassed = r.allPassed && ok;
    };

    line(sha256("abc").toHex() == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         QStringLiteral("SHA-256(\"abc\")"));
    // This message has 56 bytes. With the padding byte and the 8-byte length it needs 65, one more
    // than a 64-byte block, so the hash has to process a second block.
    line(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq").toHex()
             == "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
         QStringLiteral("SHA-256 雙區塊向量"));
    line(HmacSha256("Jefe", "what do ya want for nothing?").toHex()
             == "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
         QStringLiteral("HMAC-SHA256 RFC 4231 #2"));
    {
        // The lengths 0 to 6 cover every remainder modulo 3, and so two, one and no padding
        // characters.
        const std::pair<QByteArray, QByteArray> vectors[] = {
            {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
            {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
        bool all = true;
        for (const auto &[in, out] : vectors)
            all = all && BuildCText(in) == out;
        line(all, QStringLiteral("Base64 RFC 4648"));
    }
    if (example) {
        const QByteArray ctext = BuildCText(BuildPayload(example->memId, example->contractNo, example->mailNo));
        line(!example->expectedCText.isEmpty() && ctext == example->expectedCText.toLatin1(),
             QStringLiteral("規格書 4.2 範例 ctext 重組"));
        // Signs the expected ctext and not the one just rebuilt, so a payload difference fails
        // only the check above and a signing error shows up separately.
        const QByteArray sign = SignData(example->clientSecret, example->txnNo, example->expectedCText.toLatin1());
        const bool signOk = !example->expectedSignData.isEmpty() && sign == example->expectedSignData.toLatin1();
        line(signOk, QStringLiteral("規格書 4.2 範例簽章 X-SignData"));
        if (!signOk)
            r.report += QStringLiteral("     得到：") + QString::fromLatin1(sign) + QStringLiteral("\r\n");
        const QByteArray clientId = ClientIdHeader(example->clientId);
        // A 36-character identifier without its four hyphens has 32 bytes, and Base64 turns 32
        // bytes into 44 characters.
        line(clientId.size() == 44 && clientId == example->expectedClientId.toLatin1(),
             QStringLiteral("X-ClientId 編碼（去全部連字號）"));
    } else {
        // The same check names are reported as failed, so an unreadable example cannot pass as a
        // shorter but successful run.
        line(false, QStringLiteral("規格書 4.2 範例 ctext 重組"));
        line(false, QStringLiteral("規格書 4.2 範例簽章 X-SignData"));
        r.report += QStringLiteral("     得到：") + QStringLiteral("（範例資料無法讀取）") + QStringLiteral("\r\n");
        line(false, QStringLiteral("X-ClientId 編碼（去全部連字號）"));
    }
    {
        const QString ok = QStringLiteral("{\"RtnCode\":\"G00000\",\"RtnMsg\":\"SUCCESS\",\"BatchNo\":\"90260000008599\"}");
        const QString bad = QStringLiteral("{\"RtnCode\":\"S01001\",\"RtnMsg\":\"系統異常\",\"BatchNo\":null}");
        // A JSON null must read as empty and not as the text "null", as a refused upload has no
        // batch number.
        const bool pass = ReadJsonValue(ok, QStringLiteral("RtnCode")).value == QLatin1String("G00000")
            && ReadJsonValue(ok, QStringLiteral("BatchNo")).value == QLatin1String("90260000008599")
            && ReadJsonValue(bad, QStringLiteral("RtnMsg")).value == QStringLiteral("系統異常")
            && ReadJsonValue(bad, QStringLiteral("BatchNo")).value.isEmpty();
        line(pass, QStringLiteral("回覆 JSON 解析"));
    }
    r.report += r.allPassed ? QStringLiteral("全部通過：簽章實作與規格書範例一致。")
                            : QStringLiteral("有項目失敗，請勿上傳，先回報。");
    return r;
}

} // namespace veldrin::transmit
