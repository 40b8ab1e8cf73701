#pragma once
// TLoginForm: the borderless, rounded login window shown before anything
// else. Accepting sets LoginOk, EditRight and UserConfig in the data module.
#include <QDialog>

class QLineEdit;
class QPushButton;
class QLabel;

namespace veldrin {
class Dm;
}

namespace veldrin::gui {

class LoginForm : public QDialog {
    Q_OBJECT
public:
    explicit LoginForm(Dm &dm, QWidget *parent = nullptr);

    QLineEdit *userEdit() const { return m_user; }
    QLineEdit *passwordEdit() const { return m_password; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private Q_SLOTS:
    void okClicked();

private:
    Dm &m_dm;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QPoint m_dragOffset;
};

} // namespace veldrin::gui
