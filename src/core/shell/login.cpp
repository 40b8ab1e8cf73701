#include "login.h"

#include "str_decode.h"
#include "users.h"

#include "core/data/data_module.h"

namespace veldrin {

namespace {
const QString kUserKey = QStringLiteral("UserID");
const QString kPasswordKey = QStringLiteral("Password");
const QString kRightKey = QStringLiteral("i編輯權限");
} // namespace

QString rememberedUserName(const IniFile &mainConfig)
{
    if (!mainConfig.valueExists(kLoginSection, kUserKey))
        return QStringLiteral("1");
    const auto decoded = TStrDeCode::decode(mainConfig.readString(kLoginSection, kUserKey));
    return decoded ? *decoded : QStringLiteral("1");
}

LoginOutcome checkLogin(const Database &db, IniFile &mainConfig, const QString &user, const QString &password)
{
    if (user.isEmpty() || password.isEmpty())
        return {true, false, 0};
    const auto right = verifyUser(db, user, password);
    if (!right)
        return {};
    mainConfig.writeString(kLoginSection, kUserKey, TStrDeCode::encode(user));
    mainConfig.writeInteger(kLoginSection, kRightKey, *right);
    if (mainConfig.valueExists(kLoginSection, kPasswordKey))
        mainConfig.deleteKey(kLoginSection, kPasswordKey);
    return {true, true, *right};
}

LoginOutcome login(Dm &dm, const QString &user, const QString &password)
{
    const LoginOutcome outcome = checkLogin(dm.db(), dm.MainConfig, user, password);
    if (!outcome.accepted)
        return outcome;
    dm.LoginOk = true;
    dm.EditRight = outcome.editRight;
    dm.LoginUser = outcome.verified ? user : QString();
    if (outcome.verified)
        dm.RememberedUser = user;
    dm.OpenUserConfig(dm.LoginUser);
    return outcome;
}

bool confirmLoginPassword(const Dm &dm, const QString &password)
{
    if (dm.LoginUser.isEmpty())
        return false;
    return verifyUser(dm.db(), dm.LoginUser, password).has_value();
}

} // namespace veldrin
