// veldrin-cli db migrate: a folder's Veldrin.db onto a PostgreSQL server.
// Every table's rows compared on both sides, the refused second migrate
// and --force, keys drawn after the copy, and the refusals that leave the
// server alone. The server tests run under `ctest -L postgres`.
#include "support/pg_test_server.h"
#include "support/test_main.h"

#include "cli/cli_run.h"

#include "core/common/prompt.h"
#include "core/data/database.h"
#include "core/data/database_files.h"
#include "core/data/migrate.h"
#include "core/data/users.h"

#include <QCryptographicHash>
#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;

namespace {

using Run = veldrin::test::CliRun;

// Points APPDATA at the caller's temporary folder for the run, so whatever the program looks up
// through that variable comes from there and not from the profile of the person running the tests.
Run cli(const QStringList &args, const QString &appData)
{
    return veldrin::test::runCli(args, {{QStringLiteral("APPDATA"), appData}});
}

// One table's rows in a form both engines give alike: truth values 1/0,
// dates as ISO text, numbers by value.
QString canonical(const QVariant &v, const QString &declared)
{
    // Must come first: a null variant would otherwise convert to false, 0 or an empty text and
    // compare equal to a real one. The bare <null> cannot be confused with a stored text, because
    // texts are returned in quotes.
    if (v.isNull())
        return QStringLiteral("<null>");
    // The declared column type picks the form, since the two engines may hand back different
    // variant types for the same value. Each side passes its own declaration, so a column declared
    // as a number on one side and as text on the other shows up as a difference.
    const QString t = declared.toUpper();
    // Matches both BOOL and BOOLEAN. The -1 that fillFolder stores as a truth value becomes 1
    // here, as does a true from the server.
    if (t.startsWith(QLatin1String("BOOL")))
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (t == QLatin1String("DATE"))
        return v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString();
    // A real QDateTime is written to the second, without fraction or zone. A value that arrives as
    // text is taken as it stands, so it has to be in this same form already to compare equal.
    if (t == QLatin1String("DATETIME"))
        return v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : v.toString();
    // 17 significant digits are enough to tell any two different doubles apart, so a weight such
    // as 0.1 * 17 has to arrive bit for bit and not merely rounded alike.
    if (t == QLatin1String("DOUBLE"))
        return QString::number(v.toDouble(), 'g', 17);
    if (t == QLatin1String("INTEGER") || t == QLatin1String("SMALLINT"))
        return QString::number(v.toLongLong());
    return u'"' + v.toString() + u'"';
}

// Equality needs both members to match. The row count is kept beside the hash so that describe()
// can print something readable when the hashes differ.
struct TableSum {
    qint64 rows = 0;
    QByteArray sum;
    bool operator==(const TableSum &o) const { return rows == o.rows && sum == o.sum; }
};

// Every table (by lower-case name) with its row count and a checksum of its
// rows, independent of row and column order.
QMap<QString, TableSum> checksums(const Database &db)
{
    QMap<QString, TableSum> out;
    for (const QString &table : db.tables()) {
        // Left out on both sides, so its content or absence does not count as a difference. The
        // migrate output is expected not to list it either.
        if (table == QStringLiteral("資料庫版本"))
            continue;
        QVector<Database::Column> cols = db.tableInfo(table);
        // Sorting by lower-case name removes differences in column order and letter case between
        // the engines. The select list is built from the sorted columns, which is what lets
        // q.value(i) and cols[i] below refer to the same column.
        std::sort(cols.begin(), cols.end(), [](const auto &a, const auto &b) { return a.name.toLower() < b.name.toLower(); });
        QStringList names;
        // The quotes are required: a name such as 託運單(紙張)大小 contains parentheses, and PostgreSQL
        // folds unquoted names to lower case.
        for (const auto &c : cols)
            names << u'"' + c.name + u'"';
        QSqlQuery q = db.query(QStringLiteral("select %1 from \"%2\"").arg(names.join(u','), table));
        QStringList rows;
        while (q.next()) {
            QStringList values;
            // Each value carries its column name, so a column that is missing on one side, or two
            // columns with swapped contents, changes the checksum.
            for (int i = 0; i < cols.size(); ++i)
                values << cols[i].name.toLower() + u'=' + canonical(q.value(i), cols[i].declared);
            rows << values.join(u'|');
        }
        // The select has no order by, so the rows come in whatever order the engine likes. Sorting
        // the finished texts fixes the order while keeping duplicates, so a row copied twice still
        // alters the result.
        std::sort(rows.begin(), rows.end());
        out.insert(table.toLower(), {rows.size(), QCryptographicHash::hash(rows.join(u'\n').toUtf8(), QCryptographicHash::Sha256)});
    }
    return out;
}

// Gives the text shown when two checksum maps differ, empty when they agree. A table missing from
// b reads as a default TableSum, for example "zip3 (371 vs 0 rows)"; equal counts such as "(3 vs 3
// rows)" mean the contents differ. Tables found only in b are added by name alone.
QString describe(const QMap<QString, TableSum> &a, const QMap<QString, TableSum> &b)
{
    QStringList diff;
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        if (!b.contains(it.key()) || !(b.value(it.key()) == it.value()))
            diff << QStringLiteral("%1 (%2 vs %3 rows)").arg(it.key()).arg(it.value().rows).arg(b.value(it.key()).rows);
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        if (!a.contains(it.key()))
            diff << it.key();
    return diff.join(QStringLiteral(", "));
}

// Derives the values from rec so that rows differ: rec 5 gives the date 2024-03-05, not insured,
// weight 0.5. The texts hold an apostrophe, double quotes, a line break and full-width
// punctuation, all bound as parameters. printed is a QVariant so that a caller can leave the truth
// value unset.
void addPosting(const Database &db, int rec, const QString &number, const QVariant &printed)
{
    db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (Rec, 郵件編號, 交寄日期, 是否列印, 是否保價, 重量, 資費, 客戶名稱, "
                           "內裝物品Memo, 郵件種類大, 保價金額) values (:r, :n, :d, :p, :v, :w, :f, :c, :m, 4, 300)"),
            {{QStringLiteral("r"), rec},
             {QStringLiteral("n"), number},
             {QStringLiteral("d"), QDate(2024, 2, 29).addDays(rec)},
             {QStringLiteral("p"), printed},
             {QStringLiteral("v"), rec % 2 == 0},
             {QStringLiteral("w"), 0.1 * rec},
             {QStringLiteral("f"), 1234.5},
             {QStringLiteral("c"), QStringLiteral("王小明's 公司")},
             {QStringLiteral("m"), QStringLiteral("書籍\n文具，\"易碎\"")}});
}

