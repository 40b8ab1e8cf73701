/*
 * Checks login data from the bottom layer up: the reversible text encoding, the password hash, the
 * user table, then the login decision itself. The scrambler and hash functions are tried alone;
 * the user tests call addUser, setUserPassword and verifyUser on databases opened inside the test,
 * and checkLogin gets a user table and a settings file together. Verifying is not a pure read: a
 * correct login against a plain-text row rewrites that row as a hash, so the order of calls within
 * a test matters. Table-driven tests take their rows from the function of the same name ending in
 * _data.
 */
#include "support/test_main.h"

#include "core/data/database_files.h"
#include "core/common/config_keys.h"
#include "core/shell/login.h"
#include "core/data/password_hash.h"
#include "core/shell/str_decode.h"
#include "core/data/upgrade.h"
#include "core/data/users.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;

namespace {
// Reads the column directly instead of going through verifyUser, which may rewrite a plain-text
// row. This lets a test see the stored form before and after a login.
QString storedPassword(const Database &db, const QString &user)
{
    return db.scalar(QStringLiteral("select Password from 密碼檔 where UserID = :u"), {{QStringLiteral("u"), user}}).toString();
}

// Goes around addUser, so nothing is checked or hashed. That is how the tests get rows that
// addUser would not create, such as plain-text passwords or ones with a quote.
void insertRaw(const Database &db, const QString &user, const QString &password, int right)
{
    db.exec(QStringLiteral("insert into 密碼檔 (UserID, Password, 授權者) values (:u, :p, :r)"),
            {{QStringLiteral("u"), user}, {QStringLiteral("p"), password}, {QStringLiteral("r"), right}});
}
} // namespace

// The encoding varies from call to call, so these tests check what comes back from decode and
// which characters may appear, not an exact encoded text.
class TestScrambler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("first start user") << QStringLiteral("1");
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii long") << QStringLiteral("post-office clerk 0123456789 !\"#$%&'()");
        QTest::newRow("chinese") << QStringLiteral("王小明的帳號");
        // The code units run from 0x5A (Z) to 0xFFF and change width from one character to the
        // next. A decoder that assumed one fixed width per character would return a different
        // text.
        QTest::newRow("mixed latin-1 and 3-digit codes") << QStringLiteral("é\u0101\u0fffZ\u00ff");
        // The first character lies outside the BMP and takes two UTF-16 units, so this text has
        // three units in all. Both halves of the pair must come back in order.
        QTest::newRow("surrogates") << QStringLiteral("𠀋x");
    }
    void roundTrips()
    {
        QFETCH(QString, text);
        // One pass could succeed by chance, because encode gives varying results for the same
        // text. Fifty passes per row make a rare bad encoding more likely to show.
        for (int i = 0; i < 50; ++i) {
            const QString encoded = TStrDeCode::encode(text);
            // The login tests store encoded names in an ini file, where a space, an equals sign or
            // a semicolon could be taken for syntax.
            QVERIFY(!encoded.contains(u' ') && !encoded.contains(u'=') && !encoded.contains(u';'));
            const auto decoded = TStrDeCode::decode(encoded);
            QVERIFY2(decoded.has_value(), qPrintable(encoded));
            QCOMPARE(*decoded, text);
        }
    }

    void sameTextEncodesDifferently()
    {
        QSet<QString> seen;
        for (int i = 0; i < 20; ++i)
            seen.insert(TStrDeCode::encode(QStringLiteral("post")));
        // The set drops repeated encodings, so its size is the number of different results out of
        // 20. Asking for more than 10 rather than 20 leaves room for chance repeats.
        QVERIFY(seen.size() > 10);
        QVERIFY(!TStrDeCode::encode(QStringLiteral("post")).contains(QStringLiteral("post")));
    }

    void damagedValuesDoNotDecode_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain text") << QStringLiteral("post");
        // Decoding nothing must fail, although the empty text in roundTrips_data survives a round
        // trip. It follows that encode returns something non-empty even for an empty text.
        QTest::newRow("empty") << QString();
        QTest::newRow("prefix only") << QStringLiteral("st");
        QTest::newRow("too long prefix") << QStringLiteral("stuvK");
        // Dropping the last character of a valid encoding must give no value at all, not a
        // shortened or altered name.
        QTest::newRow("cut short") << TStrDeCode::encode(QStringLiteral("王小明")).chopped(1);
    }
    void damagedValuesDoNotDecode()
    {
        QFETCH(QString, value);
        QVERIFY(!TStrDeCode::decode(value).has_value());
    }
};

