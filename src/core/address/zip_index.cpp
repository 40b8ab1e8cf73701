/*
 * Answers address lookups from the RALL1 table held in memory: rows by city, area and road, roads
 * by the longest name a text begins with, districts and cities by their everyday names.
 * readTables() fills rows, codes, districts and roads, and build() derives name tables and road
 * keys from them, so it must follow readTables() or restore(). of() shares one index between
 * callers while the database file keeps its stamp, and readCached() beneath it tries a cache file
 * before the tables. The hash slots hold just hashes and entry numbers, so a lookup that returns
 * rows or roads compares the text itself afterwards.
 */
#include "zip_index.h"

#include "address_text.h"
#include "delivery_scope.h"

#include "core/common/private_files.h"
#include "core/data/database.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSaveFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace veldrin::address {

namespace {

// Keeps the parts of a joined key apart: without it 'ab' + 'c' and 'a' + 'bc' would become the
// same key.
const QChar kSep(0x1F);

QString joined(const QString &a, const QString &b)
{
    QString k;
    k.reserve(a.size() + b.size() + 1);
    k += a;
    k += kSep;
    k += b;
    return k;
}

// Used for names of districts and cities. Road keys go through foldVariants() alone, so 台 and 臺
// stay different there unless that function joins them.
QString folded(QStringView name)
{
    QString s = foldVariants(name);
    s.replace(u'台', u'臺');
    return s;
}

// The name as a key for the name tables: without a copy unless 台 or a
// variant character is in it.
QString lookupKey(QStringView name)
{
    // The string made here shares the memory of the view, so it may serve for a find while the
    // view lives but must not be stored as a key.
    if (!name.contains(u'台') && !hasVariants(name))
        return QString::fromRawData(name.data(), name.size());
    return folded(name);
}

// Whether a key of the index (folded, or as the table writes it for a road
// whose name folds to another road's) is the start of the text.
bool keyIs(QStringView key, QStringView text, bool exact, bool textFolds)
{
    if (key.size() != text.size())
        return false;
    // A text without variant characters is its own folded form, so the plain comparison is enough.
    // An exact key is compared as written even when the text folds, which is what keeps 公舘路 and
    // 公館路 apart.
    if (!textFolds || exact)
        return key == text;
    for (qsizetype k = 0; k < key.size(); ++k) {
        if (key[k] != foldVariant(text[k]))
            return false;
    }
    return true;
}

// SQLite compares text by its UTF-8 bytes, that is by code point; UTF-16
// code units sort surrogates (characters beyond U+FFFF) too early.
bool codePointLess(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y)
            continue;
        // Moves the surrogates D800 to DFFF above the rest of the units and closes the gap below
        // them. U+FF08 becomes F708 and the surrogate D840 becomes F840, so U+FF08 sorts before a
        // character such as U+20000, as it does in UTF-8.
        auto fix = [](char16_t u) -> quint32 { return u >= 0xE000 ? u - 0x800u : u >= 0xD800 ? u + 0x2000u : u; };
        return fix(x) < fix(y);
    }
    return a.size() < b.size();
}

// Tells build() that what follows a village name is only the tail of a road name (街1段 after 新村)
// and not a name that can stand alone.
bool isRoadEnd(QChar c)
{
    return c == u'路' || c == u'街' || c == u'巷' || c == u'段' || c == u'弄' || c == u'道';
}

constexpr quint64 kFnvOffset = 14695981039346656037ull;
constexpr quint64 kFnvPrime = 1099511628211ull;

// FNV-1a taken over UTF-16 units instead of bytes. It works strictly from left to right, so the
// hash of a prefix can be extended by one character; longestRoad() relies on that and repeats this
// very step.
quint64 mix(quint64 h, QStringView s)
{
    for (QChar c : s)
        h = (h ^ c.unicode()) * kFnvPrime;
    return h;
}

// The 0x1F step between the two parts gives 'ab', 'c' another sequence than 'a', 'bc'. Whoever
// fills a slot table and whoever looks in it must mix the parts in the same way.
quint64 mix(quint64 h, QStringView a, QStringView b)
{
    return mix((mix(h, a) ^ 0x1F) * kFnvPrime, b);
}

// A true hash of 0 is moved to 1. It may then meet another key's hash, which costs one more text
// comparison and gives no wrong match.
quint64 slotHash(quint64 h)
{
    return h ? h : 1; // 0 marks a free slot
}

// Starts the hash of a key with its kind and district, so one slot table serves all districts. The
// district goes in as two halves of 16 bits: 70000 is mixed as 4464 and then 1.
quint64 keySeed(bool village, qint32 district)
{
    quint64 h = kFnvOffset;
    for (quint32 part : {quint32(village ? 2 : 1), quint32(district) & 0xFFFF, quint32(district) >> 16})
        h = (h ^ part) * kFnvPrime;
    return h;
}

// The first two characters of a key (one and a mark for a key of one).
quint64 startHash(quint64 seed, QChar a, QChar b)
{
    return slotHash(((seed ^ 0x5354) * kFnvPrime ^ a.unicode()) * kFnvPrime ^ b.unicode());
}

// What identifies the contents of a database file (and its write-ahead log).
struct FileStamp {
    QString path;
    // A size of -1 means that the file is not there. A database without a write-ahead log thus has
    // walSize -1, and the stamp changes as soon as a log appears.
    qint64 size = -1, mtime = 0, inode = 0, walSize = -1, walMtime = 0;
    bool operator==(const FileStamp &) const = default;
};

// On Unix the time is taken in nanoseconds and the inode is added, so a file replaced by another
// of equal size and time still gets a new stamp. When stat fails only the size is set; the other
// values stay as the caller initialised them.
void statFile(const QString &path, qint64 &size, qint64 &mtime, qint64 *inode)
{
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        size = -1;
        return;
    }
    size = qint64(st.st_size);
    mtime = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (inode)
        *inode = qint64(st.st_ino);
#else
    const QFileInfo fi(path);
    size = fi.exists() ? fi.size() : -1;
    mtime = fi.lastModified().toMSecsSinceEpoch();
    Q_UNUSED(inode);
#endif
}

FileStamp stampOf(const QString &path)
{
    FileStamp s;
    s.path = QFileInfo(path).absoluteFilePath();
    statFile(path, s.size, s.mtime, &s.inode);
    // Changes committed in write-ahead mode can sit in the log while the main file stays as it
    // was, so the log needs a size and a time of its own in the stamp.
    statFile(path + QStringLiteral("-wal"), s.walSize, s.walMtime, nullptr);
    return s;
}

} // namespace

// Takes the smallest power of two, 16 or more, that is at least twice the number of entries: 1000
// entries give 2048 slots and the mask 2047. It drops whatever the table held, so it belongs
// before the first insert.
void ZipIndex::HashSlots::reserve(size_t entries)
{
    size_t n = 16;
    while (n < entries * 2)
        n *= 2;
    m_hashes.assign(n, 0);
    m_entries.assign(n, -1);
    m_mask = n - 1;
    m_used = 0;
}

