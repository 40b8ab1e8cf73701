#include "prompt.h"

#include <cstdio>

namespace veldrin {

bool Prompt::confirm(const QString &text)
{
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
    shown.push_back({QStringLiteral("box"), caption, text, icon});
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    auto s = next();
    if (!s) {
        ++unscripted;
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

bool ScriptedPrompt::progressStep(int, const QString &)
{
    ++progressSteps;
    return cancelProgressAt < 0 || progressSteps < cancelProgressAt;
}

void ScriptedPrompt::progressFinish()
{
    progressOpen = false;
}

QStringList ScriptedPrompt::messages() const
{
    QStringList out;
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

Answer ConsolePrompt::box(const QString &text, const QString &caption, Buttons buttons, Icon)
{
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(caption), qUtf8Printable(text));
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::OkCancel:
        return m_assumeYes ? Answer::Ok : Answer::Cancel;
    case Buttons::RetryCancel:
        return Answer::Cancel;
    default:
        return m_assumeYes ? Answer::Yes : Answer::No;
    }
}

std::optional<QString> ConsolePrompt::input(const QString &, const QString &, const QString &initial, bool)
{
    return initial;
}

std::optional<int> ConsolePrompt::choose(const QString &, const QString &, const QStringList &, int current)
{
    return current;
}

} // namespace veldrin
