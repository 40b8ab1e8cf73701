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

#include <QDateTime>
#include <cstdio>
#include <deque>

using namespace veldrin;
using namespace veldrin::workspace;

namespace {

const char *kList = "posting list --date YYYY-MM-DD --class K [--sender ID] [--folder DIR | --connection CONN]\n"
                    "    one posting a line, tab-separated: Rec 客戶編號 客戶名稱 件數編號 郵遞區號 地址 重量 資費 報值費\n"
                    "    代收服務費 資費合計 郵件編號 託運單編號 and 待確認 when the posting has no full 3+3 code";
const char *kAdd = "posting add --date YYYY-MM-DD --class K [--sender ID] [--recipient CODE] [--field NAME=VALUE …]"
                   " [--pieces N] [--yes] [--folder DIR | --connection CONN]\n"
                   "    a posting (N pieces numbered 1/N … N/N) from the recipient CODE or from the fields alone,\n"
                   "    then each --field as typed into the grid (NAME a field of 交寄郵件歷史檔, e.g. 重量=3 地址=…)";
const char *kSet = "posting set REC --field NAME=VALUE … [--yes] [--folder DIR | --connection CONN]";
const char *kCopy = "posting copy-down REC --column NAME [--yes] [--folder DIR | --connection CONN]\n"
                    "    重抄: REC's value of NAME into REC and every posting below it in the day's list";
const char *kDelete = "posting delete REC … [--yes] [--folder DIR | --connection CONN]   (REC … of one day, class and sender)";

const QStringList kListed = {QStringLiteral("Rec"),      QStringLiteral("客戶編號"),   QStringLiteral("客戶名稱"),
                             QStringLiteral("件數編號"), QStringLiteral("郵遞區號"),   QStringLiteral("地址"),
                             QStringLiteral("重量"),     QStringLiteral("資費"),       QStringLiteral("報值費"),
                             QStringLiteral("代收服務費"), QStringLiteral("資費合計"), QStringLiteral("郵件編號"),
                             QStringLiteral("託運單編號")};

// Whatever stopped a writing command; the transaction is rolled back.
struct Stop {
    QString message;
    int status = 2;
};

using FieldValues = QVector<std::pair<QString, QString>>;

FieldValues takeFields(QStringList &args, const QString &option)
{
    FieldValues values;
    for (const QString &f : cli::takeRepeated(args, option)) {
        const qsizetype eq = f.indexOf(u'=');
        if (eq <= 0)
            throw cli::UsageError(QStringLiteral("%1 takes NAME=VALUE: %2").arg(option, f));
        values.push_back({f.left(eq).trimmed(), f.mid(eq + 1)});
    }
    return values;
}

std::optional<qint64> takeRec(QStringList &args)
{
    if (args.isEmpty() || args.first().startsWith(QLatin1String("-")))
        return std::nullopt;
    const QString text = args.takeFirst();
    const auto rec = cli::toWhole(text, 1);
    if (!rec)
        throw cli::UsageError(QStringLiteral("REC must be a posting's Rec: %1").arg(text));
    return rec;
}

QDate dateOf(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return fieldvalue::parseDate(v.toString());
}

// The day, class and sender a stored posting is listed under.
std::optional<cli::Day> dayOfPosting(const cli::MainDatabase &where, qint64 rec)
{
    const Database db = where.open(true);
    QSqlQuery q = db.query(QStringLiteral("select 交寄日期, 郵件種類大, 使用單位編號 from 交寄郵件歷史檔 where Rec = :r"),
                           {{QStringLiteral("r"), rec}});
    if (!q.next())
        return std::nullopt;
    cli::Day day;
    day.where = where;
    day.date = dateOf(q.value(0));
    day.mailClass = q.value(1).toInt();
    day.sender = q.value(2).toString();
    return day;
}

// The workspace's commands on one day's list, answering as the console does
// (--yes confirms); plain messages are kept and told after the command.
class Session {
public:
    explicit Session(bool yes) : m_console(yes), m_held(m_console), m_day(m_held) { m_held.hold = true; }