void ZipIndex::HashSlots::insert(quint64 hash, qint32 entry)
{
    // Keeps at least half of the slots free, which holds probe runs short and guarantees that the
    // loop in place() finds an end. It also covers a table that was not reserved: with no slots at
    // all it starts with 32.
    if ((m_used + 1) * 2 > m_hashes.size()) {
        // grow: twice the slots, every entry placed anew
        const std::vector<quint64> hashes = std::move(m_hashes);
        const std::vector<qint32> entries = std::move(m_entries);
        // reserve() doubles its argument, so passing the old slot count gives twice the slots. It
        // also sets the count of used slots to 0, hence the counting in the loop below.
        reserve(std::max<size_t>(hashes.size(), 16));
        for (size_t i = 0; i < hashes.size(); ++i) {
            if (hashes[i] != 0) {
                place(hashes[i], entries[i]);
                ++m_used;
            }
        }
    }
    place(hash, entry);
    ++m_used;
}

// Linear probing: the entry goes into the first free slot at or after its home slot, wrapping
// round at the end. Equal hashes are not merged, so one hash can lead to several entries. There
// must be a free slot, which insert() sees to.
void ZipIndex::HashSlots::place(quint64 hash, qint32 entry)
{
    size_t i = size_t(hash) & m_mask;
    while (m_hashes[i] != 0)
        i = (i + 1) & m_mask;
    m_hashes[i] = hash;
    m_entries[i] = entry;
}

// Most keys are the end of a road's own key from an offset on and need no text of their own; only
// respelled ones have an entry in m_keyTexts. The view points into the index, so road keys must
// not change once keys have been added.
QStringView ZipIndex::keyText(const KeyEntry &e) const
{
    if (e.text >= 0)
        return m_keyTexts[size_t(e.text)];
    return QStringView(m_roads[size_t(e.road)].key).mid(e.offset);
}

// Files one name under which a road can be found. With a null text the name is the road's key from
// the offset on, otherwise it is the given text. The road's exact flag is copied here, so it must
// be settled before the first call.
void ZipIndex::addKey(bool village, qint32 district, qint32 road, qint32 offset, const QString &text)
{
    KeyEntry e;
    // Names without their village are tagged with a negative district: 0 becomes -1 and 5 becomes
    // -6. The shift by one keeps district 0 distinct from its own tag.
    e.district = village ? -1 - district : district;
    e.road = road;
    e.offset = offset;
    e.exact = m_roads[size_t(road)].exact;
    if (!text.isNull()) {
        e.text = qint32(m_keyTexts.size());
        m_keyTexts.push_back(text);
    }
    const QStringView key = keyText(e);
    m_keys.push_back(e);
    const quint64 seed = keySeed(village, district);
    m_keySlots.insert(slotHash(mix(seed, key)), qint32(m_keys.size() - 1));
    if (!key.isEmpty()) {
        const quint64 start = startHash(seed, key[0], key.size() > 1 ? key[1] : QChar(0xFFFF));
        // Only the presence of a start matters, so it is entered once, with a dummy entry number,
        // however many keys share it.
        bool known = false;
        m_startSlots.forEach(start, [&](qint32) { known = true; });
        if (!known)
            m_startSlots.insert(start, 0);
    }
    m_longestKey = std::max(m_longestKey, key.size());
}

// A quick refusal for texts that no key can begin. A hash collision may let a wrong text through,
// which the later comparison sorts out, but a text that does begin with a key is not refused.
bool ZipIndex::mayBegin(bool villageFree, qint32 district, QStringView text) const
{
    if (text.isEmpty())
        return false;
    const quint64 seed = keySeed(villageFree, district);
    bool found = false;
    auto probe = [&](QChar a, QChar b) {
        m_startSlots.forEach(startHash(seed, a, b), [&](qint32) { found = true; });
    };
    const QChar a = text[0], b = text.size() > 1 ? text[1] : QChar(0xFFFF);
    // Keys kept as written are met by the text's own characters, and folded keys by the folded
    // ones tried below. Both are also tried with the mark, since a key of one character may be
    // followed by anything in the text.
    probe(a, b);
    probe(a, QChar(0xFFFF));
    const QChar fa = foldVariant(a), fb = foldVariant(b);
    if (!found && (fa != a || fb != b)) {
        probe(fa, fb);
        probe(fa, QChar(0xFFFF));
    }
    return found;
}

// Tries every prefix of the text up to the longest key in one pass, extending the hash by a
// character each time instead of hashing each prefix anew. A later hit replaces an earlier one, so
// the longest name wins, with all the roads that bear it. No hit leaves the result as constructed.
ZipIndex::RoadMatch ZipIndex::longestRoad(qint32 district, QStringView text, bool villageFree) const
{
    RoadMatch best;
    if (!mayBegin(villageFree, district, text))
        return best; // no key of the district begins so
    const qint32 tagged = villageFree ? -1 - district : district;
    // Keys are folded (脚 as 腳), except those of roads whose names fold to
    // one another, which match only as written: two hashes where the text
    // has a variant character.
    quint64 h = keySeed(villageFree, district), written = h;
    bool folds = false;
    const qsizetype n = std::min(text.size(), m_longestKey);
    for (qsizetype i = 0; i < n; ++i) {
        // From the first variant character on, the two hashes differ and the second lookup is
        // needed; before that they are equal and one lookup finds both kinds of key.
        const QChar c = text[i], f = foldVariant(c);
        folds = folds || f != c;
        h = (h ^ f.unicode()) * kFnvPrime;
        written = (written ^ c.unicode()) * kFnvPrime;
        // a key never ends inside a number
        if (char16_t(c.unicode() - u'0') < 10 && i + 1 < text.size() && char16_t(text[i + 1].unicode() - u'0') < 10)
            continue;
        // A road can be reached through several keys, so it is added once per prefix. District and
        // text are checked too, because the slots compare nothing but the hash.
        Roads roads;
        const QStringView start = text.left(i + 1);
        auto consider = [&](qint32 k) {
            const KeyEntry &e = m_keys[size_t(k)];
            if (e.district == tagged && !roads.contains(e.road) && keyIs(keyText(e), start, e.exact, folds))
                roads.append(e.road);
        };
        m_keySlots.forEach(slotHash(h), consider);
        if (folds)
            m_keySlots.forEach(slotHash(written), consider);
        if (!roads.isEmpty()) {
            best.length = i + 1;
            best.roads = roads;
        }
    }
    return best;
}

