#include "masterdata_widgets.h"

#include "core/data/data_module.h"
#include "core/data/dataset_model.h"

#include "gui/common/exception_box.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QStyledItemDelegate>

namespace veldrin::gui {

QVector<NavItem> standardNavItems()
{
    return {{NavButton::First, QStringLiteral("第一筆")},
            {NavButton::Prior, QStringLiteral("上一筆")},
            {NavButton::Next, QStringLiteral("下一筆")},
            {NavButton::Last, QStringLiteral("最後一筆")},
            {NavButton::Insert, QStringLiteral("新增")},
            {NavButton::Delete, QStringLiteral("刪除")},
            {NavButton::Edit, QStringLiteral("進入編輯狀態")},
            {NavButton::Post, QStringLiteral("完成當次所有異動")},
            {NavButton::Cancel, QStringLiteral("取消當次所有異動")},
            {NavButton::Refresh, QStringLiteral("重新載入數據")},
            {NavButton::Apply, QStringLiteral("寫入資料")},
            {NavButton::CancelUpdates, QStringLiteral("放棄資料")}};
}

void guarded(Dm &dm, const std::function<void()> &fn)
{
    deliverShowingExceptions(dm.prompt(), [&] {
        fn();
        return true;
    });
}

// ---- navigator

DbNavigator::DbNavigator(Dm &dm, Dataset &dataset, const QVector<NavItem> &items, QWidget *parent)
    : QToolBar(parent), m_dm(dm), m_dataset(dataset)
{
    setObjectName(QStringLiteral("navigator"));
    setIconSize(QSize(18, 18));
    QStyle *st = style();
    for (const NavItem &item : items) {
        QIcon icon;
        QString text;
        switch (item.button) {
        case NavButton::First: icon = st->standardIcon(QStyle::SP_MediaSkipBackward); break;
        case NavButton::Prior: icon = st->standardIcon(QStyle::SP_MediaSeekBackward); break;
        case NavButton::Next: icon = st->standardIcon(QStyle::SP_MediaSeekForward); break;
        case NavButton::Last: icon = st->standardIcon(QStyle::SP_MediaSkipForward); break;
        case NavButton::Insert: text = QStringLiteral("新增"); break;
        case NavButton::Delete: text = QStringLiteral("刪除"); break;
        case NavButton::Edit: text = QStringLiteral("編輯"); break;
        case NavButton::Post: icon = st->standardIcon(QStyle::SP_DialogApplyButton); break;
        case NavButton::Cancel: icon = st->standardIcon(QStyle::SP_DialogCancelButton); break;
        case NavButton::Refresh: icon = st->standardIcon(QStyle::SP_BrowserReload); break;
        case NavButton::Apply: icon = st->standardIcon(QStyle::SP_DialogSaveButton); break;
        case NavButton::CancelUpdates: icon = st->standardIcon(QStyle::SP_DialogDiscardButton); break;
        }
        QAction *a = addAction(icon, text.isEmpty() ? item.hint : text);
        a->setToolTip(item.hint);
        a->setStatusTip(item.hint);
        // Icons alone; text for the buttons without one.
        if (auto *tb = qobject_cast<QToolButton *>(widgetForAction(a)))
            tb->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
        const NavButton b = item.button;
        connect(a, &QAction::triggered, this, [this, b] { trigger(b); });
        m_actions[b] = a;
    }
    connect(&m_dataset, &Dataset::stateChanged, this, &DbNavigator::updateStates);
    connect(&m_dataset, &Dataset::reset, this, &DbNavigator::updateStates);
    connect(&m_dataset, &Dataset::currentChanged, this, &DbNavigator::updateStates);
    connect(&m_dataset, &Dataset::rowInserted, this, &DbNavigator::updateStates);
    connect(&m_dataset, &Dataset::rowRemoved, this, &DbNavigator::updateStates);
    updateStates();
}

QAction *DbNavigator::action(NavButton button) const
{
    const auto it = m_actions.find(button);
    return it == m_actions.end() ? nullptr : it->second;
}

void DbNavigator::trigger(NavButton button)
{
    guarded(m_dm, [this, button] {
        if (beforeAction && !beforeAction(button))
            return;
        run(button);
        if (afterAction)
            afterAction(button);
    });
    updateStates();
}

void DbNavigator::run(NavButton button)
{
    Dataset &ds = m_dataset;
    if (!ds.isOpen())
        return;
    switch (button) {
    case NavButton::First: ds.first(); break;
    case NavButton::Prior: ds.prior(); break;
    case NavButton::Next: ds.next(); break;
    case NavButton::Last: ds.last(); break;
    case NavButton::Insert:
        if (insert)
            insert();
        else
            ds.insert();
        break;
    case NavButton::Delete:
        if (ds.state() == Dataset::State::Insert)
            ds.cancel();
        else if (!ds.isEmpty()) {
            if (ds.isEditing())
                ds.cancel();
            ds.remove(); // the record rule asks first; written with the next save
        }
        break;
    case NavButton::Edit:
        if (!ds.isEmpty())
            ds.edit();
        break;
    case NavButton::Post: ds.post(); break;
    case NavButton::Cancel: ds.cancel(); break;
    case NavButton::Refresh:
        if (m_dm.SaveChanges(ds))
            ds.refresh();
        break;
    case NavButton::Apply: m_dm.SaveChanges(ds); break;
    case NavButton::CancelUpdates:
        if (ds.isEditing())
            ds.cancel();
        ds.cancelUpdates();
        break;
    }
}

void DbNavigator::updateStates()
{
    const Dataset &ds = m_dataset;
    const bool open = ds.isOpen();
    const bool writable = open && !ds.isReadOnly();
    const bool editing = open && ds.isEditing();
    const bool rows = open && !ds.isEmpty();
    const bool pending = open && ds.hasPendingChanges();
    const auto set = [this](NavButton b, bool on) {
        if (QAction *a = action(b))
            a->setEnabled(on);
    };
    const bool notFirst = rows && ds.recNo() > 0;
    const bool notLast = rows && ds.recNo() < ds.recordCount() - 1;
    set(NavButton::First, notFirst);
    set(NavButton::Prior, notFirst);
    set(NavButton::Next, notLast);
    set(NavButton::Last, notLast);
    set(NavButton::Insert, writable);
    set(NavButton::Delete, writable && rows);
    set(NavButton::Edit, writable && rows && !editing);
    set(NavButton::Post, writable && editing);
    set(NavButton::Cancel, writable && editing);
    set(NavButton::Refresh, open);
    set(NavButton::Apply, writable && (pending || editing));
    set(NavButton::CancelUpdates, writable && (pending || editing));
}

// ---- marking and keys

void markEdit(QLineEdit *edit, masterdata::Mark mark)
{
    edit->setProperty("veldrinMark", int(mark));
    switch (mark) {
    case masterdata::Mark::Normal:
        edit->setStyleSheet(QString());
        break;
    case masterdata::Mark::Wrong:
        edit->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: #d01010; font-weight: bold; }"));
        break;
    case masterdata::Mark::Unusual:
        edit->setStyleSheet(QStringLiteral("QLineEdit { color: black; background: #fff3b0; }"));
        break;
    }
}

masterdata::Mark markOf(const QLineEdit *edit)
{
    return static_cast<masterdata::Mark>(edit->property("veldrinMark").toInt());
}

namespace {

class KeyFilter : public QObject {
public:
    KeyFilter(QLineEdit *edit, masterdata::SenderCheck check) : QObject(edit), m_edit(edit), m_check(check) {}

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        if (text.isEmpty() || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false; // movement, deleting, shortcuts
        if (text.size() != 1 || !text.at(0).isPrint())
            return false;
        const QChar c = text.at(0);
        if (masterdata::acceptsCharacter(m_check, c))
            return false;
        const QChar upper = c.toUpper();
        if (c != upper && masterdata::acceptsCharacter(m_check, upper)) {
            // Typed as a capital, through the edit so that it counts as the user's edit.
            QKeyEvent capital(QEvent::KeyPress, key->key(), key->modifiers(), QString(upper));
            m_edit->event(&capital);
            return true;
        }
        return true; // not taken
    }

private:
    QLineEdit *m_edit;
    masterdata::SenderCheck m_check;
};

} // namespace

void filterKeys(QLineEdit *edit, masterdata::SenderCheck check)
{
    edit->installEventFilter(new KeyFilter(edit, check));
}

void setChineseInput(QWidget *edit, bool on)
{
    edit->setAttribute(Qt::WA_InputMethodEnabled, on);
    if (auto *line = qobject_cast<QLineEdit *>(edit); line && !on)
        line->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
}

namespace {

class FieldLengthDelegate : public QStyledItemDelegate {
public:
    FieldLengthDelegate(DatasetModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        auto *line = qobject_cast<QLineEdit *>(editor);
        const Dataset *ds = m_model->dataset();
        const auto columns = m_model->columns();
        if (line && ds && index.column() < columns.size()) {
            const int f = ds->fieldIndex(columns[index.column()].field);
            if (f >= 0 && ds->fields().at(f).size > 0)
                line->setMaxLength(ds->fields().at(f).size);
        }
        return editor;
    }

private:
    DatasetModel *m_model;
};

} // namespace

void linkGrid(QTableView *view, DatasetModel *model)
{
    view->setModel(model);
    view->setItemDelegate(new FieldLengthDelegate(model, view));
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [model](const QModelIndex &current) {
                         if (current.isValid() && current.row() != model->currentRow())
                             model->setCurrentRow(current.row());
                     });
    QObject::connect(model, &DatasetModel::currentRowChanged, view, [view, model](int row) {
        if (row < 0 || row >= model->rowCount())
            return;
        const QModelIndex cur = view->currentIndex();
        if (cur.isValid() && cur.row() == row)
            return;
        const QModelIndex target = model->index(row, cur.isValid() ? cur.column() : 0);
        view->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view->scrollTo(target);
    });
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setAlternatingRowColors(true);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 8);
}

} // namespace veldrin::gui
