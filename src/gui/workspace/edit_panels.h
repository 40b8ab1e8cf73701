#pragma once
// The edit panels of the page "編輯郵件內容", one per kind of class, bound
// to the current posting. Typed fee entries and fee choices go to the
// core's FeeEntry.
#include "core/workspace/posting_workspace.h"

#include <QMap>
#include <QStackedWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace veldrin {
class Dm;
class DatasetModel;
namespace workspace {
class FeeEntry;
class TypedFeeEntry;
enum class TypedFee;
} // namespace workspace
} // namespace veldrin

namespace veldrin::gui {

class FieldBinder;

class EditPanels : public QStackedWidget {
    Q_OBJECT
public:
    EditPanels(Dm &dm, workspace::FeeEntry &fees, QWidget *parent = nullptr);

    // Shows the panel of a class (page change) and sets it up for the class.
    void showPanel(workspace::EditPanel panel, int mailClassIndex, bool crossStraitNewForm);
    workspace::EditPanel currentPanel() const { return m_current; }
    void setEditable(bool editable);
    void setCountryEditVisible(bool visible);
    FieldBinder *binder() const { return m_binder; }
    // The add button beside the product list (parcel, express and
    // cash-on-delivery panels): the chosen product's 產品代號 and the quantity.
    std::function<void(const QString &productCode, int quantity)> addContentsItem;
    // The address and the postal code entered on a panel (core's
    // PostingFields::enter); false when refused.
    std::function<bool(const QString &field, const QString &text)> enterField;
    // Named widgets, for the tests.
    QWidget *control(const QString &name) const { return m_controls.value(name); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Dm &m_dm;
    workspace::FeeEntry &m_fees;
    FieldBinder *m_binder;
    FieldBinder *m_contentBinder = nullptr;
    workspace::EditPanel m_current = workspace::EditPanel::None;
    int m_classIndex = 0;
    bool m_crossStraitNewForm = true;
    bool m_countryVisible = true;
    QMap<workspace::EditPanel, int> m_pages;
    QMap<QString, QWidget *> m_controls;
    std::vector<std::unique_ptr<workspace::TypedFeeEntry>> m_entries;
    QTableView *m_contentGrid = nullptr;
    DatasetModel *m_contentModel = nullptr;

    QWidget *buildParcel();
    QWidget *buildExpress();
    QWidget *buildCod();
    QWidget *buildLetter();
    QWidget *buildInternational();
    QWidget *buildWordMerge();

    QGroupBox *recipientBlock(const QString &prefix, bool addressMemo);
    QGroupBox *contentsBlock(const QString &prefix);
    QGroupBox *numberBlock(const QString &prefix);
    QGroupBox *radioGroup(const QString &name, const QString &title, const QString &field, const QStringList &items,
                          std::function<void(int)> onChosen, int columns = 1);
    QLineEdit *lineEdit(const QString &name, const QString &field, int chars = 10);
    QLineEdit *typedEdit(const QString &name, workspace::TypedFee kind);
    QLineEdit *shownEdit(const QString &name, const QString &field, int chars = 10);
    QLabel *label(const QString &name, const QString &text);
    QGroupBox *arrivalTimes(const QString &prefix, const QStringList &names, int columns);
    QGroupBox *rangeGroup(const QString &name, std::function<void(int)> onChosen);
    void addFeeRows(QGridLayout *grid, int row, const QString &prefix);
    // Three columns side by side, sharing the width by `stretch`.
    QWidget *panelOf(const QString &name, QWidget *left, QWidget *middle, QWidget *right,
                     const std::array<int, 3> &stretch = {4, 3, 3});
    void remember(const QString &name, QWidget *w);
    void applyView();
    void setUpInternational();
    void reloadContents();
};

} // namespace veldrin::gui
