#pragma once
// Taking a new edition of the post office's delivery-scope table into a
// database folder (veldrin-cli zip import-scopes). The edition is checked
// before it replaces Zip33.db: its columns, every county present, few scope
// texts that no rule can express, and not far fewer rows than the edition in
// use. The replaced file is kept as a dated copy, which undo restores.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace veldrin::address {

// A refused edition; the database in use is left as it was.
class ScopeImportError : public std::runtime_error {
public:
    explicit ScopeImportError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

inline constexpr double kMaxUnparsedShare = 0.02;   // scope texts no rule expresses
inline constexpr double kMinRowShare = 0.9;         // of the rows of the edition in use

struct ScopeImportResult {
    QString report;      // the build summary and the scope texts not understood
    QString keptCopy;    // path of the dated copy of the replaced file, or empty
};

// The two header lines the post office's tables come with.
bool isScopeTableHeader(const QString &line);

// Checks and swaps in the edition; `force` accepts fewer rows than the
// edition in use. Throws ScopeImportError (or std::runtime_error for an
// unreadable table) when refused.
ScopeImportResult importScopeEdition(const QString &folder, const QByteArray &csv, bool force);

// The dated copies kept in a folder, newest first.
QStringList keptScopeEditions(const QString &folder);

// Puts the newest dated copy back in place of Zip33.db; the file it replaces
// is set aside as "<copy>-undone". Returns the copy's path; throws
// ScopeImportError when there is none.
QString undoScopeImport(const QString &folder);

} // namespace veldrin::address
