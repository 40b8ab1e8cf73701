// veldrin-cli zip lookup: postal codes of addresses, one at a time (with how
// it was found), or a whole file; and zip accuracy, the lookup measured on
// addresses made from the post office's table.
#include "cli.h"

#include "core/address/zip_database.h"
#include "core/address/zip_index.h"
#include "core/address/zip_lookup.h"
#include "core/address/zip_samples.h"
#include "core/common/csv.h"
#include "core/common/input_file.h"
#include "core/common/output_file.h"
#include "core/common/resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <thread>

namespace {

using namespace veldrin;

// The lookup needs Zip33.db; a folder without one gets it from the
// delivered table first.
void ensureZipDatabase(const QString &folder)
{
    const QString path = QDir(folder).filePath(address::zipDatabaseFileName());
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "veldrin-cli: %s\n",
                     qUtf8Printable(QStringLiteral("%1 不存在，先由內附的投遞範圍建立").arg(path)));
        address::createDeliveredZipDatabase(folder);
    }
}

QString statusWord(address::ZipStatus s)
{
    switch (s) {
    case address::ZipStatus::Full: return QStringLiteral("full");
    case address::ZipStatus::ThreeDigit: return QStringLiteral("3-digit");
    default: return QStringLiteral("not found");
    }
}

// Threads for a batch: every core once the batch is large enough to gain.
int threadsFor(size_t addresses)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return addresses >= 2000 ? int(std::min(cores, 8u)) : 1;
}

void writeOut(const QByteArray &bytes)
{
    cli::outBytes(bytes);
}

QString rule(const address::Rall1Row &r)
{
    QStringList cols;
    const std::pair<const char *, qint32> values[] = {
        {"NO_BGN", r.NO_BGN}, {"NO_END", r.NO_END}, {"NO_BGN1", r.NO_BGN1}, {"NO_END1", r.NO_END1},
        {"LANE", r.LANE},     {"LANE1", r.LANE1},   {"ALLEY", r.ALLEY},     {"ALLEY1", r.ALLEY1},
        {"EVEN", r.EVEN}};
    for (const auto &[name, v] : values) {
        if (v != 0)
            cols << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(v == address::kOpenEnd ? QStringLiteral("∞") : QString::number(v));
    }
    return QStringLiteral("規則 %1%2").arg(r.CMP_LABLE.isEmpty() ? QStringLiteral("（空）") : r.CMP_LABLE,
                                          cols.isEmpty() ? QString() : u' ' + cols.join(u' '));
}

int explainOne(address::LookUpZIP33xe4 &zip, const QString &text)
{
    const address::ZipExplanation e = zip.explain(text);
    const address::AddressParts &p = e.parts;
    QStringList lines;
    lines << QStringLiteral("地址：%1").arg(e.address);
    lines << QStringLiteral("整理後：%1").arg(e.normalized);
    lines << QStringLiteral("讀法：%1").arg(e.reading);
    lines << QStringLiteral("縣市：%1").arg(p.City);
    lines << QStringLiteral("區：%1").arg(p.Area);
    lines << QStringLiteral("鄉鎮市：%1").arg(p.Area1);
    lines << QStringLiteral("路街：%1").arg(p.Road);
    lines << QStringLiteral("鄰 %1　巷 %2　弄 %3　號 %4　之 %5　樓 %6")
                 .arg(p.Lin)
                 .arg(p.Lane)
                 .arg(p.Alley)
                 .arg(p.Number)
                 .arg(p.SubNumber)
                 .arg(p.Floor < 0 ? QStringLiteral("B%1").arg(-p.Floor) : QString::number(p.Floor));
    for (const auto &d : e.decisions) {
        lines << QStringLiteral("投遞範圍：%1 %2%3 %4 「%5」 %6%7（第 %8 列）")
                     .arg(d.row.ZIPCODE, d.city, d.area, d.road, d.scope, rule(d.row),
                          d.lone ? QStringLiteral("，此路唯一一列，不比對規則") : QString())
                     .arg(d.rowid);
    }
    for (const QString &n : e.notes)
        lines << QStringLiteral("說明：%1").arg(n);
    if (!e.nearest.empty()) {
        lines << QStringLiteral("最接近的投遞範圍（沒有一列含此門牌，請選定）：");
        for (const auto &d : e.nearest)
            lines << QStringLiteral("  %1 %2%3 %4 「%5」（第 %6 列）").arg(d.row.ZIPCODE, d.city, d.area, d.road, d.scope).arg(d.rowid);
    }
    lines << QStringLiteral("郵遞區號：%1（%2）").arg(e.code.isEmpty() ? QStringLiteral("—") : e.code, statusWord(e.status));
    cli::out(lines.join(u'\n'));
    return 0;
}

