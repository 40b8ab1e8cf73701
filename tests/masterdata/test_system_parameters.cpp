#include "support/test_main.h"

#include "masterdata/masterdata_fixture.h"

#include "core/common/config_keys.h"
#include "core/masterdata/system_parameters.h"
#include "gui/masterdata/default_set_form.h"
#include "gui/masterdata/list_forms.h"
#include "gui/masterdata/masterdata_widgets.h"
#include "gui/shell/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace veldrin;
using namespace veldrin::gui;
using namespace veldrin::masterdata;

class TestSystemParameters : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Turning on 啟動二十碼郵件編號 changes the numbers of postings already
    // numbered: the printed ones of today and later are named with their
    // label's number and the new one before anything changes.
    void twentyDigitSwitchNamesTheNumbersItChanges()
    {
        mdtest::Fixture f(2);
        Dataset &d = f.dm->cdsdefaultSet;
        QVERIFY(!d.isEmpty());
        QVERIFY(!d.boolean(QStringLiteral("啟動二十碼郵件編號")));
        const QString insert = QStringLiteral(
            "insert into 交寄郵件歷史檔 (交寄日期, 郵件種類大, 客戶名稱, 郵件編號, 原寄局郵務局號, 種類代號, 郵遞區號, 是否列印) "
            "values (:d, :k, :n, :s, '102999', :code, '806611', :mark)");
        const struct {
            QDate date;
            int k;
            const char *name;
            const char *serial;
            const char *code;
            bool mark;
        } rows[] = {
            {QDate(2024, 3, 5), 0, "王小明", "729907", "78", false}, // printed today: named
            {QDate(2024, 3, 6), 1, "李大華", "729908", "58", true},  // numbered, not printed: counted
            {QDate(2024, 3, 4), 0, "昨天", "729909", "78", false},   // a closed day
            {QDate(2024, 3, 5), 2, "代收", "729910", "74", false},   // always 20 digits
            {QDate(2024, 3, 5), 8, "國際", "71338925", "", false},   // no domestic number
            {QDate(2024, 3, 5), 0, "未配號", "", "78", false},
        };
        for (const auto &r : rows)
            f.dm->db().exec(insert, {{QStringLiteral("d"), r.date}, {QStringLiteral("k"), r.k},
                                     {QStringLiteral("n"), QString::fromUtf8(r.name)},
                                     {QStringLiteral("s"), QString::fromUtf8(r.serial)},
                                     {QStringLiteral("code"), QString::fromUtf8(r.code)}, {QStringLiteral("mark"), r.mark}});
        SystemParameters params(*f.dm);
        params.today = QDate(2024, 3, 5);
        const QVector<ChangedNumber> changed = numbersChangedBySwitch(f.dm->db(), true, params.today);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed[0].before, QStringLiteral("72990710299978"));
        QCOMPARE(changed[0].after, QStringLiteral("72990710299978806009"));
        QVERIFY(changed[0].printed && !changed[1].printed);

        f.prompt.answer(Answer::Cancel);
        QVERIFY(!params.setTwentyDigitNumbers(true, f.prompt));
        const QString asked = f.prompt.lastMessage();
        QVERIFY2(asked.contains(QStringLiteral("2024/03/05 掛號包裹 王小明\n　　72990710299978 → 72990710299978806009")), qPrintable(asked));
        QVERIFY(asked.contains(QStringLiteral("另有 1 筆已配號尚未列印")));
        QVERIFY(!asked.contains(QStringLiteral("昨天")) && !asked.contains(QStringLiteral("代收")));
        QVERIFY(!d.boolean(QStringLiteral("啟動二十碼郵件編號")));

        // The form's box: Cancel leaves it unticked, OK ticks it.
        TdefaultSetForm form(*f.dm);
        form.parameters().today = params.today;
        QCheckBox *box = form.box(QStringLiteral("啟動二十碼郵件編號"));
        f.prompt.answer(Answer::Cancel);
        box->click();
        QVERIFY(!box->isChecked());
        f.prompt.answer(Answer::Ok);
        box->click();
        QVERIFY(box->isChecked());
        form.accept();
        QVERIFY(f.dm->TwentyDigitNumbers);
        QCOMPARE(f.count(QStringLiteral("select count(*) from 使用單位 where 啟動二十碼郵件編號 = true")), 1);

        // Nothing numbered in the open days: nothing to ask.
        f.dm->db().exec(QStringLiteral("delete from 交寄郵件歷史檔"));
        SystemParameters again(*f.dm);
        f.prompt.shown.clear();
        QVERIFY(again.setTwentyDigitNumbers(false, f.prompt));
        QCOMPARE(f.prompt.shown.size(), size_t(0));
        QCOMPARE(f.prompt.unscripted, 0);
    }

    void closingWritesEveryRestrictKey()
    {
        mdtest::Fixture f(2);
        QVERIFY(f.dm->MainConfig.keys(QStringLiteral("Restrict")).isEmpty());
        {
            TdefaultSetForm form(*f.dm);
            form.accept();
        }
        IniFile ini(f.dm->MainConfig.path());
        QCOMPARE(ini.keys(QStringLiteral("Restrict")).size(), 10);
        QCOMPARE(ini.readString(QStringLiteral("Restrict"), QStringLiteral("New2X2")), QStringLiteral("1"));
        QCOMPARE(config::NewPostalEMSType.read(ini), 2);
        QCOMPARE(config::ReceivePayType.read(ini), 1);
    }

    // Clicking the ticked 108.03 box unticks it; the 111.07 box is ticked
    // again while the version written is 108.03.
    void emsVersionBoxes()
    {
        mdtest::Fixture f(2);
        config::NewPostalEMSType.write(f.dm->MainConfig, 1);
        TdefaultSetForm form(*f.dm);
        QVERIFY(form.versionBox(1)->isChecked());
        QVERIFY(!form.versionBox(2)->isChecked());
        form.versionBox(1)->click();
        QVERIFY(!form.versionBox(1)->isChecked());
        QVERIFY(form.versionBox(2)->isChecked());
        QVERIFY(!form.versionBox(0)->isChecked());
        form.accept();
        QCOMPARE(config::NewPostalEMSType.read(IniFile(f.dm->MainConfig.path())), 1);

        EmsVersionBoxes b = EmsVersionBoxes::fromVersion(2);
        b.clicked(0, true, true);
        QCOMPARE(b.chosen, 0);
        QCOMPARE(b.ticked, (std::array<bool, 3>{true, false, false}));
        b.clicked(1, true, false); // a disabled box does not choose
        QCOMPARE(b.chosen, 0);
    }

    void administratorItems_data()
    {
        QTest::addColumn<int>("right");
        QTest::addColumn<bool>("admin");
        QTest::newRow("supervisor") << 2 << true;
        QTest::newRow("user") << 1 << false;
    }

    void administratorItems()
    {
        QFETCH(int, right);
        QFETCH(bool, admin);
        mdtest::Fixture f(right);
        TdefaultSetForm form(*f.dm);
        for (const char *name : {"啟動二十碼郵件編號", "內裝物品換頁列印", "啟動託運總表批次功能", "payee24code", "ReceivePay",
                                 "New98001312A", "STDENVCustomNO"})
            QCOMPARE(form.box(QString::fromUtf8(name))->isEnabled(), admin);
        QCOMPARE(form.versionBox(0)->isEnabled(), admin);
        QCOMPARE(form.payTypeButton(2)->isEnabled(), admin);
        QVERIFY(form.box(QStringLiteral("F3"))->isEnabled());
        QVERIFY(form.box(QStringLiteral("列印郵資"))->isEnabled());
        QCOMPARE(form.adminNote()->isHidden(), admin);
        // "13.Word套印" switches the Word-merge button of the main window, for every user.
        QVERIFY(!form.box(QStringLiteral("F13"))->isHidden());
        QVERIFY(form.box(QStringLiteral("F13"))->isEnabled());
    }

    void payee24AndReceivePay()
    {
        mdtest::Fixture f(2);
        TdefaultSetForm form(*f.dm);
        QVERIFY(form.payee24Note()->isHidden());
        form.box(QStringLiteral("payee24code"))->click();
        QVERIFY(!form.payee24Note()->isHidden());
        QVERIFY(f.prompt.lastMessage().startsWith(QStringLiteral("如選擇24碼之寄款人代號")));
        QCOMPARE(f.prompt.shown.back().caption, QStringLiteral("請注意!"));
        QCOMPARE(form.box(QStringLiteral("ReceivePay"))->text(), QStringLiteral("列印收件人繳納郵資專用託運單"));
        form.box(QStringLiteral("ReceivePay"))->click();
        QCOMPARE(form.box(QStringLiteral("ReceivePay"))->text(), QStringLiteral("列印收件人繳納郵資專用託運單("));
        QVERIFY(!form.payTypeButton(2)->isHidden());
        form.payTypeButton(2)->click();
        form.accept();
        IniFile ini(f.dm->MainConfig.path());
        QVERIFY(config::Payee24Code.read(ini));
        QVERIFY(config::ReceivePay.read(ini));
        QCOMPARE(config::ReceivePayType.read(ini), 2);
    }

    // The switches take effect at once: the data module's copies on close,
    // the main window's class buttons after it.
    void closingReLaysTheClassButtons()
    {
        mdtest::Fixture f(2);
        MainWindow window(*f.dm);
        window.setWorkspaceOpener([] {});
        QVERIFY(window.classButton(2)->isVisibleTo(window.centralWidget()));
        int opened = 0;
        window.setFormOpener(MenuCommand::SystemParameters, [&](QWidget *owner) {
            ++opened;
            TdefaultSetForm form(*f.dm, owner);
            form.box(QStringLiteral("F3"))->click(); // 3.代收貨款 off
            form.box(QStringLiteral("列印郵資"))->click();
            form.accept();
        });
        const bool postageBefore = f.dm->PrintPostage;
        window.action(MenuCommand::SystemParameters)->trigger();
        QCOMPARE(opened, 1);
        QVERIFY(!window.classButton(2)->isVisibleTo(window.centralWidget()));
        QVERIFY(window.classButton(1)->isVisibleTo(window.centralWidget()));
        QCOMPARE(f.dm->PrintPostage, !postageBefore);
        QCOMPARE(f.count(QStringLiteral("select count(*) from 使用單位 where F3 = false")), 1);
    }

    void senderInUseAndDefaultsForm()
    {
        mdtest::Fixture f(2);
        f.dm->db().exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱) values ('A01', '甲公司'), ('A02', '乙公司')"));
        f.dm->cdsSender.refresh();
        TdefaultSetForm form(*f.dm);
        QComboBox *senders = form.senderBox();
        QCOMPARE(senders->count(), 2);
        QCOMPARE(senders->currentText(), QStringLiteral("甲公司"));
        senders->setCurrentIndex(1);
        emit senders->activated(1);
        QCOMPARE(f.dm->CurrentSenderNo(), QStringLiteral("A02"));
        int defaults = 0;
        form.setDefaultsOpener([&](QWidget *) { ++defaults; });
        form.defaultsButton()->click();
        QCOMPARE(defaults, 1);
        form.accept();
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 使用單位編號 from 使用單位")).toString(), QStringLiteral("A02"));
    }

    void productsKeepTheirCodesUnique()
    {
        mdtest::Fixture f(1);
        TProductsForm form(*f.dm);
        Dataset &p = f.dm->cdsProducts;
        form.navigator()->trigger(NavButton::Insert);
        p.setValue(QStringLiteral("產品代號"), QStringLiteral("P1"));
        p.setValue(QStringLiteral("產品名稱"), QStringLiteral("茶葉"));
        p.post();
        form.navigator()->trigger(NavButton::Insert);
        p.setValue(QStringLiteral("產品代號"), QStringLiteral("p1"));
        QVERIFY_THROWS_EXCEPTION(Abort, p.post());
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("產品代號【p1】已經存在"));
        p.cancel();
        form.accept();
        QCOMPARE(f.count(QStringLiteral("select count(*) from 內裝物品")), 1);
    }
};
VELDRIN_TEST(TestSystemParameters)

#include "test_system_parameters.moc"
