/*
 * Drives the command-line program's sender and recipient commands against a database made for the
 * test, and checks three things apart from each other: exit status, output streams and stored
 * rows. A test builds a Folder, runs commands through run() and reads tables back with query();
 * what one run stores is what the next one finds, so the order of steps within a test matters.
 * Refusals come as tables of rows, and each row starts from a new database. The refusals of a
 * recipient file skip the program and call importRecipients on a Fixture, where the thrown message
 * can be inspected directly.
 */
#include "support/test_main.h"

#include "cli/cli_run.h"
#include "masterdata/masterdata_fixture.h"
#include "support/cli_main_database.h"

#include "core/masterdata/recipient_import.h"
#include "core/masterdata/senders.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlRecord>
#include <QStringEncoder>
#include <QTest>

using namespace veldrin;
using namespace veldrin::masterdata;

namespace {

// A database folder, or a database on the test server under `ctest -L postgres`.
struct Folder {
    // Has to be declared before db, whose initializer takes its paths from it. Members are
    // destroyed in reverse, so db goes before the folder is removed.
    QTemporaryDir home;
    test::CliMainDatabase db{home.filePath(QStringLiteral("DB")), home.filePath(QStringLiteral("app"))};

    // Appends the arguments that select the test database after the caller's own, so tests write
    // just the command itself. The list is taken by value, which leaves the caller's copy
    // unextended.
    test::CliRun run(QStringList args) const
    {
        args << db.args();
        // APPDATA is set to the same app folder that db was given, so the program looks there and
        // not in the profile of whoever runs the tests.
        return test::runCli(args, {{QStringLiteral("APPDATA"), home.filePath(QStringLiteral("app"))}});
    }

    // Flattens a result into one string, cells joined by | and rows by line breaks, so a single
    // compare covers values, row count and order. NULL and empty text look the same here, and no
    // rows gives an empty string. Numbers come back as text, hence comparisons with "0".
    QString query(const QString &sql) const
    {
        // Opened anew for each call, so the result reflects what the latest run stored. The query
        // declared after it is destroyed first, before its database.
        const Database d = db.open(true);
        QStringList rows;
        QSqlQuery q = d.query(sql);
        while (q.next()) {
            QStringList cells;
            // The column count comes from the result itself, which lets callers use select *.
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            rows << cells.join(u'|');
        }
        return rows.join(u'\n');
    }

    // Returns the full path as UTF-8, which callers turn back into a QString. Opening for writing
    // truncates, so a name can be used twice in one test, and the file is closed by the time the
    // caller has the path.
    QByteArray writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile f(home.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return home.filePath(name).toUtf8();
    }
};

} // namespace