// The whole-name counterpart of longestRoad(): the key must match in full length, and names
// without their village are left out. An empty key or one longer than the longest known gives an
// empty list.
ZipIndex::Roads ZipIndex::roadsKeyed(qint32 district, QStringView key) const
{
    Roads roads;
    if (key.size() > m_longestKey || !mayBegin(false, district, key))
        return roads;
    // With variant characters the key is looked up twice, first folded for the ordinary roads and
    // then as written for the exact ones.
    const bool folds = hasVariants(key);
    auto consider = [&](qint32 k) {
        const KeyEntry &e = m_keys[size_t(k)];
        if (e.district == district && !roads.contains(e.road) && keyText(e).size() == key.size()
            && keyIs(keyText(e), key, e.exact, folds))
            roads.append(e.road);
    };
    m_keySlots.forEach(slotHash(mix(keySeed(false, district), folds ? QStringView(foldVariants(key)) : key)), consider);
    if (folds)
        m_keySlots.forEach(slotHash(mix(keySeed(false, district), key)), consider);
    return roads;
}

namespace {

// The folder set by setCacheFolder(). While it is empty, cacheFileOf() falls back to the user's
// general cache folder.
QString &cacheFolderSet()
{
    static QString folder;
    return folder;
}

constexpr quint32 kCacheMagic = 0x5A495831; // "ZIX1"
// Checked on reading along with the magic number; a file with another value is passed over and the
// tables are read from the database.
constexpr quint32 kCacheFormat = 1;
constexpr int kCacheFilesKept = 3;

// What a cache file must have been written from: the database file's
// contents (its stamp) and this very program.
QByteArray cacheSource(const FileStamp &s)
{
    QByteArray b;
    QDataStream out(&b, QIODevice::WriteOnly);
    out << s.path << s.size << s.mtime << s.inode << s.walSize << s.walMtime;
    if (QCoreApplication::instance()) {
        qint64 size = -1, mtime = 0, inode = 0;
        statFile(QCoreApplication::applicationFilePath(), size, mtime, &inode);
        out << QCoreApplication::applicationFilePath() << size << mtime << inode;
    }
    return b;
}

// The cache file of a database, empty when it gets none.
QString cacheFileOf(const FileStamp &s)
{
    // Without an application object the program's own stamp cannot be taken, and a size below 0
    // means there is no database file to describe.
    if (!QCoreApplication::instance() || s.size < 0)
        return {};
    QString folder = cacheFolderSet();
    if (folder.isEmpty()) {
        // a scratch database (tests, zip accuracy) is not worth a cache file
        if (s.path.startsWith(QDir(QDir::tempPath()).absolutePath() + u'/'))
            return {};
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (base.isEmpty())
            return {};
        folder = QDir(base).filePath(QStringLiteral("veldrin"));
    }
    // The name depends on the path alone, so a changed database overwrites its own cache file
    // instead of leaving one for each state. Two paths that met in these 16 hex digits would still
    // be told apart by the full path inside the file.
    const QByteArray id = QCryptographicHash::hash(s.path.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QDir(folder).filePath(QStringLiteral("zip-%1.idx").arg(QString::fromLatin1(id)));
}

// A quick sum over the payload, against a file damaged on the disk.
quint64 payloadSum(const QByteArray &b)
{
    // The length goes in first, then whole words of 8 bytes, then the rest byte by byte: 20 bytes
    // are two words and four single bytes.
    quint64 h = kFnvOffset ^ quint64(b.size());
    const qsizetype words = b.size() / 8;
    const char *p = b.constData();
    for (qsizetype i = 0; i < words; ++i) {
        quint64 w;
        // Copied instead of read through a cast pointer, since the bytes need not be aligned for a
        // 64-bit read.
        std::memcpy(&w, p + i * 8, 8);
        h = (h ^ w) * kFnvPrime;
        // Multiplication carries changes only towards the higher bits; this brings them back down,
        // so that damage in the top bits of a word reaches the whole sum.
        h ^= h >> 29;
    }
    for (qsizetype i = words * 8; i < b.size(); ++i)
        h = (h ^ quint8(p[i])) * kFnvPrime;
    return h;
}

// Cache files being written while the lookups go on; the process waits for
// them before it ends.
class CacheWrites {
public:
    // A std::thread destroyed while still joinable ends the program, so the join must come before
    // the vector goes.
    ~CacheWrites() { wait(); }
    void start(std::function<void()> job)
    {
        std::lock_guard lock(m_mutex);
        m_threads.emplace_back(std::move(job));
    }
    void wait()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            // The threads are taken out under the lock and joined outside it, so start() is not
            // held up by a running write. A job started meanwhile lands in the emptied vector and
            // is left for the next wait().
            threads.swap(m_threads);
        }
        for (std::thread &t : threads)
            t.join();
    }

private:
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

// A function-local static: it is made at the first write, and its destructor at the end of the
// process does the waiting.
CacheWrites &cacheWrites()
{
    static CacheWrites writes;
    return writes;
}

} // namespace

// Applies to cache files looked for from now on; an index that of() already shares stays in use.
// An empty folder brings the default back.
void ZipIndex::setCacheFolder(const QString &folder)
{
    cacheFolderSet() = folder;
}

// Returns a built index from the cache file if that file fits the present stamp, otherwise from
// the tables, and then leaves a new cache file. Databases in memory, and those that get no cache
// file, are simply read on the caller's connection.
std::shared_ptr<const ZipIndex> ZipIndex::readCached(const Database &db)
{
    const QString path = db.path();
    if (path.isEmpty() || path == QLatin1String(":memory:"))
        return read(db);
    // Taken before anything is read, so a change during the read shows up in the comparison
    // further down.
    const FileStamp stamp = stampOf(path);
    const QString file = cacheFileOf(stamp);
    if (file.isEmpty())
        return read(db);
    const QByteArray source = cacheSource(stamp);
    auto index = std::make_shared<ZipIndex>();
    {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            QDataStream in(&f);
            quint32 magic = 0, format = 0;
            QByteArray written, payload;
            quint64 sum = 0;
            in >> magic >> format >> written >> sum >> payload;
            if (in.status() == QDataStream::Ok && magic == kCacheMagic && format == kCacheFormat && written == source
                && payloadSum(payload) == sum) {
                // The sum has been checked over the raw bytes by now, so restore() does not see a
                // payload damaged on the disk. It can still refuse, and then the tables are read.
                QDataStream data(payload);
                if (index->restore(data)) {
                    index->build();
                    return index;
                }
            }
            // A restore() that stopped halfway may have left data behind, and readTables() appends
            // to what is there, so it gets a fresh object.
            index = std::make_shared<ZipIndex>();
        }
    }
    // Read on a connection of its own, opened after the file was looked at:
    // one opened before the file was replaced would still read the replaced
    // contents. Cached only when the file stayed the same meanwhile.
    index->readTables(Database::open(path, Database::Mode::ReadOnly));
    if (stampOf(path) == stamp) {
        QByteArray payload;
        {
            QDataStream data(&payload, QIODevice::WriteOnly);
            // Saved before build() on purpose: build() rewrites road keys and adds derived tables,
            // and the reading side runs it again after restore(). Saving a built index would have
            // that work done twice.
            index->save(data);
        }
        // written beside the work, whole or not at all; one that cannot be
        // written is no failure
        cacheWrites().start([file, source, payload = std::move(payload)] {
            const QString folder = QFileInfo(file).absolutePath();
            // The work on the disk is done in the job's own thread, which holds copies of all it
            // needs and does not touch the index.
            if (!createOwnerOnlyFolder(folder))
                return;
            QSaveFile out(file);
            if (out.open(QIODevice::WriteOnly)) {
                QDataStream o(&out);
                // The order must be that of the reading side above: magic number, format, source,
                // sum, payload.
                o << kCacheMagic << kCacheFormat << source << payloadSum(payload) << payload;
                if (o.status() == QDataStream::Ok && out.commit())
                    makeOwnerOnlyFile(file);
            }
            // the newest few are kept
            const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("zip-*.idx")}, QDir::Files, QDir::Time);
            for (qsizetype i = kCacheFilesKept; i < files.size(); ++i)
                QFile::remove(files[i].absoluteFilePath());
        });
    }
    index->build();
    return index;
}

