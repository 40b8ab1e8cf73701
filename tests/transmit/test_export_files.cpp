// L021 and L058 files, and the day's postings read from Veldrin.db.
#include "support/test_main.h"
#include "transmit_fixtures.h"

#include "core/common/prompt.h"
#include "core/data/database.h"
#include "core/transmit/export_files.h"
#include "core/transmit/posting_source.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;
using namespace veldrin::transmit;

namespace {
const QDate kDay(2024, 1, 5);

QVector<ExportPosting> postings(int count, int batch = 0)
{
    QVector<ExportPosting> out;
    const QStringList n = transmit_test::mailNumbers(count);
    for (const QString &s : n)
        out.push_back({s, batch, kDay});
    return out;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<QByteArray> crlfLines(const QByteArray &content)
{
    QList<QByteArray> lines = content.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

struct Run {
    ScriptedPrompt prompt;
    QVector<ExportPosting> list;
    QString lastFolder;
    int mailClass = 0;
    bool batchFunction = false;
    BatchQuestion ask;

    Run() = default;
    Run(QVector<ExportPosting> postings, const QString &folder) : list(std::move(postings)), lastFolder(folder) {}

    ExportContext context() { return {prompt, list, kDay, mailClass, batchFunction, ask, lastFolder}; }
    ExportOutcome l021()
    {
        ExportContext ctx = context();
        return writeL021(ctx);
    }
    ExportOutcome l058()
    {
        ExportContext ctx = context();
        return writeL058(ctx);
    }
    QStringList saveSuggestions() const
    {
        QStringList out;
        for (const auto &s : prompt.shown)
            if (s.kind == QLatin1String("save"))
                out << s.text;
        return out;
    }
};
} // namespace

class TestL021Export : public QObject {
    Q_OBJECT
    QTemporaryDir m_cwd;
    QString m_savedCwd;

private Q_SLOTS:
    void initTestCase()
    {
        // Any file landing in the current folder would show up here.
        m_savedCwd = QDir::currentPath();
        QDir::setCurrent(m_cwd.path());
    }
    void cleanupTestCase()
    {
        QDir::setCurrent(m_savedCwd);
    }
    void cleanup()
    {
        QCOMPARE(QDir(m_cwd.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    }

    void names_data()
    {
        QTest::addColumn<int>("mailClass");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "PTMailNO_20240105_01_0002.txt";
        QTest::newRow("1") << 1 << "ETMailNO_20240105_01_0002.txt";
        QTest::newRow("2 none") << 2 << "20240105_01_0002.txt";
        for (int k = 3; k <= 6; ++k)
            QTest::newRow(qPrintable(QString::number(k))) << k << "RTMailNO_20240105_01_0002.txt";
        for (int k = 7; k <= 11; ++k)
            QTest::newRow(qPrintable(QString::number(k))) << k << "20240105_01_0002.txt";
    }
    void names()
    {
        QFETCH(int, mailClass);
        QFETCH(QString, name);
        QTemporaryDir dir;
        Run r;
        r.list = postings(2);
        r.mailClass = mailClass;
        r.lastFolder = dir.path();
        r.prompt.answerText(dir.filePath(name));
        const ExportOutcome out = r.l021();
        QCOMPARE(r.saveSuggestions(), QStringList(dir.filePath(name)));
        QCOMPARE(out.written, QStringList(dir.filePath(name)));
        QCOMPARE(readAll(dir.filePath(name)),
                 QByteArray("001," + r.list[0].number.toLatin1() + "\r\n002," + r.list[1].number.toLatin1() + "\r\n"));
    }

    void splitsAt3000()
    {
        QTemporaryDir dir;
        Run r(postings(3001), dir.path());
        const QString first = dir.filePath(QStringLiteral("PTMailNO_20240105_01_3000.txt"));
        const QString second = dir.filePath(QStringLiteral("PTMailNO_20240105_02_0001.txt"));
        r.prompt.answerText(first).answerText(second);
        const ExportOutcome out = r.l021();
        QVERIFY(out.started);
        QCOMPARE(r.prompt.messages(), QStringList(QStringLiteral("因超過L021(3000筆)上限，系統會自動拆分多個檔案!")));
        QCOMPARE(r.prompt.shown.front().caption, QStringLiteral("請注意!"));
        QCOMPARE(r.saveSuggestions(), QStringList({first, second}));
        QCOMPARE(out.written, QStringList({first, second}));
        QCOMPARE(r.prompt.progressSteps, 3001);
        QVERIFY(!r.prompt.progressOpen);
        QCOMPARE(r.prompt.unscripted, 0);

        const QList<QByteArray> a = crlfLines(readAll(first));
        QCOMPARE(a.size(), 3000);
        for (const QByteArray &l : a)
            QVERIFY(l.endsWith('\r') && !l.chopped(1).contains('\r'));
        QCOMPARE(a.at(0), "001," + r.list[0].number.toLatin1() + "\r");
        QCOMPARE(a.at(998).left(4), QByteArray("999,"));
        QCOMPARE(a.at(999), "000," + r.list[999].number.toLatin1() + "\r");
        QCOMPARE(a.at(1000).left(4), QByteArray("001,"));
        QCOMPARE(a.at(2999).left(4), QByteArray("000,"));
        QCOMPARE(readAll(second), "001," + r.list[3000].number.toLatin1() + "\r\n");
    }

    void batchSelection()
    {
        QTemporaryDir dir;
        Run r;
        r.list = postings(5);
        r.list[1].batch = 2;
        r.list[3].batch = 2;
        r.batchFunction = true;
        r.lastFolder = dir.path();
        const QString name = dir.filePath(QStringLiteral("RTMailNO_20240105_01_0002.txt"));
        r.mailClass = 4;
        r.prompt.answerText(QStringLiteral(" 2 ")).answerText(name);
        const ExportOutcome out = r.l021();
        QCOMPARE(out.written, QStringList(name));
        QCOMPARE(r.prompt.shown.front().kind, QStringLiteral("input"));
        QCOMPARE(r.prompt.shown.front().caption, QStringLiteral("託運總表批號（僅篩選用）"));
        QCOMPARE(r.prompt.shown.front().text, QStringLiteral("【請輸入託運總表批號】只用來篩選當日交寄資料，不是郵局批號--->"));
        QCOMPARE(readAll(name), QByteArray("001," + r.list[1].number.toLatin1() + "\r\n002," + r.list[3].number.toLatin1() + "\r\n"));
    }

    void batchQuestionRefusedOrCancelled_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("cancel") << true << "" << QStringList();
        QTest::newRow("negative") << false << "-1" << QStringList("託運總表批號必須是 0 或正整數：-1");
        QTest::newRow("not a number") << false << "abc" << QStringList("託運總表批號必須是 0 或正整數：abc");
    }
    void batchQuestionRefusedOrCancelled()
    {
        QFETCH(bool, cancel);
        QFETCH(QString, answer);
        QFETCH(QStringList, messages);
        QTemporaryDir dir;
        Run r;
        r.list = postings(3);
        r.batchFunction = true;
        r.lastFolder = dir.path();
        if (cancel)
            r.prompt.cancel();
        else
            r.prompt.answerText(answer);
        const ExportOutcome out = r.l021();
        QVERIFY(!out.started);
        QVERIFY(out.written.isEmpty());
        QCOMPARE(r.prompt.messages(), messages);
        QVERIFY(r.saveSuggestions().isEmpty());
    }

    void nothingToExport()
    {
        Run r;
        r.list = postings(2, 1);
        r.batchFunction = true;
        r.ask = [] { return std::optional<int>(7); };
        const ExportOutcome out = r.l021();
        QVERIFY(!out.started);
        QCOMPARE(r.prompt.messages(), QStringList(QStringLiteral("沒有資料可匯出!")));
        QCOMPARE(r.prompt.shown.back().caption, QStringLiteral("請注意!"));
    }

    void cancelledSaveSkipsThatFile_data()
    {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("go on") << true;
        QTest::newRow("stop") << false;
    }
    void cancelledSaveSkipsThatFile()
    {
        QFETCH(bool, goOn);
        QTemporaryDir dir;
        Run r(postings(3002), dir.path());
        const QString second = dir.filePath(QStringLiteral("PTMailNO_20240105_02_0002.txt"));
        r.prompt.cancel().answer(goOn ? Answer::Ok : Answer::Cancel);
        if (goOn)
            r.prompt.answerText(second);
        const ExportOutcome out = r.l021();
        QCOMPARE(r.prompt.messages().mid(1),
                 QStringList(QStringLiteral("未儲存 PTMailNO_20240105_01_3000.txt，是否繼續匯出其餘檔案?")));
        QCOMPARE(out.written, goOn ? QStringList(second) : QStringList());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), goOn ? QStringList(QFileInfo(second).fileName()) : QStringList());
        QCOMPARE(r.prompt.unscripted, 0);
        QCOMPARE(r.lastFolder, dir.path());
    }

    void cancelledLastFileAsksNothing()
    {
        QTemporaryDir dir;
        Run r(postings(3), dir.path());
        r.prompt.cancel();
        const ExportOutcome out = r.l021();
        QVERIFY(out.started);
        QVERIFY(out.written.isEmpty());
        QVERIFY(r.prompt.messages().isEmpty());
        QCOMPARE(r.prompt.unscripted, 0);
    }

    void savePlaces()
    {
        QTemporaryDir dir;
        QTemporaryDir other;
        Run r;
        r.list = postings(3001);
        r.lastFolder.clear();
        // Without a last folder the dialog proposes the home folder, never a bare name.
        r.prompt.answerText(other.filePath(QStringLiteral("a.txt"))).answerText(QStringLiteral("b.txt"));
        const ExportOutcome out = r.l021();
        const QStringList s = r.saveSuggestions();
        QCOMPARE(s.size(), 2);
        QCOMPARE(s.at(0), QDir(QDir::homePath()).filePath(QStringLiteral("PTMailNO_20240105_01_3000.txt")));
        // The folder of the written file becomes the last folder; a relative
        // answer counts from the proposed folder.
        QCOMPARE(s.at(1), other.filePath(QStringLiteral("PTMailNO_20240105_02_0001.txt")));
        QCOMPARE(out.written, QStringList({other.filePath(QStringLiteral("a.txt")), other.filePath(QStringLiteral("b.txt"))}));
        QCOMPARE(r.lastFolder, other.path());
    }

    void writeFailureStopsAndKeepsEarlierFiles()
    {
        QTemporaryDir dir;
        Run r(postings(6001), dir.path());
        r.prompt.answerText(dir.filePath(QStringLiteral("one.txt")))
            .answerText(dir.filePath(QStringLiteral("missing/sub/two.txt")));
        const ExportOutcome out = r.l021();
        QVERIFY(out.failed);
        QCOMPARE(out.written, QStringList(dir.filePath(QStringLiteral("one.txt"))));
        QVERIFY(r.prompt.lastMessage().startsWith(QStringLiteral("無法寫入檔案 ")));
        QCOMPARE(r.saveSuggestions().size(), 2); // the third file is not attempted
        QVERIFY(!r.prompt.progressOpen);
    }

    void stoppedProgressWritesNoPartialFile()
    {
        QTemporaryDir dir;
        Run r(postings(5), dir.path());
        r.prompt.cancelProgressAt = 3;
        const ExportOutcome out = r.l021();
        QVERIFY(out.written.isEmpty());
        QVERIFY(r.saveSuggestions().isEmpty());
        QVERIFY(!r.prompt.progressOpen);
    }
};
VELDRIN_TEST(TestL021Export)

class TestL058Export : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writes150()
    {
        QTemporaryDir dir;
        Run r(postings(150), dir.path());
        const QString path = dir.filePath(QStringLiteral("20240105_01_0150.csv"));
        r.prompt.answerText(path);
        const ExportOutcome out = r.l058();
        QCOMPARE(r.saveSuggestions(), QStringList(path));
        QCOMPARE(out.written, QStringList(path));
        const QByteArray content = readAll(path);
        QVERIFY(content.startsWith("\xEF\xBB\xBF"));
        const QList<QByteArray> lines = crlfLines(content.mid(3));
        QCOMPARE(lines.size(), 150);
        QCOMPARE(lines.first(), r.list.first().number.toLatin1() + "\r");
        QCOMPARE(lines.last(), r.list.last().number.toLatin1() + "\r");
        QVERIFY(content.endsWith("\r\n"));
    }

