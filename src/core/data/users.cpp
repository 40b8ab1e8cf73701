/*
 * Keeps the rows of 密碼檔: it checks names and passwords, stores passwords as hashes, and answers
 * logins with the user's right. The problem functions return a text, empty when the value is
 * acceptable, and requireNoProblem turns that text into a UserError before anything is written.
 * Single-row lookups go through findUser, which hands out the stored password only on request.
 * Plain passwords from older data become hashes either all at once in hashPlainPasswords or one by
 * one at login in verifyUser; both replace a row only while it still holds the value they read.
 */
#include "users.h"

#include "core/common/config_keys.h"
#include "core/common/ini_file.h"
#include "password_hash.h"
#include "core/common/paths.h"


namespace veldrin {

namespace {
constexpr int kMaxNameLength = 50; // 密碼檔.UserID is Text(50)

// `stored` may be null when the caller needs only the row; it is left untouched when the name is
// not found.
std::optional<UserRow> findUser(const Database &db, const QString &name, QString *stored)
{
    QSqlQuery q = db.query(QStringLiteral("select UserID, Password, 授權者 from 密碼檔 where UserID = :UserID"),
                           {{QStringLiteral("UserID"), name}});
    // SQLite compares text exactly, which is what the name check wants.
    if (!q.next())
        return std::nullopt;
    if (stored)
        *stored = q.value(1).toString();
    return UserRow{q.value(0).toString(), q.value(2).toInt()};
}

void requireNoProblem(const QString &problem)
{
    if (!problem.isEmpty())
        throw UserError(problem);
}
} // namespace

QVector<UserRow> listUsers(const Database &db)
{
    QVector<UserRow> rows;
    QSqlQuery q = db.query(QStringLiteral("select UserID, 授權者 from 密碼檔 order by UserID"));
    while (q.next())
        rows.push_back({q.value(0).toString(), q.value(1).toInt()});
    return rows;
}

bool userExists(const Database &db, const QString &name)
{
    return findUser(db, name, nullptr).has_value();
}

QString userNameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("使用者名稱不可空白");
    // size() counts UTF-16 units, so a character outside the basic plane uses two of the 50.
    if (name.size() > kMaxNameLength)
        return QStringLiteral("使用者名稱不可超過 %1 個字").arg(kMaxNameLength);
    // Only the ends matter: "a b" passes, " a" is refused.
    if (name.trimmed() != name)
        return QStringLiteral("使用者名稱前後不可有空白");
    // Catches characters that do not show on screen, such as a tab or a zero-width space (U+200B),
    // which would make two different names look alike.
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return QStringLiteral("使用者名稱不可包含控制字元");
    return {};
}

QString passwordProblem(const QString &password)
{
    if (password.isEmpty())
        return QStringLiteral("密碼不可空白");
    if (password.contains(u'\'') || password.contains(u'"'))
        return QStringLiteral("密碼不可包含引號");
    return {};
}

QString newPasswordProblem(const QString &password)
{
    if (const QString p = passwordProblem(password); !p.isEmpty())
        return p;
    // Counted in code points, not UTF-16 units: four emoji are eight units but only four
    // characters, so they are refused.
    if (password.toUcs4().size() < kMinPasswordLength)
        return QStringLiteral("密碼至少要有 %1 個字").arg(kMinPasswordLength);
    return {};
}

void addUser(const Database &db, const QString &name, const QString &password, int right)
{
    requireNoProblem(userNameProblem(name));
    requireNoProblem(newPasswordProblem(password));
    if (right < 0 || right > 2)
        throw UserError(QStringLiteral("權限必須是 0、1 或 2"));
    // Hashed before the transaction starts, so the deliberately slow derivation does not hold it
    // open.
    const QString hash = hashPassword(password);
    db.transaction([&] {
        // Looked up in the same transaction as the insert, so a taken name is reported by name and
        // its row keeps its password and right.
        if (userExists(db, name))
            throw UserError(QStringLiteral("使用者已存在：%1").arg(name));
        db.exec(QStringLiteral("insert into 密碼檔 (UserID, Password, 授權者) values (:UserID, :Password, :Right)"),
                {{QStringLiteral("UserID"), name}, {QStringLiteral("Password"), hash}, {QStringLiteral("Right"), right}});
    });
}

void setUserPassword(const Database &db, const QString &name, const QString &password)
{
    requireNoProblem(newPasswordProblem(password));
    const QString hash = hashPassword(password);
    const int n = db.exec(QStringLiteral("update 密碼檔 set Password = :Password where UserID = :UserID"),
                          {{QStringLiteral("Password"), hash}, {QStringLiteral("UserID"), name}});
    // The update's row count doubles as the existence test: zero rows means no such name.
    if (n == 0)
        throw UserError(QStringLiteral("使用者不存在：%1").arg(name));
}

