#include "recipients.h"

#include "categories.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"

namespace veldrin::masterdata {

QVector<QStringList> listRecipients(const Database &db, const std::optional<QString> &search,
                                    const std::optional<QString> &category)
{
    static const QStringList columns = {QStringLiteral("客戶編號"), QStringLiteral("客戶名稱"), QStringLiteral("客戶類別"),
                                        QStringLiteral("郵遞區號5"), QStringLiteral("地址"),     QStringLiteral("電話"),
                                        QStringLiteral("手機")};
    Dataset customers;
    customers.setSql(QStringLiteral("select %1 from 收件人資料").arg(columns.join(QStringLiteral(", "))));
    customers.setReadOnly(true);
    customers.open(db);
    customers.setIndexFieldNames(QStringLiteral("客戶編號"));
    QStringList filter;
    if (search)
        filter << QStringLiteral("(客戶名稱 like %1 or 客戶編號 like %1)").arg(Dataset::likeContains(*search));
    if (category)
        filter << QStringLiteral("客戶類別 = ") + Dataset::quote(*category);
    if (!filter.isEmpty()) {
        customers.setFilter(filter.join(QStringLiteral(" and ")));
        customers.setFiltered(true);
    }
    QVector<QStringList> rows;
    customers.forEachRow([&](const Record &r) {
        QStringList cells;
        for (const QString &f : columns)
            cells << r.text(f);
        rows << cells;
    });
    return rows;
}

QString houseNumberPage()
{
    return QStringLiteral("https://www.ris.gov.tw/app/portal/3053");
}

QString englishAddressPage()
{
    return QStringLiteral("https://www.post.gov.tw/post/internet/Postal/index.jsp?ID=207");
}

RecipientEditor::RecipientEditor(Dm &dm, Prompt &prompt) : m_dm(dm), m_prompt(prompt) {}

QStringList RecipientEditor::searchFieldNames()
{
    return {QStringLiteral("客戶類別"), QStringLiteral("客戶名稱"), QStringLiteral("客戶編號"),
            QStringLiteral("市內電話"), QStringLiteral("行動電話"), QStringLiteral("地址")};
}

void RecipientEditor::create()
{
    m_field = Category;
    m_category = kAllCategories;
    Dataset &c = m_dm.cdsCustomer;
    if (!c.isOpen())
        return;
    c.setFiltered(false);
    c.setIndexFieldNames(QStringLiteral("客戶編號"));
}

bool RecipientEditor::countryShown() const
{
    return m_dm.MailGroup == 1;
}

bool RecipientEditor::batchLookupShown() const
{
    return m_dm.EditRight == 2;
}

bool RecipientEditor::editable() const
{
    return m_dm.cdsCustomer.isOpen() && !m_dm.cdsCustomer.isReadOnly();
}

void RecipientEditor::setSearchField(int index)
{
    if (index < 0 || index >= searchFieldNames().size())
        return;
    m_field = index;
    if (m_dm.cdsCustomer.isOpen())
        m_dm.cdsCustomer.setFiltered(false);
}

QStringList RecipientEditor::categoryItems() const
{
    return masterdata::categoryItems(m_dm);
}

void RecipientEditor::chooseCategory(const QString &text)
{
    Dataset &c = m_dm.cdsCustomer;
    if (text.isEmpty() || !c.isOpen())
        return;
    m_category = text;
    if (text == kAllCategories)
        c.setFiltered(false);
    else
        c.applyFilter(categoryFilter(text));
}

void RecipientEditor::search(const QString &text)
{
    static const QString columns[] = {QString(), QStringLiteral("客戶名稱"), QStringLiteral("客戶編號"),
                                      QStringLiteral("電話"), QStringLiteral("手機"), QStringLiteral("地址")};
    if (m_field == Category || !m_dm.cdsCustomer.isOpen())
        return;
    m_dm.cdsCustomer.applyFilter(columns[m_field] + QStringLiteral(" like ") + Dataset::likeContains(text));
}

void RecipientEditor::insertRecipient()
{
    Dataset &c = m_dm.cdsCustomer;
    c.insert();
    if (m_field == Category && m_category != kAllCategories && !m_category.isEmpty())
        setRecipientCategory(m_dm, m_category);
}

void RecipientEditor::setCategory(const QString &name)
{
    Dataset &c = m_dm.cdsCustomer;
    if (!c.isOpen() || c.isEmpty())
        return;
    setRecipientCategory(m_dm, name);
}

bool RecipientEditor::lookUpZip(const AddressLookupFn &lookup)
{
    Dataset &c = m_dm.cdsCustomer;
    if (!lookup || !c.isOpen() || c.isEmpty())
        return false;
    if (c.isEditing())
        c.post();
    const QString code = lookup(c.text(QStringLiteral("地址")), true);
    if (code.isEmpty())
        return false;
    c.edit();
    c.setValue(QStringLiteral("郵遞區號5"), code);
    c.post();
    return true;
}

int RecipientEditor::lookUpAllZips(const AddressLookupFn &lookup)
{
    Dataset &c = m_dm.cdsCustomer;
    if (!lookup || !c.isOpen() || c.isEmpty())
        return 0;
    if (c.isEditing())
        c.post();
    const int total = c.recordCount();
    const Bookmark here = c.bookmark();
    int changed = 0;
    {
        ProgressScope progress(m_prompt, QStringLiteral("整批查詢郵遞區號"), total);
        ControlsOff quiet(c);
        int done = 0;
        for (c.first(); !c.eof(); c.next()) {
            if (!progress.step(++done, c.text(QStringLiteral("客戶名稱"))))
                break;
            const QString address = c.text(QStringLiteral("地址"));
            if (address.trimmed().isEmpty())
                continue;
            const QString code = lookup(address, false);
            if (code.isEmpty() || code == c.text(QStringLiteral("郵遞區號5")))
                continue;
            c.edit();
            c.setValue(QStringLiteral("郵遞區號5"), code);
            c.post();
            ++changed;
        }
    }
    if (here >= 0)
        c.gotoBookmark(here);
    return changed;
}

void RecipientEditor::orderBy(const QString &field)
{
    Dataset &c = m_dm.cdsCustomer;
    if (!c.isOpen() || !c.hasField(field))
        return;
    if (c.isEditing())
        c.post();
    c.setIndexFieldNames(field);
}

bool RecipientEditor::close()
{
    return m_dm.SaveChanges(m_dm.cdsCustomer);
}

} // namespace veldrin::masterdata
