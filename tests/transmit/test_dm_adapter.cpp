// The transmission form fed by the data module: loaded postings with their
// calculated consignment numbers, the current sender, the batch switch and
// question, the user's configuration.
#include "support/test_main.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/transmit/dm_adapter.h"
#include "gui/transmit/mail_out_form.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;
using namespace veldrin::transmit;

class TestDmAdapter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void inputsFromTheDataModule()
    {
        QTemporaryDir home;
        ScriptedPrompt prompt;
        Dm dm(prompt, home.filePath(QStringLiteral("Tessaly/Veldrin103")));
        dm.SetUpDatabaseIn(home.filePath(QStringLiteral("DB")));
        dm.EditRight = 1;
        const Database &db = dm.db();
        db.exec(QStringLiteral("update 使用單位 set 啟動二十碼郵件編號 = 1, 啟動託運總表批次功能 = 1 where 使用單位編號 = 'A01'"));
        db.exec(QStringLiteral("insert into 寄件人資料 (使用單位編號, 公司名稱, 電話, 手機, 特約戶編號) "
                               "values ('A01', '甲公司', '02-1', '09-1', ' K1 ')"));
        for (int i = 0; i < 3; ++i)
            db.exec(QStringLiteral("insert into 交寄郵件歷史檔 (郵件編號, 原寄局郵務局號, 管理編號註記, 種類代號, 郵遞區號, 交寄日期, "
                                   "郵件種類大, 使用單位編號, 託運總表批號) values (:s, '100999', 7, '78', '10491', "
                                   "'2024-01-05', 3, 'A01', :b)"),
                    {{QStringLiteral("s"), QStringLiteral("00012%1").arg(3 + i)}, {QStringLiteral("b"), i == 1 ? 2 : 0}});
        dm.OpenAll();
        dm.OpenUserConfig(QStringLiteral("abc"));
        QVERIFY(dm.selectDay({QDate(2024, 1, 5), dm.CurrentSenderNo(), MailClass::builtIn(RegisteredLetter)}));

        MailOutInputs in = mailOutInputs(dm);
        QCOMPARE(in.prompt, &prompt);
        QCOMPARE(in.userConfig, &dm.userConfig());
        QCOMPARE(in.userFolder, dm.ProductFolder + QStringLiteral("/abc"));
        QCOMPARE(in.postings.size(), 3);
        QCOMPARE(in.postings.at(0).number, QStringLiteral("00012310799978104007"));
        QCOMPARE(in.postings.at(1).batch, 2);
        QCOMPARE(in.postingDate, QDate(2024, 1, 5));
        QCOMPARE(in.mailClassIndex, 3);
        QVERIFY(in.batchFunction);
        QVERIFY(in.sender.found);
        QCOMPARE(in.sender.contractNumber, QStringLiteral("K1"));
        QCOMPARE(in.sender.companyName, QStringLiteral("甲公司"));
        prompt.answerText(QStringLiteral("2"));
        QCOMPARE(in.askBatch(), std::optional<int>(2));
        QCOMPARE(ezpostSystemPath(dm), dm.ProductFolder + QStringLiteral("/EZPost.ini"));

        // The form as the program opens it: the L058 of batch 2.
        QTemporaryDir out;
        gui::TMailOutForm form(dm, MailOutMode::Export);
        QCOMPARE(form.session().contractNumber, QStringLiteral("K1"));
        const QString csv = out.filePath(QStringLiteral("20240105_01_0001.csv"));
        prompt.answerText(QStringLiteral("2")).answerText(csv);
        QTest::mouseClick(form.findChild<QTabWidget *>()->currentWidget()->findChild<QPushButton *>(
                              QStringLiteral("轉存L058至可攜式儲存裝置")),
                          Qt::LeftButton);
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("\xEF\xBB\xBF" "00012410799978104006\r\n"));
    }

    void closedDatasetsGiveEmptyInputs()
    {
        QTemporaryDir home;
        ScriptedPrompt prompt;
        Dm dm(prompt, home.path());
        const MailOutInputs in = mailOutInputs(dm);
        QVERIFY(in.postings.isEmpty());
        QVERIFY(!in.sender.found);
        QVERIFY(!in.batchFunction);
        QCOMPARE(in.postingDate, dm.postingDate());
        QCOMPARE(in.userFolder, dm.ProductFolder);
    }
};
VELDRIN_TEST(TestDmAdapter)

#include "test_dm_adapter.moc"
