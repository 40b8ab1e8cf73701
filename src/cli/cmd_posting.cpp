// veldrin-cli posting list | add | set | copy-down | delete: a day's postings
// read and put right from a script through the workspace's own commands, so
// that a value set here is checked, looked up, priced and numbered as the
// desktop program does it. Every writing command runs in one transaction: a
// refused value (named with its field and the reason), a question answered
// No (without --yes) or a failed save writes nothing.
#include "cli.h"
#include "day_postings.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/field_value.h"
#include "core/data/postage.h"
#include "core/data/record_rules.h"
#include "core/workspace/postal_code_page.h"
#include "core/workspace/posting_commands.h"
#include "core/workspace/posting_fields.h"
#include "core/workspace/posting_workspace.h"
#include "core/workspace/record_operations.h"

#include <QSet>
#include <cstdio>
#include <deque>

using namespace veldrin;
using namespace veldrin::workspace;

namespace {

// Lists, adds, changes, copies and deletes postings by driving the workspace's command classes
// over one day's list. A Session owns the open day and the prompt that holds back messages; the
// writing commands check what they can first, then pass their work to Session::write, which
// commits it or undoes it as a whole. Commands that start from a Rec find its day, class and
// sender through openPosting. Rows are printed after the commit, so the output shows what was
// stored. These names are the printed columns, in order; scripts that read by position depend on
// it.
const QStringList kListed = {QStringLiteral("Rec"),      QStringLiteral("客戶編號"),   QStringLiteral("客戶名稱"),
                             QStringLiteral("件數編號"), QStringLiteral("郵遞區號"),   QStringLiteral("地址"),
                             QStringLiteral("重量"),     QStringLiteral("資費"),       QStringLiteral("報值費"),
                             QStringLiteral("代收服務費"), QStringLiteral("資費合計"), QStringLiteral("郵件編號"),
                             QStringLiteral("託運單編號")};

// Whatever stopped a writing command; the transaction is rolled back.
struct Stop {
    // An empty message stops the command without a further error line, for cases in which the
    // workspace command has already told the reason.
    QString message;
    int status = cli::Refused;
};

using FieldValues = QVector<std::pair<QString, QString>>;

// Keeps the order of the command line, and a name given twice stays twice. The values are later
// entered in that order, so the last one entered for a field stands.
FieldValues fieldValues(const cli::Args &args, const char *option)
{
    FieldValues values;
    for (const QString &f : args.values(option))
        values.push_back(cli::nameAndValue(QStringLiteral("--%1").arg(QString::fromUtf8(option)), f));
    return values;
}

// Accepts whole numbers from 1 up: "0", "-3" or "12a" end as a usage error. Callers run it before
// they open a session, so a mistyped Rec costs no database access.
qint64 recOf(const QString &text)
{
    const auto rec = cli::toWhole(text, 1);
    if (!rec)
        throw cli::UsageError(QStringLiteral("REC must be a posting's Rec: %1").arg(text));
    return *rec;
}

// The workspace's commands on one day's list, answering as the console does
// (--yes confirms); plain messages are kept and told after the command.
class Session {
public:
    // Members are built in the order they are declared: the console, the held messages around it,
    // then the day that uses them. Reordering the declarations would hand out a prompt that is not
    // built yet.
    Session() : m_held(m_console), m_day(m_held) { m_held.hold = true; }

    Dm &dm() { return m_day.dm; }
    Prompt &prompt() { return m_held; }
    PostalCodeLookupFn lookup;

    // Returns an empty string on success, otherwise the error to show. The other methods rely on
    // the list it opens, so it has to succeed before any of them is called.
    QString open(const cli::Day &day)
    {
        if (const QString e = m_day.open(day); !e.isEmpty())
            return e;
        Dm &m = dm();
        // The rules and calculated fields go onto the data module before any command edits a row;
        // without them values would be stored without the workspace's checks and sums.
        installRecordRules(m);
        ensurePostingCalcFields(m);
        // Recipient, postal code and product tables are opened only if the day has not opened them
        // already.
        for (Dataset *ds : {&m.cdsCustomer, &m.cdsZip3, &m.cdsProducts})
            if (!ds->isOpen())
                ds->open(m.db());
        // The workspace's order: as the postings were made.
        m.cdsPostalStory.setIndexFieldNames(QStringLiteral("Rec"));
        // Made last, once the postal code table is open; runAdd, runSet and runCopyDown pass it on
        // to the objects that enter or copy values.
        lookup = postalCodeLookup(m);
        return {};
    }

