/*
 * Checks the posting workspace through its core classes, without opening a window. The first half
 * passes mail group and class numbers to GridColumnState and a few free functions and compares the
 * columns, titles, weight texts and panel layout that come back; it uses no fixture. The second
 * half runs PostingWorkspace over the data module of a Fixture built anew in each test, and reads
 * results back from the workspace, the datasets or by SQL. The data module is the shared state: it
 * holds the current class and date, so a test may change it directly and expect the workspace to
 * follow. Create and then activate come before the calls under test, except in the refusal case.
 */
#include "support/test_main.h"
#include "workspace_fixture.h"

#include "core/data/upgrade.h"
#include "core/masterdata/categories.h"
#include "core/workspace/grid_columns.h"
#include "core/workspace/international_panel.h"
#include "core/workspace/posting_commands.h"
#include "core/workspace/posting_workspace.h"

#include <QTest>

using namespace veldrin;
using namespace veldrin::workspace;
using wstest::Fixture;

namespace {
// Walks the column indexes upwards, so the same set of visible columns gives the same string
// whatever order they were shown or hidden in. With 0 and 3 hidden among the first five, the text
// starts "1,2,4".
QString visibleColumns(const GridColumnState &s)
{
    QStringList cols;
    for (int c = 0; c < GridColumnCount; ++c)
        if (s.isVisible(c))
            cols << QString::number(c);
    return cols.join(u',');
}
} // namespace

