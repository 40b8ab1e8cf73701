/*
 * Lets the clerk bring imported rows to a valid postal code and then store them. The work on the
 * rows is done by the ImportSession; the form passes it the filter, generate, delete, abandon and
 * save commands and shows the outcome. The grid reads the import dataset through a model that adds
 * the colours, and the list below is rebuilt from the refused rows and the session's wrong rows.
 * The session's prepare() runs once, after the first show, and the window closes only when the
 * session agrees to abandon or reports a save.
 */
#include "creat_zip_form.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/dataset_model.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace veldrin::gui {

namespace {

// Paints the postal code of a row marked wrong red with white text.
class ZipMarkModel : public QIdentityProxyModel {
public:
    // Keeps a reference to the session, which has to outlive the model. An identity proxy leaves
    // row numbers unchanged, so data() can use the index row directly to read the dataset's flag
    // field.
    ZipMarkModel(DatasetModel *source, const import::ImportSession &session, QObject *parent)
        : QIdentityProxyModel(parent), m_source(source), m_session(session)
    {
        setSourceModel(source);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if ((role == Qt::BackgroundRole || role == Qt::ForegroundRole) && m_session.checksZipCodes()
            && index.column() == m_source->columnForField(QStringLiteral("郵遞區號"))) {
            const Dataset *ds = m_source->dataset();
            if (ds && ds->isOpen() && ds->valueAt(index.row(), QStringLiteral("flag")).toBool())
                return role == Qt::BackgroundRole ? QVariant(QColor(Qt::red)) : QVariant(QColor(Qt::white));
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    DatasetModel *m_source;
    const import::ImportSession &m_session;
};

QString issueText(const import::RowIssue &i, const QString &kind)
{
    QString where = i.line > 0 ? QStringLiteral("第 %1 行").arg(i.line) : QString();
    if (!i.name.isEmpty())
        where += (where.isEmpty() ? QString() : QStringLiteral(" ")) + i.name;
    return QStringLiteral("【%1】%2：%3").arg(kind, where, i.reason);
}

} // namespace

// The refused rows are copied into the form, but dm and session are held by reference and must
// outlive it.
TCreatZipForm::TCreatZipForm(Dm &dm, import::ImportSession &session, const QVector<import::RowIssue> &refused,
                             QWidget *parent)
    : QDialog(parent), m_dm(dm), m_session(session), m_refused(refused)
{
    setObjectName(QStringLiteral("TCreatZipForm"));
    setWindowTitle(QStringLiteral("產生3+3郵遞區號"));
    // no border icons: the form is left through its own buttons
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    Dataset &rows = m_dm.cds資料匯入暫存檔;
    m_model = new DatasetModel(&rows, this);
    QVector<DatasetModel::Column> cols;
    for (const auto &[field, width] : std::initializer_list<std::pair<const char16_t *, int>>{
             {u"收件人名稱", 12}, {u"地址", 36}, {u"郵遞區號", 8}, {u"電話", 12}, {u"手機", 12}, {u"內裝物品", 14},
             {u"收件人編號", 10}, {u"代收金額", 8}, {u"訂單編號", 14}, {u"寄件人編號", 8}, {u"交寄日期", 10}, {u"備註", 16}})
        cols.push_back({QString::fromUtf16(field), {}, width});
    m_model->setColumns(cols);

    m_grid = new QTableView;
    m_grid->setObjectName(QStringLiteral("importRows"));
    m_grid->setModel(new ZipMarkModel(m_model, m_session, this));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection); // Ctrl picks several rows
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed);
    m_grid->verticalHeader()->setVisible(true);
    const QFontMetrics fm(font());
    // The widths count half-width characters, so two make one full-width character. If that
    // character measures 14 pixels, width 12 gives 14 * 12 / 2 + 16 = 100 pixels.
    for (int c = 0; c < cols.size(); ++c)
        m_grid->setColumnWidth(c, fm.horizontalAdvance(QChar(0x4E00)) * cols[c].width / 2 + 16);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &cur) {
        if (cur.isValid() && cur.row() != m_model->currentRow())
            m_model->setCurrentRow(cur.row());
    });
    connect(m_model, &DatasetModel::currentRowChanged, this, [this](int row) {
        if (row >= 0 && m_grid->currentIndex().row() != row) {
            // The index must come from the grid's own model, the colouring proxy; one made by
            // m_model would belong to a different model than the selection does.
            const QModelIndex target = m_grid->model()->index(row, qMax(0, m_grid->currentIndex().column()));
            m_grid->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            m_grid->scrollTo(target);
        }
    });

    m_filter = new QComboBox;
    m_filter->setObjectName(QStringLiteral("filter"));
    m_filter->addItems({QStringLiteral("全部"), QStringLiteral("正確"), QStringLiteral("錯誤")});
    // The combo index itself is the filter value, so the order of the items matters: 0 全部, 1 正確, 2
    // 錯誤. Connecting after addItems() keeps the first selection from reaching the session during
    // construction.
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this](int i) { m_session.setFilter(i); });

    const auto button = [this](const QString &text, const char *name, void (TCreatZipForm::*fn)()) {
        auto *b = new QPushButton(text);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumHeight(fontMetrics().height() * 3);
        b->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("郵遞區號")) + 32);
        connect(b, &QPushButton::clicked, this, fn);
        return b;
    };
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("資料過濾：")));
    bar->addWidget(m_filter);
    bar->addStretch(1);
    bar->addWidget(button(QStringLiteral("批次產生\n郵遞區號"), "generateAll", &TCreatZipForm::generateAll));
    bar->addWidget(button(QStringLiteral("單筆產生\n郵遞區號"), "generateCurrent", &TCreatZipForm::generateCurrent));
    bar->addWidget(button(QStringLiteral("刪除"), "delete", &TCreatZipForm::deleteSelected));
    bar->addWidget(button(QStringLiteral("放棄"), "abandon", &TCreatZipForm::abandon));
    auto *save = button(QStringLiteral("儲存離開"), "save", &TCreatZipForm::saveAndLeave);
    save->setDefault(true);
    bar->addWidget(save);

    m_issues = new QListWidget;
    m_issues->setObjectName(QStringLiteral("issues"));
    m_issues->setMaximumHeight(fontMetrics().height() * 8);
    // Refused rows carry no Rec, so their data reads as 0 and the double click does nothing. A Rec
    // not found under the current filter is looked up again after switching to 全部.
    connect(m_issues, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        const qint64 rec = item->data(Qt::UserRole).toLongLong();
        Dataset &rows = m_dm.cds資料匯入暫存檔;
        if (rec <= 0 || !rows.isOpen())
            return;
        if (!rows.locate(QStringLiteral("Rec"), {rec}, 0)) {
            m_filter->setCurrentIndex(0);
            rows.locate(QStringLiteral("Rec"), {rec}, 0);
        }
        m_grid->setFocus();
    });
    auto *issuesTitle = new QLabel;
    issuesTitle->setObjectName(QStringLiteral("issuesTitle"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_grid, 1);
    layout->addWidget(issuesTitle);
    layout->addWidget(m_issues);

    // the list follows the rows: coalesced, since a batch changes many at once
    auto *later = new QTimer(this);
    // start() on a running timer begins the 50 ms again, so a burst of row changes leads to one
    // rebuild after the last of them.
    later->setSingleShot(true);
    later->setInterval(50);
    connect(later, &QTimer::timeout, this, &TCreatZipForm::refreshIssues);
    connect(&rows, &Dataset::reset, later, qOverload<>(&QTimer::start));
    connect(&rows, &Dataset::rowChanged, later, qOverload<>(&QTimer::start));
    connect(&rows, &Dataset::rowRemoved, later, qOverload<>(&QTimer::start));
    // Has to come after the layout is set up: refreshIssues() finds the title label among the
    // form's children, and the layout is what makes it one.
    refreshIssues();
}

