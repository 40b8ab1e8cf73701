#include "sender_form.h"

#include "masterdata_widgets.h"
#include "sender_examples.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/masterdata/masterdata_rules.h"
#include "core/masterdata/recipients.h"
#include "core/workspace/postal_code_page.h"

#include "gui/workspace/field_binder.h"

#include <QButtonGroup>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace veldrin::gui {

using namespace veldrin::masterdata;

namespace {

QLabel *caption(const QString &text, QWidget *buddy)
{
    auto *l = new QLabel(text);
    l->setBuddy(buddy);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

// ---- fields

SenderFieldsPanel::SenderFieldsPanel(Dm &dm, Dataset &senders, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_senders(senders)
{
    setObjectName(QStringLiteral("SenderFieldsPanel"));
    m_binder = new FieldBinder(&senders, this);
    // A sender is stored with its office number: until it has a valid one,
    // leaving a field keeps the typing in the row, and saving says what is
    // missing (the record rule).
    m_binder->postWhenLeaving = [&senders] {
        return senderOfficeProblem(senders.text(fieldOfCheck(SenderCheck::OfficeNumber))).isEmpty();
    };

    for (const SenderField &f : senderFields()) {
        if (f.field == QStringLiteral("公司名稱") || f.field == QStringLiteral("公司地址")) {
            auto *memo = new QPlainTextEdit;
            memo->setObjectName(f.field == QStringLiteral("公司名稱") ? QStringLiteral("companyName") : QStringLiteral("companyAddress"));
            memo->setTabChangesFocus(true);
            memo->setFixedHeight(memo->fontMetrics().lineSpacing() * 2 + 14);
            m_binder->bindMemo(memo, f.field);
            m_memos.insert(f.field, memo);
            continue;
        }
        auto *edit = new QLineEdit;
        edit->setObjectName(f.field);
        edit->setMaxLength(f.maxLength);
        setChineseInput(edit, f.chineseInput);
        m_binder->bindLine(edit, f.field);
        m_edits.insert(f.field, edit);
        if (const auto check = checkOfField(f.field)) {
            m_checked.insert(edit, *check);
            edit->setMaxLength(maxLengthOfCheck(*check));
            filterKeys(edit, *check);
            edit->installEventFilter(this);
            // While typing, and when another sender shows.
            connect(edit, &QLineEdit::textChanged, this,
                    [edit, c = *check](const QString &text) { markEdit(edit, markWhileTyping(c, text)); });
        }
    }
    m_edits.value(QStringLiteral("原寄局號"))->setPlaceholderText(QStringLiteral("請輸入6碼"));
    m_edits.value(QStringLiteral("原寄局號"))->setToolTip(QStringLiteral("請輸入6碼"));
    m_edits.value(QStringLiteral("使用單位編號"))->setToolTip(QStringLiteral("新增寄件人時自動產生"));

    m_zipButton = new QPushButton(QStringLiteral("查詢郵遞區號"));
    m_zipButton->setObjectName(QStringLiteral("zipLookupButton"));
    m_englishButton = new QPushButton(QStringLiteral("查英文地址"));
    m_englishButton->setObjectName(QStringLiteral("englishAddressButton"));

    const auto e = [this](const char *f) { return m_edits.value(QString::fromUtf8(f)); };
    const auto label = [](const char *f, QWidget *w) {
        return caption(senderField(QString::fromUtf8(f))->caption, w);
    };

    auto *basic = new QGroupBox(QStringLiteral("寄件人"));
    auto *g = new QGridLayout(basic);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    int r = 0;
    g->addWidget(label("使用單位編號", e("使用單位編號")), r, 0);
    e("使用單位編號")->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("AAAAAAAAAA")) + 16);
    g->addWidget(e("使用單位編號"), r++, 1);
    g->addWidget(label("公司名稱", m_memos.value(QStringLiteral("公司名稱"))), r, 0, Qt::AlignRight | Qt::AlignTop);
    g->addWidget(m_memos.value(QStringLiteral("公司名稱")), r++, 1, 1, 3);
    g->addWidget(label("公司地址", m_memos.value(QStringLiteral("公司地址"))), r, 0, Qt::AlignRight | Qt::AlignTop);
    g->addWidget(m_memos.value(QStringLiteral("公司地址")), r++, 1, 1, 3);
    auto *zipRow = new QHBoxLayout;
    e("郵遞區號")->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 16);
    zipRow->addWidget(e("郵遞區號"));
    zipRow->addWidget(m_zipButton);
    zipRow->addWidget(m_englishButton);
    zipRow->addStretch(1);
    g->addWidget(label("郵遞區號", e("郵遞區號")), r, 0);
    g->addLayout(zipRow, r++, 1, 1, 3);
    g->addWidget(label("主管", e("主管")), r, 0);
    g->addWidget(e("主管"), r, 1);
    g->addWidget(label("經辨", e("經辨")), r, 2);
    g->addWidget(e("經辨"), r++, 3);
    g->addWidget(label("電話", e("電話")), r, 0);
    g->addWidget(e("電話"), r, 1);
    g->addWidget(label("手機", e("手機")), r, 2);
    g->addWidget(e("手機"), r++, 3);
    g->addWidget(label("傳真", e("傳真")), r, 2);
    g->addWidget(e("傳真"), r++, 3);

