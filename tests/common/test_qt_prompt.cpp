#include "support/test_main.h"

#include "core/data/database.h"
#include "gui/common/exception_box.h"
#include "gui/common/qt_prompt.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>

using namespace veldrin;
using veldrin::gui::QtPrompt;

Q_DECLARE_METATYPE(veldrin::Buttons)
Q_DECLARE_METATYPE(veldrin::Answer)

namespace {

// Acts on the next modal dialog once it shows, from inside that dialog's own
// event loop, so the call under test can block in exec().
class OnNextDialog {
public:
    explicit OnNextDialog(std::function<void(QWidget *)> act) : m_act(std::move(act))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || !w->isVisible())
                return;
            m_timer.stop();
            seen = true;
            m_act(w);
            // A failed check inside act must not leave the test waiting.
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                d->reject();
        });
        m_timer.start();
    }
    bool seen = false;

private:
    std::function<void(QWidget *)> m_act;
    QTimer m_timer;
};

struct BoxSeen {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Records the box, then presses `press` (or closes the box when NoButton).
std::function<void(QWidget *)> pressOnBox(BoxSeen &seen, QMessageBox::StandardButton press)
{
    return [&seen, press](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box) {
            w->close();
            return;
        }
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton *b : box->buttons())
            seen.buttons << b->text();
        if (press == QMessageBox::NoButton)
            box->close();
        else
            box->button(press)->click();
    };
}

class Thrower : public QObject {
public:
    std::function<void()> toThrow;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            toThrow();
        return QObject::event(e);
    }
};

} // namespace

