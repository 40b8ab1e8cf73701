#include "support/test_main.h"

#include "shell_fixture.h"

#include "core/data/text_form_model.h"

#include <QRegularExpression>
#include <QTest>

using namespace veldrin;
using veldrin::test::ShellFixture;

namespace {

void addRecipient(Dm &dm, const QString &code, const QString &name)
{
    dm.db().exec(QStringLiteral("insert into 收件人資料 (客戶編號, 客戶名稱) values (:c, :n)"),
                 {{QStringLiteral("c"), code}, {QStringLiteral("n"), name}});
}

Dataset &datasetNamed(Dm &dm, const QString &name)
{
    for (Dataset *ds : {&dm.cdsSender, &dm.cdsCustomer, &dm.cdsCustomerClass, &dm.cdsProducts, &dm.cds資料匯入格式})
        if (ds->name() == name)
            return *ds;
    qFatal("no dataset");
}

} // namespace

class TestGeneratedCodes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void codes_data()
    {
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QStringList>("existing"); // in Rec order
        QTest::addColumn<QString>("expected");
        QTest::newRow("first sender") << QStringLiteral("cdsSender") << QStringList{} << QStringLiteral("A02"); // fixture holds A01
        QTest::newRow("first recipient") << QStringLiteral("cdsCustomer") << QStringList{} << QStringLiteral("A0001");
        QTest::newRow("X12 then X13") << QStringLiteral("cdsCustomer") << QStringList{QStringLiteral("X12")} << QStringLiteral("X13");
        QTest::newRow("no trailing digits") << QStringLiteral("cdsCustomer") << QStringList{QStringLiteral("ABC")} << QString();
        QTest::newRow("last by Rec, not by code") << QStringLiteral("cdsCustomer")
                                                  << QStringList{QStringLiteral("A0200"), QStringLiteral("A0123")}
                                                  << QStringLiteral("A0124");
        QTest::newRow("never a duplicate") << QStringLiteral("cdsCustomer")
                                           << QStringList{QStringLiteral("A0005"), QStringLiteral("A0006"), QStringLiteral("A0004")}
                                           << QStringLiteral("A0007");
    }
    void codes()
    {
        QFETCH(QString, dataset);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        ShellFixture f(1, false);
        for (const QString &code : existing)
            addRecipient(*f.dm, code, QStringLiteral("收件人"));
        f.dm->OpenAll();
        Dataset &ds = datasetNamed(*f.dm, dataset);
        const QString field = dataset == QLatin1String("cdsSender") ? QStringLiteral("使用單位編號") : QStringLiteral("客戶編號");
        ds.append();
        QCOMPARE(ds.text(field), expected);
        QCOMPARE(f.dm->NextCode, expected);
    }

    void hiddenRowsStillCount()
    {
        ShellFixture f(1, false);
        addRecipient(*f.dm, QStringLiteral("A0003"), QStringLiteral("甲"));
        addRecipient(*f.dm, QStringLiteral("A0002"), QStringLiteral("丙"));
        // The last row by Rec is A0002; A0003 is taken by a row the filter hides.
        f.dm->OpenAll();
        f.dm->cdsCustomer.applyFilter(QStringLiteral("客戶名稱 = '丙'"));
        f.dm->cdsCustomer.append();
        QCOMPARE(f.dm->cdsCustomer.text(QStringLiteral("客戶編號")), QStringLiteral("A0004"));
    }
};

