#pragma once
// Recipients read from a CSV file (RFC 4180 quoting, UTF-8 with or without
// a byte-order mark, or Big5) whose first line names the fields. Every row
// is checked before anything is written; one refused row refuses the file.
// New recipients get their codes as the record rule gives them (the code
// after the last recipient's, skipping codes in use); all rows are written
// in one transaction.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace veldrin {
class Database;
}

namespace veldrin::masterdata {

enum class TextEncoding { Detect, Utf8, Big5 };

// The text of a file: UTF-8 when the bytes are valid UTF-8 (a byte-order
// mark is dropped), Big5 otherwise. Throws MasterDataError when they are
// neither, or not the encoding asked for.
QString decodeText(const QByteArray &bytes, TextEncoding encoding = TextEncoding::Detect, TextEncoding *found = nullptr);

// The fields a heading may name, with their longest text.
QStringList recipientImportFields();

struct RecipientImportOptions {
    TextEncoding encoding = TextEncoding::Detect;
    // Categories the file names that do not exist yet are created; without
    // this such a row is refused.
    bool createCategories = false;
};

struct RecipientImportResult {
    int added = 0;
    QStringList codes;           // of the added recipients, in file order
    QStringList newCategories;   // created for the file
    TextEncoding encoding = TextEncoding::Utf8;
};

// Throws MasterDataError ("第 N 行：…") for the first refused row and writes nothing then.
RecipientImportResult importRecipients(const Database &db, const QByteArray &bytes,
                                       const RecipientImportOptions &options = {});

} // namespace veldrin::masterdata
