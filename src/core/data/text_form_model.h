#pragma once
// Shows the coded fields of a grid by their text forms (郵件種類大,
// 希望到達時間, 報表格式) and turns a typed or picked text back into the code;
// a text without a code is refused and the value stays. Every other column
// passes through unchanged. Put it between a DatasetModel and the view.
#include "dataset_model.h"
#include "record_rules.h"

#include <QIdentityProxyModel>
#include <QStringList>

namespace veldrin {

class Dm;

class TextFormModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    TextFormModel(const Dm &dm, DatasetModel *source, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // The texts a pick list offers for a column; empty for a plain column.
    QStringList pickList(int column) const;

private:
    const QVector<CodedText> *formOf(int column) const;

    const Dm &m_dm;
    DatasetModel *m_source;
};

} // namespace veldrin
