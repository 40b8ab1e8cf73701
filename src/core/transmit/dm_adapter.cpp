#include "dm_adapter.h"

#include "core/data/data_module.h"

#include <QDir>

namespace veldrin::transmit {

QVector<ExportPosting> loadedPostings(const Dm &dm)
{
    QVector<ExportPosting> out;
    const Dataset &ds = dm.cdsPostalStory;
    if (!ds.isOpen())
        return out;
    out.reserve(ds.recordCount());
    ds.forEachRow([&](const Record &r) {
        ExportPosting p;
        p.number = r.text(QStringLiteral("託運單編號"));
        p.batch = r.integer(QStringLiteral("託運總表批號"));
        p.date = r.value(QStringLiteral("交寄日期")).toDate();
        if (!p.date.isValid())
            p.date = QDate::fromString(r.text(QStringLiteral("交寄日期")).left(10), Qt::ISODate);
        out << p;
    });
    return out;
}

SenderInfo currentSender(const Dm &dm)
{
    SenderInfo s;
    const Dataset &ds = dm.cdsSender;
    if (!ds.isOpen() || ds.isEmpty())
        return s;
    try {
        s.id = ds.text(QStringLiteral("使用單位編號"));
        s.companyName = ds.text(QStringLiteral("公司名稱"));
        s.phone = ds.text(QStringLiteral("電話"));
        s.mobile = ds.text(QStringLiteral("手機"));
        s.contractNumber = ds.text(QStringLiteral("特約戶編號")).trimmed();
        s.found = true;
    } catch (const DatasetError &) {
        // A field that cannot be read leaves the contract number empty.
        s = SenderInfo();
    }
    return s;
}

QString ezpostSystemPath(const Dm &dm)
{
    return QDir(dm.ProductFolder).filePath(QStringLiteral("EZPost.ini"));
}

QString secretKeyPath(const Dm &dm)
{
    return QDir(dm.ProductFolder).filePath(QStringLiteral("SecretKey.bin"));
}

MailOutInputs mailOutInputs(Dm &dm)
{
    MailOutInputs in;
    in.prompt = &dm.prompt();
    in.userConfig = &dm.userConfig();
    in.userFolder = dm.UserFolder.isEmpty() ? dm.ProductFolder : dm.UserFolder;
    in.secretKeyPath = secretKeyPath(dm);
    in.ezpostSystem = loadEZPostSystemSettings(ezpostSystemPath(dm));
    in.ezpostSystemPath = ezpostSystemPath(dm);
    in.supervisor = dm.EditRight >= 2;
    in.postings = loadedPostings(dm);
    const Dataset &ds = dm.cdsPostalStory;
    if (ds.isOpen() && !ds.isEmpty())
        in.postingDate = ds.date(QStringLiteral("交寄日期"));
    if (!in.postingDate.isValid())
        in.postingDate = dm.PostingDate;
    in.mailClassIndex = dm.MailClassIndex;
    in.batchFunction = dm.cdsdefaultSet.isOpen() && !dm.cdsdefaultSet.isEmpty()
        && dm.cdsdefaultSet.boolean(QStringLiteral("啟動託運總表批次功能"));
    in.twentyDigit = dm.TwentyDigitNumbers;
    in.askBatch = [&dm] { return dm.batchNumber(); };
    in.sender = currentSender(dm);
    return in;
}

} // namespace veldrin::transmit
