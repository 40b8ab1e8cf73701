#pragma once
// A PostgreSQL connection in libpq's own terms: "service=NAME" (from
// pg_service.conf), "host=… port=… dbname=… user=…", or a postgresql://
// URI. A password is never part of it: libpq's password file
// (~/.pgpass, PGPASSFILE) or the program's own one (see passwordFile) holds it.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace veldrin::pg {

struct ConnectionInfo {
    std::vector<std::pair<QString, QString>> options; // keyword → value, as libpq parsed them
    QString value(const QString &keyword) const;
    // libpq's key=value form, values quoted.
    QString text() const;
};

// Parses a connection text. Refuses (error set, false) what libpq cannot
// parse and a text that carries a password.
bool parse(const QString &connection, ConnectionInfo *info, QString *error);

// Where the connection goes, after libpq has read the service file and the
// environment: host (or socket folder), port, database, user.
struct Target {
    QString host, port, dbname, user;
    QString describe() const; // "127.0.0.1:5432 資料庫 veldrin（使用者 clerk）"
};

// Connects with libpq alone. Returns true on success; otherwise fills
// `target` with what was tried and `serverText` with libpq's or the
// server's own words.
bool probe(const QString &connectionText, Target *target, QString *serverText);

// The user's message for a connection that failed: host, port and the
// server's own text.
QString connectFailure(const QString &connectionText);

// True when the failure asks for a password (none given, or a wrong one).
bool needsPassword(const QString &serverText);

// The program's own password file, in libpq's format
// (host:port:database:user:password), readable by its owner only.
QString passwordFile(const QString &productFolder);
// Adds or replaces the line for the connection's host, port, database and
// user. False with error set when the file cannot be written.
bool storePassword(const QString &file, const QString &connectionText, const QString &password, QString *error);

} // namespace veldrin::pg
