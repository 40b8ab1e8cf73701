/*
 * Checks how posting rows get, keep or lose their postal code, through the batch page, the
 * typed-address query, field entry and copying down. Each test builds its own Fixture, fills
 * cdsPostalStory, and gives the object under test a lookup: a lambda with fixed answers where only
 * the page's behaviour matters, the real table where the codes themselves matter. Results are
 * compared in the dataset and often again in the database, so a value that was set but not stored
 * is noticed. Installing the lookup comes before the call that needs it, since without one no code
 * is found.
 */
#include "support/test_main.h"
#include "workspace_fixture.h"

#include "core/address/zip_lookup.h"
#include "core/workspace/postal_code_page.h"
#include "core/workspace/posting_fields.h"
#include "core/workspace/record_operations.h"
#include "core/workspace/posting_workspace.h"

#include <QTest>

using namespace veldrin;
using namespace veldrin::workspace;
using wstest::Fixture;

class TestPostalCodePage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt calls init before each test function and each data row, so without a server each is
    // skipped instead of failing.
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void batchKeepsAnExistingCodeAndMarksTheRest()
    {
        Fixture f(0);
        Dataset &p = f.dm->cdsPostalStory;
        // One row per outcome: the lookup finds the first, the second already has a code, and the
        // third is neither coded nor found.
        const QList<std::pair<QString, QString>> rows = {
            {QStringLiteral("台北市中正區重慶南路一段122號"), QString()},
            {QStringLiteral("不知道在哪裡"), QStringLiteral("10491")},
            {QStringLiteral("也不知道"), QString()},
        };
        for (const auto &[address, zip] : rows) {
            p.append();
            p.setValue(QStringLiteral("地址"), address);
            // A row without a code leaves the field untouched after append, so the batch meets it
            // as a new posting would have it.
            if (!zip.isEmpty())
                p.setValue(QStringLiteral("郵遞區號"), zip);
            p.post();
        }
        PostalCodePage page(*f.dm, f.prompt);
        QStringList asked;
        // The prefix records whether the page allowed questions to the user, i: for interactive
        // and q: for quiet. The list is captured by reference and must outlive the lookups.
        page.setLookup([&asked](const QString &address, bool interactive) {
            asked << (interactive ? QStringLiteral("i:") : QStringLiteral("q:")) + address;
            return address.startsWith(QStringLiteral("台北市")) ? QStringLiteral("100201") : QString();
        });
        // The count covers rows that were written to, not codes found: the first row gets 100201
        // and the third the placeholder 00000, which makes 2. The row with 10491 is left alone and
        // not counted.
        QCOMPARE(page.lookUpAll(), 2);
        QCOMPARE(f.column(QStringLiteral("郵遞區號")), (QStringList{"100201", "10491", "00000"}));
        QVERIFY(asked.first().startsWith(QStringLiteral("q:")));
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where 郵遞區號 = '00000'")).toInt(), 1);

        // One row, asking the user if need be.
        p.last();
        // This row holds 00000 from the batch. The new address matches the stub, so the single
        // lookup must replace the placeholder, unlike the batch, which skipped a row with a real
        // code.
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
        // changeSortOrder takes the index into this list, so a sort order added there is tested
        // here without a change.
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
            // The numbers run 9, 8, 7, 6, 5 while the codes fall from 950001 to 100001, so sorting
            // by either one reverses the order of creation.
            p.setValue(QStringLiteral("郵件編號"), QStringLiteral("%1").arg(9 - i));
            p.post();
        }
        PostingWorkspace ws(*f.dm, f.prompt);
        // The order is set before the batch runs, so that rows can move under the loop while it
        // writes.
        QVERIFY(ws.changeSortOrder(order));
        PostalCodePage page(*f.dm, f.prompt);
        // Dropping the two characters of 地址 leaves the row's index: 地址3 gives 3 and so 300001. A
        // code written to the wrong row would therefore show.
        page.setLookup([&codes](const QString &address, bool) { return codes.value(address.mid(2).toInt()); });
        QCOMPARE(page.lookUpAll(), codes.size());
        // Rows are found by address, since their position in the dataset depends on the sort order
        // under test.
        for (int i = 0; i < codes.size(); ++i)
            QCOMPARE(f.dm->db()
                         .scalar(QStringLiteral("select 郵遞區號 from 交寄郵件歷史檔 where 地址 = :a"),
                                 {{QStringLiteral("a"), QStringLiteral("地址%1").arg(i)}})
                         .toString(),
                     codes[i]);
        // Five rows give five progress steps, so no row is visited twice after moving.
        QCOMPARE(f.prompt.progressSteps, codes.size());
    }

    void queryOfATypedAddress()
    {
        Fixture f(0);
        PostalCodePage page(*f.dm, f.prompt);
        // The stub answers whatever it is asked, so the refusal of a blank address can only come
        // from the page.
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
        // Three digits list every scope whose code starts with them, here more than ten rows.
        QVERIFY(rows.recordCount() > 10);
        for (int r = 0; r < rows.recordCount(); ++r)
            QVERIFY(rows.valueAt(r, QStringLiteral("ZIPCODE")).toString().startsWith(QStringLiteral("100")));
        // The list still holds the rows of 100 here. An empty code must clear it, not match the
        // whole table.
        page.listScope(rows, QString());
        QCOMPARE(rows.recordCount(), 0);
        // Codes starting with 10 exist, so an empty result shows that the percent sign is no
        // wildcard and that the quote does not break the query.
        page.listScope(rows, QStringLiteral("10%'"));
        QCOMPARE(rows.recordCount(), 0);
    }

    // Rows listed for a typed address: the code's own, or where no row holds
    // the house, the nearest rows of its road with a note.
    void nearestRowsWhereNoRowHoldsTheHouse()
    {
        Fixture f(0);
        PostalCodePage page(*f.dm, f.prompt);
        // Both lambdas hold the shared pointer, so the lookup lives as long as the page may call
        // either of them.
        auto lookup = std::make_shared<address::LookUpZIP33xe4>(f.dm->zipDb());
        page.setLookup([lookup](const QString &a, bool) { return lookup->GetZipCode(a); });
        Dataset rows;
        // without an explanation: the district's rows as before
        QCOMPARE(page.listScopeOf(rows, QStringLiteral("新北市板橋區中山路一段161號之1"), QStringLiteral("220")), QString());
        QVERIFY(rows.recordCount() > 100);
        page.setExplain([lookup](const QString &a) { return lookup->explain(a); });
        const QString uncovered = QStringLiteral("新北市板橋區中山路一段161號之1");
        // The address is not blank, so the optional holds a value. The code is only the district's
        // three digits because no row covers 161號之1.
        const QString code = *page.query(uncovered);
        QCOMPARE(code, QStringLiteral("220"));
        QVERIFY(!page.listScopeOf(rows, uncovered, code).isEmpty());
        QVERIFY(rows.recordCount() >= 2 && rows.recordCount() <= 6);
        QStringList scopes;
        for (int r = 0; r < rows.recordCount(); ++r) {
            // The table writes the section with a full-width digit, 中山路１段, where the typed address
            // has 一段.
            QCOMPARE(rows.valueAt(r, QStringLiteral("ROAD")).toString(), QStringLiteral("中山路１段"));
            // SCOOP may hold padding between its parts; simplified reduces each run of blanks to
            // one, so the texts below can be compared.
            scopes << rows.valueAt(r, QStringLiteral("SCOOP")).toString().simplified();
        }
        // The neighbours on both sides must be listed: 161號 just below the house and the odd
        // numbers 163 to 179 just above it.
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
        // The field stays empty. The placeholder 00000 is for an address that was looked up and
        // not found, not for a missing lookup.
        QCOMPARE(f.column(QStringLiteral("郵遞區號")), QStringList{QString()});
    }

    // A changed address never keeps the code of the old one: it gets the
    // lookup's code, or is flagged (read from the stored code, so the flag
    // holds after a reload) when the lookup gives three digits or nothing.
    void changedAddressGetsItsCodeAgain_data()
    {
        QTest::addColumn<int>("klass");
        QTest::addColumn<bool>("withLookup");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("code");    // stored afterwards
        QTest::addColumn<bool>("flagged");
        QTest::newRow("full code") << 0 << true << "台北市信義區市府路1號" << "110204" << false;
        QTest::newRow("three digits") << 0 << true << "台北市信義區" << "110" << true;
        QTest::newRow("not found") << 3 << true << "不知道在哪裡" << "" << true;
        // The entered address equals the stored one, so nothing changes and 806611 stays.
        QTest::newRow("the same address keeps a typed code") << 0 << true << "高雄市鳳山區光復路二段132號" << "806611" << false;
        // Without a lookup the old code is still removed, because it belongs to the former
        // address.
        QTest::newRow("no lookup installed") << 0 << false << "台北市信義區市府路1號" << "" << true;
        QTest::newRow("international keeps its code") << 7 << true << "1600 Pennsylvania Ave, Washington" << "806611" << false;
    }
    void changedAddressGetsItsCodeAgain()
    {
        QFETCH(int, klass);
        QFETCH(bool, withLookup);
        QFETCH(QString, address);
        QFETCH(QString, code);
        QFETCH(bool, flagged);
        Fixture f(klass);
        Dataset &p = f.dm->cdsPostalStory;
        p.append();
        p.setValue(QStringLiteral("客戶名稱"), QStringLiteral("甲"));
        p.setValue(QStringLiteral("地址"), QStringLiteral("高雄市鳳山區光復路二段132號"));
        p.setValue(QStringLiteral("郵遞區號"), QStringLiteral("806611"));
        p.post();
        PostingFields fields(*f.dm, f.prompt);
        QStringList notes;
        fields.notice = [&notes](const QString &n) { notes << n; };
        if (withLookup)
            fields.setLookup(postalCodeLookup(*f.dm));
        // Going through enter, not setValue on the dataset, is what makes the code follow the
        // address.
        QVERIFY(fields.enter(QStringLiteral("地址"), address));
        QCOMPARE(p.text(QStringLiteral("地址")), address);
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 郵遞區號 from 交寄郵件歷史檔")).toString(), code);
        f.dm->LoadPostings(0);
        QCOMPARE(postalCodeToCheck(klass, p.text(QStringLiteral("郵遞區號"))), flagged);
        PostingWorkspace ws(*f.dm, f.prompt);
        QCOMPARE(ws.sums().postalCodesToCheck, flagged ? 1 : 0);
        // One notice comes for each changed address in a class below 7, even when a full code was
        // found. An unchanged address and class 7 give none.
        QCOMPARE(notes.size(), klass < 7 && address != QStringLiteral("高雄市鳳山區光復路二段132號") ? 1 : 0);
        // The flagged cases all have a changed address and a class below 7, so the list has a
        // first entry here.
        if (flagged)
            QVERIFY(notes.first().contains(QStringLiteral("已標示")) || notes.first().contains(QStringLiteral("尚未安裝")));
        QCOMPARE(f.prompt.shown.size(), size_t(0)); // no box: the row is flagged instead
    }

    // A typed postal code is 3, 5 or 6 digits of a known district; a refused
    // one says why and leaves the stored code alone.
    void typedPostalCodeIsChecked_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal"); // empty: stored
        QTest::newRow("3+3") << "110204" << "";
        QTest::newRow("district") << "110" << "";
        QTest::newRow("3+2") << "11020" << "";
        QTest::newRow("emptied") << "" << "";
        QTest::newRow("letters") << "ZZ" << "郵遞區號「ZZ」不正確：郵遞區號是 3、5 或 6 碼數字";
        QTest::newRow("four digits") << "1102" << "郵遞區號「1102」不正確：郵遞區號是 3、5 或 6 碼數字";
        // The batch itself writes 00000 for an address it cannot find, but a user may not type it.
        QTest::newRow("zeros") << "00000" << "郵遞區號「00000」不正確：不能全是 0";
        // Six digits pass the length rule, so this case reaches the check of the district.
        QTest::newRow("unknown district") << "999123" << "郵遞區號「999123」不正確：前三碼 999 不是已知的郵遞區號";
    }
    void typedPostalCodeIsChecked()
    {
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        Fixture f(0);
        Dataset &p = f.dm->cdsPostalStory;
        p.append();
        p.setValue(QStringLiteral("郵遞區號"), QStringLiteral("806611"));
        p.post();
        PostingFields fields(*f.dm, f.prompt);
        // problem gives the reason without storing anything; enter applies the same rule and then
        // stores the code or refuses it.
        QCOMPARE(fields.problem(QStringLiteral("郵遞區號"), typed), refusal);
        QCOMPARE(fields.enter(QStringLiteral("郵遞區號"), typed), refusal.isEmpty());
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 郵遞區號 from 交寄郵件歷史檔")).toString(),
                 refusal.isEmpty() ? typed : QStringLiteral("806611"));
        QCOMPARE(f.prompt.lastMessage(), refusal);
        QCOMPARE(fields.lastRefusal(), refusal);
    }

    // 重抄 of 地址 gives every row below the code of the copied address.
    void copiedAddressBringsItsCode()
    {
        Fixture f(0);
        Dataset &p = f.dm->cdsPostalStory;
        // The last row starts with a different code, so the copy has to replace differing codes as
        // well as equal ones.
        for (const char *zip : {"806611", "806611", "100"}) {
            p.append();
            p.setValue(QStringLiteral("地址"), QStringLiteral("高雄市鳳山區光復路二段132號"));
            p.setValue(QStringLiteral("郵遞區號"), QString::fromUtf8(zip));
            p.post();
        }
        p.first();
        PostingFields fields(*f.dm, f.prompt);
        fields.setLookup(postalCodeLookup(*f.dm));
        // This gives the first row 110204, the code that the copy must then bring to the rows
        // below.
        QVERIFY(fields.enter(QStringLiteral("地址"), QStringLiteral("台北市信義區市府路1號")));
        RecordOperations ops(*f.dm, f.prompt);
        ops.setLookup(postalCodeLookup(*f.dm));
        // Three rows exist in all, so the count includes the row copied from.
        QCOMPARE(ops.copyDown(QStringLiteral("地址")), 3);
        QCOMPARE(f.column(QStringLiteral("郵遞區號")), (QStringList{"110204", "110204", "110204"}));
        QCOMPARE(f.prompt.shown.size(), size_t(0));
    }
};
VELDRIN_TEST(TestPostalCodePage)

#include "test_postal_code_page.moc"
