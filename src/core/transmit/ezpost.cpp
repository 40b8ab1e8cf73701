/*
 * Checks a batch of mail numbers, sends it as a signed request and judges the reply.
 * UploadMailBatch drives the path: ValidateMailNumbers, BuildPayload, BuildCText, SignData, the
 * request itself, then ReadEZPostReply. The transaction number in the headers must be the one used
 * in the signing key, and the signed text must be the very bytes placed in the body.
 * UploadAccepted is the one test for success, shared by the upload and by AppendUploadLog, so the
 * log and the return value agree.
 */
#include "ezpost.h"

#include "core/data/mail_numbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QUuid>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <utility>
#include <cmath>
#include <vector>

namespace veldrin::transmit {

// Strips every code unit up to U+0020, control characters included. Unlike QString::trimmed it
// leaves Unicode spaces such as the full-width U+3000, so a number with one of those fails the
// digit check.
QString trimText(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

// Checks in a fixed order: empty list, batch limit, each number's form and check digit in list
// order, then duplicates. It stops at the first problem. For a problem in one row the result also
// carries the zero-based row and a text without the row position; the positions in the messages
// count from 1.
NumberCheck ValidateMailNumbers(const QStringList &numbers)
{
    if (numbers.isEmpty())
        return {false, QStringLiteral("沒有郵件號碼")};
    if (numbers.size() > kMaxMailNumbersPerBatch)
        return {false, QStringLiteral("超過 L058 每批上限 %1 筆（本批 %2 筆）")
                           .arg(kMaxMailNumbersPerBatch)
                           .arg(numbers.size())};
    // Each checked number as two 10-digit halves: sorting integers finds a
    // duplicate far faster than sorting texts.
    std::vector<std::pair<quint64, quint64>> keys;
    keys.reserve(size_t(numbers.size()));
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const QString n = trimText(numbers.at(i));
        bool digits = n.size() == 20;
        // Twenty digits can exceed what a quint64 holds, ten cannot. "00012345678901234567" is
        // kept as 1234567 and 8901234567.
        quint64 hi = 0, lo = 0;
        for (qsizetype k = 0; digits && k < n.size(); ++k) {
            const char16_t u = n.at(k).unicode();
            digits = u >= u'0' && u <= u'9';
            (k < 10 ? hi : lo) = (k < 10 ? hi : lo) * 10 + (u - u'0');
        }
        // Builds the refusal for the current row: the full message with its position, then the row
        // index and the bare problem.
        const auto failed = [&](const QString &problem) {
            return NumberCheck{false, QStringLiteral("第 %1 筆").arg(i + 1) + problem, int(i), problem};
        };
        if (!digits)
            return failed(QStringLiteral("不是 20 碼數字：「%1」").arg(n));
        // A mistyped or damaged number would be announced for a mail item that does not exist.
        if (const QString digit = domesticCheckDigit(n); digit != n.right(1))
            return failed(QStringLiteral("檢查碼錯誤：「%1」（檢查碼應為 %2）").arg(n, digit));
        keys.emplace_back(hi, lo);
    }
    // After sorting, equal numbers are neighbours, so one pass over adjacent pairs finds a
    // duplicate. With several duplicates the numerically smallest is reported, not the first in
    // the list.
    std::sort(keys.begin(), keys.end());
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i] == keys[i - 1]) {
            // Padding each half to ten digits brings back the leading zeros lost in the integers;
            // without them the search below would not match the input text.
            const QString number = QStringLiteral("%1%2")
                                       .arg(keys[i].first, 10, 10, QLatin1Char('0'))
                                       .arg(keys[i].second, 10, 10, QLatin1Char('0'));
            // The second place it appears, for the message.
            int first = -1, second = -1;
            // Fills first, then second, and ends once second is set. For a number in rows 0 and 4
            // the message names positions 1 and 5.
            for (qsizetype k = 0; k < numbers.size() && second < 0; ++k)
                if (trimText(numbers.at(k)) == number)
                    (first < 0 ? first : second) = int(k);
            return {false, QStringLiteral("郵件號碼重複：%1（第 %2 筆與第 %3 筆）").arg(number).arg(first + 1).arg(second + 1), second,
                    QStringLiteral("郵件號碼重複：%1（前面已經出現過）").arg(number)};
        }
    return {true, {}};
}

