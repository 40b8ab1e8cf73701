/*
 * Builds the editing area of the workspace: a stack with one page for each kind of mail, of which
 * showPanel() brings one to the front. The build methods put pages together from shared blocks,
 * and the helpers that make a control also register it by name and bind it to a field of the
 * posting dataset through the FieldBinder. Typed amounts and chosen options go on to FeeEntry,
 * which works out the fees. After a refresh of the binder, applyView() asks FeeEntry which groups
 * apply and shows or hides them by name, so the names given in the build methods have to match
 * those used in showPanel(), setUpInternational() and applyView().
 */
#include "edit_panels.h"

#include "core/data/record_rules.h"

#include "field_binder.h"
#include "postings_grid.h"

#include "core/data/data_module.h"
#include "core/data/dataset_model.h"
#include "core/data/mail_classes.h"
#include "core/workspace/fee_entry.h"
#include "core/workspace/international_panel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace veldrin::gui {

using namespace veldrin::workspace;

namespace {
// Sets a minimum width, not a limit on the input. The count is in half-width characters, two to a
// Chinese one: with a glyph of 14 pixels, 8 characters give 14 * 8 / 2 + 16 = 72 pixels.
void setCharWidth(QLineEdit *e, int chars)
{
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("中")) * chars / 2 + 16);
}

// Amounts and measures line up on the right, as in the grid.
QLineEdit *rightAligned(QLineEdit *e)
{
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return e;
}
} // namespace

// Builds all pages at once, so switching between kinds of mail later creates nothing. The build
// methods bind their controls as they go, so the binder has to exist before them, and the loop at
// the end has to run after them to find the controls.
EditPanels::EditPanels(Dm &dm, FeeEntry &fees, QWidget *parent)
    : QStackedWidget(parent), m_dm(dm), m_fees(fees), m_binder(new FieldBinder(&dm.cdsPostalStory, this))
{
    // addWidget() returns the page's index in the stack; m_pages keeps it, so the order of these
    // lines carries no meaning.
    m_pages[EditPanel::Parcel] = addWidget(buildParcel());
    m_pages[EditPanel::Express] = addWidget(buildExpress());
    m_pages[EditPanel::CashOnDelivery] = addWidget(buildCod());
    m_pages[EditPanel::Letter] = addWidget(buildLetter());
    m_pages[EditPanel::International] = addWidget(buildInternational());
    m_pages[EditPanel::WordMerge] = addWidget(buildWordMerge());
    m_pages[EditPanel::None] = addWidget(new QWidget(this));
    setCurrentIndex(m_pages[EditPanel::None]);
    // Ties the visibility of the fee groups to the binder's refresh, so code that refreshes need
    // not call applyView() itself.
    m_binder->afterRefresh = [this] { applyView(); };
    // Return confirms a field and moves on, as Tab does; it never presses
    // a button the clerk did not ask for (加入 only on its own key or click).
    for (QWidget *w : findChildren<QWidget *>()) {
        if (auto *b = qobject_cast<QPushButton *>(w)) {
            b->setAutoDefault(false);
            b->setDefault(false);
        }
        // Spin boxes and editable combo boxes contain a line edit of their own. It is skipped,
        // since the outer control gets the filter. Memos are not in the list below, so Return
        // still starts a new line there.
        const bool inner = qobject_cast<QAbstractSpinBox *>(w->parentWidget()) || qobject_cast<QComboBox *>(w->parentWidget());
        if (!inner && (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)
                       || qobject_cast<QAbstractButton *>(w)))
            w->installEventFilter(this);
    }
}

// Turns a plain Return or Enter into a Tab, or into a click on a focused push or tool button.
// Other keys, and Return with Shift, Ctrl or Alt, go their normal way. The cell editors of the
// contents grid are made later than the filter and are not touched by it.
bool EditPanels::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QStackedWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Enter on the number pad carries KeypadModifier, which is masked out so that it counts as
    // unmodified.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QStackedWidget::eventFilter(watched, event);
    auto *w = static_cast<QWidget *>(watched);
    auto *button = qobject_cast<QAbstractButton *>(w);
    // Radio buttons and check boxes are checkable and fall through to the Tab: Return passes over
    // them without changing the choice.
    if (button && !button->isCheckable()) {
        button->animateClick(); // the focused button itself: asked for
        return true;
    }
    // Leaving the field confirms it (a refused value brings the focus back).
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // The made-up Tab passes through this same filter, but its key is not Return, so it goes on to
    // the control. sendEvent() returns after delivery, so the event may live on the stack.
    // Returning true then swallows the Return itself.
    QCoreApplication::sendEvent(w, &tab);
    return true;
}

// The name is the handle by which other methods find the control. It has to be unique over all
// pages, which is why the shared blocks put the page's prefix in front.
void EditPanels::remember(const QString &name, QWidget *w)
{
    w->setObjectName(name);
    m_controls.insert(name, w);
}

// An empty name makes a plain caption that is not registered. A name is needed where the text or
// visibility changes later.
QLabel *EditPanels::label(const QString &name, const QString &text)
{
    auto *l = new QLabel(text);
    if (!name.isEmpty())
        remember(name, l);
    return l;
}

QLineEdit *EditPanels::lineEdit(const QString &name, const QString &field, int chars)
{
    auto *e = new QLineEdit;
    setCharWidth(e, chars);
    remember(name, e);
    m_binder->bindLine(e, field);
    return e;
}

// An edit for an amount that FeeEntry has to hear about, such as a weight or a declared value. It
// is bound to a TypedFeeEntry of the given kind and not directly to a field name.
QLineEdit *EditPanels::typedEdit(const QString &name, TypedFee kind)
{
    auto *e = new QLineEdit;
    setCharWidth(e, 8);
    e->setAlignment(Qt::AlignRight);
    remember(name, e);
    // m_entries owns the entry and the binder gets a bare pointer. When the vector grows, the
    // unique_ptrs move but the entries stay where they are, so the pointers handed out earlier
    // remain valid.
    m_entries.push_back(std::make_unique<TypedFeeEntry>(m_fees, kind));
    m_binder->bindTyped(e, m_entries.back().get());
    return e;
}

