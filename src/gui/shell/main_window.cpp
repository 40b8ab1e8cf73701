#include "main_window.h"

#include "class_chooser.h"

#include "core/common/documents.h"
#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/mail_classes.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStatusBar>
#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace veldrin::gui {

namespace {

// The class names of the class table; Alt+0 … Alt+9 open the first ten,
// Alt+S 兩岸小包 and Alt+E 國際e小包 ("&1" would make Alt+1 ambiguous; the
// menus use A to D).
QString classCaption(int index)
{
    const QString name = index < BuiltInMailClassCount ? mailClassText(index) : QStringLiteral("各類郵件Word套印");
    if (index < 10)
        return QStringLiteral("&") + QString::number(index) + u'.' + name;
    if (index == CrossStraitPacket)
        return QString::number(index) + u'.' + name + QStringLiteral("(&S)");
    if (index == InternationalEPacket)
        return QString::number(index) + u'.' + name + QStringLiteral("(&E)");
    return QString::number(index) + u'.' + name;
}


const QString kFontFamily = QStringLiteral("AR PL UMing TW"); // 細明體

// The client area with its background picture.
class Backdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0xf2, 0xf8, 0xf3));
        g.setColorAt(1, QColor(0xcf, 0xe6, 0xd5));
        p.fillRect(rect(), g);
        // A quiet band of airmail stripes along the top and the bottom.
        const QColor stripes[] = {QColor(0xc8, 0x1e, 0x28, 70), QColor(0x1e, 0x3c, 0x8c, 70)};
        for (int x = -20, i = 0; x < width() + 20; x += 16, ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(stripes[i % 2]);
            for (int y : {0, height() - 8}) {
                QPolygon band;
                band << QPoint(x, y + 8) << QPoint(x + 8, y) << QPoint(x + 16, y) << QPoint(x + 8, y + 8);
                p.drawPolygon(band);
            }
        }
    }
};

QFont buttonFont()
{
    QFont f(kFontFamily);
    f.setPixelSize(15);
    return f;
}

} // namespace

MainWindow::MainWindow(Dm &dm, QWidget *parent) : QMainWindow(parent), m_dm(dm)
{
    openMainMenuData(m_dm);

    auto *area = new Backdrop(this);
    area->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(area);
    buildButtons(area);
    buildMenus();

    setWindowTitle(QStringLiteral("郵政託運單(標籤)列印系統-主畫面"));
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    // Shows the status tips of the menus (what a command does, or that its
    // form is not there yet).
    statusBar()->setSizeGripEnabled(false);
    layOutClassButtons();
    adjustSize();
    setFixedSize(sizeHint());
}

void MainWindow::buildButtons(QWidget *area)
{
    for (int i = 0; i < kClassButtonCount; ++i) {
        auto *b = new QPushButton(classCaption(i), area);
        b->setProperty("Tag", i);
        b->setFont(buttonFont());
        b->setFixedSize(kButtonWidth, kButtonHeight);
        b->move(centredLeft(kClientWidth, kButtonWidth), kDesignedTopOfFirst);
        if (i == 3 || i == 4)
            b->setStyleSheet(QStringLiteral("QPushButton:enabled { color: navy; }"));
        b->setToolTip(mailClassText(i));
        b->setMouseTracking(true);
        b->installEventFilter(this);
        b->setEnabled(false); // until the workspace exists
        connect(b, &QPushButton::clicked, this, [this, i] { classButtonClicked(i); });
        m_buttons[size_t(i)] = b;
    }
    m_highlighted = m_buttons[1];
}