// An unlisted code, including an empty one, gets a text saying that it is not in the
// specification's appendix.
QString ReturnCodeText(const QString &code)
{
    static const std::pair<const char16_t *, const char16_t *> table[] = {
        {u"G00000", u"交易成功"},
        {u"E04001", u"輸入格式錯誤（如必填欄位未填寫）"},
        {u"E04002", u"無效的呼叫端（X-ClientId 不存在）"},
        {u"E04003", u"驗證碼檢核錯誤"},
        {u"E04004", u"Base64 驗證失敗"},
        {u"E04005", u"無效的會員編號"},
        {u"S01001", u"系統異常（郵局伺服器端）"},
    };
    for (const auto &[c, text] : table)
        if (code == QStringView(c))
            return QString::fromUtf16(text);
    return QStringLiteral("未列於規格附錄");
}

namespace {
bool isJsonBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}
} // namespace

// Scans text that need not be valid JSON. It looks at the first place where the quoted key
// appears, at whatever depth, and needs a colon after it. A string value is decoded up to its
// closing quote; other values are returned as their raw text.
JsonLookup ReadJsonValue(const QString &body, const QString &key)
{
    const QString quoted = u'"' + key + u'"';
    qsizetype i = body.indexOf(quoted);
    if (i < 0)
        return {};
    i += quoted.size();
    const qsizetype n = body.size();
    while (i < n && isJsonBlank(body.at(i)))
        ++i;
    if (i >= n || body.at(i) != u':')
        return {};
    ++i;
    while (i < n && isJsonBlank(body.at(i)))
        ++i;
    if (i >= n)
        return {};

    if (body.at(i) == u'"') {
        QString out;
        ++i;
        while (i < n) {
            const QChar c = body.at(i);
            if (c == u'"')
                return {out, true};
            if (c != u'\\') {
                out += c;
                ++i;
                continue;
            }
            ++i; // past the backslash
            if (i >= n)
                break;
            const QChar e = body.at(i);
            switch (e.unicode()) {
            case u'b': out += u'\b'; ++i; break;
            case u'f': out += u'\f'; ++i; break;
            case u'n': out += u'\n'; ++i; break;
            case u'r': out += u'\r'; ++i; break;
            case u't': out += u'\t'; ++i; break;
            case u'u': {
                // At least four characters must follow the "u". After a shorter rest the loop goes
                // on, and what is left is read as ordinary characters.
                if (n - (i + 1) < 4) { // too short: the escape is dropped
                    ++i;
                    break;
                }
                int v = 0;
                bool hex = true;
                for (int k = 1; k <= 4; ++k) {
                    const int h = hexValue(body.at(i + k));
                    hex = hex && h >= 0;
                    v = v * 16 + std::max(h, 0);
                }
                out += hex ? QChar(char16_t(v)) : QChar(u'?');
                // Passes the "u" and its four digits.
                i += 5;
                break;
            }
            default: // \" \/ \\ and any other character stand for themselves
                out += e;
                ++i;
                break;
            }
        }
        return {out, false}; // the string ran to the end of the body
    }

    // A bare value ends before the next comma or closing bracket, so "42 }" gives "42". The word
    // null counts as found, with an empty value.
    qsizetype end = i;
    while (end < n && body.at(end) != u',' && body.at(end) != u'}' && body.at(end) != u']')
        ++end;
    const QString v = body.mid(i, end - i).trimmed();
    if (v == QLatin1String("null"))
        return {QString(), true};
    return {v, true};
}

// Host "h//" and prefix "p/" give "h/p". Slashes are normalised on both sides so that the join has
// exactly one; a prefix that is empty or only slashes adds nothing.
QString EZPostBaseUrl(const TEZPostConfig &config)
{
    QString host = trimText(config.Host);
    while (host.endsWith(u'/'))
        host.chop(1);
    QString prefix = trimText(config.PathPrefix);
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    if (!prefix.isEmpty() && !prefix.startsWith(u'/'))
        prefix.prepend(u'/');
    return host + prefix;
}

