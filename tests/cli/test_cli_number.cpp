// veldrin-cli number assign / number clear, run as separate processes, and
// the export that needs every posting numbered. Two processes numbering the
// same day at once must give every posting one number and skip none. And
// veldrin-cli posting, which corrects a day with the workspace's rules.
#include "support/test_main.h"

#include "cli/cli_run.h"

#include "core/data/database.h"
#include "core/data/database_files.h"
#include "core/data/number_pools.h"
#include "core/data/users.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;

namespace {

using veldrin::test::CliRun;

// The delivered database files, made once and copied for each case.
QString templateFolder()
{
    // Both statics last until the process ends, so the template folder outlives every case that
    // copies from it, and it is removed on exit.
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        createMissingDatabaseFiles(dir.path());
        // Set only after the files were written, so later calls skip the work and just return the
        // path.
        made = true;
    }
    return dir.path();
}

// One case's private world: a temporary home, a database folder inside it and the means to run the
// program on that folder. Member order matters: folder is built from home, so home must stay
// declared first. The home goes with the Env, and with it all the case wrote there.
struct Env {
    QTemporaryDir home;
    QString folder = home.filePath(QStringLiteral("DB"));

    // Points APPDATA into the temporary home, so what the program looks up through it is found
    // there and not in the profile of whoever runs the tests.
    QList<std::pair<QString, QString>> vars() const { return {{QStringLiteral("APPDATA"), home.path()}}; }
    CliRun run(QStringList args, const QByteArray &input = {}) const
    {
        // The folder goes last, after the case's own arguments. A case therefore never passes
        // --folder itself, and this also holds for the rows that test --help or a stray argument.
        args << QStringLiteral("--folder") << folder;
        return test::runCli(args, vars(), input);
    }
    // Opens a new connection on each call. Cases use it either for a single statement, as
    // env.db().exec(...), or keep the object while they need several.
    Database db() const { return Database::open(QDir(folder).filePath(kMainDatabaseFile)); }

    // A database with sender A01 at office 100999 and `count` postings of a
    // class on 2024-03-05; the serials given number the first ones.
    void make(int count, int mailClass = 0, const QStringList &serials = {})
    {
        // Call it once per Env: QFile::copy creates no folders, hence the mkpath, and it never
        // overwrites, so a second call would not restore the delivered files. make(5, 0,
        // {"000777"}) leaves seven postings: 收件人0 with serial 000777, 收件人1 to 收件人4 with a null
        // serial, and the two bystanders 別天 and 別類, also without one.
        QDir().mkpath(folder);
        const QDir from(templateFolder());
        for (const QString &name : from.entryList(QDir::Files))
            QFile::copy(from.filePath(name), QDir(folder).filePath(name));
        Database d = db();
        // All rows go in as one transaction, so the 400 postings of the concurrency case need one
        // commit instead of one each.
        d.transaction([&] {
            d.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 原寄局號) values ('A01', '寄件公司', '100999')"));
            for (int i = 0; i < count; ++i)
                d.exec(QStringLiteral("insert into 交寄郵件歷史檔 (客戶名稱, 郵件編號, 原寄局郵務局號, 種類代號, 郵遞區號, 交寄日期, "
                                      "郵件種類大, 使用單位編號) values (:n, :s, '100999', '78', '10491', '2024-03-05', :k, 'A01')"),
                       {{QStringLiteral("n"), QStringLiteral("收件人%1").arg(i)},
                        {QStringLiteral("s"), i < serials.size() ? QVariant(serials[i]) : QVariant()},
                        {QStringLiteral("k"), mailClass}});
            // Another day and another class are never touched.
            d.exec(QStringLiteral("insert into 交寄郵件歷史檔 (客戶名稱, 交寄日期, 郵件種類大, 使用單位編號) values ('別天', '2024-03-06', :k, 'A01')"),
                   {{QStringLiteral("k"), mailClass}});
            // The class is fixed at 5, while the other rows take mailClass. Cases pass 0, 3 or 8;
            // with 5 this row would belong to the day under test and upset the counts.
            d.exec(QStringLiteral("insert into 交寄郵件歷史檔 (客戶名稱, 交寄日期, 郵件種類大, 使用單位編號) values ('別類', '2024-03-05', 5, 'A01')"));
        });
    }

    // The condition is pasted into the SQL as it stands, so it must be a complete expression. The
    // default fits make's default class 0; a case on another class passes its own.
    QStringList serials(const QString &where = QStringLiteral("交寄日期 = '2024-03-05' and 郵件種類大 = 0")) const
    {
        QStringList out;
        Database d = db();
        // Ordered by Rec, the order of insertion, so entry i belongs to 收件人i. A null serial comes
        // back as a null QString, which QCOMPARE takes as equal to an empty one.
        QSqlQuery q = d.query(QStringLiteral("select 郵件編號 from 交寄郵件歷史檔 where %1 order by Rec").arg(where));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
};