void MainWindow::buildMenus()
{
    // The four top-level items have to fit the narrow window on one line.
    QFont menuFont = menuBar()->font();
    menuFont.setPixelSize(12);
    menuBar()->setFont(menuFont);
    menuBar()->setStyleSheet(QStringLiteral("QMenuBar::item { padding: 3px 4px; }"));
    QMenu *basic = menuBar()->addMenu(QStringLiteral("&A.基本資料"));
    basic->setFont(QApplication::font());
    basic->setToolTipsVisible(true);
    basic->installEventFilter(this);
    menuBar()->installEventFilter(this);
    const auto add = [this](QMenu *menu, MenuCommand command, const QString &text) {
        QAction *a = menu->addAction(text);
        markNotBuilt(a);
        connect(a, &QAction::triggered, this, [this, command] { openForm(command); });
        m_actions[command] = a;
    };
    add(basic, MenuCommand::Senders, QStringLiteral("&1.寄件人資料管理"));
    basic->addSeparator();
    add(basic, MenuCommand::Customers, QStringLiteral("&2.收件人資料管理"));
    add(basic, MenuCommand::CustomerClasses, QStringLiteral("&3.收件人類別設定"));
    basic->addSeparator();
    add(basic, MenuCommand::SystemParameters, QStringLiteral("&4.系統參數設定"));
    add(basic, MenuCommand::DatabasePath, QStringLiteral("&5.設定資料庫路徑"));
    add(basic, MenuCommand::NumberPools, QStringLiteral("&6.託運單號管理"));
    basic->addSeparator();
    add(basic, MenuCommand::PaperMargins, QStringLiteral("&7.紙張邊界設定"));
    add(basic, MenuCommand::Printers, QStringLiteral("&8.印表機設定"));
    basic->addSeparator();
    add(basic, MenuCommand::Products, QStringLiteral("&9.內裝物品"));
    add(basic, MenuCommand::MailSettings, QStringLiteral("&A.收寄局E-Mail設定"));
    add(basic, MenuCommand::EZPostSettings, QStringLiteral("&B.郵寄便(EZPost)上傳設定"));
    // The Word templates are kept here; the merge itself runs from the
    // Word-merge class button ("13.Word套印" in 系統參數設定).
    basic->addSeparator();
    add(basic, MenuCommand::WordEnvelopeSettings, QStringLiteral("&Z.Word套印信封格式設定"));

    const auto addTop = [this](MenuCommand command, const QString &text) {
        QAction *a = menuBar()->addAction(text);
        markNotBuilt(a);
        connect(a, &QAction::triggered, this, [this, command] { openForm(command); });
        m_actions[command] = a;
    };
    addTop(MenuCommand::Import, QStringLiteral("&B.外部交寄資料匯入"));
    addTop(MenuCommand::Backup, QStringLiteral("&C.支援作業"));

    QMenu *help = menuBar()->addMenu(QStringLiteral("&D.說明"));
    help->setFont(QApplication::font());
    help->setToolTipsVisible(true);
    m_manual = help->addAction(QStringLiteral("使用手冊"));
    connect(m_manual, &QAction::triggered, this, [this] {
        const QString path = manualPath();
        if (!path.isEmpty())
            showDocument(m_dm.prompt(), QStringLiteral("使用手冊"), path,
                         [this](const QString &p) { return openUrl(QUrl::fromLocalFile(p)); });
    });
    // The manual may be put in place while the program runs.
    connect(help, &QMenu::aboutToShow, this, &MainWindow::updateManualAction);
    updateManualAction();
    m_tracking = help->addAction(QStringLiteral("查詢郵件"));
    // The tracking page of the group the user worked in last.
    const auto page = [this](const QString &what, const QUrl &url) {
        showWebPage(m_dm.prompt(), what, url.toString(), [this](const QString &u) { return openUrl(QUrl(u)); });
    };
    connect(m_tracking, &QAction::triggered, this, [this, page] {
        page(QStringLiteral("郵件查詢網頁"), m_dm.MailGroup == 1 ? kInternationalTracking : kDomesticTracking);
    });
    m_homePage = help->addAction(QStringLiteral("中華郵政全球資訊網"));
    connect(m_homePage, &QAction::triggered, this, [page] { page(QStringLiteral("中華郵政全球資訊網"), kPostHomePage); });
}

void MainWindow::layOutClassButtons()
{
    const auto places = layoutAllClassButtons(classSwitches(m_dm.cdsdefaultSet), wordMergeSwitch(m_dm.cdsdefaultSet),
                                              kDesignedTopOfFirst, kWordMergeTop);
    for (int i = 0; i < kClassButtonCount; ++i) {
        QPushButton *b = m_buttons[size_t(i)];
        b->setVisible(places[size_t(i)].visible);
        if (places[size_t(i)].visible)
            b->move(centredLeft(kClientWidth, kButtonWidth), places[size_t(i)].top);
    }
}