void ZipIndex::waitForCacheFiles()
{
    cacheWrites().wait();
}

// Callers that ask for the same unchanged file share one index. An entry is found by the whole
// stamp, so a changed database or log leads to a new index while the holders of the old one keep
// theirs. Databases in memory have no stamp and are read anew on each call.
std::shared_ptr<const ZipIndex> ZipIndex::of(const Database &db)
{
    const QString path = db.path();
    if (path.isEmpty() || path == QLatin1String(":memory:"))
        return read(db);
    static std::mutex mutex;
    // Weak pointers, so that the list does not keep old indexes alive; expired entries are swept
    // out at the next call.
    static std::vector<std::pair<FileStamp, std::weak_ptr<const ZipIndex>>> cache;
    // The last one read stays, so that short-lived lookups of one file share
    // it; it is left to the end of the process, not taken apart at exit.
    static auto *recent = new std::shared_ptr<const ZipIndex>;
    const FileStamp stamp = stampOf(path);
    {
        std::lock_guard lock(mutex);
        std::erase_if(cache, [](const auto &e) { return e.second.expired(); });
        for (const auto &[s, weak] : cache) {
            if (s == stamp) {
                if (auto index = weak.lock())
                    return index;
            }
        }
    }
    // Read without holding the mutex, so a long read does not stop callers who want another file.
    // Two threads that miss at the same time each read the file and each add an entry; both
    // indexes are valid and the first in the list serves later calls.
    auto index = readCached(db);
    std::lock_guard lock(mutex);
    cache.emplace_back(stamp, index);
    *recent = index;
    return index;
}

namespace {

DbError queryError(const QSqlQuery &q, const Database &db)
{
    return DbError(QStringLiteral("郵遞區號資料庫無法查詢"), q.lastError().text(), db.path());
}

// The rows of RALL1 with rowids in [from, to], in table order, their numbers
// packed by the query (two 32-bit columns to one integer); codes and roads
// numbered as they first come (Row::zip, Row::road).
struct RawRows {
    struct Place {
        QString city, area, area1, road;
    };
    // The numbers in these rows count within this one part only. Two parts read side by side both
    // start at 0, and readTables() maps them to common numbers.
    std::vector<ZipIndex::Row> rows;
    std::vector<QString> codes;
    std::vector<Place> roads;
    std::vector<ZipIndex::Limits> limits;
};

// The limits of a scope text that its rule rows cannot say (5號 4樓以下,
// 159之11巷單全, the lane or alley of a house with sub-numbers: 174巷連
// 1之18號以下, 174巷27弄1之3號), else false.
bool limitsOfScope(const QString &scope, ZipIndex::Limits &f)
{
    const DeliveryScope d = parseDeliveryScope(scope);
    if (d.kind == DeliveryScope::Kind::Unparsed)
        return false;
    f.lo = d.floorLo;
    f.hi = d.floorHi;
    f.lane = d.lane;
    f.alley = d.alley;
    if (d.laneMain > 0)
        f.laneSide = d.parity == DeliveryScope::Parity::Odd ? 1 : d.parity == DeliveryScope::Parity::Even ? 2 : 0;
    return d.hasFloors() || f.laneSide != 0 || d.lane > 0;
}

// Reads one range of rowids, both ends included. Without the SCOOP column the query returns null
// in its place, so the column numbers below hold in both cases.
RawRows readRows(const Database &db, qint64 from, qint64 to, bool withScope)
{
    RawRows out;
    QSqlQuery q(db.handle());
    q.setForwardOnly(true);
    // Texts come as their UTF-8 bytes (no conversion per row by the driver)
    // and are decoded only where they change from the row before.
    if (!q.prepare(QStringLiteral("select rowid, cast(ZIPCODE as blob), cast(CITY as blob), cast(AREA as blob), "
                                  "cast(AREA1 as blob), cast(ROAD as blob), unicode(CMP_LABLE), "
                                  "(coalesce(NO_BGN, 0) << 32) + (coalesce(NO_END, 0) & 4294967295), "
                                  "(coalesce(NO_BGN1, 0) << 32) + (coalesce(NO_END1, 0) & 4294967295), "
                                  "(coalesce(LANE, 0) << 32) + (coalesce(LANE1, 0) & 4294967295), "
                                  "(coalesce(ALLEY, 0) << 32) + (coalesce(ALLEY1, 0) & 4294967295), "
                                  "coalesce(EVEN, 0), %1 from RALL1 where rowid between ? and ? order by rowid")
                       .arg(withScope ? QStringLiteral("case when instr(SCOOP, '樓') > 0 or (instr(SCOOP, '之') > 0 "
                                                       "and instr(SCOOP, '巷') > instr(SCOOP, '之')) "
                                                       "or (CMP_LABLE = 'e' and LANE > 0) then SCOOP end")
                                      : QStringLiteral("null"))))
        throw queryError(q, db);
    q.bindValue(0, from);
    q.bindValue(1, to);
    if (!q.exec())
        throw queryError(q, db);
    QHash<QString, qint32> codes;
    QHash<QString, qint32> roads;
    // Takes the packed pairs apart. NO_BGN 5 and NO_END 9 come as 5 * 4294967296 + 9 = 21474836489
    // and give 5 and 9 again. The query masks the second number to 32 bits, so a negative one
    // cannot disturb the first: -1 travels as 4294967295 and returns as -1.
    auto high = [](qint64 v) { return qint32(quint32(quint64(v) >> 32)); };
    auto low = [](qint64 v) { return qint32(quint32(quint64(v) & 0xFFFFFFFFu)); };
    QByteArray lastCode, lastCity, lastArea, lastArea1, lastRoad;
    // -1 stands for no row seen yet. The remembered bytes alone could not tell this, since an
    // empty value in the first row would equal their initial state.
    qint32 codeId = -1, roadId = -1;
    QString lastScope;
    qint16 limitsId = -1;
    while (q.next()) {
        ZipIndex::Row r;
        r.rowid = q.value(0).toLongLong();
        const QByteArray code = q.value(1).toByteArray();
        // Neighbouring rows with equal bytes skip both the decoding and the hash lookup. A code
        // that comes back later is found in the hash and keeps its first number.
        if (codeId < 0 || code != lastCode) {
            const QString text = QString::fromUtf8(code);
            auto it = codes.constFind(text);
            if (it == codes.cend()) {
                it = codes.insert(text, qint32(out.codes.size()));
                out.codes.push_back(text);
            }
            codeId = *it;
            lastCode = code;
        }
        r.zip = codeId;
        const QByteArray city = q.value(2).toByteArray(), area = q.value(3).toByteArray();
        const QByteArray area1 = q.value(4).toByteArray(), road = q.value(5).toByteArray();
        if (roadId < 0 || road != lastRoad || area != lastArea || city != lastCity || area1 != lastArea1) {
            RawRows::Place place{QString::fromUtf8(city), QString::fromUtf8(area), QString::fromUtf8(area1),
                                 QString::fromUtf8(road)};
            // AREA1 is not part of the key: rows that differ in it alone belong to one road, which
            // keeps the AREA1 it came with first.
            const QString key = joined(joined(place.city, place.area), place.road);
            auto it = roads.constFind(key);
            if (it == roads.cend()) {
                it = roads.insert(key, qint32(out.roads.size()));
                out.roads.push_back(std::move(place));
            }
            roadId = *it;
            lastCity = city;
            lastArea = area;
            lastArea1 = area1;
            lastRoad = road;
        }
        r.road = roadId;
        // A missing label stays a null character.
        const QVariant label = q.value(6);
        r.label = label.isNull() ? QChar() : QChar(char16_t(label.toInt() & 0xFFFF));
        const qint64 no = q.value(7).toLongLong(), no1 = q.value(8).toLongLong();
        const qint64 lane = q.value(9).toLongLong(), alley = q.value(10).toLongLong();
        r.NO_BGN = high(no);
        r.NO_END = low(no);
        r.NO_BGN1 = high(no1);
        r.NO_END1 = low(no1);
        r.LANE = high(lane);
        r.LANE1 = low(lane);
        r.ALLEY = high(alley);
        r.ALLEY1 = low(alley);
        r.EVEN = q.value(11).toInt();
        // the few scopes limited to floors (5號 4樓以下) or to a side of a
        // sub-numbered lane keep what their rules cannot say
        if (const QVariant scope = q.value(12); !scope.isNull()) {
            const QString text = scope.toString();
            // Equal scopes in a row are parsed once and share one limits entry.
            if (text != lastScope) {
                lastScope = text;
                ZipIndex::Limits f;
                limitsId = -1;
                // Row::limits has 16 bits, so after 32767 entries a further scope gets -1, the
                // mark for no limits.
                if (limitsOfScope(text, f) && out.limits.size() < size_t(std::numeric_limits<qint16>::max())) {
                    limitsId = qint16(out.limits.size());
                    out.limits.push_back(f);
                }
            }
            r.limits = limitsId;
        }
        out.rows.push_back(r);
    }
    return out;
}

} // namespace