void deleteUser(const Database &db, const QString &name)
{
    db.transaction([&] {
        // Two deletions at once cannot each leave the other's supervisor as the last one.
        db.lockTable(QStringLiteral("密碼檔"));
        // Read only after the lock, so the right and the count below describe the same state of
        // the table.
        const auto user = findUser(db, name, nullptr);
        if (!user)
            throw UserError(QStringLiteral("使用者不存在：%1").arg(name));
        // With two supervisors the count is 2 and the deletion goes on; for the one remaining it
        // is 1 and is refused. Users with a lower right skip the count.
        if (user->right == kSupervisorRight
            && db.scalar(QStringLiteral("select count(*) from 密碼檔 where 授權者 = :r"), {{QStringLiteral("r"), kSupervisorRight}})
                       .toInt()
                <= 1)
            throw UserError(QStringLiteral("%1 是最後一位主管（權限 2）的使用者，不能刪除：沒有主管就無法使用主管的功能。"
                                           "請先新增另一位權限 2 的使用者。")
                                .arg(name));
        db.exec(QStringLiteral("delete from 密碼檔 where UserID = :UserID"), {{QStringLiteral("UserID"), name}});
    });
}

std::optional<int> verifyUser(const Database &db, const QString &name, const QString &password)
{
    // Values that passwordProblem would refuse end here without a query. The minimum length is not
    // tested, because the built-in users' initial passwords may be shorter.
    if (name.isEmpty() || password.isEmpty() || password.contains(u'\'') || password.contains(u'"'))
        return std::nullopt;
    QString stored;
    const auto row = findUser(db, name, &stored);
    if (!row) {
        // Spend the same work as a real check so that timing does not tell
        // which names exist.
        static const QString dummy = QStringLiteral("pbkdf2-sha256$%1$%2$%3")
                                         .arg(kPasswordIterations)
                                         .arg(QString::fromLatin1(QByteArray(16, '\0').toBase64()),
                                              QString::fromLatin1(QByteArray(32, '\0').toBase64()));
        checkPassword(password, dummy);
        return std::nullopt;
    }
    const PasswordCheck check = checkPassword(password, stored);
    if (!check.ok)
        return std::nullopt;
    if (check.rehash) {
        // Only the row that was checked is replaced; a concurrent change in
        // between keeps the newer value.
        db.exec(QStringLiteral("update 密碼檔 set Password = :New where UserID = :UserID and Password = :Old"),
                {{QStringLiteral("New"), hashPassword(password)}, {QStringLiteral("UserID"), name},
                 {QStringLiteral("Old"), stored}});
    }
    // The outcome of the rehash is not looked at: a login whose row changed in between still
    // succeeds with the right read above.
    return row->right;
}

InitialPasswords initialPasswordsFromSettings()
{
    const IniFile ini(mainConfigPath()); // a missing file reads as the defaults
    // An empty or quoted setting gives the default; a short one is kept, since only
    // passwordProblem is asked.
    const auto setting = [&](const config::TextKey &key) {
        const QString value = key.read(ini);
        // A setting that could never log in falls back to the default.
        return passwordProblem(value).isEmpty() ? value : QString::fromUtf16(key.def);
    };
    return {setting(config::InitialPasswordUser1), setting(config::InitialPasswordPost)};
}

void createBuiltInUsers(const Database &db, const InitialPasswords &passwords)
{
    const struct {
        QString name;
        QString password;
        int right;
    } builtIn[] = {{QStringLiteral("1"), passwords.user1, 1}, {QStringLiteral("post"), passwords.post, 2}};
    for (const auto &u : builtIn) {
        // Tested even when the user already exists, so an unusable initial password throws in
        // either case.
        requireNoProblem(passwordProblem(u.password));
        if (!userExists(db, u.name))
            db.exec(QStringLiteral("insert into 密碼檔 (UserID, Password, 授權者) values (:UserID, :Password, :Right)"),
                    {{QStringLiteral("UserID"), u.name}, {QStringLiteral("Password"), hashPassword(u.password)},
                     {QStringLiteral("Right"), u.right}});
    }
}

int hashPlainPasswords(const Database &db)
{
    // Collected first and updated afterwards: the inner block ends the query before the same table
    // is written.
    std::vector<std::pair<QString, QString>> plain;
    {
        QSqlQuery q = db.query(QStringLiteral("select UserID, Password from 密碼檔"));
        while (q.next()) {
            const QString stored = q.value(1).toString();
            // Empty passwords stay as they are, and hashes are skipped, which makes a second run
            // find nothing to do.
            if (!stored.isEmpty() && !isPasswordHash(stored))
                plain.emplace_back(q.value(0).toString(), stored);
        }
    }
    int n = 0;
    // Sums the rows really changed: of one hash, one empty and one plain password only the last
    // counts, giving 1. A row changed since the query adds 0.
    for (const auto &[name, password] : plain)
        n += db.exec(QStringLiteral("update 密碼檔 set Password = :New where UserID = :UserID and Password = :Old"),
                     {{QStringLiteral("New"), hashPassword(password)}, {QStringLiteral("UserID"), name},
                      {QStringLiteral("Old"), password}});
    return n;
}

} // namespace veldrin
