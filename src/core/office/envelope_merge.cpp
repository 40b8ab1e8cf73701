#include "envelope_merge.h"

#include "docx_merge.h"
#include "template_list.h"

#include "core/common/prompt.h"
#include "core/data/database.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace veldrin::office {

namespace {
const QString kCaution = QStringLiteral("請注意!");
const QString kNothingMarked = QStringLiteral("沒有可列印的資料，「是否列印」是否忘了勾選!");

MergePosting mergePosting(const print::Posting &p)
{
    MergePosting m;
    m.zip = p.zip;
    m.address = p.address;
    m.name = p.name;
    m.phone = p.phone;
    m.mobile = p.mobile;
    m.customerNumber = p.customerNumber;
    m.consignmentNumber = p.consignmentNumber;
    m.serial = p.serial;
    m.office = p.office;
    m.kindCode = p.kindCode;
    return m;
}

MergeSender mergeSender(const print::SenderRecord &s)
{
    MergeSender m;
    m.zip = s.zip;
    m.address = s.address;
    m.companyName = s.companyName;
    m.phone = s.phone;
    m.mobile = s.mobile;
    m.fax = s.fax;
    m.officeName = s.officeName;
    m.contractNumber = s.contractNumber;
    return m;
}
} // namespace

qint64 &mergeLabelCounter()
{
    static qint64 counter = 0;
    return counter;
}

EnvelopeMerge::EnvelopeMerge(Prompt &prompt, print::PrintSource &source, const QString &databaseFolder, const QString &mailClassName)
    : m_prompt(prompt), m_source(source), m_folder(databaseFolder), m_className(mailClassName)
{
}

bool EnvelopeMerge::clearScratch()
{
    if (!scratch || !scratch->isOpen())
        return true;
    try {
        scratch->exec(QStringLiteral("delete from 報表暫存檔"));
        return true;
    } catch (const DbError &) {
        m_prompt.box(QStringLiteral("對不起，您剛剛開啟的Word要先關閉，才可再進入!"), kCaution, Buttons::Ok, Icon::Error);
        return false;
    }
}

bool EnvelopeMerge::writeScratch(const QVector<ScratchRow> &rows)
{
    if (!scratch || !scratch->isOpen())
        return true;
    QStringList names{QStringLiteral("Rec")};
    QStringList marks{QStringLiteral("?")};
    for (int c = 1; c <= ScratchColumns; ++c) {
        names << scratchColumn(c);
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("insert into 報表暫存檔 (%1) values (%2)").arg(names.join(u','), marks.join(u','));
    try {
        scratch->transaction([&] {
            for (const ScratchRow &row : rows) {
                Params params;
                params.emplace_back(QString(), row.rec ? QVariant(*row.rec) : QVariant());
                for (const QString &v : row.columns)
                    params.emplace_back(QString(), v.isEmpty() ? QVariant() : QVariant(v));
                scratch->exec(sql, params);
            }
        });
        return true;
    } catch (const DbError &e) {
        m_prompt.error(QStringLiteral("無法寫入報表暫存檔：") + e.message());
        return false;
    }
}

print::PrintOutcome EnvelopeMerge::run(bool all, const MergeChoice &choice)
{
    // The template: a plain name in the DOC folder, a .docx that is there.
    if (!templateNameAllowed(choice.templateName)) {
        m_prompt.error(kTemplateNameRefused + choice.templateName);
        return {};
    }
    const QString path = templatePath(m_folder, choice.templateName);
    if (!QFileInfo::exists(path)) {
        m_prompt.error(QStringLiteral("找不到套表：%1").arg(path));
        return {};
    }
    if (QFileInfo(path).suffix().compare(QLatin1String("docx"), Qt::CaseInsensitive) != 0) {
        m_prompt.error(QStringLiteral("「%1」不是 .docx 文件：請用文書處理程式另存為 .docx 後再載入。").arg(choice.templateName));
        return {};
    }
    const int perPage = qMax(1, choice.labelsPerPage);

    // Nothing marked is told before anything is asked, as the print commands do.
    bool anyMarked = !all;
    for (int i = 0; !anyMarked && i < m_source.count(); ++i)
        anyMarked = m_source.isMarked(i);
    if (!anyMarked) {
        m_prompt.warn(kNothingMarked, kCaution);
        print::PrintOutcome nothing;
        nothing.nothing = true;
        return nothing;
    }
    if (!clearScratch())
        return {};
    const print::SenderRecord sender = m_source.sender();
    if (m_prompt.box(QStringLiteral("寄件人：") + sender.companyName, QStringLiteral("請再確認一次"), Buttons::OkCancel, Icon::Question)
        != Answer::Ok)
        return {};
    int start = 1;
    if (perPage >= 2) {
        QString answer;
        if (startCell) {
            answer = QString::number(*startCell);
        } else {
            const std::optional<QString> typed =
                m_prompt.input(QStringLiteral("請輸入1-%1").arg(perPage), QStringLiteral("從第幾格開始列印： "), QStringLiteral("1"));
            if (!typed)
                return {};
            answer = *typed;
        }
        const std::optional<int> cell = mergeStartCell(answer, perPage);
        if (!cell) {
            m_prompt.error(QStringLiteral("「%1」不是數字，請輸入從第幾格開始列印。").arg(answer));
            return {};
        }
        start = *cell;
    }

    const bool twenty = m_source.settings().twentyDigits;
    const MergeSender s = mergeSender(sender);
    MergePages pages(perPage, &mergeLabelCounter());
    std::vector<int> merged;
    if (!all) {
        const int index = m_source.current();
        if (index < 0)
            return {};
        pages.write(start - 1, mergePosting(m_source.posting(index)), s, m_className, twenty);
        merged.push_back(index);
    } else {
        int k = start;
        const bool walked = print::forEachMarked(m_source, m_prompt, QStringLiteral("Word套印"), [&](int i) {
            pages.write(k - 1, mergePosting(m_source.posting(i)), s, m_className, twenty);
            merged.push_back(i);
            k = k == perPage ? 1 : k + 1;
            return true;
        });
        if (!walked)
            return {};
    }
    if (merged.empty()) {
        m_prompt.warn(kNothingMarked, kCaution);
        return {};
    }
    if (!writeScratch(pages.rows()))
        return {};

    QString target;
    if (outPath) {
        target = *outPath;
    } else {
        const QString suggested = QDir(QDir::homePath())
                                      .filePath(QStringLiteral("%1_%2.docx")
                                                    .arg(QFileInfo(choice.templateName).completeBaseName(),
                                                         QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
        const std::optional<QString> chosen =
            m_prompt.saveFile(QStringLiteral("儲存套印文件"), suggested, QStringLiteral("Word 文件 (*.docx)"));
        if (!chosen)
            return {};
        target = *chosen;
        if (!target.endsWith(QStringLiteral(".docx"), Qt::CaseInsensitive))
            target += QStringLiteral(".docx");
    }
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) {
        m_prompt.error(QStringLiteral("套印文件不可覆蓋套表本身。"));
        return {};
    }
    QString error;
    const std::optional<DocxMergeResult> result = mergeDocx(path, pages.rows(), target, &error);
    if (!result) {
        // Nothing was written: the postings stay marked for the next try.
        m_prompt.error(error);
        return {};
    }
    print::PrintOutcome outcome;
    outcome.printed = true;
    outcome.pages = result->pages;
    outcome.postings = int(merged.size());
    m_source.clearMarks(merged);
    if (openDocument)
        openDocument(target);
    return outcome;
}

} // namespace veldrin::office
