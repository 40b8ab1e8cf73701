#pragma once
// EZPost: announcing the day's 20-digit mail numbers to the post office's
// web service. The request is a JSON payload wrapped in Base64 (ctext) and
// signed with HMAC-SHA256; the reply is a small JSON object.
//
// Everything here is plain functions over explicit inputs, so that the
// transmission form, veldrin-cli and the self-test share one implementation.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace veldrin::transmit {

// Settings of one request.
struct TEZPostConfig {
    QString Host;                                          // https://host[:port], no path
    QString PathPrefix = QStringLiteral("/ExtPostalServicesAPI");
    QString ClientId;                                      // issued to this system
    QString ClientSecret;                                  // never logged or shown
    QString MemId;                                         // the user's member account
    QString ContractNo;                                    // the sender's 特約戶編號
    QString Transport = QStringLiteral("libcurl");         // named in reports and errors
    int TimeoutMs = 30000;                                 // per phase of the request
    QString CaFile;                                        // extra CA trusted besides the system's
};

// Outcome of one request.
struct TEZPostResult {
    int Sent = 0;
    int HttpStatus = 0;
    QString Url;
    QString TxnNo;
    QString TxnDatetime;
    QString RtnCode;
    QString RtnMsg;
    QString BatchNo;
    QString ResponseBody;
    QString ErrorText;
};

inline constexpr int kMaxMailNumbersPerBatch = 50000;
inline const QString kSuccessCode = QStringLiteral("G00000");

// Removes leading and trailing characters up to U+0020 (blanks and control
// characters), as the numbers and settings are trimmed before use.
QString trimText(const QString &s);

struct NumberCheck {
    bool ok = false;
    QString reason;  // with the position: "第 3 筆檢查碼錯誤：…"
    int index = -1;  // the number that failed (0-based), -1 for the list as a whole
    QString problem; // the same without the position, for a caller that names the line itself
};
// Checks on the list in their fixed order (not empty, at most the batch
// limit, 20 digits each, each with its check digit, no number twice); the
// first failure gives the reason.
NumberCheck ValidateMailNumbers(const QStringList &numbers);

// Text shown for a return code; exact, case-sensitive comparison.
QString ReturnCodeText(const QString &code);

struct JsonLookup {
    QString value;
    bool found = false;
};
// Reads the value of the first occurrence of "key" in a reply body, by
// text search (also inside nested objects and strings): the self-test's
// reader, and the diagnosis of a reply that is not JSON.
JsonLookup ReadJsonValue(const QString &body, const QString &key);

// The reply of the service, read with a JSON parser: only the members of
// the top-level object count (a "RtnCode" nested deeper or quoted in a
// message is not the return code). A body that is not a JSON object gives
// json = false and no return code; `seenCode` then carries what the text
// search finds, for the error message only.
struct EZPostReply {
    bool json = false;
    QString RtnCode, RtnMsg, BatchNo; // BatchNo null: empty
    QString seenCode;
    // A member named twice in the top-level object ("RtnCode":"E04003", …,
    // "RtnCode":"G00000"): which one the service meant cannot be told, so
    // such a reply is never a success.
    QString duplicateKey;
};
EZPostReply ReadEZPostReply(const QString &body);

// Text from the peer made safe for a terminal and a log line: tabs and line
// breaks become spaces, other control characters (escape sequences
// included) and direction overrides become U+FFFD.
QString NeutraliseControls(const QString &text);

// An upload went through: RtnCode "G00000" from a JSON reply with a 2xx
// status, and the batch number the service gave it.
bool UploadAccepted(const TEZPostResult &result);

// ---- request pieces

// Host with trailing "/" removed + the prefix normalised (leading "/", no
// trailing "/"; empty adds nothing) + the API path.
QString EZPostBaseUrl(const TEZPostConfig &config);
QString EZPostUploadUrl(const TEZPostConfig &config);

// The payload writer's string escaping; returns the UTF-8 bytes between the quotes.
QByteArray JsonEscape(const QString &text);
// {"MemId":"…","ContractNo":"…","MailNo":["…",…]}; fields and numbers trimmed.
QByteArray BuildPayload(const QString &memId, const QString &contractNo, const QStringList &mailNumbers);
// Base64 (standard alphabet, padded, one line) of the payload bytes.
QByteArray BuildCText(const QByteArray &payload);
// X-ClientId: Base64 of the identifier trimmed with every hyphen removed.
QByteArray ClientIdHeader(const QString &clientId);
// The HMAC key: secret trimmed without hyphens, followed by the X-TxnNo text.
QByteArray SignatureKey(const QString &clientSecret, const QString &txnNo);
// X-SignData: Base64 of HMAC-SHA256(key, ctext text).
QByteArray SignData(const QString &clientSecret, const QString &txnNo, const QByteArray &ctext);
// A new random GUID, upper case, without braces.
QString NewTxnNo();
// Local time as yyyyMMddHHmmss.
QString TxnDatetimeText(const QDateTime &t);

// The primitive, shared with the self-test so that it exercises the signer's code.
QByteArray HmacSha256(const QByteArray &key, const QByteArray &message);

// Headers as "Name=Value" texts, split at the first "=" by the transport.
QStringList BuildUploadHeaders(const QString &txnNo, const QString &txnDatetime,
                               const QByteArray &clientIdHeader, const QByteArray &signData);
QByteArray BuildUploadBody(const QByteArray &ctext);

// ---- transport

struct HttpExchange {
    bool ok = false;        // an HTTP reply arrived, whatever its status
    int status = 0;
    QString responseBody;
    QString errorText;
};
// One HTTPS exchange: certificates always verified, TLS 1.2 or later, no
// redirects, time-outs of config.TimeoutMs per phase. method is "POST" or "GET".
HttpExchange SendEZPostRequest(const TEZPostConfig &config, const QString &method, const QString &url,
                               const QStringList &headers, const QByteArray &body);

// Builds, signs and sends the upload, then reads the reply; true exactly
// when RtnCode is "G00000" with a BatchNo in a JSON reply with a 2xx status
// and no member named twice (UploadAccepted).
// Nothing is sent when the numbers or the settings are not acceptable.
bool UploadMailBatch(const TEZPostConfig &config, const QStringList &numbers, TEZPostResult &result);

// Appends one line to the upload log (UTF-8 with BOM, header line on a new
// file). A log that cannot be written is skipped; returns false then.
bool AppendUploadLog(const QString &path, const TEZPostConfig &config, const TEZPostResult &result,
                     int count, const QString &first, const QString &last);
inline const QString kUploadLogName = QStringLiteral("EZPost_上傳紀錄.txt");

} // namespace veldrin::transmit
