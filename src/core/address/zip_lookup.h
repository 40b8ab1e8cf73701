#pragma once
// Postal-code lookup: parses an address and picks the first delivery-scope
// row of RALL1 (Zip33.db) whose rule accepts it, retrying in simpler ways and
// finally falling back to the district's three-digit code.
#include "address_parser.h"

#include <QSqlQuery>
#include <QString>
#include <memory>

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

    std::unique_ptr<Database> m_owned;
    const Database *m_db = nullptr;
    QSqlQuery m_q1, m_q2, m_q3, m_q4;
    Rall1Row m_row;
    int m_queries = 0;
};

} // namespace veldrin::address
