#include "receipt_format_dialog.h"

#include "core/print/layouts/receipts.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace veldrin::gui {

TReceiptFormatForm::TReceiptFormatForm(int current, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("選擇列印交寄大宗執據格式"));
    auto *box = new QGroupBox(QStringLiteral("選擇列印格式"), this);
    box->setObjectName(QStringLiteral("formatGroup"));
    auto *items = new QVBoxLayout(box);
    m_group = new QButtonGroup(this);
    const QStringList names = print::receiptFormatNames();
    for (int i = 0; i < names.size(); ++i) {
        auto *b = new QRadioButton(names.at(i), box);
        m_group->addButton(b, i);
        items->addWidget(b);
    }
    setItemIndex(current);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("確認"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("確認"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(buttons);
}

int TReceiptFormatForm::itemIndex() const
{
    return m_group->checkedId();
}

void TReceiptFormatForm::setItemIndex(int index)
{
    if (QAbstractButton *b = m_group->button(index))
        b->setChecked(true);
    else if (QAbstractButton *first = m_group->button(0))
        first->setChecked(true);
}

int TReceiptFormatForm::choose()
{
    return exec() == QDialog::Accepted ? itemIndex() : -1;
}

} // namespace veldrin::gui