// For values that are worked out or assigned elsewhere and are just displayed here.
QLineEdit *EditPanels::shownEdit(const QString &name, const QString &field, int chars)
{
    auto *e = new QLineEdit;
    setCharWidth(e, chars);
    // Keeps the edit out of the Tab order, and so out of the Return order too, while a click still
    // allows its text to be selected and copied.
    e->setFocusPolicy(Qt::ClickFocus);
    remember(name, e);
    m_binder->bindReadOnly(e, field);
    return e;
}

// Makes a titled group of radio buttons and binds it to one field. onChosen may be empty, as it is
// for the arrival times, where a choice has no bearing on the fees.
QGroupBox *EditPanels::radioGroup(const QString &name, const QString &title, const QString &field,
                                  const QStringList &items, std::function<void(int)> onChosen, int columns)
{
    auto *box = new QGroupBox(title);
    remember(name, box);
    auto *grid = new QGridLayout(box);
    auto *group = new QButtonGroup(box);
    group->setObjectName(name + QStringLiteral("Buttons"));
    // The button's id is its index in items, and the id is what the binding works with, so the
    // order of the names matters and not just their wording. The grid fills row by row: with 3
    // columns, item 4 lands in row 1, column 1.
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items[i]);
        group->addButton(b, i);
        grid->addWidget(b, i / columns, i % columns);
    }
    m_binder->bindRadio(group, field, std::move(onChosen));
    return box;
}

// The recipient's fields, shared by all pages. The prefix p goes into the control names alone; the
// field names are the same on each page, so the pages edit the same columns of the posting. With
// addressMemo the address becomes a memo of three lines, otherwise it is a single line.
QGroupBox *EditPanels::recipientBlock(const QString &p, bool addressMemo)
{
    // Two fields to a row where they are short, so that a panel fits a
    // 768-pixel-high screen without scrolling.
    auto *box = new QGroupBox(QStringLiteral("收件人"));
    auto *g = new QGridLayout(box);
    g->setVerticalSpacing(4);
    // Puts the caption in the given column and the control in the one after it. A span of 3 lets
    // the control run over columns 1 to 3, the full width beside its caption.
    const auto labelled = [g](int row, int col, const QString &text, QWidget *w, int span = 1) {
        auto *l = new QLabel(text);
        l->setBuddy(w);
        g->addWidget(l, row, col, Qt::AlignRight | Qt::AlignVCenter);
        g->addWidget(w, row, col + 1, 1, span);
    };
    // The address and its postal code have rules of their own (core's PostingFields).
    const auto entered = [this](const QString &field) {
        // enterField is looked up when a value is entered, not now, so it may be assigned after
        // the panels are built. Without one the entry is answered with false. The field name is
        // copied into the inner function, which outlives this call.
        return [this, field](const QString &text) { return enterField ? enterField(field, text) : false; };
    };
    auto *zip = new QLineEdit;
    setCharWidth(zip, 8);
    remember(p + QStringLiteral("郵遞區號"), zip);
    m_binder->bindEntered(zip, QStringLiteral("郵遞區號"), entered(QStringLiteral("郵遞區號")));
    labelled(0, 0, QStringLiteral("郵遞區號："), zip);
    labelled(0, 2, QStringLiteral("客戶編號："), lineEdit(p + QStringLiteral("客戶編號"), QStringLiteral("客戶編號"), 10));
    if (addressMemo) {
        auto *memo = new QPlainTextEdit;
        // Tab leaves the memo instead of being typed into it, so the way through the fields by
        // keyboard is not interrupted.
        memo->setTabChangesFocus(true);
        memo->setMaximumHeight(memo->fontMetrics().lineSpacing() * 3 + 12);
        remember(p + QStringLiteral("地址"), memo);
        m_binder->bindEntered(memo, QStringLiteral("地址"), entered(QStringLiteral("地址")));
        labelled(1, 0, QStringLiteral("地址："), memo, 3);
    } else {
        auto *address = new QLineEdit;
        setCharWidth(address, 40);
        remember(p + QStringLiteral("地址"), address);
        m_binder->bindEntered(address, QStringLiteral("地址"), entered(QStringLiteral("地址")));
        labelled(1, 0, QStringLiteral("地址："), address, 3);
    }
    labelled(2, 0, QStringLiteral("收件人："), lineEdit(p + QStringLiteral("客戶名稱"), QStringLiteral("客戶名稱"), 20), 3);
    labelled(3, 0, QStringLiteral("電話："), lineEdit(p + QStringLiteral("電話"), QStringLiteral("電話"), 14));
    labelled(3, 2, QStringLiteral("手機："), lineEdit(p + QStringLiteral("手機"), QStringLiteral("手機"), 14));
    labelled(4, 0, QStringLiteral("收件人繳納特約戶編號："),
             lineEdit(p + QStringLiteral("收件人繳納特約戶編號"), QStringLiteral("收件人繳納特約戶編號"), 14), 3);
    // Columns 1 and 3 hold the controls; they share the spare width while the captions keep
    // theirs.
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    return box;
}

