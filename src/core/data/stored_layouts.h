#pragma once
// The stored layouts delivered with the program (data/layouts, see its
// README): loading them into a new Veldrin.db, and the layout parts of the
// database upgrade. Every function here may run any number of times.
#include "core/data/database.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace veldrin {

// Loads the delivered rows of x_ReportString and x_ReportLine, one pair of
// files per report class. A row whose (Class, 序號) already exists is left
// as it is. Throws DbError, or std::runtime_error for a damaged data file.
void seedLayouts(const Database &db);

// The layout steps of the database upgrade, in this order:
//  1. layout corrections (data/layouts/upgrade_corrections.csv);
//  6. the four class-32 lines B007, C006, D007, E006 when missing;
// 10. delivered report classes the database lacks; names, paper and margins of classes 42 to 47;
// 11. 代收貨價 → 代收貨款 in the texts of classes 5, 7, 11 and the names of
//     classes 5, 7, 12, 25, 28.
// Throws DbError at the first statement that fails (the caller's upgrade
// decides what follows).
void upgradeLayouts(const Database &db);

// A database with the current schema and delivered rows of Veldrin.db,
// the stored layouts among them.
// Used where no database exists (veldrin-cli render, tests). `path` may be
// ":memory:".
Database createLayoutDatabase(const QString &path = QStringLiteral(":memory:"));

} // namespace veldrin
