/*
 * Builds a modal window around a MailOutSession: three pages are created, but the mode lets the
 * user see and use one. The constructor builds the pages first and then fills their edits with
 * push(). Buttons that depend on typed values copy the controls into the session with pull(), call
 * a session method, and then close the window or show what the session reports. Accepting,
 * rejecting and closing the window end in done(), which pulls once more and closes the session
 * before the dialog goes away. The session is a member, so its results stay readable after that.
 */
#include "mail_out_form.h"

#include "core/transmit/dm_adapter.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace veldrin::gui {

using transmit::MailOutMode;

namespace {
// The caption doubles as the object name, so a button can be found by its text. Two buttons carry
// the name 連線測試, one on the mail page and one on the EZPost page, so a search by name has to start
// at the page.
QPushButton *button(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(text);
    // Inside a QDialog a push button is auto-default unless told otherwise, and Enter in a line
    // edit would then click one of them, for instance send a test mail.
    b->setAutoDefault(false);
    return b;
}

QLineEdit *edit(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}
} // namespace

TMailOutForm::TMailOutForm(transmit::MailOutInputs inputs, transmit::MailOutMode mode, QWidget *parent)
    : QDialog(parent), m_session(std::move(inputs), mode)
{
    setWindowTitle(m_session.caption());
    m_pages = new QTabWidget(this);
    // The pages stand in the order of the MailOutMode values, because int(mode) serves as the page
    // index below: value 1 shows the second page. A new mode needs its page at the matching
    // position.
    m_pages->addTab(exportPage(), QStringLiteral("掛號資料匯出"));
    m_pages->addTab(mailPage(), QStringLiteral("E-Mail帳號設定"));
    m_pages->addTab(ezpostPage(), QStringLiteral("郵寄便(EZPost)上傳設定"));
    m_pages->tabBar()->hide();
    m_pages->setCurrentIndex(int(mode));
    // Hiding the tab bar does not stop QTabWidget from switching pages with Ctrl+Tab, so the pages
    // of the other modes are disabled as well.
    for (int i = 0; i < m_pages->count(); ++i)
        m_pages->widget(i)->setEnabled(i == int(mode));
    // Qt keeps override cursors on a stack, so each call with true needs exactly one later call
    // with false, or the wait cursor stays on for the whole application.
    m_session.onBusy = [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    // push() writes to edits on the mail and EZPost pages, so it can run only after all the page
    // builders.
    push();
}

TMailOutForm::TMailOutForm(Dm &dm, transmit::MailOutMode mode, QWidget *parent)
    : TMailOutForm(transmit::mailOutInputs(dm), mode, parent)
{
}

TMailOutForm::~TMailOutForm() = default;

QWidget *TMailOutForm::exportPage()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->addWidget(new QLabel(QStringLiteral("大宗郵件掛號號碼"), page));
    auto *l021 = button(QStringLiteral("轉存L021至可攜式儲存裝置"), page);
    auto *mail = button(QStringLiteral("E-Mail發送至相關收送單位"), page);
    auto *receipt = button(QStringLiteral("列印執據聯"), page);
    auto *l058 = button(QStringLiteral("轉存L058至可攜式儲存裝置"), page);
    auto *upload = button(QStringLiteral("上傳L058至郵寄便(EZPost)"), page);
    for (QPushButton *b : {l021, mail, receipt, l058, upload})
        v->addWidget(b);
    v->addStretch();
    // The session's return value decides about the window: true accepts and closes it, false
    // leaves it open with the entries intact for another try.
    connect(l021, &QPushButton::clicked, this, [this] {
        pull();
        if (m_session.exportL021())
            accept();
    });
    connect(mail, &QPushButton::clicked, this, [this] {
        pull();
        if (m_session.emailL021())
            accept();
    });
    // No session method is called here. Accepting still runs through done(), so the session is up
    // to date and closed when the caller goes on to print.
    connect(receipt, &QPushButton::clicked, this, &QDialog::accept);
    // The result is not looked at and the window stays open, which keeps the upload button below
    // within reach after the L058 export.
    connect(l058, &QPushButton::clicked, this, [this] {
        pull();
        m_session.exportL058();
    });
    connect(upload, &QPushButton::clicked, this, [this] {
        pull();
        if (m_session.uploadEZPost())
            accept();
    });
    return page;
}