// The contents memo, the product row and the remark. The product row is there on all pages that
// use this block, so they look alike, but it works on three of them only.
QGroupBox *EditPanels::contentsBlock(const QString &p)
{
    auto *box = new QGroupBox(QStringLiteral("內裝物品"));
    auto *v = new QVBoxLayout(box);
    auto *memo = new QPlainTextEdit;
    memo->setTabChangesFocus(true);
    memo->setMaximumHeight(memo->fontMetrics().lineSpacing() * 4 + 12);
    remember(p + QStringLiteral("內裝物品Memo"), memo);
    m_binder->bindMemo(memo, QStringLiteral("內裝物品Memo"));
    v->addWidget(memo);
    // The product list and its add button: the parcel, express and
    // cash-on-delivery panels add "name×quantity" as a line of the memo.
    const bool withProducts = p == QStringLiteral("包裹") || p == QStringLiteral("快捷") || p == QStringLiteral("代收");
    auto *row = new QHBoxLayout;
    auto *products = new QComboBox;
    products->setMinimumWidth(140);
    auto *quantity = new QSpinBox;
    quantity->setRange(0, 99999);
    auto *add = new QPushButton(QStringLiteral("加入"));
    // The registered names are what showPanel() uses to fill the product list. Its loop names the
    // same three prefixes, so a further page with products has to be added in both places.
    if (withProducts) {
        remember(p + QStringLiteral("產品"), products);
        remember(p + QStringLiteral("數量"), quantity);
        remember(p + QStringLiteral("加入產品"), add);
        add->setToolTip(QStringLiteral("將產品與數量加入內裝物品"));
        // currentData() is the product code which showPanel() stores with each item, not the name
        // on display. The handler changes the data, so the refresh is needed to bring the new memo
        // line onto the screen. A quantity of 0 is passed on as it is.
        connect(add, &QPushButton::clicked, this, [this, products, quantity] {
            if (addContentsItem)
                addContentsItem(products->currentData().toString(), quantity->value());
            m_binder->refresh();
        });
    } else {
        const QString why = QStringLiteral("此郵件種類不使用產品清單");
        // The controls stay visible but disabled, with a tool tip that gives the reason.
        for (QWidget *w : std::initializer_list<QWidget *>{products, quantity, add}) {
            w->setEnabled(false);
            w->setToolTip(why);
        }
    }
    row->addWidget(new QLabel(QStringLiteral("產品：")));
    row->addWidget(products, 1);
    row->addWidget(new QLabel(QStringLiteral("數量：")));
    row->addWidget(quantity);
    row->addWidget(add);
    v->addLayout(row);
    auto *remark = new QHBoxLayout;
    remark->addWidget(new QLabel(QStringLiteral("備註：")));
    remark->addWidget(lineEdit(p + QStringLiteral("備註"), QStringLiteral("備註"), 30), 1);
    v->addLayout(remark);
    return box;
}

// The mail number can be edited, the consignment number is display only.
QGroupBox *EditPanels::numberBlock(const QString &p)
{
    auto *box = new QGroupBox(QStringLiteral("郵件號碼"));
    auto *form = new QFormLayout(box);
    form->addRow(QStringLiteral("郵件編號："), lineEdit(p + QStringLiteral("郵件編號"), QStringLiteral("郵件編號"), 14));
    form->addRow(QStringLiteral("託運單編號："), shownEdit(p + QStringLiteral("託運單編號"), QStringLiteral("託運單編號"), 24));
    return box;
}

// The 資費 and 資費合計 rows that end each fee grid.
void EditPanels::addFeeRows(QGridLayout *g, int row, const QString &p)
{
    // Takes up row and row + 1 of the grid, so a caller passes the first free row: the parcel page
    // passes 4 and fills rows 4 and 5. The fee itself can be typed over; the total is display
    // only.
    g->addWidget(new QLabel(QStringLiteral("資費：")), row, 0);
    g->addWidget(rightAligned(lineEdit(p + QStringLiteral("資費"), QStringLiteral("資費"), 8)), row, 1);
    g->addWidget(new QLabel(QStringLiteral("資費合計：")), row + 1, 0);
    g->addWidget(rightAligned(shownEdit(p + QStringLiteral("資費合計"), QStringLiteral("資費合計"), 8)), row + 1, 1);
}

QGroupBox *EditPanels::arrivalTimes(const QString &p, const QStringList &names, int columns)
{
    return radioGroup(p + QStringLiteral("希望到達時間"), QStringLiteral("希望到達時間"), QStringLiteral("希望到達時間"), names,
                      {}, columns);
}

// The range is one field for all kinds of mail, but each kind has its own fee rule, so the caller
// says which method of FeeEntry hears of the choice.
QGroupBox *EditPanels::rangeGroup(const QString &name, std::function<void(int)> onChosen)
{
    return radioGroup(name, QStringLiteral("運送範圍"), QStringLiteral("運送範圍"), transportRangeNames(), std::move(onChosen));
}

// The recipient and contents on the left, the choices in the middle, the
// fees and numbers on the right: three columns fit a 1366×768 screen.
static QWidget *threeColumns(QWidget *left, QWidget *middle, QWidget *right, const std::array<int, 3> &stretch)
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->addWidget(left, stretch[0]);
    h->addWidget(middle, stretch[1]);
    h->addWidget(right, stretch[2]);
    return w;
}

namespace {
// The contents rows' editor: a text column takes no more characters than
// its field holds, and a keystroke or paste beyond that is said under the
// grid instead of being cut off unseen.
class LimitedTextDelegate : public QStyledItemDelegate {
public:
    using Tell = std::function<void(const QString &title, int limit, bool reached)>;
    LimitedTextDelegate(DatasetModel *model, Tell tell, QObject *parent)
        : QStyledItemDelegate(parent), m_model(model), m_tell(std::move(tell))
    {
    }

    // Columns without a text limit keep the standard editor. For the others the limit comes from
    // the dataset's field definition, so it follows a change of the field's size.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        auto *edit = qobject_cast<QLineEdit *>(editor);
        const int limit = limitOf(index.column());
        if (!edit || limit <= 0)
            return editor;
        edit->setMaxLength(limit);
        const QString title = m_model->headerData(index.column(), Qt::Horizontal).toString();
        // A copy for the two connections, so that they hold no pointer to the delegate.
        const Tell tell = m_tell;
        // The two signals complete each other. A key refused at the limit changes no text and is
        // reported by inputRejected alone; textEdited reports each change by the user and takes
        // the warning back. With a limit of 20, the 20th character brings the warning and deleting
        // one, down to 19, removes it.
        connect(edit, &QLineEdit::inputRejected, edit, [tell, title, limit] { tell(title, limit, true); });
        connect(edit, &QLineEdit::textEdited, edit,
                [tell, title, limit](const QString &text) { tell(title, limit, text.size() >= limit); });
        return editor;
    }

private:
    // Gives 0 for "no limit": no dataset, a column out of range, a field the dataset does not
    // have, or a field that is not text. hasField() is asked before fieldIndex() so that a missing
    // field never becomes an index.
    int limitOf(int column) const
    {
        const Dataset *ds = m_model->dataset();
        const QVector<DatasetModel::Column> cols = m_model->columns();
        if (!ds || column < 0 || column >= cols.size() || !ds->hasField(cols[column].field))
            return 0;
        const FieldDef &f = ds->fields()[ds->fieldIndex(cols[column].field)];
        return f.type == FieldType::Text ? f.size : 0;
    }

