// TMailOutForm: one page per mode, controls bound to the session, settings
// written on every closing.
#include "support/test_main.h"
#include "transmit_fixtures.h"

#include "core/common/prompt.h"
#include "core/common/ini_file.h"
#include "core/transmit/ezpost_settings.h"
#include "gui/transmit/mail_out_form.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;
using namespace veldrin::gui;
using namespace veldrin::transmit;

namespace {
// The form receives pointers to prompt and ini, so the fixture must be declared before the form
// and outlive it. dir comes first because ini takes its path from it.
struct FormFixture {
    QTemporaryDir dir;
    IniFile ini{dir.filePath(QStringLiteral("Config.ini"))};
    ScriptedPrompt prompt;

    MailOutInputs inputs()
    {
        MailOutInputs in;
        in.prompt = &prompt;
        in.userConfig = &ini;
        in.userFolder = dir.path();
        in.secretKeyPath = dir.filePath(QStringLiteral("SecretKey.bin"));
        for (const QString &n : transmit_test::mailNumbers(3))
            in.postings.push_back({n, 0, QDate(2024, 1, 5)});
        in.sender.found = true;
        // The trailing space is deliberate: the page must show the number trimmed, as K1.
        in.sender.contractNumber = QStringLiteral("K1 ");
        return in;
    }
};

// findChild compares object names, so the buttons must have their captions as object names. The
// search starts at the given page, so a button of the same name on another page is not picked up.
// Without a match the result is null.
QPushButton *buttonOn(QWidget *page, const QString &text)
{
    return page->findChild<QPushButton *>(text);
}
} // namespace

