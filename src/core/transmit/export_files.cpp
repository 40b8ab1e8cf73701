#include "export_files.h"

#include "core/common/output_file.h"
#include "core/common/prompt.h"
#include "core/data/batch_number.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>

namespace veldrin::transmit {

QString l021Prefix(int mailClassIndex)
{
    switch (mailClassIndex) {
    case 0:
        return QStringLiteral("PTMailNO_");
    case 1:
        return QStringLiteral("ETMailNO_");
    case 3:
    case 4:
    case 5:
    case 6:
        return QStringLiteral("RTMailNO_");
    default:
        return {};
    }
}

QString l021FileName(const QString &prefix, const QDate &date, int fileNo, int count)
{
    return prefix + date.toString(QStringLiteral("yyyyMMdd"))
        + QStringLiteral("_%1_%2.txt").arg(fileNo, 2, 10, QLatin1Char('0')).arg(count, 4, 10, QLatin1Char('0'));
}

QString l058FileName(const QDate &date, int count)
{
    return date.toString(QStringLiteral("yyyyMMdd"))
        + QStringLiteral("_01_%1.csv").arg(count, 4, 10, QLatin1Char('0'));
}

QByteArray l021Line(int n, const QString &number)
{
    QByteArray line = QByteArray::number(n % 1000).rightJustified(3, '0') + ',';
    bool ascii = true;
    for (QChar c : number)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        line += number.toLatin1();
    } else {
        // The file is in the Windows code page of Traditional Chinese; the
        // numbers are ASCII, so this only matters for stray characters.
        QStringEncoder big5("Big5");
        line += big5.isValid() ? QByteArray(big5.encode(number)) : number.toUtf8();
    }
    return line + "\r\n";
}

QByteArray l058Content(const QStringList &numbers)
{
    QByteArray out("\xEF\xBB\xBF");
    for (const QString &n : numbers)
        out += n.toUtf8() + "\r\n";
    return out;
}

namespace {
struct Selection {
    bool cancelled = false;
    std::optional<int> batch;
    int count = 0;
    int unnumbered = 0; // selected postings without 託運單編號
};

Selection select(ExportContext &ctx)
{
    Selection s;
    if (ctx.batchFunction) {
        s.batch = ctx.askBatch ? ctx.askBatch() : askBatchNumber(ctx.prompt);
        if (!s.batch) {
            s.cancelled = true;
            return s;
        }
    }
    for (const auto &p : ctx.postings)
        if (!s.batch || p.batch == *s.batch) {
            ++s.count;
            if (p.number.trimmed().isEmpty())
                ++s.unnumbered;
        }
    return s;
}

// A posting without its number would leave an empty line the post office
// cannot match: the export is refused until every one is numbered.
bool refuseUnnumbered(ExportContext &ctx, const Selection &s, ExportOutcome &out)
{
    if (s.unnumbered == 0)
        return false;
    ctx.prompt.error(QStringLiteral("有 %1 筆交寄資料沒有託運單編號，請先配號再匯出!").arg(s.unnumbered));
    out.failed = true;
    return true;
}

bool selected(const Selection &s, const ExportPosting &p)
{
    return !s.batch || p.batch == *s.batch;
}

// The save dialog starts in the last export folder; without one, in the
// home folder, so that a bare name never lands in the current folder.
QString suggestedPath(const QString &lastFolder, const QString &name)
{
    const QString folder = lastFolder.isEmpty() || !QFileInfo(lastFolder).isAbsolute() ? QDir::homePath() : lastFolder;
    return QDir(folder).filePath(name);
}

// Resolves a chosen path; a relative answer counts from the proposed folder.
QString chosenPath(const QString &answer, const QString &suggested)
{
    const QFileInfo fi(answer);
    if (fi.isAbsolute())
        return QDir::cleanPath(answer);
    return QDir::cleanPath(QFileInfo(suggested).absolutePath() + u'/' + answer);
}

bool writeFile(Prompt &prompt, const QString &path, const QByteArray &content)
{
    QString why;
    if (!writeOutputFile(path, content, &why)) {
        prompt.error(QStringLiteral("無法寫入檔案 %1：%2").arg(QDir::toNativeSeparators(path), why));
        return false;
    }
    return true;
}
} // namespace