    // Moves the current row as well as answering whether the Rec is in the list; several callers
    // use it for the move.
    bool locate(qint64 rec) { return dm().cdsPostalStory.locate(QStringLiteral("Rec"), {rec}, 0); }

    // fn inside one transaction: a Stop, an error the commands showed, or a
    // change left unsaved rolls all of it back.
    int write(const std::function<void()> &fn)
    {
        // Only Stop is caught here. A database error passes through to the caller, so code after
        // write() must not count on being reached.
        try {
            dm().db().transaction([&] {
                fn();
                // The commands show a failed save as a message and may return normally, so the
                // messages have to be looked at before the transaction can commit.
                if (!m_errors().isEmpty())
                    throw Stop{m_errors().join(u' ')};
                // The second net: an edit still open, or a change not yet sent to the database,
                // would otherwise be lost while the command reported success.
                if (dm().cdsPostalStory.isEditing() || dm().cdsPostalStory.hasPendingChanges())
                    throw Stop{QStringLiteral("交寄資料未能儲存")};
            });
        } catch (const Stop &stop) {
            // Held notes come first, without those already part of the stop message; a save error
            // would be printed twice otherwise.
            tellNotes(stop.message);
            if (!stop.message.isEmpty())
                cli::fail(stop.message + QStringLiteral("；未寫入任何資料"));
            return stop.status;
        }
        tellNotes({});
        return 0;
    }

    // Prints the listed columns plus one cell for the postal code mark, 14 in all. The mark's cell
    // is there even when empty, so the number of columns does not change. Tabs and line feeds
    // inside a value become spaces, since either would break the layout: an address typed on two
    // lines comes out as one.
    void line(int row)
    {
        const Dataset &p = dm().cdsPostalStory;
        QStringList cells;
        for (const QString &f : kListed)
            cells << fieldvalue::text(p.valueAt(row, f)).replace(u'\t', u' ').replace(u'\n', u' ');
        // The row's own class decides whether the code needs checking; the class of the opened day
        // stands in when the field is null.
        const QVariant k = p.valueAt(row, QStringLiteral("郵件種類大"));
        cells << (postalCodeToCheck(k.isNull() ? dm().MailClassIndex : k.toInt(), p.valueAt(row, QStringLiteral("郵遞區號")).toString())
                      ? QStringLiteral("待確認")
                      : QString());
        cli::out(cells.join(u'\t'));
    }
    // Looks the row up by Rec at the time of printing, because row numbers shift when postings are
    // added or removed. A Rec no longer in the list prints nothing.
    void lineOf(const QVariant &rec)
    {
        const int row = dm().cdsPostalStory.find(QStringLiteral("Rec"), {rec}, 0);
        if (row >= 0)
            line(row);
    }

private:
    ConsolePrompt m_console;
    HeldMessages m_held;
    cli::DayPostings m_day;
    // Index of the first held message not told yet. With 5 messages held and 3 told, the next note
    // starts at index 3 and sets this to 5.
    int m_told = 0;

    // Errors shown by the commands since the last note (a failed save).
    QStringList m_errors() const
    {
        // A failed save is recognised by the opening words of its message alone. If that wording
        // changes in the workspace, this test has to change with it.
        QStringList out;
        for (qsizetype i = m_told; i < m_held.messages.size(); ++i)
            if (m_held.messages[i].startsWith(QStringLiteral("儲存發生錯誤")))
                out << m_held.messages[i];
        return out;
    }