// A folder like a working installation's: postings with gaps in their keys,
// senders, number pools with their allotments, and users.
void fillFolder(const QString &folder)
{
    // Creates the tables and the rows a new database is delivered with, so it has to run before
    // the inserts. The tests count on those rows: 371 in zip3 and two users in 密碼檔.
    createMissingDatabaseFiles(folder);
    const Database db = Database::open(QDir(folder).filePath(kMainDatabaseFile));
    // The keys 5, 17 and 230 leave gaps on purpose: a copy that numbered the rows afresh as 1, 2,
    // 3 would fail the checksum comparison.
    addPosting(db, 5, QStringLiteral("12345678901234567890"), true);
    addPosting(db, 17, QStringLiteral("O'Neil"), false);
    // A null QString and an invalid QVariant, so that absent values are part of the comparison
    // too.
    addPosting(db, 230, QString(), QVariant());
    // an older program stored truth as -1
    db.exec(QStringLiteral("update 交寄郵件歷史檔 set 是否改投 = -1 where Rec = 17"));
    // Gives the keys 40 and 49. Later tests rely on both: the first row 49 makes 50 the next key
    // expected on the server, and row 40 receives the over-long telephone number.
    for (int i = 0; i < 2; ++i)
        db.exec(QStringLiteral("insert into 寄件人資料 (Rec, 使用單位編號, 公司名稱, 彩色列印, A1, A7, \"託運單(紙張)大小\") "
                               "values (:r, '000001', :n, :b, 1, 0, 2)"),
                {{QStringLiteral("r"), 40 + i * 9}, {QStringLiteral("n"), QStringLiteral("台灣商行 %1").arg(i)}, {QStringLiteral("b"), i == 0}});
    // Rec is a text key here, '{a1}', so no following number is expected for this table after the
    // copy.
    db.exec(QStringLiteral("insert into 託運單號管理 (Rec, 郵件代號, 收寄局號, 起號, 迄號, 循環次數, 配發日期, 可用, 循環索引) "
                           "values ('{a1}', '71', '000001', 100, 199, 0, :d, 1, 0)"),
            {{QStringLiteral("d"), QDateTime(QDate(2024, 3, 1), QTime(8, 30, 15))}});
    // The numeric key of this table is 識別碼, not Rec. Its value 12 is why the server has to hand
    // out 13 next.
    db.exec(QStringLiteral("insert into 託運單號配發主檔 (識別碼, 郵件種類, 收寄局號, 起迄號碼, 配發日期) values (12, '71', '000001', 100, :d)"),
            {{QStringLiteral("d"), QDateTime(QDate(2024, 3, 1), QTime(8, 30, 15))}});
    // Becomes the third row of 密碼檔. Logging in as clerk on the server later shows that the stored
    // password still verifies after the copy.
    addUser(db, QStringLiteral("clerk"), QStringLiteral("s3cret-pass"), 1);
}

