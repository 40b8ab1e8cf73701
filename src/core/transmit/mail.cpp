/*
 * Reads and writes the mail section of an ini file, builds MIME messages, and hands them to
 * libcurl over SMTP. LoadMailSettings yields the MailSettings that ConnectSmtp must accept before
 * send() will do anything. ConnectSmtp opens no connection: it checks and stores the values, and
 * send() does the network work. There composeMail fills m_upload, readUpload feeds it to libcurl,
 * and connectStage sorts a failure into one of two stages. The curl handle, error buffer and
 * upload data are members because the handle is kept from one mail to the next.
 */
#include "mail.h"
#include "network_errors.h"

#include "curl_tls.h"
#include "core/common/private_files.h"

#include "core/common/ini_file.h"

#include "core/common/config_keys.h"
#include "core/common/secret_memory.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <curl/curl.h>

namespace veldrin::transmit {


MailSettings LoadMailSettings(IniFile &ini, const QString &keyPath)
{
    MailSettings s;
    s.smtpHost = config::MailSmtpHost.read(ini);
    s.port = config::MailPort.read(ini);
    s.account = config::MailAccount.read(ini);
    s.postOfficeMail = config::MailPostOffice.read(ini);
    s.senderMail = config::MailSender.read(ini);
    s.ssl = config::MailUseTls.read(ini);

    const QString clear = config::MailPasswordClear.read(ini);
    const QString cipher = config::MailPasswordCipher.read(ini);
    if (!clear.isEmpty())
        protectSecretsInMemory();
    if (!clear.isEmpty()) {
        // An older file: move the password into the encrypted key, blank the clear one.
        s.password = clear;
        const QByteArray key = loadOrCreateSecretKey(keyPath);
        const QString enc = encryptSecret(clear, key);
        // The clear key is blanked only after the cipher exists and its write succeeded. If either
        // step fails, the clear password stays in the file and the move is tried again at the next
        // load.
        if (!enc.isEmpty() && config::MailPasswordCipher.write(ini, enc))
            config::MailPasswordClear.write(ini, QString());
    } else if (!cipher.isEmpty()) {
        const QByteArray key = loadOrCreateSecretKey(keyPath);
        // A cipher that can't be decrypted with this key gives an empty password, not an error.
        s.password = decryptSecret(cipher, key).value_or(QString());
    }
    return s;
}

void SaveMailSettings(IniFile &ini, const MailSettings &s, const QString &keyPath)
{
    config::MailSmtpHost.write(ini, s.smtpHost);
    config::MailPort.write(ini, s.port);
    config::MailAccount.write(ini, s.account);
    // Stays empty when there is no password, so the write below also erases a cipher saved
    // earlier.
    QString enc;
    if (!s.password.isEmpty())
        enc = encryptSecret(s.password, loadOrCreateSecretKey(keyPath));
    // Never the clear text: without a usable key the password is not kept.
    config::MailPasswordClear.write(ini, QString());
    config::MailPasswordCipher.write(ini, enc);
    config::MailPostOffice.write(ini, s.postOfficeMail);
    config::MailSender.write(ini, s.senderMail);
    config::MailUseTls.write(ini, s.ssl);
}

QStringList splitAddresses(const QString &text)
{
    // A run of separators counts as one, and empty parts are dropped: "a@x; b@x," gives two
    // addresses, and a blank field gives an empty list.
    static const QRegularExpression sep(QStringLiteral("[,;\\s]+"));
    return text.split(sep, Qt::SkipEmptyParts);
}

namespace {
// Printable ASCII, and an empty text, is returned unchanged. Anything else becomes Base64 encoded
// words, one per folded line.
QByteArray encodedWord(const QString &text)
{
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (ascii)
        return text.toLatin1();
    // One encoded word per chunk keeps each under the 75-character limit.
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    qsizetype i = 0;
    while (i < utf8.size()) {
        // 45 bytes become 60 Base64 characters, and the 12 characters of framing make 72. If the
        // byte after the chunk is a UTF-8 continuation byte, the cut is inside a character and
        // moves back. For one ASCII letter followed by three-byte characters, n goes from 45 to
        // 43, where the next character starts.
        qsizetype n = std::min<qsizetype>(45, utf8.size() - i);
        while (i + n < utf8.size() && (static_cast<unsigned char>(utf8.at(i + n)) & 0xC0) == 0x80)
            --n; // do not split a character
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + utf8.mid(i, n).toBase64() + "?=";
        i += n;
    }
    return out;
}

// Each line, the last one included, ends in CRLF, so a boundary appended afterwards starts on a
// line of its own. Empty data gives no lines at all.
QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray b = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + "\r\n";
    return out;
}

// A header ends at its line break, so one inside a value would start a new header. Removing CR and
// LF keeps the value on its line.
QByteArray headerSafe(const QString &s)
{
    QString t = s;
    t.remove(u'\r').remove(u'\n');
    return t.toUtf8();
}
} // namespace

