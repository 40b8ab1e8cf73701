#include "print_dispatch.h"

#include "job_file_name.h"
#include "print_modes.h"

#include "core/common/prompt.h"
#include "core/common/validators.h"
#include "core/data/mail_classes.h"
#include "core/print/engine/tdp.h"

#include <algorithm>

namespace veldrin::print {

namespace {
const QString kCaution = QStringLiteral("請注意!");
const QString kZipMissing = QStringLiteral("請檢查「郵遞區號」是否正確填寫!");
const QString kNothingMarked = QStringLiteral("沒有可列印的資料，「是否列印」是否忘了勾選!");
const QString kNoPosting = QStringLiteral("沒有可列印的資料");
const QString kAskNumbers = QStringLiteral("未輸入託運單編號，是否輸入?");
const QString kNoNumbering = QStringLiteral("這裡無法配號：請先在「本日交寄資料」按「配號」，再列印。");
const QString kNoPage = QStringLiteral("沒有可列印的頁面，本次未列印。");
const QString kPrinting = QStringLiteral("列印中");

bool zipMissing(const Posting &p)
{
    return p.zip.trimmed().isEmpty() && !p.name.trimmed().isEmpty();
}

struct RecordProblem {
    QString message;
    bool senderForm = false;
};

std::optional<RecordProblem> recordProblem(const Posting &p)
{
    const QString tail = QStringLiteral("您必需至寄件人資料設定\r\n建立原寄局郵務局號，刪除再重新產生郵件，才能繼續執行。");
    if (p.office.isEmpty())
        return RecordProblem{QStringLiteral("原寄局郵務局號_不能空白，") + tail, true};
    if (p.office.size() != 6)
        return RecordProblem{QStringLiteral("原寄局局號錯誤，") + tail, true};
    if (!officeNumberPrefixKnown(p.office))
        return RecordProblem{QStringLiteral("原寄局局號錯誤，請重新輸入，刪除再重新產生郵件，如不詳請去電原寄郵局詢問！"), true};
    if (p.serial.isEmpty())
        return RecordProblem{QStringLiteral("郵件編號_不能空白，您必需配號後，才能繼續執行。"), false};
    return std::nullopt;
}

void report(const RecordProblem &problem, Prompt &prompt, const std::function<void()> &openSender)
{
    prompt.error(problem.message);
    if (problem.senderForm && openSender)
        openSender();
}

// How a posting is named when one of its texts does not fit the paper: the
// page alone does not tell which posting on it to correct.
QString ownerName(const Posting &p)
{
    QString name = QStringLiteral("收件人「%1」").arg(p.name.trimmed());
    const QString number = (p.consignmentNumber.trimmed().isEmpty() ? p.serial : p.consignmentNumber).trimmed();
    if (!number.isEmpty())
        name += QStringLiteral("（託運單編號 %1）").arg(number);
    return name;
}

// The layout's own check (the cash-on-delivery payment details).
std::optional<RecordProblem> layoutProblem(const LayoutEntry &entry, const SenderRecord &sender, const PrintSettings &settings)
{
    if (!entry.check)
        return std::nullopt;
    const QString message = entry.check(sender, settings);
    if (message.isEmpty())
        return std::nullopt;
    return RecordProblem{message, true};
}
} // namespace

bool checkPostingRecord(const Posting &posting, Prompt &prompt, const std::function<void()> &openSender)
{
    const std::optional<RecordProblem> problem = recordProblem(posting);
    if (!problem)
        return true;
    report(*problem, prompt, openSender);
    return false;
}

PrintDispatch::PrintDispatch(Tdp &dp, Prompt &prompt, PrintSource &source, const LayoutTable &layouts)
    : m_dp(dp), m_prompt(prompt), m_source(source), m_layouts(layouts)
{
}

PrintOutcome PrintDispatch::printCurrent(bool preview)
{
    return run(false, preview);
}

PrintOutcome PrintDispatch::printAll(bool preview)
{
    return run(true, preview);
}

std::optional<int> PrintDispatch::mode(int mailClass)
{
    if (mailGroupOf(mailClass) == InternationalGroup) {
        // The international classes print their five-part forms only.
        m_source.storeMode(1);
        return 1;
    }
    if (chooseMode)
        return chooseMode(mailClass);
    return m_source.settings().mode;
}

bool PrintDispatch::confirmSender(const SenderRecord &sender)
{
    return m_prompt.confirm(QStringLiteral("寄件人：") + sender.companyName);
}

PrintOutcome PrintDispatch::run(bool all, bool preview)
{
    // The buttons save pending edits; the preview items only post them.
    if (!m_source.savePending(!preview))
        return {};
    m_dp.Preview = preview;
    // Also for the preview: its print command prints on the same printer,
    // which the receipts may have pointed elsewhere.
    if (selectPrinter)
        selectPrinter();

    const int cls = m_source.mailClass();
    const bool domestic = mailGroupOf(cls) == DomesticGroup;
    if (!all) {
        const int index = m_source.current();
        if (index < 0) {
            m_prompt.warn(kNoPosting, kCaution);
            PrintOutcome nothing;
            nothing.nothing = true;
            return nothing;
        }
        if (domestic && zipMissing(m_source.posting(index))) {
            m_prompt.warn(kZipMissing, kCaution);
            return {};
        }
    } else {
        // Every posting counts for the postal-code check, marked or not.
        bool anyMarked = false, missing = false;
        for (int i = 0, n = m_source.count(); i < n; ++i) {
            anyMarked = anyMarked || m_source.isMarked(i);
            missing = missing || (domestic && zipMissing(m_source.posting(i)));
        }
        if (!anyMarked) {
            m_prompt.warn(kNothingMarked, kCaution);
            PrintOutcome nothing;
            nothing.nothing = true;
            return nothing;
        }
        if (missing) {
            m_prompt.warn(kZipMissing, kCaution);
            return {};
        }
    }

    const std::optional<int> chosen = mode(cls);
    if (!chosen)
        return {};
    if (*chosen == WordMergeMode && wordMerge)
        return wordMerge(all);
    const std::optional<LayoutEntry> entry = m_layouts.find(*chosen, cls);
    if (!entry || !entry->layout) {
        const QString why = entry && !entry->refusal.isEmpty() ? entry->refusal
                            : *chosen == WordMergeMode ? QStringLiteral("Word套印還不能使用，本次未列印。")
                                                       : QStringLiteral("「%1」沒有這種郵件的表單，本次未列印。").arg(modeCaption(cls, *chosen));
        if (*chosen == 0)
            m_prompt.error(why);
        else
            m_prompt.warn(why, kCaution);
        return {};
    }

    // The job's own file name: its class, its day and the layout.
    int first = all ? -1 : m_source.current();
    for (int i = 0, n = m_source.count(); first < 0 && i < n; ++i)
        if (m_source.isMarked(i))
            first = i;
    m_jobFileName = jobFileName(mailClassText(cls), first >= 0 ? m_source.posting(first).postingDate : QDate(),
                                modeCaption(cls, *chosen));

    SenderRecord sender = m_source.sender();
    if (*chosen == 0 && !anyBlankPaperPart(sender)) {
        m_prompt.error(noBlankPaperPartMessage(sender));
        return {};
    }
    PrintSettings settings = m_source.settings();
    settings.mode = *chosen;
    if (entry->counting == PageCounting::FivePart)
        return runFivePart(all, *entry, sender, settings);
    return runLabels(all, *chosen, *entry, sender, settings);
}

bool PrintDispatch::numbersFor(bool all, int index)
{
    bool missing = false;
    if (all) {
        for (int i = 0, n = m_source.count(); i < n && !missing; ++i)
            missing = m_source.posting(i).serial.isEmpty();
    } else {
        missing = m_source.posting(index).serial.isEmpty();
    }
    if (!missing || !m_prompt.confirm(kAskNumbers))
        return true;
    if (!assignNumbers) {
        m_prompt.warn(kNoNumbering, kCaution);
        return false;
    }
    if (!assignNumbers())
        return false;
    m_source.reload();
    return true;
}

PrintOutcome PrintDispatch::runFivePart(bool all, const LayoutEntry &entry, const SenderRecord &sender,
                                        const PrintSettings &settings)
{
    if (!confirmSender(sender))
        return {};
    m_dp.ClearJob();
    m_dp.CurrentPage = 0;
    m_dp.PageCount = all ? 0 : 1;
    std::vector<int> laidOut;
    const int cls = m_source.mailClass();
    if (!all) {
        const int index = m_source.current();
        if (mailGroupOf(cls) == InternationalGroup && !numbersFor(false, index))
            return {};
        if (!acceptNotices(entry, settings, {index}))
            return {};
        const Posting p = m_source.posting(index);
        m_dp.beginOwner(ownerName(p));
        entry.layout(m_dp, LayoutRecord{p, sender, settings}, 0);
        laidOut.push_back(index);
        if (const std::optional<RecordProblem> problem = layoutProblem(entry, sender, settings)) {
            report(*problem, m_prompt, openSenderForm);
            return {};
        }
        return finish(entry, laidOut);
    }
    if (!numbersFor(true, -1))
        return {};
    const int n = m_source.count();
    std::vector<int> marked;
    for (int i = 0; i < n; ++i)
        if (m_source.isMarked(i))
            marked.push_back(i);
    if (!acceptNotices(entry, settings, marked))
        return {};
    const bool walked = forEachMarked(m_source, m_prompt, kPrinting, [&](int i) {
        const Posting p = m_source.posting(i);
        ++m_dp.PageCount;
        m_dp.beginOwner(ownerName(p));
        entry.layout(m_dp, LayoutRecord{p, sender, settings}, 0);
        laidOut.push_back(i);
        return true;
    });
    if (!walked)
        return {};
    if (const std::optional<RecordProblem> problem = layoutProblem(entry, sender, settings)) {
        report(*problem, m_prompt, openSenderForm);
        return {};
    }
    return finish(entry, laidOut);
}

bool PrintDispatch::acceptNotices(const LayoutEntry &entry, const PrintSettings &settings, const std::vector<int> &indices)
{
    if (!entry.notice)
        return true;
    QStringList lines;
    for (int i : indices)
        if (const QString line = entry.notice(m_source.posting(i), settings); !line.isEmpty())
            lines << line;
    if (lines.isEmpty())
        return true;
    constexpr int shown = 15;
    QString text = QStringLiteral("下列郵件的內裝物品比表單的明細欄多，無法逐項印出：\n") + lines.mid(0, shown).join(u'\n');
    if (lines.size() > shown)
        text += QStringLiteral("\n…另有 %1 筆").arg(lines.size() - shown);
    text += QStringLiteral("\n\n表單上的數量、重量、價值仍是全部內裝物品的合計。要繼續列印嗎？");
    return m_prompt.box(text, kCaution, Buttons::OkCancel, Icon::Warning) == Answer::Ok;
}

PrintOutcome PrintDispatch::runLabels(bool all, int mode, const LayoutEntry &entry, const SenderRecord &sender,
                                      const PrintSettings &settings)
{
    const int cells = modeCells(mode);
    // Modes 0, 6 and 7 name the sender first; mode 6 asks after the record
    // check when it prints one posting.
    const bool asksSender = mode == 0 || mode == 6 || mode == 7;
    if (asksSender && (all || mode != 6) && !confirmSender(sender))
        return {};
    m_dp.ClearJob();
    m_dp.CurrentPage = 0;
    m_dp.PageCount = 0;
    int cell = 0;
    if (asksStartCell(mode) && startCell) {
        cell = startCellFromAnswer(QString::number(*startCell), cells);
    } else if (asksStartCell(mode)) {
        const StartCellQuestion q = startCellQuestion(mode, all);
        const std::optional<QString> answer = m_prompt.input(q.caption, q.label, q.initial);
        if (!answer)
            return {};
        cell = startCellFromAnswer(*answer, cells);
    }

    std::vector<int> laidOut;
    if (!all) {
        const int index = m_source.current();
        const Posting p = m_source.posting(index);
        if (!checkPostingRecord(p, m_prompt, openSenderForm))
            return {};
        if (const std::optional<RecordProblem> problem = layoutProblem(entry, sender, settings)) {
            report(*problem, m_prompt, openSenderForm);
            return {};
        }
        if (mode == 6 && !confirmSender(sender))
            return {};
        m_dp.beginOwner(ownerName(p));
        entry.layout(m_dp, LayoutRecord{p, sender, settings}, cell);
        laidOut.push_back(index);
        return finish(entry, laidOut);
    }

    std::optional<RecordProblem> problem;
    const bool walked = forEachMarked(m_source, m_prompt, kPrinting, [&](int i) {
        const Posting p = m_source.posting(i);
        problem = recordProblem(p);
        if (!problem)
            problem = layoutProblem(entry, sender, settings);
        if (problem)
            return false;
        m_dp.beginOwner(ownerName(p));
        const int used = entry.layout(m_dp, LayoutRecord{p, sender, settings}, cell);
        laidOut.push_back(i);
        cell = (cell + qMax(1, used)) % cells;
        return true;
    });
    // reported once the progress is gone
    if (problem)
        report(*problem, m_prompt, openSenderForm);
    if (!walked)
        return {};
    return finish(entry, laidOut);
}

bool anyBlankPaperPart(const SenderRecord &sender)
{
    // A1 … A4: the parts the blank-paper note has a page for.
    return std::any_of(sender.parts.begin(), sender.parts.begin() + 4, [](bool on) { return on; });
}

QString noBlankPaperPartMessage(const SenderRecord &sender)
{
    return QStringLiteral("寄件人「%1」的空白紙託運單沒有勾選要列印的聯（投遞證明聯、寄件人聯、收寄局聯/報核聯、收件人聯），"
                          "本次未列印。\n請在「列印」視窗的「託運單」勾選要列印的聯。")
        .arg(sender.companyName);
}

PrintOutcome PrintDispatch::finish(const LayoutEntry &entry, const std::vector<int> &laidOut)
{
    PrintOutcome outcome;
    outcome.postings = int(laidOut.size());
    outcome.pages = m_dp.PageCount;
    // A job without a page is no print: nothing goes out, the marks stay.
    if (outcome.pages == 0) {
        m_prompt.error(kNoPage);
        outcome.postings = 0;
        return outcome;
    }

    // Long jobs show their pages being written, and can be stopped.
    bool progress = false;
    const auto saved = m_dp.OutputProgress;
    m_dp.OutputProgress = [&](int done, int total) {
        if (done >= total) { // this output is over (the preview may print again)
            if (progress)
                m_prompt.progressFinish();
            progress = false;
            return true;
        }
        if (!progress) {
            m_prompt.progressStart(kPrinting, total);
            progress = true;
        }
        return m_prompt.progressStep(done + 1, QStringLiteral("第 %1 / %2 頁").arg(done + 1).arg(total));
    };
    m_dp.JobFileName = m_jobFileName;
    const bool printed = m_dp.PrintReport(entry.reportClass);
    if (progress)
        m_prompt.progressFinish();
    m_dp.OutputProgress = saved;
    if (!printed)
        return outcome;
    outcome.printed = true;
    // Pages left out in the print dialog: those postings still need printing.
    if (entry.clearsMark && !laidOut.empty() && m_dp.printedWholeJob())
        m_source.clearMarks(laidOut);
    return outcome;
}

} // namespace veldrin::print
