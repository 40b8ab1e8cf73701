#include "support/test_main.h"

#include "dm_fixture.h"

#include "core/common/prompt.h"
#include "core/common/resources.h"
#include "core/data/database.h"
#include "core/data/mail_numbers.h"
#include "core/data/number_pools.h"
#include "core/data/database_files.h"
#include "core/data/data_module.h"
#include "core/data/dataset_model.h"
#include "core/data/postage.h"
#include "gui/data/number_pool_form.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <memory>

using namespace veldrin;

namespace {

// A Veldrin.db with the current schema in dir.
Database createVeldrinDb(const QTemporaryDir &dir)
{
    Database db = Database::open(dir.filePath(QStringLiteral("Veldrin.db")), Database::Mode::Create);
    executeScript(db, QString::fromUtf8(dataFile(QStringLiteral("schema/veldrin.sql"))));
    return db;
}

// Under `ctest -L postgres`: one database with the current schema on the
// test server for the whole class (a database each would cost more than
// the tests); each test empties the number tables.
QString poolServerDatabase(const QString &server)
{
    static QString connection;
    if (connection.isEmpty()) {
        const QString fresh = test::freshPgDatabase(server);
        if (fresh.isEmpty())
            throw DbError(QStringLiteral("the PostgreSQL test server does not answer"));
        executeScript(Database::connect(fresh), QString::fromUtf8(dataFile(QStringLiteral("schema/veldrin.sql"))));
        connection = fresh;
    }
    return connection;
}

// The number tables of one test: a Veldrin.db of its own, or the class's
// database on the test server with the number tables emptied.
struct PoolDb {
    QTemporaryDir dir;
    QString connection; // the server's; empty on SQLite
    Database db;

    PoolDb()
    {
        QString why;
        const QString server = test::pgTestServer(&why);
        if (server.isEmpty()) {
            db = createVeldrinDb(dir);
            return;
        }
        connection = poolServerDatabase(server);
        db = Database::connect(connection);
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse ON 託運單號管理"));
        db.exec(QStringLiteral("delete from 託運單號管理"));
        db.exec(QStringLiteral("delete from 託運單號配發主檔"));
    }

    // Another connection to the same database, as a second program has.
    Database other() const
    {
        return connection.isEmpty() ? Database::open(dir.filePath(QStringLiteral("Veldrin.db"))) : Database::connect(connection);
    }

    // veldrin-cli with args on this database.
    void startCli(QProcess &p, QStringList args) const
    {
        if (connection.isEmpty()) {
            args << QStringLiteral("--folder") << dir.path();
        } else {
            args << QStringLiteral("--connection") << connection;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("APPDATA"), dir.filePath(QStringLiteral("home")));
            p.setProcessEnvironment(env);
        }
        p.start(QStringLiteral(VELDRIN_CLI), args);
    }

    // Refuses every new pool row from now on.
    void refuseInserts() const
    {
        if (connection.isEmpty()) {
            db.exec(QStringLiteral("create trigger refuse before insert on 託運單號管理 begin select raise(abort, 'refused'); end"));
            return;
        }
        db.exec(QStringLiteral("CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$ BEGIN RAISE EXCEPTION 'refused'; END $$"));
        db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON 託運單號管理 FOR EACH ROW EXECUTE FUNCTION refuse()"));
    }
};

void addPool(const Database &db, const QString &rec, const QString &code, const QString &office, qint64 start,
             qint64 end, qint64 cycles, qint64 cycleIndex, bool usable = true)
{
    db.exec(QStringLiteral("insert into 託運單號管理 (Rec, 郵件代號, 收寄局號, 起號, 迄號, 循環次數, 循環索引, 可用)"
                           " values (:Rec, :c, :o, :s, :e, :n, :i, :u)"),
            {{QStringLiteral("Rec"), rec}, {QStringLiteral("c"), code}, {QStringLiteral("o"), office},
             {QStringLiteral("s"), start}, {QStringLiteral("e"), end}, {QStringLiteral("n"), cycles},
             {QStringLiteral("i"), cycleIndex}, {QStringLiteral("u"), usable}});
}