QString EZPostUploadUrl(const TEZPostConfig &config)
{
    return EZPostBaseUrl(config) + QStringLiteral("/api/v1/postal-services/mail-batches");
}

namespace {
// UTF-16 to UTF-8 where a lone surrogate becomes its own three-byte
// sequence instead of a replacement character.
void appendUtf8(QByteArray &out, const QString &text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        uint cp = text.at(i).unicode();
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n) {
            const uint lo = text.at(i + 1).unicode();
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // Joins a surrogate pair: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The low half is then skipped so it is not encoded a second time.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // Lone surrogates also land in this branch: D800 comes out as the bytes ED A0 80.
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
}

// Appends text as the inside of a JSON string, without the surrounding quotes. Text that needs no
// escaping takes the short path; everything else is encoded to UTF-8 first and escaped byte by
// byte.
void appendEscaped(QByteArray &out, const QString &text)
{
    // Mail numbers are plain ASCII: copy them without the UTF-8 round trip.
    bool plain = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x80 || u == u'"' || u == u'\\') {
            plain = false;
            break;
        }
    }
    if (plain) {
        const qsizetype at = out.size();
        out.resize(at + text.size());
        // The pointer is taken after the resize, because growing the array may move its data.
        char *dst = out.data() + at;
        for (const QChar c : text)
            *dst++ = char(c.unicode());
        return;
    }
    QByteArray utf8;
    // Three bytes per UTF-16 unit is the upper bound: a surrogate pair takes four bytes for its
    // two units.
    utf8.reserve(text.size() * 3);
    appendUtf8(utf8, text);
    static const char hex[] = "0123456789abcdef";
    for (const char ch : std::as_const(utf8)) {
        const auto b = static_cast<unsigned char>(ch);
        switch (b) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (b < 0x20) {
                out += "\\u00";
                out += hex[b >> 4];
                out += hex[b & 0xF];
            } else {
                out += ch;
            }
        }
    }
}
} // namespace

QByteArray JsonEscape(const QString &text)
{
    QByteArray out;
    appendEscaped(out, text);
    return out;
}

// Writes the members in a fixed order without blanks, as in
// {"MemId":"m","ContractNo":"c","MailNo":["1","2"]}. Numbers are trimmed with the same function
// the validation uses, so the digits that were checked are the digits sent.
QByteArray BuildPayload(const QString &memId, const QString &contractNo, const QStringList &mailNumbers)
{
    QByteArray out;
    // A 20-digit number takes 23 bytes with its quotes and comma, so 24 for each avoids regrowing
    // the buffer over a long list.
    out.reserve(64 + mailNumbers.size() * 24);
    out += "{\"MemId\":\"";
    appendEscaped(out, trimText(memId));
    out += "\",\"ContractNo\":\"";
    appendEscaped(out, trimText(contractNo));
    out += "\",\"MailNo\":[";
    bool first = true;
    for (const QString &n : mailNumbers) {
        if (!first)
            out += ',';
        first = false;
        out += '"';
        appendEscaped(out, trimText(n));
        out += '"';
    }
    out += "]}";
    return out;
}

QByteArray BuildCText(const QByteArray &payload)
{
    return payload.toBase64();
}

namespace {
// Trims the text and drops hyphens, leaving upper and lower case as entered.
QByteArray withoutHyphens(const QString &s)
{
    QString t = trimText(s);
    t.remove(u'-');
    return t.toUtf8();
}
} // namespace

QByteArray ClientIdHeader(const QString &clientId)
{
    return withoutHyphens(clientId).toBase64();
}

// Hyphens are removed from the secret but kept in the transaction number: "ab-cd" with "1-2" gives
// "abcd1-2".
QByteArray SignatureKey(const QString &clientSecret, const QString &txnNo)
{
    return withoutHyphens(clientSecret) + txnNo.toUtf8();
}

QByteArray HmacSha256(const QByteArray &key, const QByteArray &message)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // HMAC itself hashes a key longer than the block, as the key rule expects.
    HMAC(EVP_sha256(), key.constData(), int(key.size()),
         reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()), md, &len);
    // SHA-256 fills 32 bytes of a buffer sized for the largest digest, so the length reported by
    // HMAC decides how much is copied.
    return QByteArray(reinterpret_cast<const char *>(md), int(len));
}