// The plain way without a cache file: one read on the given connection, then the derived tables.
std::shared_ptr<const ZipIndex> ZipIndex::read(const Database &db)
{
    auto index = std::make_shared<ZipIndex>();
    index->readTables(db);
    index->build();
    return index;
}

// Fills the tables that save() writes: rows in table order, codes, districts, roads, and the rows
// sorted by road and by (AREA1, ROAD). It appends to the members and so expects a new object. A
// failed query is thrown as DbError, from either thread.
void ZipIndex::readTables(const Database &db)
{
    ZipIndex &x = *this;

    // The rows are read in two halves: the first in a second thread on a
    // connection of its own, the second on this one.
    const QVariant top = db.scalar(QStringLiteral("select max(rowid) from RALL1"));
    // An empty table has no highest rowid; 0 then leads to a single read that finds nothing.
    const qint64 last = top.isNull() ? 0 : top.toLongLong();
    // this thread also puts the halves together: it reads the smaller one
    const qint64 middle = last * 3 / 5;
    const QString path = db.path();
    // A second connection needs a real file, as a database in memory exists only on its own
    // connection. Up to a highest rowid of 20000 the table is read here in one go.
    const bool ownFile = !path.isEmpty() && path != QLatin1String(":memory:") && QFileInfo(path).isFile()
        && last > 20000;
    const bool withScope = db.hasColumn(QStringLiteral("RALL1"), QStringLiteral("SCOOP"));
    RawRows first, second;
    std::exception_ptr failed;
    std::thread reader;
    if (ownFile) {
        reader = std::thread([&] {
            try {
                const Database own = Database::open(path, Database::Mode::ReadOnly);
                first = readRows(own, std::numeric_limits<qint64>::min(), middle, withScope);
            } catch (...) {
                // An exception that left the thread function would end the program, so it is
                // carried over and thrown again after the join.
                failed = std::current_exception();
            }
        });
    }
    // If the read on this thread throws, the reader still writes to first and failed. Declared
    // after them and after the thread, this object is destroyed before them and waits.
    struct Joiner {
        std::thread &t;
        ~Joiner()
        {
            if (t.joinable())
                t.join();
        }
    } joiner{reader};
    second = readRows(db, ownFile ? middle + 1 : std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                      withScope);
    // Only after the join may first and failed be looked at here.
    if (reader.joinable())
        reader.join();
    if (failed)
        std::rethrow_exception(failed);
    // With a single read everything lies in second; the swap puts it where the merge below starts.
    if (!ownFile)
        std::swap(first, second);

    // Both halves into one: codes, districts and roads numbered anew, rows in table order.
    x.m_rows.reserve(first.rows.size() + second.rows.size());
    QHash<QString, qint32> codeIds;
    for (RawRows *part : {&first, &second}) {
        // Translation from the numbers of this part to the common ones: codeOf[i] is the place in
        // m_codes of the part's code i.
        std::vector<qint32> codeOf(part->codes.size()), roadOf(part->roads.size());
        for (size_t i = 0; i < part->codes.size(); ++i) {
            auto it = codeIds.constFind(part->codes[i]);
            if (it == codeIds.cend()) {
                it = codeIds.insert(part->codes[i], qint32(x.m_codes.size()));
                x.m_codes.push_back(part->codes[i]);
            }
            codeOf[i] = *it;
        }
        qint32 districtId = -1;
        for (size_t i = 0; i < part->roads.size(); ++i) {
            RawRows::Place &p = part->roads[i];
            // Roads of one district tend to follow one another; while city and area stay the same,
            // the joined key need not be made.
            if (districtId < 0 || x.m_districts[size_t(districtId)].city != p.city
                || x.m_districts[size_t(districtId)].area != p.area) {
                const QString dkey = joined(p.city, p.area);
                auto d = x.m_districtOf.constFind(dkey);
                if (d == x.m_districtOf.cend()) {
                    d = x.m_districtOf.insert(dkey, qint32(x.m_districts.size()));
                    // AREA1 comes from the first road met in the district and then serves for the
                    // whole district. The -1 says that no first row is known yet.
                    x.m_districts.push_back({p.city, p.area, p.area1, QString(), -1});
                }
                districtId = *d;
            }
            // byCityAreaRoad() must compute exactly this hash, the 0x1F between area and road
            // included.
            const quint64 h = slotHash(mix(mix(kFnvOffset, p.city, p.area) ^ 0x1F, p.road));
            qint32 roadId = -1;
            x.m_roadSlots.forEach(h, [&](qint32 e) {
                if (roadId < 0 && x.m_roads[size_t(e)].district == districtId && x.m_roads[size_t(e)].stored == p.road)
                    roadId = e;
            });
            if (roadId < 0) {
                roadId = qint32(x.m_roads.size());
                Road r;
                r.district = districtId;
                // The table's own spelling is kept for exact lookups, and the key made from it
                // serves the search in written addresses. The hash above had to be computed before
                // the text is moved away.
                r.stored = std::move(p.road);
                r.key = roadKey(r.stored);
                x.m_roads.push_back(std::move(r));
                x.m_roadSlots.insert(h, roadId);
            }
            roadOf[i] = roadId;
        }
        // Limits of the second part move up by the number already there: after 12 from the first
        // part, its entry 3 becomes 15. A number that no longer fits 16 bits becomes -1.
        const size_t limitsFrom = x.m_limits.size();
        x.m_limits.insert(x.m_limits.end(), part->limits.begin(), part->limits.end());
        for (Row &r : part->rows) {
            r.zip = codeOf[size_t(r.zip)];
            r.road = roadOf[size_t(r.road)];
            if (r.limits >= 0) {
                const size_t f = limitsFrom + size_t(r.limits);
                r.limits = f < size_t(std::numeric_limits<qint16>::max()) ? qint16(f) : qint16(-1);
            }
            x.m_rows.push_back(r);
        }
        part->rows = {};
    }
    // every road its rows, in table order
    for (const Row &r : x.m_rows)
        ++x.m_roads[size_t(r.road)].count;
    // A counting sort: with 3, 2 and 4 rows the roads start at 0, 3 and 5. The count is set back
    // to 0 and grows again as the place to write to, so it ends at its old value. Rows are visited
    // in ascending order, which keeps table order within each road.
    qint32 at = 0;
    for (Road &rd : x.m_roads) {
        rd.first = at;
        at += rd.count;
        rd.count = 0;
    }
    x.m_roadRows.resize(x.m_rows.size());
    for (qint32 i = 0; i < qint32(x.m_rows.size()); ++i) {
        Road &rd = x.m_roads[size_t(x.m_rows[size_t(i)].road)];
        x.m_roadRows[size_t(rd.first + rd.count++)] = i;
    }

    // (AREA1, ROAD) groups: the roads of one name in one township, their rows in table order
    x.m_groupSlots.reserve(x.m_roads.size());
    // The roads of each group, by group number. The slots hold the same number, and m_groups is
    // filled in this order afterwards, so it is valid for both.
    std::vector<std::vector<qint32>> groupRoads;
    for (qint32 r = 0; r < qint32(x.m_roads.size()); ++r) {
        const Road &rd = x.m_roads[size_t(r)];
        const QString &a1 = x.m_districts[size_t(rd.district)].area1;
        const quint64 g = slotHash(mix(kFnvOffset, a1, rd.stored));
        qint32 group = -1;
        x.m_groupSlots.forEach(g, [&](qint32 e) {
            // One road is enough to compare with, as all roads of a group share AREA1 and ROAD.
            const Road &other = x.m_roads[size_t(groupRoads[size_t(e)].front())];
            if (group < 0 && other.stored == rd.stored && x.m_districts[size_t(other.district)].area1 == a1)
                group = e;
        });
        if (group < 0) {
            group = qint32(groupRoads.size());
            groupRoads.emplace_back();
            x.m_groupSlots.insert(g, group);
        }
        groupRoads[size_t(group)].push_back(r);
    }
    x.m_groupRows.reserve(x.m_rows.size());
    x.m_groups.reserve(groupRoads.size());
    for (const std::vector<qint32> &roads : groupRoads) {
        Group g;
        g.first = qint32(x.m_groupRows.size());
        for (qint32 r : roads) {
            const Road &rd = x.m_roads[size_t(r)];
            for (qint32 i = rd.first; i < rd.first + rd.count; ++i)
                x.m_groupRows.push_back(x.m_roadRows[size_t(i)]);
        }
        g.count = qint32(x.m_groupRows.size()) - g.first;
        // The rows of one road are ascending already; those of several follow road by road and
        // must be merged. The group is the last one appended, so the sort runs to the end of the
        // vector.
        if (roads.size() > 1) // rows are numbered in table order
            std::sort(x.m_groupRows.begin() + g.first, x.m_groupRows.end());
        x.m_groups.push_back(g);
    }

    // the first row by ROAD, then table order, per township and per district
    auto earlier = [&](qint32 a, qint32 b) {
        // Compared in the order SQLite gives to ROAD, with the rowid to decide between equal
        // names, so the result matches a query ordered by ROAD and rowid.
        const QString &ra = x.m_roads[size_t(x.m_rows[size_t(a)].road)].stored;
        const QString &rb = x.m_roads[size_t(x.m_rows[size_t(b)].road)].stored;
        if (ra != rb)
            return codePointLess(ra, rb);
        return x.m_rows[size_t(a)].rowid < x.m_rows[size_t(b)].rowid;
    };
    for (const Road &rd : x.m_roads) {
        if (rd.count == 0)
            continue;
        // The earliest row of a road stands at its start, so one row per road is enough to find
        // the first of a district or of an AREA1.
        const qint32 first = x.m_roadRows[size_t(rd.first)];
        District &d = x.m_districts[size_t(rd.district)];
        if (d.firstRow < 0 || earlier(first, d.firstRow))
            d.firstRow = first;
        auto f = x.m_firstByArea1.find(d.area1);
        if (f == x.m_firstByArea1.end())
            x.m_firstByArea1.insert(d.area1, first);
        else if (earlier(first, *f))
            *f = first;
    }
    // Must come before the district list is read: districts added from there have no row and take
    // their three digits from the list.
    for (District &d : x.m_districts) {
        if (d.firstRow >= 0)
            d.threeDigit = x.code(x.m_rows[size_t(d.firstRow)]).left(3);
    }

    // The district list: codes, and districts that have no road in RALL1.
    if (db.tableExists(QStringLiteral("Area"))) {
        QSqlQuery a(db.handle());
        a.setForwardOnly(true);
        if (!a.exec(QStringLiteral("select ZIPCODE, CITY, AREA from Area")))
            throw queryError(a, db);
        while (a.next()) {
            const QString zip = a.value(0).toString().trimmed();
            const QString c = a.value(1).toString().trimmed();
            const QString ar = a.value(2).toString().trimmed();
            // Noted before the district is checked, so codes of districts that are already known
            // count too.
            if (zip.size() >= 3)
                x.m_districtCodes.insert(zip.left(3));
            // A district with roads in RALL1 keeps its entry; the list adds only those that are
            // still unknown.
            if (c.isEmpty() || ar.isEmpty() || x.m_districtOf.contains(joined(c, ar)))
                continue;
            x.m_districtOf.insert(joined(c, ar), qint32(x.m_districts.size()));
            District nd;
            nd.city = c;
            nd.area = ar;
            // A township ending in 鎮, 鄉 or 市 is its own AREA1; for others, such as a 區, the city
            // takes that place.
            nd.area1 = (ar.endsWith(u'鎮') || ar.endsWith(u'鄉') || ar.endsWith(u'市')) ? ar : c;
            nd.threeDigit = zip.left(3);
            x.m_districts.push_back(std::move(nd));
        }
    }
}