QByteArray readInput(const QString &file)
{
    QByteArray data;
    QString error;
    if (!readInputFile(file, kMaxBatchInput, &data, &error))
        throw std::runtime_error(error.toStdString());
    return data;
}

// Lines of a text file: CR LF, LF and CR alone all end a line; a final
// line break ends the last line.
QStringList textLines(QString text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// One address a line in, one code a line out.
QByteArray lookUpLines(const std::shared_ptr<const address::ZipIndex> &index, const QByteArray &input)
{
    const QStringList lines = textLines(QString::fromUtf8(input));
    std::vector<QString> addresses;
    addresses.reserve(size_t(lines.size()));
    for (const QString &line : lines)
        addresses.push_back(line);
    const std::vector<QString> codes = address::lookUpMany(index, addresses, threadsFor(addresses.size()));
    QString out;
    out.reserve(qsizetype(codes.size()) * 7);
    for (const QString &c : codes) {
        out += c;
        out += u'\n';
    }
    return out.toUtf8();
}

// A CSV with a header: every row as it came, plus 郵遞區號 and 狀態.
QByteArray lookUpCsv(const std::shared_ptr<const address::ZipIndex> &index, const QByteArray &input,
                     const QString &column)
{
    const bool bom = input.startsWith("\xEF\xBB\xBF");
    const bool crlf = input.contains("\r\n");
    const QVector<QStringList> rows = parseCsvUtf8(input);
    if (rows.isEmpty())
        throw std::runtime_error("CSV 檔是空的");
    const QStringList &header = rows.first();
    qsizetype col = -1;
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (header[i].trimmed() == column) {
            col = i;
            break;
        }
    }
    if (col < 0)
        throw std::runtime_error(QStringLiteral("CSV 檔沒有「%1」欄（欄位：%2）")
                                     .arg(column, header.join(QStringLiteral("、")))
                                     .toStdString());
    std::vector<QString> addresses;
    addresses.reserve(size_t(rows.size()));
    for (qsizetype r = 1; r < rows.size(); ++r)
        addresses.push_back(rows[r].value(col));
    const std::vector<QString> codes = address::lookUpMany(index, addresses, threadsFor(addresses.size()));

    const QString eol = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString out;
    if (bom)
        out += QChar(0xFEFF);
    auto writeRow = [&](const QStringList &fields) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                out += u',';
            out += csvField(fields[i]);
        }
        out += eol;
    };
    writeRow(header + QStringList{QStringLiteral("郵遞區號"), QStringLiteral("狀態")});
    for (qsizetype r = 1; r < rows.size(); ++r) {
        QStringList fields = rows[r];
        while (fields.size() < header.size())
            fields << QString();
        const QString &code = codes[size_t(r - 1)];
        writeRow(fields << code << statusWord(address::zipStatus(code)));
    }
    return out.toUtf8();
}

int lookup(cli::Args &args)
{
    const QString folder = args.folder();
    const auto batch = args.text("batch");
    const bool csv = args.flag("csv");
    const auto column = args.text("column");
    const bool explain = args.flag("explain");
    if (batch ? (!args.operands().isEmpty() || explain || (column && !csv)) : (args.operands().size() != 1 || csv || column))
        throw cli::UsageError(QStringLiteral("give ADDRESS [--explain], or --batch FILE [--csv [--column NAME]]"));

    QByteArray input;
    if (batch)
        input = readInput(*batch);
    ensureZipDatabase(folder);
    address::LookUpZIP33xe4 zip(folder);
    if (!batch) {
        if (explain)
            return explainOne(zip, args.operand(0));
        cli::out(zip.GetZipCode(args.operand(0)));
        return cli::Done;
    }
    const auto index = zip.index();
    writeOut(csv ? lookUpCsv(index, input, column.value_or(QStringLiteral("地址"))) : lookUpLines(index, input));
    return cli::Done;
}

