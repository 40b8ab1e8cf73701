#pragma once
// TdefaultSetForm "系統參數設定": the sender in use, the class switches and
// print switches of the sender-parameter record, and the printing options
// of MainConfig [Restrict]. The administrator items need the supervisor
// right. Closing writes everything; the main window then lays its class
// buttons out again.
#include "core/masterdata/system_parameters.h"

#include <QDialog>
#include <QMap>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace veldrin {
class Dm;
}

namespace veldrin::gui {

class FieldBinder;

class TdefaultSetForm : public QDialog {
    Q_OBJECT
public:
    explicit TdefaultSetForm(Dm &dm, QWidget *parent = nullptr);
    ~TdefaultSetForm() override;

    masterdata::SystemParameters &parameters() { return m_params; }
    // The check box of a record field ("F1", "列印郵資", …) or of a
    // [Restrict] key ("payee24code", …); nullptr when unknown.
    QCheckBox *box(const QString &name) const { return m_boxes.value(name); }
    QCheckBox *versionBox(int tag) const { return m_versions[size_t(tag)]; }
    QRadioButton *payTypeButton(int type) const { return type == 1 ? m_payType1 : m_payType2; }
    QComboBox *senderBox() const { return m_sender; }
    QLabel *adminNote() const { return m_adminNote; }
    QLabel *payee24Note() const { return m_payee24Note; }
    QPushButton *defaultsButton() const { return m_defaults; }
    // Opens the consignment-defaults form (replaceable, for tests).
    void setDefaultsOpener(std::function<void(QWidget *)> opener) { m_openDefaults = std::move(opener); }

    void done(int result) override;

private:
    Dm &m_dm;
    masterdata::SystemParameters m_params;
    FieldBinder *m_binder = nullptr;
    QMap<QString, QCheckBox *> m_boxes;
    std::array<QCheckBox *, 3> m_versions{};
    QRadioButton *m_payType1 = nullptr;
    QRadioButton *m_payType2 = nullptr;
    QWidget *m_payTypes = nullptr;
    QComboBox *m_sender = nullptr;
    QLineEdit *m_senderNo = nullptr;
    QLabel *m_adminNote = nullptr;
    QLabel *m_payee24Note = nullptr;
    QPushButton *m_defaults = nullptr;
    std::function<void(QWidget *)> m_openDefaults;
    bool m_closed = false;

    void showRestrict();
    void refreshSender();
};

} // namespace veldrin::gui
