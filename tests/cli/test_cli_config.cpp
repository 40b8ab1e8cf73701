// veldrin-cli config get | set | list on the configuration files of a
// throw-away APPDATA.
#include "support/test_main.h"

#include "cli/cli_run.h"

#include "core/common/config_registry.h"
#include "core/common/ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;

namespace {

struct Env {
    QTemporaryDir appdata;
    QString product() const { return appdata.filePath(QStringLiteral("Tessaly/Veldrin103")); }
    test::CliRun run(QStringList args) const
    {
        args.prepend(QStringLiteral("config"));
        return test::runCli(args, {{QStringLiteral("APPDATA"), appdata.path()}});
    }
};

} // namespace

class TestCliConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What `config set` stores for a typed value, and what it refuses.
    void valueToStore_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("payment method") << "代收貨價" << "入款方式" << " 2 " << "2";
        QTest::newRow("payment method out of range") << "代收貨價" << "入款方式" << "3" << "";
        QTest::newRow("integer with letters") << "EZPost" << "逾時秒數" << "3O" << "";
        QTest::newRow("integer overflow") << "坐標" << "Main_Left" << "99999999999" << "";
        QTest::newRow("negative position") << "坐標" << "Main_Left" << "-20" << "-20";
        QTest::newRow("boolean true") << "Restrict" << "ReceivePay" << "true" << "1";
        QTest::newRow("boolean 0") << "Restrict" << "New2X2" << "0" << "0";
        QTest::newRow("boolean yes") << "Restrict" << "New2X2" << "yes" << "";
        QTest::newRow("text") << "Mail" << "收寄局E-Mail" << "post@example.com" << "post@example.com";
        QTest::newRow("text on two lines") << "路徑" << "匯入檔案路徑" << "a\nb" << "";
        QTest::newRow("port is a number") << "Mail" << "連接埠" << "smtp" << "";
        QTest::newRow("EMS edition") << "Restrict" << "NewPostalEMSType" << "1" << "1";
    }
    void valueToStore()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const config::KeyInfo *k = config::findKey(section, key);
        QVERIFY(k);
        QString error;
        const std::optional<QString> v = config::valueToStore(*k, typed, &error);
        QCOMPARE(v.value_or(QString()), stored);
        QCOMPARE(error.isEmpty(), !stored.isEmpty());
    }

    // Every key the program reads is known, with the default its reader uses.
    void registryMatchesTheKeys()
    {
        QTemporaryDir dir;
        const IniFile empty(dir.filePath(QStringLiteral("Config.ini")));
        QCOMPARE(config::effectiveValue(empty, *config::findKey(QStringLiteral("代收貨價"), QStringLiteral("入款方式"))), QStringLiteral("0"));
        QCOMPARE(config::effectiveValue(empty, *config::findKey(QStringLiteral("Restrict"), QStringLiteral("New3X2"))), QStringLiteral("1"));
        QCOMPARE(config::effectiveValue(empty, *config::findKey(QStringLiteral("Word套印"), QStringLiteral("Word套印郵件序號"))),
                 QStringLiteral("21"));
        QVERIFY(!config::findKey(QStringLiteral("Restrict"), QStringLiteral("NoSuchKey")));
        QVERIFY(config::findKey(QStringLiteral("Mail"), QStringLiteral("Mail密碼密文"))->secret);
    }

    void setThenGet()
    {
        Env env;
        test::CliRun r = env.run({QStringLiteral("get"), QStringLiteral("代收貨價"), QStringLiteral("入款方式")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), QStringLiteral("0")); // the default, nothing written
        QVERIFY(!QFile::exists(env.product() + QStringLiteral("/Config.ini")));

        r = env.run({QStringLiteral("set"), QStringLiteral("代收貨價"), QStringLiteral("入款方式"), QStringLiteral("1")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = env.run({QStringLiteral("get"), QStringLiteral("代收貨價"), QStringLiteral("入款方式")});
        QCOMPARE(r.out.trimmed(), QStringLiteral("1"));
        QCOMPARE(IniFile(env.product() + QStringLiteral("/Config.ini")).readInteger(QStringLiteral("代收貨價"), QStringLiteral("入款方式")), 1);

        // A per-user key goes to that user's file.
        r = env.run({QStringLiteral("set"), QStringLiteral("EZPost"), QStringLiteral("逾時秒數"), QStringLiteral("45"),
                     QStringLiteral("--user"), QStringLiteral("post")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(IniFile(env.product() + QStringLiteral("/post/Config.ini")).readInteger(QStringLiteral("EZPost"), QStringLiteral("逾時秒數")), 45);
        r = env.run({QStringLiteral("get"), QStringLiteral("EZPost"), QStringLiteral("逾時秒數"), QStringLiteral("--user"), QStringLiteral("1")});
        QCOMPARE(r.out.trimmed(), QStringLiteral("30"));
    }

    // The engine is chosen by name, so a workstation can be moved onto the
    // office's server from the command line.
    void chooseTheServerEngine()
    {
        Env env;
        test::CliRun r = env.run({QStringLiteral("set"), QStringLiteral("資料庫"), QStringLiteral("引擎"), QStringLiteral("PostgreSQL")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = env.run({QStringLiteral("set"), QStringLiteral("資料庫"), QStringLiteral("連線"),
                     QStringLiteral("host=db.office port=5432 dbname=veldrin user=clerk")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const IniFile ini(env.product() + QStringLiteral("/Config.ini"));
        QCOMPARE(ini.readString(QStringLiteral("資料庫"), QStringLiteral("引擎")), QStringLiteral("PostgreSQL"));
        QCOMPARE(ini.readString(QStringLiteral("資料庫"), QStringLiteral("連線")),
                 QStringLiteral("host=db.office port=5432 dbname=veldrin user=clerk"));
    }

    // Refusals: a message on stderr, a non-zero exit and nothing written.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown key") << QStringList{"set", "Restrict", "NoSuchKey", "1"} << "unknown key Restrict/NoSuchKey";
        QTest::newRow("wrong type") << QStringList{"set", "Restrict", "ReceivePayType", "two"} << "is a whole number";
        QTest::newRow("out of range") << QStringList{"set", "Restrict", "ReceivePayType", "3"} << "must be 1 to 2";
        QTest::newRow("secret, get") << QStringList{"get", "Mail", "Mail密碼密文", "--user", "post"} << "is a secret";
        QTest::newRow("secret, set") << QStringList{"set", "初始密碼", "post", "abc", "--yes"} << "is a secret";
        QTest::newRow("user key without --user") << QStringList{"get", "Mail", "寄件者E-Mail"} << "give --user NAME";
        QTest::newRow("--user with a main key") << QStringList{"set", "代收貨價", "入款方式", "1", "--user", "post"} << "--user does not apply";
        QTest::newRow("trailing junk") << QStringList{"get", "代收貨價", "入款方式", "extra"} << "unexpected argument: extra";
        QTest::newRow("missing value") << QStringList{"set", "代收貨價", "入款方式"} << "config set: missing VALUE";
        QTest::newRow("unknown subcommand") << QStringList{"put", "a", "b"} << "unknown config command: put";
        QTest::newRow("unknown engine") << QStringList{"set", "資料庫", "引擎", "MySQL"} << "write SQLite or PostgreSQL";
        QTest::newRow("password in the connection")
            << QStringList{"set", "資料庫", "連線", "host=db password=secret"} << "不能含有密碼";
        QTest::newRow("connection libpq cannot read") << QStringList{"set", "資料庫", "連線", "host='db"} << "連線字串有誤";
        QTest::newRow("server port") << QStringList{"set", "資料庫", "連接埠", "70000"} << "must be 1 to 65535";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        Env env;
        const test::CliRun r = env.run(args);
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QVERIFY(!QFile::exists(env.product() + QStringLiteral("/Config.ini")));
        QVERIFY(!QDir(env.product() + QStringLiteral("/post")).exists());
    }

    // The list shows every key with its value and default, and never a secret.
    void listNeverShowsSecrets()
    {
        Env env;
        QDir().mkpath(env.product() + QStringLiteral("/post"));
        IniFile main(env.product() + QStringLiteral("/Config.ini"));
        main.writeString(QStringLiteral("初始密碼"), QStringLiteral("post"), QStringLiteral("TopSecret1"));
        main.writeInteger(QStringLiteral("代收貨價"), QStringLiteral("入款方式"), 2);
        IniFile user(env.product() + QStringLiteral("/post/Config.ini"));
        user.writeString(QStringLiteral("Mail"), QStringLiteral("Mail密碼密文"), QStringLiteral("CipherText99"));
        const test::CliRun r = env.run({QStringLiteral("list"), QStringLiteral("--user"), QStringLiteral("post")});
        QCOMPARE(r.code, 0);
        QVERIFY(!r.out.contains(QStringLiteral("TopSecret1")));
        QVERIFY(!r.out.contains(QStringLiteral("CipherText99")));
        QVERIFY(!r.out.contains(QStringLiteral("post01"))); // nor the built-in default
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), int(config::knownKeys().size()) + 1);
        QVERIFY(lines.contains(QStringLiteral("main\t代收貨價\t入款方式\tinteger 0..2\t2\t0\t代收貨款入帳方式：0 不使用，1 入戶匯款，2 劃撥存款")));
        QVERIFY(r.out.contains(QStringLiteral("初始密碼\tpost\ttext\t(set, not shown)")));
        QVERIFY(r.out.contains(QStringLiteral("user\tEZPost\t逾時秒數\tinteger 1..600\t30\t30")));
    }

    void help()
    {
        Env env;
        for (const char *sub : {"get", "set", "list"}) {
            const test::CliRun r = env.run({QString::fromLatin1(sub), QStringLiteral("--help")});
            QCOMPARE(r.code, 0);
            QVERIFY(r.out.contains(QStringLiteral("config %1").arg(QString::fromLatin1(sub))));
        }
    }
};
VELDRIN_TEST(TestCliConfig)

#include "test_cli_config.moc"
