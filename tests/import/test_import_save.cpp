// "產生3+3郵遞區號" and "儲存離開": codes for the import rows, the rows that
// block the save, and the postings written — scope, pieces, weight as read,
// postage by the workspace's rules, contents rows — all in one transaction.
#include "support/test_main.h"

#include "import/import_fixture.h"

#include <QSqlQuery>
#include <QTest>

using namespace veldrin;
using namespace veldrin::import;

namespace {

// For the fixture's default sender these three addresses give the scopes 0, 1 and 2 in that order,
// which the postage checks rely on.
const QString kTaipei = QStringLiteral("臺北市中正區重慶南路一段122號");    // 100006, same city as the sender
const QString kTaichung = QStringLiteral("臺中市西屯區臺灣大道三段99號");   // 407610, another city
const QString kPenghu = QStringLiteral("澎湖縣馬公市中正路1號");            // 880001, an outlying island

// A session that has read `csv` and converted it with the given columns.
std::unique_ptr<ImportSession> converted(importtest::Fixture &f, const QByteArray &csv,
                                         const QVector<QPair<QString, int>> &columns, int mailClass = -1)
{
    // The session works on the fixture's data module and prompt, so f must outlive the pointer
    // returned. Callers get that by declaring f first.
    auto s = std::make_unique<ImportSession>(*f.dm, f.prompt);
    const ReadResult read = s->open(f.write(QStringLiteral("orders.csv"), csv), {});
    // QVERIFY returns void and cannot be used in a function with a result, so a broken setup ends
    // the run through qFatal.
    if (!read.ok)
        qFatal("read: %s", qPrintable(read.error));
    // With mailClass left at -1 the target takes the class the fixture was built with. Refused
    // rows do not make the result fail: a file with a bad weight in one line still passes here.
    const ConvertResult r = s->convert(f.format(QStringLiteral("F"), columns), f.target(mailClass));
    if (!r.ok)
        qFatal("convert: %s", qPrintable(r.error));
    // The lookup has to be in place before prepare works out the codes. Callers therefore receive
    // rows that are already coded and marked, and can go straight to wrongCount or save.
    s->useDatabaseLookup();
    s->prepare();
    return s;
}

// One posting as read back from the database, so that the checks see what was stored and not what
// a dataset holds in memory. Pieces and method stay text, because 件數編號 can hold values such as 1/3
// or abc.
struct Stored {
    QString name, zip, pieces, method;
    double weight = 0, fee = 0;
    int scope = 0;
};

QVector<Stored> stored(const importtest::Fixture &f)
{
    QVector<Stored> out;
    // Ordering by Rec returns the postings in the order they were written, so an index into the
    // result can be worked out from the file. The value indexes below follow the select list and
    // must change with it.
    QSqlQuery q = f.dm->db().query(QStringLiteral(
        "select 客戶名稱, 郵遞區號, 件數編號, 資費計算方式, 重量, 資費, 運送範圍 from 交寄郵件歷史檔 order by Rec"));
    while (q.next())
        out.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                       q.value(4).toDouble(), q.value(5).toDouble(), q.value(6).toInt()});
    return out;
}

// The positions match the heading written by orders(). A line may stop early: 甲 with only address
// and weight leaves pieces, sizes and the collection amount empty.
const QVector<QPair<QString, int>> kColumns = {{QStringLiteral("收件人名稱"), 0}, {QStringLiteral("地址"), 1},
                                               {QStringLiteral("淨重"), 2},     {QStringLiteral("件數"), 3},
                                               {QStringLiteral("長"), 4},       {QStringLiteral("寬"), 5},
                                               {QStringLiteral("高"), 6},       {QStringLiteral("代收金額"), 7}};

QByteArray orders(const QStringList &lines)
{
    return (QStringLiteral("名,址,重,件,長,寬,高,代收\n") + lines.join(u'\n') + u'\n').toUtf8();
}

} // namespace

