#pragma once
// The filter language of Dataset (see setFilter in dataset.h):
//   condition := operand op operand | operand [not] like 'pattern'
//              | operand is [not] null | operand [not] in (literal, ...)
//              | a Boolean field alone
//   expression := condition joined by and / or / not and parentheses
// Operands are field names (bare, or in [brackets] when they hold blanks or
// symbols) and literals: 'text' ('' for a quote), numbers, true, false, null.
// A literal compared with a field is read as that field's kind, so
// "可用 = true", "flag = 'false'", "Class = '32'" and
// "交寄日期 >= '2024/03/05'" all compare values, not texts. Text compares
// case-insensitively. A comparison with a null value is false, except that
// "<>" is true when only one side is null.
#include "dataset.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

namespace veldrin {

class FilterExpression {
public:
    // Parses the text; throws DatasetError with the position of a syntax error.
    explicit FilterExpression(const QString &text);
    ~FilterExpression();
    FilterExpression(const FilterExpression &) = delete;
    FilterExpression &operator=(const FilterExpression &) = delete;

    bool isEmpty() const; // blank text: every row passes
    QString text() const;

    // Resolves field names against the field list and converts the literals
    // to the fields' kinds; throws DatasetError for an unknown field or a
    // literal the field cannot hold. Must be called before matches().
    void bind(const QVector<FieldDef> &fields);

    bool matches(const QVector<QVariant> &row) const;

    // Like-pattern matching on its own ('%' any run, '_' one character,
    // '\' before % _ \ makes it literal), case-insensitive.
    static bool like(const QString &value, const QString &pattern);

    struct Node;

private:
    QString m_text;
    std::unique_ptr<Node> m_root;
};

} // namespace veldrin
