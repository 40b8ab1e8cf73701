#pragma once
// The postings grid of the workspace: its 29 columns in fixed positions and
// which of them show, with which titles, for a mail group and class and for
// each view of the tab strip under the grid ("全部", "地址", "資費").
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>

namespace veldrin::workspace {

inline constexpr int GridColumnCount = 29;

// Positions of the grid columns; other code addresses columns by these.
enum GridColumn : int {
    ColRec = 0,
    ColName = 1,
    ColCustomerNo = 2,
    ColMailNo = 3,
    ColClass = 4,
    ColKindCode = 5,
    ColPrint = 6,
    ColFee = 7,
    ColWeight = 8,
    ColContents = 9,
    ColBatch = 10,
    ColCod = 11,
    ColPieces = 12,
    ColSalesNo = 13,
    ColSenderNo = 14,
    ColZip = 15,
    ColAddress = 16,
    ColRemark = 17,
    ColDate = 18,
    ColDeclared = 19,
    ColInsured = 20,
    ColCodShown = 21,
    ColFeeShown = 22,
    ColDeclaredFee = 23,
    ColCodFee = 24,
    ColTotal = 25,
    ColCountry = 26,
    ColOrder = 27,
    ColArrival = 28,
};

struct GridColumnDef {
    QString field;
    QString title;
};

// Field and initial title of every column. 排列順序 (27) is no field of the
// posting table; it is never shown.
const std::array<GridColumnDef, GridColumnCount> &gridColumnDefs();

// Whether a value typed into the column is priced (weight, declared value,
// amount to collect): FeeEntry::gridValueTyped takes it.
bool columnIsPriced(int column);

// 代收貨款郵件 weighs letters and small packets in grams and parcels and
// express in kilograms: its weight column is titled "重量" and every cell
// carries its row's unit ("150 公克", "1.5 公斤"). Other classes have one
// unit, in the column's title, and show the number alone.
bool weightUnitPerRow(int mailClassIndex);
QString weightCellText(int mailClassIndex, int subClass, const QVariant &weight);
// The label of the weight box above the grid for the current posting.
QString weightBoxLabel(int mailClassIndex, int subClass);

enum class ColumnTab { All = 0, Address = 1, Fees = 2 };
QStringList columnTabNames(); // "全部", "地址", "資費"

// Visible columns and titles, the class pick list of column 4, the weight
// label of the command bar and whether the country edit of the
// international panel shows.
class GridColumnState {
public:
    GridColumnState();

    std::array<bool, GridColumnCount> visible{};
    std::array<QString, GridColumnCount> titles;
    QStringList classPickList;
    QString weightLabel;
    bool countryEditVisible = true;
    ColumnTab tab = ColumnTab::All;

    // The set-up each time the form becomes active: starts from every column
    // but 0 shown and the tab strip on "全部".
    void activate(int mailGroup, int mailClassIndex);
    // A tab of the strip chosen.
    void selectTab(ColumnTab tab, int mailGroup, int mailClassIndex);

    bool isVisible(int column) const { return visible.at(column); }

private:
    void show(std::initializer_list<int> columns);
    void hide(std::initializer_list<int> columns);
    void domesticClassRule(int mailClassIndex, bool setWeightTitle);
};

} // namespace veldrin::workspace