    // Borrowed, not owned; the model has to outlive the delegate.
    DatasetModel *m_model;
    Tell m_tell;
};
} // namespace

// Stacks the widgets from top to bottom without margins. The stretch at the end takes the spare
// height, so the groups keep their size at the top instead of being pulled apart.
static QWidget *column(std::initializer_list<QWidget *> parts)
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    for (QWidget *p : parts)
        v->addWidget(p);
    v->addStretch(1);
    return w;
}

// Registers the whole page under its name and wraps the three columns in it. Widgets made without
// a parent by the helpers get one here, when the layouts take them over.
QWidget *EditPanels::panelOf(const QString &name, QWidget *left, QWidget *middle, QWidget *right,
                             const std::array<int, 3> &stretch)
{
    auto *panel = new QWidget;
    remember(name, panel);
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(threeColumns(left, middle, right, stretch));
    return panel;
}

// The parcel page. Weight and size are two separate named groups because applyView() switches them
// independently, following the chosen way of charging.
QWidget *EditPanels::buildParcel()
{
    const QString p = QStringLiteral("包裹");
    QWidget *left = column({recipientBlock(p, false), contentsBlock(p)});

    auto *fees = new QGroupBox(QStringLiteral("資費"));
    auto *g = new QGridLayout(fees);
    auto *weight = new QGroupBox(QStringLiteral("重量計費"));
    remember(QStringLiteral("GroupBox包裹重量計費"), weight);
    auto *wf = new QFormLayout(weight);
    wf->addRow(QStringLiteral("重量(公斤)："),
               typedEdit(QStringLiteral("DBEdit包裹重量"), TypedFee::Weight));
    auto *size = new QGroupBox(QStringLiteral("尺寸計費"));
    remember(QStringLiteral("GroupBox包裹尺寸計費"), size);
    auto *sf = new QFormLayout(size);
    sf->addRow(QStringLiteral("尺寸(公分)："),
               typedEdit(QStringLiteral("DBEdit包裹尺寸"), TypedFee::Size));
    g->addWidget(weight, 0, 0, 1, 2);
    g->addWidget(size, 1, 0, 1, 2);
    // This caption and the next are named, unlike most, since they have to disappear together with
    // their edits for a parcel without a declared value.
    g->addWidget(label(QStringLiteral("Label報值金額"), QStringLiteral("報值金額：")), 2, 0);
    g->addWidget(typedEdit(QStringLiteral("DBEdit報值金額"), TypedFee::DeclaredValue),
                 2, 1);
    g->addWidget(label(QStringLiteral("Label報值費"), QStringLiteral("報值費：")), 3, 0);
    g->addWidget(rightAligned(lineEdit(QStringLiteral("DBEdit報值費"), QStringLiteral("報值費"), 8)), 3, 1);
    addFeeRows(g, 4, p);

    // The first three groups report to FeeEntry, as kind, method and range all bear on the fee.
    // Parcels offer just the first three arrival times, in one row of three; the other kinds of
    // mail get the whole list.
    QWidget *middle = column({
        radioGroup(QStringLiteral("DBRadioGroup包裹種類"), QStringLiteral("包裹種類"), QStringLiteral("郵件種類小"),
                   {QStringLiteral("一般包裹"), QStringLiteral("報值包裹")}, [this](int k) { m_fees.parcelKindChosen(k); }, 2),
        radioGroup(QStringLiteral("DBRadioGroup_包裹資費計算方式"), QStringLiteral("資費計算方式"), QStringLiteral("資費計算方式"),
                   postageMethodNames(RegisteredParcel), [this](int m) { m_fees.parcelMethodChosen(m); }, 3),
        rangeGroup(QStringLiteral("DBRadioGroup包裹運送範圍"), [this](int r) { m_fees.parcelRangeChosen(r); }),
        arrivalTimes(p, arrivalTimeNames().mid(0, 3), 3),
    });
    QWidget *right = column({fees, numberBlock(p)});
    return panelOf(QStringLiteral("Panel包裹"), left, middle, right);
}

QWidget *EditPanels::buildExpress()
{
    const QString p = QStringLiteral("快捷");
    QWidget *left = column({recipientBlock(p, false), contentsBlock(p)});

    auto *fees = new QGroupBox(QStringLiteral("資費"));
    auto *g = new QGridLayout(fees);
    g->addWidget(new QLabel(QStringLiteral("重量(公斤)：")), 0, 0);
    g->addWidget(typedEdit(QStringLiteral("DBEdit快捷重量"), TypedFee::Weight), 0, 1);
    // The declared value and the legal-tender choice share one container, so applyView() hides
    // both with a single name. The declared-value edit needs a name different from the one on the
    // parcel page.
    auto *legal = new QWidget;
    remember(QStringLiteral("Panel法定紙幣"), legal);
    auto *lg = new QGridLayout(legal);
    lg->setContentsMargins(0, 0, 0, 0);
    lg->addWidget(new QLabel(QStringLiteral("報值金額：")), 0, 0);
    lg->addWidget(typedEdit(QStringLiteral("expressDeclaredValue"), TypedFee::DeclaredValue),
                  0, 1);
    lg->addWidget(radioGroup(QStringLiteral("expressLegalTender"), QString(), QStringLiteral("裝法定紙幣"), legalTenderNames(),
                             [this](int v) { m_fees.legalTenderChosen(v); }, 2),
                  1, 0, 1, 2);
    g->addWidget(legal, 1, 0, 1, 2);
    g->addWidget(label(QStringLiteral("Label快捷報值費"), QStringLiteral("報值費：")), 2, 0);
    g->addWidget(rightAligned(lineEdit(QStringLiteral("DBEdit快捷報值費"), QStringLiteral("報值費"), 8)), 2, 1);
    // Weight, the container and the declared-value fee fill rows 0 to 2, so the closing rows start
    // at 3.
    addFeeRows(g, 3, p);

    QWidget *middle = column({
        radioGroup(QStringLiteral("DBRadioGroup快捷種類"), QStringLiteral("快捷種類"), QStringLiteral("郵件種類小"),
                   {QStringLiteral("一般快捷"), QStringLiteral("報值快捷")}, [this](int k) { m_fees.expressKindChosen(k); }, 2),
        rangeGroup(QStringLiteral("DBRadioGroup快捷運送範圍"), [this](int r) { m_fees.expressRangeChosen(r); }),
        arrivalTimes(p, arrivalTimeNames(), 4),
    });
    QWidget *right = column({fees, numberBlock(p)});
    return panelOf(QStringLiteral("Panel快捷"), left, middle, right);
}

