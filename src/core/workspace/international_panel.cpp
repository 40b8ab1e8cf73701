/*
 * Builds the panel's view in two steps: defaults that suit most classes, then a switch on the
 * class index that changes only what differs. An index outside 7 to 11 keeps the defaults, with no
 * transport choices and no country edit.
 */
#include "international_panel.h"

namespace veldrin::workspace {

InternationalPanelView internationalPanelView(int k, bool crossStraitNewForm)
{
    InternationalPanelView v;
    static const QString fields[] = {QStringLiteral("文件"), QStringLiteral("禮品"), QStringLiteral("貨樣"),
                                     QStringLiteral("商品"), QStringLiteral("其他"), QStringLiteral("退貨")};
    static const QString captions[] = {QStringLiteral("文件"), QStringLiteral("禮品"), QStringLiteral("貨樣"),
                                       QStringLiteral("商品"), QStringLiteral("其他"), QStringLiteral("退貨")};
    // The cases below address the boxes by index, so the order of fields[] must stay. By default
    // the first five show and the sixth, 退貨, is hidden.
    for (int i = 0; i < 6; ++i)
        v.kinds[i] = {fields[i], captions[i], i < 5};
    v.insuredValue = true;
    v.insuredLabel = QStringLiteral("保價金額");
    v.originTitle = QStringLiteral("原產國");

    switch (k) {
    case 7: // 國際包裹
        v.transport = {QStringLiteral("航空"), QStringLiteral("水陸"), QStringLiteral("陸空")};
        v.kinds[5].visible = true;
        v.countryEdit = true;
        v.picture = QStringLiteral("國際包裹");
        break;
    case 8: // 國際快捷
        v.kinds[5].visible = true;
        v.countryEdit = true;
        v.picture = QStringLiteral("國際快捷");
        break;
    case 9: // 兩岸速遞
        v.transport = {QStringLiteral("航空"), QStringLiteral("海運")};
        for (auto &box : v.kinds)
            box.visible = false;
        v.originTitle = QStringLiteral("原產地");
        v.insuredLabel = QStringLiteral("保價金額：");
        // The only value that depends on the form chosen; the other classes ignore
        // crossStraitNewForm.
        v.insuredValue = crossStraitNewForm;
        v.picture = QStringLiteral("兩岸速遞");
        break;
    case 10: // 兩岸小包: captions follow the printed form, not the field names
        // Only the captions change. Box 0 still has the field 文件 under the caption "Gift 禮品", and
        // box 1 the field 禮品 under "Documents 文件", so code that stores a choice must go by field
        // and not by caption.
        v.kinds[0].caption = QStringLiteral("Gift 禮品");
        v.kinds[1].caption = QStringLiteral("Documents 文件");
        v.kinds[2].caption = QStringLiteral("Commercial sample 商業貨樣");
        v.kinds[4].caption = QStringLiteral("Other 其他");
        v.kinds[3].visible = false;
        v.kinds[5].visible = false;
        v.originTitle = QStringLiteral("原產地");
        v.insuredValue = false;
        v.picture = QStringLiteral("兩岸小包");
        break;
    case 11: // 國際e小包
        v.kinds[3].caption = QStringLiteral("銷售物品");
        v.kinds[5].visible = true;
        v.countryEdit = true;
        v.insuredValue = false;
        v.picture = QStringLiteral("國際e小包");
        break;
    default:
        break;
    }
    return v;
}

} // namespace veldrin::workspace
