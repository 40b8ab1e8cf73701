#pragma once
// Brings a Veldrin.db of any earlier installation to the current schema.
// The upgrade is a list of numbered steps; each tests before it changes
// anything, runs in its own transaction and is run at every start, so
// running it twice changes nothing. A failed step is reported with its
// number and the engine's text; the other steps still run.
#include "database.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace veldrin {

class Prompt;

struct UpgradeStep {
    int number;
    QString title;
    std::function<void(const Database &)> run;
};

const std::vector<UpgradeStep> &upgradeSteps();

struct UpgradeResult {
    int schemaVersion = 0;    // stored (Database::setUserVersion) after a clean run
    QStringList failures;     // "升級步驟 N 失敗：<engine text>"
    bool ok() const { return failures.isEmpty(); }
};

// Runs every step. Failures are shown through prompt (when given) and
// returned. A database whose schema version is newer than this program's is
// refused before anything runs (DbError), so its version is never lowered.
UpgradeResult upgradeDatabase(const Database &db, Prompt *prompt);

int schemaVersion(const Database &db);

// PostgreSQL: holds other workstations' schema changes off until the
// transaction ends (nothing on SQLite, whose transaction locks the file).
void lockSchema(const Database &db);

// Upgrade step 17: recipients whose 客戶類別 holds a category number (and not
// a category name) get the name; ClassNO follows the name everywhere.
// Running it again changes nothing.
void storeCategoryNames(const Database &db);

} // namespace veldrin
