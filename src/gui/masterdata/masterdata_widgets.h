#pragma once
// Pieces the master-data forms share: the record navigator over a dataset,
// the colour marking of a checked edit, key filters, and the input-method
// setting of an edit.
#include "core/masterdata/sender_checks.h"

#include <QToolBar>
#include <QVector>
#include <functional>
#include <map>

class QLineEdit;
class QTableView;
class QWidget;

namespace veldrin {
class Dataset;
class DatasetModel;
class Dm;
} // namespace veldrin

namespace veldrin::gui {

enum class NavButton { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh, Apply, CancelUpdates };

struct NavItem {
    NavButton button;
    QString hint;
};

// The hints of the workspace's navigator, for every button.
QVector<NavItem> standardNavItems();

// A record navigator: moves through the dataset and runs its editing cycle,
// so the record rules (codes, deletion questions, saving) apply. Apply saves
// the pending changes; refresh saves them and reads the table again.
// Editing buttons are disabled on a read-only dataset.
class DbNavigator : public QToolBar {
    Q_OBJECT
public:
    DbNavigator(Dm &dm, Dataset &dataset, const QVector<NavItem> &items, QWidget *parent = nullptr);

    QAction *action(NavButton button) const;
    // Run instead of the dataset's insert (a form may fill defaults).
    std::function<void()> insert;
    // Before an action; returning false stops it.
    std::function<bool(NavButton)> beforeAction;
    std::function<void(NavButton)> afterAction;

    void trigger(NavButton button);
    void updateStates();

private:
    Dm &m_dm;
    Dataset &m_dataset;
    std::map<NavButton, QAction *> m_actions;
    void run(NavButton button);
};

// Colours of a checked edit: black on white, white bold on red for a wrong
// value, and black on pale yellow for a value to make sure of.
void markEdit(QLineEdit *edit, masterdata::Mark mark);
masterdata::Mark markOf(const QLineEdit *edit);

// Keeps typed characters the check does not take out of the edit (pasted
// text is not filtered; the marking shows what is wrong). Small letters are
// taken as capitals where capitals are allowed.
void filterKeys(QLineEdit *edit, masterdata::SenderCheck check);

// The Chinese input method works only in the edits that take names and
// addresses; codes, numbers and telephone numbers are typed without it.
void setChineseInput(QWidget *edit, bool on);

// A grid's current row follows the dataset's and moves it. Text typed into
// a cell is held to the field's length.
void linkGrid(QTableView *view, DatasetModel *model);

// Runs fn; an exception becomes the error box of dm's prompt.
void guarded(Dm &dm, const std::function<void()> &fn);

} // namespace veldrin::gui
