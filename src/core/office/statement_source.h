#pragma once
// Where the postage statement gets its postings and senders: the postings
// the workspace loaded for the period (the desktop program), or the period
// read straight from Veldrin.db (veldrin-cli).
#include "postage_statement.h"

#include <QDate>
#include <optional>

namespace veldrin {
class Database;
class Dm;
class Prompt;
} // namespace veldrin

namespace veldrin::office {

// The summary postings of a period: of `mailClass` (every sender) for
// groupings 0 and 1, of every class for grouping 2. Throws DbError.
QVector<SummaryPosting> periodPostings(const Database &db, const QDate &from, const QDate &to, int grouping, int mailClass);
// The rest of the statement from the database: the sender in use, the
// sender names and the class names. Lines are left empty.
StatementInput statementFrame(const Database &db, int grouping, const QString &periodText);

// The same from the data module's loaded postings (cdsPostalStory) and
// datasets.
QVector<SummaryPosting> loadedPostings(const Dm &dm);
StatementInput statementFrame(const Dm &dm, int grouping, const QString &periodText);

// The batch question of the statement ("請輸入批號  "): nullopt when the
// batch function is off. *stop is set when the question was cancelled or
// answered with something that is not a whole number (said to the user).
std::optional<int> askStatementBatch(bool batchFunction, Prompt &prompt, bool *stop);

} // namespace veldrin::office
