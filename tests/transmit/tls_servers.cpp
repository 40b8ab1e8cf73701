#include "tls_servers.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace transmit_test {

// ---------------------------------------------------------------- PKI

namespace {
bool runOpenssl(const QString &dir, const QStringList &args, QString *error)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("openssl %1: %2").arg(args.join(u' '), QString::fromLocal8Bit(p.readAllStandardError()));
        return false;
    }
    return true;
}

bool writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

bool makeCa(const QString &dir, const QString &name, const QString &cn, QString *error)
{
    writeText(dir + u'/' + name + QStringLiteral(".cnf"),
              "[req]\ndistinguished_name=dn\nx509_extensions=v3\nprompt=no\n[dn]\nCN=" + cn.toUtf8()
                  + "\n[v3]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                    "subjectKeyIdentifier=hash\n");
    return runOpenssl(dir,
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-config"), name + QStringLiteral(".cnf"),
                       QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                       name + QStringLiteral(".key"), QStringLiteral("-out"), name + QStringLiteral(".crt"),
                       QStringLiteral("-days"), QStringLiteral("2")},
                      error);
}

bool makeLeaf(const QString &dir, const QString &name, const QString &ca, const QByteArray &san, QString *error)
{
    writeText(dir + u'/' + name + QStringLiteral(".ext"),
              "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n"
              "subjectAltName=" + san + "\nauthorityKeyIdentifier=keyid\n");
    return runOpenssl(dir,
                      {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                       name + QStringLiteral(".csr"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name},
                      error)
        && runOpenssl(dir,
                      {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), name + QStringLiteral(".csr"),
                       QStringLiteral("-CA"), ca + QStringLiteral(".crt"), QStringLiteral("-CAkey"), ca + QStringLiteral(".key"),
                       QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), name + QStringLiteral(".crt"),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), name + QStringLiteral(".ext")},
                      error);
}
} // namespace

const TestPki &TestPki::shared()
{
    static TestPki pki = [] {
        TestPki p;
        p.m_dir = std::make_unique<QTemporaryDir>();
        const QString d = p.m_dir->path();
        QString err;
        p.ok = makeCa(d, QStringLiteral("ca"), QStringLiteral("Veldrin Test CA"), &err)
            && makeCa(d, QStringLiteral("otherca"), QStringLiteral("Untrusted Test CA"), &err)
            && makeLeaf(d, QStringLiteral("server"), QStringLiteral("ca"), "IP:127.0.0.1,DNS:localhost", &err)
            && makeLeaf(d, QStringLiteral("otherserver"), QStringLiteral("otherca"), "IP:127.0.0.1,DNS:localhost", &err)
            && makeLeaf(d, QStringLiteral("wrongname"), QStringLiteral("ca"), "DNS:wrong.example", &err);
        p.error = err;
        p.caCert = d + QStringLiteral("/ca.crt");
        p.serverCert = d + QStringLiteral("/server.crt");
        p.serverKey = d + QStringLiteral("/server.key");
        p.otherCaCert = d + QStringLiteral("/otherca.crt");
        p.otherServerCert = d + QStringLiteral("/otherserver.crt");
        p.otherServerKey = d + QStringLiteral("/otherserver.key");
        p.wrongNameCert = d + QStringLiteral("/wrongname.crt");
        p.wrongNameKey = d + QStringLiteral("/wrongname.key");
        return p;
    }();
    return pki;
}

// ---------------------------------------------------------------- Connection

Connection::Connection(int fd, SSL_CTX *ctx, const std::atomic<bool> &stop) : m_fd(fd), m_ctx(ctx), m_stop(stop) {}

Connection::~Connection()
{
    if (m_ssl) {
        SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
    }
    ::close(m_fd);
}

bool Connection::startTls()
{
    m_ssl = SSL_new(m_ctx);
    SSL_set_fd(m_ssl, m_fd);
    m_buffer.clear();
    if (SSL_accept(m_ssl) != 1) {
        ERR_clear_error();
        SSL_free(m_ssl);
        m_ssl = nullptr;
        return false;
    }
    return true;
}

