#pragma once
// TCustomerForm "收件人地址資料管理": the recipient list with the search bar,
// one recipient's data with its category pick list, the postal-code lookups
// and the house-number page.
#include "core/masterdata/recipients.h"

#include <QDialog>
#include <QMap>
#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class QUrl;
class QWidget;

namespace veldrin {
class DatasetModel;
class Dm;
} // namespace veldrin

namespace veldrin::gui {

class DbNavigator;
class FieldBinder;

class TCustomerForm : public QDialog {
    Q_OBJECT
public:
    explicit TCustomerForm(Dm &dm, QWidget *parent = nullptr);
    ~TCustomerForm() override;

    masterdata::RecipientEditor &editor() { return m_editor; }
    QTableView *list() const { return m_list; }
    DbNavigator *navigator() const { return m_navigator; }
    QComboBox *categoryBox() const { return m_category; }
    QWidget *countryPanel() const { return m_countryPanel; }
    QWidget *payerPanel() const { return m_payerPanel; }
    QPushButton *batchButton() const { return m_batch; }
    QWidget *fieldWidget(const QString &field) const { return m_fields.value(field); }

    void setAddressLookup(masterdata::AddressLookupFn lookup);
    void setUrlOpener(std::function<void(const QUrl &)> opener);
    // What the search button does.
    void runSearch();

    void done(int result) override; // every way of closing saves the recipients

private:
    Dm &m_dm;
    masterdata::RecipientEditor m_editor;
    masterdata::AddressLookupFn m_lookup;
    std::function<void(const QUrl &)> m_openUrl;
    DbNavigator *m_navigator = nullptr;
    QTableView *m_list = nullptr;
    DatasetModel *m_model = nullptr;
    FieldBinder *m_binder = nullptr;
    QComboBox *m_searchField = nullptr;
    QStackedWidget *m_searchInput = nullptr;
    QLineEdit *m_searchText = nullptr;
    QComboBox *m_searchCategory = nullptr;
    QComboBox *m_category = nullptr;
    QWidget *m_countryPanel = nullptr;
    QWidget *m_payerPanel = nullptr;
    QPushButton *m_batch = nullptr;
    QPushButton *m_zip = nullptr;
    QMap<QString, QWidget *> m_fields;
    bool m_loading = false;

    void refreshCategory();
};

} // namespace veldrin::gui