    // Goes to stderr, so stdout carries only rows and counts. It marks all messages as told,
    // including the ones it skipped.
    void tellNotes(const QString &except)
    {
        for (qsizetype i = m_told; i < m_held.messages.size(); ++i)
            if (!except.contains(m_held.messages[i]))
                std::fprintf(stderr, "veldrin-cli: 注意：%s\n", qUtf8Printable(m_held.messages[i]));
        m_told = int(m_held.messages.size());
    }
};

// Every --field into the current posting; the first refusal stops the command.
void enterFields(PostingFields &fields, const FieldValues &values)
{
    // Values before the refused one have already been entered by then; the exception undoes them
    // too, provided the call is made inside Session::write.
    for (const auto &[name, value] : values)
        if (!fields.enter(name, value))
            throw Stop{QStringLiteral("%1=%2：%3").arg(name, value, fields.lastRefusal())};
}

// The checks of the values themselves come first: a refused value never
// opens a transaction. (Limits that depend on the posting are the fee
// entry's, told when the value is entered.)
std::optional<QString> refusedField(const PostingFields &fields, const FieldValues &values)
{
    // Reports the first problem in command-line order and enters nothing; no value means that all
    // fields passed this check.
    for (const auto &[name, value] : values)
        if (const QString why = fields.problem(name, value); !why.isEmpty())
            return QStringLiteral("%1=%2：%3").arg(name, value, why);
    return std::nullopt;
}

void noteFlagged(PostingFields &fields)
{
    // Only notes with one of these two phrases are shown, the others are dropped. They are printed
    // at once and not held, so one may appear even if the command is rolled back afterwards.
    fields.notice = [](const QString &note) {
        if (note.contains(QStringLiteral("已標示")) || note.contains(QStringLiteral("尚未安裝")))
            std::fprintf(stderr, "veldrin-cli: 注意：%s\n", qUtf8Printable(note));
    };
}

int runList(cli::Args &args)
{
    const cli::Day day = cli::dayOf(args);
    Session s;
    if (const QString e = s.open(day); !e.isEmpty())
        return cli::fail(e);
    // Walks by row number without moving the current row. A day without postings prints nothing
    // and still ends as Done.
    for (int r = 0; r < s.dm().cdsPostalStory.recordCount(); ++r)
        s.line(r);
    return cli::Done;
}

int runAdd(cli::Args &args)
{
    const cli::Day day = cli::dayOf(args);
    const auto recipient = args.text("recipient");
    const auto pieces = args.whole("pieces", 1, MaxPieces);
    const FieldValues values = fieldValues(args, "field");
    if (!recipient && values.isEmpty())
        throw cli::UsageError(QStringLiteral("--recipient CODE or --field NAME=VALUE is needed"));
    const int n = int(pieces.value_or(1));

    Session s;
    if (const QString e = s.open(day); !e.isEmpty())
        return cli::fail(e);
    Dm &dm = s.dm();
    Dataset &p = dm.cdsPostalStory;
    PostingFields fields(dm, s.prompt());
    fields.setLookup(s.lookup);
    noteFlagged(fields);
    if (const auto refused = refusedField(fields, values))
        return cli::fail(*refused + QStringLiteral("；未寫入任何資料"));
    // addPieces is passed no recipient, so the row found here has to stay current in the customer
    // table until it is called.
    if (recipient && !dm.cdsCustomer.locate(QStringLiteral("客戶編號"), {*recipient}, 0))
        return cli::fail(QStringLiteral("找不到收件人：%1").arg(*recipient));

    QVariantList added;
    const int status = s.write([&] {
        // The answers the desktop clerk would type: the number of pieces.
        struct Answers : HeldMessages {
            using HeldMessages::HeldMessages;
            // Answers are handed out from the front, one for each input asked. With --pieces 3 the
            // first question gets "3"; once the queue is empty, further questions go to the normal
            // prompt.
            std::deque<QString> texts;
            std::optional<QString> input(const QString &c, const QString &l, const QString &i, bool secret) override
            {
                if (texts.empty())
                    return HeldMessages::input(c, l, i, secret);
                const QString t = texts.front();
                texts.pop_front();
                return t;
            }
        } answers(s.prompt());
        answers.texts.push_back(QString::number(n));
        PostingCommands commands(dm, answers);
        // The postings added are the rows of the list that were not there before.
        QSet<qint64> before;
        // Taken before anything is inserted: the commands return only how many rows they made, so
        // the new ones are found by comparing Recs.
        for (int r = 0; r < p.recordCount(); ++r)
            before.insert(p.valueAt(r, QStringLiteral("Rec")).toLongLong());
        int made = 0;
        if (recipient) {
            made = commands.addPieces(true); // 多件新增 (one piece: a posting of its own)
        } else {
            // Without a recipient a blank posting is inserted and becomes the one the fields are
            // entered into. If the insertion is refused, made stays 0 and the command stops below.
            PostingWorkspace ws(dm, s.prompt());
            if (ws.insertPosting()) {
                enterFields(fields, values); // the first row gets its name and address first
                made = 1;
                // The count asked for includes the posting just made: for --pieces 3 the answer is
                // 3, the command adds 2, and 1 + 2 matches the expected number.
                const int more = n > 1 ? commands.addToPosting() : 0; // 郵件新增, "含原來1件"
                // No further pieces means that the step was refused, so the first posting must go
                // as well: 0 leads to the stop that rolls it back.
                if (n > 1 && more == 0)
                    made = 0;
                made += more;
            }
        }
        // Nothing added: the command has said why (a question answered No, …).
        if (made == 0)
            throw Stop{QString(), cli::Refused};
        // Fewer or more rows than asked for count as a failure of the whole command, not as a
        // partial success.
        if (made != n)
            throw Stop{QStringLiteral("只新增了 %1 筆，應為 %2 筆").arg(made).arg(n)};
        // The Recs are collected first and edited in a second loop, so entering values cannot
        // disturb this walk by row number.
        for (int r = 0; r < p.recordCount(); ++r) {
            const QVariant rec = p.valueAt(r, QStringLiteral("Rec"));
            if (!before.contains(rec.toLongLong()))
                added << rec;
        }
        for (const QVariant &rec : std::as_const(added)) {
            // enterFields works on the current posting, so each new row is made current before its
            // turn. Every piece gets the same values, the first one again.
            s.locate(rec.toLongLong());
            enterFields(fields, values);
        }
    });
    if (status != cli::Done)
        return status;
    for (const QVariant &rec : std::as_const(added))
        s.lineOf(rec);
    return cli::Done;
}

// The day's list of the posting REC, with REC current; an error text when there is none.
QString openPosting(Session &s, const cli::Args &args, qint64 rec)
{
    // The operand gives only a Rec, but a session opens a day's list. The posting's place is
    // therefore read first, over a separate connection, and its date, class and sender make up the
    // day.
    const cli::MainDatabase where = cli::mainDatabase(args);
    const auto place = postingPlace(where.open(true), rec);
    if (!place)
        return QStringLiteral("沒有 Rec 為 %1 的交寄資料").arg(rec);
    cli::Day day;
    day.where = where;
    day.date = place->date;
    day.mailClass = place->mailClass;
    day.sender = place->sender;
    if (const QString e = s.open(day); !e.isEmpty())
        return e;
    // Still needed after the place was found: it makes the posting current for the caller, and it
    // catches a posting that is gone from the list by the time the day is opened.
    if (!s.locate(rec))
        return QStringLiteral("沒有 Rec 為 %1 的交寄資料").arg(rec);
    return {};
}

int runSet(cli::Args &args)
{
    const qint64 rec = recOf(args.operand(0));
    const FieldValues values = fieldValues(args, "field");
    Session s;
    if (const QString e = openPosting(s, args, rec); !e.isEmpty())
        return cli::fail(e);
    PostingFields fields(s.dm(), s.prompt());
    fields.setLookup(s.lookup);
    noteFlagged(fields);
    // openPosting has left REC current, and the values are entered into that row; nothing between
    // the two may move the list.
    if (const auto refused = refusedField(fields, values))
        return cli::fail(*refused + QStringLiteral("；未寫入任何資料"));
    const int status = s.write([&] { enterFields(fields, values); });
    if (status == cli::Done)
        s.lineOf(rec);
    return status;
}

int runCopyDown(cli::Args &args)
{
    const qint64 rec = recOf(args.operand(0));
    const QString column = *args.text("column");
    Session s;
    if (const QString e = openPosting(s, args, rec); !e.isEmpty())
        return cli::fail(e);
    PostingFields fields(s.dm(), s.prompt());
    // The name as typed is resolved to the field's name first; an unknown column gives an empty
    // one. Both that and a field 重抄 may not copy get the same answer, with the permitted fields
    // listed.
    const QString field = fields.fieldName(column);
    if (field.isEmpty() || !isCopyDownField(field))
        return cli::fail(QStringLiteral("--column %1：「重抄」只能用在這些欄位：%2").arg(column, copyDownFields().join(QStringLiteral("、"))));
    RecordOperations records(s.dm(), s.prompt());
    records.setLookup(s.lookup);
    int copied = 0;
    // copyDown is given no row: it starts at the current posting, which is REC since openPosting.
    const int status = s.write([&] { copied = records.copyDown(field); });
    if (status != cli::Done)
        return status;
    Dataset &p = s.dm().cdsPostalStory;
    // Prints REC and the rows after it, the range the copy covers in Rec order. If REC is not
    // found, the negative row number ends the loop at once.
    for (int r = p.find(QStringLiteral("Rec"), {rec}, 0); r >= 0 && r < p.recordCount(); ++r)
        s.line(r);
    std::fprintf(stderr, "veldrin-cli: %s\n", qUtf8Printable(QStringLiteral("重抄「%1」：%2 筆").arg(field).arg(copied)));
    return cli::Done;
}

int runDelete(cli::Args &args)
{
    QList<qint64> recs;
    // All operands are converted before the session opens, so one bad Rec stops the command before
    // anything is looked up.
    for (const QString &text : args.operands())
        recs << recOf(text);
    Session s;
    // The first Rec fixes the day, class and sender; the others must be in the same list. The
    // operand table asks for at least one, without which first() would have nothing to return.
    if (const QString e = openPosting(s, args, recs.first()); !e.isEmpty())
        return cli::fail(e);
    Dataset &p = s.dm().cdsPostalStory;
    QList<Bookmark> rows;
    for (qint64 rec : std::as_const(recs)) {
        if (!s.locate(rec))
            return cli::fail(QStringLiteral("Rec %1 不是 Rec %2 那一天、郵件種類與寄件人的交寄資料：請分開刪除").arg(rec).arg(recs.first()));
        // A Rec typed twice is kept once: "7 7 9" marks two rows, not three.
        if (!rows.contains(p.bookmark()))
            rows << p.bookmark();
    }
    PostingCommands commands(s.dm(), s.prompt());
    int deleted = 0;
    const int status = s.write([&] {
        deleted = commands.deleteRows(rows);
        // Nothing deleted stops without a message of its own; the count is printed only after a
        // commit.
        if (deleted == 0)
            throw Stop{QString(), cli::Refused};
    });
    if (status != cli::Done)
        return status;
    cli::out(QStringLiteral("deleted %1").arg(deleted));
    return cli::Done;
}

// Not marked Required, because posting add may be given a recipient alone. It has to stay above
// addCommand, which copies it while the tables are being built.
const cli::Option kField{"field", "NAME=VALUE",
                         "A field of 交寄郵件歷史檔 as typed into the grid (e.g. 重量=3, 地址=…); may be repeated.",
                         cli::Repeatable};
const cli::Operand kRec{"REC", "The posting (its Rec, as posting list shows it)."};

const cli::Command listCommand{{
    .path = "posting list",
    .synopsis = "--date YYYY-MM-DD --class K [--sender ID]",
    .summary = "the day's postings of a class and sender, one a line",
    .options = cli::dayOptions(),
    .common = cli::DatabaseOptions,
    .details = "Tab-separated: Rec 客戶編號 客戶名稱 件數編號 郵遞區號 地址 重量 資費 報值費 代收服務費 資費合計\n"
               "郵件編號 託運單編號, and 待確認 when the posting has no full 3+3 code.",
    .handler = runList,
}};
const cli::Command addCommand{{
    .path = "posting add",
    .synopsis = "--date YYYY-MM-DD --class K [--sender ID] [--recipient CODE] [--field NAME=VALUE …] [--pieces N]",
    .summary = "a posting added to the day's list, from a recipient or from the fields alone",
    .options = [] {
        std::vector<cli::Option> o = cli::dayOptions();
        o.push_back({"recipient", "CODE", "The recipient (客戶編號) the posting is made from."});
        o.push_back(kField);
        o.push_back({"pieces", "N", "N pieces, numbered 1/N … N/N (default 1)."});
        return o;
    }(),
    .common = cli::DatabaseOptions | cli::Asks,
    .details = "Each --field is entered as typed into the grid: checked, looked up, priced. The whole command\n"
               "runs in one transaction: a refused value (NAME=VALUE：reason；未寫入任何資料) writes nothing.",
    .handler = runAdd,
}};
// Has its own field option instead of kField: here at least one is required, since a change
// without values would do nothing.
const cli::Command setCommand{{
    .path = "posting set",
    .synopsis = "REC --field NAME=VALUE …",
    .summary = "fields of a posting changed as typed into the grid",
    .options = {{"field", "NAME=VALUE", "A field of 交寄郵件歷史檔 as typed into the grid; may be repeated.",
                 cli::Required | cli::Repeatable}},
    .operands = {kRec},
    .common = cli::DatabaseOptions,
    .handler = runSet,
}};
const cli::Command copyCommand{{
    .path = "posting copy-down",
    .synopsis = "REC --column NAME",
    .summary = "重抄: REC's value of a column into REC and every posting below it in the day's list",
    .options = {{"column", "NAME", "The column (a field 重抄 may copy).", cli::Required}},
    .operands = {kRec},
    .common = cli::DatabaseOptions,
    .handler = runCopyDown,
}};
// The command asks through the prompt before it deletes, which is why it carries Asks next to the
// database options; posting set and copy-down do not.
const cli::Command deleteCommand{{
    .path = "posting delete",
    .synopsis = "REC …",
    .summary = "postings of one day, class and sender deleted (the recipient's other pieces numbered again)",
    .operands = {{"REC", "The postings (their Rec), all of one day, class and sender.", 1, -1}},
    .common = cli::DatabaseOptions | cli::Asks,
    .handler = runDelete,
}};

} // namespace