bool Connection::fill()
{
    char buf[16384];
    for (;;) {
        if (m_stop)
            return false;
        if (!m_ssl || SSL_pending(m_ssl) == 0) {
            pollfd p{m_fd, POLLIN, 0};
            const int r = ::poll(&p, 1, 50);
            if (r == 0)
                continue;
            if (r < 0)
                return false;
        }
        const int n = m_ssl ? SSL_read(m_ssl, buf, sizeof buf) : int(::recv(m_fd, buf, sizeof buf, 0));
        if (n <= 0) {
            if (m_ssl && SSL_get_error(m_ssl, n) == SSL_ERROR_WANT_READ)
                continue;
            return false;
        }
        m_buffer.append(buf, n);
        return true;
    }
}

bool Connection::readLine(QByteArray &line)
{
    for (;;) {
        const qsizetype i = m_buffer.indexOf("\r\n");
        if (i >= 0) {
            line = m_buffer.left(i);
            m_buffer.remove(0, i + 2);
            return true;
        }
        if (m_buffer.size() > 1 << 20 || !fill())
            return false;
    }
}

bool Connection::readExact(qsizetype n, QByteArray &out)
{
    while (m_buffer.size() < n)
        if (!fill())
            return false;
    out = m_buffer.left(n);
    m_buffer.remove(0, n);
    return true;
}

bool Connection::write(const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const int n = m_ssl ? SSL_write(m_ssl, data.constData() + done, int(data.size() - done))
                            : int(::send(m_fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

void Connection::holdOpen()
{
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        const int r = ::poll(&p, 1, 50);
        if (r < 0)
            return;
        if (r > 0) {
            char buf[4096];
            const int n = m_ssl ? SSL_read(m_ssl, buf, sizeof buf) : int(::recv(m_fd, buf, sizeof buf, 0));
            if (n <= 0)
                return; // the client gave up
        }
    }
}

// ---------------------------------------------------------------- TlsServer

TlsServer::TlsServer(const QString &certFile, const QString &keyFile, bool implicitTls, Handler handler)
    : m_implicit(implicitTls), m_handler(std::move(handler))
{
    m_ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_chain_file(m_ctx, QFile::encodeName(certFile).constData()) != 1
        || SSL_CTX_use_PrivateKey_file(m_ctx, QFile::encodeName(keyFile).constData(), SSL_FILETYPE_PEM) != 1) {
        ERR_clear_error();
        return;
    }
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listen, 16) != 0)
        return;
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { run(); });
}

TlsServer::~TlsServer()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
    SSL_CTX_free(m_ctx);
}

void TlsServer::run()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            continue;
        timeval tv{5, 0}; // a stuck client never blocks the server for long
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        Connection c(fd, m_ctx, m_stop);
        if (m_implicit && !c.startTls()) {
            ++m_handshakeFailures;
            continue;
        }
        m_handler(c);
    }
}

// ---------------------------------------------------------------- HTTPS

HttpsServer::HttpsServer(const QString &certFile, const QString &keyFile, Responder responder)
    : m_responder(std::move(responder)),
      m_server(certFile, keyFile, true, [this](Connection &c) {
          HttpRequest req;
          QByteArray line;
          if (!c.readLine(line))
              return;
          const QList<QByteArray> parts = line.split(' ');
          if (parts.size() < 2)
              return;
          req.method = parts.at(0);
          req.path = parts.at(1);
          while (c.readLine(line) && !line.isEmpty()) {
              const qsizetype colon = line.indexOf(':');
              if (colon > 0)
                  req.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
          }
          const qsizetype length = req.headers.value("content-length", "0").toLongLong();
          if (length > 0 && !c.readExact(length, req.body))
              return;
          {
              std::lock_guard lock(m_mutex);
              m_requests << req;
          }
          const HttpReply reply = m_responder(req);
          if (reply.hang) {
              c.holdOpen();
              return;
          }
          QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
          out += "Content-Type: " + reply.contentType + "\r\n";
          out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
          out += reply.body;
          c.write(out);
      })
{
}

