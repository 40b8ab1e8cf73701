#include "login.h"

#include "users.h"

#include "core/data/data_module.h"

namespace veldrin {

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