// The signature covers the Base64 text, not the JSON inside it.
QByteArray SignData(const QString &clientSecret, const QString &txnNo, const QByteArray &ctext)
{
    return HmacSha256(SignatureKey(clientSecret, txnNo), ctext).toBase64();
}

// Gives a fresh upper-case UUID with its hyphens, 36 characters. Repeating an upload therefore
// uses a new transaction number and a new signature.
QString NewTxnNo()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString TxnDatetimeText(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyyMMddHHmmss"));
}

// Each entry is "Name=value". The Base64 values may themselves end in "=", so the name stops at
// the first equals sign.
QStringList BuildUploadHeaders(const QString &txnNo, const QString &txnDatetime,
                               const QByteArray &clientIdHeader, const QByteArray &signData)
{
    return {QStringLiteral("Content-Type=application/json"),
            QStringLiteral("X-TxnNo=") + txnNo,
            QStringLiteral("X-ClientId=") + QString::fromLatin1(clientIdHeader),
            QStringLiteral("X-TxnDatetime=") + txnDatetime,
            QStringLiteral("X-SignData=") + QString::fromLatin1(signData)};
}

// The text is inserted without escaping. This holds for Base64, whose alphabet has no quote or
// backslash, but not for arbitrary text.
QByteArray BuildUploadBody(const QByteArray &ctext)
{
    return "{\"ctext\":\"" + ctext + "\"}";
}

// Returns true just when UploadAccepted holds. On a refusal before the request Sent stays unset
// and ErrorText says why. When the server answers properly with an error code, ErrorText stays
// empty and the caller has to look at RtnCode and RtnMsg.
bool UploadMailBatch(const TEZPostConfig &config, const QStringList &numbers, TEZPostResult &result)
{
    result = TEZPostResult();
    const NumberCheck check = ValidateMailNumbers(numbers);
    if (!check.ok) {
        result.ErrorText = check.reason;
        return false;
    }
    // The contract number is not among the required settings; an empty one is sent as an empty
    // string.
    if (trimText(config.ClientId).isEmpty() || trimText(config.ClientSecret).isEmpty()
        || trimText(config.MemId).isEmpty() || trimText(config.Host).isEmpty()) {
        result.ErrorText = QStringLiteral("設定不完整：主機、CLIENT_ID、CLIENT_SECRET、會員帳號皆為必填");
        return false;
    }
    result.Url = EZPostUploadUrl(config);
    result.TxnNo = NewTxnNo();
    result.TxnDatetime = TxnDatetimeText(QDateTime::currentDateTime());

    // Built once and used for both the signature and the body; building it separately for each
    // would risk signing other bytes than those sent.
    const QByteArray ctext = BuildCText(BuildPayload(config.MemId, config.ContractNo, numbers));
    const QByteArray sign = SignData(config.ClientSecret, result.TxnNo, ctext);
    const QStringList headers = BuildUploadHeaders(result.TxnNo, result.TxnDatetime, ClientIdHeader(config.ClientId), sign);

    const HttpExchange x = SendEZPostRequest(config, QStringLiteral("POST"), result.Url, headers, BuildUploadBody(ctext));
    // Set even when the exchange fails, since the server may have received the batch although no
    // usable answer came back.
    result.Sent = 1;
    result.HttpStatus = x.status;
    result.ResponseBody = x.responseBody;
    if (!x.ok) {
        result.ErrorText = x.errorText;
        return false;
    }
    const EZPostReply reply = ReadEZPostReply(x.responseBody);
    // Neutralised before the comparison with the success code, so a code followed by a line break
    // ends in a blank and does not match.
    result.RtnCode = NeutraliseControls(reply.RtnCode);
    result.RtnMsg = NeutraliseControls(reply.RtnMsg);
    result.BatchNo = NeutraliseControls(reply.BatchNo);
    const bool httpOk = x.status >= 200 && x.status < 300;
    // The order of these cases matters. A repeated name comes first because it voids the reply.
    // The case of a code found in broken JSON must precede the one for a missing RtnCode, as
    // RtnCode is empty there too and the general message would hide the code that was seen.
    if (!reply.duplicateKey.isEmpty()) {
        // Neither value is trusted: no return code is kept that could pass for a success.
        result.RtnCode.clear();
        result.BatchNo.clear();
        result.ErrorText = QStringLiteral("伺服器回覆中的「%1」出現不只一次（HTTP %2），無法判斷結果，不算上傳成功；請向郵局確認這批號碼是否收到")
                               .arg(NeutraliseControls(reply.duplicateKey.left(40)))
                               .arg(x.status);
    } else if (result.RtnCode == kSuccessCode && httpOk && trimText(result.BatchNo).isEmpty())
        result.ErrorText = QStringLiteral("伺服器回覆 %1 卻沒有批次編號（BatchNo），不算上傳成功；請向郵局確認這批號碼是否收到")
                               .arg(kSuccessCode);
    else if (!reply.json && !reply.seenCode.isEmpty())
        result.ErrorText = QStringLiteral("伺服器回覆不是完整的 JSON（HTTP %1），其中的 RtnCode：%2")
                               .arg(x.status)
                               .arg(NeutraliseControls(reply.seenCode.left(40)));
    else if (result.RtnCode.isEmpty())
        result.ErrorText = QStringLiteral("伺服器回覆不含 RtnCode（HTTP %1）").arg(x.status);
    else if (result.RtnCode == kSuccessCode && !httpOk)
        result.ErrorText = QStringLiteral("伺服器回覆 HTTP %1，雖含 RtnCode %2 仍不算上傳成功").arg(x.status).arg(kSuccessCode);
    return UploadAccepted(result);
}

