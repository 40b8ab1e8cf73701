#pragma once
// The envelope and label templates the program ships: A4 documents with
// 1, 2 and 10 labels a page whose merge fields name the scratch columns.
// They are written into the template folder (DOC) when missing.
#include <QString>
#include <QStringList>
#include <QVector>

namespace veldrin::office {

struct ShippedTemplate {
    QString name;      // file name in the template folder
    int labelsPerPage; // 報表格式
};
const QVector<ShippedTemplate> &shippedTemplates();

// The .docx of a shipped template.
QByteArray shippedTemplateDocument(int labelsPerPage);

// Writes the shipped templates missing from `templateFolder` (creating it),
// and replaces an earlier edition of one nobody has changed; returns the
// names written. False, with *error, when one cannot be written.
// Whether the file is a shipped template of the earlier edition (five-digit
// postal codes), as this program wrote it.
bool isEarlierShippedEdition(const QString &path);

bool installShippedTemplates(const QString &templateFolder, QStringList *written, QString *error);

} // namespace veldrin::office
