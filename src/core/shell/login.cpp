#include "login.h"

#include "core/common/config_keys.h"
#include "str_decode.h"
#include "core/data/users.h"

namespace veldrin {

namespace {
const QString kUserKey = QString::fromUtf16(config::RememberedUserId.key);
const QString kPasswordKey = QStringLiteral("Password"); // an older installation's remembered password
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
    config::LastEditRight.write(mainConfig, *right);
    if (mainConfig.valueExists(kLoginSection, kPasswordKey))
        mainConfig.deleteKey(kLoginSection, kPasswordKey);
    return {true, true, *right, !newPasswordProblem(password).isEmpty()};
}

} // namespace veldrin
