/*
 * Tests the commands that add postings, split them into numbered pieces, delete them and write
 * them back as recipients, and the search that filters the recipient list. Answers to the
 * commands' questions are queued on the fixture's prompt before each call, in the order the
 * questions come, and the messages shown are compared afterwards. Most commands work on the
 * current row of cdsCustomer or cdsPostalStory or on bookmarks taken from them, so where a test
 * leaves the cursor matters. Piece numbers have the form k/n and are recounted whenever pieces of
 * a recipient are added or deleted.
 */
#include "support/test_main.h"
#include "workspace_fixture.h"

#include "core/data/upgrade.h"
#include "core/masterdata/categories.h"
#include "core/workspace/posting_commands.h"
#include "core/workspace/posting_workspace.h"
#include "core/workspace/recipient_search.h"

#include <QTest>

using namespace veldrin;
using namespace veldrin::workspace;
using wstest::Fixture;

namespace {
// Messages are compared character by character, so the trailing blank belongs to the text.
// addPieces shows the same sentence without it.
const QString kTooMany = QStringLiteral("請輸入件數太多程式無法執行! ");
const QString kQuestion = QStringLiteral("請輸入件數太多要繼續嗎? ");

// Returns a bookmark and also leaves the cursor on the recipient. Several tests ignore the result
// and call this only to choose the current row for addPieces. An unknown number gives -1.
Bookmark recipient(Fixture &f, const QString &number)
{
    Dataset &c = f.dm->cdsCustomer;
    // The filter is removed and not put back, so the recipient is looked for among all rows.
    if (c.isFiltered())
        c.setFiltered(false);
    if (!c.locate(QStringLiteral("客戶編號"), {number}))
        return -1;
    return c.bookmark();
}

// Bookmarks of the postings with this name: all of them for a negative which, otherwise the one at
// that zero-based place. It matches the name alone, so two recipients with the same name are
// counted together. The cursor ends behind the last row, and a caller that needs a current row
// must move it back.
QList<Bookmark> postingsNamed(Fixture &f, const QString &name, int which = -1)
{
    QList<Bookmark> marks;
    Dataset &p = f.dm->cdsPostalStory;
    // Raised only for rows whose name matches, since the name is tested first. With which = 1 and
    // three matching rows it runs 0, 1, 2 and only the second row is taken.
    int seen = 0;
    for (p.first(); !p.eof(); p.next())
        if (p.text(QStringLiteral("客戶名稱")) == name && (which < 0 || seen++ == which))
            marks << p.bookmark();
    return marks;
}

// Reads by row index and so leaves the cursor where it was, unlike postingsNamed. The numbers come
// in dataset order.
QStringList piecesOf(Fixture &f, const QString &name)
{
    QStringList pieces;
    const Dataset &p = f.dm->cdsPostalStory;
    for (int r = 0; r < p.recordCount(); ++r)
        if (p.valueAt(r, QStringLiteral("客戶名稱")).toString() == name)
            pieces << p.valueAt(r, QStringLiteral("件數編號")).toString();
    return pieces;
}
} // namespace

