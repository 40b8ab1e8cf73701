/*
 * Compares the codes given by an index read straight from the database with those given by one
 * read through the cache file, for a fresh, an intact and a damaged file and after the table has
 * changed. Whether a file was reused or written again is told by its time stamp, which the tests
 * first set back. The tests share one database and one cache folder, so each has to leave the
 * first table in place.
 */
#include "support/test_main.h"

#include "core/address/zip_database.h"
#include "core/address/zip_index.h"
#include "core/address/zip_lookup.h"
#include "core/data/database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;
using namespace veldrin::address;

namespace {

// One row or more for every address below: 122 falls in 120 to 122, 125 in 123 and above, and
// building 3 has separate rows for its basement and its 15th floor.
const char *const kFirst = "ZIPCODE,CITY,AREA,ROAD,SCOOP\n"
                           "100006,臺北市,中正區,重慶南路一段,雙 120號至 122號\n"
                           "100004,臺北市,中正區,重慶南路一段,連 123號以上\n"
                           "207001,新北市,萬里區,崁脚,全\n"
                           "220867,新北市,板橋區,民生路一段,　   3號地下 1樓至-1樓\n"
                           "220869,新北市,板橋區,民生路一段,　   3號15樓\n";
const char *const kSecond = "ZIPCODE,CITY,AREA,ROAD,SCOOP\n"
                            "100099,臺北市,中正區,重慶南路一段,全\n";

// The order matters: the expected codes are listed in it, and the first address is the one whose
// code differs between the two tables. The last names building 3 without a floor, which neither of
// its rows covers, so it yields 220.
const QStringList kAddresses = {QStringLiteral("臺北市中正區重慶南路一段122號"), QStringLiteral("臺北市中正區重慶南路一段125號"),
                                QStringLiteral("新北市萬里區崁腳5號"), QStringLiteral("新北市板橋區民生路一段3號15樓"),
                                QStringLiteral("新北市板橋區民生路一段3號B1"), QStringLiteral("新北市板橋區民生路一段3號")};

QStringList codesOf(std::shared_ptr<const ZipIndex> index)
{
    // Cache files still being written are waited for, so that a caller can examine or damage the
    // file as soon as this returns.
    ZipIndex::waitForCacheFiles();
    LookUpZIP33xe4 zip(std::move(index));
    QStringList out;
    for (const QString &a : kAddresses)
        out << zip.GetZipCode(a);
    return out;
}

} // namespace

// The table read into memory is kept in a cache file for the next process:
// used only for the file contents it was written from, refused when damaged.
class TestZipIndexCache : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QTemporaryDir m_cache;

    QString dbPath() const { return m_dir.filePath(zipDatabaseFileName()); }
    // Gives an empty string unless exactly one cache file exists, so a missing file and a surplus
    // one both fail the caller's check.
    QString cacheFile() const
    {
        const QStringList files = QDir(m_cache.path()).entryList({QStringLiteral("zip-*.idx")}, QDir::Files);
        return files.size() == 1 ? QDir(m_cache.path()).filePath(files.first()) : QString();
    }
    // An old time stamp on the cache file, to tell whether it was written again.
    void age(const QString &file)
    {
        // Qt sets a file time only on an open file. A failing QVERIFY here leaves this helper but
        // not the test that called it.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    }
    bool written(const QString &file) const
    {
        // The stamp is set three days back and the limit is one day, which leaves ample room for
        // file systems with coarse times.
        return QFileInfo(file).lastModified() > QDateTime::currentDateTime().addDays(-1);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid() && m_cache.isValid());
        // The setting is static and so holds for the whole process; it has to precede the first
        // cached read and is taken back in cleanupTestCase before m_cache is deleted.
        ZipIndex::setCacheFolder(m_cache.path());
        buildZipDatabase(dbPath(), QByteArray(kFirst));
    }
    void cleanupTestCase() { ZipIndex::setCacheFolder(QString()); }

    void readBackGivesTheSameCodes()
    {
        const Database db = Database::open(dbPath(), Database::Mode::ReadOnly);
        const QStringList fromTable = codesOf(ZipIndex::read(db));
        QCOMPARE(fromTable, (QStringList{"100006", "100004", "207001", "220869", "220867", "220"}));
        // No cache file exists yet, so this read goes to the table and leaves the file that the
        // second cached read has to use.
        QCOMPARE(codesOf(ZipIndex::readCached(db)), fromTable);
        const QString file = cacheFile();
        QVERIFY(!file.isEmpty());
        // Neither the group nor others may read the file.
        QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        age(file);
        QCOMPARE(codesOf(ZipIndex::readCached(db)), fromTable);
        QVERIFY(!written(file)); // read from the file
    }

    void damagedFileIsReadAgainFromTheTable_data()
    {
        QTest::addColumn<int>("damage");
        QTest::newRow("a byte changed") << 0;
        QTest::newRow("cut short") << 1;
        QTest::newRow("empty") << 2;
    }
    void damagedFileIsReadAgainFromTheTable()
    {
        QFETCH(int, damage);
        const Database db = Database::open(dbPath(), Database::Mode::ReadOnly);
        const QStringList fromTable = codesOf(ZipIndex::read(db));
        codesOf(ZipIndex::readCached(db));
        const QString file = cacheFile();
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        // XOR with a value other than 0 is certain to change the byte, whatever it was.
        if (damage == 0)
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5A);
        else
            bytes.truncate(damage == 1 ? bytes.size() / 2 : 0);
        // Reading has moved the position to the end; without going back to 0 the new bytes would
        // be written behind a gap.
        QVERIFY(f.resize(0) && f.seek(0) && f.write(bytes) == bytes.size());
        f.close();
        // Set back after closing, since writing the damage has just renewed the time stamp.
        age(file);
        QCOMPARE(codesOf(ZipIndex::readCached(db)), fromTable);
        QVERIFY(written(file)); // put right
    }

    void anotherTableIsReadAnew()
    {
        codesOf(ZipIndex::readCached(Database::open(dbPath(), Database::Mode::ReadOnly)));
        // The path stays the same while the contents change, so an index chosen by file name alone
        // would still answer 100006 here.
        buildZipDatabase(dbPath(), QByteArray(kSecond));
        const QStringList codes = codesOf(ZipIndex::readCached(Database::open(dbPath(), Database::Mode::ReadOnly)));
        QCOMPARE(codes.first(), QStringLiteral("100099"));
        // Going back must not bring up the index of the second table, and it restores the database
        // for the other tests.
        buildZipDatabase(dbPath(), QByteArray(kFirst));
        QCOMPARE(codesOf(ZipIndex::readCached(Database::open(dbPath(), Database::Mode::ReadOnly))).first(),
                 QStringLiteral("100006"));
    }
};
VELDRIN_TEST(TestZipIndexCache)

#include "test_zip_index_cache.moc"
