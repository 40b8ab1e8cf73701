// The postage rules applied to the data module's current posting.
#include "postage.h"

#include "data_module.h"
#include "mail_numbers.h"

namespace veldrin {

namespace {

// The value and calculation calls below act on the current row, so a closed or empty dataset has
// to be ruled out first. isOpen is tested before isEmpty.
bool hasCurrentPosting(const Dataset &ds)
{
    return ds.isOpen() && !ds.isEmpty();
}

void editRow(Dataset &ds)
{
    if (!ds.isEditing())
        ds.edit();
}

// Null, empty and blank text give nullopt, so a missing digit stays distinct from a stored 0.
std::optional<qint64> optionalLong(const Record &row, const QString &field)
{
    const QVariant v = row.value(field);
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return std::nullopt;
    return v.toLongLong();
}

} // namespace

void applySmallPacketClass(Dm &dm, int newClass)
{
    Dataset &ds = dm.cdsPostalStory;
    if (!hasCurrentPosting(ds))
        return;
    // The rule gets the old class from dm.MailClassIndex and the new one as an argument.
    const FeeResult r = smallPacketClassChange(dm.MailClassIndex, newClass, ds.integer(QStringLiteral("資費計算方式")),
                                               ds.integer(QStringLiteral("尺寸大小級")),
                                               ds.number(QStringLiteral("重量")));
    // Shown before the apply test, so a result that changes nothing can still explain itself.
    showMessage(dm.prompt(), r);
    if (!r.apply)
        return;
    editRow(ds);
    ds.setValue(QStringLiteral("資費"), r.fee);
    ds.post();
}

void calcPostingFields(const Dm &dm, Record &row)
{
    PostingNumberFields p;
    p.serial = row.text(QStringLiteral("郵件編號"));
    p.office = row.text(QStringLiteral("原寄局郵務局號"));
    p.cycleDigit = optionalLong(row, QStringLiteral("管理編號註記"));
    p.kindCode = row.text(QStringLiteral("種類代號"));
    p.zip = row.text(QStringLiteral("郵遞區號"));
    p.postage = row.number(QStringLiteral("資費"));
    p.declaredValueFee = row.number(QStringLiteral("報值費"));
    p.codServiceFee = row.number(QStringLiteral("代收服務費"));
    p.length = row.number(QStringLiteral("長"));
    p.width = row.number(QStringLiteral("寬"));
    p.height = row.number(QStringLiteral("高"));
    // Class, group and number format come from dm at calculation time, not from the row.
    const PostingCalculated c = calculatePostingFields(p, {dm.MailClassIndex, dm.MailGroup, dm.TwentyDigitNumbers});
    row.setValue(QStringLiteral("託運單編號"), c.consignmentNumber.isEmpty() ? QVariant() : QVariant(c.consignmentNumber));
    row.setValue(QStringLiteral("資費合計"), c.total);
    // Without a volumetric weight the field is null, not 0.
    row.setValue(QStringLiteral("體積重量"), c.volumetric ? QVariant(*c.volumetric) : QVariant());
}

void ensurePostingCalcFields(Dm &dm)
{
    // A dataset that already has a handler is skipped, so repeated calls are harmless. Rows loaded
    // before the handler existed are recalculated, except while a row is being edited.
    for (Dataset *ds : {&dm.cdsPostalStory, &dm.cdsPostalStory1}) {
        if (ds->onCalcFields)
            continue;
        ds->onCalcFields = [&dm](Record &row) { calcPostingFields(dm, row); };
        if (ds->isOpen() && !ds->isEditing())
            ds->recalculateFields();
    }
}

} // namespace veldrin
