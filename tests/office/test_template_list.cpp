// The template list's commands: "修改套表" opens a template writable and
// flags its row, "儲存套表" protects the flagged files again, names with a
// path are refused, and 報表格式 is shown as its labels-per-page text.
#include "support/test_main.h"

#include "data/dm_fixture.h"

#include "core/data/data_module.h"
#include "core/data/dataset_model.h"
#include "core/data/text_form_model.h"
#include "core/office/merge_labels.h"
#include "core/office/template_list.h"
#include "core/print/dispatch/dm_print_source.h"
#include "core/print/dispatch/print_modes.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace veldrin;
using namespace veldrin::office;

namespace {
const QString kName = QStringLiteral("報表名稱");
const QString kChanged = QStringLiteral("是否已更新");

bool writable(const QString &path)
{
    return QFile::permissions(path) & QFile::WriteOwner;
}

int flaggedInDatabase(const Dm &dm)
{
    return dm.db().scalar(QStringLiteral("select count(*) from 信封套表 where 是否已更新 = 1")).toInt();
}
} // namespace

class TestTemplateList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // 修改套表 on two rows, then 儲存套表: exactly the flagged files become
    // read-only again and every flag is cleared in the database.
    void editThenSaveProtectsFlaggedFiles()
    {
        test::DmFixture f;
        Dm &dm = *f.dm;
        Dataset &ds = dm.cds信封套表;
        QCOMPARE(refreshTemplateList(dm).size(), 3);
        const QString folder = templateFolder(dm.DatabaseFolder);
        auto pathOf = [&](int row) { return QDir(folder).filePath(ds.valueAt(row, kName).toString()); };
        for (int row = 0; row < 3; ++row)
            QVERIFY(QFile::setPermissions(pathOf(row), QFile::ReadOwner | QFile::ReadUser));
        // A file the user made writable by hand is none of 儲存套表's business.
        QVERIFY(QFile::setPermissions(pathOf(2), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser));

        QStringList opened;
        for (int row : {0, 1}) {
            QVERIFY(ds.moveTo(row));
            QVERIFY(editTemplate(dm, f.prompt, [&](const QString &p) {
                opened << p;
                return writable(p); // the program gets the file writable
            }));
            QVERIFY(ds.boolean(kChanged));
            QVERIFY(writable(pathOf(row)));
        }
        QCOMPARE(opened, (QStringList{pathOf(0), pathOf(1)}));
        // An opener that fails is reported; the row stays flagged so the file is protected later.
        QVERIFY(ds.moveTo(1));
        QVERIFY(editTemplate(dm, f.prompt, [](const QString &) { return false; }));
        QVERIFY(f.prompt.messages().join(u'|').contains(QStringLiteral("無法開啟套表")));

        QVERIFY(saveTemplates(dm, f.prompt));
        QVERIFY(!writable(pathOf(0)));
        QVERIFY(!writable(pathOf(1)));
        QVERIFY(writable(pathOf(2)));
        for (int row = 0; row < 3; ++row)
            QVERIFY(!ds.valueAt(row, kChanged).toBool());
        QCOMPARE(flaggedInDatabase(dm), 0);
        QCOMPARE(ds.recNo(), 1); // the current row stays
        QCOMPARE(dm.db().scalar(QStringLiteral("select count(*) from 信封套表")).toInt(), 3);
    }

    // A row naming a file outside the DOC folder is refused everywhere: the
    // file keeps its attributes, the row is not flagged, the merge not chosen.
    void namesWithAPathRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("up") << QStringLiteral("../outside.docx");
        QTest::newRow("slash") << QStringLiteral("sub/a.docx");
        QTest::newRow("backslash") << QStringLiteral("sub\\a.docx");
        QTest::newRow("dots") << QStringLiteral("a..docx");
    }
    void namesWithAPathRefused()
    {
        QFETCH(QString, name);
        test::DmFixture f;
        Dm &dm = *f.dm;
        const QString outside = QDir(dm.DatabaseFolder).filePath(QStringLiteral("outside.docx"));
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QFile::setPermissions(outside, QFile::ReadOwner));
        Dataset &ds = dm.cds信封套表;
        ds.append();
        ds.setValue(kName, name);
        ds.setValue(QStringLiteral("報表格式"), 2);
        ds.post();
        QVERIFY(dm.SaveChanges(ds));
        QVERIFY(print::storePrintMode(dm, 3));

        bool opened = false;
        QVERIFY(!editTemplate(dm, f.prompt, [&](const QString &) { return opened = true; }));
        QVERIFY(!opened);
        QVERIFY(!ds.boolean(kChanged));
        QVERIFY(!writable(outside));
        QVERIFY(!chooseMergeTemplate(dm, f.prompt));
        QCOMPARE(dm.db().scalar(QStringLiteral("select 列印方式 from 使用單位")).toInt(), 3);
        const QStringList shown = f.prompt.messages();
        QCOMPARE(shown.filter(kTemplateNameRefused).size(), 2);
        // Saving with a refused name flagged by hand touches no file.
        ds.edit();
        ds.setValue(kChanged, true);
        ds.post();
        QVERIFY(saveTemplates(dm, f.prompt));
        QVERIFY(!writable(outside));
    }

    // OK of the print-mode dialog: the current row becomes the merge's
    // choice and the print mode becomes the Word merge.
    void chooseStoresTheCurrentRow()
    {
        test::DmFixture f;
        Dm &dm = *f.dm;
        refreshTemplateList(dm);
        Dataset &ds = dm.cds信封套表;
        const int row = ds.find(kName, {QStringLiteral("A4標籤1頁10筆.docx")});
        QVERIFY(row >= 0 && ds.moveTo(row));
        const auto choice = chooseMergeTemplate(dm, f.prompt);
        QVERIFY(choice);
        QCOMPARE(choice->templateName, QStringLiteral("A4標籤1頁10筆.docx"));
        QCOMPARE(choice->labelsPerPage, 10);
        QCOMPARE(dm.db().scalar(QStringLiteral("select 列印方式 from 使用單位")).toInt(), print::WordMergeMode);
        // Without the editing right the list cannot be changed.
        test::DmFixture readOnly(0);
        readOnly.dm->cds信封套表.first();
        QVERIFY(refreshTemplateList(*readOnly.dm).isEmpty());
        QVERIFY(!editTemplate(*readOnly.dm, readOnly.prompt, {}));
        QVERIFY(!saveTemplates(*readOnly.dm, readOnly.prompt));
    }

    // 報表格式 is shown and picked as "1頁n筆", in the grid too.
    void labelsPerPageTexts_data()
    {
        QTest::addColumn<int>("labels");
        QTest::addColumn<QString>("text");
        for (int n : {1, 2, 3, 4, 8, 10, 12, 24, 36, 33})
            QTest::newRow(qPrintable(QString::number(n))) << n << QStringLiteral("1頁%1筆").arg(n);
    }
    void labelsPerPageTexts()
    {
        QFETCH(int, labels);
        QFETCH(QString, text);
        QCOMPARE(labelsPerPageText(labels), text);
        QCOMPARE(labelsPerPageFromText(text), labels);
        QCOMPARE(labelsPerPageFromText(QStringLiteral(" %1 ").arg(text)), labels);
    }
    // The grid shows the texts and takes a picked one as its number.
    void templateGridTexts()
    {
        test::DmFixture f;
        Dm &dm = *f.dm;
        Dataset &ds = dm.cds信封套表;
        ds.append();
        ds.setValue(kName, QStringLiteral("a.docx"));
        ds.setValue(QStringLiteral("報表格式"), 1);
        ds.post();
        DatasetModel source(&ds);
        source.setColumns({{kName, {}, 0}, {QStringLiteral("報表格式"), {}, 0}});
        TextFormModel grid(dm, &source);
        // The grid offers the merge's choices, in their order.
        const QStringList texts = labelsPerPageChoices();
        QCOMPARE(texts.size(), 10);
        QCOMPARE(grid.pickList(1), texts);
        QVERIFY(grid.pickList(0).isEmpty());
        for (const QString &text : texts) {
            QVERIFY(grid.setData(grid.index(0, 1), text));
            QCOMPARE(ds.integer(QStringLiteral("報表格式")), labelsPerPageFromText(text));
            QCOMPARE(grid.index(0, 1).data().toString(), text);
        }
        QVERIFY(!grid.setData(grid.index(0, 1), QStringLiteral("1頁5筆")));
        QCOMPARE(ds.integer(QStringLiteral("報表格式")), 33);
    }
    void labelsPerPageOtherTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("not a choice") << QStringLiteral("1頁5筆");
        QTest::newRow("number") << QStringLiteral("4");
        QTest::newRow("two per line") << QStringLiteral("2頁4筆");
        QTest::newRow("empty") << QString();
    }
    void labelsPerPageOtherTexts()
    {
        QFETCH(QString, text);
        QCOMPARE(labelsPerPageFromText(text), 0);
    }
};
VELDRIN_TEST(TestTemplateList)

#include "test_template_list.moc"
