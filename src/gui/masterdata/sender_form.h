#pragma once
// TSenderForm "寄件人資料設定": the senders, one at a time, with the office
// and account numbers checked while they are typed and again when their
// field is left, the cash-on-delivery payment method, the postal-code
// lookup and two example pictures.
#include "core/masterdata/senders.h"

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace veldrin {
class Dataset;
class Dm;
} // namespace veldrin

namespace veldrin::gui {

class DbNavigator;
class FieldBinder;

// The fields of one sender over a dataset with the senders' fields: the
// sender form's body, also drawn with example values for the example pictures.
class SenderFieldsPanel : public QWidget {
    Q_OBJECT
public:
    SenderFieldsPanel(Dm &dm, Dataset &senders, QWidget *parent = nullptr);

    QLineEdit *edit(const QString &field) const { return m_edits.value(field); }
    QPlainTextEdit *memo(const QString &field) const { return m_memos.value(field); }
    QWidget *fieldWidget(const QString &field) const;
    QButtonGroup *paymentGroup() const { return m_payment; }
    QWidget *savingsPanel() const { return m_savings; }
    QWidget *giroPanel() const { return m_giro; }
    QLabel *paymentNote() const { return m_note; }
    QPushButton *zipButton() const { return m_zipButton; }
    QPushButton *englishButton() const { return m_englishButton; }
    FieldBinder *binder() const { return m_binder; }

    // Shows the panels of a payment method (without storing it).
    void showPayment(int method);
    // Marks every checked edit for the current sender (FormShow).
    void markAll();
    // The check when a checked edit is left: on a refusal its message is
    // shown and the focus goes back into the edit.
    bool leaveCheckedEdit(masterdata::SenderCheck check);
    // Only shows: no typing, no checks on leaving (the example pictures).
    void setShowOnly(bool on);
    void setEditable(bool editable);

private:
    bool eventFilter(QObject *watched, QEvent *event) override;

    Dm &m_dm;
    Dataset &m_senders;
    FieldBinder *m_binder = nullptr;
    QMap<QString, QLineEdit *> m_edits;
    QMap<QString, QPlainTextEdit *> m_memos;
    QMap<QLineEdit *, masterdata::SenderCheck> m_checked;
    QButtonGroup *m_payment = nullptr;
    QWidget *m_savings = nullptr;
    QWidget *m_giro = nullptr;
    QLabel *m_note = nullptr;
    QPushButton *m_zipButton = nullptr;
    QPushButton *m_englishButton = nullptr;
    bool m_showOnly = false;
    bool m_checking = false;
};

class TSenderForm : public QDialog {
    Q_OBJECT
public:
    // `startNew`: a new sender is begun as the form opens (no sender exists yet).
    explicit TSenderForm(Dm &dm, QWidget *parent = nullptr, bool startNew = false);
    ~TSenderForm() override;

    SenderFieldsPanel *panel() const { return m_panel; }
    DbNavigator *navigator() const { return m_navigator; }
    // The address lookup of "查詢郵遞區號"; without one the button is disabled.
    void setAddressLookup(masterdata::AddressLookupFn lookup);
    // Opens a web page (the desktop's browser unless replaced, for tests).
    void setUrlOpener(std::function<void(const QUrl &)> opener);
    // "資料設定範例（ㄧ）" (1) and "資料設定範例（二）" (2).
    void showExample(int which);
    QWidget *exampleWindow(int which) const;

    void done(int result) override; // every way of closing saves the senders

protected:
    void showEvent(QShowEvent *event) override;

private:
    Dm &m_dm;
    SenderFieldsPanel *m_panel = nullptr;
    DbNavigator *m_navigator = nullptr;
    masterdata::AddressLookupFn m_lookup;
    std::function<void(const QUrl &)> m_openUrl;
    QPointer<QWidget> m_examples[2];
    bool m_startNew = false;
};

// Opens the sender form modally over owner (the main menu, the print check).
void openSenderForm(Dm &dm, QWidget *owner);

// After the login: with no sender yet, says so; a supervisor is taken to the
// sender form with a new sender begun.
void leadToFirstSender(Dm &dm, QWidget *owner);

// The 3+3 lookup over the database folder's Zip33.db, or an empty function
// when the file is missing.
masterdata::AddressLookupFn zipLookupOf(Dm &dm);

} // namespace veldrin::gui
