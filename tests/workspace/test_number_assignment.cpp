// 配號 and 清除配號 on the data module: pool numbers for the domestic and
// Word-merge classes, typed serials for the international classes, and a
// posting numbered by another program meanwhile.
#include "support/test_main.h"
#include "workspace_fixture.h"

#include "core/data/mail_numbers.h"
#include "core/data/number_pools.h"
#include "core/data/users.h"
#include "core/workspace/number_assignment.h"
#include "core/workspace/posting_workspace.h"
#include "core/workspace/record_operations.h"

#include <QTest>

using namespace veldrin;
using namespace veldrin::workspace;
using wstest::Fixture;

namespace {

const QString kSerial = QStringLiteral("郵件編號");

// The pool's 起號 now (the next serial it would give).
qint64 poolStart(Fixture &f)
{
    // The pool with the lowest Rec is the one looked at, so the tests expect numbers to be drawn
    // from that one.
    return f.dm->db().scalar(QStringLiteral("select 起號 from 託運單號管理 order by Rec limit 1")).toLongLong();
}

// How far serial b is after serial a (six digits wrap round).
qint64 after(const QString &a, const QString &b)
{
    // The added 1000000 keeps the remainder from turning negative at the wrap: from 999999 to
    // 000001 it is 1 - 999999 + 1000000 = 2.
    return (b.toLongLong() - a.toLongLong() + 1000000) % 1000000;
}

// Reads the database in Rec order, whatever the sort order of the list. Fixture's column() follows
// the list, so the two can run in opposite directions.
QStringList storedSerials(Fixture &f)
{
    QStringList out;
    QSqlQuery q = f.dm->db().query(QStringLiteral("select 郵件編號 from 交寄郵件歷史檔 order by Rec"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Stores the posting first and gives it its serial in a second post. This counts on addPosting
// leaving the new row current. An empty serial leaves the posting unnumbered.
void addNumbered(Fixture &f, const QString &name, const QString &serial)
{
    f.addPosting(name);
    if (!serial.isEmpty()) {
        Dataset &p = f.dm->cdsPostalStory;
        p.setValue(kSerial, serial);
        p.post();
    }
}

// `count` postings of the fixture's day, class 0 and sender A01 with the
// office given, written by one statement.
void addDay(Fixture &f, int count, const QString &office)
{
    f.dm->db().exec(QStringLiteral("insert into 交寄郵件歷史檔 (交寄日期, 郵件種類大, 使用單位編號, 原寄局郵務局號, 種類代號, 客戶名稱, 是否列印)"
                                   " with recursive n(i) as (select 1 union all select i + 1 from n where i < :count)"
                                   " select :d, 0, 'A01', :o, '78', 'r' || i, :yes from n"),
                    {{QStringLiteral("count"), count},
                     {QStringLiteral("d"), f.dm->postingDate()},
                     {QStringLiteral("o"), office.isEmpty() ? QVariant() : QVariant(office)},
                     {QStringLiteral("yes"), true}});
    f.dm->loadDay();
}

// Numbered postings holding the same consignment number twice (none, if all is well).
int repeatedNumbers(Fixture &f)
{
    return f.dm->db()
        .scalar(QStringLiteral("select count(*) - count(distinct 郵件編號 || '/' || 管理編號註記 || '/' || 原寄局郵務局號 || '/' || 種類代號)"
                               " from 交寄郵件歷史檔 where 郵件編號 <> ''"))
        .toInt();
}

} // namespace

class TestNumberAssignment : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    // Three empty rows lie between two numbered ones. Only the empty ones may get a serial, in the
    // order the list shows them and not in the order they were created.
    void domesticNumbersOnlyEmptyRowsInListOrder()
    {
        Fixture f(0);
        addNumbered(f, QStringLiteral("n1"), {});
        addNumbered(f, QStringLiteral("n2"), QStringLiteral("000777"));
        addNumbered(f, QStringLiteral("n3"), {});
        addNumbered(f, QStringLiteral("n4"), QStringLiteral("123456"));
        addNumbered(f, QStringLiteral("n5"), {});
        // The list sorted by name, descending: n5 n4 n3 n2 n1.
        f.dm->cdsPostalStory.setIndexFieldNames(QStringLiteral("客戶名稱:D"));
        // Positions count from 0, so 3 is n2 in the descending list. The check after assign()
        // expects to stand there still.
        f.dm->cdsPostalStory.moveTo(3);

        NumberAssignment numbers(*f.dm, f.prompt);
        const auto r = numbers.assign();
        // assign() returns an optional: a result with counts when it ran, no value when it was
        // refused.
        QVERIFY(r);
        QCOMPARE(r->numbered, 3);
        // No answer was queued, so a count of 0 shows that this class is numbered without a
        // question.
        QCOMPARE(f.prompt.unscripted, 0);
        QCOMPARE(f.dm->cdsPostalStory.text(QStringLiteral("客戶名稱")), QStringLiteral("n2")); // the row stays current

        // In list order, index 0 is n5, 1 is n4, 2 is n3, 3 is n2 and 4 is n1.
        const QStringList serials = f.column(kSerial);
        QCOMPARE(serials[1], QStringLiteral("123456"));
        QCOMPARE(serials[3], QStringLiteral("000777"));
        // The pool's serials in list order: n5, n3, n1.
        QCOMPARE(after(serials[0], serials[2]), 1);
        QCOMPARE(after(serials[0], serials[4]), 2);
        // The pool's next serial lies 3 after the first one given, so exactly three were drawn and
        // none was lost on the rows that had a number.
        QCOMPARE(after(serials[0], sixDigitSerial(poolStart(f))), 3);
        // Stored with the management digit, and the consignment number follows.
        const QVariant digit = f.dm->db().scalar(QStringLiteral("select 循環次數 % 10 from 託運單號管理"));
        const Dataset &p = f.dm->cdsPostalStory;
        QCOMPARE(p.valueAt(0, QStringLiteral("管理編號註記")).toInt(), digit.toInt());
        QCOMPARE(f.dm->CycleDigit, digit.toInt());
        // The expected number is built from the row's own serial, digit and postal code, so the
        // check fails if any of them was stored differently from what went into the number.
        QCOMPARE(p.valueAt(0, QStringLiteral("託運單編號")).toString(),
                 domesticNumber(serials[0], QStringLiteral("100999"), digit.toLongLong(), QStringLiteral("78"),
                                f.dm->TwentyDigitNumbers, p.valueAt(0, QStringLiteral("郵遞區號")).toString()));
        QVERIFY(!p.hasPendingChanges());
        // Rec order is n1 to n5, the reverse of the list, which is why serials[4] comes first
        // here.
        QCOMPARE(storedSerials(f), QStringList({serials[4], QStringLiteral("000777"), serials[2], QStringLiteral("123456"), serials[0]}));

        // Again: nothing left to number, no serial drawn.
        const qint64 before = poolStart(f);
        QCOMPARE(numbers.assign()->numbered, 0);
        QCOMPARE(poolStart(f), before);
    }

    void postingNumberedElsewhereKeepsThatNumberAndWastesNoSerial()
    {
        Fixture f(1);
        addNumbered(f, QStringLiteral("甲"), {});
        addNumbered(f, QStringLiteral("乙"), {});
        // Another program numbers 乙 after this one listed it.
        const QVariant rec = f.dm->cdsPostalStory.valueAt(1, QStringLiteral("Rec"));
        f.dm->db().exec(QStringLiteral("update 交寄郵件歷史檔 set 郵件編號 = '424242', 管理編號註記 = 4 where Rec = :r"),
                        {{QStringLiteral("r"), rec}});
        NumberAssignment numbers(*f.dm, f.prompt);
        const auto r = numbers.assign();
        QVERIFY(r);
        QCOMPARE(r->numbered, 1);
        QCOMPARE(r->numberedElsewhere, 1);
        QCOMPARE(f.column(kSerial)[1], QStringLiteral("424242"));
        QCOMPARE(f.dm->cdsPostalStory.valueAt(1, QStringLiteral("管理編號註記")).toInt(), 4);
        QVERIFY(f.prompt.lastMessage().contains(QStringLiteral("1 筆已由其他程式配號")));
        // One serial drawn, for 甲 only.
        QCOMPARE(after(f.column(kSerial)[0], sixDigitSerial(poolStart(f))), 1);

        // Straight on the database: a numbered posting is left alone, a missing one draws nothing.
        const qint64 before = poolStart(f);
        const NumberedPostings again = numberStoredPostings(f.dm->db(), QStringLiteral("58"), QStringLiteral("100999"), {rec, 999999});
        QVERIFY(again.refusal.isEmpty());
        QCOMPARE(again.numbers.size(), size_t(2));
        QCOMPARE(again.numbers[0].outcome, PostingNumber::Outcome::AlreadyNumbered);
        QCOMPARE(again.numbers[0].serial, QStringLiteral("424242"));
        QCOMPARE(again.numbers[1].outcome, PostingNumber::Outcome::Missing);
        QCOMPARE(poolStart(f), before);
    }

    // A day of 3,000 postings: for a sender without a six-digit office
    // nothing is drawn or written (each draw would have started a pool of
    // its own at a random number, and numbers repeated); with one, 3,000
    // distinct numbers from one pool.
    void dayIsNumberedOnlyForASixDigitOffice_data()
    {
        QTest::addColumn<QString>("senderOffice");
        QTest::addColumn<QString>("postingOffice");
        QTest::addColumn<QString>("message"); // part of the refusal; empty: numbered
        QTest::newRow("no office") << "" << "" << "寄件人沒有原寄局郵務局號";
        QTest::newRow("five digits") << "10099" << "10099" << "原寄局郵務局號【10099】不是6碼數字";
        QTest::newRow("a letter") << "10099A" << "10099A" << "不是6碼數字";
        QTest::newRow("postings of another office") << "100999" << "220001" << "3000 筆交寄資料的原寄局郵務局號不是寄件人的【100999】";
        QTest::newRow("six digits") << "100999" << "100999" << "";
    }
    void dayIsNumberedOnlyForASixDigitOffice()
    {
        QFETCH(QString, senderOffice);
        QFETCH(QString, postingOffice);
        QFETCH(QString, message);
        Fixture f(0, senderOffice);
        // On the server each draw is a few round trips: fewer there.
        const int n = f.connection.isEmpty() || !message.isEmpty() ? 3000 : 500;
        addDay(f, n, postingOffice);
        QCOMPARE(f.dm->cdsPostalStory.recordCount(), n);
        NumberAssignment numbers(*f.dm, f.prompt);
        const auto r = numbers.assign();
        const Database &db = f.dm->db();
        const int numbered = db.scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where 郵件編號 <> ''")).toInt();
        if (!message.isEmpty()) {
            QVERIFY(!r);
            QVERIFY2(f.prompt.lastMessage().contains(message), qPrintable(f.prompt.lastMessage()));
            QCOMPARE(numbered, 0);
            QCOMPARE(db.scalar(QStringLiteral("select count(*) from 託運單號管理")).toInt(), 0);
            QCOMPARE(db.scalar(QStringLiteral("select count(*) from 託運單號配發主檔")).toInt(), 0);
            return;
        }
        QVERIFY(r);
        QCOMPARE(r->numbered, n);
        QCOMPARE(numbered, n);
        QCOMPARE(repeatedNumbers(f), 0);
        QCOMPARE(db.scalar(QStringLiteral("select count(distinct 郵件編號) from 交寄郵件歷史檔")).toInt(), n);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 託運單號管理")).toInt(), 1);
    }

    // 100,000 numbered postings and a pool set back into their numbers (an
    // old backup restored): the draw is refused, naming the number and the
    // posting, and nothing is drawn or written until the pool is mended.
    void poolSetBackIntoUsedNumbersIsRefused()
    {
        Fixture f(0);
        const Database &db = f.dm->db();
        db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (交寄日期, 郵件種類大, 使用單位編號, 原寄局郵務局號, 種類代號, 客戶名稱, 郵件編號, 管理編號註記)"
                               " with recursive n(i) as (select 0 union all select i + 1 from n where i < 99999)"
                               " select :d, 0, 'A01', '100999', '78', 'old' || i, substr('00000' || i, length('00000' || i) - 5, 6), 3 from n"),
                {{QStringLiteral("d"), QDate(2023, 12, 1)}});
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where 郵件編號 = '050000'")).toInt(), 1);
        // The pool as the backup had it: its next serial is 050000 under digit 3.
        db.exec(QStringLiteral("insert into 託運單號管理 (Rec, 郵件代號, 收寄局號, 起號, 迄號, 循環次數, 循環索引, 可用)"
                               " values ('P', '78', '100999', 50000, 999999, 3, 3, :yes)"),
                {{QStringLiteral("yes"), true}});
        f.addPosting(QStringLiteral("今天甲"));
        f.addPosting(QStringLiteral("今天乙"));

        NumberAssignment numbers(*f.dm, f.prompt);
        QVERIFY(!numbers.assign());
        const QString held = QStringLiteral("託運單編號 05000010399978 已經屬於 2023/12/01 交寄的「old50000」");
        QVERIFY2(f.prompt.lastMessage().contains(held), qPrintable(f.prompt.lastMessage()));
        QVERIFY(f.prompt.lastMessage().contains(QStringLiteral("託運單號管理")));
        QCOMPARE(db.scalar(QStringLiteral("select 起號 from 託運單號管理")).toLongLong(), 50000);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where 郵件編號 is null or 郵件編號 = ''")).toInt(), 2);
        // Drawn without a posting (number draw) it is refused the same way.
        QVERIFY_THROWS_EXCEPTION(NumberingRefused, nextPoolNumber(db, QStringLiteral("78"), QStringLiteral("100999")));
        QCOMPARE(db.scalar(QStringLiteral("select 起號 from 託運單號管理")).toLongLong(), 50000);
        QCOMPARE(repeatedNumbers(f), 0);

        // Mended past the used numbers: numbering goes on.
        db.exec(QStringLiteral("update 託運單號管理 set 起號 = 100000"));
        QCOMPARE(numbers.assign()->numbered, 2);
        QCOMPARE(f.column(kSerial), QStringList({QStringLiteral("100000"), QStringLiteral("100001")}));
        QCOMPARE(repeatedNumbers(f), 0);
    }