// Covers the ways to add postings: by typed number, by selection, as several pieces, and as more
// pieces of an existing posting. The last test also runs the delete and write commands for a user
// who may only query.
class TestAddPostings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void byNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("asked");   // 請輸入件數太多要繼續嗎? answered OK
        QTest::addColumn<int>("added");
        QTest::addColumn<QString>("message");
        QTest::newRow("lower case") << "abc12" << "1" << false << 1 << "";
        // The limits here are 300 without a question, a question from 301, and a stop at 1001.
        QTest::newRow("300 asks nothing") << "ABC12" << "300" << false << 300 << "";
        QTest::newRow("301 asks") << "ABC12" << "301" << true << 301 << "";
        // The question still comes first: the user answers OK and is then refused, so asked is
        // true although nothing is added.
        QTest::newRow("1001 stops") << "ABC12" << "1001" << true << 0 << kTooMany;
        // Zero and negative counts add nothing and say nothing. addPieces treats the same input as
        // one piece.
        QTest::newRow("zero") << "ABC12" << "0" << false << 0 << "";
        QTest::newRow("negative") << "ABC12" << "-4" << false << 0 << "";
        QTest::newRow("not a number") << "ABC12" << "3x" << false << 0 << "請輸入數字";
        QTest::newRow("empty count") << "ABC12" << "" << false << 0 << "請輸 件數";
        // The message shows ZZ9 for the typed zz9, so the number is put into upper case before the
        // search.
        QTest::newRow("unknown") << "zz9" << "1" << false << 0 << "客戶編號：ZZ9 找不到 ";
        QTest::newRow("empty number") << "" << "1" << false << 0 << "請輸入客戶編號";
    }
    void byNumber()
    {
        QFETCH(QString, number);
        QFETCH(QString, count);
        QFETCH(bool, asked);
        QFETCH(int, added);
        QFETCH(QString, message);
        Fixture f(0);
        f.addRecipient(QStringLiteral("ABC12"), QStringLiteral("王小明"));
        f.addRecipient(QStringLiteral("A0002"), QStringLiteral("李大華"));
        // The search filter shows someone else; the number still finds its recipient.
        f.dm->cdsCustomer.applyFilter(QStringLiteral("客戶編號 = 'A0002'"));
        PostingCommands cmds(*f.dm, f.prompt);
        // The number is asked for first and the count second, so the answers must be queued in
        // this order.
        f.prompt.answerText(number).answerText(count);
        if (asked)
            f.prompt.answer(Answer::Ok);
        QCOMPARE(cmds.addByNumber(), added);
        QCOMPARE(f.prompt.unscripted, 0);
        // The question counts as a message too. After 301 it is the last one shown; after 1001 the
        // refusal follows it; after 300 there is none.
        QCOMPARE(f.prompt.lastMessage(), message.isEmpty() && asked ? kQuestion : message);
        QCOMPARE(f.dm->cdsPostalStory.recordCount(), added);
        // The dataset and the table are counted separately, so rows that were appended but not
        // stored would show.
        QCOMPARE(f.storedPostings(), added);
        QCOMPARE(f.dm->cdsCustomer.recordCount(), 1); // the filter is back
        // Nothing was added, so there is no row 0 to look at.
        if (added == 0)
            return;
        const Dataset &p = f.dm->cdsPostalStory;
        QCOMPARE(p.valueAt(0, QStringLiteral("客戶編號")).toString(), QStringLiteral("ABC12"));
        // This test sets none of these values itself. They come with the fixture and its
        // recipient, so the checks show that the command fills them in.
        QCOMPARE(p.valueAt(0, QStringLiteral("郵遞區號")).toString(), QStringLiteral("10045"));
        QCOMPARE(p.valueAt(0, QStringLiteral("原寄局郵務局號")).toString(), QStringLiteral("100999"));
        QCOMPARE(p.valueAt(0, QStringLiteral("使用單位編號")).toString(), QStringLiteral("A01"));
        QCOMPARE(p.valueAt(0, QStringLiteral("交寄日期")).toDate(), QDate(2024, 3, 5));
        // The kind follows the fixture's class: 78 for class 0 here, 28 for class 5 in the next
        // test.
        QCOMPARE(p.valueAt(0, QStringLiteral("種類代號")).toString(), QStringLiteral("78"));
        // A single posting has an empty piece number, not 1/1.
        if (added == 1) {
            QCOMPARE(p.valueAt(0, QStringLiteral("件數編號")).toString(), QString());
        } else {
            QCOMPARE(p.valueAt(0, QStringLiteral("件數編號")).toString(), QStringLiteral("1/%1").arg(added));
            // arg replaces both %1 markers with the same number, so 301 rows end with 301/301.
            QCOMPARE(p.valueAt(added - 1, QStringLiteral("件數編號")).toString(), QStringLiteral("%1/%1").arg(added));
        }
    }

    void selectedRecipientsOneRowEach()
    {
        Fixture f(5);
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"));
        f.addRecipient(QStringLiteral("A0002"), QStringLiteral("李大華"));
        f.addRecipient(QStringLiteral("A0003"), QStringLiteral("張三"));
        PostingCommands cmds(*f.dm, f.prompt);
        QCOMPARE(cmds.addSelected({}), 0);
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("請先選擇客戶"));
        // Picked against the order of their numbers: the new rows must follow the selection, not
        // the recipient list.
        const QList<Bookmark> picked = {recipient(f, QStringLiteral("A0003")), recipient(f, QStringLiteral("A0001"))};
        QCOMPARE(cmds.addSelected(picked), 2);
        QCOMPARE(f.column(QStringLiteral("客戶名稱")), (QStringList{QStringLiteral("張三"), QStringLiteral("王小明")}));
        QCOMPARE(f.column(QStringLiteral("種類代號")), (QStringList{QStringLiteral("28"), QStringLiteral("28")}));
        // Postings added together for different recipients are separate letters, so none of them
        // is numbered.
        QCOMPARE(f.column(QStringLiteral("件數編號")), (QStringList{QString(), QString()}));
    }

    void severalPieces_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("added");
        QTest::addColumn<QString>("firstPiece");
        QTest::addColumn<QString>("message");
        // The limit is 2000 here, twice that of adding by number, so 2000 passes after the
        // question and 2001 stops.
        QTest::newRow("2000 allowed") << "2000" << true << 2000 << "1/2000" << "";
        QTest::newRow("2001 stops") << "2001" << true << 0 << "" << "請輸入件數太多程式無法執行!";
        // One piece is an ordinary posting, so its piece number stays empty.
        QTest::newRow("zero counts as one") << "0" << false << 1 << "" << "";
        QTest::newRow("negative counts as one") << "-7" << false << 1 << "" << "";
        QTest::newRow("three") << "3" << false << 3 << "1/3" << "";
        QTest::newRow("empty") << "" << false << 0 << "" << "件數輸入錯誤";
        QTest::newRow("not a number") << "abc" << false << 0 << "" << "請輸入數字";
    }
    void severalPieces()
    {
        QFETCH(QString, count);
        QFETCH(bool, asked);
        QFETCH(int, added);
        QFETCH(QString, firstPiece);
        QFETCH(QString, message);
        Fixture f(1);
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"));
        f.addRecipient(QStringLiteral("A0002"), QStringLiteral("李大華"));
        // Puts the cursor on the second recipient. The name checked below then proves that the
        // current row is used and not the first one.
        recipient(f, QStringLiteral("A0002"));
        PostingCommands cmds(*f.dm, f.prompt);
        f.prompt.answerText(count);
        if (asked)
            f.prompt.answer(Answer::Ok);
        QCOMPARE(cmds.addPieces(true), added);
        QCOMPARE(f.prompt.unscripted, 0);
        QCOMPARE(f.prompt.lastMessage(), message.isEmpty() && asked ? kQuestion : message);
        QCOMPARE(f.storedPostings(), added);
        if (added > 0) {
            QCOMPARE(f.dm->cdsPostalStory.valueAt(0, QStringLiteral("客戶名稱")).toString(), QStringLiteral("李大華"));
            QCOMPARE(f.dm->cdsPostalStory.valueAt(0, QStringLiteral("件數編號")).toString(), firstPiece);
        }
    }

    void severalPiecesNeedsASelectionAndGivesTheDiscountHint()
    {
        Fixture f(0);
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"));
        PostingCommands cmds(*f.dm, f.prompt);
        // The argument tells whether a recipient is selected. With false the command refuses
        // although the list has a row, and it asks for no count.
        QCOMPARE(cmds.addPieces(false), 0);
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("請先選擇客戶"));
        f.dm->MultiPieceHint = true;
        f.prompt.answerText(QStringLiteral("2"));
        QCOMPARE(cmds.addPieces(true), 2);
        // Looked for among all messages, since the hint need not be the last one shown.
        QVERIFY(f.prompt.messages().contains(QStringLiteral("單點多件第2件起每件折扣10元")));
    }

    void piecesForAnExistingPosting()
    {
        Fixture f(7);
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("John Smith"));
        PostingCommands cmds(*f.dm, f.prompt);
        // With no posting at all there is nothing to add pieces to, so the command refuses before
        // it asks for a count.
        QCOMPARE(cmds.addToPosting(), 0);
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("您未建立交寄資料 "));

        // Another person's posting stands first, to show that the numbering below leaves it alone.
        f.addPosting(QStringLiteral("別人"));
        QCOMPARE(cmds.addSelected({recipient(f, QStringLiteral("A0001"))}), 1);
        Dataset &p = f.dm->cdsPostalStory;
        // These values are set on the posting, not on the recipient. The new rows can only have
        // them if they are copied from the posting.
        p.setValue(QStringLiteral("手機"), QStringLiteral("0987654321"));
        p.setValue(QStringLiteral("國名"), QStringLiteral("JAPAN"));
        p.setValue(QStringLiteral("郵件種類小"), 1);
        p.post();

        f.prompt.answerText(QStringLiteral("3"));
        // The answer is the wanted total, not the number to add. The existing row becomes 1/3 and
        // two rows are added for the answer 3.
        QCOMPARE(cmds.addToPosting(), 2);
        QCOMPARE(piecesOf(f, QStringLiteral("John Smith")), (QStringList{"1/3", "2/3", "3/3"}));
        QCOMPARE(piecesOf(f, QStringLiteral("別人")), QStringList{QString()});
        // Starts at 1 because row 0 is the other person's posting.
        for (int r = 1; r < p.recordCount(); ++r) {
            QCOMPARE(p.valueAt(r, QStringLiteral("手機")).toString(), QStringLiteral("0987654321"));
            QCOMPARE(p.valueAt(r, QStringLiteral("國名")).toString(), QStringLiteral("JAPAN"));
            QCOMPARE(p.valueAt(r, QStringLiteral("郵件種類小")).toInt(), 1);
        }
        // One row of the other person and three pieces make four.
        QCOMPARE(f.storedPostings(), 4);

        // Silent on an empty answer; its own message for text.
        const int before = f.prompt.messages().size();
        f.prompt.answerText(QString());
        QCOMPARE(cmds.addToPosting(), 0);
        // An empty answer leaves the number of messages unchanged, so it works like a cancel.
        // Asking for the text does not itself count as a message.
        QCOMPARE(f.prompt.messages().size(), before);
        f.prompt.answerText(QStringLiteral("x"));
        QCOMPARE(cmds.addToPosting(), 0);
        // This text ends in an exclamation mark, which the one for addPieces and addByNumber does
        // not have.
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("請輸入數字!"));
    }

    // Pieces are one recipient's rows numbered k/n; a posting of its own (a
    // separate letter to the same person) is never counted in, and another
    // recipient of the same name keeps its own count.
    void piecesCountOnlyTheRecipientsPieces()
    {
        Fixture f(0);
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"));
        f.addRecipient(QStringLiteral("A0002"), QStringLiteral("王小明"), QStringLiteral("台中市西屯區台灣大道三段99號"));
        PostingCommands cmds(*f.dm, f.prompt);
        // Joins each row's recipient number and piece number, as in A0002:1/2, because the names
        // are equal and cannot tell the rows apart. It reads the dataset anew at each call.
        const auto pieces = [&f] {
            QStringList out;
            const QStringList numbers = f.column(QStringLiteral("客戶編號"));
            const QStringList texts = f.column(QStringLiteral("件數編號"));
            for (int i = 0; i < numbers.size(); ++i)
                out << numbers[i] + u':' + texts[i];
            return out;
        };
        QCOMPARE(cmds.addSelected({recipient(f, QStringLiteral("A0001"))}), 1);
        // Called for the cursor only: addPieces takes the current recipient.
        recipient(f, QStringLiteral("A0002"));
        f.prompt.answerText(QStringLiteral("2"));
        QCOMPARE(cmds.addPieces(true), 2);
        recipient(f, QStringLiteral("A0001"));
        f.prompt.answerText(QStringLiteral("3"));
        QCOMPARE(cmds.addPieces(true), 3);
        // The letter added first stays without a number and is not counted: three pieces of A0001
        // give n = 3, not 4.
        QCOMPARE(pieces(), (QStringList{"A0001:", "A0002:1/2", "A0002:2/2", "A0001:1/3", "A0001:2/3", "A0001:3/3"}));

        // More pieces for the same recipient join its count.
        f.prompt.answerText(QStringLiteral("2"));
        // Here the answer is the number to add, so 3 existing pieces and 2 new ones give 5.
        // addToPosting takes its answer as the total.
        QCOMPARE(cmds.addPieces(true), 2);
        QCOMPARE(pieces(), (QStringList{"A0001:", "A0002:1/2", "A0002:2/2", "A0001:1/5", "A0001:2/5", "A0001:3/5",
                                        "A0001:4/5", "A0001:5/5"}));

        // Deleting a piece counts the rest again; deleting the letter changes no piece.
        QList<Bookmark> second = postingsNamed(f, QStringLiteral("王小明"), 4);
        // Place 4 among the rows of this name is A0001:2/5, after the letter, the two pieces of
        // A0002 and A0001:1/5. Deleting it must close the gap, not leave 1, 3, 4, 5.
        f.prompt.answer(Answer::Ok);
        QCOMPARE(cmds.deleteRows(second), 1);
        QCOMPARE(pieces(), (QStringList{"A0001:", "A0002:1/2", "A0002:2/2", "A0001:1/4", "A0001:2/4", "A0001:3/4",
                                        "A0001:4/4"}));
        f.prompt.answer(Answer::Ok);
        // Place 0 is the letter without a number, so the pieces of both recipients keep theirs.
        QCOMPARE(cmds.deleteRows(postingsNamed(f, QStringLiteral("王小明"), 0)), 1);
        QCOMPARE(pieces(), (QStringList{"A0002:1/2", "A0002:2/2", "A0001:1/4", "A0001:2/4", "A0001:3/4", "A0001:4/4"}));
        // The new numbers must also reach the table, not only the dataset: exactly one stored row
        // is 4/4.
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select count(*) from 交寄郵件歷史檔 where 件數編號 = '4/4'")).toInt(), 1);
    }

    void morePiecesForOneOfTwoLetters()
    {
        Fixture f(3);
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"));
        PostingCommands cmds(*f.dm, f.prompt);
        const Bookmark b = recipient(f, QStringLiteral("A0001"));
        // The same bookmark given twice makes two separate letters to one recipient, both without
        // a number.
        QCOMPARE(cmds.addSelected({b, b}), 2);
        // The second letter becomes the current posting, so it is the one to be split.
        f.dm->cdsPostalStory.last();
        f.prompt.answerText(QStringLiteral("3"));
        QCOMPARE(cmds.addToPosting(), 2);
        // The first letter keeps its empty number although it has the same recipient. Only the
        // split one is counted, as 1/3.
        QCOMPARE(f.column(QStringLiteral("件數編號")), (QStringList{"", "1/3", "2/3", "3/3"}));
    }

    void officeNumberWarningOncePerStart()
    {
        // The second argument leaves the office number empty, which is what brings up the warning.
        Fixture f(0, QString());
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"));
        PostingCommands cmds(*f.dm, f.prompt);
        const Bookmark b = recipient(f, QStringLiteral("A0001"));
        // The warning does not stop the command; the posting is still added.
        QCOMPARE(cmds.addSelected({b}), 1);
        QVERIFY(f.prompt.lastMessage().startsWith(QStringLiteral("您尚未建立「原寄局郵務局號」")));
        PostingCommands again(*f.dm, f.prompt); // a second window of the same run
        const int before = f.prompt.messages().size();
        // The second object stays silent, so the warning given earlier is not remembered in a
        // single PostingCommands object.
        QCOMPARE(again.addSelected({b}), 1);
        QCOMPARE(f.prompt.messages().size(), before);
    }

    void queryOnlyUserChangesNothing()
    {
        Fixture f(0);
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"));
        f.addPosting(QStringLiteral("王小明"));
        // Taken away only after the rows exist, so that there is something a command could change.
        f.dm->EditRight = 0;
        PostingCommands cmds(*f.dm, f.prompt);
        const Bookmark b = recipient(f, QStringLiteral("A0001"));
        // The commands are wrapped in lambdas so that each one runs inside the loop, after the
        // shown boxes were cleared.
        const QList<std::function<int()>> all = {
            [&] { return cmds.addByNumber(); },
            [&] { return cmds.addSelected({b}); },
            [&] { return cmds.addPieces(true); },
            [&] { return cmds.addToPosting(); },
            [&] { return cmds.deleteRows({}); },
            [&] { return cmds.deleteAll(); },
            [&] { return cmds.deleteSelected({f.dm->cdsPostalStory.bookmark()}); },
            [&] { return cmds.writeAllToRecipients(); },
            [&] { return cmds.writeSelectedToRecipients({f.dm->cdsPostalStory.bookmark()}); },
        };
        for (const auto &run : all) {
            f.prompt.shown.clear();
            QCOMPARE(run(), 0);
            // Exactly one box per command: the refusal comes first and no question follows it.
            QCOMPARE(f.prompt.shown.size(), size_t(1));
            QCOMPARE(f.prompt.lastMessage(), QStringLiteral("您只有查詢的權限，無法修改交寄資料!"));
        }
        QCOMPARE(f.dm->cdsPostalStory.recordCount(), 1);
        // No answers were queued, so this also shows that none of the commands asked for one.
        QCOMPARE(f.prompt.unscripted, 0);
    }
};
VELDRIN_TEST(TestAddPostings)