// Derives the tables for names and the road keys from what readTables() or restore() left. It is
// to run once on an index: it folds road keys in place and adds to the name tables, and the keys
// filed at the end refer to the folded ones.
void ZipIndex::build()
{
    for (qint32 d = 0; d < qint32(m_districts.size()); ++d) {
        const District &dist = m_districts[size_t(d)];
        const QString name = folded(dist.area);
        m_districtsNamed[name].push_back(d);
        // The short form needs a name of three characters or more: 中正區 is also found as 中正, while
        // 東區 gets no stem, since 東 alone would match far too much.
        if (name.size() >= 3 && (name.endsWith(u'區') || name.endsWith(u'鄉') || name.endsWith(u'鎮') || name.endsWith(u'市')))
            m_districtsByStem[name.chopped(1)].push_back(d);
        std::vector<qint32> &ofCity = m_districtsOfCity[dist.city];
        if (ofCity.empty()) {
            // the city's own names
            const QString full = folded(dist.city);
            auto add = [this](const QString &written, const QString &city) {
                // One name can stand for several cities: 新竹市 and 新竹縣 both shorten to 新竹, so the
                // value is a list.
                QStringList &l = m_citiesCalled[written];
                if (!l.contains(city))
                    l << city;
            };
            add(full, dist.city);
            if (full.size() >= 3 && (full.endsWith(u'市') || full.endsWith(u'縣')))
                add(full.chopped(1), dist.city);
        }
        ofCity.push_back(d);
    }
    // Abbreviations in everyday use, and the counties merged into
    // municipalities; only for cities of the table, and never over a name
    // that is a city of its own.
    static const char16_t *const kOtherNames[][2] = {
        {u"北市", u"臺北市"}, {u"桃市", u"桃園市"}, {u"中市", u"臺中市"}, {u"南市", u"臺南市"},
        {u"高市", u"高雄市"}, {u"竹市", u"新竹市"}, {u"竹縣", u"新竹縣"}, {u"嘉市", u"嘉義市"},
        {u"嘉縣", u"嘉義縣"}, {u"基市", u"基隆市"}, {u"北縣", u"新北市"}, {u"臺北縣", u"新北市"},
        {u"桃園縣", u"桃園市"}, {u"臺中縣", u"臺中市"}, {u"臺南縣", u"臺南市"}, {u"高雄縣", u"高雄市"},
    };
    for (const auto &[written, city] : kOtherNames) {
        const QString w = QString::fromUtf16(written);
        const QString c = QString::fromUtf16(city);
        // With 新北市 in the table and 臺北縣 not, 臺北縣 leads to 新北市. In a table that still has 臺北縣 as a
        // city, the name keeps its own meaning.
        if (m_districtsOfCity.contains(c) && !m_districtsOfCity.contains(w)) {
            QStringList &l = m_citiesCalled[w];
            if (!l.contains(c))
                l << c;
        }
    }

    // Road names compared folded (脚 as 腳), unless two roads of a district
    // fold to one name (公舘路 and 公館路): those match only as written.
    {
        // two names differ where one has a variant character: only those are looked at
        QMultiHash<QString, qint32> folding; // folded key → roads with a variant character
        for (qint32 r = 0; r < qint32(m_roads.size()); ++r) {
            if (hasVariants(m_roads[size_t(r)].key))
                folding.insert(foldVariants(m_roads[size_t(r)].key), r);
        }
        // Without any variant character no two different keys can fold to one, so the whole search
        // for clashes is skipped.
        if (!folding.isEmpty()) {
            for (qint32 r = 0; r < qint32(m_roads.size()); ++r) {
                Road &road = m_roads[size_t(r)];
                const bool variant = hasVariants(road.key);
                const QString key = variant ? foldVariants(road.key) : road.key;
                for (auto it = folding.constFind(key); it != folding.cend() && it.key() == key; ++it) {
                    Road &other = m_roads[size_t(*it)];
                    // Roads with the very same key do not clash: they are found together under it.
                    // Both sides are marked, because the partner without a variant character must
                    // not catch the variant spelling either.
                    if (*it != r && other.district == road.district && other.key != road.key)
                        road.exact = other.exact = true;
                }
            }
            // Runs only after every clash is known. Folding during the search would make the keys
            // of two clashing roads equal and hide the clash.
            for (Road &road : m_roads) {
                if (!road.exact && hasVariants(road.key))
                    road.key = foldVariants(road.key);
            }
        }
    }

    // Notes for each district, once each, which of the four district endings begin a name there.
    auto beginsWith = [this](qint32 district, QChar c) {
        QString &starts = m_districts[size_t(district)].roadsBeginWith;
        if ((c == u'區' || c == u'鄉' || c == u'鎮' || c == u'市') && !starts.contains(c))
            starts += c;
    };

    m_keySlots.reserve(m_roads.size() + m_roads.size() / 4);
    m_startSlots.reserve(m_roads.size() / 2);
    m_keys.reserve(m_roads.size() + m_roads.size() / 4);
    for (qint32 r = 0; r < qint32(m_roads.size()); ++r) {
        const Road &road = m_roads[size_t(r)];
        // The road's full key comes first; the keys that follow are further spellings of the same
        // road.
        addKey(false, road.district, r, 0);
        if (!road.key.isEmpty())
            beginsWith(road.district, road.key.front());
        // 之 in a name (美之城) is stored as the parser reads it (美-城)
        if (road.key.contains(u'-'))
            addKey(false, road.district, r, 0, QString(road.key).replace(u'-', u'之'));
        // a road filed with its district glued to it (南沙群島南沙)
        const District &d = m_districts[size_t(road.district)];
        // At least two characters must be left after the district or city. The key is then the
        // road's own text from that offset on, without a copy.
        for (const QString &place : {folded(d.area), folded(d.city)}) {
            if (!place.isEmpty() && road.key.size() > place.size() + 1 && road.key.startsWith(place))
                addKey(false, road.district, r, qint32(place.size()));
        }
        // 中山路文化巷１段 (a named lane or street of a road with sections,
        // as the table files it) is written 中山路一段文化巷 as often
        if (road.key.endsWith(u'段')) {
            // Finds where the number before 段 begins. In 中山路文化巷1段 it goes from 7 to 6, so the head
            // is 中山路文化巷 and ends in 巷. If no digit stands before 段, s stays at the last character
            // and the road gets no such key.
            qsizetype s = road.key.size() - 1;
            while (s > 0 && road.key[s - 1].isDigit())
                --s;
            const QString head = road.key.left(s);
            const QChar last = head.isEmpty() ? QChar() : head.back();
            if (s < road.key.size() - 1 && (last == u'巷' || last == u'街' || last == u'弄')) {
                // at every 路, 街 or 道 that may end the road (新仁路公路巷: 新仁路 | 公路巷)
                for (qsizetype cut = 2; cut + 1 < head.size(); ++cut) {
                    // In the example the cut at 3, behind 路, gives 中山路 + 1段 + 文化巷. The bounds
                    // leave at least two characters on either side of the cut.
                    const QChar c = head[cut - 1];
                    if (c == u'路' || c == u'街' || c == u'道')
                        addKey(false, road.district, r, 0, head.left(cut) + road.key.mid(s) + head.mid(cut));
                }
            }
        }
        // the same road under its name without the village it is filed under
        for (qsizetype k = 2; k <= 4 && k < road.key.size(); ++k) {
            // In 永安里中山路 the 里 is met at k = 3 and 中山路 is filed as the name without its village.
            // Only the first 里 or 村 counts, as the loop ends there whether or not a key was added.
            const QChar v = road.key[k - 1];
            if (v != u'里' && v != u'村')
                continue;
            bool digits = false;
            for (qsizetype i = 0; i < k; ++i)
                digits = digits || road.key[i].isDigit();
            // Skips a village part with a digit in it, a rest of one character, and a rest that
            // begins with a road ending, where 里 or 村 belongs to the road's own name.
            if (!digits && road.key.size() - k >= 2 && !isRoadEnd(road.key[k])) {
                addKey(true, road.district, r, qint32(k));
                beginsWith(road.district, road.key[k]); // 市場 of 華夏一村市場
            }
            break;
        }
    }
}