QByteArray composeMail(const OutgoingMail &m, const QDateTime &date, const QString &messageId)
{
    QByteArray h;
    // The sign is written separately and the digits come from the absolute value. For example,
    // 28800 seconds is 480 minutes and gives "+0800"; -12600 seconds is -210 minutes and gives
    // "-0330".
    const int offsetMin = date.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(QChar(offsetMin < 0 ? u'-' : u'+'))
                             .arg(std::abs(offsetMin) / 60, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offsetMin) % 60, 2, 10, QLatin1Char('0'));
    // The C locale keeps day and month names in English, as the mail format requires, whatever
    // language the user runs.
    h += "Date: " + QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1()
        + zone.toLatin1() + "\r\n";
    h += "From: <" + headerSafe(m.from) + ">\r\n";
    QByteArrayList to;
    for (const QString &a : m.to)
        to << "<" + headerSafe(a) + ">";
    h += "To: " + to.join(", ") + "\r\n";
    // simplified() turns line breaks and tabs into single spaces, so they reach neither the header
    // nor the ASCII test in encodedWord.
    h += "Subject: " + encodedWord(m.subject.simplified()) + "\r\n";
    h += "Message-ID: <" + headerSafe(messageId) + ">\r\n";
    h += "MIME-Version: 1.0\r\n";
    if (m.attachmentName.isEmpty()) {
        h += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        h += base64Lines(m.body.toUtf8());
        return h;
    }
    // An underscore never occurs in Base64, so neither encoded part can contain this boundary. The
    // "=" in it is why the header puts it in quotes.
    const QByteArray boundary = "=_veldrin_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    h += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    h += "--" + boundary + "\r\n";
    h += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    h += base64Lines(m.body.toUtf8());
    h += "--" + boundary + "\r\n";
    const QByteArray name = encodedWord(m.attachmentName);
    h += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
    h += "Content-Transfer-Encoding: base64\r\n";
    h += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
    h += base64Lines(m.attachment);
    // The trailing "--" marks the end of the last part.
    h += "--" + boundary + "--\r\n";
    return h;
}

SmtpClient::SmtpClient(const QString &extraCaFile) : m_extraCa(extraCaFile) {}

SmtpClient::~SmtpClient()
{
    if (m_curl)
        curl_easy_cleanup(m_curl);
}

// Returns an empty string on success, otherwise the text to show. Members change only after the
// last check has passed.
QString SmtpClient::ConnectSmtp(const MailSettings &settings)
{
    bool ok = false;
    // The port is kept as typed, so it is parsed here: " 25 " is accepted, while "", "0" and
    // "65536" are refused.
    const int port = settings.port.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return QStringLiteral("連接埠不是有效的數字：%1").arg(settings.port);
    const QString host = settings.smtpHost.trimmed();
    // Allows a name or IPv4 address, or an IPv6 address in brackets. send() pastes the host into a
    // URL, where a "/", "@" or extra ":" would change its meaning.
    static const QRegularExpression hostForm(QStringLiteral("^[A-Za-z0-9.-]+$|^\\[[0-9A-Fa-f:.]+\\]$"));
    if (host.isEmpty() || !hostForm.match(host).hasMatch())
        return QStringLiteral("SMTP 主機名稱不正確：%1").arg(settings.smtpHost);
    if (!settings.ssl && !settings.account.trimmed().isEmpty())
        return kPasswordNeedsTls;
    m_settings = settings;
    m_settings.smtpHost = host;
    m_port = port;
    m_ready = true;
    return {};
}

