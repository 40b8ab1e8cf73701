/*
 * Puts questions, messages and progress to whoever is there: a queue of prepared answers in
 * ScriptedPrompt, or a terminal in ConsolePrompt. The helpers of Prompt all go through box, so an
 * implementation decides in one place how a message appears and what counts as consent.
 * ScriptedPrompt records what it is shown and takes its answers in the order they were queued.
 * ConsolePrompt writes to stderr and refuses a question that nobody can answer, unless yes is
 * assumed. ProgressScope ties the end of a progress display to the end of a C++ scope.
 */
#include "prompt.h"

#include "console_input.h"
#include "shown_text.h"

#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace veldrin {

// Keeps a reference, so the prompt must outlive the scope.
ProgressScope::ProgressScope(Prompt &prompt, const QString &caption, int maximum) : m_prompt(prompt)
{
    m_prompt.progressStart(caption, maximum);
}

// Closes the progress on early returns and exceptions too.
ProgressScope::~ProgressScope()
{
    finish();
}

void ProgressScope::finish()
{
    if (!m_open)
        return;
    // Cleared before the call, so that an explicit finish() followed by the destructor ends the
    // progress once.
    m_open = false;
    m_prompt.progressFinish();
}

bool Prompt::confirm(const QString &text)
{
    // Anything other than Ok counts as a refusal.
    return box(text, QStringLiteral("訊息"), Buttons::OkCancel, Icon::Question) == Answer::Ok;
}

void Prompt::info(const QString &text)
{
    box(text, QStringLiteral("訊息"), Buttons::Ok, Icon::Information);
}

void Prompt::error(const QString &text)
{
    box(text, QStringLiteral("錯誤"), Buttons::Ok, Icon::Error);
}

void Prompt::warn(const QString &text, const QString &caption)
{
    box(text, caption, Buttons::Ok, Icon::Error);
}

// ---- ScriptedPrompt

ScriptedPrompt &ScriptedPrompt::answer(Answer a)
{
    // Each entry holds kind, button, text and index; the fields a kind does not use get fillers.
    // Returning the prompt lets calls be chained in the order the questions will come.
    m_queue.push_back({Scripted::Button, a, {}, 0});
    return *this;
}

ScriptedPrompt &ScriptedPrompt::answerText(const QString &text)
{
    m_queue.push_back({Scripted::Text, Answer::Ok, text, 0});
    return *this;
}

ScriptedPrompt &ScriptedPrompt::answerChoice(int index)
{
    m_queue.push_back({Scripted::Choice, Answer::Ok, {}, index});
    return *this;
}

ScriptedPrompt &ScriptedPrompt::cancel()
{
    m_queue.push_back({Scripted::Cancel, Answer::Cancel, {}, 0});
    return *this;
}

// Does not compare the entry's kind with the question. The callers look only for Cancel, so a text
// entry taken by box answers with its filler button, Ok.
std::optional<ScriptedPrompt::Scripted> ScriptedPrompt::next()
{
    if (m_queue.empty())
        return std::nullopt;
    auto s = m_queue.front();
    m_queue.pop_front();
    return s;
}

Answer ScriptedPrompt::box(const QString &text, const QString &caption, Buttons buttons, Icon icon)
{
    // Recorded before an answer is sought, so unanswered questions appear as well. progressOpen
    // notes whether the box came up during a progress display.
    shown.push_back({QStringLiteral("box"), caption, text, icon, progressOpen});
    // A plain message has nothing to decide and uses up no queued answer.
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    auto s = next();
    if (!s) {
        ++unscripted;
        // Without a script the answer is the declining one: No where there is a No button,
        // otherwise Cancel.
        return (buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel) ? Answer::No : Answer::Cancel;
    }
    if (s->kind == Scripted::Cancel)
        return Answer::Cancel;
    return s->button;
}