// The three names must be spelled as in the table, with no folding. The result holds row numbers
// in table order and points into the index, so it is valid only while the index lives; an unknown
// road gives an empty span.
std::span<const qint32> ZipIndex::byCityAreaRoad(const QString &city, const QString &area, const QString &road) const
{
    std::span<const qint32> rows;
    m_roadSlots.forEach(slotHash(mix(mix(kFnvOffset, city, area) ^ 0x1F, road)), [&](qint32 e) {
        const Road &r = m_roads[size_t(e)];
        const District &d = m_districts[size_t(r.district)];
        if (rows.empty() && r.stored == road && d.area == area && d.city == city)
            rows = rowsOf(r);
    });
    return rows;
}

// Like byCityAreaRoad(), but with all roads of this name that share the AREA1, their rows merged
// in table order.
std::span<const qint32> ZipIndex::byArea1Road(const QString &area1, const QString &road) const
{
    std::span<const qint32> rows;
    m_groupSlots.forEach(slotHash(mix(kFnvOffset, area1, road)), [&](qint32 e) {
        const Group &g = m_groups[size_t(e)];
        // An empty group has no first row to compare names with, so it must be left before the
        // next step.
        if (!rows.empty() || g.count == 0)
            return;
        const Road &r = m_roads[size_t(m_rows[size_t(m_groupRows[size_t(g.first)])].road)];
        if (r.stored == road && m_districts[size_t(r.district)].area1 == area1)
            rows = {m_groupRows.data() + g.first, size_t(g.count)};
    });
    return rows;
}

