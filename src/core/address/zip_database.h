#pragma once
// The postal-code database Zip33.db: RALL1 (one or more rule rows per
// delivery scope of the post office's table) and Area (the three-digit
// districts). Built from the post office's five-column CSV, either the 3+3
// edition (ZIPCODE,CITY,AREA,ROAD,SCOOP) or the older 3+2 one.
#include "delivery_scope.h"

#include "core/data/database_files.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <functional>
#include <vector>

namespace veldrin::address {

// One line of the post office's table.
struct ScopeRecord {
    QString zipCode;
    QString city;
    QString area;
    QString road;
    QString scope;
    int line = 0; // line number in the file
};

// Reads the table (UTF-8, or Big5 when the file is not valid UTF-8; the
// header line is skipped). Throws std::runtime_error when the file has no
// usable row, a row has not five fields, or the file ends inside a character.
std::vector<ScopeRecord> readDeliveryScopes(const QByteArray &csv);

// AREA1: the township-level name when the district ends in 鎮, 鄉 or 市,
// else the city.
QString townshipOf(const QString &city, const QString &area);

// ROAD as the address parser produces it for "city area road N號": the
// section in full-width digits (八德路一段 → 八德路１段), a named lane's
// section at the end (中山路一段文化巷 → 中山路文化巷１段).
QString storedRoadName(const QString &city, const QString &area, const QString &road);

// A scope record with its RALL1 key and rule rows.
struct CompiledScope {
    ScopeRecord record;
    QString area1;
    QString road;         // stored ROAD
    DeliveryScope scope;  // upper ends resolved against the road's other scopes
    std::vector<Rall1Row> rows; // ZIPCODE filled in
};

// Compiles every record in file order. A road with a single scope gets a
// single row (the lookup returns a lone row's code without testing it).
std::vector<CompiledScope> compileDeliveryScopes(const std::vector<ScopeRecord> &records);

struct ZipBuildStats {
    int scopeRows = 0;          // lines of the table taken
    int rall1Rows = 0;          // rule rows written
    int codeLength = 0;         // 6 for the 3+3 edition, 5 for 3+2 (most common length)
    QMap<QString, int> patterns;      // scope pattern (numbers as N) → rows
    QMap<QString, int> approximated;  // kind of approximation → rows whose rules are not exact
    QMap<QString, int> approximatedPatterns; // pattern → such rows
    QMap<QString, int> unparsed;      // scope text → rows that no rule can express
    int areaRows = 0;
    QString summary() const;    // a few lines for the user
};

// Builds the database at dbPath from the table atomically: a temporary file
// in the same folder is filled completely and then renamed over dbPath, so
// an existing database stays usable until the new one is complete. Throws
// on a bad table or a database error; dbPath is then left untouched.
// `beforeSwap`, when given, sees the complete new database's figures and
// the table's rows before it replaces dbPath, and refuses it by throwing.
using BeforeSwap = std::function<void(const ZipBuildStats &, const std::vector<ScopeRecord> &)>;
ZipBuildStats buildZipDatabase(const QString &dbPath, const QByteArray &scopeCsv, QString *report = nullptr,
                               const BeforeSwap &beforeSwap = {});

// The tables and indexes of Zip33.db, without rows, in an empty database.
void createZipSchema(const Database &db);

// Builds Zip33.db in a database folder from the delivered 3+3 table.
ZipBuildStats createDeliveredZipDatabase(const QString &folder);

// The two above, for installZipDatabaseMaker at a program's start.
ZipDatabaseMaker zipDatabaseMaker();

// Names of the delivered data files.
QString deliveredScopeTable();   // "zip/zip33-delivery-scopes-2021-02.csv"
QString deliveredDistrictTable(); // "zip/zip3-districts.csv"

// Districts on outlying islands (本離島 = 1): every district of 澎湖縣,
// 金門縣 and 連江縣, and 綠島鄉, 蘭嶼鄉, 琉球鄉, 東沙群島, 南沙群島, 釣魚臺列嶼.
bool isOutlyingIsland(const QString &city, const QString &area);

} // namespace veldrin::address