    Dm &dm() { return m_day.dm; }
    Prompt &prompt() { return m_held; }
    PostalCodeLookupFn lookup;

    QString open(const cli::Day &day)
    {
        if (const QString e = m_day.open(day); !e.isEmpty())
            return e;
        Dm &m = dm();
        installRecordRules(m);
        ensurePostingCalcFields(m);
        for (Dataset *ds : {&m.cdsCustomer, &m.cdsZip3, &m.cdsProducts})
            if (!ds->isOpen())
                ds->open(m.db());
        // The workspace's order: as the postings were made.
        m.cdsPostalStory.setIndexFieldNames(QStringLiteral("Rec"));
        lookup = postalCodeLookup(m);
        return {};
    }

    bool locate(qint64 rec) { return dm().cdsPostalStory.locate(QStringLiteral("Rec"), {rec}, 0); }

    // fn inside one transaction: a Stop, an error the commands showed, or a
    // change left unsaved rolls all of it back.
    int write(const std::function<void()> &fn)
    {
        try {
            dm().db().transaction([&] {
                fn();
                if (!m_errors().isEmpty())
                    throw Stop{m_errors().join(u' ')};
                if (dm().cdsPostalStory.isEditing() || dm().cdsPostalStory.hasPendingChanges())
                    throw Stop{QStringLiteral("交寄資料未能儲存")};
            });
        } catch (const Stop &stop) {
            tellNotes(stop.message);
            if (!stop.message.isEmpty())
                cli::fail(stop.message + QStringLiteral("；未寫入任何資料"));
            return stop.status;
        }
        tellNotes({});
        return 0;
    }

    void line(int row)
    {
        const Dataset &p = dm().cdsPostalStory;
        QStringList cells;
        for (const QString &f : kListed)
            cells << fieldvalue::text(p.valueAt(row, f)).replace(u'\t', u' ').replace(u'\n', u' ');
        const QVariant k = p.valueAt(row, QStringLiteral("郵件種類大"));
        cells << (postalCodeToCheck(k.isNull() ? dm().MailClassIndex : k.toInt(), p.valueAt(row, QStringLiteral("郵遞區號")).toString())
                      ? QStringLiteral("待確認")
                      : QString());
        cli::out(cells.join(u'\t'));
    }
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
    int m_told = 0;