void setMaster(const Database &db, const QString &code, const QString &office, qint64 start)
{
    db.exec(QStringLiteral("insert into 託運單號配發主檔 (郵件種類, 收寄局號, 起迄號碼) values (:c, :o, :s)"),
            {{QStringLiteral("c"), code}, {QStringLiteral("o"), office}, {QStringLiteral("s"), start}});
}

qint64 poolValue(const Database &db, const QString &rec, const QString &field)
{
    return db.scalar(QStringLiteral("select \"%1\" from 託運單號管理 where Rec = :Rec").arg(field),
                     {{QStringLiteral("Rec"), rec}})
        .toLongLong();
}

// Answers random draws from a list (the last one repeats).
RandomBelow scripted(QList<quint32> values)
{
    auto list = std::make_shared<QList<quint32>>(std::move(values));
    return [list](quint32 bound) {
        const quint32 v = list->size() > 1 ? list->takeFirst() : list->first();
        return v % bound;
    };
}

// A data module on a fresh database folder with sender A01 at office 100999.
struct NumbersFixture : test::DmFixture {
    NumbersFixture()
        : DmFixture(1, [](Dm &dm) {
              dm.db().exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 原寄局號) values ('A01', '100999')"));
          })
    {
        dm->MailClassCode = QStringLiteral("78");
    }
};

} // namespace