// Declared in a .cpp file with Q_OBJECT, so its generated code has to be included at the end of
// this same file. A slot ending in _data fills the table for the slot of the same name, which then
// runs once for each row.
class TestCliMasterData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Follows one sender through add, set and show, then adds a second to see both in the list.
    void senderAddSetShow()
    {
        Folder f;
        auto r = f.run({QStringLiteral("sender"), QStringLiteral("add"), QStringLiteral("--field"), QStringLiteral("公司名稱=範例實業"),
                        QStringLiteral("--field"), QStringLiteral("原寄局號=100001")});
        QCOMPARE(r.code, 0);
        // No code was passed in: the program numbers senders itself, A01 in an empty table and A02
        // for the one added further down.
        QCOMPARE(r.out.trimmed(), QStringLiteral("added A01"));
        // The second account number is typed with a space, and show must give it back without one:
        // 765 4326 becomes 7654326.
        r = f.run({QStringLiteral("sender"), QStringLiteral("set"), QStringLiteral("A01"), QStringLiteral("--field"),
                   QStringLiteral("劃撥帳號=12345678"), QStringLiteral("--field"), QStringLiteral("存簿儲金帳號=765 4326")});
        QCOMPARE(r.code, 0);
        r = f.run({QStringLiteral("sender"), QStringLiteral("show"), QStringLiteral("A01")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("原寄局號\t100001\n")));
        QVERIFY(r.out.contains(QStringLiteral("存簿儲金帳號\t7654326\n")));
        // Nothing in the commands set 使用中, so this line shows what a newly added sender gets
        // without being told.
        QVERIFY(r.out.contains(QStringLiteral("使用中\t是\n")));
        // A new sender prints the four parts of the blank-paper note; set turns them off and on.
        QVERIFY2(r.out.contains(QStringLiteral("A1\t1\nA2\t1\nA3\t1\nA4\t1\nA5\t0\n")), qPrintable(r.out));
        // Yes can be written as 是 as well as 1, and show prints 1 for both. A2 to A4 are not named
        // here and must keep their 1.
        r = f.run({QStringLiteral("sender"), QStringLiteral("set"), QStringLiteral("A01"), QStringLiteral("--field"), QStringLiteral("A1=0"),
                   QStringLiteral("--field"), QStringLiteral("A5=是")});
        QCOMPARE(r.code, 0);
        r = f.run({QStringLiteral("sender"), QStringLiteral("show"), QStringLiteral("A01")});
        QVERIFY2(r.out.contains(QStringLiteral("A1\t0\nA2\t1\nA3\t1\nA4\t1\nA5\t1\n")), qPrintable(r.out));
        // An office number whose prefix is not a known one is kept, with a warning.
        r = f.run({QStringLiteral("sender"), QStringLiteral("add"), QStringLiteral("--field"), QStringLiteral("原寄局號=999001")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.contains(QStringLiteral("999001")));
        r = f.run({QStringLiteral("sender"), QStringLiteral("list")});
        // Four columns, each closed by a tab except the last, which is empty in both rows. The
        // second sender has no name, yet its column stays, so the office number keeps its
        // position.
        QCOMPARE(r.out, QStringLiteral("A01\t範例實業\t100001\t\nA02\t\t999001\t\n"));
    }

    // A refused value: the form's message on stderr, a non-zero status and
    // the database file unchanged.
    void senderSetRefusesAndWritesNothing_data()
    {
        // A row's args are the tail of "sender set A01", and its message has to appear somewhere
        // in stderr.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("office five digits") << QStringList{QStringLiteral("--field"), QStringLiteral("原寄局號=12345")}
                                            << kOfficeNumberError;
        QTest::newRow("office cleared") << QStringList{QStringLiteral("--field"), QStringLiteral("原寄局號=")}
                                        << kOfficeNumberMissing;
        // 電話 is valid and comes first, but must not be stored when the field after it fails: one
        // call is saved whole or not at all. 1000A1 has the right length and fails for its letter.
        QTest::newRow("good then bad") << QStringList{QStringLiteral("--field"), QStringLiteral("電話=02-1"), QStringLiteral("--field"),
                                                      QStringLiteral("原寄局號=1000A1")}
                                       << kOfficeNumberError;
        // One digit away from 12345678, which senderAddSetShow stores without complaint.
        QTest::newRow("giro") << QStringList{QStringLiteral("--field"), QStringLiteral("劃撥帳號=12345679")}
                              << QStringLiteral("劃撥帳號錯誤!");
        QTest::newRow("business number") << QStringList{QStringLiteral("--field"), QStringLiteral("身分識別=22099132")}
                                         << QStringLiteral("統一編號錯誤!");
        QTest::newRow("unknown field") << QStringList{QStringLiteral("--field"), QStringLiteral("Rec=5")}
                                       << QStringLiteral("寄件人資料沒有可設定的欄位「Rec」");
        QTest::newRow("part not 1 or 0") << QStringList{QStringLiteral("--field"), QStringLiteral("A3=2")}
                                         << QStringLiteral("A3只能設定為 1（列印這一聯）或 0（不列印）：2");
        QTest::newRow("code") << QStringList{QStringLiteral("--field"), QStringLiteral("使用單位編號=A09")}
                              << QStringLiteral("寄件人編號不能修改");
        // Here the field is fine and the command line is not, so the message comes in the wording
        // for arguments.
        QTest::newRow("trailing junk") << QStringList{QStringLiteral("--field"), QStringLiteral("電話=1"), QStringLiteral("extra")}
                                       << QStringLiteral("unexpected argument: extra");
        // Text that cannot be shown; invalid UTF-8 in an argument reaches the program as U+FFFD.
        QTest::newRow("escape sequence") << QStringList{QStringLiteral("--field"), QStringLiteral("公司名稱=晨光\x1b[31m文具")}
                                         << QStringLiteral("公司名稱含有無法顯示的字元（U+001B）");
        QTest::newRow("invalid UTF-8") << QStringList{QStringLiteral("--field"), QStringLiteral("公司地址=臺北市\uFFFD")}
                                       << QStringLiteral("公司地址含有無法顯示的字元（U+FFFD）");
        QTest::newRow("direction override") << QStringList{QStringLiteral("--field"), QStringLiteral("主管=王\u202E明")}
                                            << QStringLiteral("主管含有無法顯示的字元（U+202E）");
        // Show and list separate their columns with tabs, so a tab within a value would read as a
        // column break.
        QTest::newRow("tab") << QStringList{QStringLiteral("--field"), QStringLiteral("電話=02\t1234")}
                             << QStringLiteral("電話含有無法顯示的字元（U+0009）");
    }

    // The sender is added with a valid office first, so that set has a record to change and the
    // refusal can come from the row's arguments alone.
    void senderSetRefusesAndWritesNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        Folder f;
        QCOMPARE(f.run({QStringLiteral("sender"), QStringLiteral("add"), QStringLiteral("--field"), QStringLiteral("原寄局號=100001")}).code, 0);
        const QString before = f.query(QStringLiteral("select * from 寄件人資料"));
        const auto r = f.run(QStringList{QStringLiteral("sender"), QStringLiteral("set"), QStringLiteral("A01")} + args);
        // Rows mix refused values with a faulty command line, so any non-zero status is accepted.
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QCOMPARE(f.query(QStringLiteral("select * from 寄件人資料")), before);
    }

    // A sender is never stored without its six-digit office number: numbers
    // are drawn for that office and built from it.
    void senderAddRefusesWithoutAnOffice_data()
    {
        // Two messages are told apart: an office that is absent, empty or just spaces counts as
        // missing, while one that is given in the wrong form gets the format error.
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("message");
        QTest::newRow("no fields") << QStringList{} << kOfficeNumberMissing;
        QTest::newRow("a name only") << QStringList{QStringLiteral("公司名稱=範例實業")} << kOfficeNumberMissing;
        QTest::newRow("office empty") << QStringList{QStringLiteral("原寄局號=")} << kOfficeNumberMissing;
        QTest::newRow("office blank") << QStringList{QStringLiteral("原寄局號=  ")} << kOfficeNumberMissing;
        QTest::newRow("office five digits") << QStringList{QStringLiteral("原寄局號=10000")} << kOfficeNumberError;
        QTest::newRow("office full-width") << QStringList{QStringLiteral("原寄局號=１０００１")} << kOfficeNumberError;
    }
    void senderAddRefusesWithoutAnOffice()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        Folder f;
        QStringList args{QStringLiteral("sender"), QStringLiteral("add")};
        // Each field becomes its own --field pair; the row without fields runs a bare "sender
        // add".
        for (const QString &field : std::as_const(fields))
            args << QStringLiteral("--field") << field;
        const auto r = f.run(args);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QCOMPARE(f.query(QStringLiteral("select count(*) from 寄件人資料")), QStringLiteral("0"));
    }

    // Text stored before it was refused reaches the terminal as visible
    // escapes, in results and in questions alike.
    void storedControlsAreEscapedOnTheTerminal()
    {
        Folder f;
        QCOMPARE(f.run({QStringLiteral("sender"), QStringLiteral("add"), QStringLiteral("--field"), QStringLiteral("原寄局號=100001")}).code, 0);
        {
            // Written straight to the tables, since the program would refuse this text. The block
            // ends the connection's scope before the program is started on the same database.
            const Database d = f.db.open(false);
            d.exec(QStringLiteral("update 寄件人資料 set 公司名稱 = :n"), {{QStringLiteral("n"), QStringLiteral("晨光\x1b[2J\u202E文具")}});
            d.exec(QStringLiteral("insert into 收件人資料 (客戶編號, 客戶名稱) values ('A0001', :n)"),
                   {{QStringLiteral("n"), QStringLiteral("王\x1b]0;x\x07明")}});
        }
        const auto senders = f.run({QStringLiteral("sender"), QStringLiteral("show"), QStringLiteral("A01")});
        QCOMPARE(senders.code, 0);
        QVERIFY2(senders.out.contains(QStringLiteral("晨光\\x1B[2J\\u202E文具")), qPrintable(senders.out));
        const auto recipients = f.run({QStringLiteral("recipient"), QStringLiteral("list")});
        QVERIFY2(recipients.out.contains(QStringLiteral("王\\x1B]0;x\\x07明")), qPrintable(recipients.out));
        // Finding the escaped form is not enough, because the raw characters could still be
        // printed elsewhere in the output.
        for (const QString &text : {senders.out, recipients.out})
            QVERIFY(!text.contains(QChar(0x1b)) && !text.contains(QChar(0x202E)) && !text.contains(QChar(7)));
    }

    void everySubcommandAnswersHelp()
    {
        Folder f;
        for (const QStringList &cmd : {QStringList{QStringLiteral("sender"), QStringLiteral("list")},
                                       QStringList{QStringLiteral("sender"), QStringLiteral("show")},
                                       QStringList{QStringLiteral("sender"), QStringLiteral("set")},
                                       QStringList{QStringLiteral("sender"), QStringLiteral("add")},
                                       QStringList{QStringLiteral("recipient"), QStringLiteral("list")},
                                       QStringList{QStringLiteral("recipient"), QStringLiteral("import")}}) {
            // Called without database arguments, and for show and set without a sender code, so
            // help has to be answered before any of these is demanded.
            const auto r = test::runCli(cmd + QStringList{QStringLiteral("--help")});
            QCOMPARE(r.code, 0);
            QVERIFY(r.out.startsWith(QStringLiteral("Usage: veldrin-cli ") + cmd.join(u' ')));
        }
    }

    // UTF-8 with quoting (commas, quotes and a line break inside fields),
    // and Big5 with the characters code page 950 is known for.
    void recipientImport()
    {
        Folder f;
        const QByteArray utf8 = "\xEF\xBB\xBF" "客戶名稱,地址,客戶類別\r\n"
                                "\"王, 小明\",\"台北市\"\"信義區\"\"\n市府路1號\",\r\n"
                                "李大華,高雄市,批發\r\n";
        auto r = f.run({QStringLiteral("recipient"), QStringLiteral("import"), QString::fromUtf8(f.writeFile(QStringLiteral("a.csv"), utf8))});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QStringLiteral("第 4 行：客戶類別【批發】不存在")));
        // The first record was valid, but the unknown category in the second keeps both out.
        QCOMPARE(f.query(QStringLiteral("select count(*) from 收件人資料")), QStringLiteral("0"));
        // The same file with the switch that creates missing categories. The record with an empty
        // category stays without one, and codes are given in file order.
        r = f.run({QStringLiteral("recipient"), QStringLiteral("import"), QString::fromUtf8(f.writeFile(QStringLiteral("a.csv"), utf8)),
                   QStringLiteral("--new-categories")});
        QCOMPARE(r.code, 0);
        QCOMPARE(f.query(QStringLiteral("select 客戶編號, 客戶名稱, 地址, 客戶類別 from 收件人資料 order by 客戶編號")),
                 QStringLiteral("A0001|王, 小明|台北市\"信義區\"\n市府路1號|\nA0002|李大華|高雄市|批發"));

        // The second byte of 許, 功 and 蓋 in Big5 is 0x5C, the ASCII backslash, so handling the
        // bytes as ASCII would damage them. 碁 is in code page 950 but not in the original Big5
        // set.
        QStringEncoder big5("Big5");
        const QByteArray bytes = big5.encode(QStringLiteral("客戶編號,客戶名稱,地址\nX12,陳碁,台中市\n,許功蓋,\"嘉義市,東區\"\n"));
        r = f.run({QStringLiteral("recipient"), QStringLiteral("import"), QString::fromUtf8(f.writeFile(QStringLiteral("b.csv"), bytes))});
        QCOMPARE(r.code, 0);
        // Nothing on the command line names the encoding, so the program has to recognise it and
        // say which one it used.
        QVERIFY(r.out.contains(QStringLiteral("Big5")));
        // A code of the file is kept; the next generated one follows it.
        QCOMPARE(f.query(QStringLiteral("select 客戶編號, 客戶名稱, 地址 from 收件人資料 where 客戶編號 like 'X%' order by 客戶編號")),
                 QStringLiteral("X12|陳碁|台中市\nX13|許功蓋|嘉義市,東區"));

        r = f.run({QStringLiteral("recipient"), QStringLiteral("list"), QStringLiteral("--search"), QStringLiteral("碁")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith(QStringLiteral("X12\t陳碁\t")));
        // A percent sign is searched as text and no recipient holds one. Read as a wildcard it
        // would list all four imported above.
        r = f.run({QStringLiteral("recipient"), QStringLiteral("list"), QStringLiteral("--search"), QStringLiteral("%")});
        QCOMPARE(r.out, QString());
    }

    void importRefusesTheWholeFile_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown heading") << QByteArray("客戶名稱,Rec\nx,1\n") << QStringLiteral("不認得的欄位「Rec」");
        QTest::newRow("no name heading") << QByteArray("地址\nx\n") << QStringLiteral("缺少欄位「客戶名稱」");
        // Codes are compared without regard to case, and against earlier lines of the same file:
        // the table is still empty when b1 meets B1.
        QTest::newRow("code taken") << QByteArray("客戶編號,客戶名稱\nB1,x\nb1,y\n")
                                    << QStringLiteral("第 3 行：客戶代號【b1】已經有人使用");
        // Seventeen digits, one over the limit.
        QTest::newRow("too long") << QByteArray("客戶名稱,電話\nx,12345678901234567\n") << QStringLiteral("電話最多 16 個字");
        QTest::newRow("empty name") << QByteArray("客戶名稱,地址\nx,a\n,b\n") << QStringLiteral("第 3 行：客戶名稱不可空白");
        // The quote opened before x is never closed, so the rest of the file, line breaks
        // included, belongs to that field.
        QTest::newRow("open quote") << QByteArray("客戶名稱,地址\n\"x,a\ny,b\n") << QStringLiteral("未結束的引號");
        QTest::newRow("short row") << QByteArray("客戶名稱,地址\nx\n") << QStringLiteral("欄位數 1 少於標題的 2 欄");
        // The byte order mark announces UTF-8, so bytes that do not fit are an error and not a
        // reason to try another encoding.
        QTest::newRow("not text") << QByteArray("\xEF\xBB\xBF客戶名稱\n\xFF\xFE\n") << QStringLiteral("不是有效的 UTF-8");
        // Joined from pieces because a QByteArray made from a plain literal would end at the NUL.
        QTest::newRow("NUL byte") << (QByteArray("客戶名稱,地址\nx") + QByteArray(1, '\0') + "y,a\n") << QStringLiteral("檔案含有二進位資料，不是文字檔");
        QTest::newRow("escape sequence") << QByteArray("客戶名稱,地址\nx,a\ny\x1b[2J,b\n")
                                         << QStringLiteral("第 3 行：客戶名稱含有無法顯示的字元（U+001B）");
        // C2 9B is U+009B in UTF-8. The literal is split there because the digit 1 would otherwise
        // be read as part of the hex escape.
        QTest::newRow("C1 control") << QByteArray("客戶名稱,電話\nx,02\xC2\x9B" "1\n") << QStringLiteral("第 2 行：電話含有無法顯示的字元（U+009B）");
    }

    void importRefusesTheWholeFile()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, message);
        mdtest::Fixture f(1);
        try {
            importRecipients(f.dm->db(), csv);
            // QFAIL records the failure and returns from the test; it does not throw, so the
            // handler below sees nothing but the importer's refusal.
            QFAIL("accepted");
        } catch (const MasterDataError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        // Several rows have a valid record before the faulty line; zero shows that it was not kept
        // either.
        QCOMPARE(f.count(QStringLiteral("select count(*) from 收件人資料")), 0);
    }
};
VELDRIN_TEST(TestCliMasterData)

#include "test_cli_masterdata.moc"
