#pragma once
// Text that is stored to be shown again (on the screens, the printed forms,
// the terminal, the files for the post office) must be showable: no control
// or escape characters, no direction overrides, nothing that was not valid
// text when it came in (U+FFFD, lone surrogates). Every place that stores a
// sender's or a recipient's text asks the same check, and what goes to a
// terminal is made safe with terminalSafe.
#include <QString>

namespace veldrin {

// The first character that cannot be shown, as "U+001B", or an empty text
// when all can. With lineBreaks, line feeds, carriage returns and tabs are
// allowed (a note over several lines).
QString unshowableCharacter(const QString &text, bool lineBreaks = false);
// "FIELD含有無法顯示的字元（U+001B）", or an empty text.
QString unshowableTextProblem(const QString &field, const QString &text, bool lineBreaks = false);

// Text for a terminal or a log line: control characters and direction
// overrides become visible escapes (\x1B, \u202E); tabs and line breaks stay.
QString terminalSafe(const QString &text);

} // namespace veldrin