// The cash-on-delivery page. The amount to collect goes through FeeEntry as a typed value, while
// the service fee beside it is an ordinary field that can be typed over.
QWidget *EditPanels::buildCod()
{
    const QString p = QStringLiteral("代收");
    QWidget *left = column({recipientBlock(p, false), contentsBlock(p)});

    auto *fees = new QGroupBox(QStringLiteral("資費"));
    auto *g = new QGridLayout(fees);
    auto *weight = new QGroupBox(QStringLiteral("重量計費"));
    remember(QStringLiteral("GroupBox_代收重量計費"), weight);
    auto *wf = new QHBoxLayout(weight);
    // Named because applyView() replaces the text; the one given here is merely the starting
    // value.
    wf->addWidget(label(QStringLiteral("codWeightLabel"), QStringLiteral("重量(公克)：")));
    wf->addWidget(typedEdit(QStringLiteral("codWeight"), TypedFee::Weight));
    auto *size = new QGroupBox(QStringLiteral("尺寸計費"));
    remember(QStringLiteral("GroupBox_代收尺寸計費"), size);
    auto *sf = new QHBoxLayout(size);
    sf->addWidget(new QLabel(QStringLiteral("尺寸(公分)：")));
    sf->addWidget(typedEdit(QStringLiteral("codSize"), TypedFee::Size));
    g->addWidget(weight, 0, 0, 1, 2);
    g->addWidget(size, 1, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("代收金額：")), 2, 0);
    g->addWidget(typedEdit(QStringLiteral("DBEdit代收貨價"), TypedFee::CodAmount),
                 2, 1);
    g->addWidget(new QLabel(QStringLiteral("代收服務費：")), 3, 0);
    g->addWidget(rightAligned(lineEdit(QStringLiteral("代收服務費"), QStringLiteral("代收服務費"), 8)), 3, 1);
    addFeeRows(g, 4, p);

    QWidget *middle = column({
        radioGroup(QStringLiteral("DBRadioGroup_代收郵件種類小"), QStringLiteral("郵件種類"), QStringLiteral("郵件種類小"),
                   subClassNames(CashOnDelivery), [this](int k) { m_fees.codSubKindChosen(k); }, 3),
        radioGroup(QStringLiteral("DBRadioGroup_代收資費計算方式"), QStringLiteral("資費計算方式"), QStringLiteral("資費計算方式"),
                   postageMethodNames(CashOnDelivery), [this](int m) { m_fees.codMethodChosen(m); }, 3),
        rangeGroup(QStringLiteral("DBRadioGroup_代收運送範圍"), [this](int r) { m_fees.codRangeChosen(r); }),
        arrivalTimes(p, arrivalTimeNames(), 4),
    });
    QWidget *right = column({fees, numberBlock(p)});
    return panelOf(QStringLiteral("Panel代收貨價"), left, middle, right);
}

// The page for letter mail, shared by several classes. showPanel() writes the class name into the
// framed label at the top of the middle column, which tells the clerk which class is being edited.
QWidget *EditPanels::buildLetter()
{
    const QString p = QStringLiteral("函件");
    QWidget *left = column({recipientBlock(p, false), contentsBlock(p)});

    auto *picture = label(QStringLiteral("Image函件"), QString());
    picture->setAlignment(Qt::AlignCenter);
    picture->setStyleSheet(QStringLiteral("QLabel { font-size: 20px; font-weight: bold; color: #1a4d8f;"
                                          " border: 2px solid #1a4d8f; border-radius: 6px; padding: 8px; }"));

    // The outer group and two of its parts are named separately: applyView() can hide the whole
    // group, or keep it and show the weight or the convenience-pack grades as the method requires.
    auto *group = new QGroupBox(QStringLiteral("小包資費"));
    remember(QStringLiteral("smallPacketFeeGroup"), group);
    auto *gv = new QVBoxLayout(group);
    gv->addWidget(radioGroup(QStringLiteral("DBRadioGroup信函計費"), QStringLiteral("計費方式"), QStringLiteral("資費計算方式"),
                             postageMethodNames(RegisteredPacket), [this](int m) { m_fees.letterMethodChosen(m); }, 2));
    auto *weight = new QGroupBox(QStringLiteral("重量計費"));
    remember(QStringLiteral("GroupBox信函重量計費"), weight);
    auto *wf = new QFormLayout(weight);
    wf->addRow(QStringLiteral("重量(公克)："),
               typedEdit(QStringLiteral("DBEdit函件重量"), TypedFee::Weight));
    gv->addWidget(weight);
    gv->addWidget(radioGroup(QStringLiteral("DBRadioGroup便利包種類"), QStringLiteral("便利包種類"), QStringLiteral("尺寸大小級"),
                             convenienceGradeNames(), [this](int g) { m_fees.conveniencePackChosen(g); }, 3));

    auto *fees = new QGroupBox(QStringLiteral("資費"));
    auto *ff = new QFormLayout(fees);
    ff->addRow(QStringLiteral("資費："), rightAligned(lineEdit(QStringLiteral("函件資費"), QStringLiteral("資費"), 8)));
    ff->addRow(QStringLiteral("資費合計："), rightAligned(shownEdit(QStringLiteral("函件資費合計"), QStringLiteral("資費合計"), 8)));

    QWidget *middle = column({picture, group, fees});
    // The range is bound to its field but has an empty callback: on this page a choice of range is
    // not reported to FeeEntry.
    QWidget *right = column({
        arrivalTimes(p, arrivalTimeNames(), 4),
        rangeGroup(QStringLiteral("函件運送範圍"), {}),
        numberBlock(p),
    });
    return panelOf(QStringLiteral("Panel函件"), left, middle, right);
}

