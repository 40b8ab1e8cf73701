#include "db_print_source.h"

#include "print_fields.h"

#include "core/common/prompt.h"
#include "core/data/database.h"
#include "core/data/mail_classes.h"
#include "core/data/mail_numbers.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace veldrin::print {

DatabasePrintSource::DatabasePrintSource(const Database &db, Prompt &prompt, const QDate &date, int mailClass,
                                         const QString &senderId, const IniFile *mainConfig)
    : m_db(db), m_prompt(prompt), m_date(date), m_class(mailClass), m_senderId(senderId)
{
    QSqlQuery set = db.query(QStringLiteral("select * from 使用單位 limit 1"));
    if (set.next()) {
        const QSqlRecord r = set.record();
        const auto v = [&](const char *f) {
            const int i = r.indexOf(QString::fromUtf8(f));
            return i < 0 ? QVariant() : set.value(i);
        };
        m_settings.mode = v("列印方式").toInt();
        m_settings.enclosedList = v("列印內附清單").toInt() != 0;
        m_settings.printDate = v("列印交寄日期").toInt() != 0;
        m_settings.contentsSeparate = v("內裝物品換頁列印").toInt() != 0;
        m_settings.servicePhone = v("顧客服務電話").toString().trimmed();
        m_settings.twentyDigits = v("啟動二十碼郵件編號").toInt() != 0;
        m_settings.printPostage = v("列印郵資").toInt() != 0;
        m_settings.codTicksSubClass = v("代收貨價勾選郵件種類").toInt() != 0;
    }
    if (mainConfig)
        readRestrictSwitches(*mainConfig, m_settings);

    QSqlQuery s = db.query(QStringLiteral("select 使用單位編號, 公司名稱, 郵遞區號, 公司地址, 電話, 手機, 特約戶編號, 原寄局名, "
                                          "A1, A2, A3, A4, A5, 劃撥帳號, 存簿儲金局號, 存簿儲金帳號, %1, 傳真 "
                                          "from 寄件人資料 where 使用單位編號 = :使用單位編號 order by Rec limit 1")
                               .arg(db.hasColumn(QStringLiteral("寄件人資料"), QStringLiteral("身分識別")) ? QStringLiteral("身分識別")
                                                                                                        : QStringLiteral("null")),
                           {{QStringLiteral("使用單位編號"), senderId}});
    if (s.next()) {
        m_senderFound = true;
        m_sender.number = s.value(0).toString();
        m_sender.companyName = s.value(1).toString();
        m_sender.zip = s.value(2).toString().trimmed();
        m_sender.address = s.value(3).toString();
        m_sender.phone = s.value(4).toString();
        m_sender.mobile = s.value(5).toString();
        m_sender.contractNumber = s.value(6).toString().trimmed();
        m_sender.officeName = s.value(7).toString();
        for (int i = 0; i < 5; ++i)
            m_sender.parts[size_t(i)] = s.value(8 + i).toInt() != 0;
        m_sender.giroAccount = s.value(13).toString().trimmed();
        m_sender.savingsOffice = s.value(14).toString().trimmed();
        m_sender.savingsAccount = s.value(15).toString().trimmed();
        m_sender.identity = s.value(16).toString().trimmed();
        m_sender.fax = s.value(17).toString();
    }
    load();
}

void DatabasePrintSource::load()
{
    const int rec = m_current >= 0 ? m_postings[size_t(m_current)].rec : -1;
    m_postings.clear();
    QStringList columns = postingColumns();
    columns << QStringLiteral("管理編號註記") << QStringLiteral("種類代號") << QStringLiteral("資費")
            << QStringLiteral("報值費") << QStringLiteral("代收服務費");
    QStringList quoted;
    for (const QString &c : columns)
        quoted << u'"' + c + u'"';
    // The rows LoadPostings lists for the day, class and sender, in the
    // workspace's default order (as created).
    const QString filter = QStringLiteral("交寄日期 >= :起日 and 交寄日期 < :迄日 and 郵件種類大 = :郵件種類大 and 使用單位編號 = :使用單位編號");
    const Params params = {{QStringLiteral("起日"), m_date.toString(Qt::ISODate)},
                           {QStringLiteral("迄日"), m_date.addDays(1).toString(Qt::ISODate)},
                           {QStringLiteral("郵件種類大"), m_class},
                           {QStringLiteral("使用單位編號"), m_senderId}};
    // The customs forms list the contents rows of each posting.
    std::map<int, std::vector<ContentRow>> contents;
    if (mailGroupOf(m_class) == 1)
        contents = readContentRows(m_db, filter, params);
    QSqlQuery q = m_db.query(QStringLiteral("select %1 from 交寄郵件歷史檔 where %2 order by Rec").arg(quoted.join(u','), filter), params);
    const PostingReader reader([&](const QString &n) { return int(columns.indexOf(n)); });
    const int base = int(postingColumns().size());
    const NumberContext context{m_class, mailGroupOf(m_class), m_settings.twentyDigits};
    while (q.next()) {
        Posting p = reader.read([&](int i) { return q.value(i); });
        p.position = int(m_postings.size()) + 1;
        PostingNumberFields f;
        f.serial = q.value(6).toString(); // 郵件編號
        f.office = q.value(7).toString(); // 原寄局郵務局號
        if (!q.value(base).isNull() && !q.value(base).toString().trimmed().isEmpty())
            f.cycleDigit = q.value(base).toLongLong();
        f.kindCode = q.value(base + 1).toString();
        p.kindCode = f.kindCode.trimmed();
        f.zip = q.value(1).toString();
        f.postage = q.value(base + 2).toDouble();
        f.declaredValueFee = q.value(base + 3).toDouble();
        f.codServiceFee = q.value(base + 4).toDouble();
        const PostingCalculated c = calculatePostingFields(f, context);
        p.consignmentNumber = c.consignmentNumber;
        p.totalPostage = c.total;
        if (const auto it = contents.find(p.rec); it != contents.end())
            p.contentRows = it->second;
        m_postings.push_back(std::move(p));
    }
    m_current = m_postings.empty() ? -1 : 0;
    if (rec >= 0)
        selectRec(rec);
}

void DatabasePrintSource::reload()
{
    load();
}

bool DatabasePrintSource::selectRec(int rec)
{
    for (size_t i = 0; i < m_postings.size(); ++i)
        if (m_postings[i].rec == rec) {
            m_current = int(i);
            return true;
        }
    return false;
}

bool DatabasePrintSource::storeMode(int)
{
    // The command line gives the mode for one run; the stored one stays.
    return true;
}

bool DatabasePrintSource::clearMarks(const std::vector<int> &indices)
{
    try {
        // A few hundred rows per statement, all in one transaction.
        m_db.transaction([&] {
            constexpr size_t Chunk = 500;
            for (size_t from = 0; from < indices.size(); from += Chunk) {
                const size_t to = qMin(indices.size(), from + Chunk);
                // The mark as a bound truth value: a BOOLEAN column on a server takes no 0.
                Params params{{QString(), false}};
                QStringList marks;
                for (size_t k = from; k < to; ++k) {
                    params.emplace_back(QString(), m_postings[size_t(indices[k])].rec);
                    marks << QStringLiteral("?");
                }
                m_db.exec(QStringLiteral("update 交寄郵件歷史檔 set 是否列印 = ? where Rec in (%1)").arg(marks.join(u',')), params);
            }
        });
    } catch (const DbError &e) {
        m_prompt.error(QStringLiteral("儲存發生錯誤\n") + e.message());
        return false;
    }
    for (int i : indices)
        m_postings[size_t(i)].marked = false;
    return true;
}

} // namespace veldrin::print
