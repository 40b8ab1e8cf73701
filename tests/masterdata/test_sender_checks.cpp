#include "support/test_main.h"

#include "core/common/prompt.h"
#include "core/masterdata/sender_checks.h"
#include "core/masterdata/senders.h"

#include <QTest>

using namespace veldrin;
using namespace veldrin::masterdata;

Q_DECLARE_METATYPE(veldrin::masterdata::SenderCheck)
Q_DECLARE_METATYPE(veldrin::masterdata::Mark)

class TestSenderChecks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One row per value: its colour while typing, whether leaving the field
    // keeps the focus there, the message shown on leaving, and the refusal
    // used without a form.
    void checks_data()
    {
        QTest::addColumn<SenderCheck>("check");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Mark>("mark");
        QTest::addColumn<bool>("leaves");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("refusal");
        const QString office = kOfficeNumberError;
        const auto add = [](const char *name, SenderCheck check, const QString &text, Mark mark, bool leaves,
                            const QString &message, const QString &refusal) {
            QTest::newRow(name) << check << text << mark << leaves << message << refusal;
        };
        // Leaving it empty is let be; storing a sender without one is refused.
        add("office empty", SenderCheck::OfficeNumber, QString(), Mark::Normal, true, QString(), kOfficeNumberMissing);
        add("office five digits", SenderCheck::OfficeNumber, QStringLiteral("10000"), Mark::Wrong, false, office, office);
        add("office known prefix", SenderCheck::OfficeNumber, QStringLiteral("100001"), Mark::Normal, true, QString(), QString());
        // A real office whose prefix is missing from the list is accepted; the user is asked to make sure.
        add("office unknown prefix", SenderCheck::OfficeNumber, QStringLiteral("999001"), Mark::Unusual, true, officeNumberWarning(QStringLiteral("999001")), QString());
        add("office with a letter", SenderCheck::OfficeNumber, QStringLiteral("10000A"), Mark::Wrong, false, office, office);
        add("office full-width digits", SenderCheck::OfficeNumber, QStringLiteral("１００００１"), Mark::Wrong, false, office, office);
        add("savings office valid", SenderCheck::SavingsOffice, QStringLiteral("0001236"), Mark::Normal, true, QString(), QString());
        add("savings office blanks", SenderCheck::SavingsOffice, QStringLiteral("000 1236"), Mark::Normal, true, QString(), QString());
        add("savings office dash", SenderCheck::SavingsOffice, QStringLiteral("000-1236"), Mark::Wrong, false, QStringLiteral("存簿儲金[局號]錯誤!"), QStringLiteral("存簿儲金[局號]錯誤!"));
        add("savings office check digit", SenderCheck::SavingsOffice, QStringLiteral("0001237"), Mark::Wrong, false, QStringLiteral("存簿儲金[局號]錯誤!"), QStringLiteral("存簿儲金[局號]錯誤!"));
        add("savings account wrong", SenderCheck::SavingsAccount, QStringLiteral("7654320"), Mark::Wrong, false, QStringLiteral("存簿儲金[帳號]錯誤!"), QStringLiteral("存簿儲金[帳號]錯誤!"));
        add("savings account empty", SenderCheck::SavingsAccount, QString(), Mark::Normal, true, QString(), QString());
        add("giro valid", SenderCheck::GiroAccount, QStringLiteral("12345678"), Mark::Normal, true, QString(), QString());
        add("giro seven digits", SenderCheck::GiroAccount, QStringLiteral("1234567"), Mark::Wrong, false, QStringLiteral("劃撥帳號錯誤!"), QStringLiteral("劃撥帳號錯誤!"));
        add("giro check digit", SenderCheck::GiroAccount, QStringLiteral("12345679"), Mark::Wrong, false, QStringLiteral("劃撥帳號錯誤!"), QStringLiteral("劃撥帳號錯誤!"));
        add("identity empty", SenderCheck::Identity, QString(), Mark::Normal, true, QString(), QString());
        add("national ID starting with A", SenderCheck::Identity, QStringLiteral("A123456789"), Mark::Normal, true, QString(), QString());
        add("national ID check", SenderCheck::Identity, QStringLiteral("A123456788"), Mark::Wrong, false, QStringLiteral("身分證字號錯誤!"), QStringLiteral("身分證字號錯誤!"));
        add("business number", SenderCheck::Identity, QStringLiteral("22099131"), Mark::Normal, true, QString(), QString());
        add("business number check", SenderCheck::Identity, QStringLiteral("22099132"), Mark::Wrong, false, QStringLiteral("統一編號錯誤!"), QStringLiteral("統一編號錯誤!"));
        // Neither length: back into the field without a message; the refusal still says why.
        add("identity nine characters", SenderCheck::Identity, QStringLiteral("A12345678"), Mark::Wrong, false, QString(), QStringLiteral("身分證字號/統一編號錯誤：請輸入8碼統一編號或10碼身分證字號!"));
    }

    void checks()
    {
        QFETCH(SenderCheck, check);
        QFETCH(QString, text);
        QFETCH(Mark, mark);
        QFETCH(bool, leaves);
        QFETCH(QString, message);
        QFETCH(QString, refusal);
        QCOMPARE(markWhileTyping(check, text), mark);
        ScriptedPrompt prompt;
        QCOMPARE(checkOnLeaving(check, text, prompt), leaves);
        QCOMPARE(prompt.lastMessage(), message);
        QCOMPARE(refusalOf(check, text), refusal);
        QCOMPARE(senderValueProblem(fieldOfCheck(check), text), refusal);
    }

    void valuesWithoutAFormAreCheckedLikeTyping()
    {
        // Stored without the blanks that do not belong to the number.
        QCOMPARE(storedSenderValue(QStringLiteral("存簿儲金帳號"), QStringLiteral("765 4326")), QStringLiteral("7654326"));
        QVERIFY(senderValueProblem(QStringLiteral("存簿儲金帳號"), QStringLiteral("765 4326")).isEmpty());
        QVERIFY(!senderValueProblem(QStringLiteral("沒有這欄"), QStringLiteral("x")).isEmpty());
        QVERIFY(!senderValueProblem(QStringLiteral("主管"), QString(11, u'王')).isEmpty());
        QVERIFY(senderValueProblem(QStringLiteral("主管"), QString(10, u'王')).isEmpty());
        QCOMPARE(senderValueProblem(QStringLiteral("身分識別"), QStringLiteral("a123456789")),
                 QStringLiteral("身分證字號第一碼必須為大寫英文字母!"));
    }

    void keyFilters()
    {
        QVERIFY(acceptsCharacter(SenderCheck::OfficeNumber, u'7'));
        QVERIFY(!acceptsCharacter(SenderCheck::OfficeNumber, u'A'));
        QVERIFY(!acceptsCharacter(SenderCheck::GiroAccount, u'-'));
        QVERIFY(acceptsCharacter(SenderCheck::Identity, u'Z'));
        QVERIFY(!acceptsCharacter(SenderCheck::Identity, u'z'));
    }

    void paymentPanelsByMethod()
    {
        QVERIFY(!paymentPanels(0).giro && !paymentPanels(0).savings && paymentPanels(0).note.isEmpty());
        QVERIFY(paymentPanels(1).savings && !paymentPanels(1).giro);
        QCOMPARE(paymentPanels(1).note, QStringLiteral("＊ 代收貨款以入戶匯款"));
        QVERIFY(paymentPanels(2).giro && !paymentPanels(2).savings);
        QCOMPARE(paymentPanels(2).note, QStringLiteral("＊ 代收貨款以劃撥存款"));
    }
};
VELDRIN_TEST(TestSenderChecks)

#include "test_sender_checks.moc"