// Runs twice, because the title bar height is only known once the window has a frame. In a work
// area 1920 by 1040 with a 31 pixel title bar the client height is 1040 - 5 - 31 = 1004, and a
// 1300 pixel wide frame starts 310 pixels from the left.
void TCreatZipForm::placeOnScreen()
{
    // the full height of the work area less 5 pixels, at the top, centred
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const int titleBar = qMax(0, frameGeometry().height() - height());
    resize(qMin(area.width(), 1300), area.height() - 5 - titleBar);
    move(area.left() + (area.width() - frameGeometry().width()) / 2, area.top());
}

void TCreatZipForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can get further show events, for example after being hidden; the flag keeps
    // prepare() and the placement to the first one.
    if (m_prepared)
        return;
    m_prepared = true;
    placeOnScreen();
    // after the window is up, so the progress shows over it
    QTimer::singleShot(0, this, [this] {
        placeOnScreen(); // the frame is known now
        m_session.prepare();
        m_dm.cds資料匯入暫存檔.first();
        refreshIssues();
    });
}

// Refused rows stay listed for as long as the form lives, since nothing here removes them, so the
// ready message needs both no refused and no wrong rows. Only wrong rows get their Rec stored,
// which is what the double click uses.
void TCreatZipForm::refreshIssues()
{
    m_issues->clear();
    for (const import::RowIssue &i : m_refused) {
        auto *item = new QListWidgetItem(issueText(i, QStringLiteral("未匯入")), m_issues);
        item->setForeground(Qt::darkGray);
    }
    const QVector<import::RowIssue> wrong = m_session.wrongRows();
    for (const import::RowIssue &i : wrong) {
        auto *item = new QListWidgetItem(issueText(i, QStringLiteral("郵遞區號錯誤")), m_issues);
        item->setForeground(Qt::red);
        item->setData(Qt::UserRole, i.rec);
    }
    if (auto *title = findChild<QLabel *>(QStringLiteral("issuesTitle")))
        title->setText(m_issues->count() == 0
                           ? QStringLiteral("所有資料都已就緒，可以儲存。")
                           : QStringLiteral("待處理的資料：未匯入 %1 筆、郵遞區號錯誤 %2 筆（雙擊郵遞區號錯誤的資料可移到該筆；修改地址後按「單筆產生」，或直接修改郵遞區號）")
                                 .arg(m_refused.size())
                                 .arg(wrong.size()));
}