// The international page. In place of the contents memo it has a grid over the content dataset,
// with one row per item, and its captions and visible parts are adapted to the class by
// setUpInternational().
QWidget *EditPanels::buildInternational()
{
    const QString p = QStringLiteral("國際");

    auto *picture = label(QStringLiteral("Image國際"), QString());
    picture->setAlignment(Qt::AlignCenter);
    picture->setStyleSheet(QStringLiteral("QLabel { font-size: 20px; font-weight: bold; color: #8f1a1a;"
                                          " border: 2px solid #8f1a1a; border-radius: 6px; padding: 8px; }"));

    auto *kinds = new QGroupBox(QStringLiteral("內裝物品種類"));
    remember(QStringLiteral("GroupBox內裝物品種類"), kinds);
    auto *kh = new QHBoxLayout(kinds);
    // The two arrays belong together by index: box 1, "kindGift", is bound to the second field.
    // setUpInternational() uses the same names in the same order for its captions, so a change
    // here has to be made there as well.
    static const char *const boxNames[] = {"kindDocuments", "kindGift", "kindSample",
                                          "kindMerchandise", "kindOther", "kindReturned"};
    static const QString fields[] = {QStringLiteral("文件"), QStringLiteral("禮品"), QStringLiteral("貨樣"),
                                     QStringLiteral("商品"), QStringLiteral("其他"), QStringLiteral("退貨")};
    for (int i = 0; i < 6; ++i) {
        auto *c = new QCheckBox(fields[i]);
        remember(QString::fromLatin1(boxNames[i]), c);
        m_binder->bindCheck(c, fields[i]);
        kh->addWidget(c);
    }
    kh->addStretch(1);

    // Caption and edit sit in one named container so that they are shown and hidden together.
    auto *country = new QWidget;
    remember(QStringLiteral("Panel國名"), country);
    auto *ch = new QHBoxLayout(country);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->addWidget(new QLabel(QStringLiteral("國名：")));
    ch->addWidget(lineEdit(QStringLiteral("country"), QStringLiteral("國名"), 16), 1);

    auto *remark = new QWidget;
    auto *rh = new QHBoxLayout(remark);
    rh->setContentsMargins(0, 0, 0, 0);
    rh->addWidget(new QLabel(QStringLiteral("備註：")));
    rh->addWidget(lineEdit(QStringLiteral("internationalRemark"), QStringLiteral("備註"), 30), 1);

    m_contentGrid = new GridView;
    remember(QStringLiteral("contentsGrid"), m_contentGrid);
    m_contentModel = new DatasetModel(&m_dm.cdsContent, this);
    // The positions count: column 0 is the stretched name, the widths below use one sample per
    // position, and setUpInternational() replaces the title of column 4, the country of origin.
    m_contentModel->setColumns({{QStringLiteral("名稱"), QStringLiteral("名稱"), 20},
                                {QStringLiteral("數量"), QStringLiteral("數量"), 6},
                                {QStringLiteral("重量"), QStringLiteral("重量"), 6},
                                {QStringLiteral("價值"), QStringLiteral("價值"), 8},
                                {QStringLiteral("原產國"), QStringLiteral("原產國"), 10},
                                {QStringLiteral("稅則號數"), QStringLiteral("稅則號數"), 12}});
    m_contentGrid->setModel(m_contentModel);
    // Every column in view, each wide enough to read and to type its
    // values (a quantity of 5 digits, 99.999 kg, 9,999,999); the name
    // takes what the others leave.
    {
        QHeaderView *head = m_contentGrid->horizontalHeader();
        const QFontMetrics fm(m_contentGrid->font());
        const int pad = fm.horizontalAdvance(u'0') + 8;
        const QString samples[] = {QString(), QStringLiteral("99999"), QStringLiteral("99.999"), QStringLiteral("9,999,999"),
                                   QStringLiteral("Taiwan"), QStringLiteral("6912.00.00")};
        head->setSectionResizeMode(QHeaderView::Interactive);
        // Starts at 1 because column 0 takes the remaining width. A column is as wide as the wider
        // of header and sample, plus the padding: a header of 28 pixels, a sample of 35 and a zero
        // of 7 give 35 + 15 = 50. samples needs an entry for each column of the model.
        for (int c = 1; c < m_contentModel->columnCount(); ++c) {
            const int header = fm.horizontalAdvance(m_contentModel->headerData(c, Qt::Horizontal).toString());
            m_contentGrid->setColumnWidth(c, qMax(header, fm.horizontalAdvance(samples[c])) + pad);
        }
        head->setSectionResizeMode(0, QHeaderView::Stretch);
        // The lower bound for dragging a column narrower: two characters and the padding. It holds
        // for the stretched name column as well.
        head->setMinimumSectionSize(fm.horizontalAdvance(QStringLiteral("數量")) + pad);
    }
    m_contentGrid->setMinimumHeight(110);
    // Typing goes into the current cell; a text's limit is said below.
    m_contentGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                   | QAbstractItemView::AnyKeyPressed);
    auto *limitNote = new QLabel;
    remember(QStringLiteral("Label內裝物品字數"), limitNote);
    limitNote->setWordWrap(true);
    // This text states the 20 itself, while the warning below takes its number from the field
    // definition, so the text has to be adapted if the field sizes change.
    const QString usualNote = QStringLiteral("名稱、原產國、稅則號數各最多 20 個字。");
    limitNote->setText(usualNote);
    // The grid is passed as the parent because setItemDelegate() does not take ownership of the
    // delegate.
    auto *limits = new LimitedTextDelegate(
        m_contentModel,
        [limitNote, usualNote](const QString &title, int limit, bool reached) {
            limitNote->setText(reached ? QStringLiteral("「%1」最多 %2 個字，已達上限：再打的字不會存入。").arg(title).arg(limit)
                                       : usualNote);
            limitNote->setStyleSheet(reached ? QStringLiteral("color: #c00000") : QString());
        },
        m_contentGrid);
    m_contentGrid->setItemDelegate(limits);
    // Once the cell is left the warning has no object any more, so the usual note comes back.
    connect(limits, &QAbstractItemDelegate::closeEditor, limitNote, [limitNote, usualNote] {
        limitNote->setText(usualNote);
        limitNote->setStyleSheet(QString());
    });
    auto *contentButtons = new QHBoxLayout;
    auto *addRow = new QToolButton;
    addRow->setText(QStringLiteral("新增明細"));
    auto *removeRow = new QToolButton;
    removeRow->setText(QStringLiteral("刪除明細"));
    contentButtons->addWidget(addRow);
    contentButtons->addWidget(removeRow);
    contentButtons->addStretch(1);
    // Adds an item to the current posting. Nothing happens unless both datasets are open, the
    // content is writable and there is a posting with a record number for the row to belong to.
    connect(addRow, &QToolButton::clicked, this, [this] {
        Dataset &c = m_dm.cdsContent;
        Dataset &p = m_dm.cdsPostalStory;
        if (!c.isOpen() || c.isReadOnly() || !p.isOpen() || p.recordCount() == 0 || p.isNull(QStringLiteral("Rec")))
            return;
        c.append(); // the record rules give the row its posting and save it after the post
        c.post();
        // What the clerk types next goes into the new row's name.
        const QModelIndex name = m_contentModel->index(m_contentModel->currentRow(), 0);
        // The index is taken after the append, so it points at the new row. Without a valid one
        // there is no cell to open, and the row simply stays in place.
        if (!name.isValid())
            return;
        // The click has moved the focus to the button. The grid takes it back before the cell is
        // made current, scrolled into view and opened for typing.
        m_contentGrid->setFocus(Qt::OtherFocusReason);
        m_contentGrid->setCurrentIndex(name);
        m_contentGrid->scrollTo(name);
        m_contentGrid->edit(name);
    });
    // Removes the current item and saves at once. An empty list is checked first, so there is a
    // record for remove() to act on.
    connect(removeRow, &QToolButton::clicked, this, [this] {
        Dataset &c = m_dm.cdsContent;
        if (!c.isOpen() || c.isReadOnly() || c.recordCount() == 0)
            return;
        c.remove();
        m_dm.TrySaveChanges(c);
    });
    // Keeps the model's current row in step with the grid's, so the buttons act on the row the
    // clerk sees selected. The connection has to come after setModel(), which creates the
    // selection model. When the grid has no current cell, the row passed on is -1.
    connect(m_contentGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &i) { m_contentModel->setCurrentRow(i.row()); });
    auto *contents = new QGroupBox(QStringLiteral("內裝物品明細"));
    auto *cv = new QVBoxLayout(contents);
    cv->addWidget(m_contentGrid);
    cv->addWidget(limitNote);
    cv->addLayout(contentButtons);

    QWidget *left = column({kinds, country, recipientBlock(p, true), remark});

    auto *dims = new QGroupBox(QStringLiteral("尺寸(公分)"));
    auto *dg = new QGridLayout(dims);
    dg->addWidget(new QLabel(QStringLiteral("長")), 0, 0);
    dg->addWidget(rightAligned(lineEdit(QStringLiteral("DBEdit長"), QStringLiteral("長"), 5)), 0, 1);
    dg->addWidget(new QLabel(QStringLiteral("寬")), 0, 2);
    dg->addWidget(rightAligned(lineEdit(QStringLiteral("DBEdit寬"), QStringLiteral("寬"), 5)), 0, 3);
    dg->addWidget(new QLabel(QStringLiteral("高")), 0, 4);
    dg->addWidget(rightAligned(lineEdit(QStringLiteral("DBEdit高"), QStringLiteral("高"), 5)), 0, 5);
    // By the formula in this caption a box of 40 × 30 × 20 cm has 24000 / 6000 = 4 kg. The result
    // below it is display only; this page does not calculate it.
    dg->addWidget(new QLabel(QStringLiteral("長×寬×高(公分)÷6000=體積重量(公斤)")), 1, 0, 1, 6);
    dg->addWidget(new QLabel(QStringLiteral("體積重量(公斤)")), 2, 0, 1, 3);
    dg->addWidget(rightAligned(shownEdit(QStringLiteral("volumetricWeight"), QStringLiteral("體積重量"), 8)), 2, 3, 1, 3);

    // The container has no name of its own; setUpInternational() shows or hides its three controls
    // one by one.
    auto *insured = new QWidget;
    auto *ig = new QHBoxLayout(insured);
    ig->setContentsMargins(0, 0, 0, 0);
    ig->addWidget(label(QStringLiteral("insuredValueLabel"), QStringLiteral("保價金額")));
    ig->addWidget(rightAligned(lineEdit(QStringLiteral("insuredValue"), QStringLiteral("保價金額"), 8)));
    auto *insuredFlag = new QCheckBox(QStringLiteral("是否保價"));
    remember(QStringLiteral("insuredFlag"), insuredFlag);
    m_binder->bindCheck(insuredFlag, QStringLiteral("是否保價"));
    ig->addWidget(insuredFlag);
    ig->addStretch(1);

    // The class, the transport, the dimensions and the numbers in a row
    // above the contents rows, which take the rest of the right side: its
    // six columns readable, as many rows as fit.
    auto *right = new QWidget;
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    // Three radio buttons are made as a stock. setUpInternational() gives them the texts of the
    // class and hides those not needed, and a choice is stored without a call to FeeEntry.
    top->addWidget(column({picture, radioGroup(QStringLiteral("transportKind"), QStringLiteral("運送方式"),
                                               QStringLiteral("郵件種類小"),
                                               {QStringLiteral("航空"), QStringLiteral("水陸"), QStringLiteral("陸空")}, {}, 1)}),
                   2);
    top->addWidget(column({dims, insured}), 3);
    top->addWidget(column({numberBlock(p)}), 3);
    rv->addLayout(top);
    rv->addWidget(contents, 1);
    // The page needs two columns, so the third is an empty widget with a stretch of 0 and the
    // contents side gets three fifths of the spare width.
    return panelOf(QStringLiteral("Panel國際郵件"), left, right, new QWidget, {2, 3, 0});
}

