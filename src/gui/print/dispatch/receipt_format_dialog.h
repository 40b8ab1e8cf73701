#pragma once
// The receipt-format dialog (caption "選擇列印交寄大宗執據格式"): the six
// receipt formats as radio items. OK "確認" gives the chosen item, Cancel
// "取消" gives −1.
#include <QDialog>

class QButtonGroup;

namespace veldrin::gui {

class TReceiptFormatForm : public QDialog {
    Q_OBJECT
public:
    explicit TReceiptFormatForm(int current, QWidget *parent = nullptr);
    int itemIndex() const;
    void setItemIndex(int index);
    // Shows the dialog modally: the chosen item, or −1 when cancelled.
    int choose();

private:
    QButtonGroup *m_group = nullptr;
};

} // namespace veldrin::gui