class TestDeletePostings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void deletingOnePieceRenumbersTheRest()
    {
        Fixture f(0);
        for (int i = 1; i <= 3; ++i)
            f.addPosting(QStringLiteral("王小明"), QStringLiteral("%1/3").arg(i));
        f.addPosting(QStringLiteral("李大華"));
        PostingCommands cmds(*f.dm, f.prompt);
        f.prompt.answer(Answer::Ok);
        // Place 1 is the piece 2/3. The two pieces left must become 1/2 and 2/2.
        QCOMPARE(cmds.deleteRows(postingsNamed(f, QStringLiteral("王小明"), 1)), 1);
        // The question names the recipient and gives the number of rows. It is the last box shown,
        // so a successful delete adds no message after it.
        QCOMPARE(f.prompt.shown.back().text, QStringLiteral("確定要刪除: 王小明，共 1 筆資料?"));
        QCOMPARE(piecesOf(f, QStringLiteral("王小明")), (QStringList{"1/2", "2/2"}));
        // Two pieces and the other person's row are left in the table.
        QCOMPARE(f.storedPostings(), 3);

        // A row without a piece number renumbers nothing.
        f.prompt.answer(Answer::Ok);
        QCOMPARE(cmds.deleteRows(postingsNamed(f, QStringLiteral("李大華"))), 1);
        QCOMPARE(piecesOf(f, QStringLiteral("王小明")), (QStringList{"1/2", "2/2"}));

        // Cancel keeps everything.
        f.prompt.answer(Answer::Cancel);
        QCOMPARE(cmds.deleteRows({}), 0);
        QCOMPARE(f.dm->cdsPostalStory.recordCount(), 2);
    }

    void everyTouchedRecipientIsRenumbered()
    {
        Fixture f(0);
        for (int i = 1; i <= 3; ++i)
            f.addPosting(QStringLiteral("甲"), QStringLiteral("%1/3").arg(i));
        for (int i = 1; i <= 2; ++i)
            f.addPosting(QStringLiteral("乙"), QStringLiteral("%1/2").arg(i));
        PostingCommands cmds(*f.dm, f.prompt);
        // One piece of each recipient: 1/3 of the first and 2/2 of the second. Renumbering only
        // the recipient of the last deleted row would leave the other with a gap.
        QList<Bookmark> rows = postingsNamed(f, QStringLiteral("甲"), 0) + postingsNamed(f, QStringLiteral("乙"), 1);
        f.prompt.answer(Answer::Ok);
        QCOMPARE(cmds.deleteRows(rows), 2);
        // Each name appears in the order of the rows, separated by a blank, and the count covers
        // both recipients.
        QCOMPARE(f.prompt.shown.back().text, QStringLiteral("確定要刪除: 甲 乙，共 2 筆資料?"));
        QCOMPARE(piecesOf(f, QStringLiteral("甲")), (QStringList{"1/2", "2/2"}));
        // The only piece left is numbered 1/1. It does not go back to the empty number of a
        // posting that was added alone.
        QCOMPARE(piecesOf(f, QStringLiteral("乙")), QStringList{"1/1"});
    }

    void deleteAllBehindThePassword()
    {
        Fixture f(0);
        f.addPosting(QStringLiteral("甲"));
        f.addPosting(QStringLiteral("乙"));
        PostingCommands cmds(*f.dm, f.prompt);
        // Replaces the check against the login, so the test needs no user.
        cmds.setPasswordCheck([](const QString &typed) { return typed == QStringLiteral("secret1"); });

        // No password is queued here: a cancel at the first question must end the command before
        // the password is asked for.
        f.prompt.answer(Answer::Cancel);
        QCOMPARE(cmds.deleteAll(), 0);
        // The confirmation comes first and the password second, so the answers are queued in that
        // order.
        f.prompt.answer(Answer::Ok).answerText(QStringLiteral("wrong"));
        QCOMPARE(cmds.deleteAll(), 0);
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("密碼錯誤無法刪除"));
        QCOMPARE(f.prompt.shown.back().caption, QStringLiteral("請注意"));
        QCOMPARE(f.storedPostings(), 2);

        f.prompt.answer(Answer::Ok).answerText(QStringLiteral("secret1"));
        // The result is the number of deleted postings, two here, not a flag.
        QCOMPARE(cmds.deleteAll(), 2);
        QCOMPARE(f.dm->cdsPostalStory.recordCount(), 0);
        QCOMPARE(f.storedPostings(), 0);
        QCOMPARE(f.prompt.unscripted, 0);
    }

    void deleteAllWithoutALoggedInUserRefuses()
    {
        Fixture f(0);
        f.addPosting(QStringLiteral("甲"));
        PostingCommands cmds(*f.dm, f.prompt); // the login's check: nobody logged in
        // An empty password must be refused as well, so that a missing user does not match a
        // missing password.
        f.prompt.answer(Answer::Ok).answerText(QString());
        QCOMPARE(cmds.deleteAll(), 0);
        QCOMPARE(f.storedPostings(), 1);
    }

    void deleteSelectedOnTheAllPostingsPage()
    {
        Fixture f(0);
        for (int i = 1; i <= 2; ++i)
            f.addPosting(QStringLiteral("甲"), QStringLiteral("%1/2").arg(i));
        PostingCommands cmds(*f.dm, f.prompt);
        // An empty selection is refused with its own message, and no question is asked.
        QCOMPARE(cmds.deleteSelected({}), 0);
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("請先選擇要刪除的資料"));
        const QList<Bookmark> rows = postingsNamed(f, QStringLiteral("甲"), 0);
        // postingsNamed has left the cursor behind the last row, so it is put back on the selected
        // posting before the command runs.
        f.dm->cdsPostalStory.gotoBookmark(rows.first());
        f.prompt.answer(Answer::Ok);
        QCOMPARE(cmds.deleteSelected(rows), 1);
        // This page asks in its own words, with one name followed by 等, where deleteRows lists the
        // names.
        QCOMPARE(f.prompt.shown.back().text, QStringLiteral("客戶名稱：甲等 共 1 筆  確定要刪除嗎?"));
        QCOMPARE(piecesOf(f, QStringLiteral("甲")), QStringList{"1/1"});
    }
};
VELDRIN_TEST(TestDeletePostings)

