#pragma once
// The fuzz targets' bodies: the address parser with the postal-code lookup,
// the CSV reader, and the EZPost reply reader. Each takes raw bytes, must
// not crash, and checks what must hold for any input; it returns what did
// not hold (empty when all did). They are shared by the libFuzzer programs
// in this folder (built with clang, see CMakeLists.txt here) and by the
// bounded random-input tests of the address, common and transmit tests,
// which start from the seeds in tests/data/fuzz.
#include "core/address/address_parser.h"
#include "core/address/scope_import.h"
#include "core/address/zip_database.h"
#include "core/address/zip_lookup.h"
#include "core/common/csv.h"
#include "core/transmit/ezpost.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace veldrin::fuzz {

inline QString addressInput(const QByteArray &data, address::LookUpZIP33xe4 *lookup)
{
    const QString text = QString::fromUtf8(data);
    address::AddressParts parts;
    QString rest;
    address::parseAddress(text, parts, &rest);
    address::AddressParts again;
    address::parseAddress(text, again);
    if (!(parts == again))
        return QStringLiteral("parsing the same address twice gave different parts");
    (void)address::cleanAddress(text);
    (void)address::chineseNumeralValue(QStringView(text).left(6));
    if (!lookup)
        return {};
    const QString code = lookup->GetZipCode(text);
    if (!code.isEmpty() && code.size() != 3 && code.size() != 5 && code.size() != 6)
        return QStringLiteral("postal code of unexpected length: ") + code;
    for (const QChar c : code)
        if (c < u'0' || c > u'9')
            return QStringLiteral("postal code with a non-digit: ") + code;
    return {};
}

inline QString csvInput(const QByteArray &data)
{
    // Whatever parses, written back field by field, parses to the same rows.
    for (const QChar sep : {QChar(u','), QChar(u';')}) {
        const QVector<QStringList> rows = parseCsvUtf8(data, sep);
        QStringList lines;
        for (const QStringList &row : rows) {
            QStringList fields;
            for (const QString &f : row)
                fields << csvField(f, sep);
            lines << fields.join(sep);
        }
        QString text = lines.join(u'\n');
        if (text.startsWith(QChar(0xFEFF)))
            text.prepend(QChar(0xFEFF)); // the reader takes one leading mark as the byte-order mark
        if (parseCsv(text, sep) != rows)
            return QStringLiteral("rows written back do not read the same (separator %1)").arg(sep);
    }
    // The delivery-scope reader of the same bytes either reads or refuses.
    try {
        for (const address::ScopeRecord &r : address::readDeliveryScopes(data))
            if (r.zipCode.isEmpty())
                return QStringLiteral("a delivery scope without a postal code was read");
    } catch (const std::runtime_error &) {
    }
    (void)address::isScopeTableHeader(QString::fromUtf8(data.left(200)));
    return {};
}

inline bool hasControl(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            return true;
    return false;
}

inline QString ezpostReplyInput(const QByteArray &data)
{
    const QString body = QString::fromUtf8(data);
    const transmit::EZPostReply r = transmit::ReadEZPostReply(body);
    if (!r.json && !r.RtnCode.isEmpty())
        return QStringLiteral("a return code read from a reply that is not JSON");
    for (const QString &key : {QStringLiteral("RtnCode"), QStringLiteral("RtnMsg"), QStringLiteral("BatchNo")})
        (void)transmit::ReadJsonValue(body, key);
    for (const QString &text : {r.RtnCode, r.RtnMsg, r.BatchNo, r.seenCode})
        if (hasControl(transmit::NeutraliseControls(text)))
            return QStringLiteral("a control character survived neutralising");
    transmit::TEZPostResult result;
    result.RtnCode = r.RtnCode;
    result.HttpStatus = 500;
    if (transmit::UploadAccepted(result))
        return QStringLiteral("a reply with HTTP 500 counted as accepted");
    return {};
}

// ---- the bounded random-input run of the tests

inline QList<QByteArray> seeds(const QString &folder)
{
    QList<QByteArray> out;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out << f.readAll();
    }
    return out;
}

// Inputs made from the seeds the way a fuzzer does: bytes flipped, dropped,
// repeated or inserted, tokens of the format spliced in, inputs cut short
// (also inside a character) and crossed with each other.
class Mutator {
public:
    Mutator(QList<QByteArray> seeds, QList<QByteArray> tokens, quint32 seed)
        : m_seeds(std::move(seeds)), m_tokens(std::move(tokens)), m_rng(seed)
    {
        if (m_seeds.isEmpty())
            m_seeds << QByteArray();
    }