// A stored password may be a hash or old plain text. checkPassword accepts both and uses its
// rehash flag to tell the caller that the stored form should be replaced.
class TestPasswordHash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hashIsSelfDescribingAndSalted()
    {
        const QString a = hashPassword(QStringLiteral("post01"));
        const QString b = hashPassword(QStringLiteral("post01"));
        // The same password hashed twice gives two different strings because of the salt. Stored
        // hashes therefore can't be compared with a fresh hash; checkPassword has to read the
        // parameters out of the stored text.
        QVERIFY(a != b);
        const QStringList parts = a.split(u'$');
        // The size is checked before the parts are indexed, since QCOMPARE leaves the function on
        // failure. The first part names the scheme, the second is the iteration count and the
        // fourth is the Base64 of a 32-byte key, the output length of SHA-256.
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts[0], QStringLiteral("pbkdf2-sha256"));
        QCOMPARE(parts[1].toInt(), kPasswordIterations);
        // Sets a floor under the constant: lowering kPasswordIterations below 200000 fails here,
        // even though the hashes would still verify.
        QVERIFY(kPasswordIterations >= 200000);
        QCOMPARE(QByteArray::fromBase64(parts[3].toLatin1()).size(), 32);
        QVERIFY(!a.contains(QStringLiteral("post01")));
    }

    void checks_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("rehash");
        const QString hash = hashPassword(QStringLiteral("Abcd12"));
        QTest::newRow("hash, right") << hash << QStringLiteral("Abcd12") << true << false;
        QTest::newRow("hash, other case") << hash << QStringLiteral("abcd12") << false << false;
        QTest::newRow("hash, wrong") << hash << QStringLiteral("Abcd13") << false << false;
        // The password is right but the hash was made with 1000 iterations, fewer than
        // kPasswordIterations. It is accepted and marked for rehashing, so raising the constant
        // later does not lock out existing users.
        QTest::newRow("weak hash, right") << hashPassword(QStringLiteral("Abcd12"), 1000) << QStringLiteral("Abcd12") << true << true;
        QTest::newRow("plain, right") << QStringLiteral("Abcd12") << QStringLiteral("Abcd12") << true << true;
        QTest::newRow("plain, other case") << QStringLiteral("Abcd12") << QStringLiteral("ABCD12") << false << false;
        QTest::newRow("plain, prefix") << QStringLiteral("Abcd12") << QStringLiteral("Abcd1") << false << false;
        // An empty stored password must not match an empty typed one, although the two texts are
        // equal. Without this rule a row with no password would open to anyone who types nothing.
        QTest::newRow("empty stored") << QString() << QString() << false << false;
        // The count inside the finished hash is changed from 1000 to 1 while the key stays as it
        // was. The row must be refused, and no rehash may be asked for.
        QTest::newRow("trivial count") << hashPassword(QStringLiteral("x"), 1000).replace(QStringLiteral("$1000$"), QStringLiteral("$1$"))
                                       << QStringLiteral("x") << false << false;
        // The scheme and count are well formed, but the last two fields hold characters that are
        // not Base64. The result must be an ordinary refusal.
        QTest::newRow("damaged hash") << QStringLiteral("pbkdf2-sha256$200000$!!$??") << QStringLiteral("x") << false << false;
    }
    void checks()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(bool, rehash);
        const PasswordCheck c = checkPassword(typed, stored);
        QCOMPARE(c.ok, ok);
        QCOMPARE(c.rehash, rehash);
    }
};

