/*
 * Edits the import formats, which say from which column of a source file each field is taken, with
 * the raw source rows shown below for counting columns. The format table is the one source of
 * truth: the editors write a change into the current row and post it at once, and refresh() copies
 * the row back into them. User changes run through guard(), which handles refusals and then
 * refreshes, while m_updating keeps that refresh from being taken for user input. Posted changes
 * are saved by the navigator's commands or when the window closes.
 */
#include "field_set_form.h"

#include "raw_rows_model.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/dataset_model.h"
#include "core/import/import_format.h"
#include "core/import/source_file.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/common/config_keys.h"

namespace veldrin::gui {

namespace {
const QString kName = QStringLiteral("格式名稱");
const QString kMerge = QStringLiteral("併檔欄位");
} // namespace

TFieldSetForm::TFieldSetForm(Dm &dm, const import::RawTable &raw, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TFieldSetForm"));
    setWindowTitle(QStringLiteral("建立資料匯入格式"));
    Dataset &formats = m_dm.cds資料匯入格式;
    if (!formats.isOpen())
        formats.open(m_dm.db());

    m_model = new DatasetModel(&formats, this);
    m_model->setColumns({{kName, {}, 18}, {QStringLiteral("件數"), {}, 4}});
    m_formats = new QTableView;
    m_formats->setObjectName(QStringLiteral("formats"));
    m_formats->setModel(m_model);
    m_formats->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_formats->setSelectionMode(QAbstractItemView::SingleSelection);
    m_formats->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_formats->horizontalHeader()->setStretchLastSection(true);
    m_formats->setColumnWidth(0, 190);
    // Changes made while refresh() runs are ignored. Moving to another row goes through guard()
    // because the dataset may refuse to leave the current one.
    connect(m_formats->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &cur) {
        if (!m_updating && cur.isValid())
            guard([this, cur] { m_model->setCurrentRow(cur.row()); });
    });
    connect(m_model, &DatasetModel::currentRowChanged, this, [this](int row) {
        if (row >= 0 && m_formats->currentIndex().row() != row)
            m_formats->setCurrentIndex(m_model->index(row, 0));
        refresh();
    });
    // The editors follow the dataset's own signals too, so a change from the navigator or a format
    // read from a file shows without further calls.
    connect(&formats, &Dataset::reset, this, [this] { refresh(); });
    connect(&formats, &Dataset::rowChanged, this, [this] { refresh(); });
    connect(&formats, &Dataset::stateChanged, this, [this] { refresh(); });

    m_rawModel = new RawRowsModel(raw, this);
    m_raw = new QTableView;
    m_raw->setObjectName(QStringLiteral("rawRows"));
    m_raw->setModel(m_rawModel);
    m_raw->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_raw->horizontalHeader()->setDefaultSectionSize(120);

    auto *left = new QVBoxLayout;
    left->addWidget(buildNavigator());
    left->addWidget(m_formats, 1);
    auto *exportButton = new QPushButton(QStringLiteral("匯出格式"));
    exportButton->setObjectName(QStringLiteral("exportFormat"));
    exportButton->setToolTip(QStringLiteral("把目前的匯入格式存成文字檔，給其他單位使用"));
    auto *importButton = new QPushButton(QStringLiteral("匯入格式"));
    importButton->setObjectName(QStringLiteral("importFormat"));
    importButton->setToolTip(QStringLiteral("讀入其他單位匯出的匯入格式文字檔"));
    connect(exportButton, &QPushButton::clicked, this, &TFieldSetForm::exportFormat);
    connect(importButton, &QPushButton::clicked, this, &TFieldSetForm::importFormat);
    auto *share = new QHBoxLayout;
    share->addWidget(exportButton);
    share->addWidget(importButton);
    left->addLayout(share);

    auto *top = new QHBoxLayout;
    top->addLayout(left, 0);
    top->addWidget(buildEdits(), 1);

    auto *close = new QPushButton(QStringLiteral("關閉"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("來源資料(Excel)的欄位編號")));
    bottom->addStretch(1);
    bottom->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 0);
    layout->addLayout(bottom);
    layout->addWidget(m_raw, 1);
    // A read-only table can still be exported, but nothing can be read into it.
    const bool editable = !formats.isReadOnly();
    exportButton->setEnabled(true);
    importButton->setEnabled(editable);
    resize(1200, 700);
    refresh();
}

// Runs a change to the format table and reports its failure. Abort is caught ahead of
// std::exception so that a refusal already explained is not shown a second time. The refresh
// follows success and handled failure alike, so after a rejected change the editors show what the
// dataset holds rather than what was entered.
void TFieldSetForm::guard(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const Abort &) {
        // a rule refused and said why
    } catch (const std::exception &e) {
        m_dm.prompt().error(QString::fromUtf8(e.what()));
    }
    refresh();
}