class TestMailNumbers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void checkDigit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digit");
        QTest::newRow("20-digit example") << "0001231079997810400" << "7";
        QTest::newRow("only the first 19 count") << "00012310799978104007" << "7";
        QTest::newRow("a letter counts as 0") << "0001231079997810A00" << "9";
        QTest::newRow("18 characters") << "000123107999781040" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("sum ends in 0") << "1234567890123456789" << "0";
    }
    void checkDigit()
    {
        QFETCH(QString, text);
        QFETCH(QString, digit);
        QCOMPARE(domesticCheckDigit(text), digit);
    }

    void internationalNumber_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("cls");
        QTest::addColumn<QString>("number");
        QTest::newRow("parcel") << "24990738" << 7 << "CC249907388TW";
        QTest::newRow("express") << "71338925" << 8 << "EE713389257TW";
        QTest::newRow("remainder 0 gives 5") << "10000002" << 9 << "FT100000025TW";
        QTest::newRow("remainder 1 gives 0") << "10000014" << 10 << "LH100000140TW";
        QTest::newRow("e-packet") << "10000007" << 11 << "LX100000079TW";
        QTest::newRow("domestic class") << "24990738" << 0 << "";
        QTest::newRow("7 digits") << "2499073" << 7 << "";
        QTest::newRow("not digits") << "2499073A" << 7 << "";
    }
    void internationalNumber()
    {
        QFETCH(QString, serial);
        QFETCH(int, cls);
        QFETCH(QString, number);
        QCOMPARE(veldrin::internationalNumber(serial, cls), number);
    }

    void postalArea_data()
    {
        QTest::addColumn<QString>("zip");
        QTest::addColumn<QString>("area");
        QTest::newRow("3 digits") << "104" << "10400";
        QTest::newRow("empty") << "" << "00000";
        QTest::newRow("5 digits") << "10491" << "10400";
        QTest::newRow("3+3") << "104001" << "10400";
        QTest::newRow("separators removed") << " 1'0\t4;\"\u00a0?\n" << "10400";
        QTest::newRow("4 characters") << "1049" << "10490";
    }
    void postalArea()
    {
        QFETCH(QString, zip);
        QFETCH(QString, area);
        QCOMPARE(veldrin::postalArea(zip), area);
    }

    void postingFields_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("office");
        QTest::addColumn<int>("digit"); // -1: empty
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("zip");
        QTest::addColumn<int>("cls");
        QTest::addColumn<bool>("twenty");
        QTest::addColumn<QString>("number");
        QTest::newRow("14 characters") << "000123" << "100999" << 7 << "78" << "10491" << 0 << false << "00012310799978";
        QTest::newRow("20 digits") << "000123" << "100999" << 7 << "78" << "10491" << 0 << true << "00012310799978104007";
        QTest::newRow("cash on delivery is always 20") << "000123" << "100999" << 7 << "74" << "104" << 2 << false
                                                      << "0001231079997410400" + domesticCheckDigit("0001231079997410400");
        QTest::newRow("leading zero lost") << "000123" << "012345" << 0 << "78" << "" << 0 << false << "0001231234578";
        QTest::newRow("no management digit") << "000123" << "100999" << -1 << "58" << "" << 1 << false << "00012310099958";
        QTest::newRow("empty postal code") << "000123" << "100999" << 7 << "78" << "" << 0 << true
                                           << "0001231079997800000" + domesticCheckDigit("0001231079997800000");
        QTest::newRow("full number kept") << "12345678901234567890" << "100999" << 7 << "78" << "" << 0 << true
                                          << "12345678901234567890";
        QTest::newRow("24 digits kept whole") << "123456789012345678901234" << "1" << 0 << "78" << "" << 0 << false
                                              << "123456789012345678901234";
        QTest::newRow("no serial yet") << "" << "100999" << 7 << "78" << "104" << 0 << true << "";
        QTest::newRow("office not a number") << "000123" << "A1" << 7 << "78" << "" << 0 << false << "";
        QTest::newRow("international serial") << "24990738" << "100999" << -1 << "" << "" << 7 << false << "CC249907388TW";
        QTest::newRow("international full number") << "RR123456785TW" << "" << -1 << "" << "" << 8 << false << "RR123456785TW";
        QTest::newRow("international short serial") << "123" << "100999" << -1 << "" << "" << 9 << false << "";
        QTest::newRow("word merge class") << "000001" << "100999" << 1 << "" << "" << 21 << false << "000001101999";
    }
    void postingFields()
    {
        QFETCH(QString, serial);
        QFETCH(QString, office);
        QFETCH(int, digit);
        QFETCH(QString, kind);
        QFETCH(QString, zip);
        QFETCH(int, cls);
        QFETCH(bool, twenty);
        QFETCH(QString, number);
        PostingNumberFields p;
        p.serial = serial;
        p.office = office;
        if (digit >= 0)
            p.cycleDigit = digit;
        p.kindCode = kind;
        p.zip = zip;
        p.postage = 32.5;
        p.declaredValueFee = 18;
        p.codServiceFee = 30;
        p.length = 10;
        p.width = 10;
        p.height = 7;
        const int group = cls >= 7 && cls <= 11 ? 1 : cls > 11 ? 2 : 0;
        const PostingCalculated c = calculatePostingFields(p, {cls, group, twenty});
        QCOMPARE(c.consignmentNumber, number);
        QCOMPARE(c.total, 32 + 18 + 30); // also for long or missing serials
        QCOMPARE(c.volumetric.has_value(), group == 1);
        if (c.volumetric)
            QCOMPARE(*c.volumetric, 0.116);
    }

    void serialTexts()
    {
        QCOMPARE(sixDigitSerial(5), QStringLiteral("000005"));
        QCOMPARE(sixDigitSerial(1234567), QStringLiteral("234567"));
        QCOMPARE(sixDigitSerial(1000000), QStringLiteral("000000"));
        QCOMPARE(availableCount(500, 500), 1);
        QCOMPARE(availableCount(501, 500), 0);
        QCOMPARE(newPoolKey().size(), 32);
        QVERIFY(newPoolKey() != newPoolKey());
    }

    void cliCommands_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("out");
        QTest::addColumn<int>("exitCode");
        auto l = [](const char *s) { return QString::fromUtf8(s).split(u' '); };
        QTest::newRow("check digit") << l("number check-digit 0001231079997810400") << "7" << 0;
        QTest::newRow("check digit short") << l("number check-digit 123") << "" << 2; // 19 digits are needed
        QTest::newRow("international") << l("number international 7 24990738") << "CC249907388TW" << 0;
        QTest::newRow("international bad class") << l("number international 3 24990738") << "" << 2;
        QTest::newRow("14") << l("number consignment --serial 000123 --office 100999 --digit 7 --kind 78") << "00012310799978" << 0;
        QTest::newRow("20") << l("number consignment --serial 000123 --office 100999 --digit 7 --kind 78 --zip 10491 --twenty")
                            << "00012310799978104007" << 0;
        QTest::newRow("leading zero") << l("number consignment --serial 000123 --office 012345 --digit 0 --kind 78")
                                      << "0001231234578" << 0;
        QTest::newRow("missing kind") << l("number consignment --serial 000123 --office 100999 --digit 7") << "" << 2;
    }
    void cliCommands()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        QFETCH(int, exitCode);
        QProcess p;
        p.start(QStringLiteral(VELDRIN_CLI), args);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), exitCode);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), out);
        if (exitCode != 0)
            QVERIFY(!p.readAllStandardError().isEmpty());
    }
};
VELDRIN_TEST(TestMailNumbers)

