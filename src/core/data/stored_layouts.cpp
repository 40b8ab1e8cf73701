/*
 * Fills and corrects the report layout tables x_ReportString, x_ReportLine and x_ReportBorder from
 * CSV resources and from values written here. seedLayouts adds the rows a database lacks, with all
 * class files inside one transaction; upgradeLayouts runs its steps in a fixed order and opens no
 * transaction itself. Table and column names cannot be bound as parameters, so names read from a
 * file are checked against fixed lists before they enter a statement. A file that fails a check
 * ends the run with an exception.
 */
#include "stored_layouts.h"

#include "core/common/csv.h"
#include "database_files.h"

#include "core/common/resources.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <stdexcept>

namespace veldrin {

namespace {
// A header may use only the names in its table's list, as insertRows puts them into the SQL text.
// Class is absent from the string and line lists because it comes from the file name; border rows
// carry their own.
const QStringList kStringColumns = {
    QStringLiteral("序號"), QStringLiteral("橫向座標"), QStringLiteral("縱向座標"), QStringLiteral("字串"),
    QStringLiteral("字體大小"), QStringLiteral("字體種類"), QStringLiteral("字體顏色"), QStringLiteral("字體屬性"),
    QStringLiteral("直橫書"), QStringLiteral("間隙"), QStringLiteral("左中右"), QStringLiteral("旋轉")};
const QStringList kLineColumns = {
    QStringLiteral("序號"), QStringLiteral("StartX"), QStringLiteral("StartY"), QStringLiteral("EndX"),
    QStringLiteral("EndY"), QStringLiteral("線條大小"), QStringLiteral("線條型態"), QStringLiteral("行數"),
    QStringLiteral("間隙")};
const QStringList kBorderColumns = {
    QStringLiteral("Class"), QStringLiteral("報表名稱"), QStringLiteral("左界"), QStringLiteral("上界"),
    QStringLiteral("紙張大小"), QStringLiteral("顯示"), QStringLiteral("修改"), QStringLiteral("直橫印")};

[[noreturn]] void damaged(const QString &file, const QString &what)
{
    throw std::runtime_error(QStringLiteral("%1: %2").arg(file, what).toStdString());
}

// An empty field is stored as NULL, not as an empty text; any other value is bound as text.
QVariant cell(const QString &v)
{
    return v.isEmpty() ? QVariant() : QVariant(v);
}

// Inserts rows into a table whose columns all come from `allowed`; with
// `skipExisting` a row whose (Class, 序號) is present is skipped.
void insertRows(const Database &db, const QString &file, const QString &table, const QStringList &allowed,
                const QVector<QStringList> &rows, int reportClass, bool skipExisting)
{
    if (rows.isEmpty())
        return;
    const QStringList header = rows.front();
    for (const QString &c : header)
        if (!allowed.contains(c))
            damaged(file, QStringLiteral("unknown column %1").arg(c));
    QStringList cols = header, params;
    for (int i = 0; i < header.size(); ++i)
        params << QStringLiteral(":p%1").arg(i);
    // A reportClass of -1 means that the rows bring their own Class. From 0 up it is added as a
    // further column: the header 序號,字串 becomes (序號,字串,Class) with the values (:p0,:p1,:cls).
    if (reportClass >= 0) {
        cols << QStringLiteral("Class");
        params << QStringLiteral(":cls");
    }
    const QString insert = QStringLiteral("insert into %1 (%2) values (%3)").arg(table, cols.join(u','), params.join(u','));
    const QString exists = QStringLiteral("select count(*) from %1 where Class = :cls and 序號 = :seq").arg(table);
    // Without a 序號 column this is -1, and the check for existing rows is skipped.
    const int seqCol = int(header.indexOf(QStringLiteral("序號")));
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList &row = rows[r];
        if (row.size() == 1 && row.first().isEmpty())
            continue; // blank line
        // The header is row 0 here, so r + 1 gives the row's number counted from 1 with the header
        // included.
        if (row.size() != header.size())
            damaged(file, QStringLiteral("row %1 has %2 fields, expected %3").arg(r + 1).arg(row.size()).arg(header.size()));
        // Only the presence of the key is asked, so a stored row keeps its values even where the
        // file differs. Each insert runs before the next check, so a 序號 repeated within the file
        // is inserted once.
        if (skipExisting && seqCol >= 0
            && db.scalar(exists, {{QStringLiteral("cls"), reportClass}, {QStringLiteral("seq"), row.at(seqCol)}}).toInt() > 0)
            continue;
        Params p;
        for (int i = 0; i < row.size(); ++i)
            p.emplace_back(QStringLiteral("p%1").arg(i), cell(row.at(i)));
        if (reportClass >= 0)
            p.emplace_back(QStringLiteral("cls"), reportClass);
        db.exec(insert, p);
    }
}

// Step 1: single-row corrections addressed by Class and 序號, or by Rec.
void applyCorrections(const Database &db)
{
    const QString file = QStringLiteral("layouts/upgrade_corrections.csv");
    const QVector<QStringList> rows = parseCsvUtf8(dataFile(file));
    if (rows.isEmpty())
        return;
    const QStringList header = rows.front();
    const int cTable = int(header.indexOf(QStringLiteral("表"))), cClass = int(header.indexOf(QStringLiteral("Class"))),
              cSeq = int(header.indexOf(QStringLiteral("序號"))), cRec = int(header.indexOf(QStringLiteral("Rec"))),
              cField = int(header.indexOf(QStringLiteral("欄位"))), cValue = int(header.indexOf(QStringLiteral("值")));
    // The columns are found by name and may stand in any order, but all six must be there.
    if (cTable < 0 || cClass < 0 || cSeq < 0 || cRec < 0 || cField < 0 || cValue < 0)
        damaged(file, QStringLiteral("header must be 表,Class,序號,Rec,欄位,值"));
    const QSet<QString> stringFields = {QStringLiteral("橫向座標"), QStringLiteral("縱向座標"), QStringLiteral("字串"),
                                        QStringLiteral("間隙")};
    const QSet<QString> lineFields = {QStringLiteral("StartX"), QStringLiteral("StartY"), QStringLiteral("EndX"),
                                      QStringLiteral("EndY"), QStringLiteral("間隙")};
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList &row = rows[r];
        if (row.size() == 1 && row.first().isEmpty())
            continue;
        if (row.size() != header.size())
            damaged(file, QStringLiteral("row %1 has %2 fields").arg(r + 1).arg(row.size()));
        const QString table = row.at(cTable), fieldName = row.at(cField);
        // Table and field are joined into the update's text below, so this check has to stay ahead
        // of it. It also pairs them: 字串 is accepted for x_ReportString only, StartX for
        // x_ReportLine only.
        const bool ok = (table == QLatin1String("x_ReportString") && stringFields.contains(fieldName))
                        || (table == QLatin1String("x_ReportLine") && lineFields.contains(fieldName));
        if (!ok)
            damaged(file, QStringLiteral("row %1: %2.%3 may not be corrected").arg(r + 1).arg(table, fieldName));
        QVariant value = row.at(cValue);
        // 字串 is the one text among the permitted fields; the others are written as numbers.
        if (fieldName != QStringLiteral("字串"))
            value = row.at(cValue).toDouble();
        // A filled Rec addresses the row by itself, and Class and 序號 are then ignored. Otherwise
        // the update reaches every row with that Class and 序號.
        if (!row.at(cRec).isEmpty()) {
            db.exec(QStringLiteral("update %1 set %2 = :v where Rec = :rec").arg(table, fieldName),
                    {{QStringLiteral("v"), value}, {QStringLiteral("rec"), row.at(cRec).toInt()}});
        } else {
            db.exec(QStringLiteral("update %1 set %2 = :v where Class = :cls and 序號 = :seq").arg(table, fieldName),
                    {{QStringLiteral("v"), value}, {QStringLiteral("cls"), row.at(cClass).toInt()},
                     {QStringLiteral("seq"), row.at(cSeq)}});
        }
    }
}