ExportOutcome writeL021(ExportContext &ctx)
{
    ExportOutcome out;
    const Selection sel = select(ctx);
    if (sel.cancelled)
        return out;
    if (sel.count == 0) {
        ctx.prompt.warn(QStringLiteral("沒有資料可匯出!"));
        out.nothing = true;
        return out;
    }
    if (refuseUnnumbered(ctx, sel, out))
        return out;
    const QString prefix = l021Prefix(ctx.mailClassIndex);
    if (sel.count > kL021MaxLines)
        ctx.prompt.warn(QStringLiteral("因超過L021(3000筆)上限，系統會自動拆分多個檔案!"));

    out.started = true;
    ProgressScope progress(ctx.prompt, QStringLiteral("轉存L021"), int(ctx.postings.size()));

    QByteArray lines;
    int n = 0;
    int fileNo = 0;
    int done = 0; // postings placed in files so far
    bool stop = false;

    const auto flush = [&]() {
        ++fileNo;
        done += n;
        const QString name = l021FileName(prefix, ctx.postingDate, fileNo, n);
        const QString suggested = suggestedPath(ctx.lastFolder, name);
        const auto answer = ctx.prompt.saveFile(QStringLiteral("另存新檔"), suggested, QStringLiteral("txt (*.txt)"));
        if (!answer || answer->trimmed().isEmpty()) {
            // Skipped; with more files to come the user decides whether to go on.
            if (done < sel.count
                && !ctx.prompt.confirm(QStringLiteral("未儲存 %1，是否繼續匯出其餘檔案?").arg(name)))
                stop = true;
        } else {
            const QString path = chosenPath(*answer, suggested);
            if (writeFile(ctx.prompt, path, lines)) {
                out.written << path;
                out.numbers += n;
                ctx.lastFolder = QFileInfo(path).absolutePath();
            } else {
                out.failed = true;
                stop = true;
            }
        }
        lines.clear();
        n = 0;
    };

    int step = 0;
    for (const auto &p : ctx.postings) {
        if (!progress.step(++step)) {
            stop = true; // stopped by the user: files written so far stay, no partial file
            break;
        }
        if (!selected(sel, p))
            continue;
        lines += l021Line(++n, p.number);
        if (n == kL021MaxLines) {
            flush();
            if (stop)
                break;
        }
    }
    if (!stop && n > 0)
        flush();
    return out;
}

ExportOutcome writeL058(ExportContext &ctx)
{
    ExportOutcome out;
    const Selection sel = select(ctx);
    if (sel.cancelled)
        return out;
    QStringList numbers;
    for (const auto &p : ctx.postings)
        if (selected(sel, p))
            numbers << p.number;
    if (numbers.isEmpty()) {
        ctx.prompt.warn(QStringLiteral("沒有資料可匯出!"));
        out.nothing = true;
        return out;
    }
    if (refuseUnnumbered(ctx, sel, out))
        return out;
    out.started = true;
    const QString name = l058FileName(ctx.postingDate, int(numbers.size()));
    const QString suggested = suggestedPath(ctx.lastFolder, name);
    const auto answer = ctx.prompt.saveFile(QStringLiteral("另存新檔"), suggested,
                                            QStringLiteral("CSV 檔案 (*.csv);;所有檔案 (*.*)"));
    if (!answer || answer->trimmed().isEmpty())
        return out;
    QString path = chosenPath(*answer, suggested);
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    if (writeFile(ctx.prompt, path, l058Content(numbers))) {
        out.written << path;
        out.numbers = int(numbers.size());
        ctx.lastFolder = QFileInfo(path).absolutePath();
    } else {
        out.failed = true;
    }
    return out;
}

QString exportConfirmation(const QString &kind, const ExportOutcome &outcome)
{
    if (outcome.written.isEmpty())
        return {};
    QStringList paths;
    for (const QString &path : outcome.written)
        paths << QDir::toNativeSeparators(path);
    return QStringLiteral("%1 已儲存 %2 個檔案，共 %3 筆郵件號碼：\n%4")
        .arg(kind)
        .arg(outcome.written.size())
        .arg(outcome.numbers)
        .arg(paths.join(u'\n'));
}

} // namespace veldrin::transmit