// The form is worked through its real widgets but never run as a modal dialog. Questions and
// messages go to the ScriptedPrompt, which gives the queued answers and keeps what was shown, so
// no slot waits for a user.
class TestMailOutForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void modes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("page");
        // The numbers are cast to MailOutMode in the test, so they have to follow the order of
        // that enum.
        QTest::newRow("export") << 0 << "大宗郵件掛號號匯出" << "掛號資料匯出";
        QTest::newRow("mail") << 1 << "收寄局E-Mail設定" << "E-Mail帳號設定";
        QTest::newRow("ezpost") << 2 << "郵寄便(EZPost)上傳設定" << "郵寄便(EZPost)上傳設定";
    }
    void modes()
    {
        QFETCH(int, mode);
        QFETCH(QString, caption);
        QFETCH(QString, page);
        FormFixture fx;
        TMailOutForm form(fx.inputs(), MailOutMode(mode));
        QCOMPARE(form.windowTitle(), caption);
        auto *tabs = form.findChild<QTabWidget *>();
        // The pages live in one tab widget with its tab bar hidden, so the mode alone decides
        // which one the user sees. The controls of the other pages exist all the same, which is
        // why they can be looked up in every mode.
        QCOMPARE(tabs->tabText(tabs->currentIndex()), page);
        QVERIFY(tabs->tabBar()->isHidden());
        // Defaults without a configuration file.
        QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("連接埠"))->text(), QStringLiteral("25"));
        QVERIFY(!form.findChild<QCheckBox *>(QStringLiteral("啟動SSL"))->isChecked());
        QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("Mail密碼"))->echoMode(), QLineEdit::Password);
        QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("特約戶編號"))->text(), QStringLiteral("K1"));
        QVERIFY(form.findChild<QLineEdit *>(QStringLiteral("特約戶編號"))->isReadOnly());
        // Closing, whatever the mode, writes the Mail keys from the controls.
        form.findChild<QLineEdit *>(QStringLiteral("收寄局E-Mail"))->setText(QStringLiteral("post@office.example"));
        form.reject();
        // Read again from disk, so the values must really have been written by the closing and not
        // merely be held in the fixture's ini object.
        const IniFile back(fx.ini.path());
        QCOMPARE(back.readString(QStringLiteral("Mail"), QStringLiteral("收寄局E-Mail")), QStringLiteral("post@office.example"));
        QCOMPARE(back.readString(QStringLiteral("Mail"), QStringLiteral("連接埠")), QStringLiteral("25"));
        // The EZPost section is written in every mode too, even when its page was not the one on
        // show.
        QVERIFY(back.valueExists(QStringLiteral("EZPost"), QStringLiteral("逾時秒數")));
    }

    // The two exports end differently: the one for L058 leaves the form open for further work,
    // while the one for L021 finishes it with Accepted.
    void exportButtons()
    {
        FormFixture fx;
        QTemporaryDir out;
        TMailOutForm form(fx.inputs(), MailOutMode::Export);
        QWidget *page = form.findChild<QTabWidget *>()->currentWidget();
        const QString csv = out.filePath(QStringLiteral("20240105_01_0003.csv"));
        // The click runs the whole export before it returns, so the answer for the file name must
        // be queued beforehand.
        fx.prompt.answerText(csv);
        QTest::mouseClick(buttonOn(page, QStringLiteral("轉存L058至可攜式儲存裝置")), Qt::LeftButton);
        QVERIFY(QFile::exists(csv));
        QCOMPARE(form.result(), int(QDialog::Rejected)); // still open
        const QString txt = out.filePath(QStringLiteral("PTMailNO_20240105_01_0003.txt"));
        fx.prompt.answerText(txt);
        QTest::mouseClick(buttonOn(page, QStringLiteral("轉存L021至可攜式儲存裝置")), Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // Only the L021 file is listed, although the L058 file was written through the same form
        // just before.
        QCOMPARE(form.session().exportedFiles, QStringList(txt));
        // The folder of the chosen file is remembered, so that the next export can start there.
        QCOMPARE(IniFile(fx.ini.path()).readString(QStringLiteral("Mail"), QStringLiteral("InitialDir")), out.path());
    }

    // Without a member id the upload stops with a message that names the page to fill in. The form
    // stays open, and the receipt can still be printed, which closes it with Accepted.
    void uploadWithoutMemberStaysOpen()
    {
        FormFixture fx;
        TMailOutForm form(fx.inputs(), MailOutMode::Export);
        QWidget *page = form.findChild<QTabWidget *>()->currentWidget();
        QTest::mouseClick(buttonOn(page, QStringLiteral("上傳L058至郵寄便(EZPost)")), Qt::LeftButton);
        QCOMPARE(fx.prompt.lastMessage(), QStringLiteral("請先在「基本資料 → 郵寄便(EZPost)上傳設定」填妥會員帳號。"));
        // The attempt is noted although the missing id stopped it before anything was sent.
        QVERIFY(form.session().EZPostAttempted);
        QTest::mouseClick(buttonOn(page, QStringLiteral("列印執據聯")), Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    void ezpostPage()
    {
        FormFixture fx;
        TMailOutForm form(fx.inputs(), MailOutMode::EZPostSettings);
        QWidget *page = form.findChild<QTabWidget *>()->currentWidget();
        QTest::mouseClick(buttonOn(page, QStringLiteral("簽章自我檢查")), Qt::LeftButton);
        // The signature check needs no server and no settings; its outcome is written to the
        // report field of the page.
        QVERIFY(form.findChild<QPlainTextEdit *>(QStringLiteral("report"))->toPlainText().contains(QStringLiteral("全部通過")));
        form.findChild<QLineEdit *>(QStringLiteral("會員帳號"))->setText(QStringLiteral(" M5 "));
        QTest::mouseClick(buttonOn(page, QStringLiteral("儲存")), Qt::LeftButton);
        QCOMPARE(fx.prompt.lastMessage(), QStringLiteral("郵寄便(EZPost)設定已儲存。"));
        // The spaces typed around the id are dropped before it is stored, so M5 is what later
        // uploads will use.
        QCOMPARE(IniFile(fx.ini.path()).readString(QStringLiteral("EZPost"), QStringLiteral("會員帳號")), QStringLiteral("M5"));
        QTest::mouseClick(buttonOn(page, QStringLiteral("關閉")), Qt::LeftButton);
        QVERIFY(!form.isVisible());
    }

    // The connection settings on the page: a supervisor types them (the
    // secret masked and never shown back), they go to the 0600 file; anyone
    // else sees them only.
    void ezpostConnectionSettings_data()
    {
        QTest::addColumn<bool>("supervisor");
        QTest::newRow("supervisor") << true;
        QTest::newRow("clerk") << false;
    }
    void ezpostConnectionSettings()
    {
        QFETCH(bool, supervisor);
        FormFixture fx;
        const QString path = fx.dir.filePath(QStringLiteral("EZPost.ini"));
        EZPostSystemSettings stored;
        stored.Host = QStringLiteral("https://old.example");
        stored.ClientId = transmit_test::kClientId;
        stored.ClientSecret = transmit_test::kClientSecret;
        // The file has to exist before the inputs are made, because the settings are loaded from
        // it there. The form gets the same path separately, to save to.
        QVERIFY(saveEZPostSystemSettings(path, stored));
        MailOutInputs in = fx.inputs();
        in.ezpostSystem = loadEZPostSystemSettings(path);
        in.ezpostSystemPath = path;
        in.supervisor = supervisor;
        TMailOutForm form(std::move(in), MailOutMode::EZPostSettings);
        QWidget *page = form.findChild<QTabWidget *>()->currentWidget();
        // Looks only on the current page and gives null for an unknown name, so the loop below
        // checks each field before using it.
        auto field = [&](const char *name) { return page->findChild<QLineEdit *>(QString::fromUtf8(name)); };
        for (const char *name : {"API主機", "路徑前綴", "CLIENT_ID", "CLIENT_SECRET", "CA憑證檔"}) {
            QVERIFY2(field(name), name);
            // The same fields are present for both kinds of user; only the right to change them
            // depends on the supervisor flag.
            QCOMPARE(field(name)->isReadOnly(), !supervisor);
        }
        QCOMPARE(field("API主機")->text(), QStringLiteral("https://old.example"));
        // The stored settings never set a prefix, so this is the default.
        QCOMPARE(field("路徑前綴")->text(), QStringLiteral("/ExtPostalServicesAPI"));
        QCOMPARE(field("CLIENT_ID")->text(), transmit_test::kClientId);
        // The secret is masked and never put back into the page.
        QCOMPARE(field("CLIENT_SECRET")->echoMode(), QLineEdit::Password);
        QVERIFY(field("CLIENT_SECRET")->text().isEmpty());
        // As the field stays empty, the placeholder is the only sign that a secret is already
        // stored.
        QVERIFY(field("CLIENT_SECRET")->placeholderText().contains(QStringLiteral("已設定")));
        // A clerk's closing must leave the system file alone, although closing does write the
        // user's own settings. The rest of the slot is for the supervisor.
        if (!supervisor) {
            form.reject();
            QCOMPARE(loadEZPostSystemSettings(path).Host, QStringLiteral("https://old.example"));
            return;
        }

        // A bad host is refused, and nothing is written.
        field("API主機")->setText(QStringLiteral("ftp://new.example"));
        QTest::mouseClick(buttonOn(page, QStringLiteral("儲存")), Qt::LeftButton);
        QVERIFY2(fx.prompt.lastMessage().contains(QStringLiteral("https://")), qPrintable(fx.prompt.lastMessage()));
        QCOMPARE(loadEZPostSystemSettings(path).Host, QStringLiteral("https://old.example"));

        field("API主機")->setText(QStringLiteral("https://new.example"));
        field("路徑前綴")->setText(QStringLiteral("/Api2"));
        QTest::mouseClick(buttonOn(page, QStringLiteral("儲存")), Qt::LeftButton);
        QCOMPARE(fx.prompt.lastMessage(), QStringLiteral("郵寄便(EZPost)設定已儲存。"));
        // Loaded anew from the file. An empty secret field means no change, since the page never
        // shows the stored one; taking it as a new value would wipe the secret on every save.
        EZPostSystemSettings back = loadEZPostSystemSettings(path);
        QCOMPARE(back.Host, QStringLiteral("https://new.example"));
        QCOMPARE(back.PathPrefix, QStringLiteral("/Api2"));
        QCOMPARE(back.ClientSecret, transmit_test::kClientSecret); // left empty: kept
        // The mask keeps the read and write bits of group and others, and none may be left after
        // saving, since the file holds the secret.
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                                  | QFileDevice::WriteOther),
                 QFileDevice::Permissions());

        // A new secret: typed masked, stored, the edit emptied again.
        const QString secret = QStringLiteral("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
        // The secret is typed key by key as a user would do it, so the masked field itself takes
        // part in the test.
        field("CLIENT_SECRET")->setFocus();
        QTest::keyClicks(field("CLIENT_SECRET"), secret);
        QTest::mouseClick(buttonOn(page, QStringLiteral("儲存")), Qt::LeftButton);
        QCOMPARE(loadEZPostSystemSettings(path).ClientSecret, secret);
        QVERIFY(field("CLIENT_SECRET")->text().isEmpty());
        // The secret belongs only in the system file; the user's Config.ini must not get even an
        // entry for it.
        QVERIFY(!IniFile(fx.ini.path()).valueExists(QStringLiteral("EZPost"), QStringLiteral("CLIENT_SECRET")));
        form.reject();
    }

    // Without a host the check says so, and blames neither DNS nor a firewall.
    void connectionCheckWithoutAHost()
    {
        FormFixture fx;
        MailOutInputs in = fx.inputs();
        // Written before the form is built, because the form fills its controls from the file when
        // it is constructed. The inputs bring no system settings, so the host stays empty.
        fx.ini.writeString(QStringLiteral("EZPost"), QStringLiteral("會員帳號"), QStringLiteral("M5"));
        TMailOutForm form(std::move(in), MailOutMode::EZPostSettings);
        QWidget *page = form.findChild<QTabWidget *>()->currentWidget();
        QTest::mouseClick(buttonOn(page, QStringLiteral("連線測試")), Qt::LeftButton);
        const QString report = form.findChild<QPlainTextEdit *>(QStringLiteral("report"))->toPlainText();
        QVERIFY2(report.contains(QStringLiteral("尚未設定 API 主機")), qPrintable(report));
        // These words belong to network failures. With no host there was no attempt to connect,
        // and advice about the network would send the user looking in the wrong place.
        QVERIFY(!report.contains(QStringLiteral("DNS")));
        QVERIFY(!report.contains(QStringLiteral("防火牆")));
        QVERIFY(!report.contains(QStringLiteral("URL")));
        form.reject();
    }
};
VELDRIN_TEST(TestMailOutForm)

#include "test_mail_out_form.moc"