// Dropping empty parts removes the piece after the final line break, so last() is the last printed
// line and size() is the number of lines that are not empty.
QStringList lines(const QString &out)
{
    return out.split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

// The round trip, the refusals without a server and the help text go through the command line; the
// progress and rollback tests call migrateToServer() directly, to script the prompt and read the
// refusal's reason. Each server test expects conn to name a database that holds no data yet.
class TestCliMigrate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTripThenRefusedThenForced()
    {
        VELDRIN_NEED_PG(conn);
        QTemporaryDir home, dir;
        fillFolder(dir.path());
        const QString mainFile = QDir(dir.path()).filePath(kMainDatabaseFile);
        const QStringList migrate{QStringLiteral("db"), QStringLiteral("migrate"), QStringLiteral("--from"), dir.path(),
                                  QStringLiteral("--to"), conn};

        Run r = cli(migrate, home.path());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.startsWith(QStringLiteral("created schema on PostgreSQL 127.0.0.1:")), qPrintable(r.out));
        const QStringList out = lines(r.out);
        // Three postings, two senders, one number pool and one allotment come from fillFolder; the
        // 371 rows of zip3 are delivered with a new database.
        for (const char *row : {"交寄郵件歷史檔\t3", "寄件人資料\t2", "託運單號管理\t1", "託運單號配發主檔\t1", "zip3\t371"})
            QVERIFY2(out.contains(QString::fromUtf8(row)), qPrintable(r.out));
        QVERIFY2(out.last().startsWith(QStringLiteral("copied ")), qPrintable(r.out));
        // stdout holds the schema line, a count per table and the total, nothing else
        static const QRegularExpression countLine(QStringLiteral("^[^\t]+\t\\d+$"));
        // Starts at 1 and stops before the last line, leaving out the schema line and the total.
        for (qsizetype i = 1; i + 1 < out.size(); ++i)
            QVERIFY2(countLine.match(out[i]).hasMatch(), qPrintable(out[i]));
        // the progress, a line per table, goes to stderr
        QVERIFY2(r.err.contains(QStringLiteral("搬移資料到伺服器：交寄郵件歷史檔（3 筆）")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("搬移資料到伺服器：zip3（371 筆）")), qPrintable(r.err));
        // One progress line for each table counted on stdout; the 2 taken off are the schema line
        // and the total.
        QCOMPARE(lines(r.err).filter(QStringLiteral("搬移資料到伺服器：")).size(), out.size() - 2);
        QVERIFY(!out.join(u'\n').contains(QStringLiteral("zip33"), Qt::CaseInsensitive));
        QVERIFY(!out.contains(QStringLiteral("資料庫版本")));

        {
            // Opened read-only so that comparing cannot alter the folder. The block lets both
            // handles go before the folder is written to and the command runs again.
            const Database source = Database::open(mainFile, Database::Mode::ReadOnly);
            const Database target = Database::connect(conn);
            const auto a = checksums(source), b = checksums(target);
            QVERIFY2(a == b, qPrintable(describe(a, b)));
            // The two delivered users and clerk.
            QCOMPARE(b.value(QStringLiteral("密碼檔")).rows, 3);
            QCOMPARE(verifyUser(target, QStringLiteral("clerk"), QStringLiteral("s3cret-pass")), 1);
            // the local files were not copied
            QVERIFY(!target.tableExists(QStringLiteral("zip33")));
        }

        // The server now holds data: a second migrate is refused and changes nothing.
        {
            const Database source = Database::open(mainFile);
            // Makes the folder differ from the server. Without this row, a second migrate that
            // wrongly copied everything again would leave the same checksums and go unnoticed; it
            // also explains the 4 postings after --force.
            addPosting(source, 231, QStringLiteral("新的一筆"), true);
        }
        QMap<QString, TableSum> before;
        {
            const Database target = Database::connect(conn);
            before = checksums(target);
        }
        r = cli(migrate, home.path());
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(QStringLiteral("已有資料")) && r.err.contains(QStringLiteral("交寄郵件歷史檔 3 筆"))
                     && r.err.contains(QStringLiteral("--force")),
                 qPrintable(r.err));
        // The refusal comes before anything is reported as done, so not even the schema line is
        // printed.
        QVERIFY(r.out.isEmpty());
        {
            const Database target = Database::connect(conn);
            const auto after = checksums(target);
            QVERIFY2(after == before, qPrintable(describe(before, after)));
        }

        // --force replaces the server's rows by the folder's.
        r = cli(migrate + QStringList{QStringLiteral("--force")}, home.path());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The schema is still there from the first run, so --force replaces rows without making
        // the tables again.
        QVERIFY(!r.out.contains(QStringLiteral("created schema")));
        QVERIFY2(lines(r.out).contains(QStringLiteral("交寄郵件歷史檔\t4")), qPrintable(r.out));
        {
            const Database source = Database::open(mainFile, Database::Mode::ReadOnly);
            const Database target = Database::connect(conn);
            // Full equality also proves the old rows were removed: appending would leave more
            // postings than the folder's four.
            const auto a = checksums(source), b = checksums(target);
            QVERIFY2(a == b, qPrintable(describe(a, b)));

            // New rows get keys past the copied ones.
            target.exec(QStringLiteral("insert into 交寄郵件歷史檔 (郵件編號) values ('after')"));
            // Highest copied key plus one: 231 gives 232 here, 49 gives 50 for the senders and 12
            // gives 13 for the allotments. A key counter left where the copy found it could hand
            // out a key that is already taken.
            QCOMPARE(target.lastInsertId(), 232);
            target.exec(QStringLiteral("insert into 寄件人資料 (公司名稱) values ('after')"));
            QCOMPARE(target.lastInsertId(), 50);
            target.exec(QStringLiteral("insert into 託運單號配發主檔 (郵件種類) values ('71')"));
            QCOMPARE(target.lastInsertId(), 13);
        }
    }

    // The progress names each table as its copy starts and, within a big
    // table, how many of its rows are copied.
    void progressPerTableAndByRows()
    {
        VELDRIN_NEED_PG(conn);
        QTemporaryDir dir;
        fillFolder(dir.path());
        const int postings = 2500;
        {
            const Database db = Database::open(QDir(dir.path()).filePath(kMainDatabaseFile));
            // Three postings exist from fillFolder, so this loop adds 2497, with keys 1000 to
            // 3496, to reach 2500. One transaction spares a commit for each insert.
            db.transaction([&] {
                for (int rec = 1000; rec < 1000 + postings - 3; ++rec)
                    addPosting(db, rec, QStringLiteral("N%1").arg(rec), rec % 3 == 0);
            });
        }
        const Database source = openMigrationSource(dir.path());
        const Database target = Database::connect(conn);
        ScriptedPrompt prompt;
        const MigrateResult r = migrateToServer(source, target, {}, &prompt);
        QVERIFY(!prompt.progressOpen);
        // One progress window serves the whole migration, not one for each table.
        QCOMPARE(prompt.shown.size(), size_t(1));
        QCOMPARE(prompt.shown.front().caption, QStringLiteral("搬移資料到伺服器"));

        // each table's first text in the order copied; only the big one has more
        QStringList starts;
        QStringList postingRows;
        // The closing full-width bracket tells the two kinds apart: "交寄郵件歷史檔（2500 筆）" opens a
        // table, while "交寄郵件歷史檔：… / 2500 筆" counts rows within it.
        for (const QString &t : prompt.progressTexts) {
            if (t.contains(QStringLiteral("筆）")))
                starts << t;
            else
                postingRows << t;
        }
        QStringList expected;
        for (const MigratedTable &t : r.tables)
            expected << QStringLiteral("%1（%2 筆）").arg(t.table).arg(t.rows);
        QCOMPARE(starts, expected);
        // One text for each table, plus the two row counts of the big one.
        QCOMPARE(prompt.progressTexts.size(), r.tables.size() + 2);
        // every 1000 rows of the 2500 postings
        static const QRegularExpression rowsText(QStringLiteral("^交寄郵件歷史檔：(\\d+) / 2500 筆$"));
        QCOMPARE(postingRows.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QRegularExpressionMatch m = rowsText.match(postingRows[i]);
            QVERIFY2(m.hasMatch(), qPrintable(postingRows[i]));
            // The first count may lie anywhere from 1000 to 1999 and the second from 2000 to 2999,
            // so the test does not depend on the exact row at which a report is made.
            QVERIFY(m.captured(1).toInt() >= 1000 * (i + 1) && m.captured(1).toInt() < 1000 * (i + 2));
        }
        // The row counts must follow directly after their own table's opening text, with no other
        // table in between.
        const qsizetype at = prompt.progressTexts.indexOf(QStringLiteral("交寄郵件歷史檔（2500 筆）"));
        QCOMPARE(prompt.progressTexts.mid(at + 1, 2), postingRows);
    }

    // Cancelling the progress, and a text longer than the server's column:
    // refused, and the server holds what it held.
    void refusedCopyLeavesServerAlone()
    {
        VELDRIN_NEED_PG(conn);
        QTemporaryDir dir;
        fillFolder(dir.path());
        const QString mainFile = QDir(dir.path()).filePath(kMainDatabaseFile);
        const Database target = Database::connect(conn);

        {
            const Database source = openMigrationSource(dir.path());
            ScriptedPrompt prompt;
            prompt.cancelProgressAt = 1;
            try {
                // QFAIL returns from the test if the call comes back normally. An exception of
                // another type is not caught here and fails the test as well.
                migrateToServer(source, target, {}, &prompt);
                QFAIL("cancelled migrate went through");
            } catch (const MigrateRefused &e) {
                QCOMPARE(e.reason(), MigrateRefused::Reason::Cancelled);
            }
            QVERIFY(!prompt.progressOpen);
        }
        // the schema was made, the delivered rows are as a new database has them
        QCOMPARE(target.scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔")).toInt(), 0);
        // Two and not three: the folder's clerk did not reach the server.
        QCOMPARE(target.scalar(QStringLiteral("select count(*) from 密碼檔")).toInt(), 2);

        {
            const Database source = Database::open(mainFile);
            // The number has 18 characters against the server's limit of 16. SQLite does not
            // enforce declared text lengths, so the folder accepts it and the trouble only appears
            // on migrating.
            source.exec(QStringLiteral("update 寄件人資料 set 電話 = '02-2345-6789 #1234' where Rec = 40"));
        }
        // Taken after the cancelled attempt, so it holds the server's state right before the
        // second one.
        const auto before = checksums(target);
        {
            const Database source = openMigrationSource(dir.path());
            try {
                migrateToServer(source, target, {true}, nullptr);
                QFAIL("an over-long text went through");
            } catch (const MigrateRefused &e) {
                QCOMPARE(e.reason(), MigrateRefused::Reason::Mismatch);
                // The message has to name the table, the column, the number of rows affected and
                // the limit, so that the user can find the text to shorten.
                QVERIFY2(e.message().contains(QStringLiteral("寄件人資料.電話 有 1 筆超過 16 字")), qPrintable(e.message()));
            }
        }
        QVERIFY(checksums(target) == before);
    }

    // Refusals that need no server: nothing is connected to or changed.
    void refused_data()
    {
        QTest::addColumn<QStringList>("args"); // after "db migrate"; FOLDER stands for a filled folder
        QTest::addColumn<int>("sourceVersion"); // stored into the folder first; 0: as made
        QTest::addColumn<QString>("message");
        // Nothing is expected to listen on port 1, so connecting fails, and the timeout bounds the
        // wait. Rows that use it but expect a different message also prove that their check comes
        // before the connection attempt.
        const QString down = QStringLiteral("host=127.0.0.1 port=1 dbname=x connect_timeout=5");
        QTest::newRow("server down") << QStringList{QStringLiteral("--from"), QStringLiteral("FOLDER"), QStringLiteral("--to"), down}
                                     << 0 << QStringLiteral("無法連線到 PostgreSQL 資料庫伺服器 127.0.0.1:1");
        QTest::newRow("older folder") << QStringList{QStringLiteral("--from"), QStringLiteral("FOLDER"), QStringLiteral("--to"), down}
                                      << 3 << QStringLiteral("請先執行 veldrin-cli db init --folder");
        QTest::newRow("newer folder") << QStringList{QStringLiteral("--from"), QStringLiteral("FOLDER"), QStringLiteral("--to"), down}
                                      << 999 << QStringLiteral("新於本程式");
        QTest::newRow("no folder") << QStringList{QStringLiteral("--from"), QStringLiteral("FOLDER/none"), QStringLiteral("--to"), down}
                                   << 0 << QStringLiteral("no such folder");
        // FOLDER/DB is an empty folder made by refused(), so it passes the check for an existing
        // folder and fails on the missing database file, unlike FOLDER/none.
        QTest::newRow("no database") << QStringList{QStringLiteral("--from"), QStringLiteral("FOLDER/DB"), QStringLiteral("--to"), down}
                                     << 0 << QStringLiteral("找不到資料庫檔案");
        QTest::newRow("no target") << QStringList{QStringLiteral("--from"), QStringLiteral("FOLDER")} << 0 << QStringLiteral("--to is required");
        QTest::newRow("password in text") << QStringList{QStringLiteral("--from"), QStringLiteral("FOLDER"), QStringLiteral("--to"),
                                                         QStringLiteral("host=h password=pw")}
                                          << 0 << QStringLiteral("不能含有密碼");
        QTest::newRow("junk") << QStringList{QStringLiteral("--from"), QStringLiteral("FOLDER"), QStringLiteral("--to"), down,
                                             QStringLiteral("now")}
                              << 0 << QStringLiteral("unexpected argument");
    }
    void refused()
    {
        QFETCH(QStringList, args);
        QFETCH(int, sourceVersion);
        QFETCH(QString, message);
        // Static, so the folder outlives each call and is filled only for the first row. Because
        // the rows share it, each has to leave it as it was found.
        static QTemporaryDir shared; // one filled folder for every row
        static bool filled = false;
        if (!filled) {
            fillFolder(shared.path());
            QDir(shared.path()).mkdir(QStringLiteral("DB"));
            filled = true;
        }
        QTemporaryDir home;
        const QString mainFile = QDir(shared.path()).filePath(kMainDatabaseFile);
        const auto setVersion = [&](int v) {
            const Database db = Database::open(mainFile);
            db.setUserVersion(v);
        };
        // Read before any change, so that the version can be put back afterwards.
        int stored = 0;
        {
            const Database db = Database::open(mainFile, Database::Mode::ReadOnly);
            stored = db.userVersion();
        }
        if (sourceVersion)
            setVersion(sourceVersion);
        // Replaces within each argument, so FOLDER/none becomes a path below the shared folder.
        args.replaceInStrings(QStringLiteral("FOLDER"), shared.path());
        const Run r = cli(QStringList{QStringLiteral("db"), QStringLiteral("migrate")} + args, home.path());
        // Restored before the checks: a failing QVERIFY returns at once, and the following rows
        // would then meet a folder with the wrong version.
        if (sourceVersion)
            setVersion(stored);
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        // Matters for the row with host=h password=pw: the refusal must not repeat the password.
        QVERIFY(!r.err.contains(QStringLiteral("pw")));
    }

    void help()
    {
        QTemporaryDir home;
        const Run r = cli({QStringLiteral("db"), QStringLiteral("migrate"), QStringLiteral("--help")}, home.path());
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("db migrate --from FOLDER --to CONN [--force]")));
        QVERIFY(r.out.contains(QStringLiteral("--force empties")));
        // Help that was asked for is a success: exit code 0 and the text on stdout, whereas the
        // refusals write to stderr and leave stdout empty.
        QVERIFY(r.err.isEmpty());
    }
};
VELDRIN_TEST(TestCliMigrate)

#include "test_cli_migrate.moc"
