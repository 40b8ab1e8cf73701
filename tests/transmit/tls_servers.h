#pragma once
// Loopback servers for the transmission tests: an HTTPS server standing in
// for the EZPost service and an SMTP server with STARTTLS. Both run on one
// thread each, accept on 127.0.0.1 only, and use certificates made at test
// time with the openssl command line.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace transmit_test {

// A test CA with a server certificate for 127.0.0.1 / localhost, a second
// CA the client does not trust with its own server certificate, and a
// certificate of the trusted CA for another host name.
struct TestPki {
    bool ok = false;
    QString error;
    QString caCert;
    QString serverCert, serverKey;
    QString otherCaCert;
    QString otherServerCert, otherServerKey;
    QString wrongNameCert, wrongNameKey;

    static const TestPki &shared(); // made once per test run

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// One accepted connection; TLS from the start or after STARTTLS.
class Connection {
public:
    Connection(int fd, SSL_CTX *ctx, const std::atomic<bool> &stop);
    ~Connection();
    bool startTls();
    bool isTls() const { return m_ssl != nullptr; }
    bool readLine(QByteArray &line); // without CR LF
    bool readExact(qsizetype n, QByteArray &out);
    bool write(const QByteArray &data);
    // Keeps the connection open, answering nothing, until the peer closes
    // it or the server stops.
    void holdOpen();

private:
    int m_fd;
    SSL_CTX *m_ctx;
    SSL *m_ssl = nullptr;
    const std::atomic<bool> &m_stop;
    QByteArray m_buffer;
    bool fill();
};

class TlsServer {
public:
    using Handler = std::function<void(Connection &)>;
    // implicitTls: handshake right after accept (HTTPS); otherwise the
    // handler upgrades with startTls() (SMTP).
    TlsServer(const QString &certFile, const QString &keyFile, bool implicitTls, Handler handler);
    ~TlsServer();
    quint16 port() const { return m_port; }
    bool isListening() const { return m_port != 0; }
    int handshakeFailures() const { return m_handshakeFailures; }

private:
    SSL_CTX *m_ctx = nullptr;
    int m_listen = -1;
    quint16 m_port = 0;
    bool m_implicit;
    Handler m_handler;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_handshakeFailures{0};
    std::thread m_thread;
    void run();
};

struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};
struct HttpReply {
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    bool hang = false; // read the request, never answer
};

class HttpsServer {
public:
    using Responder = std::function<HttpReply(const HttpRequest &)>;
    HttpsServer(const QString &certFile, const QString &keyFile, Responder responder);
    QString url() const;
    quint16 port() const { return m_server.port(); }
    QList<HttpRequest> requests() const;
    int handshakeFailures() const { return m_server.handshakeFailures(); }

private:
    Responder m_responder;
    mutable std::mutex m_mutex;
    QList<HttpRequest> m_requests;
    TlsServer m_server;
};

struct SmtpOptions {
    bool offerStartTls = true;
    bool requireTlsForAuth = true;
    QByteArray user = "clerk";
    QByteArray password = "s3cret";
    bool rejectRecipients = false;
};
struct SmtpRecord {
    int connections = 0;
    bool tlsUsed = false;
    QByteArray authUser, authPassword;
    QByteArray mailFrom;
    QList<QByteArray> recipients;
    QList<QByteArray> messages;
};

class SmtpServer {
public:
    SmtpServer(const QString &certFile, const QString &keyFile, SmtpOptions options);
    quint16 port() const { return m_server.port(); }
    SmtpRecord record() const;

private:
    SmtpOptions m_options;
    mutable std::mutex m_mutex;
    SmtpRecord m_record;
    TlsServer m_server;
    void session(Connection &c);
};

} // namespace transmit_test
