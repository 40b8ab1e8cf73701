/*
 * Works out which grid columns show and under which titles. A fixed table gives each position its
 * field and first title; GridColumnState copies the titles, keeps a flag per column, and changes
 * both by show and hide steps laid over one another, so the later step wins. activate sets
 * everything up for a group and class. selectTab then recomputes the flags for a view but leaves
 * the weight title and label as activate set them, so activate has to run first for a new class.
 * The weight functions keep no state.
 */
#include "grid_columns.h"

#include "core/data/mail_classes.h"
#include "core/data/posting_columns.h"

namespace veldrin::workspace {

namespace {

const QString kWeightKg = QStringLiteral("重量(公斤)");
const QString kWeightG = QStringLiteral("重量(公克)");
const QString kDestination = QStringLiteral("寄達地國名");
const QString kOrigin = QStringLiteral("原產地");
const QString kGoodsOrigin = QStringLiteral("商品原寄國");

bool isLetterClass(int k) { return k >= 3 && k <= 6; }
bool isCrossStrait(int k) { return k == 9 || k == 10; }

} // namespace

const std::array<GridColumnDef, GridColumnCount> &gridColumnDefs()
{
    // The entries are read by position, so their order must match GridColumn. Two fields stand
    // here twice: CodAmount at 11 and 21, Postage at 7 and 22. A change of field or title has to
    // be made in both places.
    static const std::array<GridColumnDef, GridColumnCount> defs = {{
        {column::Rec, QStringLiteral("編號")},
        {column::Name, QStringLiteral("客戶名稱")},
        {column::Customer, QStringLiteral("客戶編號")},
        {column::Serial, QStringLiteral("郵件編號")},
        {column::ClassIndex, QStringLiteral("郵件種類")},
        {column::KindCode, QStringLiteral("種類代號")},
        {column::Marked, QStringLiteral("是否列印")},
        {column::Postage, QStringLiteral("資費")},
        {column::Weight, kWeightKg},
        {column::Contents, QStringLiteral("內裝物品Memo")},
        {column::SummaryBatch, QStringLiteral("託運總表批號")},
        {column::CodAmount, QStringLiteral("代收金額")},
        {column::Pieces, QStringLiteral("件數編號")},
        {column::SalesOrder, QStringLiteral("銷貨單編號")},
        {column::Sender, QStringLiteral("使用單位編號")},
        {column::Zip, QStringLiteral("郵遞區號")},
        {column::Address, QStringLiteral("地址")},
        {column::Remarks, QStringLiteral("備註")},
        {column::Date, QStringLiteral("交寄日期")},
        {column::DeclaredValue, QStringLiteral("報值金額")},
        {column::InsuredValue, QStringLiteral("保價金額")},
        {column::CodAmount, QStringLiteral("代收金額")},
        {column::Postage, QStringLiteral("資費")},
        {column::DeclaredFee, QStringLiteral("報值費")},
        {column::CodFee, QStringLiteral("代收服務費")},
        {column::PostageTotal, QStringLiteral("資費合計")},
        {column::Country, kDestination},
        {QStringLiteral("排列順序"), QStringLiteral("排列順序")},
        {column::DeliveryTime, QStringLiteral("希望到達時間")},
    }};
    return defs;
}

bool columnIsPriced(int column)
{
    // Both positions of the amount to collect count, as they show the same field. The insured
    // value and the postage columns do not.
    return column == ColWeight || column == ColDeclared || column == ColCod || column == ColCodShown;
}

bool weightUnitPerRow(int mailClassIndex)
{
    return mailClassIndex == CashOnDelivery;
}

QString weightCellText(int mailClassIndex, int subClass, const QVariant &weight)
{
    // Without this test a null or blank weight would convert to 0 and the cell would read "0"
    // instead of staying empty.
    if (weight.isNull() || weight.toString().trimmed().isEmpty())
        return {};
    // Up to 15 significant digits without trailing zeros: 1.50 gives "1.5" and 150 gives "150".
    const QString number = QString::number(weight.toDouble(), 'g', 15);
    if (!weightUnitPerRow(mailClassIndex))
        return number;
    return number + (weighsInKilograms(mailClassIndex, subClass) ? QStringLiteral(" 公斤") : QStringLiteral(" 公克"));
}

QString weightBoxLabel(int mailClassIndex, int subClass)
{
    return weighsInKilograms(mailClassIndex, subClass) ? QStringLiteral("重量(公斤)：") : QStringLiteral("重量(公克)：");
}

QStringList columnTabNames()
{
    return {QStringLiteral("全部"), QStringLiteral("地址"), QStringLiteral("資費")};
}

GridColumnState::GridColumnState()
{
    const auto &defs = gridColumnDefs();
    for (int c = 0; c < GridColumnCount; ++c) {
        titles[c] = defs[c].title;
        visible[c] = c != ColRec;
    }
    weightLabel = QStringLiteral("重量(公斤)：");
}

void GridColumnState::show(std::initializer_list<int> columns)
{
    for (int c : columns)
        visible[c] = true;
}

void GridColumnState::hide(std::initializer_list<int> columns)
{
    for (int c : columns)
        visible[c] = false;
}

// Applied on top of the group 0 defaults, so it has to run after them. An index outside 0 to 6
// changes nothing. setWeightTitle is false when only the view changes, since the weight unit
// depends on the class and not on the view.
void GridColumnState::domesticClassRule(int k, bool setWeightTitle)
{
    if (k == 0 || k == 1) {
        hide({ColCodShown, ColCodFee});
        show({ColDeclared, ColDeclaredFee});
    } else if (k == 2) {
        show({ColCodShown, ColCodFee});
        hide({ColDeclared, ColDeclaredFee});
        if (setWeightTitle)
            titles[ColWeight] = QStringLiteral("重量"); // the unit per row
    } else if (isLetterClass(k)) {
        if (setWeightTitle) {
            titles[ColWeight] = kWeightG;
            weightLabel = QStringLiteral("重量(公克)：");
        }
        show({ColFee});
        hide({ColFeeShown, ColCodShown, ColCodFee, ColDeclared, ColDeclaredFee});
    }
}

void GridColumnState::activate(int group, int k)
{
    // Only flags and titles are taken from the fresh state. countryEditVisible keeps its earlier
    // value unless the switch below sets it.
    const GridColumnState fresh;
    visible = fresh.visible;
    titles = fresh.titles;
    tab = ColumnTab::All;
    classPickList.clear();

    // Of the two positions for one field only one is left showing: ColFee rather than ColFeeShown,
    // and never ColCod.
    hide({ColOrder, ColCod});
    show({ColFee});
    hide({ColFeeShown});
    show({ColKindCode});

    if (group == 0) {
        // This k is the loop's own; domesticClassRule below gets the parameter again.
        for (int k = RegisteredParcel; k <= PromptPacket; ++k)
            classPickList << mailClassText(k);
        show({ColDeclared, ColDeclaredFee});
        hide({ColInsured, ColCountry});
        titles[ColWeight] = kWeightKg;
        weightLabel = QStringLiteral("重量(公斤)：");
        domesticClassRule(k, true);
    } else if (group == 1) {
        for (int k = InternationalParcel; k <= InternationalEPacket; ++k)
            classPickList << mailClassText(k);
        hide({ColCodShown, ColCodFee, ColDeclared, ColDeclaredFee});
        show({ColInsured});
        titles[ColWeight] = kWeightKg;
        weightLabel = QStringLiteral("重量(公斤)：");
        titles[ColCountry] = kDestination;
        switch (k) {
        case 7:
        case 8:
            show({ColInsured, ColCountry});
            countryEditVisible = true;
            break;
        case 9:
            show({ColInsured});
            hide({ColCountry});
            countryEditVisible = false;
            break;
        case 10:
            hide({ColInsured, ColCountry});
            countryEditVisible = false;
            break;
        case 11:
            hide({ColInsured});
            show({ColCountry});
            countryEditVisible = true;
            break;
        default:
            break;
        }
    }
}

void GridColumnState::selectTab(ColumnTab newTab, int group, int k)
{
    tab = newTab;
    // Starts at 2, so the key column stays hidden and the customer name stays visible in every
    // view. All begins with the rest shown and hides exceptions; the other views begin with
    // nothing and add.
    for (int c = 2; c < GridColumnCount; ++c)
        visible[c] = newTab == ColumnTab::All;

    switch (newTab) {
    case ColumnTab::All:
        hide({ColOrder, ColCod, ColFeeShown});
        show({ColKindCode});
        if (group == 0) {
            show({ColDeclared, ColDeclaredFee});
            hide({ColInsured, ColCountry});
            domesticClassRule(k, false);
        } else if (group == 1) {
            hide({ColCodShown, ColCodFee, ColDeclared, ColDeclaredFee});
            show({ColInsured});
            // Here index 9 shows the country column titled as origin, and index 10 shows neither
            // that column nor the insured value.
            if (isCrossStrait(k)) {
                titles[ColCountry] = kOrigin;
                visible[ColCountry] = k == 9;
                if (k == 10)
                    hide({ColInsured});
                countryEditVisible = false;
            } else {
                // Set again because the address view may have retitled the column: index 7 leaves
                // it as 商品原寄國 there.
                titles[ColCountry] = kDestination;
                if (k == 8)
                    hide({ColCountry});
                countryEditVisible = true;
            }
        }
        break;
    case ColumnTab::Address:
        show({ColZip, ColAddress});
        // Decided by the class index alone; the group is not looked at.
        if (k == 7) {
            show({ColCountry});
            titles[ColCountry] = kGoodsOrigin;
        } else if (k == 9) {
            show({ColCountry});
            titles[ColCountry] = kOrigin;
        }
        break;
    case ColumnTab::Fees:
        if (group == 1) {
            if (k == 7 || k == 8 || k == 9)
                show({ColInsured});
        } else if (group == 0) {
            if (k == 0 || k == 1)
                show({ColDeclared, ColDeclaredFee});
            else if (k == 2)
                show({ColCodShown, ColCodFee});
        }
        // ColFeeShown stands in for ColFee, which the loop above has hidden. With group 0 and
        // index 2 the view ends as name, ColCodShown, ColFeeShown, ColCodFee and ColTotal; with
        // index 3 to 6 only name, ColFeeShown and ColTotal remain.
        if (group == 0 || group == 1)
            show({ColFeeShown, ColTotal});
        break;
    }
}

} // namespace veldrin::workspace
