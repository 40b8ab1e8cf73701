#pragma once
// The envelope merge without a word processor: a .docx template whose merge
// fields name the scratch columns (MERGEFIELD A001 …) is filled once per
// scratch row, each row on a page of its own, into one new .docx. The
// template's layout, styles and pictures are kept; the fields are replaced
// by their text in the field's own formatting, and a barcode text
// (mergeBarcodeText) becomes a picture of the Code 128 barcode, so it scans
// without a barcode font.
#include "merge_labels.h"

#include <QImage>
#include <QString>
#include <QVector>
#include <optional>

namespace veldrin::office {

struct DocxMergeResult {
    int pages = 0;    // scratch rows merged
    int fields = 0;   // fields replaced
    int barcodes = 0; // barcode pictures placed
};

// Fills `templatePath` with the rows into `outPath` (written atomically).
// nullopt, with *error, when the template cannot be read or has no body,
// or the document cannot be written.
std::optional<DocxMergeResult> mergeDocx(const QString &templatePath, const QVector<ScratchRow> &rows,
                                         const QString &outPath, QString *error);

// The merge field names of a template's main document, in order.
QStringList docxMergeFields(const QString &templatePath, QString *error = nullptr);

// The Code 128 (code set C) picture of a digit string: black bars on white
// with quiet zones, `moduleWidth` pixels a module. Null for data code set C
// cannot take.
QImage code128Picture(const QString &digits, int moduleWidth = 4, int height = 90);

} // namespace veldrin::office
