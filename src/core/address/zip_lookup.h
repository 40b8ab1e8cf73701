#pragma once
// Postal-code lookup: parses an address and picks the first delivery-scope
// row of RALL1 (Zip33.db) whose rule accepts it, retrying in simpler ways and
// falling back to the district's three-digit code. What gets no full code that
// way is read once more against the district list (table Area).
#include "address_parser.h"

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace veldrin {
class Database;
class Prompt;
}

namespace veldrin::address {

// The RALL1 columns the rules read; an empty integer column reads 0.
struct Rall1Row {
    QString ZIPCODE;
    QString CMP_LABLE;
    qint32 NO_BGN = 0, NO_END = 0, NO_BGN1 = 0, NO_END1 = 0;
    qint32 LANE = 0, LANE1 = 0, ALLEY = 0, ALLEY1 = 0;
    qint32 EVEN = 0;
};

// Whether the row's rule (first character of CMP_LABLE, low eight bits)
// accepts the parsed address. An unknown or empty code never matches.
bool matchScopeRule(const Rall1Row &row, const AddressParts &address);

// File name of the postal-code database inside a database folder.
QString zipDatabaseFileName();

class LookUpZIP33xe4 : public AddressParts {
public:
    // Uses an open Zip33 database; it must outlive this object.
    explicit LookUpZIP33xe4(const Database &zipDatabase);
    // Opens DatabaseFolder/Zip33.db read-only; throws DbError when missing.
    explicit LookUpZIP33xe4(const QString &databaseFolder);
    ~LookUpZIP33xe4();
    LookUpZIP33xe4(const LookUpZIP33xe4 &) = delete;
    LookUpZIP33xe4 &operator=(const LookUpZIP33xe4 &) = delete;

    // Quiet mode: the code, a three-digit code from the district fallback, or empty.
    QString GetZipCode(const QString &address);
    // Interactive mode: as above, and an information box when nothing is found.
    QString GetZipCode(const QString &address, Prompt &prompt);

    QString LookUpAddress(const QString &address);
    QString LookUpWithoutPlaceNames(const QString &address);
    QString LookUpThreeDigit();
    // After the stages above: reads the place names against the district
    // list (table Area) instead of the keywords, so that an address without
    // its city or county, with an old code glued to a township, or with a road
    // the parser splits wrongly (市場街, 中興八巷162巷) is still placed. A
    // district found in several cities is tried in each; a code is returned
    // only when they agree. Returns a code, a three-digit code or empty.
    QString LookUpByKnownPlaces(const QString &address);
    void ParseAddress(const QString &address);
    // Rule test on the current row (the one last read from a query).
    bool MatchScopeRule() const;

    const Rall1Row &currentRow() const { return m_row; }
    int queriesRun() const { return m_queries; }

    static QString notFoundMessage();

private:
    enum class Query { ByCityAreaRoad, ByArea1Road, ByArea1, ByCityArea };
    QSqlQuery &run(Query which);
    QString decide(QSqlQuery &q);
    void prepare();
    void readRow(const QSqlQuery &q);
    QString lookUpRoad(const QString &city, const QString &district, const QString &road, const AddressParts &numbers);
    void loadPlaceNames();

    // The district list, read once when first needed.
    struct PlaceNames {
        QHash<QString, QStringList> citiesOf; // district or township → its cities
        QStringList cities;
        qsizetype longestDistrict = 0;
    };
    std::optional<PlaceNames> m_places;

    std::unique_ptr<Database> m_owned;
    const Database *m_db = nullptr;
    QSqlQuery m_q1, m_q2, m_q3, m_q4;
    Rall1Row m_row;
    int m_queries = 0;
    Query m_lastRun = Query::ByCityAreaRoad;
};

} // namespace veldrin::address
