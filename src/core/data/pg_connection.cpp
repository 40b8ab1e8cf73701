#include "pg_connection.h"

#include "core/common/private_files.h"

#include <QDir>
#include <QFile>

#include <libpq-fe.h>

#include <memory>

namespace veldrin::pg {

namespace {

struct ConnFinish {
    void operator()(PGconn *c) const { PQfinish(c); }
};
struct OptionsFree {
    void operator()(PQconninfoOption *o) const { PQconninfoFree(o); }
};

QString quoted(const QString &value)
{
    QString v = value;
    v.replace(u'\\', QStringLiteral("\\\\"));
    v.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + v + u'\'';
}

// One field of a password-file line: ':' and '\' escaped.
QString passField(const QString &value)
{
    QString v = value;
    v.replace(u'\\', QStringLiteral("\\\\"));
    v.replace(u':', QStringLiteral("\\:"));
    return v;
}

QString fromC(const char *s)
{
    return s ? QString::fromUtf8(s) : QString();
}

} // namespace

QString ConnectionInfo::value(const QString &keyword) const
{
    for (const auto &[k, v] : options)
        if (k == keyword)
            return v;
    return {};
}

QString ConnectionInfo::text() const
{
    QStringList parts;
    for (const auto &[k, v] : options)
        parts << k + u'=' + quoted(v);
    return parts.join(u' ');
}

bool parse(const QString &connection, ConnectionInfo *info, QString *error)
{
    const QString trimmed = connection.trimmed();
    if (trimmed.isEmpty()) {
        if (error)
            *error = QStringLiteral("沒有指定 PostgreSQL 連線（例如 service=veldrin 或 host=… dbname=… user=…）");
        return false;
    }
    char *err = nullptr;
    std::unique_ptr<PQconninfoOption, OptionsFree> opts(PQconninfoParse(trimmed.toUtf8().constData(), &err));
    if (!opts) {
        if (error)
            *error = QStringLiteral("PostgreSQL 連線字串有誤：%1").arg(err ? QString::fromUtf8(err).trimmed() : trimmed);
        PQfreemem(err);
        return false;
    }
    ConnectionInfo out;
    for (PQconninfoOption *o = opts.get(); o->keyword; ++o) {
        if (!o->val)
            continue;
        const QString key = QString::fromUtf8(o->keyword);
        if (key == QLatin1String("password")) {
            if (error)
                *error = QStringLiteral("連線字串不能含有密碼：請把密碼放在 PostgreSQL 的密碼檔（~/.pgpass）"
                                        "或用 veldrin-cli db password 存在本程式只有您能讀取的密碼檔");
            return false;
        }
        out.options.emplace_back(key, QString::fromUtf8(o->val));
    }
    if (info)
        *info = std::move(out);
    return true;
}

QString Target::describe() const
{
    QString where = host.isEmpty() ? QStringLiteral("localhost") : host;
    if (!port.isEmpty())
        where += u':' + port;
    QString text = where;
    if (!dbname.isEmpty())
        text += QStringLiteral(" 資料庫 ") + dbname;
    if (!user.isEmpty())
        text += QStringLiteral("（使用者 %1）").arg(user);
    return text;
}

bool probe(const QString &connectionText, Target *target, QString *serverText)
{
    std::unique_ptr<PGconn, ConnFinish> conn(PQconnectdb(connectionText.toUtf8().constData()));
    if (target && conn) {
        target->host = fromC(PQhost(conn.get()));
        target->port = fromC(PQport(conn.get()));
        target->dbname = fromC(PQdb(conn.get()));
        target->user = fromC(PQuser(conn.get()));
        if (target->host.isEmpty() || target->dbname.isEmpty()) {
            // a text libpq could not use at all: take what it says
            ConnectionInfo info;
            if (parse(connectionText, &info, nullptr)) {
                if (target->host.isEmpty())
                    target->host = info.value(QStringLiteral("host"));
                if (target->port.isEmpty())
                    target->port = info.value(QStringLiteral("port"));
                if (target->dbname.isEmpty())
                    target->dbname = info.value(QStringLiteral("dbname"));
            }
        }
    }
    const bool ok = conn && PQstatus(conn.get()) == CONNECTION_OK;
    if (!ok && serverText)
        *serverText = conn ? QString::fromUtf8(PQerrorMessage(conn.get())).trimmed() : QStringLiteral("out of memory");
    return ok;
}

QString connectFailure(const QString &connectionText)
{
    Target t;
    QString text;
    if (probe(connectionText, &t, &text))
        text = QStringLiteral("連線中斷，請再試一次");
    text.replace(QStringLiteral("\n\t"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    QString msg = QStringLiteral("無法連線到 PostgreSQL 資料庫伺服器 %1：%2").arg(t.describe(), text);
    if (needsPassword(text))
        msg += QStringLiteral("\n密碼請放在 PostgreSQL 的密碼檔（~/.pgpass），或用 veldrin-cli db password 存入本程式的密碼檔。");
    return msg;
}

bool needsPassword(const QString &serverText)
{
    return serverText.contains(QLatin1String("password authentication failed"))
        || serverText.contains(QLatin1String("no password supplied"))
        || serverText.contains(QLatin1String("password is required"));
}

QString passwordFile(const QString &productFolder)
{
    return QDir(productFolder).filePath(QStringLiteral("pgpass"));
}

bool storePassword(const QString &file, const QString &connectionText, const QString &password, QString *error)
{
    ConnectionInfo info;
    if (!parse(connectionText, &info, error))
        return false;
    Target t;
    QString ignored;
    probe(connectionText, &t, &ignored);
    QString host = t.host;
    if (host.isEmpty() || host.startsWith(u'/'))
        host = QStringLiteral("localhost"); // libpq's name for a socket connection
    const QString prefix = QStringList{passField(host), passField(t.port.isEmpty() ? QStringLiteral("5432") : t.port),
                                       passField(t.dbname), passField(t.user)}
                               .join(u':')
        + u':';
    QStringList lines;
    QFile in(file);
    if (in.open(QIODevice::ReadOnly)) {
        for (const QString &line : QString::fromUtf8(in.readAll()).split(u'\n', Qt::SkipEmptyParts))
            if (!line.startsWith(prefix))
                lines << line;
    }
    lines << prefix + passField(password);
    return writePrivateFile(file, (lines.join(u'\n') + u'\n').toUtf8(), error);
}

} // namespace veldrin::pg
