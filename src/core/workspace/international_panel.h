#pragma once
// What the international edit panel shows for each international and
// cross-strait class: transport choices, the contents-kind boxes with their
// captions, the country edit, the insured-value controls, the origin title
// of the contents rows and the class picture.
#include <QString>
#include <QStringList>
#include <array>

namespace veldrin::workspace {

struct ContentsKindBox {
    QString field;   // 文件, 禮品, 貨樣, 商品, 其他, 退貨
    QString caption;
    bool visible = false;
};

struct InternationalPanelView {
    QStringList transport;                  // 郵件種類小 choices; empty: the group is hidden
    std::array<ContentsKindBox, 6> kinds;   // in the order of the fields above
    bool countryEdit = false;
    bool insuredValue = false;              // 保價金額, its label and 是否保價
    QString insuredLabel;                   // "保價金額" or "保價金額："
    QString originTitle;                    // "原產國" or "原產地"
    QString picture;                        // the class name shown as its picture
};

// crossStraitNewForm: the box "套用兩岸速遞新版託運單(有保價區塊)".
InternationalPanelView internationalPanelView(int mailClassIndex, bool crossStraitNewForm);

} // namespace veldrin::workspace
