#include "dm_print_source.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/mail_classes.h"

namespace veldrin::print {

namespace {
QStringList fieldNames(const Dataset &ds)
{
    QStringList names;
    for (const FieldDef &f : ds.fields())
        names << f.name;
    return names;
}
} // namespace

SenderRecord senderRecordOf(const Dm &dm)
{
    SenderRecord s;
    const Dataset &ds = dm.cdsSender;
    if (!ds.isOpen() || ds.isEmpty())
        return s;
    int row = ds.find(QStringLiteral("使用單位編號"), {dm.CurrentSenderNo()});
    if (row < 0)
        row = ds.recNo();
    const auto text = [&](const char *f) { return ds.valueAt(row, QString::fromUtf8(f)).toString(); };
    s.number = text("使用單位編號");
    s.companyName = text("公司名稱");
    s.zip = text("郵遞區號").trimmed();
    s.address = text("公司地址");
    s.phone = text("電話");
    s.mobile = text("手機");
    if (ds.hasField(QStringLiteral("傳真")))
        s.fax = text("傳真");
    s.contractNumber = text("特約戶編號").trimmed();
    s.officeName = text("原寄局名");
    for (int i = 0; i < 5; ++i)
        s.parts[size_t(i)] = ds.valueAt(row, QStringLiteral("A%1").arg(i + 1)).toBool();
    s.giroAccount = text("劃撥帳號").trimmed();
    s.savingsOffice = text("存簿儲金局號").trimmed();
    s.savingsAccount = text("存簿儲金帳號").trimmed();
    if (ds.hasField(QStringLiteral("身分識別")))
        s.identity = text("身分識別").trimmed();
    return s;
}

DmPrintSource::DmPrintSource(Dm &dm) : m_dm(dm)
{
}

int DmPrintSource::mailClass() const
{
    return m_dm.mailClass().index;
}

SenderRecord DmPrintSource::sender() const
{
    return senderRecordOf(m_dm);
}

PrintSettings DmPrintSource::settings() const
{
    PrintSettings s;
    const Dataset &set = m_dm.cdsdefaultSet;
    if (set.isOpen() && !set.isEmpty()) {
        s.mode = set.integer(QStringLiteral("列印方式"));
        s.enclosedList = set.boolean(QStringLiteral("列印內附清單"));
        s.printDate = set.boolean(QStringLiteral("列印交寄日期"));
        s.contentsSeparate = set.boolean(QStringLiteral("內裝物品換頁列印"));
        if (set.hasField(QStringLiteral("顧客服務電話")))
            s.servicePhone = set.text(QStringLiteral("顧客服務電話")).trimmed();
    }
    s.twentyDigits = m_dm.TwentyDigitNumbers;
    s.printPostage = m_dm.PrintPostage;
    s.codTicksSubClass = m_dm.CodTicksMailKind;
    readRestrictSwitches(m_dm.MainConfig, s);
    s.crossStraitNewForm = crossStraitNewForm;
    return s;
}

bool storePrintMode(Dm &dm, int mode)
{
    Dataset &set = dm.cdsdefaultSet;
    if (!set.isOpen() || set.isEmpty() || set.isReadOnly())
        return false;
    if (set.integer(QStringLiteral("列印方式")) == mode && !set.isNull(QStringLiteral("列印方式")))
        return true;
    set.setValue(QStringLiteral("列印方式"), mode);
    set.post();
    return dm.SaveChanges(set);
}

bool storeSenderParts(Dm &dm, const std::array<bool, 5> &parts)
{
    Dataset &ds = dm.cdsSender;
    if (!ds.isOpen() || ds.isEmpty() || ds.isReadOnly())
        return false;
    if (!ds.locate(QStringLiteral("使用單位編號"), {dm.CurrentSenderNo()}))
        return false;
    bool changed = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        const QString field = QStringLiteral("A%1").arg(i + 1);
        if (ds.boolean(field) != parts[i] || ds.isNull(field)) {
            ds.setValue(field, parts[i]);
            changed = true;
        }
    }
    if (!changed)
        return true;
    ds.post();
    return dm.SaveChanges(ds);
}

bool DmPrintSource::storeMode(int mode)
{
    return storePrintMode(m_dm, mode);
}

bool DmPrintSource::savePending(bool save)
{
    Dataset &ds = m_dm.cdsPostalStory;
    if (!ds.isOpen())
        return true;
    if (ds.isEditing())
        ds.post();
    return !save || m_dm.SaveChanges(ds);
}

int DmPrintSource::count() const
{
    const Dataset &ds = m_dm.cdsPostalStory;
    return ds.isOpen() ? ds.recordCount() : 0;
}

int DmPrintSource::current() const
{
    const Dataset &ds = m_dm.cdsPostalStory;
    return ds.isOpen() && !ds.isEmpty() ? ds.recNo() : -1;
}

const PostingReader &DmPrintSource::reader() const
{
    const Dataset &ds = m_dm.cdsPostalStory;
    const QStringList names = fieldNames(ds);
    if (!m_reader || names != m_readerFields) {
        m_readerFields = names;
        m_reader = std::make_unique<PostingReader>([&ds](const QString &n) { return ds.fieldIndex(n); });
    }
    return *m_reader;
}

Posting DmPrintSource::posting(int index) const
{
    const Dataset &ds = m_dm.cdsPostalStory;
    Posting p = reader().read([&](int col) { return ds.valueAt(index, col); });
    p.position = index + 1;
    p.consignmentNumber = ds.valueAt(index, QStringLiteral("託運單編號")).toString();
    p.totalPostage = ds.valueAt(index, QStringLiteral("資費合計")).toLongLong();
    if (ds.hasField(QStringLiteral("種類代號")))
        p.kindCode = ds.valueAt(index, QStringLiteral("種類代號")).toString().trimmed();
    if (mailGroupOf(p.mailClass) == 1) {
        // The saved contents rows: the workspace saves each row as it is posted.
        const std::map<int, std::vector<ContentRow>> rows =
            readContentRows(m_dm.db(), QStringLiteral("Rec = :rec"), {{QStringLiteral("rec"), p.rec}});
        if (const auto it = rows.find(p.rec); it != rows.end())
            p.contentRows = it->second;
    }
    return p;
}

bool DmPrintSource::isMarked(int index) const
{
    const Dataset &ds = m_dm.cdsPostalStory;
    return PostingReader::marked(ds.valueAt(index, QStringLiteral("是否列印")));
}

bool DmPrintSource::clearMarks(const std::vector<int> &indices)
{
    Dataset &ds = m_dm.cdsPostalStory;
    if (!ds.isOpen() || indices.empty())
        return true;
    if (ds.isReadOnly())
        return false;
    const Bookmark here = ds.bookmark();
    // Rows are found by bookmark: clearing a mark may move a row when the
    // grid is sorted or filtered by it.
    ds.disableControls();
    std::vector<Bookmark> rows;
    rows.reserve(indices.size());
    try {
        for (int i : indices)
            if (ds.moveTo(i))
                rows.push_back(ds.bookmark());
        for (Bookmark b : rows) {
            if (!ds.gotoBookmark(b))
                continue;
            ds.setValue(QStringLiteral("是否列印"), false);
            ds.post();
        }
    } catch (...) {
        if (ds.isEditing())
            ds.cancel();
        ds.enableControls();
        throw;
    }
    ds.enableControls();
    if (here >= 0)
        ds.gotoBookmark(here);
    return m_dm.SaveChanges(ds);
}

} // namespace veldrin::print
