#include "workspace_routes.h"

#include "customer_form.h"
#include "masterdata_widgets.h"
#include "posting_address_form.h"

#include "core/data/data_module.h"
#include "core/workspace/grid_columns.h"

#include "gui/workspace/posting_workspace_form.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTableView>

namespace veldrin::gui {

namespace {

// Double-clicks on the name column of a grid (and of its frozen part) open
// a form instead of editing the cell.
class NameDoubleClick : public QObject {
public:
    NameDoubleClick(QTableView *view, int column, std::function<void()> open)
        : QObject(view), m_column(column), m_open(std::move(open))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonDblClick)
            return false;
        auto *viewport = qobject_cast<QWidget *>(watched);
        auto *view = viewport ? qobject_cast<QTableView *>(viewport->parentWidget()) : nullptr;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!view || mouse->button() != Qt::LeftButton)
            return false;
        const QModelIndex index = view->indexAt(mouse->position().toPoint());
        if (!index.isValid() || index.column() != m_column)
            return false;
        view->setCurrentIndex(index);
        m_open();
        return true;
    }

private:
    int m_column;
    std::function<void()> m_open;
};

} // namespace

void connectWorkspaceRoutes(TChillForm &workspace, Dm &dm)
{
    QTableView *recipients = workspace.recipientGrid();
    QObject::connect(recipients, &QAbstractItemView::doubleClicked, &workspace, [&workspace, &dm, recipients] {
        {
            TCustomerForm form(dm, &workspace);
            form.exec();
        }
        recipients->clearSelection();
    });

    QTableView *postings = workspace.postingsGrid();
    auto *filter = new NameDoubleClick(postings, workspace::ColName, [&workspace, &dm] {
        guarded(dm, [&] {
            Dataset &p = dm.cdsPostalStory;
            if (!p.isOpen() || p.isEmpty())
                return;
            if (p.isEditing())
                p.post();
            TCustimerSubForm form(dm, &workspace);
            form.exec();
        });
    });
    // The grid's own cells and those of its frozen columns.
    postings->viewport()->installEventFilter(filter);
    for (QTableView *part : postings->findChildren<QTableView *>())
        part->viewport()->installEventFilter(filter);
}

} // namespace veldrin::gui