class TestDeleteQuestions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void questions_data()
    {
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QString>("nameField");
        QTest::addColumn<QString>("question");
        QTest::newRow("senders") << QStringLiteral("cdsSender") << QStringLiteral("公司名稱")
                                 << QStringLiteral("您是否要刪除寄件者【名稱甲】，選擇《確定:刪除》、《取消:不刪除》");
        QTest::newRow("recipients") << QStringLiteral("cdsCustomer") << QStringLiteral("客戶名稱")
                                    << QStringLiteral("您是否要刪除收件者【名稱甲】，選擇《確定:刪除》、《取消:不刪除》");
        QTest::newRow("categories") << QStringLiteral("cdsCustomerClass") << QStringLiteral("客戶類別")
                                    << QStringLiteral("您是否要刪除客戶類別【名稱甲】，選擇《確定:刪除》、《取消:不刪除》");
        QTest::newRow("contents items") << QStringLiteral("cdsProducts") << QStringLiteral("產品名稱")
                                        << QStringLiteral("您是否要刪除產品名稱【名稱甲】，選擇《確定:刪除》、《取消:不刪除》");
        QTest::newRow("import formats") << QStringLiteral("cds資料匯入格式") << QStringLiteral("格式名稱")
                                        << QStringLiteral("您是否要刪除匯入格式名稱為【名稱甲】，選擇《確定:刪除》、《取消:不刪除》");
    }
    void questions()
    {
        QFETCH(QString, dataset);
        QFETCH(QString, nameField);
        QFETCH(QString, question);
        ShellFixture f;
        Dataset &ds = datasetNamed(*f.dm, dataset);
        ds.append();
        if (dataset == QLatin1String("cdsProducts"))
            ds.setValue(QStringLiteral("產品代號"), QStringLiteral("P1"));
        ds.setValue(nameField, QStringLiteral("名稱甲"));
        ds.post();
        QVERIFY(f.dm->SaveChanges(ds));
        ds.locate(nameField, {QStringLiteral("名稱甲")});
        const int rows = ds.recordCount();

        f.prompt.answer(Answer::Cancel);
        QVERIFY_THROWS_EXCEPTION(Abort, ds.remove());
        QCOMPARE(ds.recordCount(), rows);
        QCOMPARE(f.prompt.lastMessage(), question);
        QCOMPARE(f.prompt.shown.back().caption, QStringLiteral("訊息"));

        f.prompt.answer(Answer::Ok);
        ds.remove();
        QCOMPARE(ds.recordCount(), rows - 1);
        QCOMPARE(f.prompt.unscripted, 0);
    }
};

class TestSaveAfterPost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void savedAtOnce()
    {
        ShellFixture f;
        f.dm->cdsCustomer.append();
        f.dm->cdsCustomer.setValue(QStringLiteral("客戶名稱"), QStringLiteral("王小明"));
        f.dm->cdsCustomer.post();
        QCOMPARE(f.count(QStringLiteral("收件人資料")), 1);
        QVERIFY(!f.dm->cdsCustomer.hasPendingChanges());
        QVERIFY(!f.dm->cdsCustomer.isNull(QStringLiteral("Rec")));
    }

    void failureIsReportedAndKept()
    {
        ShellFixture f;
        f.dm->db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON 收件人資料 BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        f.dm->cdsCustomer.append();
        f.dm->cdsCustomer.setValue(QStringLiteral("客戶名稱"), QStringLiteral("王小明"));
        f.dm->cdsCustomer.post();
        QVERIFY(f.prompt.lastMessage().startsWith(QStringLiteral("儲存發生錯誤")));
        QCOMPARE(f.prompt.shown.back().caption, QStringLiteral("錯誤"));
        QVERIFY(f.dm->cdsCustomer.hasPendingChanges());
        QCOMPARE(f.count(QStringLiteral("收件人資料")), 0);

        f.dm->db().exec(QStringLiteral("DROP TRIGGER refuse"));
        QVERIFY(f.dm->SaveChanges(f.dm->cdsCustomer));
        QCOMPARE(f.count(QStringLiteral("收件人資料")), 1);
    }
};

class TestPostingRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newPostingCopiesTheClassRow()
    {
        ShellFixture f;
        Dm &dm = *f.dm;
        QVERIFY(dm.selectDay({dm.postingDate(), dm.CurrentSenderNo(), MailClass::builtIn(RegisteredParcel)}));
        dm.cdsSender.locate(QStringLiteral("使用單位編號"), {QStringLiteral("A01")});
        Dataset &p = dm.cdsPostalStory;
        p.append();
        QCOMPARE(p.integer(QStringLiteral("郵件種類大")), 0);
        QCOMPARE(p.text(QStringLiteral("種類代號")), QStringLiteral("78"));
        QCOMPARE(p.integer(QStringLiteral("希望到達時間")), 0);
        QCOMPARE(p.integer(QStringLiteral("運送範圍")), 1);
        QCOMPARE(p.text(QStringLiteral("內裝物品Memo")), QStringLiteral("書籍0"));
        QCOMPARE(p.number(QStringLiteral("重量")), 1.5);
        QCOMPARE(p.number(QStringLiteral("資費")), 100.0);
        QCOMPARE(p.integer(QStringLiteral("郵件種類小")), 1);
        QCOMPARE(p.integer(QStringLiteral("資費計算方式")), 1);
        QCOMPARE(p.integer(QStringLiteral("長")), 30);
        QCOMPARE(p.integer(QStringLiteral("寬")), 20);
        QVERIFY(p.isNull(QStringLiteral("高"))); // "x" is no number
        QCOMPARE(p.boolean(QStringLiteral("文件")), true);
        QCOMPARE(p.boolean(QStringLiteral("禮品")), false);
        QCOMPARE(p.boolean(QStringLiteral("貨樣")), true);
        QCOMPARE(p.boolean(QStringLiteral("退貨")), true);
        QCOMPARE(p.boolean(QStringLiteral("是否保價")), false);
        QCOMPARE(p.text(QStringLiteral("原寄局郵務局號")), QStringLiteral("100999"));
        QCOMPARE(p.text(QStringLiteral("使用單位編號")), dm.CurrentSenderNo());
        QCOMPARE(p.date(QStringLiteral("交寄日期")), dm.postingDate());
        QCOMPARE(p.boolean(QStringLiteral("是否列印")), true);
    }

    void internationalClassFindsItsOwnRow()
    {
        ShellFixture f;
        Dm &dm = *f.dm;
        // its code is empty, as that of 8 is
        QVERIFY(dm.selectDay({dm.postingDate(), dm.CurrentSenderNo(), MailClass::builtIn(CrossStraitPacket)}));
        dm.cdsPostalStory.append();
        QCOMPARE(dm.cdsPostalStory.text(QStringLiteral("內裝物品Memo")), QStringLiteral("書籍10"));
        QCOMPARE(dm.cdsPostalStory.integer(QStringLiteral("郵件種類大")), 10);
        QVERIFY(dm.cdsPostalStory.text(QStringLiteral("種類代號")).isEmpty()); // not set for group 1
    }

    void unknownClassGetsOnlyThePrintMark()
    {
        ShellFixture f;
        Dm &dm = *f.dm;
        // no such row in 郵件種類
        QVERIFY(dm.selectDay({dm.postingDate(), dm.CurrentSenderNo(), MailClass{30, QStringLiteral("99"), {}}}));
        Dataset &p = dm.cdsPostalStory;
        p.append();
        QCOMPARE(p.boolean(QStringLiteral("是否列印")), true);
        for (const char *field : {"郵件種類大", "種類代號", "交寄日期", "使用單位編號", "資費", "是否保價"})
            QVERIFY2(p.isNull(QString::fromUtf8(field)), field);
    }

    void fieldRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("kindCode");
        QTest::addColumn<QVariant>("insured");
        QTest::newRow("class 1 takes 58") << QStringLiteral("郵件種類大") << QVariant(1) << QStringLiteral("58") << QVariant();
        QTest::newRow("class 6 takes 28") << QStringLiteral("郵件種類大") << QVariant(6) << QStringLiteral("28") << QVariant();
        QTest::newRow("class 7 keeps the code") << QStringLiteral("郵件種類大") << QVariant(7) << QStringLiteral("78") << QVariant();
        QTest::newRow("value 0 clears insurance") << QStringLiteral("保價金額") << QVariant(0) << QStringLiteral("78") << QVariant(false);
        QTest::newRow("value sets insurance") << QStringLiteral("保價金額") << QVariant(5000) << QStringLiteral("78") << QVariant(true);
    }
    void fieldRules()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, kindCode);
        QFETCH(QVariant, insured);
        ShellFixture f;
        Dm &dm = *f.dm;
        QVERIFY(dm.selectDay({dm.postingDate(), dm.CurrentSenderNo(), MailClass::builtIn(RegisteredParcel)}));
        Dataset &p = dm.cdsPostalStory;
        p.append();
        p.setValue(QStringLiteral("是否保價"), true);
        p.setValue(field, value);
        QCOMPARE(p.text(QStringLiteral("種類代號")), kindCode);
        if (insured.isValid())
            QCOMPARE(p.boolean(QStringLiteral("是否保價")), insured.toBool());
    }

    void textForms()
    {
        ShellFixture f;
        Dm &dm = *f.dm;
        QVERIFY(dm.selectDay({dm.postingDate(), dm.CurrentSenderNo(), MailClass::builtIn(RegisteredParcel)}));
        Dataset &p = dm.cdsPostalStory;
        QCOMPARE(displayText(dm, p, QStringLiteral("郵件種類大")), QString()); // empty list
        p.append();
        QCOMPARE(displayText(dm, p, QStringLiteral("郵件種類大")), QStringLiteral("掛號包裹"));
        QVERIFY(setFromText(dm, p, QStringLiteral("郵件種類大"), QStringLiteral("限掛小包")));
        QCOMPARE(p.integer(QStringLiteral("郵件種類大")), 6);
        QCOMPARE(p.text(QStringLiteral("種類代號")), QStringLiteral("28"));
        QVERIFY(!setFromText(dm, p, QStringLiteral("郵件種類大"), QStringLiteral("包裹")));
        QCOMPARE(p.integer(QStringLiteral("郵件種類大")), 6);
        QVERIFY(setFromText(dm, p, QStringLiteral("希望到達時間"), QStringLiteral("下午")));
        QCOMPARE(displayText(dm, p, QStringLiteral("希望到達時間")), QStringLiteral("下午"));
        p.setValue(QStringLiteral("郵件種類大"), 12);
        QCOMPARE(displayText(dm, p, QStringLiteral("郵件種類大")), QString());
        QCOMPARE(displayText(dm, p, QStringLiteral("客戶名稱")), QString());

        Dataset &env = dm.cds信封套表;
        env.append();
        QVERIFY(setFromText(dm, env, QStringLiteral("報表格式"), QStringLiteral("1頁24筆")));
        QCOMPARE(env.integer(QStringLiteral("報表格式")), 24);
        env.setValue(QStringLiteral("報表格式"), 5);
        QCOMPARE(displayText(dm, env, QStringLiteral("報表格式")), QString());
    }

    void textFormsInAGrid()
    {
        ShellFixture f;
        Dm &dm = *f.dm;
        QVERIFY(dm.selectDay({dm.postingDate(), dm.CurrentSenderNo(), MailClass::builtIn(RegisteredParcel)}));
        dm.cdsPostalStory.append();
        dm.cdsPostalStory.post();
        DatasetModel source(&dm.cdsPostalStory);
        source.setColumns({{QStringLiteral("郵件種類大"), {}, 0}, {QStringLiteral("希望到達時間"), {}, 0}, {QStringLiteral("種類代號"), {}, 0}});
        TextFormModel grid(dm, &source);
        QCOMPARE(grid.index(0, 0).data().toString(), QStringLiteral("掛號包裹"));
        QCOMPARE(grid.index(0, 1).data().toString(), QStringLiteral("不指定"));
        QCOMPARE(grid.pickList(1), (QStringList{QStringLiteral("不指定"), QStringLiteral("上午"), QStringLiteral("下午"),
                                                QStringLiteral("晚上")}));
        QVERIFY(grid.pickList(2).isEmpty());
        QVERIFY(grid.setData(grid.index(0, 0), QStringLiteral("快捷郵件")));
        QCOMPARE(dm.cdsPostalStory.integer(QStringLiteral("郵件種類大")), 1);
        QCOMPARE(grid.index(0, 2).data().toString(), QStringLiteral("58"));
        QVERIFY(!grid.setData(grid.index(0, 0), QStringLiteral("包裹")));
        QCOMPARE(dm.cdsPostalStory.integer(QStringLiteral("郵件種類大")), 1);
        QCOMPARE(f.count(QStringLiteral("交寄郵件歷史檔")), 1); // saved right after each post
        QCOMPARE(dm.db().scalar(QStringLiteral("select 郵件種類大 from 交寄郵件歷史檔")).toInt(), 1);
    }

    void contentsFollowThePosting()
    {
        ShellFixture f;
        Dm &dm = *f.dm;
        QVERIFY(dm.selectDay({dm.postingDate(), dm.CurrentSenderNo(), MailClass::builtIn(RegisteredParcel)}));
        Dataset &p = dm.cdsPostalStory;
        for (const QString &name : {QStringLiteral("甲"), QStringLiteral("乙")}) {
            p.append();
            p.setValue(QStringLiteral("客戶名稱"), name);
            p.setValue(QStringLiteral("客戶編號"), QStringLiteral("C-") + name);
            p.post();
            dm.cdsContent.append();
            QCOMPARE(dm.cdsContent.value(QStringLiteral("MRec")), p.value(QStringLiteral("Rec")));
            dm.cdsContent.setValue(QStringLiteral("名稱"), QStringLiteral("物品") + name);
            dm.cdsContent.post();
        }
        QCOMPARE(f.count(QStringLiteral("內裝物品明細")), 2);
        p.first();
        QCOMPARE(dm.cdsContent.recordCount(), 1);
        QCOMPARE(dm.cdsContent.text(QStringLiteral("名稱")), QStringLiteral("物品甲"));
        p.last();
        QCOMPARE(dm.cdsContent.text(QStringLiteral("名稱")), QStringLiteral("物品乙"));

        // A walk over the day with controls off reads the contents once, at
        // its end, for the posting it leaves current.
        int reads = 0;
        const auto counted = dm.cdsContent.afterOpen;
        dm.cdsContent.afterOpen = [&reads, counted](Dataset &c) {
            ++reads;
            if (counted)
                counted(c);
        };
        p.disableControls();
        p.first();
        p.last();
        p.first();
        QCOMPARE(reads, 0);
        p.enableControls();
        QCOMPARE(reads, 1);
        QCOMPARE(dm.cdsContent.text(QStringLiteral("名稱")), QStringLiteral("物品甲"));
        p.disableControls();
        p.last();
        p.first(); // back where it started: the contents shown are still its own
        p.enableControls();
        QCOMPARE(dm.cdsContent.text(QStringLiteral("名稱")), QStringLiteral("物品甲"));
        dm.cdsContent.afterOpen = counted;
        p.last();

        dm.cdsSubCustomer.append();
        QCOMPARE(dm.cdsSubCustomer.text(QStringLiteral("父客戶編號")), QStringLiteral("C-乙"));
        dm.cdsSubCustomer.cancel();
    }

    void unsavedContentsAreNotDroppedOnScroll()
    {
        ShellFixture f;
        Dm &dm = *f.dm;
        dm.loadDay();
        Dataset &p = dm.cdsPostalStory;
        for (int i = 0; i < 2; ++i) {
            p.append();
            p.post();
        }
        dm.db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON 內裝物品明細 BEGIN SELECT RAISE(ABORT, 'locked'); END"));
        dm.cdsContent.append();
        dm.cdsContent.setValue(QStringLiteral("名稱"), QStringLiteral("未存"));
        dm.cdsContent.post(); // reported, kept pending
        p.first();
        QVERIFY(dm.cdsContent.hasPendingChanges());
        dm.db().exec(QStringLiteral("DROP TRIGGER refuse"));
        QVERIFY(dm.SaveChanges(dm.cdsContent));
        QCOMPARE(f.count(QStringLiteral("內裝物品明細")), 1);
    }

    void historyOnTheHistoryPage()
    {
        ShellFixture f(1, false);
        addRecipient(*f.dm, QStringLiteral("A0001"), QStringLiteral("甲"));
        addRecipient(*f.dm, QStringLiteral("A0002"), QStringLiteral("乙"));
        for (const char *c : {"A0001", "A0002", "A0002"})
            f.dm->db().exec(QStringLiteral("insert into 交寄郵件歷史檔 (客戶編號, 交寄日期) values (:c, '2024-01-02')"),
                            {{QStringLiteral("c"), QString::fromUtf8(c)}});
        Dm &dm = *f.dm;
        dm.OpenAll();
        dm.cdsCustomer.last();
        QVERIFY(!dm.cdsPostalStory1.isOpen() || dm.cdsPostalStory1.isEmpty()); // flag off: nothing loaded
        dm.HistoryPage = true;
        dm.cdsCustomer.first();
        QCOMPARE(dm.cdsPostalStory1.recordCount(), 1);
        dm.cdsCustomer.next();
        QCOMPARE(dm.cdsPostalStory1.recordCount(), 2);
    }
};

class TestOtherTableRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void poolKeys()
    {
        ShellFixture f;
        Dataset &pools = f.dm->cdsVeldrinNOmag;
        pools.append();
        const QString a = pools.text(QStringLiteral("Rec"));
        pools.cancel();
        pools.append();
        const QString b = pools.text(QStringLiteral("Rec"));
        QCOMPARE(a.size(), 32);
        QVERIFY(a != b);
    }

    void importFormats()
    {
        ShellFixture f;
        Dataset &formats = f.dm->cds資料匯入格式;
        formats.append();
        QCOMPARE(formats.text(QStringLiteral("Rec")).size(), 32);
        const auto &fields = formats.fields();
        for (int i = 4; i < fields.size(); ++i)
            QCOMPARE(formats.integer(fields[i].name), -1);
        QVERIFY(formats.isNull(QStringLiteral("首行行數")));

        QVERIFY_THROWS_EXCEPTION(Abort, formats.post());
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("請填入 格式名稱"));
        QCOMPARE(f.prompt.shown.back().caption, QStringLiteral("錯誤"));
        QCOMPARE(formats.state(), Dataset::State::Insert);
        formats.setValue(QStringLiteral("格式名稱"), QStringLiteral("網購訂單"));
        formats.post();
        QVERIFY(f.dm->SaveChanges(formats));
        QCOMPARE(f.count(QStringLiteral("資料匯入格式")), 1);
    }

    void stagingRows()
    {
        ShellFixture f;
        Dm &dm = *f.dm;
        Dataset &rows = dm.cds資料匯入暫存檔;
        rows.append();
        QCOMPARE(rows.text(QStringLiteral("寄件人編號")), dm.CurrentSenderNo());
        QCOMPARE(rows.date(QStringLiteral("交寄日期")), dm.postingDate());
        QCOMPARE(rows.boolean(QStringLiteral("flag")), false);
        const int first = rows.integer(QStringLiteral("Rec"));
        rows.post();
        rows.append();
        QCOMPARE(rows.integer(QStringLiteral("Rec")), first + 1);
        rows.setValue(QStringLiteral("郵遞區號"), QStringLiteral("999"));
        QCOMPARE(rows.boolean(QStringLiteral("flag")), true);
        rows.setValue(QStringLiteral("郵遞區號"), QStringLiteral("100"));
        QCOMPARE(rows.boolean(QStringLiteral("flag")), false);
        rows.setValue(QStringLiteral("郵遞區號"), QStringLiteral("00000"));
        QCOMPARE(rows.boolean(QStringLiteral("flag")), true);
        rows.setValue(QStringLiteral("郵遞區號"), QStringLiteral("100001"));
        QCOMPARE(rows.boolean(QStringLiteral("flag")), false);
        rows.post();
        // Closing and reopening the staging rows does not restart the numbers.
        rows.close();
        rows.createDataSet();
        rows.append();
        QCOMPARE(rows.integer(QStringLiteral("Rec")), first + 2);
    }

    void installedOnce()
    {
        ShellFixture f;
        installRecordRules(*f.dm); // a second call adds nothing
        f.prompt.answer(Answer::Ok);
        f.dm->cdsCustomer.append();
        f.dm->cdsCustomer.setValue(QStringLiteral("客戶名稱"), QStringLiteral("甲"));
        f.dm->cdsCustomer.post();
        f.dm->cdsCustomer.remove();
        QCOMPARE(f.prompt.messages().size(), 1);
    }
};

VELDRIN_TEST(TestGeneratedCodes)
VELDRIN_TEST(TestDeleteQuestions)
VELDRIN_TEST(TestSaveAfterPost)
VELDRIN_TEST(TestPostingRules)
VELDRIN_TEST(TestOtherTableRules)

#include "test_record_rules_dm.moc"
