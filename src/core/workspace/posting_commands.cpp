#include "posting_commands.h"

#include "posting_workspace.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/field_value.h"
#include "core/data/posting_columns.h"
#include "core/shell/login.h"

#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <optional>

namespace veldrin::workspace {

std::optional<PostingPlace> postingPlace(const Database &db, qint64 rec)
{
    QSqlQuery q = db.query(QStringLiteral("select 交寄日期, 郵件種類大, 使用單位編號 from 交寄郵件歷史檔 where Rec = :r"),
                           {{QStringLiteral("r"), rec}});
    if (!q.next())
        return std::nullopt;
    PostingPlace place;
    const QVariant date = q.value(0);
    if (date.metaType().id() == QMetaType::QDate)
        place.date = date.toDate();
    else if (date.metaType().id() == QMetaType::QDateTime)
        place.date = date.toDateTime().date();
    else
        place.date = fieldvalue::parseDate(date.toString());
    place.mailClass = q.value(1).toInt();
    place.sender = q.value(2).toString();
    return place;
}

namespace {

const QString kTooMany = QStringLiteral("請輸入件數太多要繼續嗎? ");
const char *const kWarningGiven = "veldrinOfficeWarningGiven";

// Looks at every recipient, whatever the search filter shows, and puts the
// filter back afterwards.
class FilterOff {
public:
    explicit FilterOff(Dataset &ds) : m_ds(ds), m_filter(ds.filter()), m_on(ds.isFiltered())
    {
        if (m_on)
            m_ds.setFiltered(false);
    }
    ~FilterOff()
    {
        if (m_on) {
            m_ds.setFilter(m_filter);
            m_ds.setFiltered(true);
        }
    }
    FilterOff(const FilterOff &) = delete;
    FilterOff &operator=(const FilterOff &) = delete;

private:
    Dataset &m_ds;
    QString m_filter;
    bool m_on;
};

void postOpenEdit(Dataset &ds)
{
    if (ds.isOpen() && ds.isEditing())
        ds.post();
}

std::optional<int> parseCount(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

QString pieceText(int piece, int pieces)
{
    return QStringLiteral("%1/%2").arg(piece).arg(pieces);
}

} // namespace

struct PostingCommands::Recipient {
    QVariant number, zip, country, address, name, phone, mobile, payerAccount;
};

PostingCommands::PostingCommands(Dm &dm, Prompt &prompt)
    : m_dm(dm), m_prompt(prompt), m_passwordCheck([&dm](const QString &typed) { return confirmLoginPassword(dm, typed); })
{
}

PostingCommands::Recipient PostingCommands::readRecipient() const
{
    const Dataset &c = m_dm.cdsCustomer;
    Recipient r;
    r.number = c.value(QStringLiteral("客戶編號"));
    r.zip = c.value(QStringLiteral("郵遞區號5"));
    r.country = c.value(QStringLiteral("國名"));
    r.address = c.value(QStringLiteral("地址"));
    r.name = c.value(column::Name);
    r.phone = c.value(QStringLiteral("電話"));
    r.mobile = c.value(QStringLiteral("手機"));
    r.payerAccount = c.value(QStringLiteral("收件人繳納特約戶編號"));
    return r;
}

static QString senderOffice(Dm &dm)
{
    const Dataset &s = dm.cdsSender;
    if (!s.isOpen() || s.recordCount() == 0)
        return {};
    const int row = s.find(QStringLiteral("使用單位編號"), {dm.CurrentSenderNo()});
    return row >= 0 ? s.valueAt(row, QStringLiteral("原寄局號")).toString() : s.text(QStringLiteral("原寄局號"));
}

void PostingCommands::appendPosting(const Recipient &r, int piece, int pieces)
{
    Dataset &p = m_dm.cdsPostalStory;
    p.append();
    p.setValue(QStringLiteral("客戶編號"), r.number);
    p.setValue(QStringLiteral("郵遞區號"), r.zip);
    p.setValue(QStringLiteral("國名"), r.country);
    p.setValue(QStringLiteral("地址"), r.address);
    p.setValue(column::Name, r.name);
    p.setValue(QStringLiteral("電話"), r.phone);
    p.setValue(QStringLiteral("手機"), r.mobile);
    p.setValue(QStringLiteral("收件人繳納特約戶編號"), r.payerAccount);
    p.setValue(QStringLiteral("交寄日期"), m_dm.PostingDate);
    p.setValue(QStringLiteral("原寄局郵務局號"), senderOffice(m_dm));
    p.setValue(QStringLiteral("批號"), 0);
    p.setValue(QStringLiteral("郵件種類大"), m_dm.MailClassIndex);
    p.setValue(QStringLiteral("使用單位編號"), m_dm.CurrentSenderNo());
    if (pieces > 1)
        p.setValue(column::Pieces, pieceText(piece, pieces));
    p.post();
}

void PostingCommands::officeNumberWarning()
{
    if (m_dm.property(kWarningGiven).toBool())
        return;
    m_dm.setProperty(kWarningGiven, true);
    if (senderOffice(m_dm).isEmpty())
        m_prompt.info(QStringLiteral("您尚未建立「原寄局郵務局號」，\n若未建立原寄局郵務局號\n僅能列印託運單，無法列印標籤"));
}

int PostingCommands::addByNumber()
{
    if (!checkEditRight(m_dm, m_prompt))
        return 0;
    Dataset &p = m_dm.cdsPostalStory;
    Dataset &c = m_dm.cdsCustomer;
    const auto answer = m_prompt.input(QStringLiteral("客戶編號  "), QStringLiteral("【客戶編號】->英文字小寫將轉成大寫"), {});
    if (!answer)
        return 0;
    const QString number = answer->trimmed().toUpper();
    if (number.isEmpty()) {
        m_prompt.error(QStringLiteral("請輸入客戶編號"));
        return 0;
    }
    Recipient r;
    {
        FilterOff all(c);
        if (!c.isOpen() || !c.locate(QStringLiteral("客戶編號"), {number})) {
            m_prompt.error(QStringLiteral("客戶編號：") + number + QStringLiteral(" 找不到 "));
            return 0;
        }
        r = readRecipient();
    }
    const auto count = m_prompt.input(QStringLiteral("請輸入件數  "), QStringLiteral("【請輸入件數】--->"), QStringLiteral("1"));
    if (!count)
        return 0;
    if (count->trimmed().isEmpty()) {
        m_prompt.error(QStringLiteral("請輸 件數"));
        return 0;
    }
    const auto n = parseCount(*count);
    if (!n) {
        m_prompt.error(QStringLiteral("請輸入數字"));
        return 0;
    }
    if (*n > ManyPiecesQuestion && !m_prompt.confirm(kTooMany))
        return 0;
    if (*n > MaxPiecesByNumber) {
        m_prompt.error(QStringLiteral("請輸入件數太多程式無法執行! "));
        return 0;
    }
    if (*n < 1 || !p.isOpen())
        return 0;
    officeNumberWarning();
    postOpenEdit(p);
    {
        ControlsOff quiet(p);
        for (int i = 1; i <= *n; ++i)
            appendPosting(r, i, *n);
    }
    if (*n > 1)
        renumberPieces(r.name.toString(), r.number.toString());
    m_dm.TrySaveChanges(p);
    return *n;
}

int PostingCommands::addSelected(const QList<Bookmark> &selected)
{
    if (!checkEditRight(m_dm, m_prompt))
        return 0;
    Dataset &p = m_dm.cdsPostalStory;
    Dataset &c = m_dm.cdsCustomer;
    if (selected.isEmpty() || !c.isOpen()) {
        m_prompt.error(QStringLiteral("請先選擇客戶"));
        return 0;
    }
    if (!p.isOpen())
        return 0;
    officeNumberWarning();
    postOpenEdit(p);
    int added = 0;
    {
        ControlsOff quiet(p);
        for (Bookmark b : selected) {
            if (!c.gotoBookmark(b))
                continue;
            appendPosting(readRecipient(), 1, 1);
            ++added;
        }
    }
    m_dm.TrySaveChanges(p);
    return added;
}

int PostingCommands::addPieces(bool recipientsSelected)
{
    if (!checkEditRight(m_dm, m_prompt))
        return 0;
    Dataset &p = m_dm.cdsPostalStory;
    Dataset &c = m_dm.cdsCustomer;
    if (!recipientsSelected || !c.isOpen() || c.recordCount() == 0) {
        m_prompt.error(QStringLiteral("請先選擇客戶"));
        return 0;
    }
    const auto answer = m_prompt.input(QStringLiteral("請輸入件數  "), QStringLiteral("【請輸入件數】--->"), {});
    if (!answer)
        return 0;
    if (answer->trimmed().isEmpty()) {
        m_prompt.error(QStringLiteral("件數輸入錯誤"));
        return 0;
    }
    auto n = parseCount(*answer);
    if (!n) {
        m_prompt.error(QStringLiteral("請輸入數字"));
        return 0;
    }
    const int pieces = std::max(1, *n);
    if (m_dm.MultiPieceHint && m_dm.MailClassIndex == 0 && pieces > 1)
        m_prompt.info(QStringLiteral("單點多件第2件起每件折扣10元"));
    if (pieces > ManyPiecesQuestion && !m_prompt.confirm(kTooMany))
        return 0;
    if (pieces > MaxPieces) {
        m_prompt.error(QStringLiteral("請輸入件數太多程式無法執行!"));
        return 0;
    }
    if (!p.isOpen())
        return 0;
    officeNumberWarning();
    postOpenEdit(p);
    const Recipient r = readRecipient();
    {
        ControlsOff quiet(p);
        for (int i = 1; i <= pieces; ++i)
            appendPosting(r, i, pieces);
    }
    if (pieces > 1)
        renumberPieces(r.name.toString(), r.number.toString());
    m_dm.TrySaveChanges(p);
    return pieces;
}

int PostingCommands::addToPosting()
{
    if (!checkEditRight(m_dm, m_prompt))
        return 0;
    Dataset &p = m_dm.cdsPostalStory;
    if (!p.isOpen() || p.recordCount() == 0) {
        m_prompt.error(QStringLiteral("您未建立交寄資料 "));
        return 0;
    }
    const auto answer = m_prompt.input(QStringLiteral("請輸入件數  "), QStringLiteral("【請輸入件數 含原來1件】--->"), {});
    if (!answer || answer->trimmed().isEmpty())
        return 0;
    auto n = parseCount(*answer);
    if (!n) {
        m_prompt.error(QStringLiteral("請輸入數字!"));
        return 0;
    }
    const int pieces = std::max(1, *n);
    if (pieces > ManyPiecesQuestion && !m_prompt.confirm(kTooMany))
        return 0;
    if (pieces > MaxPieces) {
        m_prompt.error(QStringLiteral("請輸入件數太多程式無法執行! "));
        return 0;
    }
    postOpenEdit(p);
    static const QStringList copied = {column::Address,  column::Customer, column::Zip,        column::Name,
                                       column::Phone,    column::Mobile,   column::RecipientContract,
                                       column::Contents, column::Date,     column::Office,     column::Batch,
                                       column::ClassIndex, column::Sender, column::SalesOrder, column::Country};
    QVariantList values;
    for (const QString &f : copied)
        values << p.value(f);
    const QVariant subClass = p.value(QStringLiteral("郵件種類小"));
    const QString name = p.text(column::Name);
    const QString number = p.text(column::Customer);

    p.setValue(column::Pieces, QStringLiteral(" ") + pieceText(1, pieces));
    p.setValue(QStringLiteral("是否列印"), true);
    p.post();
    {
        ControlsOff quiet(p);
        for (int k = 2; k <= pieces; ++k) {
            p.append();
            for (int i = 0; i < copied.size(); ++i)
                p.setValue(copied[i], values[i]);
            if (!subClass.isNull() && !subClass.toString().isEmpty())
                p.setValue(QStringLiteral("郵件種類小"), subClass);
            p.setValue(column::Pieces, pieceText(k, pieces));
            p.post();
        }
    }
    renumberPieces(name, number);
    m_dm.TrySaveChanges(p);
    return pieces - 1;
}

void PostingCommands::renumberPieces(const QString &name, const QString &number)
{
    Dataset &p = m_dm.cdsPostalStory;
    if (!p.isOpen())
        return;
    postOpenEdit(p);
    const Bookmark here = p.bookmark();
    // The recipient's pieces are its rows with a piece number; a posting of
    // its own (no "/") is never drawn into the group. Numbered in the order
    // they were made, whatever order the list shows.
    struct Piece {
        qint64 rec;
        int row;
    };
    QVector<Piece> group;
    const int rec = p.fieldIndex(QStringLiteral("Rec"));
    for (int r = 0; r < p.recordCount(); ++r) {
        if (p.valueAt(r, column::Name).toString() != name || p.valueAt(r, column::Customer).toString() != number
            || !p.valueAt(r, column::Pieces).toString().contains(u'/'))
            continue;
        const QVariant key = p.valueAt(r, rec);
        group.push_back({key.isNull() ? std::numeric_limits<qint64>::max() : key.toLongLong(), r});
    }
    std::sort(group.begin(), group.end(),
              [](const Piece &a, const Piece &b) { return a.rec != b.rec ? a.rec < b.rec : a.row < b.row; });
    {
        // Writing a piece number moves no row in any of the list's orders.
        ControlsOff quiet(p);
        int k = 1;
        for (const Piece &piece : std::as_const(group)) {
            const QString text = pieceText(k++, int(group.size()));
            if (p.valueAt(piece.row, column::Pieces).toString() == text || !p.moveTo(piece.row))
                continue;
            p.edit();
            p.setValue(column::Pieces, text);
            p.post();
        }
    }
    if (here >= 0)
        p.gotoBookmark(here);
}

int PostingCommands::deleteBookmarks(const QList<Bookmark> &rows)
{
    Dataset &p = m_dm.cdsPostalStory;
    // Every recipient that loses a piece gets its pieces numbered again.
    QList<std::pair<QString, QString>> touched;
    for (Bookmark b : rows)
        if (p.gotoBookmark(b) && p.text(column::Pieces).contains(u'/')) {
            const std::pair<QString, QString> who{p.text(column::Name), p.text(column::Customer)};
            if (!touched.contains(who))
                touched << who;
        }
    int deleted = 0;
    {
        ControlsOff quiet(p);
        for (Bookmark b : rows)
            if (p.gotoBookmark(b)) {
                p.remove();
                ++deleted;
            }
    }
    for (const auto &[name, number] : std::as_const(touched))
        renumberPieces(name, number);
    m_dm.TrySaveChanges(p);
    return deleted;
}

int PostingCommands::deleteRows(const QList<Bookmark> &selected)
{
    if (!checkEditRight(m_dm, m_prompt))
        return 0;
    Dataset &p = m_dm.cdsPostalStory;
    if (!p.isOpen())
        return 0;
    postOpenEdit(p);
    QList<Bookmark> rows = selected;
    if (rows.isEmpty() && p.recordCount() > 0)
        rows << p.bookmark();
    if (rows.isEmpty())
        return 0;
    QStringList names;
    for (Bookmark b : rows)
        if (p.gotoBookmark(b))
            names << p.text(column::Name);
    const QString question = QStringLiteral("確定要刪除: ") + names.join(u' ') + QStringLiteral("，共 ")
        + QString::number(rows.size()) + QStringLiteral(" 筆資料?");
    if (!m_prompt.confirm(question))
        return 0;
    return deleteBookmarks(rows);
}

int PostingCommands::deleteAll()
{
    if (!checkEditRight(m_dm, m_prompt))
        return 0;
    Dataset &p = m_dm.cdsPostalStory;
    if (m_prompt.box(QStringLiteral("請再確認一次要刪除全部資料嗎？"), QStringLiteral("您確定要刪除全部資料嗎？"),
                     Buttons::OkCancel, Icon::Question)
        != Answer::Ok)
        return 0;
    const auto typed = m_prompt.input(QStringLiteral("請輸入密碼 "), QStringLiteral("請輸入密碼"), {}, true);
    if (!typed)
        return 0;
    if (!m_passwordCheck || !m_passwordCheck(*typed)) {
        m_prompt.box(QStringLiteral("密碼錯誤無法刪除"), QStringLiteral("請注意"), Buttons::Ok, Icon::Warning);
        return 0;
    }
    if (!p.isOpen())
        return 0;
    postOpenEdit(p);
    int deleted = 0;
    {
        ControlsOff quiet(p);
        while (p.recordCount() > 0) {
            p.first();
            p.remove();
            ++deleted;
        }
    }
    m_dm.TrySaveChanges(p);
    return deleted;
}

int PostingCommands::deleteSelected(const QList<Bookmark> &selected)
{
    if (!checkEditRight(m_dm, m_prompt))
        return 0;
    Dataset &p = m_dm.cdsPostalStory;
    if (selected.isEmpty() || !p.isOpen()) {
        m_prompt.error(QStringLiteral("請先選擇要刪除的資料"));
        return 0;
    }
    postOpenEdit(p);
    const QString question = QStringLiteral("客戶名稱：") + p.text(column::Name) + QStringLiteral("等 共 ")
        + QString::number(selected.size()) + QStringLiteral(" 筆  確定要刪除嗎?");
    if (!m_prompt.confirm(question))
        return 0;
    return deleteBookmarks(selected);
}

int PostingCommands::writeSelectedToRecipients(const QList<Bookmark> &selected)
{
    if (!checkEditRight(m_dm, m_prompt))
        return 0;
    if (selected.isEmpty()) {
        m_prompt.error(QStringLiteral("您未選擇要寫入客戶檔的資料，複選時請按著Shift或Ctrl再點選!"));
        return 0;
    }
    return writeToRecipients(selected, false);
}

int PostingCommands::writeAllToRecipients()
{
    if (!checkEditRight(m_dm, m_prompt))
        return 0;
    Dataset &p = m_dm.cdsPostalStory;
    QList<Bookmark> rows;
    if (p.isOpen()) {
        postOpenEdit(p);
        const Bookmark here = p.bookmark();
        for (p.first(); !p.eof(); p.next())
            rows << p.bookmark();
        if (here >= 0)
            p.gotoBookmark(here);
    }
    return writeToRecipients(rows, true);
}

int PostingCommands::writeToRecipients(const QList<Bookmark> &rows, bool byNameAndAddress)
{
    Dataset &p = m_dm.cdsPostalStory;
    Dataset &c = m_dm.cdsCustomer;
    if (!p.isOpen() || !c.isOpen())
        return 0;
    postOpenEdit(p);
    postOpenEdit(c);
    const Bookmark here = p.bookmark();
    int written = 0;
    {
        FilterOff all(c);
        for (Bookmark b : rows) {
            if (!p.gotoBookmark(b))
                continue;
            const QString name = p.text(column::Name);
            const QString address = p.text(QStringLiteral("地址"));
            const int existing = byNameAndAddress ? c.find(QStringLiteral("客戶名稱;地址"), {name, address})
                                                  : c.find(column::Name, {name});
            if (existing >= 0) {
                m_prompt.box(name + QStringLiteral(" 已存在"), QStringLiteral("客戶資料已存在"), Buttons::Ok,
                             Icon::Information);
                continue;
            }
            // A number another recipient already has is not taken over; the
            // new recipient gets the next free number instead.
            const QString number = p.text(QStringLiteral("客戶編號"));
            const bool numberFree = !number.isEmpty() && c.find(QStringLiteral("客戶編號"), {number}) < 0;
            c.append();
            c.setValue(QStringLiteral("地址"), p.value(QStringLiteral("地址")));
            if (numberFree)
                c.setValue(QStringLiteral("客戶編號"), number);
            c.setValue(QStringLiteral("郵遞區號5"), p.value(QStringLiteral("郵遞區號")));
            c.setValue(column::Name, p.value(column::Name));
            c.setValue(QStringLiteral("電話"), p.value(QStringLiteral("電話")));
            c.setValue(QStringLiteral("手機"), p.value(QStringLiteral("手機")));
            c.post();
            ++written;
        }
    }
    m_dm.TrySaveChanges(c);
    if (here >= 0)
        p.gotoBookmark(here);
    m_prompt.info(QStringLiteral("總共寫入 ") + QString::number(written) + QStringLiteral("筆 客戶資料"));
    return written;
}

} // namespace veldrin::workspace
