// The number pools on the data module: the pool dataset's filter and rules.
#include "number_pools.h"

#include "data_module.h"

namespace veldrin {

// Narrows the number-pool dataset to the usable ranges for a mail code and the current sender's
// office, and supplies the rules that fill its rows. The office number comes from the sender's own
// row when one is found, even if blank there, then from the defaults, else it is empty.
// ensureNumberPoolRules hangs the new-row and calculated-field handlers on the dataset.
QString senderOfficeNo(const Dm &dm)
{
    const QString sender = dm.CurrentSenderNo();
    const Dataset &senders = dm.cdsSender;
    if (senders.isOpen() && !sender.isEmpty()) {
        const int row = senders.find(QStringLiteral("使用單位編號"), {sender});
        if (row >= 0)
            return senders.valueAt(row, QStringLiteral("原寄局號")).toString().trimmed();
    }
    if (dm.cdsdefaultSet.isOpen() && !dm.cdsdefaultSet.isEmpty())
        return dm.cdsdefaultSet.text(QStringLiteral("原寄局號")).trimmed();
    return {};
}

// The filter stays on the shared dataset after the return, with the cursor on the first match.
bool filterUsablePools(Dm &dm, const QString &code)
{
    Dataset &pools = dm.cdsVeldrinNOmag;
    pools.applyFilter(QStringLiteral("郵件代號 = %1 and 收寄局號 = %2 and 可用 = true")
                          .arg(Dataset::quote(code), Dataset::quote(senderOfficeNo(dm))));
    pools.first();
    return !pools.isEmpty();
}

void newPoolRow(Dataset &pools)
{
    pools.setValue(QStringLiteral("Rec"), newPoolKey());
    // The grid has no 可用 column: a range typed in from the post office is usable at once.
    pools.setValue(QStringLiteral("可用"), true);
    pools.setValue(QStringLiteral("循環次數"), 0);
}

void calcPoolFields(Record &row)
{
    const QVariant start = row.value(QStringLiteral("起號")), end = row.value(QStringLiteral("迄號"));
    // A missing end leaves the count null, not 0.
    row.setValue(QStringLiteral("可用號數"),
                 start.isNull() || end.isNull() ? QVariant() : QVariant(availableCount(start.toLongLong(), end.toLongLong())));
}

void ensureNumberPoolRules(Dm &dm)
{
    Dataset &pools = dm.cdsVeldrinNOmag;
    // A handler already set is kept, so repeated calls change nothing.
    if (!pools.onNewRecord)
        pools.onNewRecord = newPoolRow;
    if (!pools.onCalcFields) {
        pools.onCalcFields = calcPoolFields;
        // Rows loaded before the handler was set still need their count.
        if (pools.isOpen() && !pools.isEditing())
            pools.recalculateFields();
    }
}

} // namespace veldrin