class TestNumberPools : public QObject {
    Q_OBJECT
    QString code = QStringLiteral("78");
    QString office = QStringLiteral("100999");

private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void reserveAndCreate()
    {
        PoolDb f;
        const Database &db = f.db;
        // first reservation: count + random start; later ones go on from the master
        ReservedRange r = reservePoolRange(db, code, office, 0, scripted({4, 123456}));
        QCOMPARE(r.start, 1 + 123456);
        QCOMPARE(r.cycleDigit, 4);
        r = reservePoolRange(db, code, office, 1000, scripted({2}));
        QCOMPARE(r.start, 123457 + 1000);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 託運單號配發主檔")).toInt(), 1);

        const PoolRow p = createPool(db, code, office, scripted({3, 0}));
        QCOMPARE(p.start, 124457 + 1000);
        QCOMPARE(p.end, p.start + 999999);
        QCOMPARE(p.cycles, 3);
        QCOMPARE(p.cycleIndex, 3);
        QVERIFY(p.usable);
        const auto stored = poolByKey(db, p.rec);
        QVERIFY(stored);
        QCOMPARE(stored->start, p.start);
        QCOMPARE(stored->issued.date(), QDate::currentDate());
        QCOMPARE(selectPool(db, code, office)->rec, p.rec);
        QVERIFY(!selectPool(db, code, QStringLiteral("100998")));
        QVERIFY(!selectPool(db, QStringLiteral("58"), office));
    }

    void newPoolAvoidsDigitsInUse()
    {
        PoolDb f;
        const Database &db = f.db;
        for (int d : {0, 1, 2, 3, 5, 6, 7, 8})
            addPool(db, QStringLiteral("P%1").arg(d), code, office, 1, 0, 10 + d, 99, false);
        QCOMPARE(createPool(db, code, office, scripted({0, 7})).cycles, 4);
        // every digit taken: any of 0–8
        const PoolRow again = createPool(db, code, office, scripted({6}));
        QCOMPARE(again.cycles, 6);
    }

    void drawsCreateAPoolWhenNoneIsUsable()
    {
        PoolDb f;
        const Database &db = f.db;
        addPool(db, QStringLiteral("OFF"), code, office, 1, 100, 0, 5, false);
        addPool(db, QStringLiteral("OTHER"), code, QStringLiteral("100998"), 1, 100, 0, 5);
        const DrawnSerial a = nextPoolNumber(db, code, office, scripted({4, 41}));
        QCOMPARE(a.serial, QStringLiteral("001041"));
        QCOMPARE(a.cycleDigit, 5);
        const DrawnSerial b = nextPoolNumber(db, code, office);
        QCOMPARE(b.serial, QStringLiteral("001042"));
        QCOMPARE(b.poolRec, a.poolRec);
        QCOMPARE(poolValue(db, a.poolRec, QStringLiteral("起號")), 1043);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 託運單號管理")).toInt(), 3);
    }

    void officeWithLeadingZeroIsMatchedAsText()
    {
        PoolDb f;
        const Database &db = f.db;
        addPool(db, QStringLiteral("Z"), code, QStringLiteral("012345"), 77, 100, 0, 5);
        QCOMPARE(nextPoolNumber(db, code, QStringLiteral("012345")).serial, QStringLiteral("000077"));
        QVERIFY(!selectPool(db, code, QStringLiteral("12345")));
    }

