// veldrin-cli on a PostgreSQL server: db init / check with --connection and
// with the engine chosen in Config.ini; a server that is down; every command
// that works on the main database giving on the server what it gives on a
// folder.
#include "support/pg_test_server.h"
#include "support/test_main.h"

#include "cli/cli_run.h"

#include "core/data/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Run = veldrin::test::CliRun;

// Adds no --folder or --connection of its own, so the case decides where the database is, or
// leaves the choice to Config.ini under appData.
Run cli(const QStringList &args, const QString &appData)
{
    return veldrin::test::runCli(args, {{QStringLiteral("APPDATA"), appData}});
}

// Replaces any earlier Config.ini, since WriteOnly truncates. QVERIFY in a helper returns from the
// helper only: a failure is recorded, but the calling case runs on.
void writeConfig(const QString &appData, const QString &text)
{
    const QString dir = appData + QStringLiteral("/Tessaly/Veldrin103");
    QDir().mkpath(dir);
    QFile f(dir + QStringLiteral("/Config.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

// Writes the bytes unchanged, line ends included. The folder must exist already.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// One step of a day's work, run once on a folder and once on a server.
struct Step {
    QStringList args; // %H: the home folder, %O: the engine's own output folder
    // Passed to the program's stdin; the password steps use it, the others leave it empty.
    QByteArray input;
    // The exit code expected on the folder and on the server alike.
    int code;
    QString out; // what stdout must contain
};

} // namespace

// VELDRIN_NEED_PG(name) supplies the connection text under the given name, and the cases hand it
// to the program through --connection or Config.ini.
class TestCliPostgres : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initThenCheckOnServer()
    {
        VELDRIN_NEED_PG(conn);
        QTemporaryDir home;
        Run r = cli({QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--engine"), QStringLiteral("postgresql"),
                     QStringLiteral("--connection"), conn},
                    home.path());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("created schema on PostgreSQL 127.0.0.1:")), qPrintable(r.out));
        // With a server the main database must not also appear as a local file, while Zip33.db is
        // still made locally.
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("Tessaly/Veldrin103/DB/Veldrin.db"))));
        QVERIFY(QFile::exists(home.filePath(QStringLiteral("Tessaly/Veldrin103/DB/Zip33.db"))));

        // Config.ini chooses the server: no option needed
        writeConfig(home.path(), QStringLiteral("[資料庫]\n引擎=PostgreSQL\n連線=%1\n").arg(conn));
        // The first run made the schema, so this one, led to the same server by Config.ini, must
        // succeed without reporting anything created.
        r = cli({QStringLiteral("db"), QStringLiteral("init")}, home.path());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(!r.out.contains(QStringLiteral("created")));
        r = cli({QStringLiteral("db"), QStringLiteral("check")}, home.path());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        // Each line is a name, a tab and a value. contains on a QStringList compares whole
        // entries, so "zip3\t3710" would not pass for 371 rows.
        QVERIFY(lines.first().startsWith(QStringLiteral("schema version\t")));
        QVERIFY(lines.contains(QStringLiteral("使用單位\t1")));
        QVERIFY(lines.contains(QStringLiteral("zip3\t371")));
    }

    // db check names what the server's schema holds that the program did not
    // make; a schema of a newer program is used by no command and keeps its version.
    void plantedOrNewerSchemaOnServer()
    {
        VELDRIN_NEED_PG(conn);
        QTemporaryDir home;
        const QStringList on{QStringLiteral("--connection"), conn};
        Run r = cli(QStringList{QStringLiteral("db"), QStringLiteral("init")} + on, home.path());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // A second connection beside the program's own, used to plant the objects and to read back
        // what the commands left.
        veldrin::Database db = veldrin::Database::connect(conn);
        // The function has to exist before the trigger can name it. Together they put the old 起號
        // back on every update, so a change from 100 to 101 would store 100 and a pool would never
        // advance.
        db.exec(QStringLiteral("CREATE FUNCTION 同號() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.起號 := OLD.起號; RETURN NEW; END $$"));
        db.exec(QStringLiteral("CREATE TRIGGER 同號 BEFORE UPDATE ON 託運單號管理 FOR EACH ROW EXECUTE FUNCTION 同號()"));
        db.exec(QStringLiteral("CREATE VIEW 密碼 AS SELECT * FROM 密碼檔"));
        r = cli(QStringList{QStringLiteral("db"), QStringLiteral("check")} + on, home.path());
        QCOMPARE(r.code, 1);
        // All three names must be in the output of one run, so the check may not stop at the first
        // object it finds.
        for (const QString &named : {QStringLiteral("觸發程序 同號（資料表 託運單號管理）不是本程式建立的"), QStringLiteral("函式 同號（）不是本程式建立的"),
                                     QStringLiteral("檢視表 密碼 不是本程式建立的")})
            QVERIFY2(r.err.contains(named), qPrintable(r.err));

        db.exec(QStringLiteral("update 資料庫版本 set 版本 = 99"));
        // One command that sets up, one that reads and one that writes, so each kind is shown to
        // stop at the version.
        const QStringList commands[] = {{QStringLiteral("db"), QStringLiteral("init")},
                                        {QStringLiteral("sender"), QStringLiteral("list")},
                                        {QStringLiteral("sender"), QStringLiteral("add"), QStringLiteral("--yes")}};
        for (const QStringList &args : commands) {
            r = cli(args + on, home.path());
            QVERIFY2(r.code != 0, qPrintable(args.join(u' ')));
            // sender add is given no field at all, yet the message must be about the version.
            QVERIFY2(r.err.contains(QStringLiteral("結構版本 99 新於本程式")), qPrintable(args.join(u' ') + u'\n' + r.err));
        }
        // The refused init must not have set the version back, and the refused add must not have
        // stored a sender.
        QCOMPARE(db.scalar(QStringLiteral("select max(版本) from 資料庫版本")).toInt(), 99);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 寄件人資料")).toInt(), 0);
    }

    void refusedConnections_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // Only this row tries to reach a server, at a port where none is expected to listen. The
        // others are refused for their arguments, so the whole table runs without a test server.
        QTest::newRow("server down") << QStringList{QStringLiteral("--connection"), QStringLiteral("host=127.0.0.1 port=1 dbname=x")}
                                     << QStringLiteral("無法連線到 PostgreSQL 資料庫伺服器 127.0.0.1:1");
        QTest::newRow("password in text") << QStringList{QStringLiteral("--connection"), QStringLiteral("host=h password=pw")}
                                          << QStringLiteral("不能含有密碼");
        QTest::newRow("engine without server") << QStringList{QStringLiteral("--engine"), QStringLiteral("postgresql")}
                                               << QStringLiteral("needs --connection");
        QTest::newRow("both places") << QStringList{QStringLiteral("--connection"), QStringLiteral("service=v"),
                                                    QStringLiteral("--folder"), QStringLiteral("x")}
                                     << QStringLiteral("exclude each other");
        QTest::newRow("unknown engine") << QStringList{QStringLiteral("--engine"), QStringLiteral("access")}
                                        << QStringLiteral("unknown engine");
    }
    void refusedConnections()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QTemporaryDir home;
        const Run r = cli(QStringList{QStringLiteral("db"), QStringLiteral("init")} + args, home.path());
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // A refused init may print something, but must not claim to have made or found a schema.
        QVERIFY(r.out.isEmpty() || !r.out.contains(QStringLiteral("schema")));
        QVERIFY(!r.err.contains(QStringLiteral("pw ")));
    }

    // The same day's work on a folder and on a server: each command exits
    // alike and prints the same (output paths aside). The rows build on
    // each other. Serials come from pools each database opens at random,
    // so the exported numbers are compared by count only.
    void commandsOnServerMatchFolder()
    {
        VELDRIN_NEED_PG(conn);
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("folder"));
        // Both databases start from a fresh init, so the steps below meet the same state on either
        // side.
        Run r = cli({QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--folder"), folder}, home.path());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = cli({QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--connection"), conn}, home.path());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // 批發 is not yet a known category: the first import of this file exits with 1, and the same
        // file goes in with --new-categories.
        writeFile(home.filePath(QStringLiteral("r.csv")), "客戶名稱,地址,客戶類別\r\n李大華,高雄市,批發\r\n王小明,台北市,\r\n");
        // The column numbers in format-set count from 0, so 重 is column 4. The file is imported
        // twice, for 2024-03-07 and 2024-03-08, two postings each time.
        writeFile(home.filePath(QStringLiteral("o.csv")), "n,名,址,手機,重\nA,王,臺北市中正區重慶南路一段122號,0912345678,1\n"
                                                        "B,李,高雄市苓雅區四維三路2號,0912345679,2.5\n");
        // The expected export name holds this date again as 20240307, so both must change
        // together.
        const QString day = QStringLiteral("2024-03-07");
        // The posting steps name fixed Rec values. The two imports use 1 to 4, so the letter is 5
        // and its three pieces are 6, 7 and 8; deleting 7 leaves 6 as 1/2 and 8 as 2/2. A step
        // that adds postings earlier would shift all of these.
        const QList<Step> steps = {
            {{"sender", "add", "--field", "公司名稱=範例實業", "--field", "原寄局號=100001", "--field", "郵遞區號=10045"}, {}, 0, "added A01"},
            {{"sender", "set", "A01", "--field", "劃撥帳號=12345678"}, {}, 0, "updated A01"},
            {{"sender", "add", "--field", "原寄局號=12345"}, {}, 1, ""},
            {{"sender", "list"}, {}, 0, "A01\t範例實業\t100001"},
            {{"sender", "show", "A01"}, {}, 0, "劃撥帳號\t12345678"},
            {{"recipient", "import", "%H/r.csv"}, {}, 1, ""},
            {{"recipient", "import", "%H/r.csv", "--new-categories"}, {}, 0, "imported 2 recipients"},
            {{"recipient", "list", "--search", "大"}, {}, 0, "李大華\t批發"},
            {{"import", "format-set", "商店", "--column", "訂單編號=0", "--column", "收件人名稱=1", "--column", "地址=2", "--column",
              "手機=3", "--column", "淨重=4"}, {}, 0, "商店"},
            {{"import", "formats"}, {}, 0, "商店\t收件人名稱=1"},
            {{"import", "%H/o.csv", "--format", "商店", "--class", "0", "--date", day, "--sender", "A01"}, {}, 0,
             "read=2 rows=2 merged=0 refused=0 saved=2 postings=2"},
            {{"number", "assign", "--date", day, "--class", "0", "--sender", "A01"}, {}, 0, "numbered 2"},
            {{"export", "l021", "--date", day, "--class", "0", "--sender", "A01", "--out", "%O"}, {}, 0, "%O/PTMailNO_20240307"},
            {{"postage", "--class", "4", "101"}, {}, 0, "44"},
            {{"office", "statement", "--from", day, "--to", day, "--grouping", "2", "--out", "%O/st.xlsx"}, {}, 0,
             "2 piece(s)"},
            {{"print", "--date", day, "--class", "0", "--mode", "1", "--all", "--pdf", "%O/labels.pdf"}, {}, 0,
             "2 posting(s), 2 page(s)"},
            {{"print", "receipt", "--date", day, "--class", "0", "--format", "0", "--pdf", "%O/receipt.pdf"}, {}, 0,
             "2 row(s) listed"},
            {{"render", "--class", "35", "--sample", "--pdf", "%O/sample.pdf"}, {}, 0, "1 page(s)"},
            // The next day's postings go to a Word merge (which, like print, clears their marks).
            {{"import", "%H/o.csv", "--format", "商店", "--class", "0", "--date", "2024-03-08", "--sender", "A01"}, {}, 0, "saved=2"},
            {{"office", "merge", "--date", "2024-03-08", "--class", "0", "--sender", "A01", "--template", "A4標籤1頁2筆.docx", "--out",
              "%O/labels.docx"}, {}, 0, "1 page(s), 2 posting(s)"},
            {{"user", "add", "clerk", "--right", "1"}, "pw-clerk\n", 0, "added clerk"},
            {{"user", "list"}, {}, 0, "clerk\t1"},
            {{"number", "clear", "--date", day, "--class", "0", "--sender", "A01", "--user", "clerk"}, "wrong\n", 1, ""},
            {{"number", "clear", "--date", day, "--class", "0", "--sender", "A01", "--user", "clerk"}, "pw-clerk\n", 0,
             "cleared 2"},
            // A day of letters put right from a script; a refused value rolls back the whole command.
            {{"posting", "add", "--date", "2024-03-09", "--class", "3", "--sender", "A01", "--field", "客戶名稱=王小明", "--field",
              "地址=台北市信義區市府路1號", "--field", "重量=20"}, {}, 0, "5\t\t王小明\t\t110204\t台北市信義區市府路1號\t20\t28"},
            {{"posting", "add", "--date", "2024-03-09", "--class", "3", "--sender", "A01", "--field", "客戶名稱=李大華", "--pieces", "3"},
             {}, 0, "8\t\t李大華\t3/3"},
            {{"posting", "set", "5", "--field", "地址=高雄市苓雅區四維三路2號", "--field", "重量=25000"}, {}, 1, ""},
            {{"posting", "copy-down", "6", "--column", "客戶名稱"}, {}, 1, ""},
            {{"posting", "delete", "7"}, {}, 0, "deleted 1"},
            {{"posting", "list", "--date", "2024-03-09", "--class", "3", "--sender", "A01"}, {}, 0,
             "台北市信義區市府路1號\t20\t28\t\t\t28\t\t\t\n6\t\t李大華\t1/2"},
        };
        // Each step runs on both sides before the next one starts, so a difference is reported at
        // the step that caused it and not at a later one that builds on it.
        for (const Step &step : steps) {
            Run runs[2];
            for (int server = 0; server < 2; ++server) {
                // Each side has its own output folder, so neither overwrites the other's files and
                // the exports can be compared afterwards.
                const QString out = home.filePath(server ? QStringLiteral("out-server") : QStringLiteral("out-folder"));
                QDir().mkpath(out);
                QStringList args;
                // a is a copy on purpose: replace changes the string in place, and the step is
                // needed unchanged for the other side and for the messages.
                for (QString a : step.args)
                    args << a.replace(QStringLiteral("%H"), home.path()).replace(QStringLiteral("%O"), out);
                // Every step gets --yes, so the steps that delete or clear go ahead. What the
                // clear step with the wrong input tests is therefore the password alone.
                args << (server ? QStringLiteral("--connection") : QStringLiteral("--folder")) << (server ? conn : folder)
                     << QStringLiteral("--yes");
                runs[server] = veldrin::test::runCli(args, {{QStringLiteral("APPDATA"), home.path()}}, step.input, 120000);
                // Turns the real folder back into %O. Without it the two outputs would always
                // differ where a path is printed, and the export step, which expects %O in its
                // output, would fail.
                runs[server].out.replace(out, QStringLiteral("%O"));
                const QString what = step.args.join(u' ') + (server ? QStringLiteral(" (server): ") : QStringLiteral(" (folder): "))
                    + runs[server].err;
                // what holds the command, the side and its stderr, so a failure among so many
                // steps can be placed at once.
                QVERIFY2(runs[server].code == step.code, qPrintable(what));
                QVERIFY2(runs[server].out.contains(step.out), qPrintable(what + runs[server].out));
            }
            // contains above checks only a part; this compares the whole of stdout, so differences
            // in order, format or row count show up as well.
            QVERIFY2(runs[0].out == runs[1].out, qPrintable(step.args.join(u' ') + u'\n' + runs[0].out + u'\n' + runs[1].out));
        }
        // The exported file: as many lines either way.
        const auto lines = [&](const QString &dir) {
            const QStringList files = QDir(home.filePath(dir)).entryList({QStringLiteral("PTMailNO_*")}, QDir::Files);
            // Gives -1 unless there is exactly one export file and it can be read, so a missing or
            // surplus file can never pass for a count of 2.
            if (files.size() != 1)
                return -1;
            QFile f(QDir(home.filePath(dir)).filePath(files.first()));
            return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : -1;
        };
        QCOMPARE(lines(QStringLiteral("out-server")), 2);
        QCOMPARE(lines(QStringLiteral("out-folder")), 2);

        // Config.ini choosing the server: no option needed.
        writeConfig(home.path(), QStringLiteral("[資料庫]\n引擎=PostgreSQL\n連線=%1\n").arg(conn));
        r = cli({QStringLiteral("sender"), QStringLiteral("list")}, home.path());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.startsWith(QStringLiteral("A01\t範例實業")), qPrintable(r.out));
        // Zip33.db and the report scratch file stay in the local folder.
        const QString local = home.filePath(QStringLiteral("Tessaly/Veldrin103/DB"));
        QVERIFY(QFile::exists(local + QStringLiteral("/Zip33.db")));
        // The folder side worked in home/folder, so a Veldrin.db here would mean that some command
        // on the server had fallen back to a local main database.
        QVERIFY(!QFile::exists(local + QStringLiteral("/Veldrin.db")));
        // A copy of the local files is no backup of the server's data.
        r = cli({QStringLiteral("db"), QStringLiteral("backup"), QStringLiteral("--out"), home.filePath(QStringLiteral("bk"))}, home.path());
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(QStringLiteral("pg_dump")), qPrintable(r.err));
        // The target folder may exist after the refusal, but nothing may have been put in it.
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("bk"))) || QDir(home.filePath(QStringLiteral("bk"))).isEmpty());
    }

    // A server that is down, or a database on it nobody has set up: the
    // system's message and a non-zero exit, and nothing created there.
    void commandsRefuseBadServers_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("empty"); // an empty database instead of no server
        QTest::addColumn<QString>("message");
        const QString down = QStringLiteral("無法連線到 PostgreSQL 資料庫伺服器 127.0.0.1:1");
        const QString empty = QStringLiteral("沒有資料庫（請先執行 veldrin-cli db init --connection CONN）");
        const QStringList day{"--date", "2024-03-07", "--class", "0"};
        // The rows carry otherwise complete arguments, so the refusal comes from the server or the
        // empty database and not from the argument check.
        QTest::newRow("sender list, down") << QStringList{"sender", "list"} << false << down;
        QTest::newRow("sender add, down") << QStringList{"sender", "add", "--field", "公司名稱=甲"} << false << down;
        QTest::newRow("import formats, down") << QStringList{"import", "formats"} << false << down;
        QTest::newRow("export, down") << QStringList{"export", "l021", "--out", "x"} + day << false << down;
        QTest::newRow("postage, down") << QStringList{"postage", "--class", "4", "101"} << false << down;
        QTest::newRow("user list, down") << QStringList{"user", "list"} << false << down;
        QTest::newRow("sender list, empty") << QStringList{"sender", "list"} << true << empty;
        QTest::newRow("sender add, empty") << QStringList{"sender", "add", "--field", "公司名稱=甲"} << true << empty;
        QTest::newRow("number assign, empty") << QStringList{"number", "assign"} + day << true << empty;
        QTest::newRow("print receipt, empty") << QStringList{"print", "receipt", "--format", "0", "--pdf", "x.pdf"} + day << true
                                              << empty;
        QTest::newRow("office statement, empty")
            << QStringList{"office", "statement", "--from", "2024-03-07", "--to", "2024-03-07", "--grouping", "2", "--out", "x.xlsx"}
            << true << empty;
    }
    void commandsRefuseBadServers()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, empty);
        QFETCH(QString, message);
        // connect_timeout is libpq's limit in seconds, so a host that does not answer cannot hold
        // up the row for long.
        QString conn = QStringLiteral("host=127.0.0.1 port=1 dbname=x connect_timeout=5");
        if (empty) {
            // Asked for only in the rows that need an empty database; the others run without a
            // test server. The name lives in this block only, hence the copy to conn.
            VELDRIN_NEED_PG(fresh);
            conn = fresh;
        }
        QTemporaryDir home;
        const Run r = cli(args + QStringList{QStringLiteral("--connection"), conn, QStringLiteral("--yes")}, home.path());
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        if (empty) {
            // Looks through libpq directly, so the program's own Database class has no part in
            // what is found in the schema.
            PGconn *c = PQconnectdb(conn.toUtf8().constData());
            PGresult *res = PQexec(c, "select count(*) from pg_tables where schemaname = 'public'");
            // The value belongs to the result, so it is copied into the QByteArray before PQclear
            // frees it.
            const QByteArray tables = PQgetvalue(res, 0, 0);
            PQclear(res);
            PQfinish(c);
            // A command that set up its tables on the way to the refusal would be caught here.
            QCOMPARE(tables, QByteArray("0"));
        }
    }

    // Every command on the main database names both places in its usage,
    // and refuses both at once.
    void usageNamesTheConnection_data()
    {
        QTest::addColumn<QStringList>("command");
        // Each text is both the row's name and, split at the spaces, the command: "import
        // format-set" gives two arguments. A new command that works on the main database belongs
        // in this list.
        for (const char *c : {"sender list", "sender show", "sender set", "sender add", "recipient list", "recipient import",
                              "import", "import formats", "import format-set", "number assign", "number clear", "number draw",
                              "export l021", "postage", "office statement", "office merge", "print", "print receipt", "render", "user list",
                              "ezpost", "db init"})
            QTest::newRow(c) << QString::fromUtf8(c).split(u' ');
    }
    void usageNamesTheConnection()
    {
        QFETCH(QStringList, command);
        QTemporaryDir home;
        Run r = cli(command + QStringList{QStringLiteral("--help")}, home.path());
        QCOMPARE(r.code, 0);
        // The exact text is compared, so every command has to word this part of its usage alike.
        QVERIFY2(r.out.contains(QStringLiteral("[--folder DIR | --connection CONN]")), qPrintable(r.out));
        if (command.first() == QLatin1String("ezpost"))
            return; // selftest and check take no database
        // The commands get none of their other arguments, such as a date or a file. The message
        // about the two places must come all the same, so that check may not wait behind the one
        // for missing arguments.
        r = cli(command + QStringList{QStringLiteral("--connection"), QStringLiteral("service=v"), QStringLiteral("--folder"), home.path()},
                home.path());
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(QStringLiteral("exclude each other")), qPrintable(r.err));
    }
};
VELDRIN_TEST(TestCliPostgres)

#include "test_cli_postgres.moc"
