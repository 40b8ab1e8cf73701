#include "print_dialogs.h"

#include "core/common/config_keys.h"
#include "core/data/data_module.h"
#include "core/data/dataset_model.h"
#include "core/print/printer/printer_choice.h"

#include <QDesktopServices>
#include <QUrl>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace veldrin::gui {

namespace {
QDialogButtonBox *okCancel(QDialog *d)
{
    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(QStringLiteral("確認"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return buttons;
}

QDateEdit *dateEdit(const QDate &d)
{
    auto *e = new QDateEdit(d);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    return e;
}
} // namespace

// ---- 印表機設定

TPrintSetForm::TPrintSetForm(Dm &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TPrintSetForm"));
    setWindowTitle(QStringLiteral("印表機設定"));
    auto *v = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_notes = new QComboBox;
    m_notes->setObjectName(QStringLiteral("ComboBox託運單"));
    m_receipts = new QComboBox;
    m_receipts->setObjectName(QStringLiteral("ComboBox託運總表"));
    form->addRow(QStringLiteral("託運單預設印表機："), m_notes);
    form->addRow(QStringLiteral("託運總表預設印表機："), m_receipts);
    v->addLayout(form);

    const QStringList names = print::printerNames();
    const QString def = print::defaultPrinterName();
    for (QComboBox *c : {m_notes, m_receipts}) {
        c->setMinimumWidth(280);
        for (const QString &n : names)
            c->addItem(n == def ? n + QStringLiteral("（預設）") : n);
    }
    m_notes->setCurrentIndex(print::shownPrinterIndex(names, config::NotePrinter.read(dm.MainConfig), def));
    m_receipts->setCurrentIndex(print::shownPrinterIndex(names, config::ReceiptPrinter.read(dm.MainConfig), def));
    if (names.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("系統中沒有印表機。列印時可在列印對話框選擇「列印到檔案」(PDF)。"));
        none->setWordWrap(true);
        v->addWidget(none);
        m_notes->setEnabled(false);
        m_receipts->setEnabled(false);
    }
    QDialogButtonBox *buttons = okCancel(this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        save();
        accept();
    });
    v->addWidget(buttons);
}

void TPrintSetForm::save()
{
    if (m_notes->count() == 0)
        return; // nothing to choose from: the stored positions stay
    config::NotePrinter.write(m_dm.MainConfig, m_notes->currentIndex());
    config::ReceiptPrinter.write(m_dm.MainConfig, m_receipts->currentIndex());
}

// ---- 紙張邊界設定

