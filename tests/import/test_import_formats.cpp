// Import formats: the editor's buttons, the record rules of the table, and
// the small text file an office shares a format with.
#include "support/test_main.h"

#include "import/import_fixture.h"

#include "core/import/import_format.h"

#include <QTest>

using namespace veldrin;
using namespace veldrin::import;

class TestImportFormats : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newFormatAndButtons()
    {
        importtest::Fixture f;
        Dataset &ds = f.dm->cds資料匯入格式;
        ds.append();
        ds.setValue(QStringLiteral("格式名稱"), QStringLiteral("momo"));
        ds.post();
        const ImportFormat fresh = formatOf(ds);
        QCOMPARE(fresh.rec.size(), 32);
        QVERIFY(!fresh.isSet());
        // the labels "銷貨單編號" and "重量" edit 訂單編號 and 淨重
        QCOMPARE(fieldOfButton(9), QStringLiteral("訂單編號"));
        QCOMPARE(fieldOfButton(24), QStringLiteral("淨重"));
        QCOMPARE(fieldOfButton(17), QStringLiteral("交寄日期"));
        QCOMPARE(fieldOfButton(15), QStringLiteral("寄件人編號"));
        QVERIFY(stepColumn(*f.dm, 0, -1));
        QCOMPARE(ds.integer(QStringLiteral("收件人名稱")), -2); // still "not imported"
        for (int i = 0; i < 51; ++i)
            QVERIFY(stepColumn(*f.dm, 1, +1));
        QCOMPARE(ds.integer(QStringLiteral("地址")), 50);
        QVERIFY(!stepColumn(*f.dm, 1, +1));
        QVERIFY(f.prompt.lastMessage().contains(QStringLiteral("不能超過 50")));
        QCOMPARE(formatOf(ds).column(QStringLiteral("地址")), 50);

        // a format without a name is refused by the record rule
        ds.append();
        QVERIFY_THROWS_EXCEPTION(Abort, ds.post());
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("請填入 格式名稱"));
        ds.cancel();
    }

    void textFileRoundTrip()
    {
        ImportFormat f;
        f.name = QStringLiteral("蝦皮 訂單");
        f.mergeKey = QStringLiteral("訂單編號");
        f.headingLines = 1;
        f.setColumn(QStringLiteral("收件人名稱"), 3);
        f.setColumn(QStringLiteral("原產地"), 50);
        f.setColumn(QStringLiteral("交寄日期"), 0);
        QString error;
        const auto back = parseFormatText(formatText(f), &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->name, f.name);
        QCOMPARE(back->mergeKey, f.mergeKey);
        QCOMPARE(back->headingLines, f.headingLines);
        QVERIFY(back->columns == f.columns);
    }

    void badTextFiles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown field") << "格式名稱=x\n收件者=1\n" << "第 2 行：不認得的欄位「收件者」";
        QTest::newRow("column above 50") << "格式名稱=x\n地址=51\n" << "地址 的位置 51 超過 50";
        QTest::newRow("not a number") << "格式名稱=x\n地址=B\n" << "不是 -1 或以上的整數";
        QTest::newRow("address merge key") << "格式名稱=x\n併檔欄位=收件人地址\n" << "不是匯入資料的欄位";
        QTest::newRow("no name") << "# Veldrin 匯入格式\n地址=1\n" << "請填入 格式名稱";
        QTest::newRow("some other file") << "hello world\n" << "第 1 行";
        QTest::newRow("empty") << "" << "不是匯入格式檔";
    }
    void badTextFiles()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QString why;
        QVERIFY(!parseFormatText(text, &why));
        QVERIFY2(why.contains(error), qPrintable(why));
    }

    void exportAndImportThroughTheDatabase()
    {
        importtest::Fixture f;
        QString error;
        QVERIFY2(setFormatColumns(*f.dm, QStringLiteral("ERP"), {{QStringLiteral("收件人名稱"), 2}, {QStringLiteral("淨重"), 7}}, &error),
                 qPrintable(error));
        const auto erp = findFormat(f.dm->cds資料匯入格式, QStringLiteral("ERP"));
        QVERIFY(erp);
        const QString path = f.dir.filePath(QStringLiteral("erp.txt"));
        QVERIFY(exportFormatTo(*erp, path, &error));

        // another office: a fresh database takes the file in
        importtest::Fixture other;
        QVERIFY(importFormatFrom(*other.dm, other.prompt, path));
        QCOMPARE(other.dm->db().scalar(QStringLiteral("select 淨重 from 資料匯入格式 where 格式名稱 = 'ERP'")).toInt(), 7);
        // taken in again: replaced only when the user agrees
        other.prompt.answer(Answer::Cancel);
        QVERIFY(!importFormatFrom(*other.dm, other.prompt, path));
        other.prompt.answer(Answer::Ok);
        QVERIFY(importFormatFrom(*other.dm, other.prompt, path));
        QCOMPARE(other.dm->db().scalar(QStringLiteral("select count(*) from 資料匯入格式 where 格式名稱 = 'ERP'")).toInt(), 1);

        // a Big5 file written by a Windows editor reads as well
        const QString ansi = f.write(QStringLiteral("ansi.txt"), importtest::big5(QStringLiteral("格式名稱=碁\n地址=4\n")));
        QVERIFY(importFormatFrom(*other.dm, other.prompt, ansi));
        QVERIFY(findFormat(other.dm->cds資料匯入格式, QStringLiteral("碁")));
    }

    void setColumnsChecksEveryFieldFirst()
    {
        importtest::Fixture f;
        QString error;
        QVERIFY(!setFormatColumns(*f.dm, QStringLiteral("X"), {{QStringLiteral("地址"), 1}, {QStringLiteral("郵編"), 2}}, &error));
        QVERIFY(error.contains(QStringLiteral("不認得的欄位「郵編」")));
        QVERIFY(!setFormatColumns(*f.dm, QStringLiteral("X"), {{QStringLiteral("地址"), 1}, {QStringLiteral("淨重"), 51}}, &error));
        QVERIFY(error.contains(QStringLiteral("淨重 的位置 51 超過 50")));
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select count(*) from 資料匯入格式")).toInt(), 0);
        // changing keeps the columns not named
        QVERIFY(setFormatColumns(*f.dm, QStringLiteral("X"), {{QStringLiteral("地址"), 1}}, &error));
        QVERIFY(setFormatColumns(*f.dm, QStringLiteral("X"), {{QStringLiteral("電話"), 4}}, &error));
        const auto x = findFormat(f.dm->cds資料匯入格式, QStringLiteral("X"));
        QCOMPARE(x->column(QStringLiteral("地址")), 1);
        QCOMPARE(x->column(QStringLiteral("電話")), 4);
        QCOMPARE(x->column(QStringLiteral("手機")), -1);
    }
};
VELDRIN_TEST(TestImportFormats)

#include "test_import_formats.moc"