QWidget *TMailOutForm::mailPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    m_host = edit(QStringLiteral("外寄郵件伺服(SMTP)主機"), page);
    m_port = edit(QStringLiteral("連接埠"), page);
    m_account = edit(QStringLiteral("Mail帳號"), page);
    m_password = edit(QStringLiteral("Mail密碼"), page);
    m_password->setEchoMode(QLineEdit::Password);
    m_postOffice = edit(QStringLiteral("收寄局E-Mail"), page);
    m_sender = edit(QStringLiteral("寄件者E-Mail"), page);
    m_ssl = new QCheckBox(QStringLiteral("啟動SSL"), page);
    m_ssl->setObjectName(QStringLiteral("啟動SSL"));
    form->addRow(QStringLiteral("外寄郵件伺服(SMTP)主機："), m_host);
    form->addRow(QStringLiteral("連接埠："), m_port);
    form->addRow(QStringLiteral("帳號："), m_account);
    form->addRow(QStringLiteral("密碼："), m_password);
    form->addRow(QStringLiteral("收寄局E-Mail："), m_postOffice);
    form->addRow(QStringLiteral("寄件者E-Mail："), m_sender);
    form->addRow(QString(), m_ssl);
    auto *test = button(QStringLiteral("連線測試"), page);
    form->addRow(QString(), test);
    connect(test, &QPushButton::clicked, this, [this] {
        pull();
        m_session.sendTestMail();
    });
    return page;
}