// The day and class that make fills by default. The date here, in make and in the default
// condition of Env::serials must change together.
const QStringList kDay = {QStringLiteral("--date"), QStringLiteral("2024-03-05"), QStringLiteral("--class"), QStringLiteral("0")};

} // namespace

// Each case builds its own Env, so the cases share no database and may run in any order or alone.
class TestCliNumber : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void assignThenExport()
    {
        Env env;
        // One of the five is numbered beforehand, so four are left. That is the 4 in the refusal
        // below and in "numbered 4".
        env.make(5, 0, {QStringLiteral("000777")});
        const QString out = env.home.filePath(QStringLiteral("out"));
        const QStringList exportArgs = QStringList{QStringLiteral("export"), QStringLiteral("l021")} + kDay
            + QStringList{QStringLiteral("--out"), out};

        // Unnumbered postings: the export refuses and writes nothing.
        CliRun r = env.run(exportArgs);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("有 4 筆交寄資料沒有託運單編號")), qPrintable(r.err));
        // entryList gives an empty list for a folder that does not exist, so this holds whether or
        // not the refused export made the folder.
        QVERIFY(QDir(out).entryList(QDir::Files).isEmpty());

        r = env.run(QStringList{QStringLiteral("number"), QStringLiteral("assign")} + kDay + QStringList{"--sender", "A01"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), QStringLiteral("numbered 4"));
        // The assigned serials must fill gaps only: the first posting keeps 000777.
        const QStringList serials = env.serials();
        QCOMPARE(serials.first(), QStringLiteral("000777"));
        // A set drops duplicates, so size 5 shows that the four new serials differ from each other
        // and from 000777.
        QCOMPARE(QSet<QString>(serials.begin(), serials.end()).size(), 5);
        for (const QString &s : serials)
            QCOMPARE(s.size(), 6);
        // Both bystanders belong to sender A01 too, so --sender could not have kept them out.
        // Their missing serials show that the date and the class each limit the run.
        QCOMPARE(env.serials(QStringLiteral("客戶名稱 in ('別天', '別類')")), QStringList({QString(), QString()}));

        r = env.run(exportArgs);
        QCOMPARE(r.code, 0);
        // On success the export prints the path of the file it wrote; trimmed takes off the line
        // end so that the path can be opened.
        QFile file(r.out.trimmed());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Opened without the Text flag and split at the line feed alone, so each line still ends
        // in its carriage return, which the pattern below asks for.
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 6); // five lines and the end
        // sequence, serial, office 100999 with its management digit, kind 78 (and the 20-digit tail when switched on)
        for (int i = 0; i < 5; ++i) {
            // For i = 0 with serial 000777 the pattern becomes 001,000777, six digits, 78, perhaps
            // six more digits, then the carriage return. The literal 00 before the sequence fits
            // single-digit sequences only, so more than nine postings would need another pattern.
            const QRegularExpression line(QStringLiteral("^00%1,%2\\d{6}78(\\d{6})?\r$").arg(i + 1).arg(serials[i]));
            QVERIFY2(line.match(QString::fromLatin1(lines[i])).hasMatch(), lines[i].constData());
        }
    }

    void twoProcessesNeverGiveANumberTwice()
    {
        Env env;
        const int count = 400;
        env.make(count);
        QList<QProcess *> runs;
        // setProcessEnvironment replaces the whole environment of the child, so it starts from the
        // system's and changes only APPDATA.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("APPDATA"), env.home.path());
        for (int i = 0; i < 2; ++i) {
            auto *p = new QProcess(this);
            p->setProcessEnvironment(e);
            runs << p;
        }
        // Both are started before either is waited for. env.run hands back a finished run, so
        // using it here would put the two one after the other and no longer test them at the same
        // time.
        for (QProcess *p : runs)
            p->start(QStringLiteral(VELDRIN_CLI), QStringList{QStringLiteral("number"), QStringLiteral("assign")} + kDay
                                                      + QStringList{QStringLiteral("--folder"), env.folder});
        int numbered = 0;
        for (QProcess *p : runs) {
            QVERIFY(p->waitForFinished(120000));
            // 3: nothing left to number, the other process numbered them all
            QVERIFY2(p->exitCode() == 0 || p->exitCode() == 3, qPrintable(QString::number(p->exitCode())));
            // The line is expected with exit code 3 as well, so a process that found nothing still
            // reports its count and can be added up.
            const QString out = QString::fromUtf8(p->readAllStandardOutput()).trimmed();
            QVERIFY2(out.startsWith(QStringLiteral("numbered ")), qPrintable(out));
            // "numbered " is nine characters long, so mid(9) leaves the count: "numbered 400"
            // gives 400.
            numbered += out.mid(9).toInt();
        }
        // A posting numbered by both processes would be counted twice and push the sum above 400;
        // one missed by both would leave it below.
        QCOMPARE(numbered, count);
        const QStringList serials = env.serials();
        QCOMPARE(serials.size(), count);
        const QSet<QString> distinct(serials.begin(), serials.end());
        QCOMPARE(distinct.size(), count);
        // Not covered by the size alone: 399 different serials and a single posting without one
        // would also make 400 entries.
        QVERIFY(!distinct.contains(QString()));
        // None skipped: the serials are the `count` numbers before the pool's next one.
        Database d = env.db();
        // A single pool row means that both processes drew from the same pool, and that the query
        // below has just one value to read.
        QCOMPARE(d.scalar(QStringLiteral("select count(*) from 託運單號管理")).toInt(), 1);
        const qint64 next = d.scalar(QStringLiteral("select 起號 from 託運單號管理")).toLongLong();
        QSet<QString> expected;
        // With a next number of 1400 the expected serials run from 1399 down to 1000. A number
        // drawn but not stored would leave a hole, and the sets would differ.
        for (int i = 1; i <= count; ++i)
            expected << sixDigitSerial(next - i);
        QCOMPARE(distinct, expected);
    }

    void international()
    {
        Env env;
        env.make(4, 8);
        const QStringList day = {QStringLiteral("number"), QStringLiteral("assign"), QStringLiteral("--date"),
                                 QStringLiteral("2024-03-05"), QStringLiteral("--class"), QStringLiteral("8")};
        // Seven digits are refused with exit code 1, as a value that is wrong. Leaving out
        // --serial altogether, as the next run does, is a usage error with exit code 2.
        CliRun r = env.run(day + QStringList{"--serial", "1234567", "--count", "1"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QStringLiteral("流水編號必須為8碼數字!")));
        r = env.run(day);
        QCOMPARE(r.code, 2);
        // The Rec is looked up by name instead of assumed. 收件人1 is the second posting, since make
        // counts from 0.
        const QString second =
            env.db().scalar(QStringLiteral("select Rec from 交寄郵件歷史檔 where 客戶名稱 = '收件人1'")).toString();
        // Starting at the second posting, a count of 2 numbers the second and third in sequence
        // and leaves the first and fourth alone.
        r = env.run(day + QStringList{"--serial", "71338925", "--count", "2", "--from-rec", second});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), QStringLiteral("numbered 2"));
        QCOMPARE(env.serials(QStringLiteral("交寄日期 = '2024-03-05' and 郵件種類大 = 8")),
                 QStringList({QString(), QStringLiteral("71338925"), QStringLiteral("71338926"), QString()}));
        r = env.run(day + QStringList{"--serial", "71338925", "--count", "2", "--from-rec", "99999"});
        QCOMPARE(r.code, 1);
        // From the first posting again: the numbered ones keep their numbers
        // unless --renumber says otherwise.
        r = env.run(day + QStringList{"--serial", "71338930", "--count", "2"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), QStringLiteral("numbered 2"));
        // --count counts the postings that get a number, not those passed over: the second and
        // third are skipped, and 71338931 goes to the fourth.
        QCOMPARE(env.serials(QStringLiteral("交寄日期 = '2024-03-05' and 郵件種類大 = 8")),
                 QStringList({QStringLiteral("71338930"), QStringLiteral("71338925"), QStringLiteral("71338926"), QStringLiteral("71338931")}));
        r = env.run(day + QStringList{"--serial", "71338940", "--count", "2", "--renumber"});
        QCOMPARE(r.code, 0);
        // With --renumber nothing is passed over. The count of 2 now ends at the second posting,
        // whose 71338925 is replaced, while the last two keep theirs.
        QCOMPARE(env.serials(QStringLiteral("交寄日期 = '2024-03-05' and 郵件種類大 = 8")),
                 QStringList({QStringLiteral("71338940"), QStringLiteral("71338941"), QStringLiteral("71338926"), QStringLiteral("71338931")}));
    }

    void clearAsksThePassword()
    {
        Env env;
        env.make(3, 0, {QStringLiteral("000001"), QStringLiteral("000002"), QStringLiteral("000003")});
        setUserPassword(env.db(), QStringLiteral("1"), QStringLiteral("s3cret42"));
        const QStringList clear = QStringList{QStringLiteral("number"), QStringLiteral("clear")} + kDay;

        // The password is right here, so the refusal can only come from the missing --yes.
        CliRun r = env.run(clear, "s3cret42\n"); // not confirmed
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QStringLiteral("--yes")));
        r = env.run(clear + QStringList{"--yes"}, "wrong\n");
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("密碼錯誤無法刪除")), qPrintable(r.err));
        r = env.run(clear + QStringList{"--yes"}); // no password at all
        QCOMPARE(r.code, 1);
        // Checked after all three refusals: none of them may have cleared even one serial.
        QCOMPARE(env.serials(), QStringList({"000001", "000002", "000003"}));

        r = env.run(clear + QStringList{"--yes", "--user", "1"}, "s3cret42\n");
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), QStringLiteral("cleared 3"));
        QCOMPARE(env.serials(), QStringList({"", "", ""}));
    }

    void argumentsParseStrictly_data()
    {
        // Exit codes in the rows: 0 for help, 2 for arguments that cannot be accepted as written,
        // 1 for a well-formed command that the data refuses, here a sender the database does not
        // hold.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("help") << QStringList{"number", "assign", "--help"} << 0;
        QTest::newRow("no date") << QStringList{"number", "assign", "--class", "0"} << 2;
        QTest::newRow("bad date") << QStringList{"number", "assign", "--date", "2024/3/5", "--class", "0"} << 2;
        QTest::newRow("trailing junk") << QStringList{"number", "assign", "--date", "2024-03-05", "--class", "0", "x"} << 2;
        // The class decides whether --serial is allowed: the international case passes it with
        // class 8, while class 0 takes its numbers from the pool.
        QTest::newRow("serial for a domestic class")
            << QStringList{"number", "assign", "--date", "2024-03-05", "--class", "0", "--serial", "12345678", "--count", "1"} << 2;
        QTest::newRow("unknown sender") << QStringList{"number", "assign", "--date", "2024-03-05", "--class", "0", "--sender", "ZZ"} << 1;
        QTest::newRow("clear help") << QStringList{"number", "clear", "-h"} << 0;
    }
    void argumentsParseStrictly()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        Env env;
        env.make(1);
        const CliRun r = env.run(args);
        QCOMPARE(r.code, code);
        // Help belongs on stdout and starts alike for assign and clear; a refusal must say
        // something on stderr.
        if (code == 0)
            QVERIFY(r.out.startsWith(QStringLiteral("Usage: veldrin-cli number ")));
        else
            QVERIFY(!r.err.isEmpty());
        // Whatever the row, help included, the one posting must still be without a serial.
        QCOMPARE(env.serials(), QStringList({QString()}));
    }
};
VELDRIN_TEST(TestCliNumber)

