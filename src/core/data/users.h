#pragma once
// The users of table 密碼檔: name, salted password hash and edit right
// (授權者: 0 query only, 1 may edit, 2 may also use the supervisor functions).
#include "core/data/database.h"

#include <QString>
#include <QVector>
#include <optional>
#include <stdexcept>

namespace veldrin {

// A refused user operation; the text is meant for the person who asked.
class UserError : public std::runtime_error {
public:
    explicit UserError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

struct UserRow {
    QString name;
    int right = 0;
};

// Sorted by name; never carries a password.
QVector<UserRow> listUsers(const Database &db);
bool userExists(const Database &db, const QString &name);

// Why a name or password cannot be stored, or empty when it can. A
// password holding a quote could never log in, so it is not accepted either.
QString userNameProblem(const QString &name);
QString passwordProblem(const QString &password);

// A password given to a user from now on (added or changed) also has at
// least kMinPasswordLength characters. Only the built-in users' initial
// passwords are shorter; logging in with one asks for a new password.
inline constexpr int kMinPasswordLength = 8;
QString newPasswordProblem(const QString &password);

// The right of the supervisor functions. There is always at least one user
// with it: the last one cannot be deleted (no command lowers a right).
inline constexpr int kSupervisorRight = 2;

// These throw UserError with the reason when refused.
void addUser(const Database &db, const QString &name, const QString &password, int right);
void setUserPassword(const Database &db, const QString &name, const QString &password);
void deleteUser(const Database &db, const QString &name);

// Checks a name and password; on success returns the user's right. A row
// still holding a weaker hash (or a plain password the upgrade has not
// reached) is rewritten as a fresh hash on a successful login. Names compare
// exactly, passwords case-sensitively; a password holding a quote never matches.
std::optional<int> verifyUser(const Database &db, const QString &name, const QString &password);

// The built-in users `1` (right 1) and `post` (right 2). Their initial
// passwords are read from MainConfig (section 初始密碼, keys `1` and `post`,
// config_keys.h) when the database is created, with defaults when missing.
struct InitialPasswords {
    QString user1, post;
};
InitialPasswords initialPasswordsFromSettings();

// Inserts each built-in user that is missing; an existing row (and so a
// password its user changed) is never touched.
void createBuiltInUsers(const Database &db, const InitialPasswords &passwords);

// Replaces every password an older installation stored in the clear by its
// hash (an upgrade step). Returns the number of rows rewritten.
int hashPlainPasswords(const Database &db);

} // namespace veldrin
