#pragma once
// E-mail to the receiving post office: the settings of the user's Mail
// section, the SMTP client (libcurl, STARTTLS with verified certificates,
// TLS 1.2 or later) and the messages it sends.
#include "core/common/config_keys.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

typedef void CURL;

namespace veldrin {
class IniFile;
}

namespace veldrin::transmit {

inline const QString kDefaultSmtpHost = QString::fromUtf16(config::MailSmtpHost.def);

struct MailSettings {
    QString smtpHost = kDefaultSmtpHost; // 外寄郵件伺服(SMTP)主機
    QString port = QStringLiteral("25"); // 連接埠, as typed
    QString account;                      // Mail帳號
    QString password;                     // Mail密碼 (kept encrypted on disk)
    QString postOfficeMail;               // 收寄局E-Mail
    QString senderMail;                   // 寄件者E-Mail
    bool ssl = false;                     // 啟動SSL
};

// Reads the section. The password is stored encrypted under Mail密碼密文
// with the key in keyPath; a password found in the clear under Mail密碼
// (an older file) is encrypted there at once and the clear key blanked.
MailSettings LoadMailSettings(IniFile &userConfig, const QString &keyPath);
void SaveMailSettings(IniFile &userConfig, const MailSettings &settings, const QString &keyPath);


// Addresses of a recipient field: split at commas, semicolons and blanks.
QStringList splitAddresses(const QString &text);

struct OutgoingMail {
    QString from;
    QStringList to;
    QString subject;
    QString body;               // may be empty
    QString attachmentName;     // empty: no attachment
    QByteArray attachment;
};
// RFC 5322 text with CRLF line ends; the subject as an encoded word,
// the attachment in Base64. `date` and `messageId` fix the varying headers.
QByteArray composeMail(const OutgoingMail &mail, const QDateTime &date, const QString &messageId);

class SmtpClient {
public:
    enum class Stage { Sent, Connect, Send };
    struct Outcome {
        Stage stage = Stage::Connect;
        QString error; // the system's message, with the mail library's text as its detail
        bool sent() const { return stage == Stage::Sent; }
    };

    // extraCaFile: a CA trusted besides the system's (empty: system only).
    explicit SmtpClient(const QString &extraCaFile = {});
    ~SmtpClient();
    SmtpClient(const SmtpClient &) = delete;
    SmtpClient &operator=(const SmtpClient &) = delete;

    // Checks and takes the settings for the next send. An unusable port or
    // host is refused here, before any message is composed.
    QString ConnectSmtp(const MailSettings &settings);
    // Sends over the connection (opened, upgraded to TLS and authenticated
    // on first use, then kept open for the next mail). Connection, TLS and
    // login failures report Stage::Connect; refusals of the message itself
    // Stage::Send.
    Outcome send(const OutgoingMail &mail);

    struct Upload {
        QByteArray data;
        qsizetype pos = 0;
    };

private:
    QString m_extraCa;
    MailSettings m_settings;
    int m_port = 25;
    bool m_ready = false;
    CURL *m_curl = nullptr;
    char m_errbuf[256] = {}; // CURL_ERROR_SIZE
    Upload m_upload;
};

} // namespace veldrin::transmit
