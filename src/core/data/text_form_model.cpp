/*
 * Translates between stored codes and their texts at the proxy, so the source model keeps working
 * with plain codes. Reading and writing both ask formOf whether the column has a text form, and
 * columns without one go straight to the base class.
 */
#include "text_form_model.h"

#include "record_rules.h"

namespace veldrin {

TextFormModel::TextFormModel(const Dm &dm, DatasetModel *source, QObject *parent)
    : QIdentityProxyModel(parent), m_dm(dm), m_source(source)
{
    setSourceModel(source);
}

const QVector<CodedText> *TextFormModel::formOf(int column) const
{
    // Columns are checked against the source's current list, and a missing dataset means no text
    // form.
    if (!m_source || !m_source->dataset() || column < 0 || column >= m_source->columns().size())
        return nullptr;
    return textFormOf(m_dm, *m_source->dataset(), m_source->columns()[column].field);
}

QVariant TextFormModel::data(const QModelIndex &index, int role) const
{
    // The code is fetched through EditRole even for display, because codedText looks up the raw
    // value rather than formatted text.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        if (const auto *form = formOf(index.column()))
            return codedText(*form, QIdentityProxyModel::data(index, Qt::EditRole));
    // A text, no longer a number to right-align.
    if (role == Qt::TextAlignmentRole && formOf(index.column()))
        return int(Qt::AlignCenter);
    return QIdentityProxyModel::data(index, role);
}

bool TextFormModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role == Qt::EditRole)
        if (const auto *form = formOf(index.column())) {
            const auto code = codedValue(*form, value.toString());
            // Returning before the source is touched keeps the old value.
            if (!code)
                return false;
            return QIdentityProxyModel::setData(index, *code, role);
        }
    return QIdentityProxyModel::setData(index, value, role);
}

QStringList TextFormModel::pickList(int column) const
{
    QStringList texts;
    if (const auto *form = formOf(column))
        for (const auto &c : *form)
            texts << c.text;
    return texts;
}

} // namespace veldrin
