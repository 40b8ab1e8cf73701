#include "print_mode_dialog.h"

#include "word_template_form.h"

#include "gui/common/exception_box.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/dataset_model.h"
#include "core/data/mail_classes.h"
#include "core/office/template_list.h"
#include "core/print/dispatch/dm_print_source.h"
#include "core/print/dispatch/print_modes.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace veldrin::gui {

TPrnSelectForm::TPrnSelectForm(Dm &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TPrnSelectForm"));
    setWindowTitle(QStringLiteral("列印"));
    setModal(true);

    auto *v = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("寄件人：")));
    m_sender = new QLabel;
    m_sender->setObjectName(QStringLiteral("LabelSender"));
    m_sender->setStyleSheet(QStringLiteral("color: red"));
    head->addWidget(m_sender, 1);
    v->addLayout(head);

    auto *body = new QHBoxLayout;
    m_modes = new QGroupBox(QStringLiteral("紙張類別"));
    m_modes->setObjectName(QStringLiteral("RadioGroup紙張類別"));
    m_modeLayout = new QVBoxLayout(m_modes);
    m_modeLayout->setSpacing(2);
    m_modeGroup = new QButtonGroup(this);
    body->addWidget(m_modes, 1);

    auto *right = new QVBoxLayout;
    m_partsBox = new QGroupBox(QStringLiteral("託運單"));
    m_partsBox->setObjectName(QStringLiteral("GroupBox託運單"));
    auto *pv = new QVBoxLayout(m_partsBox);
    for (size_t i = 0; i < m_parts.size(); ++i) {
        m_parts[i] = new QCheckBox;
        m_parts[i]->setObjectName(QStringLiteral("DBCheckBoxA%1").arg(i + 1));
        pv->addWidget(m_parts[i]);
    }
    right->addWidget(m_partsBox);
    m_size = new QGroupBox(QStringLiteral("託運單(紙張)大小"));
    m_size->setObjectName(QStringLiteral("RadioGroup紙張大小"));
    auto *sv = new QVBoxLayout(m_size);
    for (const QString &t : {QStringLiteral("標準"), QStringLiteral("A5"), QStringLiteral("A4")}) {
        auto *b = new QRadioButton(t);
        sv->addWidget(b);
        m_sizeButtons << b;
    }
    m_size->setEnabled(false); // shown, never editable
    right->addWidget(m_size);
    right->addStretch(1);
    body->addLayout(right);

    // The Word-merge classes choose an envelope template instead.
    m_templates = new QGroupBox(QStringLiteral("Word套印信封格式"));
    m_templates->setObjectName(QStringLiteral("GroupBoxWord套印"));
    auto *tv = new QVBoxLayout(m_templates);
    const TemplateGrid grid = makeTemplateGrid(dm, false, this);
    m_templateGrid = grid.view;
    m_templateGrid->setObjectName(QStringLiteral("DBGridWord套印"));
    m_templateGrid->setMinimumSize(460, 220);
    tv->addWidget(m_templateGrid, 1);
    auto *settingsRow = new QHBoxLayout;
    settingsRow->addStretch(1);
    m_templateSettings = new QPushButton(QStringLiteral("套表設定…"));
    m_templateSettings->setObjectName(QStringLiteral("ButtonTemplateSettings"));
    m_templateSettings->setAutoDefault(false);
    settingsRow->addWidget(m_templateSettings);
    tv->addLayout(settingsRow);
    m_templates->hide();
    body->addWidget(m_templates, 1);
    connect(m_templateSettings, &QPushButton::clicked, this, [this, source = grid.source] {
        TWordPrintPaperSetForm form(m_dm, this);
        form.exec();
        // The form may have added, removed or reordered rows.
        source->setColumns(source->columns());
        m_templateGrid->setFocus();
    });
    v->addLayout(body, 1);

    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(QStringLiteral("確認"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BitBtnOK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("BitBtnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (accept(m_class))
            QDialog::accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    connect(m_modeGroup, &QButtonGroup::idClicked, this, [this](int) { updateParts(); });
}

bool TPrnSelectForm::wordMerge() const
{
    return mailGroupOf(m_class) == WordMergeGroup;
}

void TPrnSelectForm::prepare(int mailClass)
{
    m_class = mailClass;
    m_choice.reset();
    const print::SenderRecord sender = print::senderRecordOf(m_dm);
    m_sender->setText(sender.companyName);
    const bool word = wordMerge();
    m_modes->setVisible(!word);
    m_partsBox->setVisible(!word);
    m_size->setVisible(!word);
    m_templates->setVisible(word);
    if (word) {
        // The shipped templates and any copied into the folder are listed.
        deliverShowingExceptions(m_dm.prompt(), [this] {
            office::refreshTemplateList(m_dm);
            return true;
        });
        adjustSize();
        return;
    }

    // The radio items are rebuilt on every opening.
    for (QRadioButton *b : m_modeButtons) {
        m_modeGroup->removeButton(b);
        delete b;
    }
    m_modeButtons.clear();
    // Only the papers the class prints on, one of them always chosen.
    const QVector<print::ModeItem> items = print::offeredModeItems(mailClass);
    for (const print::ModeItem &item : items) {
        auto *b = new QRadioButton(item.caption);
        m_modeLayout->addWidget(b);
        m_modeGroup->addButton(b, item.mode);
        m_modeButtons << b;
    }
    const Dataset &set = m_dm.cdsdefaultSet;
    const int stored = set.isOpen() && !set.isEmpty() ? set.integer(QStringLiteral("列印方式")) : 0;
    std::optional<int> store;
    const int selected = print::initialModeItem(mailClass, stored, &store);
    if (store)
        print::storePrintMode(m_dm, *store);
    if (selected >= 0 && selected < m_modeButtons.size())
        m_modeButtons[selected]->setChecked(true);

    m_partCaptions = print::partCaptions(mailClass, m_partCaptions);
    for (size_t i = 0; i < m_parts.size(); ++i) {
        const QString caption = m_partCaptions.value(int(i));
        m_parts[i]->setText(caption);
        m_parts[i]->setVisible(!caption.isEmpty());
        m_parts[i]->setChecked(sender.parts[i]);
    }
    const int size = set.isOpen() && !set.isEmpty() ? set.integer(QStringLiteral("託運單(紙張)大小")) : 0;
    if (size >= 0 && size < m_sizeButtons.size())
        m_sizeButtons[size]->setChecked(true);
    updateParts();
    adjustSize();
}

int TPrnSelectForm::selectedMode() const
{
    if (wordMerge())
        return print::WordMergeMode;
    return m_modeGroup->checkedId();
}

void TPrnSelectForm::updateParts()
{
    const bool on = print::partsEnabled(m_class, selectedMode());
    for (QCheckBox *c : m_parts)
        c->setEnabled(on);
}

bool TPrnSelectForm::accept(int mailClass)
{
    if (mailGroupOf(mailClass) == WordMergeGroup) {
        m_choice = office::chooseMergeTemplate(m_dm, m_dm.prompt());
        return m_choice.has_value();
    }
    const int mode = selectedMode();
    // A refusal keeps the dialog open for another choice.
    const QString refusal = mode < 0 ? QStringLiteral("請選擇紙張類別。") : print::modeRefusal(mailClass, mode);
    if (!refusal.isEmpty()) {
        m_dm.prompt().warn(refusal);
        return false;
    }
    std::array<bool, 5> parts{};
    for (size_t i = 0; i < parts.size(); ++i)
        parts[i] = m_parts[i]->isChecked();
    // A query-only user prints with the choice without storing it.
    if (mailClass != print::CodClass)
        print::storeSenderParts(m_dm, parts);
    print::storePrintMode(m_dm, mode);
    return true;
}

std::optional<int> TPrnSelectForm::choose(int mailClass)
{
    prepare(mailClass);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return selectedMode();
}

} // namespace veldrin::gui