std::optional<QString> ScriptedPrompt::input(const QString &caption, const QString &label,
                                             const QString &initial, bool)
{
    shown.push_back({QStringLiteral("input"), caption, label});
    auto s = next();
    if (!s) {
        // Counted even when the default is accepted below.
        ++unscripted;
        if (acceptInputDefaults)
            return initial;
        return std::nullopt;
    }
    if (s->kind == Scripted::Cancel)
        return std::nullopt;
    return s->text;
}

std::optional<int> ScriptedPrompt::choose(const QString &caption, const QString &label,
                                          const QStringList &, int)
{
    shown.push_back({QStringLiteral("choose"), caption, label});
    auto s = next();
    if (!s) {
        ++unscripted;
        return std::nullopt;
    }
    if (s->kind == Scripted::Cancel)
        return std::nullopt;
    return s->choice;
}

std::optional<QString> ScriptedPrompt::openFile(const QString &caption, const QString &, const QString &)
{
    shown.push_back({QStringLiteral("open"), caption, {}});
    auto s = next();
    if (!s || s->kind == Scripted::Cancel) {
        // A scripted cancel is an expected answer; only an empty queue counts as unscripted.
        if (!s)
            ++unscripted;
        return std::nullopt;
    }
    return s->text;
}

std::optional<QString> ScriptedPrompt::saveFile(const QString &caption, const QString &suggestedPath, const QString &)
{
    shown.push_back({QStringLiteral("save"), caption, suggestedPath});
    auto s = next();
    if (!s || s->kind == Scripted::Cancel) {
        if (!s)
            ++unscripted;
        return std::nullopt;
    }
    return s->text;
}

std::optional<QString> ScriptedPrompt::folder(const QString &caption, const QString &dir)
{
    shown.push_back({QStringLiteral("folder"), caption, dir});
    auto s = next();
    if (!s || s->kind == Scripted::Cancel) {
        if (!s)
            ++unscripted;
        return std::nullopt;
    }
    return s->text;
}

void ScriptedPrompt::progressStart(const QString &caption, int)
{
    shown.push_back({QStringLiteral("progress"), caption, {}});
    progressOpen = true;
}

bool ScriptedPrompt::progressStep(int, const QString &text)
{
    ++progressSteps;
    // Drops only direct repeats: a, a, b, a is kept as a, b, a.
    if (!text.isEmpty() && (progressTexts.isEmpty() || progressTexts.last() != text))
        progressTexts << text;
    // With cancelProgressAt = 3, steps 1 and 2 return true and step 3 returns false; a negative
    // value never cancels. progressStart does not reset the count, so it runs on across several
    // displays.
    return cancelProgressAt < 0 || progressSteps < cancelProgressAt;
}

void ScriptedPrompt::progressFinish()
{
    progressOpen = false;
}

QStringList ScriptedPrompt::messages() const
{
    QStringList out;
    // Inputs, choices, file dialogs and progress entries are left out.
    for (const auto &s : shown)
        if (s.kind == QLatin1String("box"))
            out << s.text;
    return out;
}

QString ScriptedPrompt::lastMessage() const
{
    const auto m = messages();
    return m.isEmpty() ? QString() : m.last();
}

// ---- ConsolePrompt

namespace {
bool g_consoleAssumeYes = false;
int g_unconfirmed = 0; // questions refused for want of a terminal
}

void ConsolePrompt::setDefaultAssumeYes(bool yes)
{
    g_consoleAssumeYes = yes;
}

bool ConsolePrompt::defaultAssumeYes()
{
    return g_consoleAssumeYes;
}

