// zip import-scopes checks a new edition of the delivery-scope table before
// it replaces Zip33.db, keeps the replaced file as a dated copy, and
// --undo puts that copy back. Every refusal exits non-zero and leaves the
// database in use untouched.
#include "support/test_main.h"

#include "cli/cli_run.h"

#include "core/address/scope_import.h"
#include "core/address/zip_database.h"
#include "core/common/resources.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;

namespace {

using Run = test::CliRun;

Run cli(const QStringList &args)
{
    return test::runCli(args, {}, {}, 120000);
}

QByteArray hashOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QByteArray delivered()
{
    return dataFile(address::deliveredScopeTable());
}

} // namespace

class TestScopeImport : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_folder;

    QString zipDb() const { return QDir(m_folder).filePath(QStringLiteral("Zip33.db")); }
    QString lookup(const QString &address)
    {
        return cli({QStringLiteral("zip"), QStringLiteral("lookup"), address, QStringLiteral("--folder"), m_folder}).out.trimmed();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_folder = m_dir.filePath(QStringLiteral("db"));
        QVERIFY(QDir().mkpath(m_folder));
        address::createDeliveredZipDatabase(m_folder);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("message");
        const QByteArray all = delivered();
        const QByteArray header = all.left(all.indexOf('\n') + 1);
        QTest::newRow("two lines") << header + "100062,臺北市,中正區,八德路１段,全\n" << "缺少縣市";
        QTest::newRow("cut short at a line") << all.left(all.indexOf('\n', all.size() / 3) + 1) << "缺少縣市";
        // Cut inside the three bytes of a Chinese character.
        qsizetype cut = all.size() / 2;
        while ((static_cast<unsigned char>(all.at(cut)) & 0xC0) != 0x80)
            ++cut;
        QTest::newRow("cut inside a character") << all.left(cut) << "截斷";
        QByteArray junk = header;
        for (int i = 0; i < 20000; ++i)
            junk += QStringLiteral("%1,亂碼市,亂碼區,亂碼路%2,%3\n").arg(100000 + i).arg(i).arg(i % 7 ? QStringLiteral("全") : QStringLiteral("?")).toUtf8();
        QTest::newRow("junk rows") << junk << "缺少縣市";
        QTest::newRow("other columns") << QByteArray("A,B,C,D,E\n") + all.mid(header.size()) << "欄位";
        QTest::newRow("no header") << all.mid(header.size()) << "欄位";
        // Every 20th scope text replaced: 5% not understood.
        QList<QByteArray> lines = all.split('\n');
        for (qsizetype i = 1; i < lines.size(); i += 20) {
            QList<QByteArray> f = lines[i].split(',');
            if (f.size() == 5) {
                f[4] = QStringLiteral("請洽郵局").toUtf8();
                lines[i] = f.join(',');
            }
        }
        QTest::newRow("scopes not understood") << lines.join('\n') << "無法辨識";
    }
    void refused()
    {
        QFETCH(QByteArray, table);
        QFETCH(QString, message);
        const QString file = m_dir.filePath(QStringLiteral("table.csv"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(table);
        f.close();
        const QByteArray before = hashOf(zipDb());
        const QStringList entries = QDir(m_folder).entryList(QDir::Files);
        const Run r = cli({QStringLiteral("zip"), QStringLiteral("import-scopes"), file, QStringLiteral("--folder"), m_folder});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(message), qPrintable(r.err.left(400)));
        QVERIFY(r.out.isEmpty());
        QCOMPARE(hashOf(zipDb()), before);
        QCOMPARE(QDir(m_folder).entryList(QDir::Files), entries); // no copy, no leftover
    }

    // An edition with far fewer scopes than the one in use needs --force;
    // the replaced file is kept, and --undo brings it back.
    void forceKeepsACopyAndUndoRestoresIt()
    {
        const QString older = QStringLiteral(VELDRIN_TEST_DATA "/zip32-delivery-scopes-2023-08.csv");
        const QString address = QStringLiteral("臺北市中山區一江街22號");
        const QString before = lookup(address);
        QCOMPARE(before.size(), 6);
        const QByteArray hash = hashOf(zipDb());

        Run r = cli({QStringLiteral("zip"), QStringLiteral("import-scopes"), older, QStringLiteral("--folder"), m_folder});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("--force")), qPrintable(r.err));
        QCOMPARE(hashOf(zipDb()), hash);

        r = cli({QStringLiteral("zip"), QStringLiteral("import-scopes"), older, QStringLiteral("--force"), QStringLiteral("--folder"),
                 m_folder});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("投遞範圍 61533 筆")) && r.out.contains(QStringLiteral("--undo")), qPrintable(r.out));
        const QStringList copies = address::keptScopeEditions(m_folder);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(hashOf(copies.first()), hash);
        QCOMPARE(QFile::permissions(copies.first()) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        QCOMPARE(lookup(address), QStringLiteral("10457"));

        r = cli({QStringLiteral("zip"), QStringLiteral("import-scopes"), QStringLiteral("--undo"), QStringLiteral("--folder"), m_folder});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(hashOf(zipDb()), hash);
        QCOMPARE(lookup(address), before);
        QVERIFY(address::keptScopeEditions(m_folder).isEmpty());

        r = cli({QStringLiteral("zip"), QStringLiteral("import-scopes"), QStringLiteral("--undo"), QStringLiteral("--folder"), m_folder});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QStringLiteral("沒有保留")));
    }
};
VELDRIN_TEST(TestScopeImport)

#include "test_scope_import.moc"
