#include "login.h"

#include "core/data/users.h"

#include "core/common/prompt.h"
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

bool askForNewPassword(Dm &dm)
{
    Prompt &prompt = dm.prompt();
    const QString caption = QStringLiteral("變更密碼");
    for (;;) {
        const auto first = prompt.input(
            caption, QStringLiteral("您使用的是初始密碼，請設定新密碼（至少 %1 個字）：").arg(kMinPasswordLength), QString(), true);
        if (!first)
            return false;
        if (const QString problem = newPasswordProblem(*first); !problem.isEmpty()) {
            prompt.error(problem);
            continue;
        }
        const auto second = prompt.input(caption, QStringLiteral("請再輸入一次新密碼："), QString(), true);
        if (!second)
            return false;
        if (*first != *second) {
            prompt.error(QStringLiteral("兩次輸入的密碼不同"));
            continue;
        }
        try {
            setUserPassword(dm.db(), dm.LoginUser, *first);
        } catch (const UserError &e) {
            prompt.error(e.message());
            return false;
        }
        prompt.info(QStringLiteral("密碼已變更"));
        return true;
    }
}

bool confirmLoginPassword(const Dm &dm, const QString &password)
{
    if (dm.LoginUser.isEmpty())
        return false;
    return verifyUser(dm.db(), dm.LoginUser, password).has_value();
}

} // namespace veldrin
