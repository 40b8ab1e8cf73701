#include "support/test_main.h"

#include "masterdata/masterdata_fixture.h"

#include "core/shell/main_menu.h"
#include "core/data/postage.h"
#include "core/masterdata/sub_addresses.h"
#include "gui/masterdata/posting_address_form.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace veldrin;
using namespace veldrin::gui;
using namespace veldrin::masterdata;

namespace {

void addPosting(Dm &dm, const QString &number, const QString &name, const QString &address)
{
    dm.MailClassIndex = 0;
    dm.MailClassCode = mailClassCode(0);
    dm.PostingDate = QDate(2024, 3, 5);
    ensurePostingCalcFields(dm);
    dm.LoadPostings(0);
    Dataset &p = dm.cdsPostalStory;
    p.append();
    p.setValue(QStringLiteral("客戶編號"), number);
    p.setValue(QStringLiteral("客戶名稱"), name);
    p.setValue(QStringLiteral("地址"), address);
    p.setValue(QStringLiteral("郵遞區號"), QStringLiteral("100"));
    p.setValue(QStringLiteral("電話"), QStringLiteral("02-1"));
    p.post();
}

QString postingText(Dm &dm, const char *field)
{
    return dm.cdsPostalStory.text(QString::fromUtf8(field));
}

} // namespace