// A day of letters put right from a script: the codes, postage and piece
// numbers come out as the desktop program leaves them.
class TestCliPosting : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aDayFromAFreshDatabase()
    {
        Env env;
        // A count of 0 leaves the day empty but still adds sender A01, whom the commands below
        // name, and the bystander rows.
        env.make(0, 3);
        env.db().exec(QStringLiteral("insert into 收件人資料 (客戶編號, 客戶名稱, 地址, 郵遞區號5) "
                                     "values ('A0001', '王小明', '高雄市鳳山區光復路二段132號', '830252')"));
        const QStringList day = {QStringLiteral("--date"), QStringLiteral("2024-03-05"), QStringLiteral("--class"),
                                 QStringLiteral("3"), QStringLiteral("--sender"), QStringLiteral("A01")};
        const auto posting = [&](QStringList args) {
            return env.run(QStringList{QStringLiteral("posting")} + args);
        };
        // column of the listed postings: 0 Rec, 3 件數編號, 4 郵遞區號, 6 重量, 7 資費, 13 待確認
        const auto listed = [&](int column) {
            // Each call runs the list command again, so it shows what is stored now. Empty lines
            // are dropped but empty fields between tabs are kept, otherwise the column numbers
            // would shift; value gives an empty string for a column the line lacks.
            QStringList out;
            const CliRun r = posting(QStringList{QStringLiteral("list")} + day);
            for (const QString &line : r.out.split(u'\n', Qt::SkipEmptyParts))
                out << line.split(u'\t').value(column);
            return out;
        };

        // A letter of its own and three pieces for the same recipient.
        CliRun r = posting(QStringList{"add", "--recipient", "A0001", "--field", "重量=20"} + day);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.split(u'\n', Qt::SkipEmptyParts).size(), 1);
        r = posting(QStringList{"add", "--recipient", "A0001", "--pieces", "3"} + day);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out.split(u'\n', Qt::SkipEmptyParts).size(), 3);
        // Taken once and used to the end: recs[0] is the letter, recs[1] to recs[3] the pieces. A
        // Rec still names the same posting after another one is deleted, though its position in
        // the list changes.
        const QStringList recs = listed(0);
        QCOMPARE(recs.size(), 4);
        QCOMPARE(listed(3), (QStringList{"", "1/3", "2/3", "3/3"}));
        QCOMPARE(listed(7).value(0), QStringLiteral("28"));

        // The first piece moves to Taipei and weighs 1500 g: its code and postage follow.
        r = posting({"set", recs[1], "--field", "地址=台北市信義區市府路1號", "--field", "重量=1,500"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(listed(4).value(1), QStringLiteral("110204"));
        QCOMPARE(listed(7).value(1), QStringLiteral("180"));
        // 重抄 of the weight prices the pieces below it, not the letter above.
        r = posting({"copy-down", recs[1], "--column", "重量"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Copying starts at recs[1], so the two pieces below it go from no weight of their own to
        // 1500 g and 180, while the letter above stays at 28.
        QCOMPARE(listed(7), (QStringList{"28", "180", "180", "180"}));
        // Deleting a piece numbers the others again and leaves the letter alone.
        r = posting({"delete", recs[2]});
        QCOMPARE(r.code, 1); // not confirmed
        QVERIFY(r.err.contains(QStringLiteral("--yes")));
        r = posting({"delete", recs[2], "--yes"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), QStringLiteral("deleted 1"));
        // With 2/3 gone, 1/3 and 3/3 become 1/2 and 2/2.
        QCOMPARE(listed(3), (QStringList{"", "1/2", "2/2"}));
        // copy-down took the weight only: the last piece still has the recipient's own code,
        // 830252, not the Taipei code of the piece it was copied from.
        QCOMPARE(listed(4), (QStringList{"830252", "110204", "830252"}));

        // A refused value names the field and the reason and writes nothing,
        // also what came before it in the same command.
        r = posting({"set", recs[3], "--field", "地址=台北市信義區市府路1號", "--field", "重量=25000"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("重量=25000：")), qPrintable(r.err));
        r = posting({"set", recs[3], "--field", "郵遞區號=ZZ"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QStringLiteral("郵遞區號=ZZ：郵遞區號「ZZ」不正確")));
        QCOMPARE(listed(4), (QStringList{"830252", "110204", "830252"}));
        QCOMPARE(listed(6), (QStringList{"20", "1500", "1500"}));
        // An address placed in its district only is flagged.
        r = posting({"set", recs[3], "--field", "地址=台北市信義區"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.contains(QStringLiteral("已標示")));
        QCOMPARE(listed(13), (QStringList{"", "", "待確認"}));
        QCOMPARE(env.serials(QStringLiteral("客戶名稱 = '別天'")), QStringList{QString()}); // other days untouched
    }
};
VELDRIN_TEST(TestCliPosting)

#include "test_cli_number.moc"