    auto *office = new QGroupBox(QStringLiteral("原寄郵局"));
    auto *o = new QGridLayout(office);
    o->setColumnStretch(1, 1);
    o->setColumnStretch(3, 1);
    o->addWidget(label("原寄局號", e("原寄局號")), 0, 0);
    o->addWidget(e("原寄局號"), 0, 1);
    o->addWidget(label("原寄局名", e("原寄局名")), 0, 2);
    o->addWidget(e("原寄局名"), 0, 3);
    o->addWidget(label("特約戶編號", e("特約戶編號")), 1, 0);
    o->addWidget(e("特約戶編號"), 1, 1);
    o->addWidget(label("身分識別", e("身分識別")), 1, 2);
    o->addWidget(e("身分識別"), 1, 3);

    auto *payment = new QGroupBox(QStringLiteral("代收貨款-入帳方式擇ㄧ使用"));
    payment->setObjectName(QStringLiteral("codPaymentGroup"));
    auto *pv = new QVBoxLayout(payment);
    auto *radios = new QHBoxLayout;
    m_payment = new QButtonGroup(this);
    const QStringList names = codPaymentNames();
    for (int i = 0; i < names.size(); ++i) {
        auto *b = new QRadioButton(names[i]);
        m_payment->addButton(b, i);
        radios->addWidget(b);
    }
    radios->addStretch(1);
    pv->addLayout(radios);
    m_savings = new QWidget;
    m_savings->setObjectName(QStringLiteral("savingsPanel"));
    auto *sv = new QHBoxLayout(m_savings);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->addWidget(label("存簿儲金局號", e("存簿儲金局號")));
    sv->addWidget(e("存簿儲金局號"));
    sv->addWidget(label("存簿儲金帳號", e("存簿儲金帳號")));
    sv->addWidget(e("存簿儲金帳號"));
    sv->addStretch(1);
    m_giro = new QWidget;
    m_giro->setObjectName(QStringLiteral("giroPanel"));
    auto *gv = new QHBoxLayout(m_giro);
    gv->setContentsMargins(0, 0, 0, 0);
    gv->addWidget(label("劃撥帳號", e("劃撥帳號")));
    gv->addWidget(e("劃撥帳號"));
    gv->addStretch(1);
    for (const char *f : {"存簿儲金局號", "存簿儲金帳號", "劃撥帳號"})
        e(f)->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000000000")) + 16);
    m_note = new QLabel;
    m_note->setObjectName(QStringLiteral("LabelNote"));
    m_note->setStyleSheet(QStringLiteral("QLabel { color: #c00000; font-weight: bold; }"));
    pv->addWidget(m_savings);
    pv->addWidget(m_giro);
    pv->addWidget(m_note);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(basic);
    layout->addWidget(office);
    layout->addWidget(payment);