QString HttpsServer::url() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_server.port());
}

QList<HttpRequest> HttpsServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// ---------------------------------------------------------------- SMTP

SmtpServer::SmtpServer(const QString &certFile, const QString &keyFile, SmtpOptions options)
    : m_options(std::move(options)), m_server(certFile, keyFile, false, [this](Connection &c) { session(c); })
{
}

SmtpRecord SmtpServer::record() const
{
    std::lock_guard lock(m_mutex);
    return m_record;
}

void SmtpServer::session(Connection &c)
{
    {
        std::lock_guard lock(m_mutex);
        ++m_record.connections;
    }
    const auto say = [&](const QByteArray &s) { return c.write(s + "\r\n"); };
    const auto checkAuth = [&](const QByteArray &user, const QByteArray &pass) {
        std::lock_guard lock(m_mutex);
        m_record.authUser = user;
        m_record.authPassword = pass;
        return user == m_options.user && pass == m_options.password;
    };
    say("220 test.invalid ESMTP");
    QByteArray line;
    while (c.readLine(line)) {
        const QByteArray upper = line.toUpper();
        if (upper.startsWith("EHLO") || upper.startsWith("HELO")) {
            QByteArray r = "250-test.invalid\r\n";
            if (!c.isTls() && m_options.offerStartTls)
                r += "250-STARTTLS\r\n";
            r += "250 AUTH PLAIN LOGIN";
            say(r);
        } else if (upper == "STARTTLS" && m_options.offerStartTls && !c.isTls()) {
            say("220 go ahead");
            if (!c.startTls())
                return;
            std::lock_guard lock(m_mutex);
            m_record.tlsUsed = true;
        } else if (upper.startsWith("AUTH ")) {
            if (m_options.requireTlsForAuth && !c.isTls()) {
                say("530 5.7.0 Must issue a STARTTLS command first");
                continue;
            }
            const QList<QByteArray> parts = line.split(' ');
            const QByteArray mech = parts.value(1).toUpper();
            bool ok = false;
            if (mech == "PLAIN") {
                QByteArray resp = parts.value(2);
                if (resp.isEmpty()) {
                    say("334 ");
                    if (!c.readLine(resp))
                        return;
                }
                const QList<QByteArray> f = QByteArray::fromBase64(resp).split('\0');
                ok = f.size() == 3 && checkAuth(f.at(1), f.at(2));
            } else if (mech == "LOGIN") {
                QByteArray u = parts.value(2), p;
                if (u.isEmpty()) {
                    say("334 VXNlcm5hbWU6");
                    if (!c.readLine(u))
                        return;
                }
                say("334 UGFzc3dvcmQ6");
                if (!c.readLine(p))
                    return;
                ok = checkAuth(QByteArray::fromBase64(u), QByteArray::fromBase64(p));
            }
            say(ok ? "235 2.7.0 Authentication successful" : "535 5.7.8 Authentication credentials invalid");
        } else if (upper.startsWith("MAIL FROM:")) {
            std::lock_guard lock(m_mutex);
            m_record.mailFrom = line.mid(10).trimmed();
            m_record.recipients.clear();
            c.write("250 OK\r\n");
        } else if (upper.startsWith("RCPT TO:")) {
            if (m_options.rejectRecipients) {
                say("550 5.1.1 No such user");
                continue;
            }
            std::lock_guard lock(m_mutex);
            m_record.recipients << line.mid(8).trimmed();
            c.write("250 OK\r\n");
        } else if (upper == "DATA") {
            say("354 End data with <CR><LF>.<CR><LF>");
            QByteArray msg;
            while (c.readLine(line) && line != ".")
                msg += line + "\r\n";
            {
                std::lock_guard lock(m_mutex);
                m_record.messages << msg;
            }
            say("250 OK queued");
        } else if (upper == "QUIT") {
            say("221 bye");
            return;
        } else if (upper == "RSET" || upper == "NOOP") {
            say("250 OK");
        } else {
            say("502 5.5.2 Command not recognised");
        }
    }
}

} // namespace transmit_test