// Step 6.
void addEnvelopeLines(const Database &db)
{
    struct L {
        const char *seq;
        double x1, y1, x2, y2, width;
        int style, repeat;
        double gap;
    };
    // B007 runs from (5.5, 1) to (5.65, 1) with width 1 and style 0; its last two values, 2 and
    // 0.15, go to 行數 and 間隙.
    const L lines[] = {{"B007", 5.5, 1, 5.65, 1, 1, 0, 2, 0.15},
                       {"C006", 5.5, 1, 5.5, 1.15, 1, 0, 2, 0.15},
                       {"D007", 1.13, 7.4, 1.25, 7.4, 1, 0, 2, 0.12},
                       {"E006", 1.13, 7.4, 1.13, 7.52, 1, 0, 2, 0.12}};
    for (const L &l : lines) {
        const QString seq = QString::fromUtf8(l.seq);
        // A 序號 already present in class 32 is left as it is, so running the step again adds
        // nothing.
        if (db.query(QStringLiteral("select * from X_ReportLine where Class = 32 and 序號 = :seq"),
                     {{QStringLiteral("seq"), seq}}).next())
            continue;
        db.exec(QStringLiteral("insert into X_ReportLine (Class, 序號, StartX, StartY, EndX, EndY, 線條大小, 線條型態, 行數, 間隙) "
                               "values (32, :seq, :x1, :y1, :x2, :y2, :w, :style, :rep, :gap)"),
                {{QStringLiteral("seq"), seq}, {QStringLiteral("x1"), l.x1}, {QStringLiteral("y1"), l.y1},
                 {QStringLiteral("x2"), l.x2}, {QStringLiteral("y2"), l.y2}, {QStringLiteral("w"), l.width},
                 {QStringLiteral("style"), l.style}, {QStringLiteral("rep"), l.repeat}, {QStringLiteral("gap"), l.gap}});
    }
}