    QByteArray next()
    {
        QByteArray d = m_seeds.at(int(m_rng.bounded(quint32(m_seeds.size()))));
        const int steps = 1 + int(m_rng.bounded(6u));
        for (int s = 0; s < steps; ++s) {
            const qsizetype at = d.isEmpty() ? 0 : qsizetype(m_rng.bounded(quint32(d.size() + 1)));
            switch (m_rng.bounded(7u)) {
            case 0: // flip a byte
                if (!d.isEmpty())
                    d[qMin(at, d.size() - 1)] = char(m_rng.bounded(256u));
                break;
            case 1: // drop a run
                d.remove(at, qsizetype(m_rng.bounded(8u)));
                break;
            case 2: // repeat a run
                d.insert(at, d.mid(at, qsizetype(m_rng.bounded(16u))).repeated(1 + int(m_rng.bounded(4u))));
                break;
            case 3: // a token of the format
            case 4:
                if (!m_tokens.isEmpty())
                    d.insert(at, m_tokens.at(int(m_rng.bounded(quint32(m_tokens.size())))));
                break;
            case 5: // cut short, anywhere
                d.truncate(at);
                break;
            default: { // crossed with another seed
                const QByteArray &o = m_seeds.at(int(m_rng.bounded(quint32(m_seeds.size()))));
                d = d.left(at) + o.mid(o.isEmpty() ? 0 : qsizetype(m_rng.bounded(quint32(o.size()))));
                break;
            }
            }
        }
        if (d.size() > 4096)
            d.truncate(4096);
        return d;
    }

private:
    QList<QByteArray> m_seeds, m_tokens;
    QRandomGenerator m_rng;
};

inline QList<QByteArray> addressTokens()
{
    QList<QByteArray> t;
    for (const char *s : {"臺北市", "台中市", "新北市", "中正區", "鄉", "鎮", "市", "區", "村", "里", "鄰", "路", "街", "大道",
                          "段", "巷", "弄", "衖", "號", "之", "樓", "F", "-", "一", "十", "百", "二十三", "１２", "0", "999999999",
                          "2147483648", "地下", "附", "(", ")", "，", " ", "\t", "\xE4", "\xEF\xBC"})
        t << QByteArray(s);
    return t;
}

inline QList<QByteArray> csvTokens()
{
    QList<QByteArray> t;
    for (const char *s : {",", ";", "\"", "\"\"", "\r", "\n", "\r\n", "\xEF\xBB\xBF", "ZIPCODE,CITY,AREA,ROAD,SCOOP\n",
                          "100,臺北市,中正區,八德路１段,全\n", "\xE4\xB8", "\xA4\xA4"})
        t << QByteArray(s);
    return t;
}

inline QList<QByteArray> jsonTokens()
{
    QList<QByteArray> t;
    for (const char *s : {"{", "}", "[", "]", ":", ",", "\"", "\\", "\\u", "\\u00", "\\ud800", "null", "true", "1e999",
                          "\"RtnCode\"", "\"RtnCode\":\"G00000\"", "\"BatchNo\":", "\"RtnMsg\":\"\x1b[2J\"", "\x1b", "\x7f",
                          "\xC2\x9B", "\xE2\x80\xAE", "\xF0\x9F"})
        t << QByteArray(s);
    return t;
}

} // namespace veldrin::fuzz

namespace veldrin::fuzz {

// Runs the seeds and `count` inputs made from them through body; the first
// failure as "what (input in hex)", or empty.
template <class Body>
QString runBounded(const QString &seedFolder, const QList<QByteArray> &tokens, int count, quint32 rngSeed, Body body)
{
    const QList<QByteArray> start = seeds(seedFolder);
    if (start.isEmpty())
        return QStringLiteral("no seeds in ") + seedFolder;
    Mutator m(start, tokens, rngSeed);
    for (int i = 0; i < start.size() + count; ++i) {
        const QByteArray input = i < start.size() ? start.at(i) : m.next();
        if (const QString problem = body(input); !problem.isEmpty())
            return problem + QStringLiteral(" (input %1)").arg(QString::fromLatin1(input.toHex()));
    }
    return {};
}

} // namespace veldrin::fuzz