    // Errors shown by the commands since the last note (a failed save).
    QStringList m_errors() const
    {
        QStringList out;
        for (qsizetype i = m_told; i < m_held.messages.size(); ++i)
            if (m_held.messages[i].startsWith(QStringLiteral("儲存發生錯誤")))
                out << m_held.messages[i];
        return out;
    }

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
    for (const auto &[name, value] : values)
        if (!fields.enter(name, value))
            throw Stop{QStringLiteral("%1=%2：%3").arg(name, value, fields.lastRefusal())};
}

// The checks of the values themselves come first: a refused value never
// opens a transaction. (Limits that depend on the posting are the fee
// entry's, told when the value is entered.)
std::optional<QString> refusedField(const PostingFields &fields, const FieldValues &values)
{
    for (const auto &[name, value] : values)
        if (const QString why = fields.problem(name, value); !why.isEmpty())
            return QStringLiteral("%1=%2：%3").arg(name, value, why);
    return std::nullopt;
}

void noteFlagged(PostingFields &fields)
{
    fields.notice = [](const QString &note) {
        if (note.contains(QStringLiteral("已標示")) || note.contains(QStringLiteral("尚未安裝")))
            std::fprintf(stderr, "veldrin-cli: 注意：%s\n", qUtf8Printable(note));
    };
}

int runList(const QStringList &all)
{
    QStringList args = all;
    QString error;
    const auto day = cli::takeDay(args, kList, &error);
    if (!day)
        return cli::fail(error);
    cli::expectNoMore(args);
    Session s(false);
    if (const QString e = s.open(*day); !e.isEmpty())
        return cli::fail(e);
    for (int r = 0; r < s.dm().cdsPostalStory.recordCount(); ++r)
        s.line(r);
    return 0;
}

int runAdd(const QStringList &all)
{
    QStringList args = all;
    QString error;
    const auto day = cli::takeDay(args, kAdd, &error);
    if (!day)
        return cli::fail(error);
    const auto recipient = cli::takeText(args, QStringLiteral("--recipient"));
    const auto pieces = cli::takeWhole(args, QStringLiteral("--pieces"), 1, MaxPieces);
    const bool yes = cli::takeFlag(args, QStringLiteral("--yes"));
    const FieldValues values = takeFields(args, QStringLiteral("--field"));
    cli::expectNoMore(args);
    if (!recipient && values.isEmpty())
        return cli::fail(QStringLiteral("posting add: --recipient CODE or --field NAME=VALUE is needed"));
    const int n = int(pieces.value_or(1));

    Session s(yes);
    if (const QString e = s.open(*day); !e.isEmpty())
        return cli::fail(e);
    Dm &dm = s.dm();
    Dataset &p = dm.cdsPostalStory;
    PostingFields fields(dm, s.prompt());
    fields.setLookup(s.lookup);
    noteFlagged(fields);
    if (const auto refused = refusedField(fields, values))
        return cli::fail(*refused + QStringLiteral("；未寫入任何資料"));
    if (recipient && !dm.cdsCustomer.locate(QStringLiteral("客戶編號"), {*recipient}, 0))
        return cli::fail(QStringLiteral("找不到收件人：%1").arg(*recipient));

    QVariantList added;
    const int status = s.write([&] {
        // The answers the desktop clerk would type: the number of pieces.
        struct Answers : HeldMessages {
            using HeldMessages::HeldMessages;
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
        const QVariant last = dm.db().scalar(QStringLiteral("select max(Rec) from 交寄郵件歷史檔"));
        int made = 0;
        if (recipient) {
            made = commands.addPieces(true); // 多件新增 (one piece: a posting of its own)
        } else {
            PostingWorkspace ws(dm, s.prompt());
            if (ws.insertPosting()) {
                enterFields(fields, values); // the first row gets its name and address first
                made = 1;
                const int more = n > 1 ? commands.addToPosting() : 0; // 郵件新增, "含原來1件"
                if (n > 1 && more == 0)
                    made = 0;
                made += more;
            }
        }
        // Nothing added: the command has said why (a question answered No, …).
        if (made == 0)
            throw Stop{QString(), 1};
        if (made != n)
            throw Stop{QStringLiteral("只新增了 %1 筆，應為 %2 筆").arg(made).arg(n)};
        for (int r = 0; r < p.recordCount(); ++r) {
            const QVariant rec = p.valueAt(r, QStringLiteral("Rec"));
            if (last.isNull() || rec.toLongLong() > last.toLongLong())
                added << rec;
        }
        for (const QVariant &rec : std::as_const(added)) {
            s.locate(rec.toLongLong());
            enterFields(fields, values);
        }
    });
    if (status != 0) {
        if (added.isEmpty() && !yes)
            std::fprintf(stderr, "veldrin-cli: %s\n", qUtf8Printable(QStringLiteral("未新增（確認請加上 --yes）")));
        return status;
    }
    for (const QVariant &rec : std::as_const(added))
        s.lineOf(rec);
    return 0;
}

// The day's list of the posting REC, with REC current.
std::optional<int> openPosting(Session &s, QStringList &args, qint64 *recOut, const char *usage)
{
    const cli::MainDatabase where = cli::mainDatabase(args);
    const auto rec = takeRec(args);
    if (!rec)
        return cli::fail(QStringLiteral("usage: %1").arg(QString::fromUtf8(usage)));
    const auto day = dayOfPosting(where, *rec);
    if (!day)
        return cli::fail(QStringLiteral("沒有 Rec 為 %1 的交寄資料").arg(*rec));
    if (const QString e = s.open(*day); !e.isEmpty())
        return cli::fail(e);
    if (!s.locate(*rec))
        return cli::fail(QStringLiteral("沒有 Rec 為 %1 的交寄資料").arg(*rec));
    *recOut = *rec;
    return std::nullopt;
}

int runSet(const QStringList &all)
{
    QStringList args = all;
    const bool yes = cli::takeFlag(args, QStringLiteral("--yes"));
    const FieldValues values = takeFields(args, QStringLiteral("--field"));
    if (values.isEmpty())
        return cli::fail(QStringLiteral("posting set: at least one --field NAME=VALUE is needed"));
    Session s(yes);
    qint64 rec = 0;
    if (const auto failed = openPosting(s, args, &rec, kSet))
        return *failed;
    cli::expectNoMore(args);
    PostingFields fields(s.dm(), s.prompt());
    fields.setLookup(s.lookup);
    noteFlagged(fields);
    if (const auto refused = refusedField(fields, values))
        return cli::fail(*refused + QStringLiteral("；未寫入任何資料"));
    const int status = s.write([&] { enterFields(fields, values); });
    if (status == 0)
        s.lineOf(rec);
    return status;
}

int runCopyDown(const QStringList &all)
{
    QStringList args = all;
    const bool yes = cli::takeFlag(args, QStringLiteral("--yes"));
    const auto column = cli::takeText(args, QStringLiteral("--column"));
    if (!column)
        return cli::fail(QStringLiteral("usage: %1").arg(QString::fromUtf8(kCopy)));
    Session s(yes);
    qint64 rec = 0;
    if (const auto failed = openPosting(s, args, &rec, kCopy))
        return *failed;
    cli::expectNoMore(args);
    PostingFields fields(s.dm(), s.prompt());
    const QString field = fields.fieldName(*column);
    if (field.isEmpty() || !isCopyDownField(field))
        return cli::fail(QStringLiteral("--column %1：「重抄」只能用在這些欄位：%2")
                             .arg(*column, copyDownFields().join(QStringLiteral("、"))));
    RecordOperations records(s.dm(), s.prompt());
    records.setLookup(s.lookup);
    int copied = 0;
    const int status = s.write([&] { copied = records.copyDown(field); });
    if (status != 0)
        return status;
    Dataset &p = s.dm().cdsPostalStory;
    for (int r = p.find(QStringLiteral("Rec"), {rec}, 0); r >= 0 && r < p.recordCount(); ++r)
        s.line(r);
    std::fprintf(stderr, "veldrin-cli: %s\n", qUtf8Printable(QStringLiteral("重抄「%1」：%2 筆").arg(field).arg(copied)));
    return 0;
}

int runDelete(const QStringList &all)
{
    QStringList args = all;
    const bool yes = cli::takeFlag(args, QStringLiteral("--yes"));
    Session s(yes);
    qint64 first = 0;
    if (const auto failed = openPosting(s, args, &first, kDelete))
        return *failed;
    QList<qint64> recs{first};
    while (const auto rec = takeRec(args))
        recs << *rec;
    cli::expectNoMore(args);
    Dataset &p = s.dm().cdsPostalStory;
    QList<Bookmark> rows;
    for (qint64 rec : std::as_const(recs)) {
        if (!s.locate(rec))
            return cli::fail(QStringLiteral("Rec %1 不是 Rec %2 那一天、郵件種類與寄件人的交寄資料：請分開刪除").arg(rec).arg(first));
        if (!rows.contains(p.bookmark()))
            rows << p.bookmark();
    }
    PostingCommands commands(s.dm(), s.prompt());
    int deleted = 0;
    const int status = s.write([&] {
        deleted = commands.deleteRows(rows);
        if (deleted == 0)
            throw Stop{QString(), 1};
    });
    if (status != 0) {
        if (!yes)
            std::fprintf(stderr, "veldrin-cli: %s\n", qUtf8Printable(QStringLiteral("未刪除（確認刪除請加上 --yes）")));
        return status;
    }
    cli::out(QStringLiteral("deleted %1").arg(deleted));
    return 0;
}

cli::Command listCommand("posting", "list", kList, runList);
cli::Command addCommand("posting", "add", kAdd, runAdd);
cli::Command setCommand("posting", "set", kSet, runSet);
cli::Command copyCommand("posting", "copy-down", kCopy, runCopyDown);
cli::Command deleteCommand("posting", "delete", kDelete, runDelete);

} // namespace