    // A pool with 起號 = 迄號 issues that serial once; the next draw restarts
    // or finishes it, exactly once.
    void lastSerialThenRestartOrFinish_data()
    {
        QTest::addColumn<qint64>("cycleIndex");
        QTest::addColumn<qint64>("master"); // -1: no master row
        QTest::addColumn<bool>("restarts");
        QTest::newRow("restart from the master") << qint64(9) << qint64(400) << true;
        QTest::newRow("cycles come round") << qint64(4) << qint64(400) << false;
        QTest::newRow("no master row") << qint64(9) << qint64(-1) << false;
        QTest::newRow("master beyond the pool's end") << qint64(9) << qint64(501) << false;
        QTest::newRow("master at the pool's end") << qint64(9) << qint64(500) << true;
    }
    void lastSerialThenRestartOrFinish()
    {
        QFETCH(qint64, cycleIndex);
        QFETCH(qint64, master);
        QFETCH(bool, restarts);
        PoolDb f;
        const Database &db = f.db;
        addPool(db, QStringLiteral("A"), code, office, 500, 500, 3, cycleIndex);
        addPool(db, QStringLiteral("B"), code, office, 700000, 700010, 5, 5);
        if (master >= 0)
            setMaster(db, code, office, master);

        const DrawnSerial first = nextPoolNumber(db, code, office);
        QCOMPARE(first.serial, QStringLiteral("000500"));
        QCOMPARE(first.cycleDigit, 3);
        QCOMPARE(first.poolRec, QStringLiteral("A"));

        const DrawnSerial second = nextPoolNumber(db, code, office);
        QCOMPARE(poolValue(db, QStringLiteral("A"), QStringLiteral("循環次數")), 4);
        if (restarts) {
            QCOMPARE(second.poolRec, QStringLiteral("A"));
            QCOMPARE(second.serial, sixDigitSerial(master));
            QCOMPARE(second.cycleDigit, 4);
            QCOMPARE(poolValue(db, QStringLiteral("A"), QStringLiteral("可用")), 1);
        } else {
            QCOMPARE(second.poolRec, QStringLiteral("B"));
            QCOMPARE(second.serial, QStringLiteral("700000"));
            QCOMPARE(second.cycleDigit, 5);
            QCOMPARE(poolValue(db, QStringLiteral("A"), QStringLiteral("可用")), 0);
        }
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 託運單號管理")).toInt(), 2);
    }

    void serialsAcrossARestartAreDistinct()
    {
        PoolDb f;
        const Database &db = f.db;
        addPool(db, QStringLiteral("A"), code, office, 1, 100, 0, 3);
        setMaster(db, code, office, 1);
        QSet<QString> seen;
        for (const DrawnSerial &s : drawPoolNumbers(db, code, office, 350)) {
            const QString key = s.serial + u'/' + QString::number(s.cycleDigit);
            QVERIFY2(!seen.contains(key), qPrintable(key));
            seen.insert(key);
        }
        // 100 per use; the cycle count reaches the index 3 after three uses and a new pool gives the last 50
        QCOMPARE(poolValue(db, QStringLiteral("A"), QStringLiteral("可用")), 0);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 託運單號管理")).toInt(), 2);
    }

    // A pool restarts under the next management digit each time it is used
    // up; a shortened pool comes round after ten uses, where the eleventh
    // would hand out the first use's numbers again. It must end there.
    void poolEndsBeforeAManagementDigitComesRoundAgain()
    {
        PoolDb f;
        const Database &db = f.db;
        const PoolRow p = createPool(db, code, office, scripted({4, 1000}));
        QCOMPARE(p.cycles, 4);
        db.exec(QStringLiteral("update 託運單號管理 set 迄號 = 起號 + 4"));

        QSet<QString> seen, digitsOfFirstPool;
        const std::vector<DrawnSerial> drawn = drawPoolNumbers(db, code, office, 61);
        for (const DrawnSerial &s : drawn) {
            const QString key = s.serial + u'/' + QString::number(s.cycleDigit);
            QVERIFY2(!seen.contains(key), qPrintable(QStringLiteral("repeated: ") + key));
            seen.insert(key);
            if (s.poolRec == p.rec)
                digitsOfFirstPool.insert(QString::number(s.cycleDigit));
        }
        QCOMPARE(seen.size(), 61);
        // ten uses of five serials, every digit once, then a new pool
        QCOMPARE(digitsOfFirstPool.size(), 10);
        QCOMPARE(int(std::count_if(drawn.begin(), drawn.end(), [&](const DrawnSerial &s) { return s.poolRec == p.rec; })), 50);
        QCOMPARE(poolValue(db, p.rec, QStringLiteral("可用")), 0);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 託運單號管理")).toInt(), 2);
    }