    // The code is generated for a new sender and stays with it afterwards.
    auto codeEditable = [this] {
        m_edits.value(QStringLiteral("使用單位編號"))->setReadOnly(m_showOnly || m_senders.state() != Dataset::State::Insert);
    };
    m_binder->afterRefresh = codeEditable;
    connect(&m_senders, &Dataset::stateChanged, this, codeEditable);
}

QWidget *SenderFieldsPanel::fieldWidget(const QString &field) const
{
    if (QWidget *w = m_edits.value(field))
        return w;
    return m_memos.value(field);
}

void SenderFieldsPanel::showPayment(int method)
{
    const PaymentPanels p = paymentPanels(method);
    if (QAbstractButton *b = m_payment->button(method))
        b->setChecked(true);
    m_giro->setVisible(p.giro);
    m_savings->setVisible(p.savings);
    m_note->setVisible(!p.note.isEmpty());
    m_note->setText(p.note);
}

void SenderFieldsPanel::markAll()
{
    for (auto it = m_checked.cbegin(); it != m_checked.cend(); ++it)
        markEdit(it.key(), markWhileTyping(it.value(), it.key()->text()));
}

bool SenderFieldsPanel::leaveCheckedEdit(SenderCheck check)
{
    QPointer<QLineEdit> edit = m_edits.value(fieldOfCheck(check));
    if (!edit || m_showOnly)
        return true;
    m_checking = true;
    const bool ok = checkOnLeaving(check, edit->text(), m_dm.prompt());
    m_checking = false;
    if (!ok && edit && edit->isEnabled() && edit->isVisible() && !edit->isReadOnly()) {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    }
    return ok;
}