class TestWriteRecipients : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void selectedPostingsByName()
    {
        Fixture f(0);
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"));
        f.addPosting(QStringLiteral("王小明"));
        Dataset &p = f.dm->cdsPostalStory;
        // A posting with a new name but the number of the existing recipient. It must become a
        // recipient of its own under a fresh number.
        p.append();
        p.setValue(QStringLiteral("客戶名稱"), QStringLiteral("新客戶"));
        p.setValue(QStringLiteral("客戶編號"), QStringLiteral("A0001")); // someone else's number
        p.setValue(QStringLiteral("地址"), QStringLiteral("高雄市"));
        p.setValue(QStringLiteral("郵遞區號"), QStringLiteral("80041"));
        p.post();
        f.addPosting(QStringLiteral("另一位"));
        // The fixture leaves the cursor on the posting it has just added, so this sets that row's
        // number. B0100 is not in use by any recipient.
        p.setValue(QStringLiteral("客戶編號"), QStringLiteral("B0100"));
        p.post();

        PostingCommands cmds(*f.dm, f.prompt);
        QCOMPARE(cmds.writeSelectedToRecipients({}), 0);
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("您未選擇要寫入客戶檔的資料，複選時請按著Shift或Ctrl再點選!"));

        QList<Bookmark> rows;
        // Takes all three postings; the loop ends behind the last one, hence the move back to the
        // first before the command.
        for (p.first(); !p.eof(); p.next())
            rows << p.bookmark();
        p.first();
        // Only the name decides here. The first posting's name already exists, so it is reported
        // and skipped, and the other two are written.
        QCOMPARE(cmds.writeSelectedToRecipients(rows), 2);
        QVERIFY(f.prompt.messages().contains(QStringLiteral("王小明 已存在")));
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("總共寫入 2筆 客戶資料"));
        QCOMPARE(p.text(QStringLiteral("客戶名稱")), QStringLiteral("王小明")); // back on the posting it was on

        const Database &db = f.dm->db();
        // One recipient from the start and two written ones make three.
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 收件人資料")).toInt(), 3);
        // A0001 still belongs to one recipient, so the new name did not take over the number in
        // its posting.
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 收件人資料 where 客戶編號 = 'A0001'")).toInt(), 1);
        const QString newCode = db.scalar(QStringLiteral("select 客戶編號 from 收件人資料 where 客戶名稱 = '新客戶'")).toString();
        QVERIFY(!newCode.isEmpty());
        QVERIFY(newCode != QStringLiteral("A0001"));
        // The posting's 郵遞區號 is stored in the recipient's 郵遞區號5.
        QCOMPARE(db.scalar(QStringLiteral("select 郵遞區號5 from 收件人資料 where 客戶名稱 = '新客戶'")).toString(), QStringLiteral("80041"));
        // A number that nobody has is kept as it stands in the posting.
        QCOMPARE(db.scalar(QStringLiteral("select 客戶編號 from 收件人資料 where 客戶名稱 = '另一位'")).toString(), QStringLiteral("B0100"));
    }

    void allPostingsByNameAndAddress()
    {
        Fixture f(0);
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"), QStringLiteral("台北市"));
        Dataset &p = f.dm->cdsPostalStory;
        // The first address matches the existing recipient, the second is new, and the third
        // repeats the second.
        for (const char *address : {"台北市", "台中市", "台中市"}) {
            p.append();
            p.setValue(QStringLiteral("客戶名稱"), QStringLiteral("王小明"));
            p.setValue(QStringLiteral("地址"), QString::fromUtf8(address));
            p.post();
        }
        PostingCommands cmds(*f.dm, f.prompt);
        // Name and address together decide here, so the same name at a new address is written. The
        // repeated address finds the recipient just written and adds no second one.
        QCOMPARE(cmds.writeAllToRecipients(), 1);
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select count(*) from 收件人資料 where 客戶名稱 = '王小明'")).toInt(), 2);
    }
};
VELDRIN_TEST(TestWriteRecipients)

class TestRecipientSearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void typedTextIsSearchedAsItStands_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("found");
        // The typed text is found in the middle of the name, so the search is not tied to its
        // beginning.
        QTest::newRow("name") << int(RecipientSearch::Name) << "小明" << 1;
        // The quote belongs to the name and must not end the text inside the query.
        QTest::newRow("quote") << int(RecipientSearch::Name) << "O'Neil" << 1;
        QTest::newRow("percent") << int(RecipientSearch::Name) << "50%" << 1;
        QTest::newRow("underscore") << int(RecipientSearch::Name) << "a_b" << 1;
        // A lone quote finds no address, and it must do so without an error box.
        QTest::newRow("only a quote") << int(RecipientSearch::Address) << "'" << 0;
        QTest::newRow("number") << int(RecipientSearch::Number) << "A00" << 4;
        // All four recipients have this mobile number from the fixture.
        QTest::newRow("mobile") << int(RecipientSearch::Mobile) << "0912" << 4;
        // Empty text shows the whole list; it is not taken as a search for empty names.
        QTest::newRow("empty text") << int(RecipientSearch::Name) << "" << 4;
    }
    void typedTextIsSearchedAsItStands()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(int, found);
        Fixture f(0);
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"));
        f.addRecipient(QStringLiteral("A0002"), QStringLiteral("O'Neil"));
        f.addRecipient(QStringLiteral("A0003"), QStringLiteral("50%折扣"));
        f.addRecipient(QStringLiteral("A0004"), QStringLiteral("a_b"));
        RecipientSearch search(*f.dm, f.prompt);
        search.setField(field);
        search.search(text);
        QCOMPARE(f.dm->cdsCustomer.recordCount(), found);
        // Finding nothing is shown by the empty list alone, with no message box.
        QCOMPARE(f.prompt.shown.size(), size_t(0));
    }

    void fieldIsRememberedAndCategoriesFilter()
    {
        Fixture f(0);
        f.dm->db().exec(QStringLiteral("insert into 收件人類別 (客戶類別) values ('零售')"));
        // The category was inserted directly into the table, so the dataset must be read again
        // before its ClassNO can be taken.
        f.dm->cdsCustomerClass.refresh();
        const QString classNo = f.dm->cdsCustomerClass.text(QStringLiteral("ClassNO"));
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"), {}, {}, classNo);
        f.addRecipient(QStringLiteral("A0002"), QStringLiteral("李大華"));
        // An older pick list stored the category's number; the upgrade stores the name.
        storeCategoryNames(f.dm->db());
        // The upgrade changes the table behind the dataset. Without this refresh the list would
        // still hold the old number, not the name that the filter compares.
        f.dm->cdsCustomer.refresh();
        {
            // The block ends this object before the next one is made, so the field can only come
            // back from what was stored.
            RecipientSearch search(*f.dm, f.prompt);
            search.setField(RecipientSearch::Address);
        }
        RecipientSearch search(*f.dm, f.prompt);
        // load brings back the field chosen by the earlier object.
        search.load();
        QCOMPARE(search.field(), int(RecipientSearch::Address));

        search.setField(RecipientSearch::Category);
        QVERIFY(search.categoryBoxShown());
        search.search(QStringLiteral("王")); // the category field does not search text
        QCOMPARE(f.dm->cdsCustomer.recordCount(), 2);
        // One recipient carries this category, the one added with its number and then upgraded to
        // the name.
        search.chooseCategory(QStringLiteral("零售"));
        QCOMPARE(f.dm->cdsCustomer.recordCount(), 1);
        // An unknown name, and the empty one after it, leave the previous filter in place: the
        // count stays 1, neither 0 nor 2.
        search.chooseCategory(QStringLiteral("沒有這類"));
        QCOMPARE(f.dm->cdsCustomer.recordCount(), 1);
        search.chooseCategory(QString());
        QCOMPARE(f.dm->cdsCustomer.recordCount(), 1);
        // This entry stands for every category and is what lifts the filter.
        search.chooseCategory(QStringLiteral("全部"));
        QCOMPARE(f.dm->cdsCustomer.recordCount(), 2);

        f.prompt.answer(Answer::Ok);
        QVERIFY(search.confirmSelectAll());
        QCOMPARE(f.prompt.shown.back().caption, QStringLiteral("您確定要全選嗎？"));
    }

    // Recipients and categories another workstation added after the lists
    // were read are found by the next search; a recipient being edited keeps its edit.
    void searchFindsRecipientsAddedElsewhere()
    {
        Fixture f(0);
        f.addRecipient(QStringLiteral("A0001"), QStringLiteral("王小明"));
        RecipientSearch search(*f.dm, f.prompt);
        search.setField(RecipientSearch::Name);
        // Writes to the table without touching the dataset, as another workstation would.
        const auto addedElsewhere = [&](const QString &number, const QString &name) {
            f.dm->db().exec(QStringLiteral("insert into 收件人資料 (客戶編號, 客戶名稱, 國名) values (:n, :name, '台灣')"),
                            {{QStringLiteral("n"), number}, {QStringLiteral("name"), name}});
        };
        addedElsewhere(QStringLiteral("B0001"), QStringLiteral("王大同"));
        search.search(QStringLiteral("王"));
        // The recipient added elsewhere is among the two, so the search reads the table again and
        // does not only filter the loaded rows.
        QCOMPARE(f.dm->cdsCustomer.recordCount(), 2);

        addedElsewhere(QStringLiteral("B0002"), QStringLiteral("李四"));
        f.dm->db().exec(QStringLiteral("insert into 收件人類別 (客戶類別) values ('批發')"));
        search.setField(RecipientSearch::Category);
        // Choosing the category field is enough to read the categories again; no search was run in
        // between. find gives a row index, and a negative one when nothing matches.
        QVERIFY(f.dm->cdsCustomerClass.find(QStringLiteral("客戶類別"), {QStringLiteral("批發")}) >= 0);
        search.chooseCategory(QStringLiteral("全部"));
        QCOMPARE(f.dm->cdsCustomer.recordCount(), 3);

        // A recipient being edited here is not thrown away by a search.
        Dataset &c = f.dm->cdsCustomer;
        QVERIFY(c.locate(QStringLiteral("客戶編號"), {QStringLiteral("A0001")}));
        // From here the row has an unsaved change. Reading the list again would drop it.
        c.edit();
        c.setValue(QStringLiteral("電話"), QStringLiteral("02-5555"));
        addedElsewhere(QStringLiteral("B0003"), QStringLiteral("王五"));
        search.setField(RecipientSearch::Name);
        search.search(QStringLiteral("王"));
        // Checked before post, while the telephone number exists only in the edited row.
        QCOMPARE(c.value(QStringLiteral("電話")).toString(), QStringLiteral("02-5555"));
        c.post();
        // With the edit stored, the next search may read the table again. It finds the two earlier
        // matches and the one added during the edit.
        search.search(QStringLiteral("王"));
        QCOMPARE(c.recordCount(), 3);
    }
};
VELDRIN_TEST(TestRecipientSearch)

#include "test_posting_commands.moc"