class TestImportSave : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Seven rows become eight postings: 甲 1, 乙 1, 丙 3, 丁 0, 戊 1, 己 1, 庚 1. So p[2] to p[4] are 丙,
    // p[5] is 戊, p[6] is 己 and p[7] is 庚.
    void postingsOfAParcelImport()
    {
        importtest::Fixture f(0);
        auto s = converted(f, orders({QStringLiteral("甲,%1,0.5").arg(kTaipei), QStringLiteral("乙,%1,2").arg(kTaichung),
                                      QStringLiteral("丙,%1,1,3").arg(kTaipei), QStringLiteral("丁,%1,1,0").arg(kTaipei),
                                      QStringLiteral("戊,%1,1,abc").arg(kTaipei),
                                      QStringLiteral("己,%1,,,30,30,30").arg(kTaipei), QStringLiteral("庚,%1,20").arg(kTaipei)}),
                           kColumns);
        // Checked first because a single wrong code would block the save and hide the cause of
        // later failures.
        QCOMPARE(s->wrongCount(), 0);
        const SaveResult r = s->save();
        QVERIFY2(r.saved, qPrintable(r.error));
        // The bare message is expected even though 丁 made no posting: a row with 件數 0 is reported
        // in the notes and still counts among the rows, so nothing is listed as not imported.
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("資料已正確儲存!"));
        QCOMPARE(r.rows, 7);
        QCOMPARE(r.postings, 8); // 3 pieces, none for 件數 0
        const QVector<Stored> p = stored(f);
        QCOMPARE(p.size(), 8);
        // weight as read, postage T(0, 70, scope, w), scope by city
        QCOMPARE(p[0].name, QStringLiteral("甲"));
        QCOMPARE(p[0].zip, QStringLiteral("100006"));
        QCOMPARE(p[0].weight, 0.5);
        QCOMPARE(p[0].fee, 70.0);
        QCOMPARE(p[0].scope, 0);
        QCOMPARE(p[0].method, QStringLiteral("1"));
        // 乙 goes to another city, which raises the scope to 1 and the postage for its 2 kg to 80.
        QCOMPARE(p[1].scope, 1);
        QCOMPARE(p[1].fee, 80.0);
        // A piece count of 3 is written as three postings numbered 1/3 to 3/3, each with the
        // recipient's name.
        QCOMPARE((QStringList{p[2].pieces, p[3].pieces, p[4].pieces}), (QStringList{"1/3", "2/3", "3/3"}));
        QCOMPARE(p[2].name, p[4].name);
        QCOMPARE(p[5].name, QStringLiteral("戊"));
        // A piece count that is not a number does not refuse the row. It gives one posting and the
        // text is kept as it was read.
        QCOMPARE(p[5].pieces, QStringLiteral("abc"));
        // by size: 30 + 30 + 30 = 90 cm
        QCOMPARE(p[6].method, QStringLiteral("2"));
        QCOMPARE(p[6].fee, 90.0);
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 尺寸大小 from 交寄郵件歷史檔 where 客戶名稱 = '己'")).toInt(), 90);
        // a parcel of 20 kg is over the limit: kept at its weight, no postage, and said so
        QCOMPARE(p[7].weight, 20.0);
        QCOMPARE(p[7].fee, 0.0);
        QStringList notes;
        for (const RowIssue &n : r.notes)
            notes << QStringLiteral("%1 %2 %3").arg(n.line).arg(n.name, n.reason);
        QVERIFY2(notes.contains(QStringLiteral("5 丁 件數為 0，沒有建立郵件")), qPrintable(notes.join(u'\n')));
        QVERIFY2(notes.contains(QStringLiteral("8 庚 重量不能超過 20公斤!")), qPrintable(notes.join(u'\n')));
        // the class defaults and the sender
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where 種類代號 = '78' and 使用單位編號 = 'A01' "
                                                  "and 原寄局郵務局號 = '100999' and 交寄日期 = '2024-03-05' and 是否列印 = true and 批號 = 0"))
                     .toInt(),
                 8);
        // the day's list shows them once read again; saving again adds nothing
        f.dm->LoadPostings(0);
        // The list has to be loaded again before it is counted, because the count comes from the
        // dataset and not from the table.
        QCOMPARE(f.dm->cdsPostalStory.recordCount(), 8);
        // A finished session refuses a second save, which keeps a repeated call from doubling the
        // postings.
        QVERIFY(!s->save().saved);
        QCOMPARE(f.postings(), 8);
    }

    void postageByTheWorkspaceRules_data()
    {
        QTest::addColumn<int>("mailClass");
        QTest::addColumn<QString>("weight");
        QTest::addColumn<double>("fee");
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("cod");
        QTest::addColumn<double>("codFee");
        // Compare 庚 in the parcel test: the same 20 kg goes without postage in class 0 but costs
        // 250 in class 1, so the weight limit depends on the class.
        QTest::newRow("express of 20 kg is priced") << 1 << "20" << 250.0 << 1 << "" << 0.0;
        // The weights for classes 3 to 6 are in grams, while classes 0 to 2 take kilograms. These
        // classes also store method 0, not 1.
        QTest::newRow("small packet 101 g") << 4 << "101" << 44.0 << 0 << "" << 0.0;
        QTest::newRow("prompt small packet 100 g") << 6 << "100" << 39.0 << 0 << "" << 0.0;
        QTest::newRow("prompt letter 2500 g") << 5 << "2500" << 228.0 << 0 << "" << 0.0;
        QTest::newRow("letter 30 g") << 3 << "30" << 36.0 << 0 << "" << 0.0;
        // The fee for collecting 1000 is kept apart from the postage: 70 for the parcel and 30 for
        // the service.
        QTest::newRow("cash on delivery parcel") << 2 << "2" << 70.0 << 1 << "1000" << 30.0;
        // A unit written in the file is converted to the unit of the class: 0.03 kg is 30 g, so
        // the postage must equal the 36 of the row for a 30 g letter.
        QTest::newRow("letter weighed in kg") << 3 << "0.03kg" << 36.0 << 0 << "" << 0.0;
    }
    void postageByTheWorkspaceRules()
    {
        QFETCH(int, mailClass);
        QFETCH(QString, weight);
        QFETCH(QString, cod);
        importtest::Fixture f(mailClass);
        // The five commas after the weight skip pieces, length, width and height, so the last
        // value lands in position 7, 代收金額. An empty cod leaves that field blank.
        auto s = converted(f, orders({QStringLiteral("甲,%1,%2,,,,,%3").arg(kTaipei, weight, cod)}), kColumns);
        QVERIFY(s->save().saved);
        QSqlQuery q = f.dm->db().query(QStringLiteral("select 資費, 資費計算方式, 代收服務費, 郵件種類大 from 交寄郵件歷史檔"));
        QVERIFY(q.next());
        // QTEST compares with the named column of the current data row, which is why fee, method
        // and codFee need no QFETCH.
        QTEST(q.value(0).toDouble(), "fee");
        QTEST(q.value(1).toInt(), "method");
        QTEST(q.value(2).toDouble(), "codFee");
        // Confirms that the class given to the fixture reached the posting, although converted()
        // was called without one.
        QCOMPARE(q.value(3).toInt(), mailClass);
    }

    void scopeIsNeverTheRowBefore()
    {
        importtest::Fixture f(0);
        // A known city stands between two rows that lose their district. Were the scope carried
        // over from the row before, 丙 would get 乙's 0.
        auto s = converted(f, orders({QStringLiteral("甲,%1,1").arg(kTaichung), QStringLiteral("乙,%1,1").arg(kTaipei),
                                      QStringLiteral("丙,%1,1").arg(kTaichung)}),
                           kColumns);
        // 西屯區 gone from the district table after its codes were made: its
        // scope cannot be told
        f.dm->zipDb().exec(QStringLiteral("delete from Area where ZIPCODE = '407'"));
        // The dataset keeps the rows it has read, so it must be closed and opened again to notice
        // the deletion. The deletion itself has to follow converted(), which still needs the
        // district to make the codes.
        f.dm->cdsArea.close();
        f.dm->cdsArea.open(f.dm->zipDb());
        QVERIFY(s->save().saved);
        const QVector<Stored> p = stored(f);
        // An unknown scope is stored as -1 and the row is still posted, but without postage, as
        // the next check shows for 丙.
        QCOMPARE((QList<int>{p[0].scope, p[1].scope, p[2].scope}), (QList<int>{-1, 0, -1}));
        QCOMPARE(p[2].fee, 0.0);
    }

    void outlyingIslands()
    {
        {
            // The second argument sets the sender's postal code. The inner block ends this fixture
            // and its session before the next fixture is built.
            importtest::Fixture f(0, QStringLiteral("88041")); // sender in 馬公市
            auto s = converted(f, orders({QStringLiteral("甲,%1,1").arg(kTaipei), QStringLiteral("乙,%1,1").arg(kPenghu)}), kColumns);
            QVERIFY(s->save().saved);
            const QVector<Stored> p = stored(f);
            // With the sender on the island both rows get scope 2, even 乙, whose address is in the
            // sender's own city. The island rule therefore comes before the same-city rule.
            QCOMPARE((QList<int>{p[0].scope, p[1].scope}), (QList<int>{2, 2}));
            QCOMPARE(p[0].fee, 100.0);
        }
        importtest::Fixture f(0);
        auto s = converted(f, orders({QStringLiteral("乙,%1,1").arg(kPenghu)}), kColumns);
        QVERIFY(s->save().saved);
        // The other direction: a sender in 臺北市 and a recipient on the island also give 2.
        QCOMPARE(stored(f)[0].scope, 2);
    }

    void wrongCodesBlockTheSave()
    {
        importtest::Fixture f(0);
        auto s = converted(f, orders({QStringLiteral("甲,%1,1").arg(kTaipei), QStringLiteral("乙,火星市某某路1號,1"),
                                      QStringLiteral("丙,%1,1").arg(kTaichung)}),
                           kColumns);
        QCOMPARE(s->wrongCount(), 1);
        const QVector<RowIssue> wrong = s->wrongRows();
        QCOMPARE(wrong.size(), 1);
        QCOMPARE(wrong[0].line, 3);
        QCOMPARE(wrong[0].name, QStringLiteral("乙"));
        Dataset &rows = f.dm->cds資料匯入暫存檔;
        QVERIFY(rows.locate(QStringLiteral("收件人名稱"), {QStringLiteral("乙")}));
        // An address that cannot be coded gets six zeros, not an empty code.
        QCOMPARE(rows.text(QStringLiteral("郵遞區號")), QStringLiteral("000000"));

        // Moves the cursor away from 乙, so that finding it there after the refused save proves
        // that save moved it.
        rows.first();
        const SaveResult blocked = s->save();
        QVERIFY(!blocked.saved);
        QVERIFY(f.prompt.lastMessage().startsWith(QStringLiteral("您尚有 1筆資料郵遞區號錯誤。")));
        QCOMPARE(rows.text(QStringLiteral("收件人名稱")), QStringLiteral("乙")); // moved to the first wrong row
        QCOMPARE(f.postings(), 0);

        // the filter shows the wrong rows only; a code typed by hand decides the mark
        s->setFilter(2);
        QCOMPARE(rows.recordCount(), 1);
        s->setFilter(0);
        QVERIFY(rows.locate(QStringLiteral("收件人名稱"), {QStringLiteral("乙")}));
        // The mark is worked out again at each post: 10004 has five digits and stays wrong, 100006
        // clears it.
        rows.setValue(QStringLiteral("郵遞區號"), QStringLiteral("10004"));
        rows.post();
        QVERIFY(rows.boolean(QStringLiteral("flag"))); // five digits
        rows.setValue(QStringLiteral("郵遞區號"), QStringLiteral("100006"));
        rows.post();
        QVERIFY(!rows.boolean(QStringLiteral("flag")));
        // Makes the row wrong again, so that the save below can only succeed because the row was
        // deleted.
        rows.setValue(QStringLiteral("郵遞區號"), QStringLiteral("000000"));
        rows.post();

        f.prompt.answer(Answer::Ok);
        // An empty list means the current row, which is still 乙 after the edits; the question
        // names it. The answer must be queued before the call.
        QVERIFY(s->deleteRows({}));
        QCOMPARE(f.prompt.shown.back().text, QStringLiteral("確定要刪除: 乙，共 1 筆資料?"));
        QVERIFY(s->save().saved);
        QCOMPARE(f.postings(), 2);
    }

    void addressesAsShopsWriteThem()
    {
        importtest::Fixture f(0);
        // Three spellings in one file: 甲 puts the country in front and writes 台 for 臺, 乙 starts
        // with the code and names no city, and 丙 has a line break inside a quoted field, which
        // must stay one row.
        auto s = converted(f, orders({QStringLiteral("甲,台灣台北市中正區重慶南路一段122號,1"),
                                      QStringLiteral("乙,404006北區成功路452號,1"), QStringLiteral("丙,\"%1\n5樓\",1").arg(kTaipei)}),
                           kColumns);
        QCOMPARE(s->wrongCount(), 0);
        QVERIFY(s->save().saved);
        const QVector<Stored> p = stored(f);
        QCOMPARE(p[0].zip, QStringLiteral("100006"));
        QCOMPARE(p[1].zip, QStringLiteral("404006")); // the code the customer wrote
        // The address names no city, yet the scope is that of another city, so the code in front
        // is enough to tell it.
        QCOMPARE(p[1].scope, 1);
        QCOMPARE(p[2].zip, QStringLiteral("100006"));
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 地址 from 交寄郵件歷史檔 where 客戶名稱 = '甲'")).toString(),
                 QStringLiteral("台灣台北市中正區重慶南路一段122號")); // stored as written
    }

    void codesFromTheFileCompletedByTheAddress()
    {
        importtest::Fixture f(0);
        const QByteArray csv = QStringLiteral("名,址,郵遞區號\n"
                                              "甲,%1,10045\n"     // the old 3+2 form: replaced
                                              "乙,%1,100\n"       // three digits: completed
                                              "丙,%1,\n"          // none: generated
                                              "丁,%1,407610\n"    // a valid 3+3 code stands
                                              "戊,%2,200\n"       // the address disagrees: kept
                                              "己,火星市某某路1號,1.00006E+5\n"
                                              "庚,火星市某某路2號,99\n")
                                   .arg(kTaipei, kTaichung)
                                   .toUtf8();
        // Only three columns are mapped. The weight is left out, since this test looks at codes
        // and marks and never saves.
        auto s = converted(f, csv,
                           {{QStringLiteral("收件人名稱"), 0}, {QStringLiteral("地址"), 1}, {QStringLiteral("郵遞區號"), 2}});
        QVERIFY(s->hasZipCodes());
        QStringList codes, flags;
        Dataset &rows = f.dm->cds資料匯入暫存檔;
        // Collects codes and marks in row order, so each position in the two lists below belongs
        // to one line of the file.
        for (rows.first(); !rows.eof(); rows.next()) {
            codes << rows.text(QStringLiteral("郵遞區號"));
            flags << (rows.boolean(QStringLiteral("flag")) ? QStringLiteral("x") : QStringLiteral("-"));
        }
        // The fifth code stays 200 because the address lies in another district, and its three
        // digits are not marked wrong. The sixth is 1.00006E+5 read as a number, 100006; it passes
        // although the address cannot be coded. The seventh, 99, has two digits and no usable
        // address, so it alone is marked.
        QCOMPARE(codes, (QStringList{"100006", "100006", "100006", "407610", "200", "100006", "99"}));
        QCOMPARE(flags, (QStringList{"-", "-", "-", "-", "-", "-", "x"}));
        QCOMPARE(s->wrongCount(), 1);
    }

    void internationalRowsGetContentsItems()
    {
        importtest::Fixture f(8);
        const QByteArray csv = "名,址,郵,國,品,數,重,值,產,件\n"
                               "John,1 Main St,90210,美國,茶葉,2,1.5,300,臺灣,2\n"
                               "Anna,Hauptstr. 1,10115,德國,書,1,0.8,150,臺灣,\n";
        auto s = converted(f, csv,
                           {{QStringLiteral("收件人名稱"), 0}, {QStringLiteral("地址"), 1}, {QStringLiteral("郵遞區號"), 2},
                            {QStringLiteral("國名"), 3}, {QStringLiteral("品名"), 4}, {QStringLiteral("數量"), 5},
                            {QStringLiteral("淨重"), 6}, {QStringLiteral("申報價值"), 7}, {QStringLiteral("原產地"), 8},
                            {QStringLiteral("件數"), 9}});
        // Foreign codes such as 90210 are not held to the 3+3 rule; otherwise both rows would
        // block the save.
        QCOMPARE(s->wrongCount(), 0);
        const SaveResult r = s->save();
        QVERIFY2(r.saved, qPrintable(r.error));
        // John's 2 pieces make two postings, and Anna's empty piece count makes one. Each posting
        // has its own contents row, hence 3 and 3.
        QCOMPARE(r.postings, 3);
        QCOMPARE(r.contents, 3);
        QSqlQuery q = f.dm->db().query(QStringLiteral(
            "select p.客戶名稱, p.郵遞區號, p.國名, p.重量, c.名稱, c.數量, c.重量, c.價值, c.原產國 from 交寄郵件歷史檔 p "
            "join 內裝物品明細 c on c.MRec = p.Rec order by p.Rec"));
        QStringList got;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < 9; ++i)
                row << q.value(i).toString();
            got << row.join(u'|');
        }
        // Quantity, weight and value are repeated in full for each piece: both of John's postings
        // show 2, 1.5 and 300, not halves.
        QCOMPARE(got, (QStringList{"John|90210|美國|1.5|茶葉|2|1.5|300|臺灣", "John|90210|美國|1.5|茶葉|2|1.5|300|臺灣",
                                   "Anna|10115|德國|0.8|書|1|0.8|150|臺灣"}));
    }

    // A contents text longer than its 20 characters is stored cut, and the
    // row says so (once, whatever its pieces).
    void longContentsTextsAreNoted()
    {
        importtest::Fixture f(7);
        const QByteArray csv = "名,址,品,產,件\n"
                               "John,1 Main St,Handmade ceramic tea cup set glazed,Republic of China (Taiwan),2\n"
                               "Anna,Hauptstr. 1,Tea,Taiwan,\n";
        auto s = converted(f, csv,
                           {{QStringLiteral("收件人名稱"), 0}, {QStringLiteral("地址"), 1}, {QStringLiteral("品名"), 2},
                            {QStringLiteral("原產地"), 3}, {QStringLiteral("件數"), 4}});
        const SaveResult r = s->save();
        // Cut texts do not stop the save; they only leave notes.
        QVERIFY2(r.saved, qPrintable(r.error));
        QStringList notes;
        for (const RowIssue &i : r.notes)
            notes << QStringLiteral("%1 %2：%3").arg(i.line).arg(i.name, i.reason);
        // Spaces count towards the 20: "Handmade ceramic tea" is 8 + 1 + 7 + 1 + 3. John has two
        // notes because two fields are too long, not because he has two pieces.
        QCOMPARE(notes, (QStringList{"2 John：品名超過 20 個字，只存入「Handmade ceramic tea」",
                                     "2 John：原產地超過 20 個字，只存入「Republic of China (T」"}));
        // Both of John's pieces store the shortened text.
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select count(*) from 內裝物品明細 where 名稱 = 'Handmade ceramic tea'")).toInt(), 2);
    }

    void failedSaveLeavesNothingAndCanBeRepeated()
    {
        importtest::Fixture f(8);
        const bool server = f.dm->db().isPostgres();
        // The tests can run on either database, and the trigger needs a form for each: PostgreSQL
        // calls a function that raises, SQLite aborts inside the trigger body.
        if (server)
            QVERIFY(test::pgExecRaw(f.dm->db().path(),
                                    QStringLiteral("create function boom() returns trigger language plpgsql as $$ begin "
                                                   "if new.名稱 = '炸' then raise exception 'disk full'; end if; return new; end $$; "
                                                   "create trigger boom before insert on 內裝物品明細 for each row execute function boom()")));
        else
            f.dm->db().exec(QStringLiteral("create trigger boom before insert on 內裝物品明細 when new.名稱 = '炸' "
                                           "begin select raise(abort, 'disk full'); end"));
        // 炸 is in the last row, so A and B have valid contents when the insert fails. Zero rows in
        // both tables then shows that the whole save was rolled back.
        auto s = converted(f, "名,址,品\nA,x,茶\nB,y,書\nC,z,炸\n",
                           {{QStringLiteral("收件人名稱"), 0}, {QStringLiteral("地址"), 1}, {QStringLiteral("品名"), 2}});
        const SaveResult failed = s->save();
        QVERIFY(!failed.saved);
        QVERIFY(f.prompt.lastMessage().startsWith(QStringLiteral("資料儲存發生錯誤!")));
        QCOMPARE(f.postings(), 0);
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select count(*) from 內裝物品明細")).toInt(), 0);
        // The dataset must be emptied as well as the tables. Postings left pending there could be
        // written along with those of the next attempt.
        QCOMPARE(f.dm->cdsPostalStory.recordCount(), 0);
        QVERIFY(!f.dm->cdsPostalStory.hasPendingChanges());
        // The converted rows survive the failure, which lets the same session save again without
        // reading the file a second time.
        QCOMPARE(f.dm->cds資料匯入暫存檔.recordCount(), 3);

        if (server)
            QVERIFY(test::pgExecRaw(f.dm->db().path(), QStringLiteral("drop trigger boom on 內裝物品明細")));
        else
            f.dm->db().exec(QStringLiteral("drop trigger boom"));
        const SaveResult retried = s->save();
        QVERIFY(retried.saved);
        // Exactly 3, so the retry adds nothing left over from the failed attempt.
        QCOMPARE(f.postings(), 3);
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select count(*) from 內裝物品明細")).toInt(), 3);
    }

    void stoppedSaveWritesNothing()
    {
        importtest::Fixture f(0);
        QStringList lines;
        for (int i = 0; i < 600; ++i)
            lines << QStringLiteral("r%1,%2,1").arg(i).arg(kTaipei);
        auto s = converted(f, orders(lines), kColumns);
        // The step count already includes what converted() used, so the cancel point is set
        // relative to it and falls on the second step of the save. The 600 rows make the save long
        // enough to report that often.
        f.prompt.cancelProgressAt = f.prompt.progressSteps + 2;
        QVERIFY(!s->save().saved);
        QCOMPARE(f.postings(), 0);
        // With -1 nothing is cancelled, and the same session can then save all 600 rows.
        f.prompt.cancelProgressAt = -1;
        QVERIFY(s->save().saved);
        QCOMPARE(f.postings(), 600);
    }

    void pendingWorkspaceChangesAreKept()
    {
        importtest::Fixture f(0);
        f.dm->LoadPostings(0);
        Dataset &postings = f.dm->cdsPostalStory;
        // The typed row is appended but neither posted nor saved, as when a clerk starts an import
        // in the middle of an entry.
        postings.append();
        postings.setValue(QStringLiteral("客戶名稱"), QStringLiteral("手打"));
        auto s = converted(f, orders({QStringLiteral("甲,%1,1").arg(kTaipei)}), kColumns);
        QVERIFY(s->save().saved);
        // Both rows are in the table: the import's save also stored the typed one. Loading again
        // then confirms that the list shows the same two.
        QCOMPARE(f.postings(), 2);
        f.dm->LoadPostings(0);
        QCOMPARE(postings.recordCount(), 2);
    }
};
VELDRIN_TEST(TestImportSave)