    // The pool row is committed before a serial is handed out, and a failure
    // while creating a pool leaves both tables as they were.
    void committedBeforeUseAndRolledBackOnFailure()
    {
        PoolDb f;
        const Database &db = f.db;
        addPool(db, QStringLiteral("A"), code, office, 10, 20, 0, 5);
        const DrawnSerial s = nextPoolNumber(db, code, office);
        {
            Database other = f.other();
            QCOMPARE(poolValue(other, QStringLiteral("A"), QStringLiteral("起號")), 11);
        }
        QCOMPARE(s.serial, QStringLiteral("000010"));

        db.exec(QStringLiteral("update 託運單號管理 set 可用 = false"));
        f.refuseInserts();
        QVERIFY_THROWS_EXCEPTION(DbError, nextPoolNumber(db, code, office));
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 託運單號配發主檔")).toInt(), 0);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 託運單號管理")).toInt(), 1);
    }

    // Two program instances draw from the same pool at once: every serial is
    // handed out once, and the pool restarts or finishes once.
    void twoProcessesNeverShareASerial_data()
    {
        QTest::addColumn<bool>("finish");
        QTest::newRow("restart") << false;
        QTest::newRow("finish") << true;
    }
    void twoProcessesNeverShareASerial()
    {
        QFETCH(bool, finish);
        PoolDb f;
        // Draws per process; on the server each is a few round trips, so
        // fewer there (the two still draw side by side through the restart).
        const int n = f.connection.isEmpty() ? 5000 : 300;
        const int pastEnd = n * 2 - (n + n / 5); // drawn after pool A's first use
        addPool(f.db, QStringLiteral("A"), code, office, 1, n + n / 5, 0, finish ? 1 : 5);
        addPool(f.db, QStringLiteral("B"), code, office, 500001, 600000, 7, 7);
        setMaster(f.db, code, office, 1);
        const QStringList args{QStringLiteral("number"), QStringLiteral("draw"), QStringLiteral("--code"), code,
                               QStringLiteral("--office"), office, QStringLiteral("--count"), QString::number(n)};
        QProcess p1, p2;
        f.startCli(p1, args);
        f.startCli(p2, args);
        QVERIFY(p1.waitForFinished(300000));
        QVERIFY(p2.waitForFinished(300000));
        QVERIFY2(p1.exitCode() == 0, p1.readAllStandardError().constData());
        QVERIFY2(p2.exitCode() == 0, p2.readAllStandardError().constData());

        QStringList lines = QString::fromUtf8(p1.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        const QStringList second = QString::fromUtf8(p2.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), n);
        QCOMPARE(second.size(), n);
        lines += second;
        QCOMPARE(QSet<QString>(lines.begin(), lines.end()).size(), n * 2);

        const Database &db = f.db;
        QCOMPARE(poolValue(db, QStringLiteral("A"), QStringLiteral("循環次數")), 1);
        if (finish) {
            QCOMPARE(poolValue(db, QStringLiteral("A"), QStringLiteral("可用")), 0);
            QCOMPARE(poolValue(db, QStringLiteral("B"), QStringLiteral("起號")), 500001 + pastEnd);
            QCOMPARE(lines.filter(QRegularExpression(QStringLiteral(" 7$"))).size(), pastEnd);
        } else {
            QCOMPARE(poolValue(db, QStringLiteral("A"), QStringLiteral("可用")), 1);
            QCOMPARE(poolValue(db, QStringLiteral("A"), QStringLiteral("起號")), pastEnd + 1);
            QCOMPARE(lines.filter(QRegularExpression(QStringLiteral(" 1$"))).size(), pastEnd);
        }
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 託運單號管理")).toInt(), 2);
    }

    // number draw killed while it runs: what it printed is never behind the
    // pool by more than the line being written, and holds no half line.
    void killedDrawLeavesWholeLinesAndNoGap()
    {
        PoolDb f;
        addPool(f.db, QStringLiteral("A"), code, office, 100, 999999, 0, 5);
        QProcess p;
        f.startCli(p, {QStringLiteral("number"), QStringLiteral("draw"), QStringLiteral("--code"), code, QStringLiteral("--office"),
                       office, QStringLiteral("--count"), QStringLiteral("200000")});
        QVERIFY(p.waitForStarted());
        QByteArray out;
        // A buffered list arrives only in blocks of some kilobytes, long after
        // the draws; written line by line the first lines come at once.
        QElapsedTimer t;
        t.start();
        while (out.count('\n') < 20 && p.state() == QProcess::Running && t.elapsed() < 60000) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        p.kill();
        p.waitForFinished();
        out += p.readAllStandardOutput();
        QVERIFY2(out.count('\n') >= 20, out.left(200).constData());
        QVERIFY2(out.endsWith('\n'), "a half line was printed");
        const QList<QByteArray> lines = out.trimmed().split('\n');
        QCOMPARE(lines.first(), QByteArray("000100 0"));
        QCOMPARE(lines.last(), QStringLiteral("%1 0").arg(99 + lines.size(), 6, 10, QLatin1Char('0')).toLatin1());

        const qint64 drawn = poolValue(f.db, QStringLiteral("A"), QStringLiteral("起號")) - 100;
        QVERIFY2(drawn - lines.size() >= 0 && drawn - lines.size() <= 1,
                 qPrintable(QStringLiteral("%1 drawn, %2 printed").arg(drawn).arg(lines.size())));
    }
};
VELDRIN_TEST(TestNumberPools)

