#pragma once
// The one way core code asks the user anything. The desktop program answers
// with Qt dialogs; tests and veldrin-cli answer by script, so every command
// runs headless.
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

namespace veldrin {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class Icon { None, Information, Warning, Error, Question };
enum class Answer { Ok, Cancel, Yes, No, Retry };

class Prompt {
public:
    virtual ~Prompt() = default;

    // General box with caption, buttons and icon; returns the button pressed.
    virtual Answer box(const QString &text, const QString &caption, Buttons buttons, Icon icon) = 0;
    // One-line input; nullopt when cancelled. `secret` hides the typing.
    virtual std::optional<QString> input(const QString &caption, const QString &label,
                                         const QString &initial, bool secret = false) = 0;
    // A choice from a list; nullopt when cancelled, otherwise the index.
    virtual std::optional<int> choose(const QString &caption, const QString &label,
                                      const QStringList &items, int current = 0) = 0;
    // File choosers; filter in Qt form ("CSV (*.csv);;All (*)"). nullopt when cancelled.
    virtual std::optional<QString> openFile(const QString &caption, const QString &dir,
                                            const QString &filter) = 0;
    virtual std::optional<QString> saveFile(const QString &caption, const QString &suggestedPath,
                                            const QString &filter) = 0;
    virtual std::optional<QString> folder(const QString &caption, const QString &dir) = 0;

    // Progress of a long loop. step() returns false once the user asked to stop.
    virtual void progressStart(const QString &caption, int maximum) = 0;
    virtual bool progressStep(int value, const QString &text = {}) = 0;
    virtual void progressFinish() = 0;

    // The standard boxes every form uses.
    bool confirm(const QString &text); // caption 訊息, OK/Cancel; true on OK
    void info(const QString &text);    // caption 訊息
    void error(const QString &text);   // caption 錯誤, error icon
    void warn(const QString &text, const QString &caption = QStringLiteral("請注意!"));
};

// A progress shown for as long as the scope lives and finished however the
// scope is left: a stop, an early return or a throw. finish() ends it sooner,
// for a message that must come after the progress is gone.
class ProgressScope {
public:
    ProgressScope(Prompt &prompt, const QString &caption, int maximum);
    ~ProgressScope();
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;

    bool step(int value, const QString &text = {}) { return m_prompt.progressStep(value, text); }
    void finish();

private:
    Prompt &m_prompt;
    bool m_open = true;
};

// Answers from a script; records everything shown. An unscripted question
// gets `fallback` (Cancel/No/nullopt by default) and is counted, so a test can
// assert that nothing unexpected was asked.
class ScriptedPrompt : public Prompt {
public:
    struct Shown {
        QString kind; // "box", "input", "choose", "open", "save", "folder", "progress"
        QString caption;
        QString text;
        Icon icon = Icon::None; // of a box
        bool underProgress = false; // a box shown while a progress was open
    };

    ScriptedPrompt &answer(Answer a);         // next box
    ScriptedPrompt &answerText(const QString &text); // next input / file / folder
    ScriptedPrompt &answerChoice(int index);  // next choose
    ScriptedPrompt &cancel();                 // next question of any kind is cancelled

    Answer box(const QString &text, const QString &caption, Buttons buttons, Icon icon) override;
    std::optional<QString> input(const QString &caption, const QString &label,
                                 const QString &initial, bool secret = false) override;
    std::optional<int> choose(const QString &caption, const QString &label,
                              const QStringList &items, int current = 0) override;
    std::optional<QString> openFile(const QString &caption, const QString &dir, const QString &filter) override;
    std::optional<QString> saveFile(const QString &caption, const QString &suggestedPath, const QString &filter) override;
    std::optional<QString> folder(const QString &caption, const QString &dir) override;
    void progressStart(const QString &caption, int maximum) override;
    bool progressStep(int value, const QString &text = {}) override;
    void progressFinish() override;

    std::vector<Shown> shown;     // every box and question, in order
    int unscripted = 0;           // questions answered by the fallback
    int progressSteps = 0;
    bool progressOpen = false;
    QStringList progressTexts;    // the steps' texts, each time it changed
    int cancelProgressAt = -1;    // progressStep returns false from this step on
    bool acceptInputDefaults = false; // unscripted input returns its initial text

    // Texts of the boxes shown (not inputs), in order.
    QStringList messages() const;
    QString lastMessage() const;

private:
    struct Scripted {
        enum Kind { Button, Text, Choice, Cancel } kind;
        Answer button = Answer::Ok;
        QString text;
        int choice = 0;
    };
    std::deque<Scripted> m_queue;
    std::optional<Scripted> next();
};

// For veldrin-cli: messages go to stderr (made safe for a terminal). A
// question (OK/Cancel, Yes/No) is answered yes by `assumeYes` (--yes);
// otherwise it is asked (y/N) on the terminal, and without a terminal it is
// refused with a line naming it and saying that --yes confirms (counted in
// unconfirmedQuestions). A secret input (a password) is read from standard
// input, hidden on a terminal; other inputs and choices take their default.
// Progress is silent unless
// turned on with showProgress: then it goes to stderr, on a terminal as one
// line rewritten in place, otherwise as a line each time the step's text
// changes (the caller decides how often that is).
class ConsolePrompt : public Prompt {
public:
    explicit ConsolePrompt(bool assumeYes = defaultAssumeYes()) : m_assumeYes(assumeYes) {}
    void showProgress(bool on) { m_showProgress = on; }
    // The process-wide default (veldrin-cli's --yes).
    static void setDefaultAssumeYes(bool yes);
    static bool defaultAssumeYes();
    // Questions of this process that nobody could confirm.
    static int unconfirmedQuestions();
    Answer box(const QString &text, const QString &caption, Buttons buttons, Icon icon) override;
    std::optional<QString> input(const QString &caption, const QString &label,
                                 const QString &initial, bool secret = false) override;
    std::optional<int> choose(const QString &caption, const QString &label,
                              const QStringList &items, int current = 0) override;
    std::optional<QString> openFile(const QString &, const QString &, const QString &) override { return std::nullopt; }
    std::optional<QString> saveFile(const QString &, const QString &suggestedPath, const QString &) override
    {
        return suggestedPath;
    }
    std::optional<QString> folder(const QString &, const QString &dir) override { return dir; }
    void progressStart(const QString &caption, int maximum) override;
    bool progressStep(int value, const QString &text = {}) override;
    void progressFinish() override;

private:
    bool m_assumeYes;
    bool m_showProgress = false;
    bool m_terminal = false;
    bool m_lineOpen = false; // a terminal line written in place
    QString m_caption;
    int m_maximum = 0;
    QString m_lastText;
    qint64 m_lastWritten = 0; // ms since the epoch
};

} // namespace veldrin
