#include "support/test_main.h"

#include "core/data/filter_expression.h"
#include "dataset_fixture.h"

#include <QTest>

using namespace veldrin;
using namespace veldrin::test;

namespace {

FieldDef def(const char *name, FieldType t, int size = 0)
{
    FieldDef d;
    d.name = QString::fromUtf8(name);
    d.type = t;
    d.size = size;
    return d;
}

// Rows shaped like the tables the filters of the program run on.
void fill(Dataset &ds)
{
    ds.setFieldDefs({def("id", FieldType::Long), def("郵件代號", FieldType::Text, 2), def("收寄局號", FieldType::Text, 8),
                     def("可用", FieldType::Bool), def("序號", FieldType::Short), def("客戶名稱", FieldType::Text, 100),
                     def("客戶類別", FieldType::Text, 10), def("客戶編號", FieldType::Text, 15),
                     def("交寄日期", FieldType::Date), def("配發日期", FieldType::DateTime),
                     def("是否列印", FieldType::Bool), def("flag", FieldType::Bool), def("Class", FieldType::Long),
                     def("父客戶編號", FieldType::Text, 15), def("郵件名稱", FieldType::Text, 20),
                     def("重量", FieldType::Double)});
    ds.createDataSet();
    struct R {
        int id;
        const char *code, *office;
        QVariant usable;
        int seq;
        const char *name, *category, *customer;
        QDate date;
        QDateTime issued;
        QVariant print, flag;
        int cls;
        const char *parent, *mailName;
        double weight;
    };
    const QDate d5(2024, 3, 5);
    const R rows[] = {
        {1, "78", "100999", true, 0, "王小明", "1", "A0001", d5, QDateTime(d5, QTime(9, 0)), true, false, 32, "A0001", "EMS", 1.5},
        {2, "78", "100999", false, 1, "李大華", "2", "A0002", d5.addDays(-1), QDateTime(d5.addDays(-1), QTime(23, 0)), false, true, 8, "A0001", "快捷郵件", 0.25},
        {3, "78", "100888", true, 3, "王's 100%_商行", "2", "A0012", d5.addDays(1), QDateTime(d5, QTime(0, 0)), true, false, 32, "B0001", "ems", 12},
        {4, "58", "100999", true, 11, "Ann\\Lee", "1", "X12", d5.addDays(26), QDateTime(), QVariant(), QVariant(), 9, "", "掛號包裹", 30},
        {5, "58", "100999", QVariant(), 2, nullptr, "3", "A0100", QDate(), QDateTime(), true, false, 32, nullptr, "國際e小包", 0},
    };
    for (const R &r : rows) {
        ds.append();
        ds.setValue(QStringLiteral("id"), r.id);
        ds.setValue(QStringLiteral("郵件代號"), QString::fromUtf8(r.code));
        ds.setValue(QStringLiteral("收寄局號"), QString::fromUtf8(r.office));
        ds.setValue(QStringLiteral("可用"), r.usable);
        ds.setValue(QStringLiteral("序號"), r.seq);
        ds.setValue(QStringLiteral("客戶名稱"), r.name ? QVariant(QString::fromUtf8(r.name)) : QVariant());
        ds.setValue(QStringLiteral("客戶類別"), QString::fromUtf8(r.category));
        ds.setValue(QStringLiteral("客戶編號"), QString::fromUtf8(r.customer));
        ds.setValue(QStringLiteral("交寄日期"), r.date);
        ds.setValue(QStringLiteral("配發日期"), r.issued);
        ds.setValue(QStringLiteral("是否列印"), r.print);
        ds.setValue(QStringLiteral("flag"), r.flag);
        ds.setValue(QStringLiteral("Class"), r.cls);
        ds.setValue(QStringLiteral("父客戶編號"), r.parent ? QVariant(QString::fromUtf8(r.parent)) : QVariant());
        ds.setValue(QStringLiteral("郵件名稱"), QString::fromUtf8(r.mailName));
        ds.setValue(QStringLiteral("重量"), r.weight);
        ds.post();
    }
    ds.mergeChangeLog();
    ds.first();
}

QList<int> visibleIds(const Dataset &ds)
{
    QList<int> out;
    ds.forEachRow([&](const Record &r) { out << r.integer(QStringLiteral("id")); });
    return out;
}


} // namespace