// Numbering as the workspace does it: select, create when none, draw.
class TestNumberPoolsOnDm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void selectCreateAndDraw()
    {
        NumbersFixture f;
        Dm &dm = *f.dm;
        ensureNumberPoolRules(dm);
        QCOMPARE(senderOfficeNo(dm), QStringLiteral("100999"));
        Dataset &pools = dm.cdsVeldrinNOmag;
        const QString code = dm.MailClassCode, office = senderOfficeNo(dm);
        QVERIFY(!filterUsablePools(dm, code));
        const PoolRow created = createPool(dm.db(), code, office);
        pools.refresh();
        QVERIFY(filterUsablePools(dm, code));
        QCOMPARE(pools.recordCount(), 1);
        const qint64 start = pools.value(QStringLiteral("起號")).toLongLong();
        const int digit = pools.integer(QStringLiteral("循環次數")) % 10;
        QCOMPARE(int(created.cycles % 10), digit);
        QCOMPARE(pools.integer(QStringLiteral("可用號數")), 1000000);

        QCOMPARE(nextPoolNumber(dm.db(), code, office).serial, sixDigitSerial(start));
        const DrawnSerial second = nextPoolNumber(dm.db(), code, office);
        QCOMPARE(second.serial, sixDigitSerial(start + 1));
        QCOMPARE(second.cycleDigit, digit);
        pools.refresh();
        QVERIFY(filterUsablePools(dm, code));
        QCOMPARE(pools.value(QStringLiteral("起號")).toLongLong(), start + 2);
        QCOMPARE(pools.integer(QStringLiteral("可用號數")), 999998);
        QVERIFY(dm.SaveChanges(pools));
        QVERIFY(!filterUsablePools(dm, QStringLiteral("58")));
        QCOMPARE(f.prompt.shown.size(), size_t(0));
    }

    void officeOfTheSenderParameterRecordWithoutASenderRow()
    {
        NumbersFixture f;
        Dm &dm = *f.dm;
        dm.db().exec(QStringLiteral("update 使用單位 set 使用單位編號 = 'B01', 原寄局號 = '220001'"));
        dm.cdsdefaultSet.refresh();
        QCOMPARE(senderOfficeNo(dm), QStringLiteral("220001"));
    }
};
VELDRIN_TEST(TestNumberPoolsOnDm)

class TestNumberPoolForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void addEditDeleteAndSaveOnClose()
    {
        NumbersFixture f;
        Dm &dm = *f.dm;
        addPool(dm.db(), QStringLiteral("OLD"), QStringLiteral("78"), QStringLiteral("100999"), 10, 20, 0, 5);
        dm.cdsVeldrinNOmag.refresh();
        filterUsablePools(dm, QStringLiteral("58")); // a filter left by numbering does not hide rows here

        auto *form = new gui::TVeldrinNOmagForm(dm);
        QCOMPARE(form->windowTitle(), QStringLiteral("託運單號管理"));
        DatasetModel *m = form->model();
        QCOMPARE(m->columnCount(), 7);
        QCOMPARE(m->headerData(5, Qt::Horizontal).toString(), QStringLiteral("可用號數"));
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(m->data(m->index(0, 5)).toInt(), 11);
        QCOMPARE(m->headerData(0, Qt::Vertical).toInt(), 1);

        form->addPool();
        QCOMPARE(m->rowCount(), 2);
        QVERIFY(m->setData(m->index(1, 0), QStringLiteral("58")));
        QVERIFY(m->setData(m->index(1, 1), QStringLiteral("100999")));
        QVERIFY(m->setData(m->index(1, 3), 1));
        QVERIFY(m->setData(m->index(1, 4), 500));
        QCOMPARE(m->data(m->index(1, 5)).toInt(), 500);
        form->reject();
        delete form;
        QCOMPARE(dm.db().scalar(QStringLiteral("select count(*) from 託運單號管理")).toInt(), 2);
        const QString rec = dm.db().scalar(QStringLiteral("select Rec from 託運單號管理 where 郵件代號 = '58'")).toString();
        QCOMPARE(rec.size(), 32);
        // a pool added by hand is drawn from like any other
        QCOMPARE(nextPoolNumber(dm.db(), QStringLiteral("58"), senderOfficeNo(dm)).serial, QStringLiteral("000001"));

        form = new gui::TVeldrinNOmagForm(dm);
        form->model()->setCurrentRow(0);
        form->deletePool();
        form->accept();
        delete form;
        QCOMPARE(dm.db().scalar(QStringLiteral("select count(*) from 託運單號管理 where Rec = 'OLD'")).toInt(), 0);
        QCOMPARE(f.prompt.shown.size(), size_t(0));
    }

    // The serial columns are wide enough to read their numbers, also when
    // the first pool is added to an empty grid.
    void columnsFitTheirNumbers_data()
    {
        QTest::addColumn<bool>("emptyAtFirst");
        QTest::newRow("pools listed") << false;
        QTest::newRow("first pool added") << true;
    }
    void columnsFitTheirNumbers()
    {
        QFETCH(bool, emptyAtFirst);
        NumbersFixture f;
        Dm &dm = *f.dm;
        if (!emptyAtFirst) {
            addPool(dm.db(), QStringLiteral("OLD"), QStringLiteral("78"), QStringLiteral("100999"), 12345678, 12399999, 0, 1);
            dm.cdsVeldrinNOmag.refresh();
        }
        gui::TVeldrinNOmagForm form(dm);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        DatasetModel *m = form.model();
        if (emptyAtFirst) {
            form.addPool();
            QVERIFY(m->setData(m->index(0, 0), QStringLiteral("78")));
            QVERIFY(m->setData(m->index(0, 1), QStringLiteral("100999")));
            QVERIFY(m->setData(m->index(0, 3), 12345678));
            QVERIFY(m->setData(m->index(0, 4), 12399999));
        }
        QTableView *grid = form.grid();
        for (int c = 0; c < m->columnCount() - 1; ++c) { // the last one stretches
            const QString header = m->headerData(c, Qt::Horizontal).toString();
            const QString value = m->data(m->index(0, c)).toString();
            const int needed = std::max(grid->fontMetrics().horizontalAdvance(header),
                                        grid->fontMetrics().horizontalAdvance(value)) + 8;
            QVERIFY2(grid->columnWidth(c) >= needed, qPrintable(QStringLiteral("%1: %2 < %3").arg(header).arg(grid->columnWidth(c)).arg(needed)));
        }
        form.reject();
    }

    void showsPoolsAnotherProgramAddedMeanwhile()
    {
        veldrin::test::DmFixture f;
        Dm &dm = *f.dm;
        QVERIFY(dm.cdsVeldrinNOmag.isOpen());
        // a second copy of the program (or veldrin-cli) creates a pool after OpenAll
        addPool(dm.db(), QStringLiteral("OTHER"), QStringLiteral("78"), QStringLiteral("100999"), 1, 9, 0, 1);
        auto form = std::make_unique<gui::TVeldrinNOmagForm>(dm);
        QCOMPARE(form->model()->rowCount(), 1);
        QCOMPARE(form->model()->data(form->model()->index(0, 5)).toInt(), 9);
    }
};
VELDRIN_TEST(TestNumberPoolForm)

#include "test_numbers.moc"