// The same orders imported twice, and what the closing message says of the
// orders that did not become postings.
class TestImportTwice : public QObject {
    Q_OBJECT
    static QByteArray file()
    {
        // S003 has a weight that is not a number, so the conversion refuses it and three of the
        // four orders go on. A bad weight drops the row, unlike a bad piece count.
        return (QStringLiteral("單,名,址,重\nS001,甲,%1,1\nS002,乙,%1,2\nS003,丙,%1,abc\nS004,丁,%1,1.5\n").arg(kTaipei)).toUtf8();
    }
    static const QVector<QPair<QString, int>> &columns()
    {
        // Static, because the function returns a reference that must stay valid after the call.
        static const QVector<QPair<QString, int>> c = {{QStringLiteral("訂單編號"), 0}, {QStringLiteral("收件人名稱"), 1},
                                                       {QStringLiteral("地址"), 2}, {QStringLiteral("淨重"), 3}};
        return c;
    }

private Q_SLOTS:
    // The closing message counts the refused row and says why.
    void closingMessageCountsTheDropped()
    {
        importtest::Fixture f(0);
        auto s = converted(f, file(), columns());
        // converted() does not look for posted orders, so the test calls this itself, between the
        // conversion and the save. True means the save may go on.
        QVERIFY(s->skipPostedOrders()); // nothing posted yet: nothing asked
        QVERIFY(f.prompt.messages().isEmpty());
        QCOMPARE(f.prompt.unscripted, 0);
        QVERIFY(s->save().saved);
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("資料已正確儲存!\n已匯入 3 筆，共 3 件郵件；未匯入 1 筆：\n第 4 行 丙：淨重「abc」不是數字"));
    }

    void postedOrdersAreAskedAbout_data()
    {
        QTest::addColumn<int>("choice"); // -1 cancelled
        QTest::addColumn<int>("postings");
        QTest::addColumn<QString>("closing");
        // The expected totals include the 3 postings seeded beforehand: leaving out S001 and S002
        // adds only S004 and gives 4, posting again adds 3 and gives 6, cancelling adds none.
        QTest::newRow("left out") << 0 << 4
                                  << "資料已正確儲存!\n已匯入 1 筆，共 1 件郵件；未匯入 3 筆：\n"
                                     "第 2 行 甲：訂單編號 S001 已是 2024/03/05 掛號包裹的交寄資料，略過未匯入\n"
                                     "第 3 行 乙：訂單編號 S002 已是 2024/03/05 掛號包裹的交寄資料，略過未匯入\n"
                                     "第 4 行 丙：淨重「abc」不是數字";
        QTest::newRow("posted again") << 1 << 6 << "資料已正確儲存!\n已匯入 3 筆，共 3 件郵件；未匯入 1 筆：\n第 4 行 丙：淨重「abc」不是數字";
        QTest::newRow("cancelled") << -1 << 3 << "";
    }
    void postedOrdersAreAskedAbout()
    {
        QFETCH(int, choice);
        QFETCH(int, postings);
        QFETCH(QString, closing);
        importtest::Fixture f(0);
        // S001 and S002 posted that day in this class; S004 only on another day, S003 in another class.
        for (const auto &[order, day, k] : {std::tuple{"S001", "2024-03-05", 0}, std::tuple{"S002", "2024-03-05", 0},
                                            std::tuple{"S004", "2024-03-04", 0}})
            f.dm->db().exec(QStringLiteral("insert into 交寄郵件歷史檔 (客戶名稱, 交寄日期, 郵件種類大, 使用單位編號, 銷貨單編號) "
                                           "values ('舊', :d, :k, 'A01', :o)"),
                            {{QStringLiteral("d"), QString::fromLatin1(day)}, {QStringLiteral("k"), k},
                             {QStringLiteral("o"), QString::fromLatin1(order)}});
        // The seeded rows must exist before skipPostedOrders is called, since that is where they
        // are compared.
        auto s = converted(f, file(), columns());
        if (choice >= 0)
            f.prompt.answerChoice(choice);
        else
            f.prompt.cancel();
        // Both choices let the import go on; only cancelling returns false.
        QCOMPARE(s->skipPostedOrders(), choice >= 0);
        // Progress entries are recorded in the same list, so they are skipped to reach the first
        // real question.
        const auto asked = *std::find_if(f.prompt.shown.begin(), f.prompt.shown.end(),
                                         [](const ScriptedPrompt::Shown &x) { return x.kind != QStringLiteral("progress"); });
        QCOMPARE(asked.kind, QStringLiteral("choose"));
        QCOMPARE(asked.caption, QStringLiteral("訂單已交寄"));
        // S004 was posted a day earlier and is not named: the same order number on another day
        // does not count as a repeat.
        QCOMPARE(asked.text, QStringLiteral("這個檔案有 2 筆訂單的訂單編號，已經是同一天掛號包裹交寄資料的銷貨單編號（可能重複匯入）：\n"
                                            "第 2 行 S001 甲\n第 3 行 S002 乙\n\n要怎麼處理？"));
        QCOMPARE(f.prompt.unscripted, 0);
        // After a cancel nothing is saved, so the 3 seeded postings remain and there is no closing
        // message to compare.
        if (choice < 0) {
            QCOMPARE(f.postings(), postings);
            return;
        }
        QVERIFY(s->save().saved);
        QCOMPARE(f.postings(), postings);
        // Rows left out by choice and rows refused by the conversion share one count and one list,
        // in file order.
        QCOMPARE(f.prompt.lastMessage(), closing);
    }
};
VELDRIN_TEST(TestImportTwice)

#include "test_import_save.moc"
