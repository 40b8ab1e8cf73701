#pragma once
// Postal-code lookup. An address is first read against the place names and
// roads of the table itself (ZipIndex): the district (or township) and its
// city, the road, then lane, alley, number and sub-number, whose scope rows
// give the code. Where the written places leave a choice the table cannot
// settle, the common three-digit code is returned, never a guess. What that
// reading cannot place goes through the keyword parser and the table's four
// keyed queries, falling back to the district's three-digit code.
#include "address_parser.h"
#include "address_text.h"
#include "zip_index.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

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

// What a code is: a full code (5 or 6 digits), a district's three digits, or nothing.
enum class ZipStatus { Full, ThreeDigit, NotFound };
ZipStatus zipStatus(const QString &code);

// How an address was read and which scope rows decided its code.
struct ZipExplanation {
    QString address;    // as given
    QString normalized; // after blanks, full-width forms and slips were put right
    QString reading;    // which way the address was read (by place names, or by keywords)
    AddressParts parts; // the pieces the code was decided on
    struct Decision {
        QString city, area, road; // the table's CITY, AREA, ROAD
        Rall1Row row;             // the row that decided
        qint64 rowid = 0;
        bool lone = false;        // the road's only row: it answers without its rule
        QString scope;            // the post office's scope text of the row, when the table keeps it
    };
    std::vector<Decision> decisions; // one per place the written address may stand for
    // Where the road is known but no row holds the house: the rows of the
    // road nearest to it, in table order, for the clerk to choose from.
    std::vector<Decision> nearest;
    QStringList notes;               // choices the table settled, and why
    QString code;
    ZipStatus status = ZipStatus::NotFound;
};

class LookUpZIP33xe4 : public AddressParts {
public:
    // Uses an open Zip33 database; it must outlive this object.
    explicit LookUpZIP33xe4(const Database &zipDatabase);
    // Opens DatabaseFolder/Zip33.db read-only; throws DbError when missing.
    explicit LookUpZIP33xe4(const QString &databaseFolder);
    // Works on a table already read (one per thread of a batch).
    explicit LookUpZIP33xe4(std::shared_ptr<const ZipIndex> index);
    ~LookUpZIP33xe4();
    LookUpZIP33xe4(const LookUpZIP33xe4 &) = delete;
    LookUpZIP33xe4 &operator=(const LookUpZIP33xe4 &) = delete;

    // Quiet mode: the code, a three-digit code, or empty.
    QString GetZipCode(const QString &address);
    // Interactive mode: as above, and an information box when nothing is found.
    QString GetZipCode(const QString &address, Prompt &prompt);
    // As GetZipCode, with how the code was found.
    ZipExplanation explain(const QString &address);

    // The keyword parser and the table's queries on the text as given.
    QString LookUpAddress(const QString &address);
    QString LookUpWithoutPlaceNames(const QString &address);
    QString LookUpThreeDigit();

    // The row last read (the rule test: matchScopeRule(currentRow(), *this)).
    const Rall1Row &currentRow() const { return m_row; }
    // Keyed reads of the table's rows so far.
    int queriesRun() const { return m_queries; }
    // The table in memory (read on first use).
    std::shared_ptr<const ZipIndex> index();

    static QString notFoundMessage();

private:
    enum class Query { ByCityAreaRoad, ByArea1Road, ByArea1, ByCityArea };
    struct Reading;
    std::span<const qint32> run(Query which);
    const ZipIndex::Row *runFirst(Query which);
    QString decide(std::span<const qint32> rows);
    void setRow(qint32 row);
    const ZipIndex &table();
    Reading readByPlaces(const QString &text);
    void explainPlaces(const ZipIndex &x, const std::vector<qint32> &districts);
    QString lookUp(const QString &address);

    std::unique_ptr<Database> m_owned;
    const Database *m_db = nullptr;
    std::shared_ptr<const ZipIndex> m_index;
    Rall1Row m_row;
    qint64 m_rowid = 0;
    int m_queries = 0;
    ZipExplanation *m_explain = nullptr;
    AddressParts m_uncoveredHouse; // the house no row held, for the nearest rows
};

// The codes of many addresses, in order. With more than one thread the
// addresses are shared out (each thread its own lookup over the one table).
std::vector<QString> lookUpMany(const std::shared_ptr<const ZipIndex> &index, const std::vector<QString> &addresses,
                                int threads = 1);

} // namespace veldrin::address