QWidget *TFieldSetForm::buildNavigator()
{
    auto *bar = new QWidget;
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(1);
    // The hint is tooltip, object name and command in one: navigate() compares this very text. A
    // hint changed here but not there matches no branch, and its button does nothing.
    const struct {
        const char16_t *glyph;
        const char16_t *hint;
    } buttons[] = {{u"|◀", u"第一筆"}, {u"◀", u"上一筆"},     {u"▶", u"下一筆"},         {u"▶|", u"最後一筆"},
                   {u"＋", u"新增"},  {u"－", u"刪除"},       {u"✎", u"進入編輯狀態"},   {u"✔", u"完成當次所有異動"},
                   {u"✘", u"取消當次所有異動"}, {u"⟳", u"重新載入數據"}, {u"存", u"寫入資料"}, {u"棄", u"放棄資料"}};
    for (const auto &b : buttons) {
        auto *t = new QToolButton;
        t->setText(QString::fromUtf16(b.glyph));
        t->setToolTip(QString::fromUtf16(b.hint));
        t->setObjectName(QString::fromUtf16(b.hint));
        t->setAutoRaise(true);
        const QString hint = QString::fromUtf16(b.hint);
        connect(t, &QToolButton::clicked, this, [this, hint] { navigate(hint); });
        h->addWidget(t);
    }
    h->addStretch(1);
    return bar;
}

QWidget *TFieldSetForm::buildEdits()
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);

    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(kName));
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setMaxLength(50);
    // editingFinished comes on Enter and on leaving the field, even with nothing typed, so the
    // text is compared with the stored name before anything is written.
    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        Dataset &ds = m_dm.cds資料匯入格式;
        if (m_updating || !ds.isOpen() || ds.isEmpty() || ds.text(kName) == m_name->text())
            return;
        guard([this, &ds] {
            ds.setValue(kName, m_name->text().trimmed());
            ds.post();
        });
    });
    nameRow->addWidget(m_name, 1);
    nameRow->addSpacing(16);
    nameRow->addWidget(new QLabel(QStringLiteral("併檔欄位")));
    m_merge = new QComboBox;
    m_merge->setObjectName(QStringLiteral("mergeKey"));
    m_merge->addItems({QString(), QStringLiteral("訂單編號"), QStringLiteral("收件人名稱")});
    m_merge->setToolTip(QStringLiteral("同一訂單分成多行時，依此欄位合併成一筆"));
    connect(m_merge, &QComboBox::currentTextChanged, this, [this](const QString &key) {
        Dataset &ds = m_dm.cds資料匯入格式;
        if (m_updating || !ds.isOpen() || ds.isEmpty() || ds.text(kMerge) == key)
            return;
        // The blank choice is stored as null, not as an empty text.
        guard([&ds, key] {
            ds.setValue(kMerge, key.isEmpty() ? QVariant() : QVariant(key));
            ds.post();
        });
    });
    nameRow->addWidget(m_merge);
    v->addLayout(nameRow);
    auto *hint = new QLabel(QStringLiteral("位置(欄位從0開始算，若為-1表示無資料)"));
    hint->setObjectName(QStringLiteral("hint"));
    v->addWidget(hint);

    // Adds a label and its spin box for one field. Each pair takes two grid columns, so col 3 uses
    // grid columns 6 and 7. The field name is the key in m_spins by which refresh() finds the box.
    // A value change is stored immediately, so going from 3 to 5 with the arrows posts twice.
    const auto spin = [this](const QString &label, const QString &field, QGridLayout *grid, int row, int col) {
        auto *l = new QLabel(label);
        auto *s = new QSpinBox;
        s->setObjectName(field);
        s->setRange(-99, import::kMaxColumn);
        s->setMinimumWidth(70);
        s->setToolTip(QStringLiteral("%1：來源檔案的第幾欄（從 0 開始；-1 表示不匯入）").arg(field));
        l->setBuddy(s);
        connect(s, &QSpinBox::valueChanged, this, [this, field](int value) { setPosition(field, value); });
        grid->addWidget(l, row, col * 2);
        grid->addWidget(s, row, col * 2 + 1);
        m_spins.insert(field, s);
    };
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    const struct {
        const char16_t *label;
        const char16_t *field;
    } fields[] = {{u"收件人名稱", u"收件人名稱"}, {u"地址", u"地址"},         {u"郵遞區號", u"郵遞區號"},
                  {u"電話", u"電話"},             {u"手機", u"手機"},         {u"內裝物品", u"內裝物品"},
                  {u"備註", u"備註"},             {u"收件人編號", u"收件人編號"}, {u"代收金額", u"代收金額"},
                  {u"銷貨單編號", u"訂單編號"},   {u"件數", u"件數"},         {u"國名", u"國名"},
                  {u"長", u"長"},                 {u"寬", u"寬"},             {u"高", u"高"},
                  {u"保價金額", u"保價金額"},     {u"重量", u"淨重"},         {u"交寄日期", u"交寄日期"},
                  {u"寄件人編號", u"寄件人編號"}};
    int i = 0;
    // Four pairs to a row: entry 9, 銷貨單編號, lands in row 9 / 4 = 2 at position 9 % 4 = 1. That
    // entry also shows that label and field may differ, as it is stored in 訂單編號.
    for (const auto &f : fields) {
        spin(QString::fromUtf16(f.label), QString::fromUtf16(f.field), grid, i / 4, i % 4);
        ++i;
    }
    v->addLayout(grid);

    auto *group = new QGroupBox(QStringLiteral("非國內郵件內裝物品明細專用"));
    auto *g = new QGridLayout(group);
    spin(QStringLiteral("品名"), QStringLiteral("品名"), g, 0, 0);
    spin(QStringLiteral("數量(內裝物品)"), QStringLiteral("數量"), g, 0, 1);
    spin(QStringLiteral("申報價值"), QStringLiteral("申報價值"), g, 0, 2);
    spin(QStringLiteral("原產地"), QStringLiteral("原產地"), g, 1, 0);
    spin(QStringLiteral("淨重(實際重量)"), QStringLiteral("淨重"), g, 1, 1);
    v->addWidget(group);
    v->addStretch(1);
    return box;
}