class TestQtPrompt : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void boxAnswers_data()
    {
        QTest::addColumn<Buttons>("buttons");
        QTest::addColumn<int>("press"); // QMessageBox::StandardButton, NoButton = close the box
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QStringList>("texts");
        const QStringList okCancel{QStringLiteral("確定"), QStringLiteral("取消")};
        const QStringList yesNo{QStringLiteral("是"), QStringLiteral("否")};
        QTest::newRow("ok") << Buttons::Ok << int(QMessageBox::Ok) << Answer::Ok << QStringList{QStringLiteral("確定")};
        QTest::newRow("ok, closed") << Buttons::Ok << int(QMessageBox::NoButton) << Answer::Ok << QStringList{QStringLiteral("確定")};
        QTest::newRow("ok/cancel: ok") << Buttons::OkCancel << int(QMessageBox::Ok) << Answer::Ok << okCancel;
        QTest::newRow("ok/cancel: cancel") << Buttons::OkCancel << int(QMessageBox::Cancel) << Answer::Cancel << okCancel;
        QTest::newRow("ok/cancel: closed") << Buttons::OkCancel << int(QMessageBox::NoButton) << Answer::Cancel << okCancel;
        QTest::newRow("yes/no: yes") << Buttons::YesNo << int(QMessageBox::Yes) << Answer::Yes << yesNo;
        QTest::newRow("yes/no: closed") << Buttons::YesNo << int(QMessageBox::NoButton) << Answer::No << yesNo;
        QTest::newRow("yes/no/cancel: no") << Buttons::YesNoCancel << int(QMessageBox::No) << Answer::No
                                           << (yesNo + QStringList{QStringLiteral("取消")});
        QTest::newRow("retry/cancel: retry") << Buttons::RetryCancel << int(QMessageBox::Retry) << Answer::Retry
                                             << QStringList{QStringLiteral("重試"), QStringLiteral("取消")};
    }
    void boxAnswers()
    {
        QFETCH(Buttons, buttons);
        QFETCH(int, press);
        QFETCH(Answer, answer);
        QFETCH(QStringList, texts);
        QtPrompt prompt;
        BoxSeen seen;
        OnNextDialog driver(pressOnBox(seen, QMessageBox::StandardButton(press)));
        QCOMPARE(prompt.box(QStringLiteral("要刪除嗎?"), QStringLiteral("標題"), buttons, Icon::Question), answer);
        QVERIFY(driver.seen);
        QCOMPARE(seen.caption, QStringLiteral("標題"));
        QCOMPARE(seen.text, QStringLiteral("要刪除嗎?"));
        QCOMPARE(seen.icon, QMessageBox::Question);
        seen.buttons.sort();
        texts.sort();
        QCOMPARE(seen.buttons, texts);
    }

    void standardBoxes()
    {
        QtPrompt prompt;
        BoxSeen seen;
        {
            OnNextDialog driver(pressOnBox(seen, QMessageBox::Ok));
            QVERIFY(prompt.confirm(QStringLiteral("確定列印?")));
        }
        QCOMPARE(seen.caption, QStringLiteral("訊息"));
        seen = {};
        {
            OnNextDialog driver(pressOnBox(seen, QMessageBox::Ok));
            prompt.error(QStringLiteral("找不到檔案"));
        }
        QCOMPARE(seen.caption, QStringLiteral("錯誤"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        seen = {};
        {
            OnNextDialog driver(pressOnBox(seen, QMessageBox::Ok));
            prompt.warn(QStringLiteral("統一編號錯誤!"));
        }
        QCOMPARE(seen.caption, QStringLiteral("請注意!"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
    }

    void stayOnTopWindowsGoBehindTheBox()
    {
        QWidget topMost(nullptr, Qt::WindowStaysOnTopHint);
        topMost.show();
        QtPrompt prompt;
        bool onTopWhileShown = true, visibleWhileShown = false;
        BoxSeen seen;
        auto press = pressOnBox(seen, QMessageBox::Ok);
        OnNextDialog driver([&](QWidget *w) {
            onTopWhileShown = topMost.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            visibleWhileShown = topMost.isVisible();
            press(w);
        });
        prompt.info(QStringLiteral("完成"));
        QVERIFY(driver.seen);
        QVERIFY(!onTopWhileShown);
        QVERIFY(visibleWhileShown);
        QVERIFY(topMost.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(topMost.isVisible());
    }

    void secretInput()
    {
        QtPrompt prompt;
        QLineEdit::EchoMode mode = QLineEdit::Normal;
        QString initial, label;
        OnNextDialog driver([&](QWidget *w) {
            auto *d = qobject_cast<QInputDialog *>(w);
            QVERIFY(d);
            mode = d->textEchoMode();
            initial = d->textValue();
            label = d->labelText();
            d->setTextValue(QStringLiteral("pa55"));
            d->accept();
        });
        const auto answer = prompt.input(QStringLiteral("登入"), QStringLiteral("密碼"), QStringLiteral("x"), true);
        QCOMPARE(answer, std::optional<QString>(QStringLiteral("pa55")));
        QCOMPARE(mode, QLineEdit::Password);
        QCOMPARE(initial, QStringLiteral("x"));
        QCOMPARE(label, QStringLiteral("密碼"));
    }

    void cancelledInput()
    {
        QtPrompt prompt;
        OnNextDialog driver([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
        QCOMPARE(prompt.input(QStringLiteral("批號"), QStringLiteral("批號"), QStringLiteral("1")), std::nullopt);
        QVERIFY(driver.seen);
    }

    void chooseAnswersTheIndexAlsoForEqualItems()
    {
        QtPrompt prompt;
        const QStringList items{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("甲")};
        int shownIndex = -1;
        OnNextDialog driver([&](QWidget *w) {
            auto *combo = w->findChild<QComboBox *>();
            QVERIFY(combo);
            shownIndex = combo->currentIndex();
            combo->setCurrentIndex(2);
            qobject_cast<QDialog *>(w)->accept();
        });
        QCOMPARE(prompt.choose(QStringLiteral("種類"), QStringLiteral("選擇"), items, 1), std::optional<int>(2));
        QCOMPARE(shownIndex, 1);
        QCOMPARE(prompt.choose(QStringLiteral("種類"), QStringLiteral("選擇"), {}), std::nullopt);
    }

    void openFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("訂單.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QtPrompt prompt;
        OnNextDialog driver([&](QWidget *w) {
            auto *d = qobject_cast<QFileDialog *>(w);
            QVERIFY(d);
            d->selectFile(path);
            static_cast<QDialog *>(d)->accept();
        });
        QCOMPARE(prompt.openFile(QStringLiteral("匯入"), dir.path(), QStringLiteral("CSV (*.csv)")),
                 std::optional<QString>(path));
        OnNextDialog canceller([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
        QCOMPARE(prompt.folder(QStringLiteral("資料夾"), dir.path()), std::nullopt);
    }

    void progressStopsWhenCancelled()
    {
        QtPrompt prompt;
        prompt.progressStart(QStringLiteral("列印中"), 10);
        QPointer<QProgressDialog> dialog;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QProgressDialog *>(w); d && d->isVisible())
                dialog = d;
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("列印中"));
        QVERIFY(prompt.progressStep(3, QStringLiteral("第 3 筆")));
        QCOMPARE(dialog->value(), 3);
        QCOMPARE(dialog->labelText(), QStringLiteral("第 3 筆"));
        dialog->cancel();
        QVERIFY(!prompt.progressStep(4));
        prompt.progressFinish();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog);
        QVERIFY(prompt.progressStep(1)); // no dialog: nothing to stop
    }
};
VELDRIN_TEST(TestQtPrompt)

class TestExceptionBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void escapingExceptionsShowTheErrorBox_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("database error") << 0 << QStringLiteral("無法開啟資料庫 Veldrin.db");
        QTest::newRow("standard exception") << 1 << QStringLiteral("讀取失敗");
        QTest::newRow("anything else") << 2 << QStringLiteral("發生未預期的錯誤。");
    }
    void escapingExceptionsShowTheErrorBox()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        Thrower thrower;
        thrower.toThrow = [kind, text] {
            if (kind == 0)
                throw DbError(text, QStringLiteral("engine"));
            if (kind == 1)
                throw std::runtime_error(text.toStdString());
            throw 42;
        };
        QEvent event(QEvent::User);
        ScriptedPrompt prompt;
        QVERIFY(!gui::deliverShowingExceptions(prompt, [&] { return qApp->notify(&thrower, &event); }));
        QCOMPARE(prompt.shown.size(), size_t(1));
        QCOMPARE(prompt.shown[0].caption, QStringLiteral("錯誤"));
        QCOMPARE(prompt.shown[0].text, text);

        // Events go on being delivered afterwards.
        QEvent other(QEvent::None);
        QVERIFY(!gui::deliverShowingExceptions(prompt, [&] { return qApp->notify(&thrower, &other); }));
        QCOMPARE(prompt.shown.size(), size_t(1));
    }

    void boxIsAQtErrorBox()
    {
        Thrower thrower;
        thrower.toThrow = [] { throw DbError(QStringLiteral("資料表已鎖定")); };
        QtPrompt prompt;
        BoxSeen seen;
        OnNextDialog driver(pressOnBox(seen, QMessageBox::Ok));
        QEvent event(QEvent::User);
        QVERIFY(!gui::deliverShowingExceptions(prompt, [&] { return qApp->notify(&thrower, &event); }));
        QCOMPARE(seen.caption, QStringLiteral("錯誤"));
        QCOMPARE(seen.text, QStringLiteral("資料表已鎖定"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
    }
};
VELDRIN_TEST(TestExceptionBox)

#include "test_qt_prompt.moc"