class TestSubAddresses : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Kept once, refused the second time, chosen back into a posting whose
    // address was changed; closing the chooser leaves the posting alone.
    void roundTrip()
    {
        mdtest::Fixture f(1);
        addPosting(*f.dm, QStringLiteral("A0001"), QStringLiteral("王小明"), QStringLiteral("台北市信義區市府路1號"));
        TCustimerSubForm form(*f.dm);
        PostingAddressEditor &editor = form.editor();
        QVERIFY(editor.saveSubAddress());
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("子客戶資料已儲存!"));
        QVERIFY(!editor.saveSubAddress());
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("該客戶資料已存在"));

        Dataset &p = f.dm->cdsPostalStory;
        p.edit();
        p.setValue(QStringLiteral("地址"), QStringLiteral("高雄市前金區中正四路1號"));
        p.setValue(QStringLiteral("電話"), QStringLiteral("07-9"));
        p.post();
        QVERIFY(editor.saveSubAddress()); // another address of the same recipient
        QCOMPARE(f.dm->cdsSubCustomer.recordCount(), 2);

        int asked = 0;
        form.setChooser([&] {
            ++asked;
            return false; // closed with the window button
        });
        form.findChild<QPushButton *>(QStringLiteral("chooseSubAddressButton"))->click();
        QCOMPARE(asked, 1);
        QCOMPARE(postingText(*f.dm, "地址"), QStringLiteral("高雄市前金區中正四路1號"));

        form.setChooser([&] {
            // The first address kept: the chooser lists this recipient's addresses only.
            Dataset &sub = f.dm->cdsSubCustomer;
            if (sub.recordCount() != 2 || !sub.locate(QStringLiteral("地址"), {QStringLiteral("台北市信義區市府路1號")}))
                return false;
            return true;
        });
        form.findChild<QPushButton *>(QStringLiteral("chooseSubAddressButton"))->click();
        QCOMPARE(postingText(*f.dm, "地址"), QStringLiteral("台北市信義區市府路1號"));
        QCOMPARE(postingText(*f.dm, "電話"), QStringLiteral("02-1"));
        QCOMPARE(postingText(*f.dm, "客戶名稱"), QStringLiteral("王小明"));
        form.accept();
        QCOMPARE(f.count(QStringLiteral("select count(*) from 子客戶地址資料 where 父客戶編號 = 'A0001'")), 2);
        QCOMPARE(f.count(QStringLiteral("select count(*) from 交寄郵件歷史檔 where 地址 = '台北市信義區市府路1號'")), 1);
    }

    void addressesOfOtherRecipientsStayApart()
    {
        mdtest::Fixture f(1);
        f.dm->db().exec(QStringLiteral("insert into 子客戶地址資料 (父客戶編號, 客戶名稱, 地址) values ('B0001', '別人', 'x'), "
                                       "('A0001'' or 1=1--', '怪', 'y')"));
        f.dm->cdsSubCustomer.refresh();
        addPosting(*f.dm, QStringLiteral("A0001"), QStringLiteral("王小明"), QStringLiteral("台北"));
        PostingAddressEditor editor(*f.dm, f.prompt);
        int listed = -1;
        editor.chooseSubAddress([&] {
            listed = f.dm->cdsSubCustomer.recordCount();
            return true;
        });
        QCOMPARE(listed, 0);
        QCOMPARE(postingText(*f.dm, "地址"), QStringLiteral("台北"));
    }

    void postingWithoutRecipientNumberIsRefused()
    {
        mdtest::Fixture f(1);
        addPosting(*f.dm, QString(), QStringLiteral("無編號"), QStringLiteral("台北"));
        PostingAddressEditor editor(*f.dm, f.prompt);
        QVERIFY(!editor.saveSubAddress());
        QVERIFY(f.prompt.lastMessage().contains(QStringLiteral("沒有客戶編號")));
        QCOMPARE(f.count(QStringLiteral("select count(*) from 子客戶地址資料")), 0);
    }

    void postalCodeOfThePostingAndOfAnAddress()
    {
        mdtest::Fixture f(1);
        addPosting(*f.dm, QStringLiteral("A0001"), QStringLiteral("王小明"), QStringLiteral("台北市信義區市府路1號"));
        PostingAddressEditor editor(*f.dm, f.prompt);
        const auto lookup = [](const QString &a, bool) { return a.startsWith(QStringLiteral("台北")) ? QStringLiteral("110204") : QString(); };
        QVERIFY(editor.lookUpZip(lookup));
        QCOMPARE(postingText(*f.dm, "郵遞區號"), QStringLiteral("110204"));
        QVERIFY(editor.saveSubAddress());
        Dataset &sub = f.dm->cdsSubCustomer;
        sub.edit();
        sub.setValue(QStringLiteral("郵遞區號"), QString());
        QVERIFY(editor.lookUpSubAddressZip(lookup)); // posts the open edit first
        QCOMPARE(sub.text(QStringLiteral("郵遞區號")), QStringLiteral("110204"));
    }

    // The form's 郵遞區號 takes 3, 5 or 6 digits only; an address changed
    // there gets its code again; a further address kept without a full code
    // brings the code of its address.
    void postingAddressFormChecksTheCodeAndLooksItUp()
    {
        mdtest::Fixture f(1);
        addPosting(*f.dm, QStringLiteral("A0001"), QStringLiteral("王小明"), QStringLiteral("高雄市鳳山區光復路二段132號"));
        TCustimerSubForm form(*f.dm);
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto *zip = qobject_cast<QLineEdit *>(form.fieldWidget(QStringLiteral("郵遞區號")));
        auto *address = qobject_cast<QLineEdit *>(form.fieldWidget(QStringLiteral("地址")));
        QVERIFY(zip && address);

        zip->setFocus();
        zip->selectAll();
        QTest::keyClicks(zip, QStringLiteral("ZZ"));
        QTest::keyClick(zip, Qt::Key_Tab);
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("郵遞區號「ZZ」不正確：郵遞區號是 3、5 或 6 碼數字"));
        QCOMPARE(zip->text(), QStringLiteral("100"));
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 郵遞區號 from 交寄郵件歷史檔")).toString(), QStringLiteral("100"));

        address->setFocus();
        address->selectAll();
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("台北市信義區市府路1號"));
        QApplication::sendEvent(address, &commit);
        QTest::keyClick(address, Qt::Key_Tab);
        QCOMPARE(zip->text(), QStringLiteral("110204"));
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 郵遞區號 from 交寄郵件歷史檔")).toString(), QStringLiteral("110204"));

        // A code typed by hand stays while the address does not change.
        zip->setFocus();
        zip->selectAll();
        QTest::keyClicks(zip, QStringLiteral("110208"));
        address->setFocus();
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 郵遞區號 from 交寄郵件歷史檔")).toString(), QStringLiteral("110208"));

        // A further address kept with three digits comes back with its full code.
        f.dm->db().exec(QStringLiteral("insert into 子客戶地址資料 (父客戶編號, 客戶名稱, 地址, 郵遞區號) "
                                       "values ('A0001', '王小明', '台北市中正區重慶南路一段122號', '100')"));
        form.setChooser([&f] {
            return f.dm->cdsSubCustomer.locate(QStringLiteral("地址"), {QStringLiteral("台北市中正區重慶南路一段122號")});
        });
        f.dm->cdsSubCustomer.close();
        form.findChild<QPushButton *>(QStringLiteral("chooseSubAddressButton"))->click();
        QCOMPARE(postingText(*f.dm, "地址"), QStringLiteral("台北市中正區重慶南路一段122號"));
        QVERIFY(postingText(*f.dm, "郵遞區號").size() == 6);
        QCOMPARE(zip->text(), postingText(*f.dm, "郵遞區號"));
        form.accept();
    }
};
VELDRIN_TEST(TestSubAddresses)

#include "test_sub_addresses.moc"