// The Word-merge page has no fees and no options, just the recipient, the contents and the
// numbers.
QWidget *EditPanels::buildWordMerge()
{
    const QString p = QStringLiteral("Word");
    QWidget *left = column({recipientBlock(p, false), contentsBlock(p)});
    return panelOf(QStringLiteral("PanelWord套印"), left, column({numberBlock(p)}), new QWidget);
}

void EditPanels::setEditable(bool editable)
{
    m_binder->setEditable(editable);
}

void EditPanels::setCountryEditVisible(bool visible)
{
    m_countryVisible = visible;
    if (QWidget *w = control(QStringLiteral("Panel國名")))
        w->setVisible(visible);
}

// Brings the page for the kind of mail to the front and sets up what depends on the class k. The
// class values are stored first because setUpInternational() reads them from the members, and the
// refresh comes last, when the captions and product lists are ready.
void EditPanels::showPanel(EditPanel panel, int k, bool crossStraitNewForm)
{
    m_current = panel;
    m_classIndex = k;
    m_crossStraitNewForm = crossStraitNewForm;
    // A panel without a page falls back to the empty one.
    setCurrentIndex(m_pages.value(panel, m_pages[EditPanel::None]));
    if (panel == EditPanel::Letter) {
        if (auto *pic = qobject_cast<QLabel *>(control(QStringLiteral("Image函件"))))
            pic->setText(mailClassText(k));
    }
    if (panel == EditPanel::International) {
        // The captions and columns are set before the rows are loaded again for the posting.
        setUpInternational();
        reloadContents();
    }
    // The product list as the contents table holds it now.
    for (const QString &p : {QStringLiteral("包裹"), QStringLiteral("快捷"), QStringLiteral("代收")}) {
        auto *box = qobject_cast<QComboBox *>(control(p + QStringLiteral("產品")));
        if (!box)
            continue;
        // Remembered by product code, since the position in the list may have changed after the
        // refill.
        const QString keep = box->currentData().toString();
        box->clear();
        const Dataset &products = m_dm.cdsProducts;
        if (products.isOpen())
            products.forEachRow([box](const Record &r) {
                box->addItem(r.text(QStringLiteral("產品名稱")), r.text(QStringLiteral("產品代號")));
            });
        // findData() gives -1 for a product that is gone; the maximum turns that into 0, the first
        // item. In an empty list index 0 selects nothing.
        box->setCurrentIndex(std::max(0, box->findData(keep)));
    }
    m_binder->refresh();
}

