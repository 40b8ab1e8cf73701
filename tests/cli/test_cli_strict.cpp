// veldrin-cli parses its command line strictly: every refused input gets a
// message on stderr naming what is wrong and exit code 2, nothing on stdout;
// every command and subcommand answers --help.
#include "support/test_main.h"

#include "cli/cli_run.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Run = veldrin::test::CliRun;

QTemporaryDir &home()
{
    static QTemporaryDir dir;
    return dir;
}

QString folder()
{
    return home().filePath(QStringLiteral("DB"));
}

Run cli(const QStringList &args, const QByteArray &input = {})
{
    return veldrin::test::runCli(args, {{QStringLiteral("APPDATA"), home().path()}}, input);
}

// Words of a case: "%F" stands for the database folder, "''" for an empty argument.
QStringList words(const char *text)
{
    QStringList out;
    for (QString w : QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts)) {
        if (w == QLatin1String("''"))
            w.clear();
        w.replace(QStringLiteral("%F"), folder());
        out << w;
    }
    return out;
}

} // namespace

class TestCliStrict : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(home().isValid());
        const Run r = cli({QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--folder"), folder()});
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }

    void refused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message"); // part of the one-line message on stderr
        const auto row = [](const char *name, const char *args, const char *message) {
            QTest::newRow(name) << words(args) << QString::fromUtf8(message);
        };
        // whole numbers: trailing junk, overflow, ranges
        row("office overflows", "number consignment --serial 000123 --office 9223372036854775807 --digit 7 --kind 78", "--office");
        row("office with junk", "number consignment --serial 000123 --office 100999x --digit 7 --kind 78", "--office");
        row("digit out of range", "number consignment --serial 000123 --office 100999 --digit 12 --kind 78", "--digit");
        row("serial not digits", "number consignment --serial 12ab56 --office 100999 --digit 7 --kind 78", "--serial");
        row("empty kind", "number consignment --serial 000123 --office 100999 --digit 7 --kind ''", "--kind");
        row("empty serial", "number consignment --serial '' --office 100999 --digit 7 --kind 78", "--serial");
        row("value missing", "number consignment --serial 000123 --office --digit 7 --kind 78", "missing value after --office");
        row("empty code", "number draw --code '' --office 100999 --folder %F", "--code");
        row("empty office", "number draw --code 78 --office '' --folder %F", "--office");
        row("count with junk", "number draw --code 78 --office 100999 --count 5x --folder %F", "--count");
        row("count overflows", "number draw --code 78 --office 100999 --count 99999999999999999999 --folder %F", "--count");
        row("count zero", "number draw --code 78 --office 100999 --count 0 --folder %F", "--count");
        row("count negative", "number draw --code 78 --office 100999 --count -3 --folder %F", "--count");
        row("count given twice", "number draw --code 78 --office 100999 --count 1 --count 2 --folder %F", "--count");
        row("check digit short", "number check-digit 123", "19");
        row("check digit long", "number check-digit 000123107999781040012", "19");
        row("class with junk", "number international 7x 24990738", "7x");
        // negative weights, amounts and classes
        row("negative weight", "postage --class 4 -5", "-5");
        row("exponent weight", "postage --class 4 1e3", "1e3");
        row("not a number weight", "postage --class 4 nan", "nan");
        row("negative class", "postage --class -1 100", "-1");
        row("negative sub-class", "postage --class 4 --sub -1 100", "--sub");
        row("negative declared value", "postage declared-value -100", "-100");
        row("negative cod amount", "postage cod -5 --class 2", "-5");
        row("second value", "postage --class 4 100 200", "unexpected argument: 200");
        // folders: named ones must exist; empty is no folder
        row("empty folder", "postage --class 4 --folder '' 100", "--folder");
        row("missing folder", "postage --class 4 --folder %F/none 100", "no such folder");
        row("check without folder name", "db check --folder ''", "--folder");
        row("check of a missing folder", "db check --folder %F/none", "no such folder");
        row("init with empty folder", "db init --folder ''", "--folder");
        row("lookup in a missing folder", "zip lookup 臺北市 --folder %F/none", "no such folder");
        row("user in a missing folder", "user list --folder %F/none", "no such folder");
        row("unknown option", "db check --folder %F --verbose", "unknown option: --verbose");
        // other numbers
        row("seed not a number", "zip accuracy --seed abc --count 10", "--seed");
        row("accuracy count zero", "zip accuracy --count 0", "--count");
        row("render class with junk", "render --class 35x --pdf %F/x.pdf --sample", "--class");
        row("render dpi overflows", "render --class 35 --pdf %F/x.pdf --sample --dpi 99999999999", "--dpi");
        row("export negative batch", "export l021 --date 2024-01-05 --class 0 --batch -1 --out %F/out --folder %F", "--batch");
        row("export class with junk", "export l021 --date 2024-01-05 --class 1x --out %F/out --folder %F", "--class");
        row("right with junk", "user add someone --right 1x --folder %F", "--right");
        // the print, import and lookup commands
        row("print to an empty pdf name", "print --date 2024-01-05 --class 0 --mode 0 --pdf '' --folder %F", "--pdf");
        row("print class given twice", "print --class 0 --class 1 --pdf %F/x.pdf --folder %F", "--class given twice");
        row("receipt for an empty sender", "print receipt --date 2024-01-05 --class 0 --format 0 --sender '' --pdf %F/x.pdf --folder %F",
            "--sender");
        row("import with an empty format", "import orders.csv --format '' --class 0 --folder %F", "--format");
        row("lookup column empty", "zip lookup --batch %F/a.txt --csv --column '' --folder %F", "--column");
        row("accuracy seed overflows", "zip accuracy --seed 4294967296 --count 10", "--seed");
        // kind codes: two ASCII digits; offices: six
        row("draw code letters", "number draw --code ZZ --office 100999 --folder %F", "--code must be a kind code of 2 digits");
        row("draw code one digit", "number draw --code 7 --office 100999 --folder %F", "--code");
        row("draw code three digits", "number draw --code 078 --office 100999 --folder %F", "--code");
        row("draw office NaN", "number draw --code 78 --office NaN --folder %F", "--office must be an office number of 6 digits");
        row("draw office negative", "number draw --code 78 --office -1 --folder %F", "--office");
        row("draw office hex", "number draw --code 78 --office 0x10 --folder %F", "--office");
        row("draw office exponent", "number draw --code 78 --office 1e5 --folder %F", "--office");
        row("draw office five digits", "number draw --code 78 --office 10099 --folder %F", "--office");
        row("draw office sixty digits",
            "number draw --code 78 --office 123456789012345678901234567890123456789012345678901234567890 --folder %F", "--office");
        row("draw office full-width", "number draw --code 78 --office １００９９９ --folder %F", "--office");
        row("draw office CJK", "number draw --code 78 --office 一二三四五六 --folder %F", "--office");
        row("consignment office five digits", "number consignment --serial 000123 --office 10099 --digit 7 --kind 78", "--office");
        row("consignment kind one digit", "number consignment --serial 000123 --office 100999 --digit 7 --kind 7", "--kind");
        // check digits over 19 ASCII digits only
        row("check digit letter", "number check-digit 000123107999781040A", "19 digits 0-9");
        row("check digit full-width", "number check-digit ０００１２３１０７９９９７８１０４００", "19 digits 0-9");
        // dates: YYYY-MM-DD and a real day, in every command that takes one
        row("assign date with time", "number assign --date 2024-03-05T99:99 --class 0 --folder %F", "--date must be YYYY-MM-DD");
        row("assign date with slashes", "number assign --date 2024/03/05 --class 0 --folder %F", "--date must be YYYY-MM-DD");
        row("assign date short", "number assign --date 2024-3-5 --class 0 --folder %F", "--date must be YYYY-MM-DD");
        row("clear date not a day", "number clear --date 2024-02-30 --class 0 --folder %F", "--date must be YYYY-MM-DD");
        row("export date without dashes", "export l021 --date 20240305 --class 0 --out %F/out --folder %F", "--date must be YYYY-MM-DD");
        row("print date full-width", "print --date ２０２４-03-05 --class 0 --mode 0 --pdf %F/x.pdf --folder %F", "--date must be YYYY-MM-DD");
        row("receipt date with time", "print receipt --date 2024-03-05T10:00 --class 0 --format 0 --pdf %F/x.pdf --folder %F",
            "--date must be YYYY-MM-DD");
        row("merge date with slashes", "office merge --date 2024/03/05 --class 0 --template a.docx --out %F/x.docx --folder %F",
            "--date must be YYYY-MM-DD");
        row("statement date with time", "office statement --from 2024-03-01T00:00 --to 2024-03-31 --grouping 2 --out %F/x.xlsx --folder %F",
            "--from must be YYYY-MM-DD");
        row("import date month 13", "import orders.csv --format 預設 --class 0 --date 2024-13-01 --folder %F", "--date must be YYYY-MM-DD");
        // counts of 1 or more, a Rec of 1 or more
        row("assign count negative", "number assign --date 2024-03-05 --class 7 --serial 12345678 --count -1 --folder %F", "--count");
        row("assign count zero", "number assign --date 2024-03-05 --class 7 --serial 12345678 --count 0 --folder %F", "--count");
        row("assign count junk", "number assign --date 2024-03-05 --class 7 --serial 12345678 --count 3x --folder %F", "--count");
        row("assign from-rec negative",
            "number assign --date 2024-03-05 --class 7 --serial 12345678 --count 1 --from-rec -5 --folder %F", "--from-rec");
        // postage: the coded options (a class and range the tables do not hold are refusals, see TestCliExitCodes)
        row("postage method 3", "postage --class 0 --method 3 4", "--method");
        row("postage grade 7", "postage --class 4 --grade 7 100", "--grade");
        row("postage sub 9", "postage --class 2 --sub 9 100", "--sub");
    }
    void refused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run r = cli(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
        QVERIFY2(r.err.startsWith(QStringLiteral("veldrin-cli: ")) && r.err.contains(message), qPrintable(r.err));
        QVERIFY(!QFile::exists(folder() + QStringLiteral("/x.pdf")));
    }

    void acceptedForms_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("out");
        QTest::newRow("blanks around a number") << QStringList{"number", "consignment", "--serial", "000123", "--office", " 100999 ",
                                                              "--digit", "7", "--kind", "78"}
                                                << QStringLiteral("00012310799978\n");
        QTest::newRow("thousands separator") << QStringList{"postage", "--class", "4", "1,01"} << QString();
        QTest::newRow("--yes anywhere") << QStringList{"--yes", "number", "check-digit", "0001231079997810400"} << QStringLiteral("7\n");
        QTest::newRow("--yes after") << QStringList{"number", "check-digit", "0001231079997810400", "--yes"} << QStringLiteral("7\n");
        QTest::newRow("a range of the table") << words("postage --class 0 --method 1 --range 2 4") << QString();
        QTest::newRow("a day of a leap year") << words("posting list --date 2024-02-29 --class 0 --folder %F") << QString();
        QTest::newRow("an office with a leading zero") << words("number consignment --serial 000123 --office 012345 --digit 0 --kind 78")
                                                       << QStringLiteral("0001231234578\n");
    }
    void acceptedForms()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        const Run r = cli(args);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        if (!out.isEmpty())
            QCOMPARE(r.out, out);
    }

    // A batch file whose lines end in CR alone (an old Mac editor) is read by line.
    void batchWithCarriageReturnsOnly()
    {
        const QString in = home().filePath(QStringLiteral("cr.txt"));
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("台北市中正區重慶南路一段122號\r火星\r台北市中正區重慶南路一段122號\r").toUtf8());
        f.close();
        const Run r = cli({QStringLiteral("zip"), QStringLiteral("lookup"), QStringLiteral("--batch"), in, QStringLiteral("--folder"),
                           folder()});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out, QStringLiteral("100006\n\n100006\n"));
    }

    // The help lists every command of the table (TestCliCommandList looks
    // at each command's own help); a word alone, or "help WORD", shows the
    // helps of its commands.
    void everyCommandAnswersHelp()
    {
        const Run all = cli({QStringLiteral("--help")});
        QCOMPARE(all.code, 0);
        QVERIFY(all.err.isEmpty());
        QStringList listed;
        static const QRegularExpression commandLine(QStringLiteral("^  ([a-z][a-z-]*(?: [a-z][a-z0-9-]*)?)  "));
        for (const QString &line : all.out.split(u'\n'))
            if (const auto m = commandLine.match(line); m.hasMatch())
                listed << m.captured(1);
        const Run listing = cli({QStringLiteral("--list-commands")});
        QCOMPARE(listing.code, 0);
        QStringList paths;
        for (const QString &line : listing.out.split(u'\n', Qt::SkipEmptyParts))
            paths << line.section(u'\t', 0, 0);
        QCOMPARE(listed, paths);
        QVERIFY2(paths.size() >= 50, qPrintable(paths.join(u',')));
        for (const QStringList &args : {QStringList{"db", "--help"}, QStringList{"db", "check", "-h"}, QStringList{"help", "db"}}) {
            const Run r = cli(args);
            QVERIFY2(r.code == 0 && r.err.isEmpty(), qPrintable(args.join(u' ') + r.err));
            QVERIFY2(r.out.startsWith(QStringLiteral("Usage: veldrin-cli db ")), qPrintable(r.out));
        }
    }
};
VELDRIN_TEST(TestCliStrict)

#include "test_cli_strict.moc"
