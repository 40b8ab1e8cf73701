// The import forms as the clerk uses them: TImportForm reads a file into
// its grid and converts it, TCreatZipForm marks the rows without a code,
// lists what needs attention and saves, TFieldSetForm edits a format, and
// the menu item and the workspace's 匯入 button open the import.
#include "support/test_main.h"

#include "import/import_fixture.h"

#include "core/common/config_keys.h"
#include "core/data/dataset_model.h"
#include "core/import/import_format.h"
#include "gui/import/creat_zip_form.h"
#include "gui/import/field_set_form.h"
#include "gui/import/import_form.h"
#include "gui/shell/form_wiring.h"
#include "gui/shell/main_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

using namespace veldrin;
using namespace veldrin::gui;

namespace {

const QByteArray kOrders = "訂單,收件人,地址,重量\n"
                           "A1,王小明,臺北市中正區重慶南路一段122號,1\n"
                           "A2,李大華,火星市某某路1號,2\n"
                           "A3,,,3\n"
                           "A4,陳美玲,臺中市西屯區臺灣大道三段99號,0.5\n";

void addFormat(importtest::Fixture &f)
{
    QString error;
    QVERIFY(import::setFormatColumns(*f.dm, QStringLiteral("商店"),
                                     {{QStringLiteral("訂單編號"), 0}, {QStringLiteral("收件人名稱"), 1},
                                      {QStringLiteral("地址"), 2}, {QStringLiteral("淨重"), 3}},
                                     &error));
    // the parcel class switched on for the main menu
    f.dm->cdsdefaultSet.setValue(QStringLiteral("F1"), true);
    f.dm->cdsdefaultSet.post();
}

} // namespace

