#include "support/test_main.h"
#include "workspace_fixture.h"

#include "core/address/zip_lookup.h"
#include "core/workspace/postal_code_page.h"
#include "core/workspace/posting_workspace.h"

#include <QTest>

using namespace veldrin;
using namespace veldrin::workspace;
using wstest::Fixture;

class TestPostalCodePage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void batchKeepsAnExistingCodeAndMarksTheRest()
    {
        Fixture f(0);
        Dataset &p = f.dm->cdsPostalStory;
        const QList<std::pair<QString, QString>> rows = {
            {QStringLiteral("台北市中正區重慶南路一段122號"), QString()},
            {QStringLiteral("不知道在哪裡"), QStringLiteral("10491")},
            {QStringLiteral("也不知道"), QString()},
        };
        for (const auto &[address, zip] : rows) {
            p.append();
            p.setValue(QStringLiteral("地址"), address);
            if (!zip.isEmpty())
                p.setValue(QStringLiteral("郵遞區號"), zip);
            p.post();
        }
        PostalCodePage page(*f.dm, f.prompt);
        QStringList asked;
        page.setLookup([&asked](const QString &address, bool interactive) {
            asked << (interactive ? QStringLiteral("i:") : QStringLiteral("q:")) + address;
            return address.startsWith(QStringLiteral("台北市")) ? QStringLiteral("100201") : QString();
        });
        QCOMPARE(page.lookUpAll(), 2);
        QCOMPARE(f.column(QStringLiteral("郵遞區號")), (QStringList{"100201", "10491", "00000"}));
        QVERIFY(asked.first().startsWith(QStringLiteral("q:")));
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where 郵遞區號 = '00000'")).toInt(), 1);

        // One row, asking the user if need be.
        p.last();
        p.setValue(QStringLiteral("地址"), QStringLiteral("台北市信義區"));
        p.post();
        QVERIFY(page.lookUpCurrent());
        QCOMPARE(p.text(QStringLiteral("郵遞區號")), QStringLiteral("100201"));
        QVERIFY(asked.last().startsWith(QStringLiteral("i:")));
    }

    // Writing a code moves a row when the list is sorted by 郵遞區號; the
    // batch still codes every row, in every sort order.
    void batchCodesEveryRowInAnyOrder_data()
    {
        QTest::addColumn<int>("order");
        const QStringList names = PostingWorkspace::sortOrderNames();
        for (int i = 0; i < names.size(); ++i)
            QTest::newRow(qPrintable(names[i])) << i;
    }
    void batchCodesEveryRowInAnyOrder()
    {
        QFETCH(int, order);
        Fixture f(0);
        Dataset &p = f.dm->cdsPostalStory;
        // Codes that sort the other way round from the rows' creation.
        const QStringList codes = {QStringLiteral("950001"), QStringLiteral("830001"), QStringLiteral("600001"),
                                   QStringLiteral("300001"), QStringLiteral("100001")};
        for (int i = 0; i < codes.size(); ++i) {
            p.append();
            p.setValue(QStringLiteral("地址"), QStringLiteral("地址%1").arg(i));
            p.setValue(QStringLiteral("郵件編號"), QStringLiteral("%1").arg(9 - i));
            p.post();
        }
        PostingWorkspace ws(*f.dm, f.prompt);
        QVERIFY(ws.changeSortOrder(order));
        PostalCodePage page(*f.dm, f.prompt);
        page.setLookup([&codes](const QString &address, bool) { return codes.value(address.mid(2).toInt()); });
        QCOMPARE(page.lookUpAll(), codes.size());
        for (int i = 0; i < codes.size(); ++i)
            QCOMPARE(f.dm->db()
                         .scalar(QStringLiteral("select 郵遞區號 from 交寄郵件歷史檔 where 地址 = :a"),
                                 {{QStringLiteral("a"), QStringLiteral("地址%1").arg(i)}})
                         .toString(),
                     codes[i]);
        QCOMPARE(f.prompt.progressSteps, codes.size());
    }

    void queryOfATypedAddress()
    {
        Fixture f(0);
        PostalCodePage page(*f.dm, f.prompt);
        page.setLookup([](const QString &, bool) { return QStringLiteral("110208"); });
        QCOMPARE(page.query(QStringLiteral("  ")), std::nullopt);
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("查詢地址空白!"));
        QCOMPARE(page.query(QStringLiteral("台北市信義區市府路1號")), std::optional<QString>(QStringLiteral("110208")));
    }

    void scopeRowsOfACode()
    {
        Fixture f(0);
        PostalCodePage page(*f.dm, f.prompt);
        Dataset rows;
        page.listScope(rows, QStringLiteral("100"));
        QVERIFY(rows.recordCount() > 10);
        for (int r = 0; r < rows.recordCount(); ++r)
            QVERIFY(rows.valueAt(r, QStringLiteral("ZIPCODE")).toString().startsWith(QStringLiteral("100")));
        page.listScope(rows, QString());
        QCOMPARE(rows.recordCount(), 0);
        page.listScope(rows, QStringLiteral("10%'"));
        QCOMPARE(rows.recordCount(), 0);
    }

    // Rows listed for a typed address: the code's own, or where no row holds
    // the house, the nearest rows of its road with a note.
    void nearestRowsWhereNoRowHoldsTheHouse()
    {
        Fixture f(0);
        PostalCodePage page(*f.dm, f.prompt);
        auto lookup = std::make_shared<address::LookUpZIP33xe4>(f.dm->zipDb());
        page.setLookup([lookup](const QString &a, bool) { return lookup->GetZipCode(a); });
        Dataset rows;
        // without an explanation: the district's rows as before
        QCOMPARE(page.listScopeOf(rows, QStringLiteral("新北市板橋區中山路一段161號之1"), QStringLiteral("220")), QString());
        QVERIFY(rows.recordCount() > 100);
        page.setExplain([lookup](const QString &a) { return lookup->explain(a); });
        const QString uncovered = QStringLiteral("新北市板橋區中山路一段161號之1");
        const QString code = *page.query(uncovered);
        QCOMPARE(code, QStringLiteral("220"));
        QVERIFY(!page.listScopeOf(rows, uncovered, code).isEmpty());
        QVERIFY(rows.recordCount() >= 2 && rows.recordCount() <= 6);
        QStringList scopes;
        for (int r = 0; r < rows.recordCount(); ++r) {
            QCOMPARE(rows.valueAt(r, QStringLiteral("ROAD")).toString(), QStringLiteral("中山路１段"));
            scopes << rows.valueAt(r, QStringLiteral("SCOOP")).toString().simplified();
        }
        QVERIFY(scopes.contains(QStringLiteral("161號")));
        QVERIFY(scopes.contains(QStringLiteral("單 163號至 179號")));
        // a full code: its own rows, no note
        QCOMPARE(page.listScopeOf(rows, QStringLiteral("新北市板橋區中山路一段161號"), QStringLiteral("220242")), QString());
        QVERIFY(rows.recordCount() >= 1);
        for (int r = 0; r < rows.recordCount(); ++r)
            QCOMPARE(rows.valueAt(r, QStringLiteral("ZIPCODE")).toString(), QStringLiteral("220242"));
        // a road not in the table: no nearest rows, the district's
        QCOMPARE(page.listScopeOf(rows, QStringLiteral("新北市板橋區無此路5號"), QStringLiteral("220")), QString());
        QVERIFY(rows.recordCount() > 100);
    }

    void withoutALookupNothingPretends()
    {
        Fixture f(0);
        f.addPosting(QStringLiteral("甲"));
        PostalCodePage page(*f.dm, f.prompt);
        QVERIFY(!page.available());
        QVERIFY(!page.lookUpCurrent());
        QCOMPARE(page.lookUpAll(), 0);
        QCOMPARE(f.column(QStringLiteral("郵遞區號")), QStringList{QString()});
    }
};
VELDRIN_TEST(TestPostalCodePage)

#include "test_postal_code_page.moc"