class TestUsers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void verification_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("typed");
        // A successful check yields the user's right, which is 0, 1 or 2, so -1 is free to stand
        // for a refusal in this table.
        QTest::addColumn<int>("right"); // -1: refused
        QTest::newRow("hashed row") << QStringLiteral("clerk") << QStringLiteral("Pass9999") << 1;
        QTest::newRow("wrong password") << QStringLiteral("clerk") << QStringLiteral("Pass9998") << -1;
        QTest::newRow("case differs") << QStringLiteral("clerk") << QStringLiteral("pass9999") << -1;
        QTest::newRow("name case differs") << QStringLiteral("Clerk") << QStringLiteral("Pass9999") << -1;
        QTest::newRow("unknown user") << QStringLiteral("nobody") << QStringLiteral("Pass9999") << -1;
        QTest::newRow("legacy plain row") << QStringLiteral("old") << QStringLiteral("Plain77") << 2;
        QTest::newRow("legacy plain, case") << QStringLiteral("old") << QStringLiteral("PLAIN77") << -1;
        // The typed text equals the stored text exactly, so a simple comparison would accept it.
        // It is the quote that makes verifyUser refuse.
        QTest::newRow("quote in the password") << QStringLiteral("quoted") << QStringLiteral("ab\"cd12") << -1;
        QTest::newRow("single quote") << QStringLiteral("quoted") << QStringLiteral("ab'cd12") << -1;
        // Pasted into SQL text, these values would turn the condition into one that is true for
        // any row. They must be treated as an ordinary name and password that match nobody.
        QTest::newRow("injection attempt") << QStringLiteral("clerk' or '1'='1") << QStringLiteral("x' or '1'='1") << -1;
    }
    void verification()
    {
        QFETCH(QString, user);
        QFETCH(QString, typed);
        QFETCH(int, right);
        // A new database for each row keeps the rehash done by a successful plain-text login from
        // changing what the next row finds.
        Database db = openDeliveredMemoryDatabase();
        addUser(db, QStringLiteral("clerk"), QStringLiteral("Pass9999"), 1);
        insertRaw(db, QStringLiteral("old"), QStringLiteral("Plain77"), 2);
        // An older installation could hold a password with a quote; it never logs in.
        insertRaw(db, QStringLiteral("quoted"), QStringLiteral("ab\"cd12"), 1);
        const auto got = verifyUser(db, user, typed);
        QCOMPARE(got ? *got : -1, right);
    }

    void legacyPlainRowIsRehashedOnce()
    {
        Database db = openDeliveredMemoryDatabase();
        insertRaw(db, QStringLiteral("old"), QStringLiteral("Plain77"), 2);
        // The failed try has to come first, while the row still holds plain text. After the
        // successful login below the row is a hash, and this case could no longer be observed.
        QVERIFY(!verifyUser(db, QStringLiteral("old"), QStringLiteral("wrong1")));
        QCOMPARE(storedPassword(db, QStringLiteral("old")), QStringLiteral("Plain77")); // a failed try changes nothing
        QCOMPARE(verifyUser(db, QStringLiteral("old"), QStringLiteral("Plain77")), std::optional<int>(2));
        const QString rehashed = storedPassword(db, QStringLiteral("old"));
        QVERIFY(isPasswordHash(rehashed));
        QCOMPARE(verifyUser(db, QStringLiteral("old"), QStringLiteral("Plain77")), std::optional<int>(2));
        QCOMPARE(storedPassword(db, QStringLiteral("old")), rehashed); // not rewritten again
        // The plain text itself no longer logs in as a "hash".
        QVERIFY(!verifyUser(db, QStringLiteral("old"), rehashed));
    }

    // An older database's plain passwords are hashed by the upgrade itself,
    // not left readable until each user's next login.
    void upgradeHashesPlainPasswords()
    {
        Database db = openDeliveredMemoryDatabase();
        insertRaw(db, QStringLiteral("old"), QStringLiteral("Plain77"), 2);
        insertRaw(db, QStringLiteral("quoted"), QStringLiteral("ab\"cd12"), 1);
        QVERIFY(upgradeDatabase(db, nullptr).ok());
        QVERIFY(isPasswordHash(storedPassword(db, QStringLiteral("old"))));
        QVERIFY(isPasswordHash(storedPassword(db, QStringLiteral("quoted"))));
        QCOMPARE(verifyUser(db, QStringLiteral("old"), QStringLiteral("Plain77")), std::optional<int>(2));
        // The upgrade hashes this password like the others, but hashing does not make it usable:
        // the quote still gets it refused at login.
        QVERIFY(!verifyUser(db, QStringLiteral("quoted"), QStringLiteral("ab\"cd12")));
        const QString hash = storedPassword(db, QStringLiteral("old"));
        // The second run must recognise the value as a hash and leave it alone. Hashing again
        // would show up in the comparison below, because a new salt gives a different string.
        QVERIFY(upgradeDatabase(db, nullptr).ok());
        QCOMPARE(storedPassword(db, QStringLiteral("old")), hash); // hashed once
    }

    void newPasswordsHaveEightCharacters_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("taken");
        QTest::newRow("seven") << QStringLiteral("Abc1234") << false;
        QTest::newRow("eight") << QStringLiteral("Abc12345") << true;
        QTest::newRow("eight Chinese") << QStringLiteral("郵政託運單標籤列") << true;
        // These four characters take two UTF-16 units each, so QString::size() would report 8 and
        // let them through. The rule must count characters, which gives 4.
        QTest::newRow("four outside the BMP") << QStringLiteral("\U00020000\U00020001\U00020002\U00020003") << false;
        // Six characters are too few for a new password, even though createBuiltInUsers sets up a
        // user with this very one. The length rule applies to addUser and setUserPassword, not to
        // that first set-up.
        QTest::newRow("built-in initial") << QStringLiteral("post01") << false;
    }
    void newPasswordsHaveEightCharacters()
    {
        QFETCH(QString, password);
        QFETCH(bool, taken);
        Database db = openDeliveredMemoryDatabase();
        // newPasswordProblem returns a text describing what is wrong; an empty text means the
        // password is acceptable.
        QCOMPARE(newPasswordProblem(password).isEmpty(), taken);
        if (taken) {
            addUser(db, QStringLiteral("clerk"), password, 1);
            setUserPassword(db, QStringLiteral("clerk"), password);
        } else {
            QVERIFY_THROWS_EXCEPTION(UserError, addUser(db, QStringLiteral("clerk"), password, 1));
            // The refused addUser left no clerk behind. Without this row setUserPassword would
            // throw because the user is unknown, and the test would pass without the password rule
            // being reached.
            insertRaw(db, QStringLiteral("clerk"), QStringLiteral("Before99"), 1);
            QVERIFY_THROWS_EXCEPTION(UserError, setUserPassword(db, QStringLiteral("clerk"), password));
        }
    }

    void administration()
    {
        Database db = openDeliveredMemoryDatabase();
        addUser(db, QStringLiteral("王小明"), QStringLiteral("Ming8888"), 0);
        QVERIFY_THROWS_EXCEPTION(UserError, addUser(db, QStringLiteral("王小明"), QStringLiteral("Other111"), 1));
        QVERIFY_THROWS_EXCEPTION(UserError, addUser(db, QStringLiteral("x"), QStringLiteral("a'b"), 1));
        // Rights run from 0 to 2, so 3 is the first value above the range. The password is long
        // enough, which leaves the right as the reason for the refusal.
        QVERIFY_THROWS_EXCEPTION(UserError, addUser(db, QStringLiteral("x"), QStringLiteral("ok123456"), 3));
        QVERIFY_THROWS_EXCEPTION(UserError, addUser(db, QString(), QStringLiteral("ok123456"), 1));
        QVERIFY_THROWS_EXCEPTION(UserError, addUser(db, QStringLiteral(" x"), QStringLiteral("ok123456"), 1));
        // The five refused calls above must leave no row behind, so the first user is still alone
        // in the list.
        QCOMPARE(listUsers(db).size(), 1);
        QCOMPARE(listUsers(db).first().name, QStringLiteral("王小明"));
        QCOMPARE(listUsers(db).first().right, 0);

        setUserPassword(db, QStringLiteral("王小明"), QStringLiteral("Ming9999"));
        QVERIFY(!verifyUser(db, QStringLiteral("王小明"), QStringLiteral("Ming8888")));
        QCOMPARE(verifyUser(db, QStringLiteral("王小明"), QStringLiteral("Ming9999")), std::optional<int>(0));
        // An UPDATE for a missing user would simply change no rows. The function must report that
        // as an error, so that an administrator does not believe a password was set.
        QVERIFY_THROWS_EXCEPTION(UserError, setUserPassword(db, QStringLiteral("nobody"), QStringLiteral("Ming9999")));
        QVERIFY_THROWS_EXCEPTION(UserError, setUserPassword(db, QStringLiteral("王小明"), QString()));

        deleteUser(db, QStringLiteral("王小明"));
        QVERIFY(listUsers(db).isEmpty());
        QVERIFY_THROWS_EXCEPTION(UserError, deleteUser(db, QStringLiteral("王小明")));
    }

    void builtInUsersComeWithANewDatabase()
    {
        QTemporaryDir home;
        // Set before the first call that looks up settings, so that the lookup lands in the
        // temporary folder and not in the real profile of whoever runs the tests.
        qputenv("APPDATA", home.path().toUtf8());
        const QString folder = home.filePath(QStringLiteral("DB"));
        createMissingDatabaseFiles(folder);
        Database db = Database::open(QDir(folder).filePath(kMainDatabaseFile));
        const auto users = listUsers(db);
        QCOMPARE(users.size(), 2);
        QCOMPARE(users[0].name, QStringLiteral("1"));
        QCOMPARE(users[0].right, 1);
        QCOMPARE(users[1].name, QStringLiteral("post"));
        QCOMPARE(users[1].right, 2);
        QCOMPARE(verifyUser(db, QStringLiteral("1"), QStringLiteral("user01")), std::optional<int>(1));
        QCOMPARE(verifyUser(db, QStringLiteral("post"), QStringLiteral("post01")), std::optional<int>(2));
        QVERIFY(isPasswordHash(storedPassword(db, QStringLiteral("post"))));

        // A changed password survives every later start (upgrade and set-up again).
        setUserPassword(db, QStringLiteral("post"), QStringLiteral("Mine4242"));
        createMissingDatabaseFiles(folder);
        // Both set-up steps run again on a database that already has its users. createBuiltInUsers
        // may add missing users but must not reset an existing one to its initial password.
        createBuiltInUsers(db, initialPasswordsFromSettings());
        QVERIFY(!verifyUser(db, QStringLiteral("post"), QStringLiteral("post01")));
        QCOMPARE(verifyUser(db, QStringLiteral("post"), QStringLiteral("Mine4242")), std::optional<int>(2));
        qunsetenv("APPDATA");
    }

    void initialPasswordsComeFromTheSetting()
    {
        QTemporaryDir home;
        qputenv("APPDATA", home.path().toUtf8());
        QDir().mkpath(home.filePath(QStringLiteral("Tessaly/Veldrin103")));
        IniFile ini(home.filePath(QStringLiteral("Tessaly/Veldrin103/Config.ini")));
        config::InitialPasswordPost.write(ini, QStringLiteral("Ours55"));
        config::InitialPasswordUser1.write(ini, QStringLiteral("bad'1")); // unusable: default kept
        // The two settings are judged separately: the unusable value falls back to its default
        // while the other is still taken. The accepted one has six characters, so the
        // eight-character rule for new passwords does not apply here.
        const InitialPasswords p = initialPasswordsFromSettings();
        QCOMPARE(p.post, QStringLiteral("Ours55"));
        QCOMPARE(p.user1, QStringLiteral("user01"));
        qunsetenv("APPDATA");
    }
};

class TestLoginCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartOffersUserOne()
    {
        QTemporaryDir dir;
        IniFile ini(dir.filePath(QStringLiteral("Config.ini")));
        QCOMPARE(rememberedUserName(ini), QStringLiteral("1"));
        // Text that TStrDeCode can't decode is treated like a missing entry and gives the default
        // user 1. A damaged settings file must not put garbage in the name field.
        ini.writeString(kLoginSection, QStringLiteral("UserID"), QStringLiteral("not scrambled"));
        QCOMPARE(rememberedUserName(ini), QStringLiteral("1"));
        ini.writeString(kLoginSection, QStringLiteral("UserID"), TStrDeCode::encode(QStringLiteral("王小明")));
        QCOMPARE(rememberedUserName(ini), QStringLiteral("王小明"));
    }

    void outcomes_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<int>("right");
        QTest::newRow("verified") << QStringLiteral("post") << QStringLiteral("post01") << true << true << 2;
        // An empty name or password is not an error. The user is let in without verification and
        // with right 0, so callers must look at verified and editRight, not at accepted alone.
        QTest::newRow("empty password: query only") << QStringLiteral("post") << QString() << true << false << 0;
        QTest::newRow("empty name: query only") << QString() << QStringLiteral("post01") << true << false << 0;
        QTest::newRow("both empty") << QString() << QString() << true << false << 0;
        QTest::newRow("wrong password") << QStringLiteral("post") << QStringLiteral("post02") << false << false << 0;
        QTest::newRow("password case") << QStringLiteral("post") << QStringLiteral("POST01") << false << false << 0;
        QTest::newRow("quote") << QStringLiteral("post") << QStringLiteral("post01\"") << false << false << 0;
    }
    void outcomes()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        QFETCH(bool, verified);
        QFETCH(int, right);
        Database db = openDeliveredMemoryDatabase();
        // The braces fill InitialPasswords by position: the first value belongs to user 1, the
        // second to post. Swapping them would make the verified row fail.
        createBuiltInUsers(db, {QStringLiteral("user01"), QStringLiteral("post01")});
        QTemporaryDir dir;
        IniFile ini(dir.filePath(QStringLiteral("Config.ini")));
        // Kept in a variable because encoding the same name again would give a different string.
        // The unchanged entry can only be recognised by comparing it with this exact text.
        const QString before = TStrDeCode::encode(QStringLiteral("1"));
        ini.writeString(kLoginSection, QStringLiteral("UserID"), before);
        ini.writeString(kLoginSection, QStringLiteral("Password"), TStrDeCode::encode(QStringLiteral("old")));
        // The starting right is 1 because the rows expect 2 or 0. Any write by checkLogin then
        // changes the value and can be noticed.
        config::LastEditRight.write(ini, 1);

        const LoginOutcome o = checkLogin(db, ini, user, password);
        QCOMPARE(o.accepted, accepted);
        QCOMPARE(o.verified, verified);
        QCOMPARE(o.editRight, right);

        // A second IniFile opened on the same path shows what reached the file, not what the first
        // object may hold in memory.
        const IniFile again(ini.path());
        if (verified) {
            QCOMPARE(rememberedUserName(again), user);
            QCOMPARE(config::LastEditRight.read(again), right);
            // The remembered password of an older installation is removed.
            QVERIFY(!again.valueExists(kLoginSection, QStringLiteral("Password")));
        } else {
            // Only a verified login writes the stored name and right.
            QCOMPARE(again.readString(kLoginSection, QStringLiteral("UserID")), before);
            QCOMPARE(config::LastEditRight.read(again), 1);
        }
        // Searches the raw bytes of the settings file rather than its entries, so the readable
        // password is found under whatever key or section it might have been written.
        QVERIFY(!QString::fromUtf8([&] {
                     QFile f(ini.path());
                     f.open(QIODevice::ReadOnly);
                     return f.readAll();
                 }())
                     .contains(QStringLiteral("post01")));
    }
};

VELDRIN_TEST(TestScrambler)
VELDRIN_TEST(TestPasswordHash)
VELDRIN_TEST(TestUsers)
VELDRIN_TEST(TestLoginCheck)

#include "test_login.moc"