// All three conditions must hold: the success code with HTTP 200 but a blank BatchNo is refused,
// and so is the same code with HTTP 500.
bool UploadAccepted(const TEZPostResult &r)
{
    // RtnCode is only ever filled from a JSON reply's top level, and only
    // from one that names it once.
    return r.RtnCode == kSuccessCode && r.HttpStatus >= 200 && r.HttpStatus < 300 && !trimText(r.BatchNo).isEmpty();
}

namespace {
// A member's value as text: strings as they are, null as empty, numbers
// in full (a batch number may come as a number), objects and arrays as
// nothing, since no member of the reply is one.
QString memberText(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers below this limit are exact in a double and are printed as integers, so
        // 12345678901 does not turn into exponent form. Larger ones and fractions get 17
        // significant digits.
        if (d == std::floor(d) && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}
} // namespace

namespace {
// The first member name that the top-level object of a valid JSON text
// holds twice (names compared after their escapes are decoded), or empty.
QString repeatedTopLevelKey(const QString &body)
{
    // QJsonObject holds one value per name, so a repeat can no longer be seen after parsing and
    // the text itself is scanned. In {"a":{"a":1},"b":"a"} nothing repeats: the inner name lies at
    // depth 2 and the last "a" is a value.
    QSet<QString> seen;
    int depth = 0;
    bool keyNext = false;
    const qsizetype n = body.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = body.at(i);
        if (c == u'"') {
            qsizetype j = i + 1;
            // Finds the closing quote. A backslash shields just the next character, so after an
            // escaped backslash a quote does end the string.
            for (bool escaped = false; j < n; ++j) {
                if (escaped)
                    escaped = false;
                else if (body.at(j) == u'\\')
                    escaped = true;
                else if (body.at(j) == u'"')
                    break;
            }
            if (depth == 1 && keyNext) {
                const QJsonArray one = QJsonDocument::fromJson((u'[' + body.mid(i, j - i + 1) + u']').toUtf8()).array();
                const QString key = one.isEmpty() ? body.mid(i + 1, j - i - 1) : one.at(0).toString();
                if (seen.contains(key))
                    return key;
                seen.insert(key);
                keyNext = false;
            }
            // Jumps to the closing quote, so brackets and commas inside strings change neither the
            // depth nor keyNext.
            i = j;
        } else if (c == u'{' || c == u'[') {
            ++depth;
            // A name is expected right after the outer brace and after each comma at depth 1.
            // Opening a nested value clears the flag.
            keyNext = depth == 1 && c == u'{';
        } else if (c == u'}' || c == u']') {
            --depth;
        } else if (c == u',' && depth == 1) {
            keyNext = true;
        }
    }
    return {};
}
} // namespace