// The row with the first ROAD in SQLite's text order, found by readTables(). The pointer leads
// into the index and is null for an unknown name.
const ZipIndex::Row *ZipIndex::firstByArea1(const QString &area1) const
{
    const auto it = m_firstByArea1.constFind(area1);
    return it == m_firstByArea1.cend() ? nullptr : &m_rows[size_t(*it)];
}

const ZipIndex::Row *ZipIndex::firstByCityArea(const QString &city, const QString &area) const
{
    const auto it = m_districtOf.constFind(joined(city, area));
    if (it == m_districtOf.cend())
        return nullptr;
    const District &d = m_districts[size_t(*it)];
    // A district known only from the district list may have no row; it gives null just as an
    // unknown one does.
    return d.firstRow < 0 ? nullptr : &m_rows[size_t(d.firstRow)];
}

// The name may be written with 台 or variant characters, as lookupKey() folds it the way build()
// folded the keys. The result is null, not an empty list, when nothing bears the name.
const std::vector<qint32> *ZipIndex::districtsNamed(QStringView name) const
{
    const auto it = m_districtsNamed.constFind(lookupKey(name));
    return it == m_districtsNamed.cend() ? nullptr : &*it;
}

const std::vector<qint32> *ZipIndex::districtsByStem(QStringView stem) const
{
    const auto it = m_districtsByStem.constFind(lookupKey(stem));
    return it == m_districtsByStem.cend() ? nullptr : &*it;
}

const QStringList *ZipIndex::citiesCalled(QStringView name) const
{
    const auto it = m_citiesCalled.constFind(lookupKey(name));
    return it == m_citiesCalled.cend() ? nullptr : &*it;
}

// Here the city must be spelled as in the table; citiesCalled() leads from a written name to that
// spelling.
const std::vector<qint32> *ZipIndex::districtsOf(const QString &city) const
{
    const auto it = m_districtsOfCity.constFind(city);
    return it == m_districtsOfCity.cend() ? nullptr : &*it;
}

// Gives the same answer as comparing both names after folded(), but character by character and
// without making strings.
bool ZipIndex::sameName(QStringView written, QStringView name)
{
    if (written.size() != name.size())
        return false;
    for (qsizetype i = 0; i < written.size(); ++i) {
        QChar a = foldVariant(written[i]), b = foldVariant(name[i]);
        if (a == u'台')
            a = u'臺';
        if (b == u'台')
            b = u'臺';
        if (a != b)
            return false;
    }
    return true;
}

bool ZipIndex::knownDistrictCode(QStringView threeDigits) const
{
    // Without a district list there is nothing to check against, so every code passes.
    return m_districtCodes.isEmpty() || m_districtCodes.contains(threeDigits.toString());
}

} // namespace veldrin::address