namespace {
// libcurl calls this repeatedly until it returns 0, which means the end of the data. pos carries
// the progress between calls, and the minimum keeps the copy within both the buffer and what is
// left.
size_t readUpload(char *buf, size_t size, size_t count, void *user)
{
    auto *u = static_cast<SmtpClient::Upload *>(user);
    const size_t n = std::min(size * count, size_t(u->data.size() - u->pos));
    memcpy(buf, u->data.constData() + u->pos, n);
    u->pos += qsizetype(n);
    return n;
}

// Codes not listed count as a failure of the message itself. The callers choose the wording of
// their error box by this.
bool connectStage(CURLcode rc)
{
    switch (rc) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_USE_SSL_FAILED:
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
    case CURLE_GOT_NOTHING:
        return true;
    default:
        return false;
    }
}
} // namespace

SmtpClient::Outcome SmtpClient::send(const OutgoingMail &mail)
{
    // The stage starts as Connect, so the early returns below that set only the error report a
    // connection failure.
    Outcome o;
    if (!m_ready) {
        o.error = QStringLiteral("尚未設定 SMTP 連線");
        return o;
    }
    // The sender is checked together with the recipients, since each address is put between angle
    // brackets in the SMTP envelope.
    QStringList addresses = mail.to;
    addresses << mail.from;
    for (const QString &a : std::as_const(addresses)) {
        if (a.contains(u'\r') || a.contains(u'\n') || a.contains(u'<') || a.contains(u'>')) {
            o.stage = Stage::Send;
            o.error = QStringLiteral("電子郵件地址不正確：%1").arg(a.simplified());
            return o;
        }
    }
    ensureCurlReady();
    // A reset clears the options of the previous mail, so they have to be set again below on each
    // call.
    if (!m_curl)
        m_curl = curl_easy_init();
    else
        curl_easy_reset(m_curl); // keeps the open connection for reuse
    if (!m_curl) {
        o.error = QStringLiteral("無法建立連線物件");
        return o;
    }
    CURL *h = m_curl;
    // The handle outlives this call (the connection stays open), so whatever
    // it points to lives in the client too.
    std::fill(std::begin(m_errbuf), std::end(m_errbuf), '\0');
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_errbuf);
    const QByteArray url = QStringLiteral("smtp://%1:%2").arg(m_settings.smtpHost).arg(m_port).toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
    // Gives up after 60 seconds below one byte per second. There is no limit on the total time, so
    // a large attachment on a slow line can still finish.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    // STARTTLS is required when 啟動SSL is ticked, with the certificate
    // verified; unticked, the server is spoken to in plain SMTP, which is
    // only allowed without an account (a relay that asks for no login).
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(m_settings.ssl ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    const QString tls = applyTlsPolicy(h, m_extraCa);
    if (!tls.isEmpty()) {
        o.error = tls;
        return o;
    }
    const QByteArray user = m_settings.account.trimmed().isEmpty() ? QByteArray() : m_settings.account.toUtf8();
    const QByteArray pass = m_settings.password.toUtf8();
    if (!user.isEmpty() && !m_settings.ssl) {
        o.error = kPasswordNeedsTls; // never a password over a plain connection
        return o;
    }
    if (!user.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, pass.constData());
    }
    const QByteArray from = ("<" + mail.from.trimmed() + ">").toUtf8();
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    // libcurl copies the strings appended here but not the list itself, which must therefore exist
    // until the transfer has ended.
    curl_slist *rcpt = nullptr;
    for (const QString &a : mail.to)
        rcpt = curl_slist_append(rcpt, ("<" + a.trimmed() + ">").toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt);

    const QString domain = mail.from.section(u'@', 1).trimmed();
    Upload &up = m_upload;
    up.pos = 0;
    up.data = composeMail(mail, QDateTime::currentDateTime(),
                          QUuid::createUuid().toString(QUuid::WithoutBraces)
                              + u'@' + (domain.isEmpty() ? QStringLiteral("veldrin.invalid") : domain));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(h, CURLOPT_READDATA, &up);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(up.data.size()));

    const CURLcode rc = curl_easy_perform(h);
    curl_slist_free_all(rcpt);
    // The handle survives this call, so it must not keep a pointer to the list just freed.
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, nullptr);
    if (rc == CURLE_OK) {
        o.stage = Stage::Sent;
        return o;
    }
    o.stage = connectStage(rc) ? Stage::Connect : Stage::Send;
    // The buffer was zeroed before the transfer, so text in it belongs to this failure. If it is
    // empty, libcurl's general text for the code is used.
    const QString detail = m_errbuf[0] ? QString::fromLocal8Bit(m_errbuf).trimmed() : QString::fromLatin1(curl_easy_strerror(rc));
    o.error = networkErrorText(int(rc), detail, NetworkService::Mail);
    return o;
}

} // namespace veldrin::transmit