Answer ConsolePrompt::box(const QString &text, const QString &caption, Buttons buttons, Icon)
{
    if (m_lineOpen) { // a message starts below the progress line
        std::fputc('\n', stderr);
        m_lineOpen = false;
    }
    // RetryCancel is not asked here: it is printed like a message and answered with Cancel below,
    // so a caller that repeats on Retry stops.
    const bool question = buttons != Buttons::Ok && buttons != Buttons::RetryCancel;
    const Answer yes = buttons == Buttons::OkCancel ? Answer::Ok : Answer::Yes;
    // YesNoCancel can end only in Yes or No here, not in Cancel.
    const Answer no = buttons == Buttons::OkCancel ? Answer::Cancel : Answer::No;
    if (question && !m_assumeYes) {
        // Asked on the terminal; without one nobody can answer, and the
        // question is refused by name.
        if (const auto answer = console::askOnTerminal(caption + QStringLiteral(": ") + text))
            return *answer ? yes : no;
        // Shared by all console prompts of the process, so the total can be read through
        // unconfirmedQuestions without having the prompt at hand.
        ++g_unconfirmed;
        std::fprintf(stderr, "veldrin-cli: %s\n",
                     qUtf8Printable(terminalSafe(QStringLiteral("未確認「%1」：加上 --yes 以確認").arg(text.simplified()))));
        return no;
    }
    // Also reached by a question with yes assumed, so what was agreed to still appears on stderr.
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(terminalSafe(caption)), qUtf8Printable(terminalSafe(text)));
    if (question)
        return yes;
    return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
}

int ConsolePrompt::unconfirmedQuestions()
{
    return g_unconfirmed;
}

std::optional<QString> ConsolePrompt::input(const QString &, const QString &label, const QString &initial, bool secret)
{
    // Only secrets are asked for; any other input takes its initial value without a word.
    if (!secret)
        return initial;
    try {
        return console::readSecret(label.trimmed().isEmpty() ? QStringLiteral("密碼") : label.trimmed(), QStringLiteral("密碼"));
    } catch (const console::InputError &e) {
        std::fprintf(stderr, "veldrin-cli: %s\n", qUtf8Printable(e.message()));
        // A failed read looks like a cancelled input to the caller, after the reason has been
        // printed.
        return std::nullopt;
    }
}

std::optional<int> ConsolePrompt::choose(const QString &, const QString &, const QStringList &, int current)
{
    // Nothing is asked or printed; the current choice stands.
    return current;
}

void ConsolePrompt::progressStart(const QString &caption, int maximum)
{
    if (!m_showProgress)
        return;
    m_terminal = isatty(fileno(stderr));
    m_caption = caption;
    m_maximum = maximum;
    m_lastText.clear();
    // Zero lies far enough back for the first step to be drawn at once on a terminal.
    m_lastWritten = 0;
}

bool ConsolePrompt::progressStep(int value, const QString &text)
{
    if (!m_showProgress)
        return true;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // On a terminal a few times a second is enough; elsewhere each new text is one line.
    if (m_terminal ? now - m_lastWritten < 200 : text == m_lastText)
        return true;
    m_lastText = text;
    m_lastWritten = now;
    // Clamped to 0..m_maximum: 7 of 9 gives 77, 12 of 9 gives 100. The product is taken in 64 bits
    // because 30,000,000 * 100 would overflow an int, and a maximum of 0 gives 0 instead of a
    // division by zero.
    const int percent = m_maximum > 0 ? int(qint64(std::clamp(value, 0, m_maximum)) * 100 / m_maximum) : 0;
    const QByteArray line = QStringLiteral("%1：%2 (%3%)").arg(m_caption, text).arg(percent).toUtf8();
    if (m_terminal) {
        // Returns to the start of the line and erases to its end, so a shorter text leaves nothing
        // of a longer one. No newline follows; m_lineOpen makes box or progressFinish write it.
        std::fprintf(stderr, "\r%s\033[K", line.constData());
        m_lineOpen = true;
    } else {
        std::fprintf(stderr, "%s\n", line.constData());
    }
    std::fflush(stderr);
    // The console never asks the running work to stop.
    return true;
}

void ConsolePrompt::progressFinish()
{
    if (m_lineOpen)
        std::fputc('\n', stderr);
    m_lineOpen = false;
}

} // namespace veldrin
