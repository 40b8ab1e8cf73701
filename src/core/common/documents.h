#pragma once
// Handing a file or a web page to the desktop's program for it. When this
// computer has no such program (no PDF reader for the manual, no browser),
// the clerk is told so and where the file is, instead of nothing happening.
#include <QString>
#include <functional>
#include <optional>

namespace veldrin {

class Prompt;

// Opens a document or address; false when no program took it.
using DocumentOpener = std::function<bool(const QString &pathOrUrl)>;

// Whether a program is registered for the file's type (xdg-mime);
// nullopt when this computer cannot tell.
std::optional<bool> programRegisteredFor(const QString &path);

// Opens `path` (a local file) through `open`; when that fails, says that
// no program could show `what` and gives the file's full path. Returns
// whether it was opened.
bool showDocument(Prompt &prompt, const QString &what, const QString &path, const DocumentOpener &open);
// The same for a web page: the address is given when no browser opened it.
bool showWebPage(Prompt &prompt, const QString &what, const QString &url, const DocumentOpener &open);

} // namespace veldrin
