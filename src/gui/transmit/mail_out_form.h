#pragma once
// TMailOutForm: the transmission window in one of three modes, each showing
// one page (export, e-mail settings, EZPost settings). The controls bind to
// a MailOutSession, which does the work; the receipt print reads the
// outcome from session() after the modal form has closed.
#include "core/transmit/mail_out_session.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace veldrin {
class Dm;
}

namespace veldrin::gui {

class TMailOutForm : public QDialog {
    Q_OBJECT
public:
    TMailOutForm(transmit::MailOutInputs inputs, transmit::MailOutMode mode, QWidget *parent = nullptr);
    // The form as the program opens it: everything taken from the data module.
    TMailOutForm(Dm &dm, transmit::MailOutMode mode, QWidget *parent = nullptr);
    ~TMailOutForm() override;

    transmit::MailOutSession &session() { return m_session; }
    const transmit::MailOutSession &session() const { return m_session; }

    void done(int result) override;

private:
    transmit::MailOutSession m_session;
    QTabWidget *m_pages = nullptr;
    QLineEdit *m_host = nullptr, *m_port = nullptr, *m_account = nullptr, *m_password = nullptr;
    QLineEdit *m_postOffice = nullptr, *m_sender = nullptr;
    QCheckBox *m_ssl = nullptr;
    QLineEdit *m_member = nullptr, *m_contract = nullptr;
    QLineEdit *m_apiHost = nullptr, *m_pathPrefix = nullptr, *m_clientId = nullptr, *m_clientSecret = nullptr,
              *m_caFile = nullptr;
    QPlainTextEdit *m_report = nullptr;

    QWidget *exportPage();
    QWidget *mailPage();
    QWidget *ezpostPage();
    void pull(); // controls → session
    void push(); // session → controls
    void pushSecretState(); // the secret edit empty, its hint telling whether one is stored
};

} // namespace veldrin::gui