class TestImportForms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuImportFromFileToPostings()
    {
        importtest::Fixture f(0);
        addFormat(f);
        const QString path = f.write(QStringLiteral("orders.csv"), kOrders);
        config::ImportPath.write(f.dm->MainConfig, path);
        config::ImportFormatName.write(f.dm->MainConfig, QStringLiteral("商店"));

        TImportForm form(*f.dm);
        QCOMPARE(form.windowTitle(), QStringLiteral("外部交寄資料匯入"));
        QCOMPARE(form.sourceEdit()->text(), path);
        QCOMPARE(form.formatBox()->currentText(), QStringLiteral("商店"));
        QVERIFY(form.classBox()->findText(QStringLiteral("掛號包裹")) >= 0);
        QVERIFY(form.withHeading()->isChecked());

        form.findChild<QPushButton *>(QStringLiteral("openFile"))->click();
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("共讀入：4筆"));
        QAbstractItemModel *raw = form.rawGrid()->model();
        QCOMPARE(raw->rowCount(), 4);
        QCOMPARE(raw->headerData(2, Qt::Horizontal).toString(), QStringLiteral("02|地址"));

        // the postal-code form, shown without its own event loop
        bool sawRed = false;
        QStringList issues;
        form.showCodes = [&](import::ImportSession &session, const QVector<import::RowIssue> &refused) -> bool {
            TCreatZipForm codes(*f.dm, session, refused, &form);
            codes.show();
            if (!QTest::qWaitFor([&] { return session.wrongCount() == 1; }))
                return false;
            QAbstractItemModel *m = codes.grid()->model();
            for (int r = 0; r < m->rowCount(); ++r)
                sawRed = sawRed || m->data(m->index(r, 2), Qt::BackgroundRole).value<QColor>() == QColor(Qt::red);
            for (int i = 0; i < codes.issues()->count(); ++i)
                issues << codes.issues()->item(i)->text();
            // saving is refused until the wrong row is dealt with
            codes.saveAndLeave();
            if (!codes.isVisible())
                return false;
            codes.filterBox()->setCurrentIndex(2);
            codes.grid()->selectRow(0);
            f.prompt.answer(Answer::Ok);
            codes.deleteSelected();
            codes.saveAndLeave();
            return codes.saved();
        };
        f.prompt.answer(Answer::Ok); // the summary
        form.findChild<QPushButton *>(QStringLiteral("convert"))->click();
        QVERIFY(sawRed);
        QCOMPARE(issues.size(), 2);
        QVERIFY2(issues[0].contains(QStringLiteral("【未匯入】第 4 行")), qPrintable(issues[0]));
        QVERIFY2(issues[1].contains(QStringLiteral("【郵遞區號錯誤】第 3 行 李大華")), qPrintable(issues[1]));
        const QStringList messages = f.prompt.messages();
        QVERIFY(messages.contains(QStringLiteral("寄  件  人： 寄件公司\n郵件種類： 掛號包裹\n交寄日期： 2024/03/05\n"
                                                 "匯入格式： 商店\n首        行： 含欄位名稱\n")));
        // The closing word counts the refused row and the deleted one, and says why.
        const auto saved = std::find_if(messages.begin(), messages.end(),
                                        [](const QString &m) { return m.startsWith(QStringLiteral("資料已正確儲存!")); });
        QVERIFY(saved != messages.end());
        QVERIFY2(saved->startsWith(QStringLiteral("資料已正確儲存!\n已匯入 2 筆，共 2 件郵件；未匯入 2 筆：\n"
                                                  "第 3 行 李大華：在「產生3+3郵遞區號」中刪除\n第 4 行")),
                 qPrintable(*saved));
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("資料轉換成功!"));
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(f.postings(), 2);
    }

    // The workspace's import of orders already posted that day: asked
    // about first; left out, they are listed as not imported in the 3+3 form.
    void postedOrdersLeftOut()
    {
        importtest::Fixture f(0);
        addFormat(f);
        f.dm->db().exec(QStringLiteral("insert into 交寄郵件歷史檔 (客戶名稱, 交寄日期, 郵件種類大, 使用單位編號, 銷貨單編號) "
                                       "values ('舊', '2024-03-05', 0, 'A01', 'A2')"));
        const QString path = f.write(QStringLiteral("orders.csv"), kOrders);
        config::ImportPath.write(f.dm->MainConfig, path);
        config::ImportFormatName.write(f.dm->MainConfig, QStringLiteral("商店"));
        TImportForm form(*f.dm);
        form.findChild<QPushButton *>(QStringLiteral("openFile"))->click();
        QVector<import::RowIssue> listed;
        int rows = -1;
        form.showCodes = [&](import::ImportSession &, const QVector<import::RowIssue> &refused) {
            listed = refused;
            rows = f.dm->cds資料匯入暫存檔.recordCount();
            return false;
        };
        f.prompt.answer(Answer::Ok).answerChoice(0); // the summary, then: leave the posted order out
        form.findChild<QPushButton *>(QStringLiteral("convert"))->click();
        QCOMPARE(f.prompt.unscripted, 0);
        QCOMPARE(rows, 2); // four lines, one refused, A2 left out
        QStringList reasons;
        for (const import::RowIssue &i : listed)
            reasons << import::issueLine(i);
        QVERIFY2(reasons.join(u'\n').contains(QStringLiteral("訂單編號 A2 已是 2024/03/05 掛號包裹的交寄資料，略過未匯入")),
                 qPrintable(reasons.join(u'\n')));
        QCOMPARE(listed.size(), 2);
    }

    void refusalsOfTheForm()
    {
        importtest::Fixture f(0);
        addFormat(f);
        TImportForm form(*f.dm);
        form.sourceEdit()->clear();
        form.openFile();
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("來源檔名不能空白"));
        form.convert();
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("請先開啟檔案"));
        form.sourceEdit()->setText(f.write(QStringLiteral("orders.doc"), "x"));
        form.openFile();
        QVERIFY(f.prompt.lastMessage().startsWith(QStringLiteral("不支援的檔案類型「.doc」")));
        form.sourceEdit()->setText(f.write(QStringLiteral("orders.CSV"), kOrders));
        form.openFile();
        form.formatBox()->setCurrentIndex(-1);
        form.convert();
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("匯入格式未選擇"));
        QCOMPARE(f.prompt.unscripted, 0);
    }

    void abandonAsksFirst()
    {
        importtest::Fixture f(0);
        import::ImportSession session(*f.dm, f.prompt);
        QVERIFY(session.open(f.write(QStringLiteral("o.csv"), kOrders), {}).ok);
        session.useDatabaseLookup();
        QVERIFY(session.convert(f.format(QStringLiteral("F"), {{QStringLiteral("收件人名稱"), 1}, {QStringLiteral("地址"), 2}}),
                                f.target())
                    .ok);
        TCreatZipForm codes(*f.dm, session, {});
        codes.show();
        f.prompt.answer(Answer::Cancel);
        codes.abandon();
        QVERIFY(codes.isVisible());
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("您匯入的資料未儲存，是否要放棄資料? 選擇《確定:放棄》、《取消:繼續》"));
        f.prompt.answer(Answer::Ok);
        codes.reject(); // Esc asks the same
        QVERIFY(!codes.isVisible());
        QCOMPARE(f.postings(), 0);
    }

    void formatEditor()
    {
        importtest::Fixture f(0);
        addFormat(f);
        import::RawTable raw;
        raw.setHeading({QStringLiteral("訂單"), QStringLiteral("收件人")}, true);
        raw.append({QStringLiteral("A1"), QStringLiteral("王")}, 2);
        TFieldSetForm form(*f.dm, raw);
        QCOMPARE(form.windowTitle(), QStringLiteral("建立資料匯入格式"));
        QCOMPARE(form.rawGrid()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("01|收件人"));
        QCOMPARE(form.nameEdit()->text(), QStringLiteral("商店"));
        // both weight edits show 淨重; stepping one writes it and moves the other
        const QList<QSpinBox *> weights = form.positionEdits(QStringLiteral("淨重"));
        QCOMPARE(weights.size(), 2);
        QCOMPARE(weights[0]->value(), 3);
        weights[0]->stepUp();
        QCOMPARE(f.dm->cds資料匯入格式.integer(QStringLiteral("淨重")), 4);
        QCOMPARE(weights[1]->value(), 4);
        // the positions the issue adds: posting date and sender
        QSpinBox *date = form.positionEdits(QStringLiteral("交寄日期")).value(0);
        QVERIFY(date);
        date->setValue(7);
        QCOMPARE(f.dm->cds資料匯入格式.integer(QStringLiteral("交寄日期")), 7);
        QCOMPARE(date->maximum(), 50);
        // a new format starts with every position at -1
        form.navigate(QStringLiteral("新增"));
        QCOMPARE(form.positionEdits(QStringLiteral("地址")).value(0)->value(), -1);
        form.nameEdit()->setText(QStringLiteral("momo"));
        emit form.nameEdit()->editingFinished();
        form.accept();
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select count(*) from 資料匯入格式")).toInt(), 2);
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 交寄日期 from 資料匯入格式 where 格式名稱 = '商店'")).toInt(), 7);
    }

    void menuAndWorkspaceOpenTheImport()
    {
        importtest::Fixture f(0);
        MainWindow w(*f.dm);
        wireForms(w, *f.dm);
        QVERIFY(w.action(MenuCommand::Import)->isEnabled());
        TReadForm1 read(*f.dm);
        QCOMPARE(read.windowTitle(), QStringLiteral("交寄資料匯入"));
        QVERIFY(!read.senderBox() && !read.dateEdit() && !read.classBox());
        QVERIFY(read.findChild<QPushButton *>(QStringLiteral("editFormats"))->text() == QStringLiteral("格式設定"));
    }
};
VELDRIN_TEST(TestImportForms)

#include "test_import_forms.moc"