class TestGridColumns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void activation_data()
    {
        // QFETCH finds a column by this name and expects this type, so a column renamed or retyped
        // here must change in the test function too.
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("klass");
        QTest::addColumn<QString>("visible");
        QTest::addColumn<QString>("weightTitle");
        // 0 hidden always; 11, 22, 27 hidden on activation.
        QTest::newRow("掛號包裹") << 0 << 0 << "1,2,3,4,5,6,7,8,9,10,12,13,14,15,16,17,18,19,23,25,28" << "重量(公斤)";
        // 代收貨款郵件 weighs in grams or kilograms by sub-class: the unit is in each cell.
        QTest::newRow("代收貨款") << 0 << 2 << "1,2,3,4,5,6,7,8,9,10,12,13,14,15,16,17,18,21,24,25,28" << "重量";
        QTest::newRow("普掛函件") << 0 << 3 << "1,2,3,4,5,6,7,8,9,10,12,13,14,15,16,17,18,25,28" << "重量(公克)";
        QTest::newRow("國際包裹") << 1 << 7 << "1,2,3,4,5,6,7,8,9,10,12,13,14,15,16,17,18,20,25,26,28" << "重量(公斤)";
        // Column 26 is absent for class 9 right after activation, yet tabs_data expects it once
        // the All view is selected for the same class. The two paths give different columns, so
        // one list cannot stand in for the other.
        QTest::newRow("兩岸速遞") << 1 << 9 << "1,2,3,4,5,6,7,8,9,10,12,13,14,15,16,17,18,20,25,28" << "重量(公斤)";
        QTest::newRow("兩岸小包") << 1 << 10 << "1,2,3,4,5,6,7,8,9,10,12,13,14,15,16,17,18,25,28" << "重量(公斤)";
        QTest::newRow("國際e小包") << 1 << 11 << "1,2,3,4,5,6,7,8,9,10,12,13,14,15,16,17,18,25,26,28" << "重量(公斤)";
    }
    void activation()
    {
        QFETCH(int, group);
        QFETCH(int, klass);
        QFETCH(QString, visible);
        QFETCH(QString, weightTitle);
        GridColumnState s;
        s.selectTab(ColumnTab::Address, group, klass); // activation starts afresh whatever the strip showed
        s.activate(group, klass);
        QCOMPARE(visibleColumns(s), visible);
        QCOMPARE(s.titles[ColWeight], weightTitle);
        QCOMPARE(s.tab, ColumnTab::All);
        // Group 0 offers seven classes and group 1 five, together the twelve that the class box
        // test expects.
        QCOMPARE(s.classPickList.size(), group == 0 ? 7 : 5);
    }

    // One unit per cell for 代收貨款郵件, the number alone elsewhere.
    void weightCells_data()
    {
        // For class 2 the sub-class decides the unit: 0 to 2 give grams, 3 and 4 kilograms. The
        // box label names a unit for every class, while the cell does so for class 2 alone.
        QTest::addColumn<int>("klass");
        QTest::addColumn<int>("sub");
        QTest::addColumn<QVariant>("weight");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("box");
        QTest::newRow("cod letter") << 2 << 0 << QVariant(150.0) << "150 公克" << "重量(公克)：";
        QTest::newRow("cod prompt letter") << 2 << 1 << QVariant(20) << "20 公克" << "重量(公克)：";
        QTest::newRow("cod small packet") << 2 << 2 << QVariant(980.5) << "980.5 公克" << "重量(公克)：";
        QTest::newRow("cod parcel") << 2 << 3 << QVariant(1.5) << "1.5 公斤" << "重量(公斤)：";
        // A weight of zero is still a weight and prints as "0 公斤"; only the null QVariant of the
        // next row leaves the cell empty, without even a unit.
        QTest::newRow("cod express") << 2 << 4 << QVariant(0) << "0 公斤" << "重量(公斤)：";
        QTest::newRow("cod none") << 2 << 0 << QVariant() << "" << "重量(公克)：";
        QTest::newRow("parcel") << 0 << 0 << QVariant(1.5) << "1.5" << "重量(公斤)：";
        QTest::newRow("letter") << 3 << 0 << QVariant(150) << "150" << "重量(公克)：";
    }
    void weightCells()
    {
        QFETCH(int, klass);
        QFETCH(int, sub);
        QFETCH(QVariant, weight);
        QFETCH(QString, cell);
        QFETCH(QString, box);
        QCOMPARE(weightCellText(klass, sub, weight), cell);
        QCOMPARE(weightBoxLabel(klass, sub), box);
    }

    // The tab numbers are ColumnTab values: 0 all, 1 address, 2 fees. Column 1 stays in every
    // view, and column 22, hidden on activation, appears in each fee view.
    void tabs_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("klass");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("visible");
        QTest::newRow("代收 地址") << 0 << 2 << 1 << "1,15,16";
        QTest::newRow("代收 資費") << 0 << 2 << 2 << "1,21,22,24,25";
        QTest::newRow("包裹 資費") << 0 << 0 << 2 << "1,19,22,23,25";
        QTest::newRow("函件 資費") << 0 << 5 << 2 << "1,22,25";
        QTest::newRow("國際快捷 全部") << 1 << 8 << 0 << "1,2,3,4,5,6,7,8,9,10,12,13,14,15,16,17,18,20,25,28";
        QTest::newRow("兩岸速遞 全部") << 1 << 9 << 0 << "1,2,3,4,5,6,7,8,9,10,12,13,14,15,16,17,18,20,25,26,28";
        QTest::newRow("兩岸小包 資費") << 1 << 10 << 2 << "1,22,25";
        QTest::newRow("國際包裹 資費") << 1 << 7 << 2 << "1,20,22,25";
    }
    void tabs()
    {
        QFETCH(int, group);
        QFETCH(int, klass);
        QFETCH(int, tab);
        QFETCH(QString, visible);
        GridColumnState s;
        // Activation comes first because selectTab is tested as a change to a grid already in use;
        // the rows with tab 0 therefore select the view that is showing and may still gain a
        // column.
        s.activate(group, klass);
        s.selectTab(static_cast<ColumnTab>(tab), group, klass);
        QCOMPARE(visibleColumns(s), visible);
    }

    // One column serves two meanings: its title depends on the view as well as the class. Going
    // back to All must restore the first title, or the address view's wording would stay over the
    // destination country.
    void internationalParcelCountryTitles()
    {
        GridColumnState s;
        s.activate(1, 7);
        QCOMPARE(s.titles[ColCountry], QStringLiteral("寄達地國名"));
        s.selectTab(ColumnTab::Address, 1, 7);
        QVERIFY(s.isVisible(ColCountry));
        QCOMPARE(s.titles[ColCountry], QStringLiteral("商品原寄國"));
        s.selectTab(ColumnTab::All, 1, 7);
        QCOMPARE(s.titles[ColCountry], QStringLiteral("寄達地國名"));
        // No activation for class 9 happens here, so the title has to follow the class passed to
        // selectTab, not the class the state was activated with.
        s.selectTab(ColumnTab::Address, 1, 9);
        QCOMPARE(s.titles[ColCountry], QStringLiteral("原產地"));
    }

    void internationalPanel_data()
    {
        QTest::addColumn<int>("klass");
        QTest::addColumn<bool>("newForm");
        QTest::addColumn<int>("transport");
        QTest::addColumn<QString>("firstBox");
        QTest::addColumn<bool>("country");
        QTest::addColumn<bool>("insured");
        QTest::newRow("國際包裹") << 7 << true << 3 << "文件" << true << true;
        // This row and the next differ only in the form flag, and only the insured value changes
        // with it: class 9 has that box on the new form and not on the old one.
        QTest::newRow("兩岸速遞 new form") << 9 << true << 2 << "" << false << true;
        QTest::newRow("兩岸速遞 old form") << 9 << false << 2 << "" << false << false;
        QTest::newRow("兩岸小包") << 10 << true << 0 << "Gift 禮品" << false << false;
        QTest::newRow("國際e小包") << 11 << true << 0 << "文件" << true << false;
    }
    void internationalPanel()
    {
        QFETCH(int, klass);
        QFETCH(bool, newForm);
        QFETCH(int, transport);
        QFETCH(QString, firstBox);
        QFETCH(bool, country);
        QFETCH(bool, insured);
        const InternationalPanelView v = internationalPanelView(klass, newForm);
        QCOMPARE(v.transport.size(), transport);
        // A hidden first box counts as an empty caption, so the data rows can express "not shown"
        // without a column of their own.
        QCOMPARE(v.kinds[0].visible ? v.kinds[0].caption : QString(), firstBox);
        QCOMPARE(v.countryEdit, country);
        QCOMPARE(v.insuredValue, insured);
    }
};
VELDRIN_TEST(TestGridColumns)

