#pragma once
// Recipient categories. A recipient's 客戶類別 holds the category's name,
// everywhere: the pick lists store the name (and ClassNO follows it), the
// insert default writes the name, and every filter compares with the name.
// Databases in which a pick list stored the number are converted once by the
// upgrade (storeCategoryNames in core/data/upgrade.h).
#include <QString>
#include <QStringList>
#include <QVariant>

namespace veldrin {
class Dm;
} // namespace veldrin

namespace veldrin::masterdata {

inline const QString kAllCategories = QStringLiteral("全部");
inline constexpr int kCategoryNameLength = 16;

// Non-empty category names in table order.
QStringList categoryNames(const Dm &dm);
// "全部" followed by categoryNames: the items of every category box.
QStringList categoryItems(const Dm &dm);
// The filter text for the recipients of one category (typed text is literal).
QString categoryFilter(const QString &name);
// The category's ClassNO, or a null value when there is no such saved category.
QVariant categoryNumber(const Dm &dm, const QString &name);

// Sets the current recipient's category: 客戶類別 := the name, ClassNO := its
// number (null when the name is empty or unknown). The row stays in edit.
void setRecipientCategory(Dm &dm, const QString &name);

} // namespace veldrin::masterdata