    // Postings are numbered many to a transaction. A number found held on
    // the way (here the fourth of six) stops numbering there: the three
    // before it keep their numbers, the pool stands right after them, and
    // nothing of the refused one is written; the list shows what is stored.
    void refusalHalfwayKeepsThePostingsBeforeIt()
    {
        Fixture f(0);
        const Database &db = f.dm->db();
        db.exec(QStringLiteral("insert into 託運單號管理 (Rec, 郵件代號, 收寄局號, 起號, 迄號, 循環次數, 循環索引, 可用)"
                               " values ('P', '78', '100999', 70000, 999999, 2, 2, :yes)"),
                {{QStringLiteral("yes"), true}});
        db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (交寄日期, 郵件種類大, 使用單位編號, 原寄局郵務局號, 種類代號, 客戶名稱, 郵件編號, 管理編號註記)"
                               " values (:d, 0, 'A01', '100999', '78', '舊件', '070003', 2)"),
                {{QStringLiteral("d"), QDate(2023, 12, 1)}});
        for (int i = 1; i <= 6; ++i)
            f.addPosting(QStringLiteral("今天%1").arg(i));

        NumberAssignment numbers(*f.dm, f.prompt);
        QVERIFY(!numbers.assign());
        QVERIFY2(f.prompt.lastMessage().contains(QStringLiteral("「舊件」")), qPrintable(f.prompt.lastMessage()));
        QVERIFY(f.prompt.lastMessage().contains(QStringLiteral("停止前已配號 3 筆")));
        QCOMPARE(poolStart(f), 70003);
        QCOMPARE(storedSerials(f).mid(1), (QStringList{"070000", "070001", "070002", "", "", ""}));
        QCOMPARE(f.column(kSerial), (QStringList{"070000", "070001", "070002", "", "", ""}));
        QVERIFY(!f.dm->cdsPostalStory.hasPendingChanges());
        QCOMPARE(repeatedNumbers(f), 0);
    }

    // A number typed into the list (or written by any save of the list) that
    // another posting holds is refused inside the save; nothing is written.
    void typedNumberHeldByAnotherPostingIsRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("digit");
        QTest::addColumn<bool>("refused");
        QTest::newRow("the same serial and digit") << "000123" << QVariant(0) << true;
        QTest::newRow("the serial without a digit") << "000123" << QVariant() << true;
        QTest::newRow("the 14 characters") << "00012310099978" << QVariant() << true;
        QTest::newRow("the 20 digits") << "00012310099978104007" << QVariant() << true;
        QTest::newRow("another digit") << "000123" << QVariant(5) << false;
        QTest::newRow("another serial") << "000124" << QVariant(0) << false;
    }
    void typedNumberHeldByAnotherPostingIsRefused()
    {
        QFETCH(QString, typed);
        QFETCH(QVariant, digit);
        QFETCH(bool, refused);
        Fixture f(0);
        addNumbered(f, QStringLiteral("甲"), {});
        addNumbered(f, QStringLiteral("乙"), {});
        const QVariant first = f.dm->cdsPostalStory.valueAt(0, QStringLiteral("Rec"));
        f.dm->db().exec(QStringLiteral("update 交寄郵件歷史檔 set 郵件編號 = '000123', 管理編號註記 = 0 where Rec = :r"),
                        {{QStringLiteral("r"), first}});
        f.dm->loadDay();
        Dataset &p = f.dm->cdsPostalStory;
        QVERIFY(p.locate(QStringLiteral("客戶名稱"), {QStringLiteral("乙")}, 0));
        p.edit();
        p.setValue(kSerial, typed);
        p.setValue(QStringLiteral("管理編號註記"), digit);
        p.post(); // saved after the post
        const QString stored = f.dm->db()
                                   .scalar(QStringLiteral("select 郵件編號 from 交寄郵件歷史檔 where 客戶名稱 = '乙'"))
                                   .toString();
        if (refused) {
            QVERIFY2(f.prompt.lastMessage().contains(QStringLiteral("已經屬於")) && f.prompt.lastMessage().contains(QStringLiteral("「甲」")),
                     qPrintable(f.prompt.lastMessage()));
            QCOMPARE(stored, QString());
            QVERIFY(p.hasPendingChanges());
        } else {
            QCOMPARE(f.prompt.shown.size(), size_t(0));
            QCOMPARE(stored, typed);
        }
        // The posting that holds the number keeps it through other changes.
        p.cancelUpdates();
        QVERIFY(p.locate(QStringLiteral("客戶名稱"), {QStringLiteral("甲")}, 0));
        p.edit();
        p.setValue(QStringLiteral("重量"), 3);
        p.post();
        QVERIFY(!p.hasPendingChanges());
    }

    // International serials: a serial another posting of the class holds is
    // refused before any row is written.
    void internationalSerialHeldByAnotherPostingIsRefused()
    {
        Fixture f(8); // 國際快捷
        for (int i = 0; i < 3; ++i)
            f.addPosting(QStringLiteral("收件人%1").arg(i));
        f.dm->db().exec(QStringLiteral("insert into 交寄郵件歷史檔 (交寄日期, 郵件種類大, 使用單位編號, 客戶名稱, 郵件編號)"
                                       " values (:d, 8, 'A01', '上週的', '71338926')"),
                        {{QStringLiteral("d"), QDate(2024, 2, 27)}});
        f.dm->cdsPostalStory.first();
        NumberAssignment numbers(*f.dm, f.prompt);
        QVERIFY(!numbers.assignInternational(QStringLiteral("71338925"), QStringLiteral("3")));
        QVERIFY2(f.prompt.lastMessage().contains(QStringLiteral("託運單編號 EE713389265TW 已經屬於 2024/02/27 交寄的「上週的」")),
                 qPrintable(f.prompt.lastMessage()));
        QCOMPARE(f.column(kSerial), QStringList({"", "", ""}));
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where 郵件編號 <> ''")).toInt(), 1);
        // The same serial in another international class is another number.
        f.dm->db().exec(QStringLiteral("update 交寄郵件歷史檔 set 郵件種類大 = 7 where 客戶名稱 = '上週的'"));
        QCOMPARE(numbers.assignInternational(QStringLiteral("71338925"), QStringLiteral("3"))->numbered, 3);
    }

    void unsavedRowsAreStoredFirstAndQueryOnlyIsRefused()
    {
        Fixture f(3);
        Dataset &p = f.dm->cdsPostalStory;
        p.append();
        // There is no post() after this, so the row exists only in the dataset. assign() must
        // store it before it can number it.
        p.setValue(QStringLiteral("客戶名稱"), QStringLiteral("編輯中"));
        NumberAssignment numbers(*f.dm, f.prompt);
        QCOMPARE(numbers.assign()->numbered, 1);
        QCOMPARE(storedSerials(f).size(), 1);
        // Serials are text of six characters. Kept as a number, one with leading zeros would come
        // out shorter.
        QCOMPARE(storedSerials(f).first().size(), 6);

        addNumbered(f, QStringLiteral("乙"), {});
        f.dm->EditRight = 0;
        QVERIFY(!numbers.assign());
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("您只有查詢的權限，無法修改交寄資料!"));
        // Only 乙 is still without a number: the first posting kept its own and the refused call
        // wrote nothing.
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where 郵件編號 is null or 郵件編號 = ''")).toInt(), 1);
    }

    // A posting moved to another day leaves the list at once; one still
    // listed with another day (or class) is not numbered with this day's.
    void onlyTheDaysPostingsAreNumbered()
    {
        Fixture f(0);
        for (const char *name : {"甲", "乙", "丙", "丁"})
            f.addPosting(QString::fromUtf8(name));
        Dataset &p = f.dm->cdsPostalStory;
        p.moveTo(1);
        f.prompt.answerText(QStringLiteral("2024/03/06"));
        RecordOperations ops(*f.dm, f.prompt);
        QVERIFY(ops.changePostingDate());
        QCOMPARE(f.column(QStringLiteral("客戶名稱")), (QStringList{"甲", "丙", "丁"}));
        // A row another way left behind in the list.
        p.moveTo(2);
        p.edit();
        p.setValue(QStringLiteral("郵件種類大"), 1);
        p.post();
        NumberAssignment numbers(*f.dm, f.prompt);
        QCOMPARE(numbers.assign()->numbered, 2);
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("已配號 2 筆\n1 筆不是本日這個郵件種類與寄件人的交寄資料，未配號"));
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where 郵件編號 is not null and 郵件編號 <> ''")).toInt(), 2);
        QVERIFY(f.dm->db().scalar(QStringLiteral("select 郵件編號 from 交寄郵件歷史檔 where 客戶名稱 = '乙'")).toString().isEmpty());
        QVERIFY(f.dm->db().scalar(QStringLiteral("select 郵件編號 from 交寄郵件歷史檔 where 客戶名稱 = '丁'")).toString().isEmpty());
        QCOMPARE(f.prompt.unscripted, 0);
    }

    void international_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("expected"); // 郵件編號 of the five rows afterwards
        QTest::addColumn<QString>("message");
        const QString refused = QStringLiteral("流水編號必須為8碼數字!");
        const QStringList untouched = {"", "", "", "", ""};
        QTest::newRow("three from the second row")
            << "71338925" << "3" << QStringList({"", "71338925", "71338926", "71338927", ""}) << "已配號 3 筆";
        QTest::newRow("more than are left") << " 00071785 " << "9"
                                            << QStringList({"", "00071785", "00071786", "00071787", "00071788"})
                                            << "已配號 4 筆";
        QTest::newRow("7 digits") << "1234567" << "1" << untouched << refused;
        QTest::newRow("9 digits are not cut") << "713389257" << "1" << untouched << refused;
        QTest::newRow("a letter") << "7133892A" << "1" << untouched << refused;
        QTest::newRow("full-width digits") << "７１３３８９２５" << "1" << untouched << refused;
        QTest::newRow("empty") << "" << "1" << untouched << refused;
        QTest::newRow("count not a number") << "71338925" << "三" << untouched << "筆數必須為數字!";
        QTest::newRow("count zero") << "71338925" << "0" << untouched << "";
        QTest::newRow("past 99999999") << "99999998" << "3" << untouched
                                       << "流水編號 99999998 起的 3 筆會超過 99999999，請確認流水編號與筆數!";
    }
    void international()
    {
        QFETCH(QString, serial);
        QFETCH(QString, count);
        QFETCH(QStringList, expected);
        QFETCH(QString, message);
        Fixture f(8); // 國際快捷
        for (int i = 0; i < 5; ++i)
            f.addPosting(QStringLiteral("收件人%1").arg(i));
        f.dm->cdsPostalStory.moveTo(1);
        f.prompt.answerText(serial);
        if (message != QStringLiteral("流水編號必須為8碼數字!"))
            f.prompt.answerText(count);
        NumberAssignment numbers(*f.dm, f.prompt);
        numbers.assign();
        QCOMPARE(f.prompt.unscripted, 0);
        QCOMPARE(f.prompt.shown.front().caption, QStringLiteral("請輸入國際快捷郵件流水編號"));
        QCOMPARE(f.prompt.shown.front().text, QStringLiteral("(如 EE713389257TW)->請輸入 71338925 共8碼"));
        QCOMPARE(f.prompt.lastMessage(), message);
        QCOMPARE(f.column(kSerial), expected);
        QCOMPARE(f.dm->cdsPostalStory.recNo(), 1);
        QStringList stored = storedSerials(f);
        QCOMPARE(stored, expected);
        if (expected[1] == QStringLiteral("71338925"))
            QCOMPARE(f.dm->cdsPostalStory.valueAt(1, QStringLiteral("託運單編號")).toString(), QStringLiteral("EE713389257TW"));
    }

    // A posting numbered already among those the count reaches: asked
    // first; kept, the serials go to the next postings without a number;
    // replaced only when the clerk chooses it; cancelled, nothing changes.
    void internationalKeepsNumbersUnlessTold_data()
    {
        QTest::addColumn<int>("choice"); // -1 cancelled
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("message");
        QTest::newRow("keep") << 0 << QStringList({"", "71338925", "01069029", "71338926", "71338927"})
                              << "已配號 3 筆\n1 筆已有郵件編號，保留原號未改。";
        QTest::newRow("replace") << 1 << QStringList({"", "71338925", "71338926", "71338927", ""}) << "已配號 3 筆";
        QTest::newRow("cancel") << -1 << QStringList({"", "", "01069029", "", ""}) << "";
    }
    void internationalKeepsNumbersUnlessTold()
    {
        QFETCH(int, choice);
        QFETCH(QStringList, expected);
        QFETCH(QString, message);
        Fixture f(8);
        for (int i = 0; i < 5; ++i)
            f.addPosting(QStringLiteral("收件人%1").arg(i));
        Dataset &p = f.dm->cdsPostalStory;
        p.moveTo(2);
        p.edit();
        p.setValue(kSerial, QStringLiteral("01069029"));
        p.post();
        QVERIFY(f.dm->SaveChanges(p));
        p.moveTo(1);
        if (choice >= 0)
            f.prompt.answerChoice(choice);
        else
            f.prompt.cancel();
        NumberAssignment numbers(*f.dm, f.prompt);
        const auto r = numbers.assignInternational(QStringLiteral("71338925"), QStringLiteral("3"));
        QCOMPARE(r.has_value(), choice >= 0);
        const auto &asked = f.prompt.shown.front();
        QCOMPARE(asked.kind, QStringLiteral("choose"));
        QCOMPARE(asked.caption, QStringLiteral("配號"));
        QCOMPARE(asked.text, QStringLiteral("從目前這筆起的 3 筆中，有 1 筆已經有郵件編號，表單可能已經印好：\n第 3 筆 收件人2：郵件編號 01069029"));
        QCOMPARE(storedSerials(f), expected);
        if (!message.isEmpty())
            QCOMPARE(f.prompt.lastMessage(), message);
        if (r)
            QCOMPARE(r->keptNumbered, choice == 0 ? 1 : 0);
        QCOMPARE(f.prompt.unscripted, 0);
    }

    void clear_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("cleared"); // -1: refused
        QTest::addColumn<QString>("message");
        QTest::newRow("right password") << true << "s3cret42" << 2 << "";
        QTest::newRow("wrong password") << true << "S3cret" << -1 << "密碼錯誤無法刪除";
        QTest::newRow("not confirmed") << false << "" << -1 << "請再確認一次要清除配號嗎？";
    }
    void clear()
    {
        QFETCH(bool, confirmed);
        QFETCH(QString, password);
        QFETCH(int, cleared);
        QFETCH(QString, message);
        Fixture f(0);
        setUserPassword(f.dm->db(), QStringLiteral("1"), QStringLiteral("s3cret42"));
        f.dm->LoginUser = QStringLiteral("1");
        addNumbered(f, QStringLiteral("甲"), {});
        addNumbered(f, QStringLiteral("乙"), {});
        addNumbered(f, QStringLiteral("丙"), {});
        NumberAssignment numbers(*f.dm, f.prompt);
        QCOMPARE(numbers.assign()->numbered, 3);
        f.dm->cdsPostalStory.moveTo(2);
        // Cleared numbers are not given back: the pool stays where it is.
        f.dm->cdsPostalStory.edit();
        f.dm->cdsPostalStory.setValue(kSerial, QString());
        f.dm->cdsPostalStory.post();
        const qint64 pool = poolStart(f);
        const QStringList before = f.column(kSerial);
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("已配號 3 筆"));
        f.prompt.shown.clear();

        f.prompt.answer(confirmed ? Answer::Ok : Answer::Cancel);
        if (confirmed)
            f.prompt.answerText(password);
        const auto r = numbers.clear();
        QCOMPARE(f.prompt.unscripted, 0);
        QCOMPARE(r.value_or(-1), cleared);
        QCOMPARE(f.prompt.messages().first(), QStringLiteral("請再確認一次要清除配號嗎？"));
        if (!message.isEmpty())
            QCOMPARE(f.prompt.lastMessage(), message);
        QCOMPARE(f.column(kSerial), cleared > 0 ? QStringList({"", "", ""}) : before);
        QCOMPARE(storedSerials(f), cleared > 0 ? QStringList({"", "", ""}) : before);
        QCOMPARE(poolStart(f), pool);
        QCOMPARE(f.dm->cdsPostalStory.recNo(), 2);
    }
};
VELDRIN_TEST(TestNumberAssignment)

#include "test_number_assignment.moc"
