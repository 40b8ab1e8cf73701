#include "bulk_receipt.h"

#include "core/common/config_keys.h"
#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/database.h"
#include "core/data/dataset.h"
#include "core/data/mail_classes.h"
#include "core/data/mail_numbers.h"
#include "core/data/sender_parameters.h"
#include "core/print/engine/emblem.h"
#include "core/print/engine/tdp.h"
#include "job_file_name.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

namespace veldrin::print {

bool receiptNeedsTransmission(int mailClassIndex)
{
    return mailClassIndex == RegisteredParcel || mailClassIndex == Express
        || (mailClassIndex >= RegisteredLetter && mailClassIndex <= PromptPacket);
}

namespace {
// Reads a posting's receipt fields through any field getter.
template <class Field>
ReceiptRow rowFrom(const Field &f)
{
    const auto text = [&](const char *name) { return f(name).toString(); };
    const auto number = [&](const char *name) { return f(name).toDouble(); };
    ReceiptRow r;
    r.serial = text("郵件編號");
    r.number = text("託運單編號");
    r.pieces = text("件數編號");
    r.contents = text("內裝物品Memo");
    r.customerId = text("客戶編號");
    r.customerName = text("客戶名稱");
    r.zip = text("郵遞區號");
    r.address = text("地址");
    r.phone = text("電話");
    r.mobile = text("手機");
    r.postage = number("資費合計");
    r.codFee = number("代收服務費");
    r.feeMethod = f("資費計算方式").toInt();
    const QVariant weight = f("重量");
    if (!weight.isNull() && !weight.toString().trimmed().isEmpty())
        r.weight = QString::number(weight.toDouble(), 'g', 15);
    const QVariant size = f("尺寸大小");
    r.sizeClass = size.isNull() || size.toString().trimmed().isEmpty() ? -1 : size.toInt();
    r.salesNo = text("銷貨單編號");
    r.remark = text("備註");
    r.cod = number("代收貨價");
    r.declared = number("報值金額");
    r.batch = f("託運總表批號").toInt();
    r.subClass = f("郵件種類小").toInt();
    return r;
}

} // namespace

std::vector<ReceiptRow> receiptRows(const Dataset &postings)
{
    std::vector<ReceiptRow> rows;
    if (!postings.isOpen())
        return rows;
    rows.reserve(size_t(postings.recordCount()));
    postings.forEachRow([&](const Record &rec) {
        rows.push_back(rowFrom([&](const char *name) {
            const QString field = QString::fromUtf8(name);
            return postings.hasField(field) ? rec.value(field) : QVariant();
        }));
    });
    return rows;
}

ReceiptSender receiptSender(const Dataset &senders)
{
    ReceiptSender s;
    if (!senders.isOpen() || senders.isEmpty())
        return s;
    const auto text = [&](const QString &field) { return senders.hasField(field) ? senders.text(field) : QString(); };
    s.name = text(QStringLiteral("公司名稱"));
    s.contract = text(QStringLiteral("特約戶編號")).trimmed();
    s.address = text(QStringLiteral("公司地址"));
    s.phone = text(QStringLiteral("電話"));
    return s;
}

ReceiptDay loadReceiptDay(const Database &db, const QDate &date, int mailClassIndex, const QString &senderId)
{
    ReceiptDay day;
    {
        const SenderParameters params = readSenderParameters(db);
        day.senderId = params.senderId;
        day.twentyDigit = params.twentyDigit;
        day.batchFunction = params.batchFunction;
    }
    if (!senderId.isEmpty())
        day.senderId = senderId;
    {
        QSqlQuery q = db.query(QStringLiteral("select 公司名稱, 特約戶編號, 公司地址, 電話 from 寄件人資料 "
                                              "where 使用單位編號 = :使用單位編號 order by Rec limit 1"),
                               {{QStringLiteral("使用單位編號"), day.senderId}});
        if (q.next()) {
            day.senderFound = true;
            day.sender = {q.value(0).toString(), q.value(1).toString().trimmed(), q.value(2).toString(),
                          q.value(3).toString()};
        }
    }
    day.mailClassName = mailClassName(db, mailClassIndex);

    // A range rather than equality: stored dates may carry a time part.
    QSqlQuery q = db.query(QStringLiteral("select * from 交寄郵件歷史檔 where 交寄日期 >= :起日 and 交寄日期 < :迄日 "
                                          "and 郵件種類大 = :郵件種類大 and 使用單位編號 = :使用單位編號 order by Rec"),
                           {{QStringLiteral("起日"), date.toString(Qt::ISODate)},
                            {QStringLiteral("迄日"), date.addDays(1).toString(Qt::ISODate)},
                            {QStringLiteral("郵件種類大"), mailClassIndex},
                            {QStringLiteral("使用單位編號"), day.senderId}});
    const QSqlRecord columns = q.record();
    const NumberContext context{mailClassIndex, mailGroupOf(mailClassIndex), day.twentyDigit};
    while (q.next()) {
        const auto stored = [&](const QString &name) {
            const int i = columns.indexOf(name);
            return i < 0 ? QVariant() : q.value(i);
        };
        PostingNumberFields f;
        f.serial = stored(QStringLiteral("郵件編號")).toString();
        f.office = stored(QStringLiteral("原寄局郵務局號")).toString();
        const QVariant cycle = stored(QStringLiteral("管理編號註記"));
        if (!cycle.isNull() && !cycle.toString().trimmed().isEmpty())
            f.cycleDigit = cycle.toLongLong();
        f.kindCode = stored(QStringLiteral("種類代號")).toString();
        f.zip = stored(QStringLiteral("郵遞區號")).toString();
        f.postage = stored(QStringLiteral("資費")).toDouble();
        f.declaredValueFee = stored(QStringLiteral("報值費")).toDouble();
        f.codServiceFee = stored(QStringLiteral("代收服務費")).toDouble();
        f.length = stored(QStringLiteral("長")).toDouble();
        f.width = stored(QStringLiteral("寬")).toDouble();
        f.height = stored(QStringLiteral("高")).toDouble();
        const PostingCalculated calc = calculatePostingFields(f, context);
        day.rows.push_back(rowFrom([&](const char *name) -> QVariant {
            const QString field = QString::fromUtf8(name);
            if (field == QStringLiteral("託運單編號"))
                return calc.consignmentNumber;
            if (field == QStringLiteral("資費合計"))
                return calc.total;
            return stored(field);
        }));
    }
    return day;
}

BulkReceipt::BulkReceipt(Dm &dm, Tdp &tdp) : m_dm(dm), m_tdp(tdp)
{
}

bool BulkReceipt::run()
{
    // The batch answer and the upload outcome live for one run only, and
    // the cash-on-delivery receipt's postmark picture must not stay behind
    // for the labels printed next.
    struct Reset {
        Dm &dm;
        Tdp &tdp;
        ~Reset()
        {
            dm.BatchCache = -1;
            tdp.Picture = postalEmblem();
        }
    } reset{m_dm, m_tdp};
    m_dm.BatchCache = -1;
    return runOnce();
}

bool BulkReceipt::runOnce()
{
    Prompt &prompt = m_dm.prompt();
    Dataset &postings = m_dm.cdsPostalStory;
    if (postings.isOpen() && (postings.isEditing() || postings.hasPendingChanges()) && !m_dm.SaveChanges(postings))
        return false;

    // Format.
    const int stored = config::ReceiptFormat.read(m_dm.MainConfig);
    const int current = stored >= 0 && stored < ReceiptFormatCount ? stored : 1;
    const std::optional<int> format = chooseFormat
        ? chooseFormat(current)
        : prompt.choose(QStringLiteral("選擇列印交寄大宗執據格式"), QStringLiteral("選擇列印格式"), receiptFormatNames(),
                        current);
    if (!format || *format < 0 || *format >= ReceiptFormatCount)
        return false;
    config::ReceiptFormat.write(m_dm.MainConfig, *format);

    // Batch: asked once here; the cache answers the export and the upload.
    const bool batchFunction = m_dm.cdsdefaultSet.isOpen() && !m_dm.cdsdefaultSet.isEmpty()
        && m_dm.cdsdefaultSet.boolean(QStringLiteral("啟動託運總表批次功能"));
    int batch = -1;
    if (batchFunction) {
        const std::optional<int> asked = m_dm.batchNumber();
        if (!asked)
            return false;
        batch = *asked;
        m_dm.BatchCache = batch;
    }

    // The export/upload window first, for the classes the post office
    // receives numbers of.
    TransmissionOutcome sent;
    if (transmit && receiptNeedsTransmission(m_dm.MailClassIndex)) {
        sent = transmit();
        // An upload that sent nothing does not stand in the way of L021
        // files written afterwards: the numbers went out that way.
        const bool handedOverAsFiles = !sent.sent && !sent.exportedFiles.isEmpty();
        if (sent.attempted && !sent.succeeded && !handedOverAsFiles) {
            // A check or a setting stopped it before anything left: say so,
            // the post office has not received a part of the list.
            prompt.error(sent.sent ? QStringLiteral("郵寄便(EZPost)上傳未成功，本次不列印執據。請修正後重新上傳。")
                                   : QStringLiteral("郵件號碼沒有上傳到郵寄便(EZPost)（沒有送出任何資料），本次不列印執據。"
                                                    "\r\n請依上傳時的訊息修正後重新上傳；不使用郵寄便時，請改用「轉存L021」或「轉存L058」後再列印執據。"));
            return false;
        }
    }

    ReceiptInput in;
    in.format = *format;
    in.mailClassIndex = m_dm.MailClassIndex;
    in.mailClassName = m_dm.MailClassName;
    if (in.mailClassName.isEmpty() && in.mailClassIndex >= 0 && in.mailClassIndex < BuiltInMailClassCount)
        in.mailClassName = MailClassNames[size_t(in.mailClassIndex)].toString();
    in.date = m_dm.PostingDate;
    in.sender = receiptSender(m_dm.cdsSender);
    in.twentyDigit = m_dm.TwentyDigitNumbers;
    in.batchFunction = batchFunction;
    in.batch = batch;
    in.askBatch = [this]() -> std::optional<int> {
        const std::optional<int> v = m_dm.batchNumber();
        if (v)
            m_dm.BatchCache = *v;
        return v;
    };
    if (sent.succeeded) {
        in.uploadSucceeded = true;
        in.ezpostBatchNo = sent.ezpostBatchNo;
        if (!sent.uploadedNumbers.isEmpty() && !sent.ezpostBatchNo.trimmed().isEmpty())
            in.onlyNumbers = sent.uploadedNumbers;
        if (in.batch < 0 && sent.uploadedBatchNumber >= 0)
            in.batch = sent.uploadedBatchNumber;
    }
    for (const QString &file : sent.exportedFiles)
        in.exportedFiles << QFileInfo(file).fileName();
    in.rows = receiptRows(postings);

    if (selectPrinter)
        selectPrinter();
    if (!layOutReceipt(m_tdp, prompt, in))
        return false;
    // Receipts print directly, never through the preview.
    m_tdp.Preview = false;
    m_tdp.JobFileName = jobFileName(in.mailClassName, in.date, receiptFormatNames().value(in.format).remove(u' '));
    return m_tdp.PrintReport(receiptReportClass(in.format));
}

} // namespace veldrin::print
