#pragma once
// TMainForm: the main menu. Thirteen mail-class buttons (the Word-merge one
// when its switch F13 is on), the maintenance, import, support and help menus.
#include "core/shell/main_menu.h"

#include <QMainWindow>
#include <QStringList>
#include <QUrl>
#include <array>
#include <functional>
#include <map>

class QAction;
class QPushButton;

namespace veldrin {
class Dm;
}

namespace veldrin::gui {

// The forms the menus open. Each stays disabled until its form is wired in
// (setFormOpener).
enum class MenuCommand {
    Senders,              // &1.寄件人資料管理
    Customers,            // &2.收件人資料管理
    CustomerClasses,      // &3.收件人類別設定
    SystemParameters,     // &4.系統參數設定
    DatabasePath,         // &5.設定資料庫路徑
    NumberPools,          // &6.託運單號管理
    PaperMargins,         // &7.紙張邊界設定
    Printers,             // &8.印表機設定
    Products,             // &9.內裝物品
    MailSettings,         // &A.收寄局E-Mail設定
    EZPostSettings,       // &B.郵寄便(EZPost)上傳設定
    WordEnvelopeSettings, // &Z.Word套印信封格式設定
    Import,               // &B.外部交寄資料匯入
    Backup,               // &C.支援作業
};

// Opens a form modally with `owner` as its parent and returns when it closed.
using FormOpener = std::function<void(QWidget *owner)>;
// Opens an address in the browser or a file with its program; false when
// no program took it.
using UrlOpener = std::function<bool(const QUrl &)>;

inline const QUrl kPostHomePage{QStringLiteral("https://www.post.gov.tw")};
inline const QUrl kDomesticTracking{
    QStringLiteral("https://postserv.post.gov.tw/pstmail/main_mail.html?targetTxn=EB500100")};
inline const QUrl kInternationalTracking{
    QStringLiteral("https://postserv.post.gov.tw/pstmail/main_mail.html?targetTxn=EB500200")};
inline const QString kManualFile = QStringLiteral("郵政託運單列印管理系統操作手冊.PDF");
// Where the manual delivered with the program is looked for: beside the
// program (the build tree), then in the documentation folder of the
// installation that programFolder (its bin folder) belongs to.
QStringList deliveredManualPaths(const QString &programFolder);
// Tool tip and status tip of a menu item whose form is not part of the program yet.
inline const QString kFormNotBuilt = QStringLiteral("此功能尚未提供");

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Opens all datasets (OpenAll) and shows the query-only notice for right 0.
    explicit MainWindow(Dm &dm, QWidget *parent = nullptr);

    void setFormOpener(MenuCommand command, FormOpener opener);
    // Shows the posting workspace; the class buttons work once it is set.
    void setWorkspaceOpener(std::function<void()> opener);
    // The Word-merge class chooser (ClassChooser unless replaced, for tests).
    void setClassChooser(std::function<std::optional<int>(const std::vector<WordMergeClass> &, int)> chooser);
    void setUrlOpener(UrlOpener opener);

    // Lays the class buttons out again from F1-F13 (FormCreate).
    void layOutClassButtons();

    QPushButton *classButton(int index) const { return m_buttons[size_t(index)]; }
    QAction *action(MenuCommand command) const;
    QAction *manualAction() const { return m_manual; }
    // The manual: one delivered with the program (deliveredManualPaths),
    // else one in the database folder; empty when none is there (the menu
    // item is disabled then).
    QString manualPath() const;
    // Tests look for the manual in these folders instead.
    void setManualFolders(const QStringList &folders);
    QAction *trackingAction() const { return m_tracking; }
    QAction *homePageAction() const { return m_homePage; }
    QPushButton *highlightedButton() const { return m_highlighted; }

    static constexpr int kClientWidth = 358;
    static constexpr int kClientHeight = 425;
    static constexpr int kButtonWidth = 180;
    static constexpr int kButtonHeight = 25;
    static constexpr int kDesignedTopOfFirst = 175;
    // The Word-merge button, centred in the room below the classes' area.
    static constexpr int kWordMergeTop = kClassButtonArea + (kClientHeight - kClassButtonArea - kButtonHeight) / 2;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildButtons(QWidget *area);
    void buildMenus();
    void classButtonClicked(int tag);
    void highlight(QPushButton *button);
    void openForm(MenuCommand command);
    bool openUrl(const QUrl &url);
    void markNotBuilt(QAction *action);
    QStringList manualCandidates() const;
    void updateManualAction();
    bool showDisabledTip(QWidget *menuOrBar, QEvent *event);

    Dm &m_dm;
    std::array<QPushButton *, kClassButtonCount> m_buttons{};
    QPushButton *m_highlighted = nullptr;
    std::map<MenuCommand, QAction *> m_actions;
    std::map<MenuCommand, FormOpener> m_openers;
    std::function<void()> m_workspace;
    std::function<std::optional<int>(const std::vector<WordMergeClass> &, int)> m_chooser;
    UrlOpener m_urlOpener;
    QAction *m_manual = nullptr;
    QAction *m_tracking = nullptr;
    QAction *m_homePage = nullptr;
    bool m_placed = false;
    bool m_disabledTipShown = false;
    QStringList m_manualFolders;
};

} // namespace veldrin::gui