bool SenderFieldsPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && !m_checking && !m_showOnly) {
        auto *edit = static_cast<QLineEdit *>(watched);
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Switching windows (a message box, another program) is not leaving the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && m_checked.contains(edit)) {
            const SenderCheck check = m_checked.value(edit);
            // After the focus has moved, so that the message box does not
            // take part in the move.
            QTimer::singleShot(0, this, [this, check] { leaveCheckedEdit(check); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SenderFieldsPanel::setShowOnly(bool on)
{
    m_showOnly = on;
    m_binder->setEditable(!on);
    for (QLineEdit *e : std::as_const(m_edits))
        e->setReadOnly(on);
}

void SenderFieldsPanel::setEditable(bool editable)
{
    m_binder->setEditable(editable);
    m_zipButton->setEnabled(editable && m_zipButton->isEnabled());
    for (QAbstractButton *b : m_payment->buttons())
        b->setEnabled(editable);
    m_binder->refresh();
}

// ---- form

TSenderForm::TSenderForm(Dm &dm, QWidget *parent, bool startNew) : QDialog(parent), m_dm(dm), m_startNew(startNew)
{
    setObjectName(QStringLiteral("TSenderForm"));
    setWindowTitle(QStringLiteral("寄件人資料設定"));
    installMasterDataRules(dm);
    Dataset &senders = dm.cdsSender;
    if (!senders.isOpen())
        senders.open(dm.db());
    senders.setFiltered(false);

    m_navigator = new DbNavigator(dm, senders, standardNavItems(), this);
    m_panel = new SenderFieldsPanel(dm, senders, this);
    m_navigator->insert = [this, &senders] {
        senders.insert();
        if (QPlainTextEdit *name = m_panel->memo(QStringLiteral("公司名稱")))
            name->setFocus();
    };

    auto *example1 = new QPushButton(QStringLiteral("資料設定範例（ㄧ）"));
    example1->setObjectName(QStringLiteral("exampleOneButton"));
    auto *example2 = new QPushButton(QStringLiteral("資料設定範例（二）"));
    example2->setObjectName(QStringLiteral("exampleTwoButton"));
    auto *back = new QPushButton(QStringLiteral("回主畫面"));
    back->setObjectName(QStringLiteral("backButton"));
    back->setAutoDefault(false);
    for (QPushButton *b : {example1, example2, m_panel->zipButton(), m_panel->englishButton()})
        b->setAutoDefault(false);
    connect(example1, &QPushButton::clicked, this, [this] { showExample(1); });
    connect(example2, &QPushButton::clicked, this, [this] { showExample(2); });
    connect(back, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_panel->zipButton(), &QPushButton::clicked, this, [this] {
        guarded(m_dm, [this] { lookUpSenderZip(m_dm, m_lookup); });
    });
    connect(m_panel->englishButton(), &QPushButton::clicked, this, [this] {
        const QUrl url(englishAddressPage());
        if (m_openUrl)
            m_openUrl(url);
        else
            QDesktopServices::openUrl(url);
    });
    connect(m_panel->paymentGroup(), &QButtonGroup::idClicked, this, [this](int id) {
        m_panel->showPayment(id);
        setCodPaymentMethod(m_dm, id);
    });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(example1);
    buttons->addWidget(example2);
    buttons->addStretch(1);
    buttons->addWidget(back);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_navigator);
    layout->addWidget(m_panel);
    layout->addStretch(1);
    layout->addLayout(buttons);

    m_panel->showPayment(codPaymentMethod(dm));
    m_panel->setEditable(!senders.isReadOnly());
    setAddressLookup(zipLookupOf(dm));
    m_panel->binder()->refresh();
    resize(760, sizeHint().height());
}

TSenderForm::~TSenderForm() = default;

void TSenderForm::setAddressLookup(AddressLookupFn lookup)
{
    m_lookup = std::move(lookup);
    const bool on = m_lookup && !m_dm.cdsSender.isReadOnly();
    m_panel->zipButton()->setEnabled(on);
    m_panel->zipButton()->setToolTip(m_lookup ? QString() : QStringLiteral("郵遞區號查詢資料尚未安裝"));
}

void TSenderForm::setUrlOpener(std::function<void(const QUrl &)> opener)
{
    m_openUrl = std::move(opener);
}

void TSenderForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_panel->markAll();
    if (m_startNew) {
        m_startNew = false;
        m_navigator->trigger(NavButton::Insert);
    }
}

QWidget *TSenderForm::exampleWindow(int which) const
{
    return which == 1 || which == 2 ? m_examples[which - 1].data() : nullptr;
}

void TSenderForm::showExample(int which)
{
    if (which != 1 && which != 2)
        return;
    QPointer<QWidget> &w = m_examples[which - 1];
    if (!w)
        w = makeSenderExample(m_dm, which, this);
    w->showNormal();
    w->raise();
    w->activateWindow();
}

void TSenderForm::done(int result)
{
    Dataset &senders = m_dm.cdsSender;
    if (!m_dm.SaveChanges(senders)) {
        // Refused (the rule said why): the clerk corrects the sender, or gives the change up.
        if (!m_dm.prompt().confirm(QStringLiteral("寄件人資料尚未儲存。要放棄這次的修改並回主畫面嗎？"))) {
            const QString field = fieldOfCheck(SenderCheck::OfficeNumber);
            QWidget *office = m_panel->fieldWidget(field);
            if (office && senders.isOpen() && !senderOfficeProblem(senders.text(field)).isEmpty())
                office->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (senders.isEditing())
            senders.cancel();
        senders.cancelUpdates();
    }
    for (QPointer<QWidget> &w : m_examples)
        delete w.data();
    QDialog::done(result);
}

void openSenderForm(Dm &dm, QWidget *owner)
{
    TSenderForm form(dm, owner);
    form.exec();
}

void leadToFirstSender(Dm &dm, QWidget *owner)
{
    if (!noSenderYet(dm))
        return;
    dm.prompt().info(noSenderMessage(dm.EditRight));
    if (dm.EditRight != 2)
        return;
    TSenderForm form(dm, owner, true);
    form.exec();
}

AddressLookupFn zipLookupOf(Dm &dm)
{
    return workspace::postalCodeLookup(dm);
}

} // namespace veldrin::gui
