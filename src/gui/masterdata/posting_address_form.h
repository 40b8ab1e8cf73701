#pragma once
// TCustimerSubForm "修改收件人地址": the recipient data of the current
// posting, with the further addresses of its recipient to choose from or to
// keep; TSubCustimerGaForm "子客戶資料管理" is the chooser.
#include "core/masterdata/sub_addresses.h"
#include "core/workspace/posting_fields.h"

#include <QDialog>
#include <QMap>
#include <functional>

class QPushButton;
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

class TSubCustimerGaForm : public QDialog {
    Q_OBJECT
public:
    TSubCustimerGaForm(Dm &dm, masterdata::PostingAddressEditor &editor, QWidget *parent = nullptr);

    QTableView *grid() const { return m_grid; }
    DbNavigator *navigator() const { return m_navigator; }
    void setAddressLookup(masterdata::AddressLookupFn lookup) { m_lookup = std::move(lookup); }
    // Shows the chooser modally: true for "確認", false for "取消" or closing it any other way.
    bool choose();

private:
    Dm &m_dm;
    masterdata::PostingAddressEditor &m_editor;
    masterdata::AddressLookupFn m_lookup;
    QTableView *m_grid = nullptr;
    DatasetModel *m_model = nullptr;
    DbNavigator *m_navigator = nullptr;
};

class TCustimerSubForm : public QDialog {
    Q_OBJECT
public:
    explicit TCustimerSubForm(Dm &dm, QWidget *parent = nullptr);
    ~TCustimerSubForm() override;

    masterdata::PostingAddressEditor &editor() { return m_editor; }
    workspace::PostingFields &entry() { return m_entry; }
    TSubCustimerGaForm *chooser() const { return m_chooser; }
    QWidget *fieldWidget(const QString &field) const { return m_fields.value(field); }
    void setAddressLookup(masterdata::AddressLookupFn lookup);
    void setUrlOpener(std::function<void(const QUrl &)> opener);
    // The chooser's answer (its dialog unless replaced, for tests).
    void setChooser(std::function<bool()> choose);

    void done(int result) override; // saves the further addresses

private:
    Dm &m_dm;
    masterdata::PostingAddressEditor m_editor;
    workspace::PostingFields m_entry;
    masterdata::AddressLookupFn m_lookup;
    std::function<void(const QUrl &)> m_openUrl;
    std::function<bool()> m_choose;
    TSubCustimerGaForm *m_chooser = nullptr;
    FieldBinder *m_binder = nullptr;
    QPushButton *m_zip = nullptr;
    QMap<QString, QWidget *> m_fields;
};

} // namespace veldrin::gui