    void defaultExtensionAndCancel()
    {
        QTemporaryDir dir;
        Run r(postings(2), dir.path());
        r.prompt.answerText(dir.filePath(QStringLiteral("mine"))).cancel();
        QCOMPARE(r.l058().written, QStringList(dir.filePath(QStringLiteral("mine.csv"))));
        QVERIFY(r.l058().written.isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList(QStringLiteral("mine.csv")));
    }

    void batchAndNothing()
    {
        QTemporaryDir dir;
        Run r;
        r.list = postings(4);
        r.list[2].batch = 3;
        r.batchFunction = true;
        r.lastFolder = dir.path();
        r.ask = [] { return std::optional<int>(3); };
        const QString path = dir.filePath(QStringLiteral("20240105_01_0001.csv"));
        r.prompt.answerText(path);
        QCOMPARE(r.l058().written, QStringList(path));
        QCOMPARE(readAll(path), "\xEF\xBB\xBF" + r.list[2].number.toLatin1() + "\r\n");
        r.ask = [] { return std::optional<int>(9); };
        QVERIFY(!r.l058().started);
        QCOMPARE(r.prompt.lastMessage(), QStringLiteral("沒有資料可匯出!"));
    }
};
VELDRIN_TEST(TestL058Export)

// A selected posting without its number refuses either file; one outside
// the chosen batch does not matter.
class TestExportNeedsNumbers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusedWithTheCount_data()
    {
        QTest::addColumn<bool>("l058");
        QTest::newRow("L021") << false;
        QTest::newRow("L058") << true;
    }
    void refusedWithTheCount()
    {
        QFETCH(bool, l058);
        QTemporaryDir dir;
        Run r(postings(5), dir.path());
        r.list[1].number.clear();
        r.list[3].number = QStringLiteral("  ");
        const ExportOutcome out = l058 ? r.l058() : r.l021();
        QVERIFY(out.failed);
        QVERIFY(out.written.isEmpty());
        QVERIFY(r.saveSuggestions().isEmpty());
        QCOMPARE(r.prompt.lastMessage(), QStringLiteral("有 2 筆交寄資料沒有託運單編號，請先配號再匯出!"));
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());

        // Only the batch chosen counts.
        Run batch(postings(3, 1), dir.path());
        batch.list.push_back({QString(), 2, kDay});
        batch.batchFunction = true;
        batch.ask = [] { return std::optional<int>(1); };
        batch.prompt.answerText(dir.filePath(QStringLiteral("b.txt")));
        const ExportOutcome ok = l058 ? batch.l058() : batch.l021();
        QVERIFY(!ok.failed);
        QCOMPARE(ok.written.size(), 1);
    }
};
VELDRIN_TEST(TestExportNeedsNumbers)