QAction *MainWindow::action(MenuCommand command) const
{
    const auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

void MainWindow::markNotBuilt(QAction *a)
{
    a->setEnabled(false);
    a->setToolTip(kFormNotBuilt);
    a->setStatusTip(kFormNotBuilt);
}

void MainWindow::setFormOpener(MenuCommand command, FormOpener opener)
{
    const bool available = bool(opener);
    m_openers[command] = std::move(opener);
    if (QAction *a = action(command)) {
        if (available) {
            a->setEnabled(true);
            a->setToolTip(QString()); // the item's own text
            a->setStatusTip(QString());
        } else {
            markNotBuilt(a);
        }
    }
}

QStringList deliveredManualPaths(const QString &programFolder)
{
    const QDir bin(programFolder);
    // The documentation folder as seen from the programs' folder, fixed at
    // build time, so a moved installation (or the package's prefix) still finds it.
    return {bin.filePath(kManualFile),
            QDir::cleanPath(bin.filePath(QStringLiteral(VELDRIN_DOC_FROM_BIN "/") + kManualFile))};
}

QStringList MainWindow::manualCandidates() const
{
    // The manual delivered with the program, then one put in the database
    // folder by hand.
    QStringList paths;
    if (!m_manualFolders.isEmpty()) {
        for (const QString &folder : m_manualFolders)
            paths << QDir(folder).filePath(kManualFile);
        return paths;
    }
    paths << deliveredManualPaths(QCoreApplication::applicationDirPath());
    paths << QDir(m_dm.DatabaseFolder).filePath(kManualFile);
    return paths;
}

QString MainWindow::manualPath() const
{
    for (const QString &path : manualCandidates())
        if (QFileInfo(path).isFile())
            return path;
    return {};
}

void MainWindow::setManualFolders(const QStringList &folders)
{
    m_manualFolders = folders;
    updateManualAction();
}

void MainWindow::updateManualAction()
{
    if (!m_manual)
        return;
    const bool found = !manualPath().isEmpty();
    m_manual->setEnabled(found);
    const QString tip = found ? QString()
                              : QStringLiteral("找不到使用手冊檔案（%1），請重新安裝程式。").arg(kManualFile);
    m_manual->setToolTip(tip);
    m_manual->setStatusTip(tip);
}

void MainWindow::setWorkspaceOpener(std::function<void()> opener)
{
    m_workspace = std::move(opener);
    for (QPushButton *b : m_buttons)
        b->setEnabled(bool(m_workspace));
}

void MainWindow::setClassChooser(std::function<std::optional<int>(const std::vector<WordMergeClass> &, int)> chooser)
{
    m_chooser = std::move(chooser);
}

void MainWindow::setUrlOpener(UrlOpener opener)
{
    m_urlOpener = std::move(opener);
}

void MainWindow::openForm(MenuCommand command)
{
    const auto it = m_openers.find(command);
    if (it == m_openers.end() || !it->second)
        return;
    it->second(this);
    // Changed class switches take effect at once; a restored or another
    // database brings its own.
    if (command == MenuCommand::SystemParameters || command == MenuCommand::Backup
        || command == MenuCommand::DatabasePath)
        layOutClassButtons();
}

bool MainWindow::openUrl(const QUrl &url)
{
    if (m_urlOpener)
        return m_urlOpener(url);
    // A desktop may start its opener for a file it has no program for and
    // report success: ask first whether one is registered.
    if (url.isLocalFile() && programRegisteredFor(url.toLocalFile()) == false)
        return false;
    return QDesktopServices::openUrl(url);
}

void MainWindow::classButtonClicked(int tag)
{
    if (!m_workspace)
        return;
    ClassSelectionHooks hooks;
    hooks.chooseWordMergeClass = [this](const std::vector<WordMergeClass> &rows, int current) {
        return m_chooser ? m_chooser(rows, current) : ClassChooser::choose(this, rows, current);
    };
    hooks.showWorkspace = m_workspace;
    selectMailClass(m_dm, tag, hooks);
}

void MainWindow::highlight(QPushButton *button)
{
    if (button == m_highlighted || !button->isEnabled())
        return;
    // Only the colour changes: a growing font would not fit the button.
    button->setStyleSheet(QStringLiteral("QPushButton:enabled { color: blue; }"));
    if (m_highlighted) {
        const int index = m_highlighted->property("Tag").toInt();
        m_highlighted->setStyleSheet(QStringLiteral("QPushButton:enabled { color: %1; }")
                                         .arg(index == 3 || index == 4 ? QStringLiteral("navy") : QStringLiteral("black")));
    }
    m_highlighted = button;
}

// Menus neither hover nor tip their disabled items: the tool tip and the
// status tip of a command whose form is not there yet are shown here.
bool MainWindow::showDisabledTip(QWidget *menuOrBar, QEvent *event)
{
    QPoint pos;
    if (event->type() == QEvent::MouseMove)
        pos = static_cast<QMouseEvent *>(event)->position().toPoint();
    else if (event->type() == QEvent::ToolTip)
        pos = static_cast<QHelpEvent *>(event)->pos();
    else if (event->type() != QEvent::Leave && event->type() != QEvent::Hide)
        return false;
    QAction *a = nullptr;
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::ToolTip) {
        if (auto *bar = qobject_cast<QMenuBar *>(menuOrBar))
            a = bar->actionAt(pos);
        else if (auto *menu = qobject_cast<QMenu *>(menuOrBar))
            a = menu->actionAt(pos);
    }
    const bool tipped = a && !a->isEnabled() && !a->statusTip().isEmpty();
    if (tipped) {
        statusBar()->showMessage(a->statusTip());
        m_disabledTipShown = true;
        if (event->type() == QEvent::ToolTip && qobject_cast<QMenuBar *>(menuOrBar)) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), a->toolTip(), menuOrBar);
            return true;
        }
    } else if (m_disabledTipShown) {
        statusBar()->clearMessage();
        m_disabledTipShown = false;
    }
    return false;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == menuBar() || qobject_cast<QMenu *>(watched)) {
        if (showDisabledTip(static_cast<QWidget *>(watched), event))
            return true;
        return QMainWindow::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        for (QPushButton *b : m_buttons)
            if (b == watched) {
                highlight(b);
                break;
            }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Always opens centred; the stored place is not read back.
    if (m_placed)
        return;
    m_placed = true;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - frameGeometry().center() + pos());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    const QRect r = frameGeometry();
    saveMainWindowPlace(m_dm, r.x(), r.y(), r.height(), r.width());
    QMainWindow::closeEvent(event);
}

} // namespace veldrin::gui
