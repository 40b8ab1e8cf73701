#include "posting_workspace.h"

#include "posting_fields.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/mail_classes.h"
#include "core/data/postage.h"
#include "core/masterdata/categories.h"

namespace veldrin::workspace {

bool checkEditRight(Dm &dm, Prompt &prompt)
{
    if (dm.EditRight != 0)
        return true;
    prompt.box(QStringLiteral("您只有查詢的權限，無法修改交寄資料!"), QStringLiteral("請注意!"), Buttons::Ok,
               Icon::Information);
    return false;
}

QStringList pageCaptions()
{
    return {QStringLiteral("本日交寄資料"),     QStringLiteral("編輯郵件內容"),
            QStringLiteral("交寄郵件歷史檔瀏覽"), QStringLiteral("郵遞區號產生器"),
            QStringLiteral("郵遞區號查詢"),     QStringLiteral("本日全部交寄資料及儲存為客戶檔")};
}

QString categoryFilter(Dm &, const QString &name)
{
    return masterdata::categoryFilter(name);
}

PostingWorkspace::PostingWorkspace(Dm &dm, Prompt &prompt) : m_dm(dm), m_prompt(prompt) {}

void PostingWorkspace::create()
{
    ensurePostingCalcFields(m_dm);
    applySortOrder();
    m_dm.cdsCustomer.setIndexFieldNames(QStringLiteral("客戶編號"));
    codPaymentKind = m_dm.MainConfig.readInteger(QStringLiteral("代收貨價"), QStringLiteral("入款方式"), 0);
    receiptNumbers.clear();
    receiptText.clear();
    receiptBatch = -1;
    m_sortOrder = 0;
}

void PostingWorkspace::activate()
{
    m_page = Page::Today;
    m_dm.HistoryPage = false;
    m_columns.activate(m_dm.MailGroup, m_dm.MailClassIndex);

    Dataset &senders = m_dm.cdsSender;
    if (senders.isOpen()) {
        if (senders.hasPendingChanges())
            m_dm.SaveChanges(senders);
        try {
            senders.refresh();
        } catch (const std::exception &) {
            m_prompt.error(QStringLiteral("資料儲存發生錯誤!"));
        }
        senders.locate(QStringLiteral("使用單位編號"), {m_dm.CurrentSenderNo()});
    }
    if (m_dm.cdsPostalClass.isOpen())
        m_dm.cdsPostalClass.applyFilter(QStringLiteral("序號 = %1").arg(m_dm.MailClassIndex));
    if (!m_dm.cdsPostalStory.isOpen())
        reload();
}

void PostingWorkspace::show()
{
    const IniFile &ini = m_dm.MainConfig;
    const QString s = QStringLiteral("Restrict");
    printOptions.payee24code = ini.readBool(s, QStringLiteral("payee24code"), false);
    printOptions.receivePay = ini.readBool(s, QStringLiteral("ReceivePay"), false);
    printOptions.receivePayType = ini.readInteger(s, QStringLiteral("ReceivePayType"), 1);
    printOptions.new98001312A = ini.readBool(s, QStringLiteral("New98001312A"), false);
    printOptions.newPostalParcel = ini.readBool(s, QStringLiteral("NewPostalParcel"), false);
    printOptions.newPostalEMSType = ini.readInteger(s, QStringLiteral("NewPostalEMSType"), 2);
    printOptions.new2X2 = ini.readBool(s, QStringLiteral("New2X2"), true);
    printOptions.new3X2 = ini.readBool(s, QStringLiteral("New3X2"), true);
}

void PostingWorkspace::close()
{
    for (Dataset *ds : {&m_dm.cdsPostalStory, &m_dm.cdsVeldrinNOmag, &m_dm.cdsdefaultSet, &m_dm.cdsContent})
        m_dm.SaveChanges(*ds);
    m_classBoxText.clear();
    m_dm.HistoryPage = false;
}

void PostingWorkspace::reload()
{
    m_dm.LoadPostings(0);
    applySortOrder();
}

void PostingWorkspace::applySortOrder()
{
    static const QString orders[] = {QStringLiteral("Rec"), QStringLiteral("郵件編號;Rec"),
                                     QStringLiteral("郵遞區號;Rec")};
    m_dm.cdsPostalStory.setIndexFieldNames(orders[qBound(0, m_sortOrder, 2)]);
}

// ---- grid

void PostingWorkspace::selectTab(ColumnTab tab)
{
    m_columns.selectTab(tab, m_dm.MailGroup, m_dm.MailClassIndex);
}

bool PostingWorkspace::showPrintCheckBoxes() const
{
    return m_dm.cdsPostalStory.isOpen() && m_dm.cdsPostalStory.recordCount() > 0;
}

FooterSums PostingWorkspace::sums() const
{
    FooterSums s;
    const Dataset &ds = m_dm.cdsPostalStory;
    if (!ds.isOpen())
        return s;
    const int fee = ds.fieldIndex(QStringLiteral("資費"));
    const int cod = ds.fieldIndex(QStringLiteral("代收貨價"));
    const int declared = ds.fieldIndex(QStringLiteral("報值費"));
    const int codFee = ds.fieldIndex(QStringLiteral("代收服務費"));
    const int print = ds.fieldIndex(QStringLiteral("是否列印"));
    const int zip = ds.fieldIndex(QStringLiteral("郵遞區號"));
    const int kind = ds.fieldIndex(QStringLiteral("郵件種類大"));
    s.count = ds.recordCount();
    for (int row = 0; row < s.count; ++row) {
        const double f = ds.valueAt(row, fee).toDouble();
        const double d = declared >= 0 ? ds.valueAt(row, declared).toDouble() : 0;
        const double c = codFee >= 0 ? ds.valueAt(row, codFee).toDouble() : 0;
        s.fee += f;
        s.cod += ds.valueAt(row, cod).toDouble();
        s.declaredFee += d;
        s.codFee += c;
        s.total += postageTotal(f, d, c);
        if (print >= 0 && ds.valueAt(row, print).toBool())
            ++s.marked;
        const QVariant k = ds.valueAt(row, kind);
        if (postalCodeToCheck(k.isNull() ? m_dm.MailClassIndex : k.toInt(), ds.valueAt(row, zip).toString()))
            ++s.postalCodesToCheck;
    }
    return s;
}

// ---- header strip

ClassBox PostingWorkspace::classBox() const
{
    ClassBox box;
    box.text = m_classBoxText.isEmpty() ? m_dm.MailClassName : m_classBoxText;
    const Dataset &flags = m_dm.cdsdefaultSet;
    for (int i = 0; i < BuiltInMailClassCount; ++i) {
        const QString flag = QStringLiteral("F%1").arg(i + 1);
        const bool on = flags.isOpen() && flags.recordCount() > 0 && flags.hasField(flag) && flags.boolean(flag);
        const QString name = MailClassNames[i].toString();
        // The class in use always stays pickable, so the box never shows a
        // class it does not list.
        if (on || name == box.text)
            box.items << name;
    }
    if (!box.text.isEmpty() && !box.items.contains(box.text))
        box.items << box.text; // a Word-merge class
    box.current = box.items.indexOf(box.text);
    return box;
}

QString PostingWorkspace::caption() const
{
    return classBox().text;
}

bool PostingWorkspace::switchClass(const QString &name)
{
    const int oldIndex = m_dm.MailClassIndex, oldGroup = m_dm.MailGroup;
    const QString oldCode = m_dm.MailClassCode, oldName = m_dm.MailClassName, oldText = m_classBoxText;
    int found = -1;
    for (int i = 0; i < BuiltInMailClassCount && !name.isEmpty(); ++i)
        if (MailClassNames[i] == name) {
            found = i;
            break;
        }
    if (found >= 0) {
        m_dm.MailClassIndex = found;
        m_dm.MailClassCode = MailClassCodes[found].toString();
        m_dm.MailClassName = MailClassNames[found].toString();
        m_classBoxText = name;
    }
    m_dm.MailGroup = m_dm.MailClassIndex <= 6 ? 0 : m_dm.MailClassIndex <= 11 ? 1 : 2;
    if (!m_dm.SaveChanges(m_dm.cdsPostalStory)) {
        m_dm.MailClassIndex = oldIndex;
        m_dm.MailGroup = oldGroup;
        m_dm.MailClassCode = oldCode;
        m_dm.MailClassName = oldName;
        m_classBoxText = oldText;
        return false;
    }
    reload();
    activate();
    return true;
}

QDate PostingWorkspace::postingDate() const
{
    return m_dm.PostingDate;
}

bool PostingWorkspace::changeDate(const QDate &date)
{
    if (!date.isValid())
        return false;
    const QDate old = m_dm.PostingDate;
    m_dm.PostingDate = date;
    if (!m_dm.SaveChanges(m_dm.cdsPostalStory)) {
        m_dm.PostingDate = old;
        return false;
    }
    reload();
    return true;
}

QVector<SenderChoice> PostingWorkspace::senders() const
{
    QVector<SenderChoice> list;
    const Dataset &ds = m_dm.cdsSender;
    if (!ds.isOpen())
        return list;
    const int no = ds.fieldIndex(QStringLiteral("使用單位編號"));
    const int name = ds.fieldIndex(QStringLiteral("公司名稱"));
    for (int row = 0, n = ds.recordCount(); row < n; ++row)
        list.push_back({ds.valueAt(row, no).toString(), ds.valueAt(row, name).toString()});
    return list;
}

QString PostingWorkspace::currentSender() const
{
    return m_dm.CurrentSenderNo();
}

bool PostingWorkspace::changeSender(const QString &number)
{
    Dataset &set = m_dm.cdsdefaultSet;
    if (!set.isOpen() || set.recordCount() == 0)
        return false;
    const QString old = set.text(QStringLiteral("使用單位編號"));
    if (old != number) {
        if (set.isReadOnly())
            return false;
        set.setValue(QStringLiteral("使用單位編號"), number);
        set.post();
    }
    if (m_dm.cdsSender.isOpen())
        m_dm.cdsSender.locate(QStringLiteral("使用單位編號"), {number});
    if (changeDate(m_dm.PostingDate))
        return true;
    if (old != number) {
        set.setValue(QStringLiteral("使用單位編號"), old);
        set.post();
    }
    return false;
}

QStringList PostingWorkspace::sortOrderNames()
{
    return {QStringLiteral("建立順序"), QStringLiteral("郵件編號"), QStringLiteral("郵遞區號")};
}

bool PostingWorkspace::changeSortOrder(int index)
{
    if (index < 0 || index > 2)
        return false;
    if (!m_dm.SaveChanges(m_dm.cdsPostalStory))
        return false;
    m_sortOrder = index;
    applySortOrder();
    return true;
}

bool PostingWorkspace::showCrossStraitSwitch() const
{
    return m_dm.MailClassIndex == CrossStraitExpress;
}

// ---- navigator

bool PostingWorkspace::insertPosting()
{
    if (!checkEditRight(m_dm, m_prompt) || !m_dm.cdsPostalStory.isOpen())
        return false;
    m_dm.cdsPostalStory.append();
    return true;
}

bool PostingWorkspace::applyUpdates()
{
    return m_dm.SaveChanges(m_dm.cdsPostalStory);
}

bool PostingWorkspace::refresh()
{
    if (!m_dm.SaveChanges(m_dm.cdsPostalStory))
        return false;
    if (m_dm.cdsPostalStory.isOpen())
        m_dm.cdsPostalStory.refresh();
    return true;
}

bool PostingWorkspace::cancelUpdates()
{
    Dataset &ds = m_dm.cdsPostalStory;
    if (!ds.isOpen())
        return false;
    if (ds.isEditing())
        ds.cancel();
    ds.cancelUpdates();
    return true;
}

// ---- pages

EditPanel PostingWorkspace::editPanel() const
{
    const int k = m_dm.MailClassIndex;
    if (m_dm.MailGroup == 2 || k >= 12)
        return EditPanel::WordMerge;
    switch (k) {
    case RegisteredParcel:
        return EditPanel::Parcel;
    case Express:
        return EditPanel::Express;
    case CashOnDelivery:
        return EditPanel::CashOnDelivery;
    case RegisteredLetter:
    case RegisteredPacket:
    case PromptLetter:
    case PromptPacket:
        return EditPanel::Letter;
    default:
        return EditPanel::International;
    }
}

EditPanel PostingWorkspace::pageChanged(Page page)
{
    m_page = page;
    m_dm.HistoryPage = page == Page::History;
    if (page == Page::History)
        loadHistory();
    return page == Page::Edit ? editPanel() : EditPanel::None;
}

// ---- history page

QStringList PostingWorkspace::categoryItems() const
{
    QStringList items{QStringLiteral("全部")};
    const Dataset &ds = m_dm.cdsCustomerClass;
    if (!ds.isOpen())
        return items;
    const int f = ds.fieldIndex(QStringLiteral("客戶類別"));
    for (int row = 0, n = ds.recordCount(); row < n; ++row) {
        const QString name = ds.valueAt(row, f).toString();
        if (!name.isEmpty())
            items << name;
    }
    return items;
}

void PostingWorkspace::historyCategory(const QString &text)
{
    Dataset &ds = m_dm.cdsCustomer;
    if (text == QStringLiteral("全部"))
        ds.setFiltered(false);
    else if (!text.isEmpty())
        ds.applyFilter(categoryFilter(m_dm, text));
}

void PostingWorkspace::historyName(const QString &text)
{
    m_dm.cdsCustomer.applyFilter(QStringLiteral("客戶名稱 like ") + Dataset::likeContains(text));
}

void PostingWorkspace::loadHistory()
{
    Dataset &history = m_dm.cdsPostalStory1;
    const Dataset &customers = m_dm.cdsCustomer;
    const QString number = customers.isOpen() && customers.recordCount() > 0
                               ? customers.text(QStringLiteral("客戶編號"))
                               : QString();
    if (history.isOpen())
        history.close();
    history.setSql(QStringLiteral("select * from 交寄郵件歷史檔 where 客戶編號 = :客戶編號 order by 交寄日期"),
                   {{QStringLiteral("客戶編號"), number}});
    history.open(m_dm.db());
}

} // namespace veldrin::workspace