// Step 10. A database that lacks a delivered report class gets it from the
// delivered rows (rows that exist stay as they are), so no print mode fails
// with "報表種類有誤".
void nameNewReportClasses(const Database &db)
{
    const QVector<QStringList> seed = parseCsvUtf8(dataFile(QStringLiteral("seed/veldrin/x_ReportBorder.csv")));
    if (!seed.empty()) {
        const QStringList header = seed.front();
        // insertRows takes the first row as the column names, so the header goes in first; if no
        // class is missing it stays alone and nothing is inserted.
        QVector<QStringList> missing{header};
        const int cClass = int(header.indexOf(QStringLiteral("Class")));
        for (qsizetype r = 1; r < seed.size(); ++r) {
            // A blank line reads as class 0 here and may end up in missing, but insertRows passes
            // over it.
            const int cls = seed[r].value(cClass).toInt();
            if (db.scalar(QStringLiteral("select count(*) from x_ReportBorder where Class = :cls"),
                             {{QStringLiteral("cls"), cls}}).toInt() == 0)
                missing.push_back(seed[r]);
        }
        // The class comes from the rows themselves (-1), and existing classes were already sorted
        // out above, so no second check is asked for.
        insertRows(db, QStringLiteral("seed/veldrin/x_ReportBorder.csv"), QStringLiteral("x_ReportBorder"),
                   kBorderColumns, missing, -1, false);
    }

    // Runs after the inserts, so a class just added without a name is named as well. A class that
    // has a name keeps it, along with its paper and borders.
    const QString setIfUnnamed = QStringLiteral(
        "update x_ReportBorder set 報表名稱 = :name, 紙張大小 = :paper, 左界 = 0, 上界 = 0 "
        "where Class = :cls and (報表名稱 is null or 報表名稱 = '')");
    auto named = [&](int cls, const QString &name, const QString &paper) {
        db.exec(setIfUnnamed, {{QStringLiteral("name"), name}, {QStringLiteral("paper"), paper}, {QStringLiteral("cls"), cls}});
    };
    named(43, QStringLiteral("國際e小包"), QStringLiteral("國際e小包"));
    // Unlike the named() calls, this one has no condition: class 42 gets these values on each run,
    // whatever it held before.
    db.exec(QStringLiteral("update x_ReportBorder set 報表名稱 = :name, 紙張大小 = :paper, 左界 = 0, 上界 = 0 where Class = 42"),
            {{QStringLiteral("name"), QString(QLatin1String(""))}, {QStringLiteral("paper"), QStringLiteral("A4")}});
    named(44, QStringLiteral("新式自黏貼紙_3x2"), QStringLiteral("A4"));
    named(45, QStringLiteral("新式自黏貼紙_2x2"), QStringLiteral("A4"));
    named(46, QStringLiteral("標準直式信封(105*222)"), QStringLiteral("15K"));
    named(47, QStringLiteral("標準橫式信封(222*105)"), QStringLiteral("15K"));
}

