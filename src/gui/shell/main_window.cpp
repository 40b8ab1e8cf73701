#include "main_window.h"

#include "class_chooser.h"

#include "core/data/data_module.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace veldrin::gui {

namespace {

const char *const kCaptions[kClassButtonCount] = {
    "&0.掛號包裹",     "&1.快捷郵件",   "&2.代收貨款郵件", "&3.普通掛號函件", "&4.普通掛號小包",
    "&5.限時掛號函件", "&6.限時掛號小包", "&7.國際包裹",     "&8.國際快捷",     "&9.兩岸速遞",
    "&10.兩岸小包",    "&11.國際e小包",  "&12.各類郵件Word套印"};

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
    layOutClassButtons();
    adjustSize();
    setFixedSize(sizeHint());
}

void MainWindow::buildButtons(QWidget *area)
{
    for (int i = 0; i < kClassButtonCount; ++i) {
        auto *b = new QPushButton(QString::fromUtf8(kCaptions[i]), area);
        b->setProperty("Tag", i);
        b->setFont(buttonFont());
        b->setFixedSize(kButtonWidth, kButtonHeight);
        b->move(centredLeft(kClientWidth, kButtonWidth), kDesignedTopOfFirst);
        if (i == 3 || i == 4)
            b->setStyleSheet(QStringLiteral("QPushButton:enabled { color: navy; }"));
        b->setMouseTracking(true);
        b->installEventFilter(this);
        b->setEnabled(false); // until the workspace exists
        connect(b, &QPushButton::clicked, this, [this, i] { classButtonClicked(i); });
        m_buttons[size_t(i)] = b;
    }
    m_buttons[kWordMergeButton]->hide();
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
    const auto add = [this](QMenu *menu, MenuCommand command, const QString &text) {
        QAction *a = menu->addAction(text);
        a->setEnabled(false);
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
    QAction *wordSeparator = basic->addSeparator();
    add(basic, MenuCommand::WordEnvelopeSettings, QStringLiteral("&Z.Word套印信封格式設定"));
    // Hidden as designed, and hidden again at form creation.
    m_actions[MenuCommand::WordEnvelopeSettings]->setVisible(false);
    wordSeparator->setVisible(false);

    const auto addTop = [this](MenuCommand command, const QString &text) {
        QAction *a = menuBar()->addAction(text);
        a->setEnabled(false);
        connect(a, &QAction::triggered, this, [this, command] { openForm(command); });
        m_actions[command] = a;
    };
    addTop(MenuCommand::Import, QStringLiteral("&B.外部交寄資料匯入"));
    addTop(MenuCommand::Backup, QStringLiteral("&C.支援作業"));

    QMenu *help = menuBar()->addMenu(QStringLiteral("&D.說明"));
    help->setFont(QApplication::font());
    m_manual = help->addAction(QStringLiteral("使用手冊"));
    connect(m_manual, &QAction::triggered, this,
            [this] { openUrl(QUrl::fromLocalFile(QDir(m_dm.DatabaseFolder).filePath(kManualFile))); });
    m_tracking = help->addAction(QStringLiteral("查詢郵件"));
    // The tracking page of the group the user worked in last.
    connect(m_tracking, &QAction::triggered, this,
            [this] { openUrl(m_dm.MailGroup == 1 ? kInternationalTracking : kDomesticTracking); });
    m_homePage = help->addAction(QStringLiteral("中華郵政全球資訊網"));
    connect(m_homePage, &QAction::triggered, this, [this] { openUrl(kPostHomePage); });
}

void MainWindow::layOutClassButtons()
{
    const auto places = layoutClassButtons(classSwitches(m_dm.cdsdefaultSet), kDesignedTopOfFirst);
    for (int i = 0; i < kSwitchedButtons; ++i) {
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

void MainWindow::setFormOpener(MenuCommand command, FormOpener opener)
{
    const bool available = bool(opener);
    m_openers[command] = std::move(opener);
    if (QAction *a = action(command))
        a->setEnabled(available);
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

void MainWindow::openUrl(const QUrl &url)
{
    // A missing manual or browser is not reported.
    if (m_urlOpener)
        m_urlOpener(url);
    else
        QDesktopServices::openUrl(url);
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
    QFont hot = button->font();
    hot.setPointSize(13);
    button->setFont(hot);
    button->setStyleSheet(QStringLiteral("QPushButton:enabled { color: blue; }"));
    if (m_highlighted) {
        QFont normal = m_highlighted->font();
        normal.setPointSize(11);
        m_highlighted->setFont(normal);
        m_highlighted->setStyleSheet(QStringLiteral("QPushButton:enabled { color: black; }"));
    }
    m_highlighted = button;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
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
