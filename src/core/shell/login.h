#pragma once
// The login check behind the login window: the remembered user name, the
// query-only login, the verified login with its stored right, and the
// user's own folder and configuration file.
#include "core/data/database.h"
#include "core/common/ini_file.h"

#include <QString>

namespace veldrin {

class Dm;

inline const QString kLoginSection = QStringLiteral("登入前"); // section of the remembered login
inline const QString kLoginRefused = QStringLiteral("使用者代號不存在或者是密碼錯誤, 請重新輸入!");

// 登入前/UserID decoded; "1" on a first start or when the value is damaged.
QString rememberedUserName(const IniFile &mainConfig);

struct LoginOutcome {
    bool accepted = false;
    bool verified = false; // false for the query-only login
    int editRight = 0;
    // The password does not meet the rule for new passwords (a built-in
    // user's initial one): the login goes on, and asks for a new password.
    bool mustChangePassword = false;
};

// The OK button. An empty name or password accepts at once with right 0 and
// changes nothing. Otherwise the pair is verified against 密碼檔; only then
// are the (scrambled) name and the right written to MainConfig. A remembered
// password of an older installation is removed, never written.
LoginOutcome checkLogin(const Database &db, IniFile &mainConfig, const QString &user, const QString &password);

// checkLogin on the data module. Accepted: LoginOk, EditRight, LoginUser,
// and UserConfig of the verified user in UserFolder. A
// query-only login proves no identity, so it opens no user's own settings:
// UserConfig is then MainConfig.
LoginOutcome login(Dm &dm, const QString &user, const QString &password);

// After a login with an initial password: asks through the prompt for a
// new password (twice, hidden) and stores it. False when the user cancels;
// the old password then stays, and the next login asks again.
bool askForNewPassword(Dm &dm);

// Asks again for the password of the user who logged in (before deleting
// all listed postings): true when `password` is that user's password.
bool confirmLoginPassword(const Dm &dm, const QString &password);

} // namespace veldrin