// Step 11 (the layout texts; the mail-class name is the data module's).
void renameCashOnDelivery(const Database &db)
{
    const Params words{{QStringLiteral("old"), QStringLiteral("代收貨價")}, {QStringLiteral("new"), QStringLiteral("代收貨款")}};
    // Removing the old term changes only a text that contains it, so the comparison limits the
    // update to those rows, and a second run finds none.
    db.exec(QStringLiteral("update x_ReportString set 字串 = replace(字串, :old, :new) "
                           "where Class in (5, 7, 11) and replace(字串, :old, '') <> 字串"), words);
    db.exec(QStringLiteral("update x_ReportBorder set 報表名稱 = replace(報表名稱, :old, :new) "
                           "where Class in (5, 7, 12, 25) and replace(報表名稱, :old, '') <> 報表名稱"), words);
    // Class 28 gets its whole name anew instead of a replaced term, whatever stood there before.
    db.exec(QStringLiteral("update x_ReportBorder set 報表名稱 = :name where Class = 28"),
            {{QStringLiteral("name"), QStringLiteral("套印-代收貨款郵件詳情單(98-00-13-12)")}});
}
} // namespace

void seedLayouts(const Database &db)
{
    // Kept ahead of the listing: Qt lists no files for a resource path that is not registered, and
    // the loop would then seed nothing without any error.
    initResources();
    // class_32_lines.csv gives class 32 and x_ReportLine. Other files of the folder, such as
    // upgrade_corrections.csv, do not match and are passed over.
    static const QRegularExpression name(QStringLiteral("^class_(\\d+)_(strings|lines)\\.csv$"));
    const QStringList files = QDir(QStringLiteral(":/data/layouts")).entryList(QDir::Files, QDir::Name);
    db.transaction([&] {
        for (const QString &f : files) {
            const QRegularExpressionMatch m = name.match(f);
            if (!m.hasMatch())
                continue;
            const int cls = m.captured(1).toInt();
            const bool strings = m.captured(2) == QLatin1String("strings");
            const QString path = QStringLiteral("layouts/") + f;
            insertRows(db, path, strings ? QStringLiteral("x_ReportString") : QStringLiteral("x_ReportLine"),
                       strings ? kStringColumns : kLineColumns, parseCsvUtf8(dataFile(path)), cls, true);
        }
    });
}

// The renaming comes after nameNewReportClasses so that border rows inserted there also get the
// new term in their names.
void upgradeLayouts(const Database &db)
{
    applyCorrections(db);
    addEnvelopeLines(db);
    nameNewReportClasses(db);
    renameCashOnDelivery(db);
}

// The path ":memory:" takes the delivered memory database as it is returned; for any other path a
// database is created and then filled by populateMainDatabase.
Database createLayoutDatabase(const QString &path)
{
    if (path == QLatin1String(":memory:"))
        return openDeliveredMemoryDatabase();
    Database db = Database::open(path, Database::Mode::Create);
    populateMainDatabase(db);
    return db;
}

} // namespace veldrin