QWidget *TMailOutForm::ezpostPage()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->addWidget(new QLabel(QStringLiteral("郵寄便(EZPost) 大宗20碼預傳(L058) 線上上傳設定"), page));
    auto *form = new QFormLayout;
    m_member = edit(QStringLiteral("會員帳號"), page);
    auto *memberRow = new QHBoxLayout;
    memberRow->addWidget(m_member);
    memberRow->addWidget(new QLabel(QStringLiteral("（EZPost 帳號）"), page));
    form->addRow(QStringLiteral("會員帳號(MemId)："), memberRow);
    m_contract = edit(QStringLiteral("特約戶編號"), page);
    // The contract number travels one way: push() shows it and pull() leaves it out, so the
    // session keeps the number it was given.
    m_contract->setReadOnly(true);
    auto *contractRow = new QHBoxLayout;
    contractRow->addWidget(m_contract);
    contractRow->addWidget(new QLabel(QStringLiteral("（取自寄件人資料，不可在此修改）"), page));
    form->addRow(QStringLiteral("特約戶編號："), contractRow);
    v->addLayout(form);

    // The connection to the post office's service: set by a supervisor,
    // kept in a file only this user can read.
    auto *connection = new QGroupBox(QStringLiteral("連線設定（郵局提供）"), page);
    connection->setObjectName(QStringLiteral("連線設定"));
    auto *cf = new QFormLayout(connection);
    m_apiHost = edit(QStringLiteral("API主機"), connection);
    m_apiHost->setPlaceholderText(QStringLiteral("https://主機名稱"));
    m_pathPrefix = edit(QStringLiteral("路徑前綴"), connection);
    m_clientId = edit(QStringLiteral("CLIENT_ID"), connection);
    m_clientId->setPlaceholderText(QStringLiteral("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"));
    m_clientSecret = edit(QStringLiteral("CLIENT_SECRET"), connection);
    m_clientSecret->setEchoMode(QLineEdit::Password);
    m_clientSecret->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_caFile = edit(QStringLiteral("CA憑證檔"), connection);
    m_caFile->setPlaceholderText(QStringLiteral("（不需要時留空）"));
    auto *browse = button(QStringLiteral("選擇…"), connection);
    auto *caRow = new QHBoxLayout;
    caRow->addWidget(m_caFile, 1);
    caRow->addWidget(browse);
    cf->addRow(QStringLiteral("API 主機："), m_apiHost);
    cf->addRow(QStringLiteral("路徑前綴："), m_pathPrefix);
    cf->addRow(QStringLiteral("用戶端代號(CLIENT_ID)："), m_clientId);
    cf->addRow(QStringLiteral("用戶端密鑰(CLIENT_SECRET)："), m_clientSecret);
    cf->addRow(QStringLiteral("額外信任的 CA 憑證檔："), caRow);
    // The same right is asked again in pull(), which takes these five edits over only when it is
    // granted. Here it only governs what the user can type, so a change to one place has to be
    // matched in the other.
    const bool editable = m_session.canEditSystem();
    for (QLineEdit *e : {m_apiHost, m_pathPrefix, m_clientId, m_clientSecret, m_caFile})
        e->setReadOnly(!editable);
    browse->setEnabled(editable);
    auto *note = new QLabel(editable ? QStringLiteral("密鑰不會顯示；要更換時才輸入新的密鑰，留空則保留原密鑰。")
                                     : QStringLiteral("僅主管（授權者 2）可以修改連線設定。"),
                            connection);
    note->setObjectName(QStringLiteral("連線設定說明"));
    note->setWordWrap(true);
    cf->addRow(note);
    v->addWidget(connection);
    // Pulling first puts a path typed by hand into the session before the chooser runs. Afterwards
    // only this edit is written back; a full push() would also clear a secret that was typed but
    // not saved.
    connect(browse, &QPushButton::clicked, this, [this] {
        pull();
        m_session.chooseCaFile();
        m_caFile->setText(m_session.system.CaFile);
    });

    auto *buttons = new QHBoxLayout;
    auto *check = button(QStringLiteral("連線測試"), page);
    auto *self = button(QStringLiteral("簽章自我檢查"), page);
    auto *save = button(QStringLiteral("儲存"), page);
    auto *close = button(QStringLiteral("關閉"), page);
    for (QPushButton *b : {check, self, save, close})
        buttons->addWidget(b);
    v->addLayout(buttons);
    m_report = new QPlainTextEdit(page);
    m_report->setObjectName(QStringLiteral("report"));
    m_report->setReadOnly(true);
    m_report->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v->addWidget(m_report);
    connect(check, &QPushButton::clicked, this, [this] {
        pull();
        m_session.checkConnection();
        m_report->setPlainText(m_session.report);
    });
    // There is no pull() here, so the self test works on the session as the last pull left it, not
    // on text typed since.
    connect(self, &QPushButton::clicked, this, [this] {
        m_session.selfTest();
        m_report->setPlainText(m_session.report);
    });
    connect(save, &QPushButton::clicked, this, [this] {
        pull();
        // The secret edit is emptied only after a successful save. After a failed one the typed
        // secret stays for the next attempt.
        if (m_session.saveEZPost())
            pushSecretState();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    return page;
}

void TMailOutForm::pushSecretState()
{
    // Once the edit is empty, the next pull() hands the session an empty typedClientSecret, which
    // by the note on the page means that the stored secret is kept.
    m_clientSecret->clear();
    m_clientSecret->setPlaceholderText(m_session.clientSecretStored() ? QStringLiteral("（已設定，不變更請留空）")
                                                                      : QStringLiteral("（尚未設定）"));
}

// Runs in every mode and reads edits from both settings pages, which is why all pages are built
// even though one is shown.
void TMailOutForm::pull()
{
    auto &m = m_session.mail;
    m.smtpHost = m_host->text();
    m.port = m_port->text();
    m.account = m_account->text();
    m.password = m_password->text();
    m.postOfficeMail = m_postOffice->text();
    m.senderMail = m_sender->text();
    m.ssl = m_ssl->isChecked();
    m_session.memberAccount = m_member->text();
    if (m_session.canEditSystem()) {
        m_session.system.Host = m_apiHost->text();
        m_session.system.PathPrefix = m_pathPrefix->text();
        m_session.system.ClientId = m_clientId->text();
        m_session.system.CaFile = m_caFile->text();
        m_session.typedClientSecret = m_clientSecret->text();
    }
}

void TMailOutForm::push()
{
    const auto &m = m_session.mail;
    m_host->setText(m.smtpHost);
    m_port->setText(m.port);
    m_account->setText(m.account);
    m_password->setText(m.password);
    m_postOffice->setText(m.postOfficeMail);
    m_sender->setText(m.senderMail);
    m_ssl->setChecked(m.ssl);
    m_member->setText(m_session.memberAccount);
    m_contract->setText(m_session.contractNumber);
    m_apiHost->setText(m_session.system.Host);
    m_pathPrefix->setText(m_session.system.PathPrefix);
    m_clientId->setText(m_session.system.ClientId);
    m_caFile->setText(m_session.system.CaFile);
    pushSecretState();
}

// QDialog routes accept(), reject() and the title bar's close button through this virtual method,
// so one override catches them all, and the 關閉 button does not discard changes. QDialog::done
// comes last because it hides the window and lets exec() return; the caller then finds the session
// already closed.
void TMailOutForm::done(int result)
{
    // Every closing, in every mode, writes the settings back.
    pull();
    m_session.close();
    QDialog::done(result);
}

} // namespace veldrin::gui
