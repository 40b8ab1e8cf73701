/*
 * Checks two views of the same rule about characters that cannot be shown: one function names the
 * first such character as U+XXXX, the other rewrites the text for a terminal with escapes in place
 * of control and direction characters. One table drives both, so each row shows where they agree
 * and where they differ. A last case covers text in which line breaks are allowed.
 */
#include "support/test_main.h"

#include "core/common/shown_text.h"

#include <QTest>

using namespace veldrin;

class TestShownText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The first character that cannot be shown, and the same text made safe
    // for a terminal.
    void charactersThatCannotBeShown_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");    // without line breaks allowed
        QTest::addColumn<QString>("terminal");
        QTest::newRow("plain") << QStringLiteral("晨光文具行 A-1") << QString() << QStringLiteral("晨光文具行 A-1");
        QTest::newRow("escape") << QStringLiteral("a\x1b[31mb") << QStringLiteral("U+001B") << QStringLiteral("a\\x1B[31mb");
        // U+009B alone starts a terminal control sequence, just as ESC followed by "[" does, so
        // looking for ESC is not enough.
        QTest::newRow("C1 control") << QStringLiteral("a\u009Bb") << QStringLiteral("U+009B") << QStringLiteral("a\\x9Bb");
        QTest::newRow("delete") << QStringLiteral("a\x7F") << QStringLiteral("U+007F") << QStringLiteral("a\\x7F");
        QTest::newRow("override") << QStringLiteral("a\u202Eb") << QStringLiteral("U+202E") << QStringLiteral("a\\u202Eb");
        QTest::newRow("isolate") << QStringLiteral("a\u2066b") << QStringLiteral("U+2066") << QStringLiteral("a\\u2066b");
        QTest::newRow("replacement") << QStringLiteral("a\uFFFD") << QStringLiteral("U+FFFD") << QStringLiteral("a\uFFFD");
        // Reported as unshowable, yet passed on unchanged for the terminal, like U+FFFD above.
        QTest::newRow("lone surrogate") << (QStringLiteral("a") + QChar(0xD800)) << QStringLiteral("U+D800") << (QStringLiteral("a") + QChar(0xD800));
        // One character made of two UTF-16 surrogates; they have to be judged as a pair, not one
        // by one.
        QTest::newRow("pair is fine") << QStringLiteral("𠀋") << QString() << QStringLiteral("𠀋");
        QTest::newRow("line break") << QStringLiteral("a\r\nb") << QStringLiteral("U+000D") << QStringLiteral("a\nb");
        // A lone CR would move the cursor back and let "X" overwrite "abc", so it is escaped,
        // while CR LF above becomes a plain line feed.
        QTest::newRow("carriage return") << QStringLiteral("abc\rX") << QStringLiteral("U+000D") << QStringLiteral("abc\\x0DX");
    }
    void charactersThatCannotBeShown()
    {
        QFETCH(QString, text);
        QFETCH(QString, first);
        QFETCH(QString, terminal);
        QCOMPARE(unshowableCharacter(text), first);
        QCOMPARE(terminalSafe(text), terminal);
    }

    void lineBreaksWhereAllowed()
    {
        // With the flag set, CR, LF and tab pass, but other control characters are still found
        // after them.
        QVERIFY(unshowableCharacter(QStringLiteral("a\r\nb\tc"), true).isEmpty());
        QCOMPARE(unshowableCharacter(QStringLiteral("a\nb\x1b"), true), QStringLiteral("U+001B"));
        QCOMPARE(unshowableTextProblem(QStringLiteral("地址"), QStringLiteral("x\x01")), QStringLiteral("地址含有無法顯示的字元（U+0001）"));
    }
};
VELDRIN_TEST(TestShownText)

#include "test_shown_text.moc"
