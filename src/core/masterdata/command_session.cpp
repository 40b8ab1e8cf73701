#include "command_session.h"

#include "masterdata_rules.h"
#include "senders.h"

#include "core/data/data_module.h"
#include "core/data/database_files.h"
#include "core/data/record_rules.h"

#include <QDir>
#include <QFileInfo>

namespace veldrin::masterdata {

std::unique_ptr<Dm> openForCommand(Prompt &prompt, const QString &databaseFolder)
{
    const QString folder = QDir(databaseFolder).absolutePath();
    const QString path = QDir(folder).filePath(kMainDatabaseFile);
    if (!QFileInfo::exists(path))
        throw MasterDataError(QStringLiteral("找不到資料庫 %1（可先執行 veldrin-cli db init --folder DIR）").arg(path));
    return openForCommand(prompt, [&folder](Dm &dm) { dm.SetUpDatabaseIn(folder); });
}

std::unique_ptr<Dm> openForCommand(Prompt &prompt, const std::function<void(Dm &)> &setUp)
{
    auto dm = std::make_unique<Dm>(prompt);
    setUp(*dm);
    installRecordRules(*dm);
    installMasterDataRules(*dm);
    dm->EditRight = 2;
    dm->OpenAll();
    return dm;
}

} // namespace veldrin::masterdata