class TestPostingSource : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void daysPostingsFromTheDatabase()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Veldrin.db"));
        QString err;
        QVERIFY2(transmit_test::createVeldrinDb(path, &err), qPrintable(err));
        Database db = Database::open(path);
        db.exec(QStringLiteral("insert into 使用單位 (使用單位編號, 啟動二十碼郵件編號, 啟動託運總表批次功能) values ('S1', 1, 1)"));
        db.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 電話, 手機, 特約戶編號) "
                               "values ('S1', '甲公司', '02-1234', '0912', ' K123 ')"));
        const auto add = [&](const QString &serial, const QString &date, int mailClass, const QString &sender, QVariant batch) {
            db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (郵件編號, 原寄局郵務局號, 管理編號註記, 種類代號, 郵遞區號, 交寄日期, "
                                   "郵件種類大, 使用單位編號, 託運總表批號) values (:s, '100999', 7, '78', '10491', :d, :k, :u, :b)"),
                    {{QStringLiteral("s"), serial}, {QStringLiteral("d"), date}, {QStringLiteral("k"), mailClass},
                     {QStringLiteral("u"), sender}, {QStringLiteral("b"), batch}});
        };
        add(QStringLiteral("000123"), QStringLiteral("2024-01-05"), 3, QStringLiteral("S1"), 1);
        add(QStringLiteral("000124"), QStringLiteral("2024-01-04"), 3, QStringLiteral("S1"), 1);
        add(QStringLiteral("000125"), QStringLiteral("2024-01-05"), 4, QStringLiteral("S1"), 1);
        add(QStringLiteral("000126"), QStringLiteral("2024-01-05"), 3, QStringLiteral("S2"), 1);
        add(QStringLiteral("000127"), QStringLiteral("2024-01-05T09:30:00"), 3, QStringLiteral("S1"), QVariant());

        const SenderParameters p = readSenderParameters(db);
        QCOMPARE(p.senderId, QStringLiteral("S1"));
        QVERIFY(p.twentyDigit);
        QVERIFY(p.batchFunction);
        const SenderInfo s = readSender(db, QStringLiteral("S1"));
        QVERIFY(s.found);
        QCOMPARE(s.contractNumber, QStringLiteral("K123"));
        QCOMPARE(s.companyName, QStringLiteral("甲公司"));
        QVERIFY(!readSender(db, QStringLiteral("nobody")).found);

        const QVector<ExportPosting> day = loadDayPostings(db, kDay, 3, QStringLiteral("S1"), true);
        QCOMPARE(day.size(), 2);
        QCOMPARE(day[0].number, QStringLiteral("00012310799978104007"));
        QCOMPARE(day[0].batch, 1);
        QCOMPARE(day[0].date, kDay);
        QCOMPARE(day[1].number.left(6), QStringLiteral("000127"));
        QCOMPARE(day[1].batch, 0);
        QCOMPARE(day[1].date, kDay);
    }
};
VELDRIN_TEST(TestPostingSource)

#include "test_export_files.moc"
