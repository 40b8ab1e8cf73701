#include "sub_addresses.h"

#include "core/common/prompt.h"
#include "core/address/zip_lookup.h"
#include "core/data/data_module.h"
#include "core/data/mail_classes.h"

namespace veldrin::masterdata {

using address::ZipStatus;
using address::zipStatus;

namespace {
// The fields a posting and a further address share, in the chooser's order.
const QStringList kCopied = {QStringLiteral("郵遞區號"), QStringLiteral("地址"), QStringLiteral("客戶名稱"),
                             QStringLiteral("電話"), QStringLiteral("手機")};
} // namespace

PostingAddressEditor::PostingAddressEditor(Dm &dm, Prompt &prompt) : m_dm(dm), m_prompt(prompt) {}

bool PostingAddressEditor::hasPosting() const
{
    return m_dm.cdsPostalStory.isOpen() && !m_dm.cdsPostalStory.isEmpty();
}

bool PostingAddressEditor::editable() const
{
    return hasPosting() && !m_dm.cdsPostalStory.isReadOnly();
}

QString PostingAddressEditor::recipientNumber()
{
    if (!hasPosting())
        return {};
    const QString number = m_dm.cdsPostalStory.text(QStringLiteral("客戶編號")).trimmed();
    // Addresses without a recipient would be offered to every posting without one.
    if (number.isEmpty())
        m_prompt.error(QStringLiteral("這筆交寄資料沒有客戶編號，無法使用子客戶地址。"));
    return number;
}

void PostingAddressEditor::listSubAddresses(const QString &number)
{
    Dataset &sub = m_dm.cdsSubCustomer;
    if (!sub.isOpen())
        sub.open(m_dm.db());
    if (sub.isEditing())
        sub.post();
    sub.applyFilter(QStringLiteral("父客戶編號 = ") + Dataset::quote(number));
}

bool PostingAddressEditor::chooseSubAddress(const std::function<bool()> &choose, const AddressLookupFn &lookup)
{
    const QString number = recipientNumber();
    if (number.isEmpty())
        return false;
    listSubAddresses(number);
    if (!choose || !choose())
        return false;
    Dataset &sub = m_dm.cdsSubCustomer;
    if (sub.isEditing())
        sub.post();
    if (sub.isEmpty())
        return false;
    Dataset &p = m_dm.cdsPostalStory;
    p.edit();
    for (const QString &f : kCopied)
        p.setValue(f, sub.value(f));
    // The code kept with the further address, else the one of its address.
    const QString kept = sub.text(QStringLiteral("郵遞區號")).trimmed();
    if (lookup && zipStatus(kept) != ZipStatus::Full && mailGroupOf(m_dm.MailClassIndex) != InternationalGroup) {
        const QString code = lookup(sub.text(QStringLiteral("地址")), false);
        if (!code.isEmpty())
            p.setValue(QStringLiteral("郵遞區號"), code);
    }
    p.post();
    return true;
}

bool PostingAddressEditor::saveSubAddress()
{
    const QString number = recipientNumber();
    if (number.isEmpty())
        return false;
    Dataset &p = m_dm.cdsPostalStory;
    if (p.isEditing())
        p.post();
    listSubAddresses(number);
    Dataset &sub = m_dm.cdsSubCustomer;
    if (sub.locate(QStringLiteral("客戶名稱;地址"), {p.value(QStringLiteral("客戶名稱")), p.value(QStringLiteral("地址"))}, 0)) {
        m_prompt.info(QStringLiteral("該客戶資料已存在"));
        return false;
    }
    sub.append();
    sub.setValue(QStringLiteral("父客戶編號"), number);
    for (const QString &f : kCopied)
        sub.setValue(f, p.value(f));
    sub.post();
    m_prompt.box(QStringLiteral("子客戶資料已儲存!"), QStringLiteral("請注意!"), Buttons::Ok, Icon::Information);
    return true;
}

bool PostingAddressEditor::lookUpZip(const AddressLookupFn &lookup)
{
    Dataset &p = m_dm.cdsPostalStory;
    if (!lookup || !hasPosting())
        return false;
    if (p.isEditing())
        p.post();
    const QString code = lookup(p.text(QStringLiteral("地址")), true);
    if (code.isEmpty())
        return false;
    p.edit();
    p.setValue(QStringLiteral("郵遞區號"), code);
    p.post();
    return true;
}

bool PostingAddressEditor::lookUpSubAddressZip(const AddressLookupFn &lookup)
{
    Dataset &sub = m_dm.cdsSubCustomer;
    if (!lookup || !sub.isOpen() || sub.isEmpty())
        return false;
    if (sub.isEditing())
        sub.post();
    const QString code = lookup(sub.text(QStringLiteral("地址")), true);
    if (code.isEmpty())
        return false;
    sub.edit();
    sub.setValue(QStringLiteral("郵遞區號"), code);
    sub.post();
    return true;
}

bool PostingAddressEditor::close()
{
    return m_dm.SaveChanges(m_dm.cdsSubCustomer);
}

} // namespace veldrin::masterdata
