#include "recipients.h"

#include "categories.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"

namespace veldrin::masterdata {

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
    m_prompt.progressStart(QStringLiteral("整批查詢郵遞區號"), total);
    c.disableControls();
    try {
        int done = 0;
        for (c.first(); !c.eof(); c.next()) {
            if (!m_prompt.progressStep(++done, c.text(QStringLiteral("客戶名稱"))))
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
    } catch (...) {
        c.enableControls();
        m_prompt.progressFinish();
        throw;
    }
    c.enableControls();
    m_prompt.progressFinish();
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