// RtnCode and BatchNo are filled from a parsed object alone; any other body can set seenCode and
// RtnMsg but not these two. A member missing from the object reads as empty.
EZPostReply ReadEZPostReply(const QString &body)
{
    EZPostReply r;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        const QJsonObject o = doc.object();
        r.json = true;
        r.duplicateKey = repeatedTopLevelKey(body);
        r.RtnCode = memberText(o, QStringLiteral("RtnCode"));
        r.RtnMsg = memberText(o, QStringLiteral("RtnMsg"));
        r.BatchNo = memberText(o, QStringLiteral("BatchNo"));
        return r;
    }
    // Not JSON (an HTML error page, a cut-off reply): the text reader may
    // still find a code worth naming, but nothing here counts as an answer.
    for (auto [key, field] : {std::pair{QStringLiteral("RtnCode"), &r.seenCode}, std::pair{QStringLiteral("RtnMsg"), &r.RtnMsg}}) {
        const JsonLookup v = ReadJsonValue(body, key);
        if (v.found) // a value cut off with the reply is not taken
            *field = v.value;
    }
    return r;
}

// Replaces characters one for one, so the length stays the same. Tabs and line breaks become
// blanks, which keeps a value within its column and row of the log; other controls and the marks
// that change text direction become U+FFFD.
QString NeutraliseControls(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u == u'\t' || u == u'\r' || u == u'\n')
            c = u' ';
        else if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E)
                 || (u >= 0x2066 && u <= 0x2069))
            c = QChar(0xFFFD);
    }
    return out;
}

namespace {
QString logField(const QString &s)
{
    return NeutraliseControls(s);
}
} // namespace

// Adds one tab-separated row to the log and returns false when the file cannot be read or written.
// The order of the fields must match the heading written for a new log.
bool AppendUploadLog(const QString &path, const TEZPostConfig &config, const TEZPostResult &result,
                     int count, const QString &first, const QString &last)
{
    // The whole file is rewritten through QSaveFile, so a crash never leaves
    // a half line or a truncated log behind.
    QByteArray content;
    {
        QFile old(path);
        if (old.exists()) {
            // An existing log that cannot be read ends the call. Going on with empty content would
            // replace all earlier rows with the new one.
            if (!old.open(QIODevice::ReadOnly))
                return false;
            content = old.readAll();
        }
    }
    if (content.isEmpty()) {
        content = "\xEF\xBB\xBF";
        content += QStringLiteral("時間\t結果\t主機\tX-TxnNo\tX-TxnDatetime\tHTTP\tRtnCode\tRtnMsg\tBatchNo\t"
                                  "會員帳號\t特約戶\t件數\t首號\t末號\t錯誤\r\n")
                       .toUtf8();
    } else if (!content.endsWith('\n')) {
        // Ends an unfinished last line so the new row does not run on from it.
        content += "\r\n";
    }
    const QStringList fields = {
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
        UploadAccepted(result) ? QStringLiteral("SUCCESS") : QStringLiteral("FAIL"),
        logField(config.Host),
        logField(result.TxnNo),
        logField(result.TxnDatetime),
        QString::number(result.HttpStatus),
        logField(result.RtnCode),
        logField(result.RtnMsg),
        logField(result.BatchNo),
        logField(config.MemId),
        logField(config.ContractNo),
        QString::number(count),
        logField(first),
        logField(last),
        logField(result.ErrorText),
    };
    content += fields.join(u'\t').toUtf8() + "\r\n";

    // QSaveFile does not create folders; if this fails too, the open below reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Set before the content is written and committed, so the file gets its final name with access
    // already limited to the owner.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Leaving without commit discards the temporary file, and the previous log stays as it was.
    if (f.write(content) != content.size())
        return false;
    return f.commit();
}

} // namespace veldrin::transmit
