#include "categories.h"

#include "core/data/data_module.h"

namespace veldrin::masterdata {

namespace {
const QString kName = QStringLiteral("客戶類別");
}

QStringList categoryNames(const Dm &dm)
{
    QStringList names;
    const Dataset &ds = dm.cdsCustomerClass;
    if (!ds.isOpen())
        return names;
    const int f = ds.fieldIndex(kName);
    for (int row = 0, n = ds.recordCount(); row < n; ++row) {
        const QString name = ds.valueAt(row, f).toString();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

QStringList categoryItems(const Dm &dm)
{
    return QStringList{kAllCategories} + categoryNames(dm);
}

QString categoryFilter(const QString &name)
{
    return kName + QStringLiteral(" = ") + Dataset::quote(name);
}

QVariant categoryNumber(const Dm &dm, const QString &name)
{
    const Dataset &ds = dm.cdsCustomerClass;
    if (name.isEmpty() || !ds.isOpen())
        return {};
    // Exact: two categories may differ only in case.
    const int f = ds.fieldIndex(kName);
    for (int row = 0, n = ds.recordCount(); row < n; ++row)
        if (ds.valueAt(row, f).toString() == name)
            return ds.valueAt(row, QStringLiteral("ClassNO"));
    return {};
}

void setRecipientCategory(Dm &dm, const QString &name)
{
    Dataset &c = dm.cdsCustomer;
    c.setValue(kName, name.isEmpty() ? QVariant() : QVariant(name));
    if (c.hasField(QStringLiteral("ClassNO")))
        c.setValue(QStringLiteral("ClassNO"), categoryNumber(dm, name));
}

} // namespace veldrin::masterdata
