#include "merge_labels.h"

#include "core/data/mail_numbers.h"

namespace veldrin::office {

const QStringList &labelsPerPageChoices()
{
    static const QStringList texts = [] {
        QStringList t;
        for (int n : {1, 2, 3, 4, 8, 10, 12, 24, 36, 33})
            t << labelsPerPageText(n);
        return t;
    }();
    return texts;
}

QString labelsPerPageText(int n)
{
    return QStringLiteral("1頁%1筆").arg(n);
}

int labelsPerPageFromText(const QString &text)
{
    // Only the choices of the pick list: "1頁5筆" is no template format.
    const QString t = text.trimmed();
    return labelsPerPageChoices().contains(t) ? t.mid(2, t.size() - 3).toInt() : 0;
}

bool largeLabels(int labelsPerPage)
{
    return labelsPerPage <= 8;
}

int labelColumns(int labelsPerPage)
{
    return largeLabels(labelsPerPage) ? 30 : 7;
}

QString scratchColumn(int column)
{
    return QStringLiteral("A%1").arg(column, 3, 10, QLatin1Char('0'));
}

QString mergeBarcodeText(const QString &number)
{
    if (number.isEmpty())
        return {};
    QString out(QChar(0x00CD));
    int sum = 105;
    int k = 0;
    for (int i = 0; i < number.size(); i += 2) {
        bool ok = false;
        const int value = number.mid(i, 2).toInt(&ok);
        if (!ok || number.mid(i, 2).trimmed().size() != number.mid(i, 2).size())
            return {};
        ++k;
        sum += value * k;
        out += QChar(value + 32);
    }
    out += QChar(sum % 103 + 32);
    out += QChar(0x00CE);
    return out;
}

std::optional<QString> barcodeTextDigits(const QString &text)
{
    if (text.size() < 3 || text.front() != QChar(0x00CD) || text.back() != QChar(0x00CE))
        return std::nullopt;
    QString digits;
    int sum = 105;
    const int pairs = int(text.size()) - 3;
    for (int k = 1; k <= pairs; ++k) {
        const int value = text.at(k).unicode() - 32;
        if (value < 0 || value > 99)
            return std::nullopt;
        sum += value * k;
        digits += QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    }
    if (text.at(text.size() - 2).unicode() - 32 != sum % 103)
        return std::nullopt;
    return digits;
}

QString mergeNumberLine(const MergePosting &p, bool twentyDigits)
{
    if (!twentyDigits)
        return p.serial + u' ' + p.office + u' ' + p.kindCode;
    QString zip = p.zip;
    if (zip.size() < 5)
        zip = (zip + QStringLiteral("00000")).left(5);
    return p.serial + u' ' + p.office + p.kindCode + u' ' + zip + domesticCheckDigit(p.consignmentNumber);
}

QVector<LabelCell> labelBlock(int position, int labelsPerPage, const MergePosting &p, const MergeSender &s,
                              const QString &mailClassName, bool twentyDigits)
{
    QVector<LabelCell> cells;
    const int first = labelColumns(labelsPerPage) * position + 1;
    const auto put = [&](int offset, const QString &text) {
        if (first + offset <= ScratchColumns)
            cells.push_back({first + offset, text});
    };
    if (largeLabels(labelsPerPage)) {
        put(0, p.zip);
        put(1, p.zip.left(3));
        put(2, p.zip.mid(3, 2));
        put(3, p.address);
        put(4, p.name);
        put(6, p.phone);
        put(7, p.mobile);
        put(8, p.customerNumber);
        put(9, p.consignmentNumber);
        put(10, s.zip);
        put(11, s.zip.left(3));
        put(12, s.zip.mid(3, 2));
        put(13, s.address);
        put(14, s.companyName);
        put(15, s.phone);
        put(16, s.mobile);
        put(17, s.fax);
        put(18, s.officeName + QStringLiteral("許可證"));
        put(19, QStringLiteral("字第") + s.contractNumber + u'號');
        put(20, mailClassName);
        put(21, s.officeName);
        put(22, QStringLiteral("第 ") + p.serial + QStringLiteral(" 號"));
        put(23, mergeBarcodeText(p.consignmentNumber));
        put(24, mergeNumberLine(p, twentyDigits));
    } else {
        put(0, p.zip);
        put(1, p.address);
        put(2, p.name);
        put(3, p.customerNumber);
        put(5, s.officeName + QStringLiteral("許可證"));
        put(6, s.officeName.left(2) + QStringLiteral("字第") + s.contractNumber + u'號');
    }
    return cells;
}

void MergePages::write(int position, const MergePosting &posting, const MergeSender &sender, const QString &mailClassName,
                       bool twentyDigits)
{
    if (m_rows.isEmpty() || position == 0)
        m_rows.push_back(ScratchRow{});
    ScratchRow &row = m_rows.back();
    if (largeLabels(m_perPage) && m_counter)
        row.rec = (*m_counter)++;
    for (const LabelCell &c : labelBlock(position, m_perPage, posting, sender, mailClassName, twentyDigits))
        row.columns[c.column - 1] = c.text.left(100);
}

std::optional<int> mergeStartCell(const QString &answer, int labelsPerPage)
{
    bool ok = false;
    const int n = answer.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n < 1 || n > labelsPerPage ? 1 : n;
}

} // namespace veldrin::office