class TestDatasetFilter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filterTextsOfTheProgram_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<int>>("ids");
        // the texts the forms and the data module build
        QTest::newRow("usable pool") << "郵件代號 = '78' and 收寄局號 = '100999' and 可用 = true" << QList<int>{1};
        QTest::newRow("class row") << "序號 = 3" << QList<int>{3};
        QTest::newRow("name like, closing blank") << "客戶名稱 Like '%王%' " << QList<int>{1, 3};
        QTest::newRow("name like, no blank") << "客戶名稱 Like '%王%'" << QList<int>{1, 3};
        QTest::newRow("code like") << "客戶編號 Like '%A00%'" << QList<int>{1, 2, 3};
        QTest::newRow("category") << "客戶類別 = '2'" << QList<int>{2, 3};
        QTest::newRow("postings of a name") << "客戶名稱 = '李大華'" << QList<int>{2};
        QTest::newRow("sub-addresses") << "父客戶編號 = 'A0001'" << QList<int>{1, 2};
        QTest::newRow("import rows right") << "flag = 'false'" << QList<int>{1, 3, 5};
        QTest::newRow("import rows wrong") << "flag = 'true'" << QList<int>{2};
        QTest::newRow("layout class quoted") << "Class = '32'" << QList<int>{1, 3, 5};
        QTest::newRow("layout class number") << "Class = 32" << QList<int>{1, 3, 5};
        QTest::newRow("print marks") << "是否列印 = true" << QList<int>{1, 3, 5};
        QTest::newRow("print marks false") << "是否列印 = False" << QList<int>{2};
        QTest::newRow("app class") << "序號 >= 2 and 序號 < 11" << QList<int>{3, 5};
        // dates compare as dates whichever way they are written
        QTest::newRow("date slashes") << "交寄日期 >= '2024/03/05'" << QList<int>{1, 3, 4};
        QTest::newRow("date iso") << "交寄日期 = '2024-03-05'" << QList<int>{1};
        QTest::newRow("date range") << "交寄日期 >= '2024/03/01' and 交寄日期 <= '2024/03/31'" << QList<int>{1, 2, 3, 4};
        QTest::newRow("date-time by date") << "配發日期 >= '2024/03/05'" << QList<int>{1, 3};
        QTest::newRow("date-time exact") << "配發日期 = '2024-03-05T09:00:00'" << QList<int>{1};
        // text ignores case
        QTest::newRow("equal ignores case") << "郵件名稱 = 'EMS'" << QList<int>{1, 3};
        QTest::newRow("like ignores case") << "郵件名稱 like 'e%'" << QList<int>{1, 3};
        // the rest of the language
        QTest::newRow("not") << "not 可用 = true" << QList<int>{2, 5};
        QTest::newRow("bool field alone") << "可用" << QList<int>{1, 3, 4};
        QTest::newRow("not bool field") << "not 可用" << QList<int>{2, 5};
        QTest::newRow("parentheses") << "(序號 = 0 or 序號 = 3) and 郵件代號 = '78'" << QList<int>{1, 3};
        QTest::newRow("or binds looser") << "序號 = 0 or 序號 = 3 and 郵件代號 = '58'" << QList<int>{1};
        QTest::newRow("is null") << "客戶名稱 is null" << QList<int>{5};
        QTest::newRow("is not null") << "交寄日期 is not null" << QList<int>{1, 2, 3, 4};
        QTest::newRow("= null") << "可用 = null" << QList<int>{5};
        QTest::newRow("<> counts null as different") << "是否列印 <> true" << QList<int>{2, 4};
        QTest::newRow("in") << "序號 in (1, 3, 99)" << QList<int>{2, 3};
        QTest::newRow("not in") << "郵件代號 not in ('78')" << QList<int>{4, 5};
        QTest::newRow("not like") << "客戶名稱 not like '%王%'" << QList<int>{2, 4, 5};
        QTest::newRow("decimal") << "重量 > 0.5 and 重量 <= 12" << QList<int>{1, 3};
        QTest::newRow("negative") << "序號 > -1" << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("bracket name and keywords in caps") << "[客戶類別] = '1' AND NOT [id] = 4" << QList<int>{1};
        QTest::newRow("text field with number") << "客戶類別 = 3" << QList<int>{5};
        QTest::newRow("empty text") << "  " << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("quote inside") << "客戶名稱 = '王''s 100%_商行'" << QList<int>{3};
        QTest::newRow("backslash kept") << "客戶名稱 like 'Ann\\Lee'" << QList<int>{4};
    }
    void filterTextsOfTheProgram()
    {
        QFETCH(QString, filter);
        QFETCH(QList<int>, ids);
        Dataset ds;
        fill(ds);
        ds.applyFilter(filter);
        QCOMPARE(visibleIds(ds), ids);
        QCOMPARE(ds.recordCount(), ids.size());
        QCOMPARE(ds.recNo(), ids.isEmpty() ? -1 : 0); // the first visible row is current
        ds.setFiltered(false);
        QCOMPARE(ds.recordCount(), 5);
    }

    void typedTextIsSearchedLiterally_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("contains");
        QTest::addColumn<QList<int>>("startsWith");
        QTest::newRow("plain") << "王" << QList<int>{1, 3} << QList<int>{1, 3};
        QTest::newRow("quote") << "王's" << QList<int>{3} << QList<int>{3};
        QTest::newRow("lone quote") << "'" << QList<int>{3} << QList<int>{};
        QTest::newRow("percent") << "100%" << QList<int>{3} << QList<int>{};
        QTest::newRow("percent alone") << "%" << QList<int>{3} << QList<int>{};
        QTest::newRow("underscore") << "%_" << QList<int>{3} << QList<int>{};
        QTest::newRow("underscore alone") << "_" << QList<int>{3} << QList<int>{};
        QTest::newRow("backslash") << "\\" << QList<int>{4} << QList<int>{};
        QTest::newRow("backslash text") << "n\\L" << QList<int>{4} << QList<int>{};
        QTest::newRow("case") << "ann" << QList<int>{4} << QList<int>{4};
        QTest::newRow("nothing") << "" << QList<int>{1, 2, 3, 4} << QList<int>{1, 2, 3, 4};
        QTest::newRow("brackets and dashes") << "[a]-(b)" << QList<int>{} << QList<int>{};
    }
    void typedTextIsSearchedLiterally()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, contains);
        QFETCH(QList<int>, startsWith);
        Dataset ds;
        fill(ds);
        ds.applyFilter(QStringLiteral("客戶名稱 Like ") + Dataset::likeContains(typed) + u' ');
        QCOMPARE(visibleIds(ds), contains);
        ds.applyFilter(QStringLiteral("客戶名稱 like ") + Dataset::likeStartsWith(typed));
        QCOMPARE(visibleIds(ds), startsWith);
        ds.applyFilter(QStringLiteral("客戶名稱 = ") + Dataset::quote(typed));
        QVERIFY(visibleIds(ds).size() <= 1);
    }

    void quoteHelpers()
    {
        QCOMPARE(Dataset::quote(QStringLiteral("王's")), QStringLiteral("'王''s'"));
        QCOMPARE(Dataset::likeContains(QStringLiteral("a%b_c\\d'")), QStringLiteral("'%a\\%b\\_c\\\\d''%'"));
        QCOMPARE(Dataset::likeStartsWith(QStringLiteral("x")), QStringLiteral("'x%'"));
    }

    void badExpressionsAreRefused_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::newRow("open quote") << "客戶名稱 Like '%王"; // what plain concatenation of 王' gives
        QTest::newRow("unknown field") << "不存在 = 1";
        QTest::newRow("number field, word") << "序號 = 'abc'";
        QTest::newRow("bool field, word") << "可用 = 'maybe'";
        QTest::newRow("date field, word") << "交寄日期 >= '昨天'";
        QTest::newRow("missing value") << "序號 =";
        QTest::newRow("missing parenthesis") << "(序號 = 1";
        QTest::newRow("text field alone") << "客戶名稱";
        QTest::newRow("dangling and") << "序號 = 1 and";
        QTest::newRow("like a number") << "客戶名稱 like 3";
        QTest::newRow("stray symbol") << "序號 = 1 ; drop";
        QTest::newRow("two values") << "序號 = 1 2";
    }
    void badExpressionsAreRefused()
    {
        QFETCH(QString, filter);
        Dataset ds;
        fill(ds);
        ds.applyFilter(QStringLiteral("序號 = 3"));
        QVERIFY_THROWS_EXCEPTION(DatasetError, ds.setFilter(filter));
        // the filter in force stays
        QCOMPARE(ds.filter(), QStringLiteral("序號 = 3"));
        QCOMPARE(visibleIds(ds), QList<int>{3});
        // switching on a bad filter fails and leaves it off
        ds.setFiltered(false);
        bool refused = false;
        try {
            ds.setFilter(filter);
            ds.setFiltered(true);
        } catch (const DatasetError &e) {
            refused = true;
            QVERIFY(!e.message().isEmpty());
        }
        QVERIFY(refused);
        QVERIFY(!ds.isFiltered());
        QCOMPARE(ds.recordCount(), 5);
    }

    void filterFollowsPostedRows()
    {
        Dataset ds;
        fill(ds);
        ds.applyFilter(QStringLiteral("是否列印 = true"));
        QCOMPARE(visibleIds(ds), (QList<int>{1, 3, 5}));
        // printing clears the mark: the row leaves the view, the next one is current
        ds.setValue(QStringLiteral("是否列印"), QStringLiteral("False"));
        ds.post();
        QCOMPARE(visibleIds(ds), (QList<int>{3, 5}));
        QCOMPARE(ds.integer(QStringLiteral("id")), 3);
        // a new row that does not match shows until it is posted
        ds.append();
        QCOMPARE(ds.recordCount(), 3);
        ds.setValue(QStringLiteral("id"), 6);
        ds.post();
        QCOMPARE(visibleIds(ds), (QList<int>{3, 5}));
        ds.setFiltered(false);
        QCOMPARE(ds.recordCount(), 6);

        // a predicate works together with the expression
        ds.setFilterFunction([](const Record &r) { return r.integer(QStringLiteral("id")) != 3; });
        ds.setFilter(QStringLiteral("郵件代號 = '78'"));
        ds.setFiltered(true);
        QCOMPARE(visibleIds(ds), (QList<int>{1, 2}));
        ds.setFilterFunction(nullptr);
        QCOMPARE(visibleIds(ds), (QList<int>{1, 2, 3}));
    }

    void likeMatching_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("match");
        QTest::newRow("prefix") << "abc" << "a%" << true;
        QTest::newRow("suffix") << "abc" << "%c" << true;
        QTest::newRow("one") << "abc" << "a_c" << true;
        QTest::newRow("one too few") << "ac" << "a_c" << false;
        QTest::newRow("all") << "" << "%" << true;
        QTest::newRow("empty") << "x" << "" << false;
        QTest::newRow("backtracking") << "aXbXc" << "a%b%c" << true;
        QTest::newRow("backtracking fails") << "aXbXd" << "a%b%c" << false;
        QTest::newRow("escaped percent") << "a%c" << "a\\%c" << true;
        QTest::newRow("escaped percent literal") << "abc" << "a\\%c" << false;
        QTest::newRow("escaped underscore") << "a_c" << "a\\_c" << true;
        QTest::newRow("escaped backslash") << "a\\c" << "a\\\\c" << true;
        QTest::newRow("plain backslash") << "a\\c" << "a\\c" << true;
        QTest::newRow("case") << "ABC" << "abc" << true;
        QTest::newRow("chinese") << "台北市中正區" << "%中正%" << true;
        QTest::newRow("surrogate pair is one char") << QString::fromUtf8("𠀋x") << "_x" << true;
    }
    void likeMatching()
    {
        QFETCH(QString, value);
        QFETCH(QString, pattern);
        QFETCH(bool, match);
        QCOMPARE(FilterExpression::like(value, pattern), match);
    }
};
VELDRIN_TEST(TestDatasetFilter)

#include "test_dataset_filter.moc"
