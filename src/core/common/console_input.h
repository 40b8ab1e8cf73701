#pragma once
// What veldrin-cli reads from the person at the terminal: a line, a secret
// typed without echo, the answer to a yes/no question. Without a terminal on
// standard input nothing is asked: a script says --yes, and passwords come
// as one line of standard input.
#include <QString>
#include <optional>
#include <stdexcept>

namespace veldrin::console {

// A line that cannot be taken (not UTF-8, two passwords that differ).
class InputError : public std::runtime_error {
public:
    explicit InputError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Whether standard input is a terminal, where questions are asked.
bool inputIsTerminal();

// One line of standard input without its line end; nullopt at the end of
// input. Bytes that are not UTF-8 are refused with an InputError naming
// `what`: folded into U+FFFD a password would be one nobody can type again.
std::optional<QString> readLine(const QString &what);

// A secret: on a terminal asked with `label` and typed without echo (the
// terminal is put back however the program ends); otherwise one line of
// standard input.
std::optional<QString> readSecret(const QString &label, const QString &what);

// A question answered y or n on the terminal itself (/dev/tty, or standard
// input and error when that cannot be opened); anything but y/yes/是 is No.
// nullopt when standard input is no terminal: nobody is there to answer.
std::optional<bool> askOnTerminal(const QString &question);

} // namespace veldrin::console