// Adapts the one international page to the class: transport texts, kinds of contents, insured
// value, the title of the origin column and the class label. What applies is decided by
// internationalPanelView(); this method carries it out.
void EditPanels::setUpInternational()
{
    const InternationalPanelView v = internationalPanelView(m_classIndex, m_crossStraitNewForm);
    auto *transport = qobject_cast<QGroupBox *>(control(QStringLiteral("transportKind")));
    if (transport) {
        transport->setVisible(!v.transport.isEmpty());
        // The buttons come in the order in which radioGroup() added them, so the index here equals
        // the stored value. With two texts, buttons 0 and 1 are named and shown and button 2 is
        // hidden.
        const auto buttons = transport->findChildren<QRadioButton *>();
        for (int i = 0; i < buttons.size(); ++i) {
            buttons[i]->setVisible(i < v.transport.size());
            if (i < v.transport.size())
                buttons[i]->setText(v.transport[i]);
        }
    }
    static const char *const boxNames[] = {"kindDocuments", "kindGift", "kindSample",
                                          "kindMerchandise", "kindOther", "kindReturned"};
    // Collects whether at least one kind is visible, which decides about the frame after the loop.
    bool anyKind = false;
    for (int i = 0; i < 6; ++i)
        if (auto *c = qobject_cast<QCheckBox *>(control(QString::fromLatin1(boxNames[i])))) {
            c->setText(v.kinds[i].caption);
            c->setVisible(v.kinds[i].visible);
            anyKind = anyKind || v.kinds[i].visible;
        }
    // No empty frame where a class has no contents kinds.
    if (QWidget *kinds = control(QStringLiteral("GroupBox內裝物品種類")))
        kinds->setVisible(anyKind);
    setCountryEditVisible(v.countryEdit && m_countryVisible);
    for (const char *name : {"insuredValueLabel", "insuredValue", "insuredFlag"})
        if (QWidget *w = control(QString::fromLatin1(name)))
            w->setVisible(v.insuredValue);
    if (auto *l = qobject_cast<QLabel *>(control(QStringLiteral("insuredValueLabel"))))
        l->setText(v.insuredLabel);
    // A copy of the column list. It is written back only if the title really differs, so switching
    // between classes with the same title leaves the model alone.
    auto cols = m_contentModel->columns();
    if (cols.size() > 4 && cols[4].title != v.originTitle) {
        cols[4].title = v.originTitle;
        m_contentModel->setColumns(cols);
    }
    if (auto *pic = qobject_cast<QLabel *>(control(QStringLiteral("Image國際"))))
        pic->setText(v.picture);
}

void EditPanels::reloadContents()
{
    reloadPostingContents(m_dm);
}

// Brings the fee controls of all pages in line with FeeEntry's current view, not just those of the
// page in front. It runs through the binder's afterRefresh hook, so a choice that changes the
// method shows up with the next refresh.
void EditPanels::applyView()
{
    const FeePanelView v = m_fees.view();
    // A name without a control is passed over silently, so a misspelt one shows itself only by a
    // group that never changes. The names contain Chinese characters and have to be read as UTF-8;
    // fromLatin1() would garble them.
    auto show = [this](const char *name, bool on) {
        if (QWidget *w = control(QString::fromUtf8(name)))
            w->setVisible(on);
    };
    show("GroupBox包裹重量計費", v.parcelWeightGroup);
    show("GroupBox包裹尺寸計費", v.parcelSizeGroup);
    for (const char *n : {"Label報值金額", "DBEdit報值金額", "Label報值費", "DBEdit報值費"})
        show(n, v.parcelDeclared);
    // The first name is the container with the declared value and the legal-tender choice, so
    // those two need no entry of their own.
    for (const char *n : {"Panel法定紙幣", "Label快捷報值費", "DBEdit快捷報值費"})
        show(n, v.expressDeclared);
    show("GroupBox_代收重量計費", v.codWeightGroup);
    show("GroupBox_代收尺寸計費", v.codSizeGroup);
    if (auto *l = qobject_cast<QLabel *>(control(QStringLiteral("codWeightLabel"))))
        l->setText(v.codWeightLabel);
    // The outer group goes first in effect too: while it is hidden its two parts stay out of
    // sight, whatever the next two lines set.
    show("smallPacketFeeGroup", v.letterFeeGroup);
    show("GroupBox信函重量計費", v.letterWeightGroup);
    show("DBRadioGroup便利包種類", v.conveniencePack);
}

} // namespace veldrin::gui