void TFieldSetForm::setPosition(const QString &field, int value)
{
    Dataset &ds = m_dm.cds資料匯入格式;
    if (m_updating || !ds.isOpen() || ds.isEmpty() || !ds.hasField(field))
        return;
    // Null is tested apart from the number. An unset position is shown as -1, and a step up to 0,
    // the first source column, has to be stored even if a null field reads as 0.
    if (!ds.isNull(field) && ds.integer(field) == value)
        return;
    // like the up/down buttons: into edit state, the new position, posted at once
    guard([&ds, field, value] {
        ds.edit();
        ds.setValue(field, value);
        ds.post();
    });
}

// Copies the current row into the editors. Setting their values fires the same signals as user
// input, so m_updating is raised first and the handlers return early; without it, merely showing a
// row would write to it. A null position shows as -1, and a field the table does not have also
// shows -1 and is disabled.
void TFieldSetForm::refresh()
{
    Dataset &ds = m_dm.cds資料匯入格式;
    m_updating = true;
    const bool has = ds.isOpen() && !ds.isEmpty();
    const bool editable = has && !ds.isReadOnly();
    // Text being typed is not overwritten while the name has the focus, unless there is no row
    // left to name.
    if (!m_name->hasFocus() || !has)
        m_name->setText(has ? ds.text(kName) : QString());
    m_name->setEnabled(editable);
    m_merge->setCurrentText(has ? ds.text(kMerge) : QString());
    m_merge->setEnabled(editable);
    for (auto it = m_spins.cbegin(); it != m_spins.cend(); ++it) {
        QSpinBox *s = it.value();
        const bool present = has && ds.hasField(it.key());
        s->setValue(present && !ds.isNull(it.key()) ? ds.integer(it.key()) : -1);
        s->setEnabled(editable && present);
    }
    m_updating = false;
}

void TFieldSetForm::navigate(const QString &hint)
{
    Dataset &ds = m_dm.cds資料匯入格式;
    guard([&] {
        if (hint == u"第一筆")
            ds.first();
        else if (hint == u"上一筆")
            ds.prior();
        else if (hint == u"下一筆")
            ds.next();
        else if (hint == u"最後一筆")
            ds.last();
        else if (hint == u"新增") {
            // An open row is posted before the new one is added; if a rule refuses it, append() is
            // not reached and the clerk stays on that row.
            if (ds.isEditing())
                ds.post();
            ds.append();
            m_name->setFocus();
        } else if (hint == u"刪除") {
            if (!ds.isEmpty())
                ds.remove();
        } else if (hint == u"進入編輯狀態")
            ds.edit();
        else if (hint == u"完成當次所有異動")
            ds.post();
        else if (hint == u"取消當次所有異動")
            ds.cancel();
        else if (hint == u"重新載入數據") {
            // Reload only after SaveChanges() reports success; otherwise the rows in memory stay
            // as they are.
            if (m_dm.SaveChanges(ds))
                ds.refresh();
        } else if (hint == u"寫入資料")
            m_dm.SaveChanges(ds);
        else if (hint == u"放棄資料")
            ds.cancelUpdates();
    });
}

void TFieldSetForm::exportFormat()
{
    // absolutePath() drops the file name: a configured C:/in/orders.xls gives the folder C:/in.
    const QString folder = QFileInfo(config::ImportPath.read(m_dm.MainConfig)).absolutePath();
    guard([this, &folder] { import::exportFormat(m_dm, m_dm.prompt(), folder); });
}

void TFieldSetForm::importFormat()
{
    const QString folder = QFileInfo(config::ImportPath.read(m_dm.MainConfig)).absolutePath();
    // The folder can be captured by reference because guard() runs the function before it returns.
    guard([this, &folder] { import::importFormat(m_dm, m_dm.prompt(), folder); });
}

// Closing by accept() or reject() passes through here. The row in edit is posted first so that
// SaveChanges() includes it. When a rule refuses the post, the return skips QDialog::done(), so
// the window stays open with the row still in edit.
void TFieldSetForm::done(int result)
{
    Dataset &ds = m_dm.cds資料匯入格式;
    try {
        if (ds.isOpen() && ds.isEditing())
            ds.post();
    } catch (const Abort &) {
        return; // "請填入 格式名稱" was shown; the row stays to be named
    }
    m_dm.SaveChanges(ds);
    QDialog::done(result);
}

} // namespace veldrin::gui
