// The workspace form: the record commands (re-send, copy down, re-date,
// find, numbering, export, tracking) as the buttons run them.
#include "posting_workspace_form.h"

#include "edit_panels.h"
#include "field_binder.h"
#include "find_dialog.h"
#include "postings_grid.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/workspace/grid_columns.h"
#include "core/workspace/posting_export.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTableView>
#include <QUrl>

namespace veldrin::gui {

using namespace veldrin::workspace;

void TChillForm::setUrlOpener(std::function<bool(const QUrl &)> open)
{
    m_openUrl = std::move(open);
}

QString TChillForm::currentGridField() const
{
    const QModelIndex cur = m_grid->currentIndex();
    if (!cur.isValid() || cur.column() < 0 || cur.column() >= GridColumnCount)
        return {};
    return gridColumnDefs()[size_t(cur.column())].field;
}

void TChillForm::afterRowCommand()
{
    m_grid->setFocus();
}

void TChillForm::runResend()
{
    if (!confirmEntry())
        return;
    guard([this] {
        if (m_records.resend())
            afterRowCommand();
    });
}

void TChillForm::runCopyDown()
{
    if (!confirmEntry())
        return;
    guard([this] {
        m_records.copyDown(currentGridField());
        afterRowCommand();
    });
}

void TChillForm::runCopyOrderOrRemark()
{
    if (!confirmEntry())
        return;
    guard([this] {
        m_records.copyOrderOrRemark(currentGridField());
        afterRowCommand();
    });
}

void TChillForm::runChangeDate()
{
    if (!confirmEntry())
        return;
    guard([this] {
        if (m_records.changePostingDate())
            afterRowCommand();
    });
}

PostingFindDialog *TChillForm::runFind()
{
    if (!m_find)
        m_find = new PostingFindDialog(m_grid, m_dm.prompt(), this);
    m_find->restart();
    m_find->show();
    m_find->raise();
    m_find->activateWindow();
    return m_find;
}

void TChillForm::runAssignNumbers()
{
    if (!confirmEntry())
        return;
    guard([this] { m_numbers.assign(); });
    m_panels->binder()->refresh();
    // The numbers just given stay in view: the column view that hides them
    // gives way to "全部", and the grid scrolls to them.
    if (!m_ws.columns().isVisible(ColMailNo))
        m_tabs->setCurrentIndex(int(ColumnTab::All));
    const int row = m_dm.cdsPostalStory.isOpen() ? m_dm.cdsPostalStory.recNo() : -1;
    if (row >= 0)
        m_grid->scrollTo(m_gridModel->index(row, ColMailNo));
}

void TChillForm::runClearNumbers()
{
    if (!confirmEntry())
        return;
    guard([this] { m_numbers.clear(); });
    m_panels->binder()->refresh();
}

void TChillForm::runExport()
{
    guard([this] {
        const auto path = exportPostings(m_dm, m_dm.prompt());
        if (!path)
            return;
        if (!m_openUrl || !m_openUrl(QUrl::fromLocalFile(*path)))
            m_dm.prompt().info(QStringLiteral("已匯出至 %1").arg(*path));
    });
}

void TChillForm::runTracking(const Dataset &rows)
{
    guard([this, &rows] {
        const auto target = m_records.tracking(rows);
        if (!target)
            return;
        if (QClipboard *clip = QGuiApplication::clipboard())
            clip->setText(target->number);
        if (!m_openUrl || !m_openUrl(QUrl(target->page)))
            m_dm.prompt().error(QStringLiteral("無法開啟郵件查詢網頁：%1\n託運單編號 %2 已複製到剪貼簿。")
                                    .arg(target->page, target->number));
    });
}

} // namespace veldrin::gui
