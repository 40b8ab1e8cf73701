#pragma once
// The small dialogs of printing: default printers (印表機設定), paper
// margins (紙張邊界設定) and the postage-summary options (郵資彙計報表).
#include "core/print/dispatch/postage_summary.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QTableView;

namespace veldrin {
class Dm;
class DatasetModel;
} // namespace veldrin

namespace veldrin::gui {

// Two drop-down lists of the system's printers, preset from and written
// back to MainConfig [印表機] by position.
class TPrintSetForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrintSetForm(Dm &dm, QWidget *parent = nullptr);
    void save();

private:
    Dm &m_dm;
    QComboBox *m_notes = nullptr;
    QComboBox *m_receipts = nullptr;
};

// A grid over x_ReportBorder (報表名稱, 上界, 左界, 紙張大小); read-only
// without the editing right; saved when it closes.
class TPaperLTForm : public QDialog {
    Q_OBJECT
public:
    explicit TPaperLTForm(Dm &dm, QWidget *parent = nullptr);
    QTableView *grid() const { return m_grid; }

protected:
    void done(int result) override;

private:
    Dm &m_dm;
    QTableView *m_grid = nullptr;
    DatasetModel *m_model = nullptr;
};

// The period and grouping of the postage summary.
class TPostageSummaryForm : public QDialog {
    Q_OBJECT
public:
    explicit TPostageSummaryForm(Dm &dm, QWidget *parent = nullptr);
    print::PostageSummaryOptions options() const;

private:
    Dm &m_dm;
    QRadioButton *m_kinds[3] = {};
    QRadioButton *m_groupings[3] = {};
    QWidget *m_dayRow = nullptr;
    QWidget *m_monthRow = nullptr;
    QWidget *m_customRow = nullptr;
    QDateEdit *m_day = nullptr;
    QSpinBox *m_year = nullptr;
    QSpinBox *m_month = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;

    void showInputs();
};

} // namespace veldrin::gui
