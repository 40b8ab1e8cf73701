#pragma once
// The record rules of the data module's datasets: generated codes, deletion
// questions, saving right after a post, defaults of new rows, the text forms
// of coded fields and the reloading of child rows when the current row moves.
// They hang on the datasets' event hooks, so every form gets them.
#include <QString>
#include <QVariant>
#include <QVector>
#include <array>
#include <functional>
#include <optional>

namespace veldrin {

class Dm;
class Dataset;

// Installs every rule on dm's datasets (once; a second call does nothing).
// Hooks already set are kept and run before the rule.
void installRecordRules(Dm &dm);

// Opens cdsContent on the current posting's rows, saving unsaved rows of the
// previous posting first; when that save fails nothing is dropped and false
// is returned.
bool reloadPostingContents(Dm &dm);

// ---- senders
// The parts switches A1 … A5 a new sender starts with: the four parts of the
// blank-paper note; A5 (the fifth part of the letter classes) has no
// blank-paper page.
inline constexpr std::array<bool, 5> SenderPartDefaults{true, true, true, true, false};

// ---- generated codes
// The code after `last`: its trailing digits plus one, zero-padded to the
// same width and wrapping within it (A99 → A00). An empty `last` starts from
// `emptyStart` ("A00" for senders, "A0000" for recipients). No trailing digits → empty.
QString incrementCode(const QString &last, const QString &emptyStart);
// incrementCode repeated until `inUse` says the code is free; empty when
// every code of that width is taken.
QString nextFreeCode(const QString &last, const QString &emptyStart, const std::function<bool(const QString &)> &inUse);

// ---- text forms of coded fields
struct CodedText {
    int value;
    QString text;
};
const QVector<CodedText> &mailKindTexts();       // 郵件種類大
const QVector<CodedText> &arrivalTimeTexts();    // 希望到達時間
const QVector<CodedText> &envelopeFormatTexts(); // 報表格式 of 信封套表
// The text of a value; empty for null and for values without a text.
QString codedText(const QVector<CodedText> &table, const QVariant &value);
// The value of a text; nullopt for any other text (the field stays unchanged).
std::optional<int> codedValue(const QVector<CodedText> &table, const QString &text);

// The text form attached to a field of one of dm's datasets, or nullptr.
const QVector<CodedText> *textFormOf(const Dm &dm, const Dataset &ds, const QString &field);
// The current row's field as shown: the text form when the field has one
// (nothing for an empty dataset), the plain text otherwise.
QString displayText(const Dm &dm, const Dataset &ds, const QString &field);
// Typed or picked text back into the field: converted through the text form
// when there is one (an unknown text leaves the value unchanged and returns
// false), stored as it stands otherwise.
bool setFromText(const Dm &dm, Dataset &ds, const QString &field, const QString &text);

// 種類代號 that follows a change of 郵件種類大 (classes 0-6); empty for the others.
QString kindCodeOfClass(int mailClass);

// The staging-row postal-code flag: true when the code is empty or "00000",
// its first three characters are not a known three-digit code, or its length
// is neither 3 nor 6.
bool postalCodeNeedsLookup(const QString &code, const std::function<bool(const QString &)> &isKnownZip3);

} // namespace veldrin