// How often the lookup finds the table's own code for addresses made from
// the table (a scratch database is built from it first).
int accuracy(cli::Args &args)
{
    const auto table = args.text("table");
    const int count = int(args.whole("count", 1, 10000000).value_or(5000));
    const quint32 seed = quint32(args.whole("seed", 0, 0xFFFFFFFF).value_or(20210201));
    const auto write = args.text("write");
    const auto codesFile = args.text("write-results");
    QByteArray csv;
    if (table) {
        QString error;
        if (!readInputFile(*table, kMaxDocumentInput, &csv, &error))
            return cli::fail(error);
    } else {
        csv = dataFile(address::deliveredScopeTable());
    }
    QTemporaryDir dir;
    address::buildZipDatabase(dir.filePath(address::zipDatabaseFileName()), csv);
    const auto scopes = address::compileDeliveryScopes(address::readDeliveryScopes(csv));
    const auto samples = address::makeSampleAddresses(scopes, count, seed);
    if (write) {
        // the addresses alone, one a line, for timing batch look-ups
        OutputFile f(*write);
        bool ok = f.open();
        for (size_t i = 0; ok && i < samples.size(); ++i)
            ok = f.write((samples[i].text + u'\n').toUtf8()) >= 0;
        if (!ok || !f.commit())
            return cli::fail(QStringLiteral("無法寫入 %1：%2").arg(*write, f.failure()));
    }
    address::LookUpZIP33xe4 zip(dir.path());
    std::vector<QString> codes;
    const address::AccuracyReport report = address::measureAccuracy(zip, scopes, samples, &codes);
    if (codesFile) {
        // expected, found and the forms, tab-separated, one address a line
        OutputFile f(*codesFile);
        bool ok = f.open();
        for (size_t i = 0; ok && i < samples.size(); ++i) {
            const auto &s = samples[i];
            ok = f.write(QStringLiteral("%1\t%2\t%3\t%4\n").arg(s.expected, codes[i], s.forms.join(u'|'), s.text).toUtf8()) >= 0;
        }
        if (!ok || !f.commit())
            return cli::fail(QStringLiteral("無法寫入 %1：%2").arg(*codesFile, f.failure()));
    }
    cli::out(report.text());
    return cli::Done;
}

const cli::Command lookupCommand{{
    .path = "zip lookup",
    .synopsis = "[--explain] ADDRESS | --batch FILE|- [--csv [--column NAME]]",
    .summary = "the 3+3 postal code of an address, or of every address of a file",
    .options = {{"explain", nullptr, "The parts read and the scope row that decided."},
                {"batch", "FILE|-", "One address a line (- for standard input); one code a line out."},
                {"csv", nullptr, "FILE is a CSV with a column 地址 (or NAME); its rows are written with 郵遞區號 and 狀態 "
                                 "(full, 3-digit, not found) added."},
                {"column", "NAME", "The address column of the CSV (default 地址)."}},
    .operands = {{"ADDRESS", "The address.", 0, 1}},
    .common = cli::FolderOption,
    .details = "A database folder without Zip33.db gets it from the delivered delivery-scope table first.",
    .handler = lookup,
}};

const cli::Command accuracyCommand{{
    .path = "zip accuracy",
    .synopsis = "[--table FILE] [--count N] [--seed S] [--write FILE] [--write-results FILE]",
    .summary = "the lookup measured on addresses made from the post office's table",
    .options = {{"table", "FILE", "The delivery-scope table (default: the delivered one)."},
                {"count", "N", "How many addresses (default 5000)."},
                {"seed", "S", "The seed of the address maker (default 20210201)."},
                {"write", "FILE", "The addresses made, one a line."},
                {"write-results", "FILE", "Expected code, found code, forms and address, tab-separated, one a line."}},
    .handler = accuracy,
}};

} // namespace
