#include "consignment_defaults_form.h"

#include "core/data/data_module.h"
#include "core/data/dataset_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

namespace veldrin::gui {

namespace {

const char *const kCustoms[] = {"文件", "禮品", "貨樣", "商品", "其他"};

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace

T託運單預設值設定Form::T託運單預設值設定Form(Dm &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_editor(dm)
{
    setWindowTitle(QStringLiteral("託運單預設值設定"));
    setObjectName(QStringLiteral("T託運單預設值設定Form"));

    m_pages = new QTabBar(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    for (const QString &name : classDefaultsPageNames())
        m_pages->addTab(name);

    m_model = new DatasetModel(&m_dm.cdsPostalClass, this);
    m_model->setColumns({{QStringLiteral("序號"), {}, 4}, {QStringLiteral("類別"), {}, 10},
                         {QStringLiteral("郵件代號"), {}, 4}, {QStringLiteral("郵件名稱"), {}, 16}});
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setVisible(false);

    // ---- default fields
    auto *box = new QGroupBox(QStringLiteral("預設值"), this);
    m_form = new QFormLayout(box);
    auto combo = [this](const QString &field) {
        auto *c = new QComboBox(this);
        c->setObjectName(field);
        connect(c, &QComboBox::activated, this, [this, field](int i) { write(field, i); });
        m_editors.insert(field, c);
        return c;
    };
    auto line = [this](const QString &field, QValidator *validator) {
        auto *e = new QLineEdit(this);
        e->setObjectName(field);
        if (validator)
            e->setValidator(validator);
        connect(e, &QLineEdit::editingFinished, this, [this, e, field] {
            const QString t = e->text().trimmed();
            QVariant v;
            if (!t.isEmpty())
                v = qobject_cast<const QDoubleValidator *>(e->validator()) ? QVariant(t.toDouble())
                    : qobject_cast<const QIntValidator *>(e->validator())  ? QVariant(t.toInt())
                                                                            : QVariant(t);
            write(field, v);
        });
        m_editors.insert(field, e);
        return e;
    };
    auto check = [this](const QString &field, QWidget *parent) {
        auto *c = new QCheckBox(field, parent);
        c->setObjectName(field);
        connect(c, &QCheckBox::clicked, this, [this, field](bool on) { write(field, on); });
        m_editors.insert(field, c);
        return c;
    };

    combo(u8("約定到達時間"))->addItems(arrivalTimeNames());
    combo(u8("運送範圍"))->addItems(transportRangeNames());
    combo(u8("資費計算方式"));
    combo(u8("郵件種類小"));
    m_form->addRow(QStringLiteral("約定到達時間"), m_editors.value(u8("約定到達時間")));
    m_form->addRow(QStringLiteral("運送範圍"), m_editors.value(u8("運送範圍")));
    m_form->addRow(QStringLiteral("資費計算方式"), m_editors.value(u8("資費計算方式")));
    m_form->addRow(QStringLiteral("郵件種類"), m_editors.value(u8("郵件種類小")));
    m_weightLabel = new QLabel(this);
    m_weightLabel->setObjectName(QStringLiteral("weightLabel"));
    m_form->addRow(m_weightLabel, line(u8("重量"), new QDoubleValidator(0, 100000, 3, this)));
    m_form->addRow(QStringLiteral("郵資"), line(u8("郵資"), new QDoubleValidator(0, 100000, 0, this)));
    m_form->addRow(QStringLiteral("內裝物品"), line(u8("內裝物品"), nullptr));
    qobject_cast<QLineEdit *>(m_editors.value(u8("內裝物品")))->setMaxLength(100);
    m_customs = new QWidget(this);
    auto *customs = new QHBoxLayout(m_customs);
    customs->setContentsMargins(0, 0, 0, 0);
    for (const char *f : kCustoms)
        customs->addWidget(check(u8(f), m_customs));
    m_form->addRow(QStringLiteral("郵件類別"), m_customs);
    m_form->addRow(QStringLiteral("國別"), line(u8("國別"), nullptr));
    qobject_cast<QLineEdit *>(m_editors.value(u8("國別")))->setMaxLength(20);
    m_form->addRow(QStringLiteral("價值"), line(u8("價值"), new QIntValidator(0, 999999999, this)));
    m_form->addRow(QStringLiteral("長"), line(u8("長"), new QIntValidator(0, 9999, this)));
    m_form->addRow(QStringLiteral("寬"), line(u8("寬"), new QIntValidator(0, 9999, this)));
    m_form->addRow(QStringLiteral("高"), line(u8("高"), new QIntValidator(0, 9999, this)));
    m_form->addRow(QString(), check(u8("退貨"), this));

    auto *close = new QPushButton(QStringLiteral("關閉"), this);
    close->setObjectName(QStringLiteral("close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto *body = new QHBoxLayout;
    body->addWidget(m_grid, 1);
    body->addWidget(box, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(body);
    layout->addLayout(bottom);

    box->setEnabled(!m_dm.cdsPostalClass.isReadOnly());

    connect(m_pages, &QTabBar::currentChanged, this, &T託運單預設值設定Form::showPage);
    connect(m_grid, &QTableView::clicked, this, [this](const QModelIndex &index) {
        m_model->setCurrentRow(index.row());
        showCurrentClass();
    });
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid() && current.row() != m_model->currentRow()) {
                    m_model->setCurrentRow(current.row());
                    showCurrentClass();
                }
            });
    showPage(0);
    resize(820, 480);
}

void T託運單預設值設定Form::showPage(int page)
{
    m_editor.setPage(page);
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 0));
    showCurrentClass();
}

bool T託運單預設值設定Form::isFieldShown(const QString &field) const
{
    QWidget *w = m_editors.value(field);
    if (!w)
        return false;
    if (w->parentWidget() == m_customs)
        w = m_customs;
    return m_form->isRowVisible(w);
}

QString T託運單預設值設定Form::weightLabel() const
{
    return m_weightLabel->text();
}

void T託運單預設值設定Form::showCurrentClass()
{
    m_loading = true;
    const ClassDefaultsView v = m_editor.currentView();
    const bool any = m_editor.currentClass() >= 0;
    auto show = [this](const QString &field, bool on) {
        QWidget *w = m_editors.value(field);
        m_form->setRowVisible(w->parentWidget() == m_customs ? m_customs : w, on);
    };
    auto fillCombo = [this](const QString &field, const QStringList &items) {
        auto *c = qobject_cast<QComboBox *>(m_editors.value(field));
        if (!items.isEmpty()) {
            c->clear();
            c->addItems(items);
        }
    };
    fillCombo(u8("資費計算方式"), v.postageMethods);
    fillCombo(u8("郵件種類小"), v.subClasses);
    show(u8("約定到達時間"), any && v.arrivalTime);
    show(u8("運送範圍"), any && v.transportRange);
    show(u8("資費計算方式"), any && !v.postageMethods.isEmpty());
    show(u8("郵件種類小"), any && !v.subClasses.isEmpty());
    show(u8("重量"), any && !v.weightLabel.isEmpty());
    m_weightLabel->setText(v.weightLabel);
    show(u8("郵資"), any && v.postage);
    show(u8("內裝物品"), any && v.contents);
    show(u8("文件"), any && v.customsFlags);
    for (const char *f : {"國別", "價值", "長", "寬", "高"})
        show(u8(f), any && v.international);
    show(u8("退貨"), any && v.returnFlag);

    for (auto it = m_editors.cbegin(); it != m_editors.cend(); ++it) {
        const QVariant value = m_editor.value(it.key());
        if (auto *c = qobject_cast<QComboBox *>(it.value()))
            c->setCurrentIndex(value.isNull() ? -1 : value.toInt());
        else if (auto *e = qobject_cast<QLineEdit *>(it.value()))
            e->setText(value.isNull() ? QString() : value.toString());
        else if (auto *b = qobject_cast<QCheckBox *>(it.value()))
            b->setChecked(value.toBool());
    }
    m_loading = false;
}

void T託運單預設值設定Form::write(const QString &field, const QVariant &value)
{
    if (m_loading || m_editor.currentClass() < 0)
        return;
    if (m_editor.value(field) == value)
        return;
    m_editor.setValue(field, value);
    if (field == u8("郵件種類小"))
        showCurrentClass(); // grams or kilograms follow the sub-class of cash-on-delivery mail
}

void T託運單預設值設定Form::done(int result)
{
    m_editor.close();
    QDialog::done(result);
}

} // namespace veldrin::gui
