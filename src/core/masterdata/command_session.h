#pragma once
// The data module of a command that changes master data without a window
// (veldrin-cli): an existing database folder, the record rules and the
// master-data rules installed, every dataset open with the right to edit.
#include <QString>
#include <functional>
#include <memory>

namespace veldrin {
class Dm;
class Prompt;
} // namespace veldrin

namespace veldrin::masterdata {

// Throws MasterDataError when the folder holds no Veldrin.db: a command
// that changes data never creates a database by accident.
std::unique_ptr<Dm> openForCommand(Prompt &prompt, const QString &databaseFolder);
// The same with the database set up by the caller (a folder or a server),
// which refuses a missing database itself.
std::unique_ptr<Dm> openForCommand(Prompt &prompt, const std::function<void(Dm &)> &setUp);

} // namespace veldrin::masterdata