class TestWorkspaceFrame : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls init before each test function, so the server check is made for every test and
    // not once for the class.
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void classBoxListsFlaggedClassesAndTheCurrentOne()
    {
        Fixture f(2);
        PostingWorkspace ws(*f.dm, f.prompt);
        ws.create();
        ws.activate();
        ClassBox box = ws.classBox();
        QCOMPARE(box.items.size(), 12);
        QCOMPARE(box.items.value(box.current), QStringLiteral("代收貨款郵件"));

        // No flag set: the box still lists and shows the class in use, and only it.
        Dataset &set = f.dm->cdsdefaultSet;
        // The flag fields count from F1 to F12, while MailClassIndex counts from zero.
        for (int i = 1; i <= 12; ++i)
            set.setValue(QStringLiteral("F%1").arg(i), false);
        // setValue leaves the record in edit state; post completes the change before the box is
        // asked for again. The box is a returned value, so the earlier one does not follow the
        // flags.
        set.post();
        box = ws.classBox();
        QCOMPARE(box.items, QStringList{QStringLiteral("代收貨款郵件")});
        QCOMPARE(box.current, 0);
        QCOMPARE(ws.caption(), QStringLiteral("代收貨款郵件"));
    }

    void switchingClassLoadsItsPostingsAndDefaults()
    {
        Fixture f(0);
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"));
        PostingWorkspace ws(*f.dm, f.prompt);
        ws.create();
        ws.activate();
        f.addPosting(QStringLiteral("包裹客戶"));
        QVERIFY(ws.switchClass(QStringLiteral("快捷郵件")));
        QCOMPARE(f.dm->MailClassIndex, 1);
        QCOMPARE(f.dm->MailClassCode, QStringLiteral("58"));
        QCOMPARE(f.dm->MailGroup, 0);
        // The posting just added belongs to the parcel class, so the list must be empty after the
        // switch.
        QCOMPARE(f.dm->cdsPostalStory.recordCount(), 0);
        // Nothing is filled in between append and post: the class code and index checked next can
        // only come from the defaults of the class switched to.
        f.dm->cdsPostalStory.append();
        f.dm->cdsPostalStory.post();
        QCOMPARE(f.dm->cdsPostalStory.text(QStringLiteral("種類代號")), QStringLiteral("58"));
        QCOMPARE(f.dm->cdsPostalStory.integer(QStringLiteral("郵件種類大")), 1);

        // A name that is no class keeps the class, an empty one never picks a hidden class.
        QVERIFY(ws.switchClass(QStringLiteral("Word 信封")));
        // switchClass returns true even though nothing changed, so its result does not tell
        // whether a name was recognised.
        QCOMPARE(f.dm->MailClassIndex, 1);
        QVERIFY(ws.switchClass(QString()));
        QCOMPARE(f.dm->MailClassIndex, 1);
        QCOMPARE(f.dm->MailGroup, 0);

        QVERIFY(ws.switchClass(QStringLiteral("國際包裹")));
        QCOMPARE(f.dm->MailGroup, 1);
        QVERIFY(ws.columns().isVisible(ColCountry));
        QCOMPARE(ws.editPanel(), EditPanel::International);
        // Only the edit page has a panel: pageChanged returns the one for the current class there,
        // and None for today's page.
        QCOMPARE(ws.pageChanged(Page::Edit), EditPanel::International);
        QCOMPARE(ws.pageChanged(Page::Today), EditPanel::None);
    }

    void dateChangeSavesFirst()
    {
        Fixture f(0);
        PostingWorkspace ws(*f.dm, f.prompt);
        ws.create();
        ws.activate();
        const QDate other(2024, 3, 6);
        f.addPosting(QStringLiteral("今天的客戶"));
        f.addPosting(QStringLiteral("明天的客戶"), {}, other);
        // Reloads the list for the current date, so the posting stored under the other date drops
        // out and one remains.
        f.dm->LoadPostings(0);
        QCOMPARE(f.dm->cdsPostalStory.recordCount(), 1);
        // Left unposted on purpose: changeDate has to save this edit before it loads the other
        // day, or the remark would be lost.
        f.dm->cdsPostalStory.setValue(QStringLiteral("備註"), QStringLiteral("改過"));
        QVERIFY(f.dm->cdsPostalStory.isEditing());

        QVERIFY(ws.changeDate(other));
        QCOMPARE(f.dm->PostingDate, other);
        QCOMPARE(f.column(QStringLiteral("客戶名稱")), QStringList{QStringLiteral("明天的客戶")});
        // Read by SQL because the dataset now holds the other day's postings; this shows the
        // remark reached the table.
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 備註 from 交寄郵件歷史檔 where 客戶名稱 = '今天的客戶'")).toString(),
                 QStringLiteral("改過"));
    }

    void senderChangeShowsThatSendersPostings()
    {
        Fixture f(0);
        f.dm->db().exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 原寄局號) values ('A02', '第二公司', '200111')"));
        // The insert went past the dataset, which has to be refreshed before the workspace can
        // list the second sender.
        f.dm->cdsSender.refresh();
        PostingWorkspace ws(*f.dm, f.prompt);
        ws.create();
        ws.activate();
        f.addPosting(QStringLiteral("A01 的客戶"));
        QCOMPARE(ws.senders().size(), 2);
        QVERIFY(ws.changeSender(QStringLiteral("A02")));
        QCOMPARE(ws.currentSender(), QStringLiteral("A02"));
        QCOMPARE(f.dm->cdsPostalStory.recordCount(), 0);
        // Going back shows that the posting was only filtered out while the other sender was
        // chosen, not removed or moved.
        QVERIFY(ws.changeSender(QStringLiteral("A01")));
        QCOMPARE(f.dm->cdsPostalStory.recordCount(), 1);
    }

    void sortOrder()
    {
        Fixture f(0);
        PostingWorkspace ws(*f.dm, f.prompt);
        ws.create();
        ws.activate();
        Dataset &p = f.dm->cdsPostalStory;
        // The codes are entered out of order so that both results can be told apart: order 2 gives
        // 100, 200, 300 and order 0 returns to the order of entry, 300, 100, 200.
        for (const char *zip : {"300", "100", "200"}) {
            p.append();
            p.setValue(QStringLiteral("郵遞區號"), QString::fromLatin1(zip));
            p.post();
        }
        QVERIFY(ws.changeSortOrder(2));
        QCOMPARE(f.column(QStringLiteral("郵遞區號")), (QStringList{"100", "200", "300"}));
        QVERIFY(ws.changeSortOrder(0));
        QCOMPARE(f.column(QStringLiteral("郵遞區號")), (QStringList{"300", "100", "200"}));
    }

    void checkBoxesAppearWithTheFirstPosting()
    {
        Fixture f(0);
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"));
        PostingWorkspace ws(*f.dm, f.prompt);
        ws.create();
        ws.activate();
        QVERIFY(!ws.showPrintCheckBoxes());
        PostingCommands cmds(*f.dm, f.prompt);
        QVERIFY(f.dm->cdsCustomer.locate(QStringLiteral("客戶編號"), {QStringLiteral("A0001")}));
        // The commands object and the workspace know each other only through the data module, so
        // the check boxes must appear from the state of the postings, with no call to the
        // workspace. The result is the number of postings added.
        QCOMPARE(cmds.addSelected({f.dm->cdsCustomer.bookmark()}), 1);
        QVERIFY(ws.showPrintCheckBoxes());
        QVERIFY(f.dm->cdsPostalStory.boolean(QStringLiteral("是否列印")));
    }

    void historyPageFilters()
    {
        Fixture f(0);
        f.dm->db().exec(QStringLiteral("insert into 收件人類別 (客戶類別) values ('批發')"));
        f.dm->cdsCustomerClass.refresh();
        const QString classNo = f.dm->cdsCustomerClass.text(QStringLiteral("ClassNO"));
        // This recipient carries the category's number and the next one its name. Both must be
        // found under 批發 after the upgrade, which gives the count of 2 below; without it the
        // filter by name would miss the first.
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"), {}, {}, classNo);
        f.addRecipient(QStringLiteral("A0002"), QStringLiteral("李大華"), {}, {}, QStringLiteral("批發"));
        f.addRecipient(QStringLiteral("A0003"), QStringLiteral("50%' 折扣"));
        // An older pick list stored the category's number; the upgrade stores the name.
        storeCategoryNames(f.dm->db());
        f.dm->cdsCustomer.refresh();
        PostingWorkspace ws(*f.dm, f.prompt);
        ws.create();
        ws.activate();
        QCOMPARE(ws.categoryItems(), (QStringList{QStringLiteral("全部"), QStringLiteral("批發")}));
        ws.historyCategory(QStringLiteral("批發"));
        QCOMPARE(f.dm->cdsCustomer.recordCount(), 2);
        ws.historyCategory(QStringLiteral("全部"));
        QCOMPARE(f.dm->cdsCustomer.recordCount(), 3);
        // A per cent sign and a quote both have a meaning in SQL, yet the filter must find the one
        // recipient whose name contains them as typed.
        ws.historyName(QStringLiteral("%'"));
        QCOMPARE(f.dm->cdsCustomer.recordCount(), 1);
        QCOMPARE(f.dm->cdsCustomer.text(QStringLiteral("客戶名稱")), QStringLiteral("50%' 折扣"));

        f.dm->db().exec(QStringLiteral("insert into 交寄郵件歷史檔 (客戶編號, 客戶名稱, 交寄日期) values ('A0003', 'x', '2023-01-02')"));
        // The name filter has left A0003 as the only recipient, and the history list is expected
        // to hold the single row inserted for that number. Entering the page also sets
        // HistoryPage, and leaving it clears the flag.
        ws.pageChanged(Page::History);
        QVERIFY(f.dm->HistoryPage);
        QCOMPARE(f.dm->cdsPostalStory1.recordCount(), 1);
        ws.pageChanged(Page::Today);
        QVERIFY(!f.dm->HistoryPage);
    }

    void closeSavesAndForgetsTheBoxChoice()
    {
        Fixture f(0);
        PostingWorkspace ws(*f.dm, f.prompt);
        ws.create();
        ws.activate();
        QVERIFY(ws.switchClass(QStringLiteral("快捷郵件")));
        f.dm->cdsPostalStory.append();
        f.dm->cdsPostalStory.setValue(QStringLiteral("客戶名稱"), QStringLiteral("未存"));
        // The appended posting has not been posted, so the stored count of 1 shows that close
        // saves it.
        ws.close();
        QCOMPARE(f.storedPostings(), 1);
        // The data module is changed behind the closed workspace. The box must show this class and
        // not the 快捷郵件 chosen earlier through switchClass.
        f.dm->MailClassIndex = 5; // the main menu picks another class
        f.dm->MailClassName = QStringLiteral("限掛函件");
        QCOMPARE(ws.classBox().text, QStringLiteral("限掛函件"));
    }

    void queryOnlyUserIsRefused()
    {
        Fixture f(0);
        // The right is taken away before the workspace exists, and neither create nor activate is
        // called, so insertPosting must refuse without relying on them: it returns false and shows
        // the message.
        f.dm->EditRight = 0;
        PostingWorkspace ws(*f.dm, f.prompt);
        QVERIFY(!ws.insertPosting());
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("您只有查詢的權限，無法修改交寄資料!"));
        QCOMPARE(f.prompt.shown.back().caption, QStringLiteral("請注意!"));
    }
};
VELDRIN_TEST(TestWorkspaceFrame)

#include "test_workspace_frame.moc"