void TCreatZipForm::generateAll()
{
    m_session.generateAll();
    refreshIssues();
}

void TCreatZipForm::generateCurrent()
{
    m_session.generateCurrent();
    refreshIssues();
}

void TCreatZipForm::deleteSelected()
{
    Dataset &rows = m_dm.cds資料匯入暫存檔;
    if (!rows.isOpen() || rows.isEmpty())
        return;
    // The row numbers are copied out before the dataset moves, because the grid follows the
    // current row and then replaces its selection. They are turned into bookmarks, as a row number
    // would point at another row once an earlier one is deleted. The former current row is
    // restored before the session deletes.
    QList<int> picked;
    for (const QModelIndex &i : m_grid->selectionModel()->selectedRows())
        picked << i.row();
    std::sort(picked.begin(), picked.end());
    QList<Bookmark> marks;
    const Bookmark here = rows.bookmark();
    for (int r : picked)
        if (rows.moveTo(r))
            marks << rows.bookmark();
    rows.gotoBookmark(here);
    try {
        m_session.deleteRows(marks);
    } catch (const std::exception &e) {
        m_dm.prompt().error(QString::fromUtf8(e.what()));
    }
    refreshIssues();
}

void TCreatZipForm::abandon()
{
    // False from the session means the rows are kept, so the form stays open.
    if (!m_session.abandon())
        return;
    m_leaving = true;
    QDialog::reject();
}

// Esc arrives here and takes the same path as the abandon button; once m_leaving is set the dialog
// closes without asking the session again.
void TCreatZipForm::reject()
{
    if (m_leaving)
        QDialog::reject();
    else
        abandon();
}

void TCreatZipForm::saveAndLeave()
{
    Dataset &rows = m_dm.cds資料匯入暫存檔;
    if (rows.isOpen() && rows.isEditing()) {
        try {
            rows.post();
        } catch (const std::exception &) {
        }
    }
    // With signals blocked the combo returns to 全部 without calling the session's setFilter().
    m_filter->blockSignals(true);
    m_filter->setCurrentIndex(0);
    m_filter->blockSignals(false);
    const import::SaveResult r = m_session.save();
    if (!r.saved) {
        refreshIssues();
        m_grid->setFocus();
        return;
    }
    // The rows are already saved here, so the notes only inform. At most 30 are listed: 45 notes
    // give 30 lines and a closing line with the total of 45.
    if (!r.notes.isEmpty()) {
        QStringList lines;
        for (int i = 0; i < r.notes.size() && i < 30; ++i)
            lines << issueText(r.notes[i], QStringLiteral("資費"));
        if (r.notes.size() > 30)
            lines << QStringLiteral("…共 %1 筆").arg(r.notes.size());
        m_dm.prompt().info(QStringLiteral("以下資料已儲存，但資費需要您確認：\n") + lines.join(u'\n'));
    }
    m_leaving = true;
    accept();
}

} // namespace veldrin::gui