TPaperLTForm::TPaperLTForm(Dm &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TPaperLTForm"));
    setWindowTitle(QStringLiteral("紙張邊界設定"));
    auto *v = new QVBoxLayout(this);
    Dataset &ds = dm.cdsPaperLT;
    if (ds.isOpen() && !ds.isReadOnly() && !ds.hasPendingChanges())
        ds.refresh();
    m_model = new DatasetModel(&ds, this);
    m_model->setColumns({{QStringLiteral("報表名稱"), QString(), 30},
                         {QStringLiteral("上界"), QString(), 8},
                         {QStringLiteral("左界"), QString(), 8},
                         {QStringLiteral("紙張大小"), QString(), 10}});
    m_grid = new QTableView;
    m_grid->setObjectName(QStringLiteral("reportClassGrid"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setAlternatingRowColors(true);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(0, 300);
    m_grid->setColumnWidth(1, 80);
    m_grid->setColumnWidth(2, 80);
    if (ds.isReadOnly() || dm.EditRight == 0)
        m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->addWidget(m_grid, 1);
    auto *note = new QLabel(QStringLiteral("上界、左界的單位為英吋。"));
    v->addWidget(note);
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("關閉"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    v->addWidget(buttons);
    resize(640, 560);
}

void TPaperLTForm::done(int result)
{
    // Pending edits are posted and saved when the window closes; a failed
    // save says so ("儲存發生錯誤") and the window stays open.
    Dataset &ds = m_dm.cdsPaperLT;
    if (ds.isOpen() && !ds.isReadOnly() && !m_dm.SaveChanges(ds))
        return;
    QDialog::done(result);
}

// ---- 郵資彙計報表

TPostageSummaryForm::TPostageSummaryForm(Dm &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TPostageSummaryForm"));
    setWindowTitle(QStringLiteral("郵資彙計報表"));
    const print::PostageSummaryOptions o = print::loadSummaryOptions(dm.userConfig(), QDate::currentDate());
    auto *v = new QVBoxLayout(this);

    auto *kinds = new QGroupBox(QStringLiteral("選擇一種報表方式"));
    auto *kv = new QVBoxLayout(kinds);
    auto *kindRow = new QHBoxLayout;
    auto *kindGroup = new QButtonGroup(this);
    const QStringList kindNames = print::periodKindNames();
    for (int i = 0; i < 3; ++i) {
        m_kinds[i] = new QRadioButton(kindNames.at(i));
        kindGroup->addButton(m_kinds[i], i);
        kindRow->addWidget(m_kinds[i]);
    }
    kindRow->addStretch(1);
    kv->addLayout(kindRow);

    m_dayRow = new QWidget;
    auto *dr = new QHBoxLayout(m_dayRow);
    dr->setContentsMargins(0, 0, 0, 0);
    dr->addWidget(new QLabel(QStringLiteral("選擇日報日期: ")));
    m_day = dateEdit(o.day);
    dr->addWidget(m_day);
    dr->addStretch(1);
    kv->addWidget(m_dayRow);

    m_monthRow = new QWidget;
    auto *mr = new QHBoxLayout(m_monthRow);
    mr->setContentsMargins(0, 0, 0, 0);
    m_year = new QSpinBox;
    m_year->setRange(1, 300);
    m_year->setValue(o.rocYear);
    m_month = new QSpinBox;
    m_month->setRange(1, 12);
    m_month->setValue(o.month);
    mr->addWidget(new QLabel(QStringLiteral("民國")));
    mr->addWidget(m_year);
    mr->addWidget(new QLabel(QStringLiteral("年")));
    mr->addWidget(m_month);
    mr->addWidget(new QLabel(QStringLiteral("月")));
    mr->addStretch(1);
    kv->addWidget(m_monthRow);

    m_customRow = new QWidget;
    auto *cr = new QHBoxLayout(m_customRow);
    cr->setContentsMargins(0, 0, 0, 0);
    cr->addWidget(new QLabel(QStringLiteral("起始日期: ")));
    m_from = dateEdit(o.from);
    cr->addWidget(m_from);
    cr->addWidget(new QLabel(QStringLiteral("結束日期: ")));
    m_to = dateEdit(o.to);
    cr->addWidget(m_to);
    cr->addStretch(1);
    kv->addWidget(m_customRow);
    v->addWidget(kinds);

    auto *groupings = new QGroupBox(QStringLiteral("選擇一種彙計種類"));
    auto *gv = new QVBoxLayout(groupings);
    auto *groupGroup = new QButtonGroup(this);
    const QStringList groupNames = print::groupingNames();
    for (int i = 0; i < 3; ++i) {
        m_groupings[i] = new QRadioButton(groupNames.at(i).trimmed());
        groupGroup->addButton(m_groupings[i], i);
        gv->addWidget(m_groupings[i]);
    }
    v->addWidget(groupings);

    m_kinds[o.periodKind]->setChecked(true);
    m_groupings[o.grouping]->setChecked(true);
    connect(kindGroup, &QButtonGroup::idClicked, this, [this](int) { showInputs(); });
    showInputs();

    QDialogButtonBox *buttons = okCancel(this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        const print::PostageSummaryOptions chosen = options();
        print::storeSummaryOptions(m_dm.userConfig(), chosen);
        const auto open = [](const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
        if (print::runPostageSummary(m_dm, m_dm.prompt(), chosen, open) >= 0)
            accept();
    });
    v->addWidget(buttons);
}

void TPostageSummaryForm::showInputs()
{
    m_dayRow->setVisible(m_kinds[0]->isChecked());
    m_monthRow->setVisible(m_kinds[1]->isChecked());
    m_customRow->setVisible(m_kinds[2]->isChecked());
}

print::PostageSummaryOptions TPostageSummaryForm::options() const
{
    print::PostageSummaryOptions o;
    for (int i = 0; i < 3; ++i) {
        if (m_kinds[i]->isChecked())
            o.periodKind = i;
        if (m_groupings[i]->isChecked())
            o.grouping = i;
    }
    o.day = m_day->date();
    o.rocYear = m_year->value();
    o.month = m_month->value();
    o.from = m_from->date();
    o.to = m_to->date();
    return o;
}

} // namespace veldrin::gui
