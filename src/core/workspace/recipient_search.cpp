#include "recipient_search.h"

#include "posting_workspace.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"

namespace veldrin::workspace {

namespace {
const QString kSection = QStringLiteral("查詢");
const QString kKey = QStringLiteral("查詢欄位");

// Another workstation (or the command line) may have added recipients since
// the list was read: every search reads it again, unless this one holds
// changes of its own.
void reread(Dataset &ds)
{
    if (ds.isOpen() && !ds.isEditing() && !ds.hasPendingChanges())
        ds.refresh();
}
} // namespace

RecipientSearch::RecipientSearch(Dm &dm, Prompt &prompt) : m_dm(dm), m_prompt(prompt) {}

QStringList RecipientSearch::fieldNames()
{
    return {QStringLiteral("客戶類別"), QStringLiteral("客戶名稱"), QStringLiteral("客戶編號"),
            QStringLiteral("市內電話"), QStringLiteral("行動電話"), QStringLiteral("地址")};
}

void RecipientSearch::load()
{
    const int stored = m_dm.userConfig().readInteger(kSection, kKey, 0);
    m_field = stored >= 0 && stored < fieldNames().size() ? stored : 0;
}

void RecipientSearch::setField(int index)
{
    if (index < 0 || index >= fieldNames().size())
        return;
    m_field = index;
    m_dm.userConfig().writeInteger(kSection, kKey, index);
    if (m_field == Category)
        reread(m_dm.cdsCustomerClass); // categories another workstation added
}

void RecipientSearch::search(const QString &text)
{
    static const QString columns[] = {QString(), QStringLiteral("客戶名稱"), QStringLiteral("客戶編號"),
                                      QStringLiteral("電話"), QStringLiteral("手機"), QStringLiteral("地址")};
    Dataset &ds = m_dm.cdsCustomer;
    if (m_field == Category)
        return;
    reread(ds);
    ds.applyFilter(columns[m_field] + QStringLiteral(" like ") + Dataset::likeContains(text));
}

void RecipientSearch::chooseCategory(const QString &text)
{
    Dataset &ds = m_dm.cdsCustomer;
    if (text.isEmpty())
        return;
    reread(ds);
    if (text == QStringLiteral("全部")) {
        ds.setFiltered(false);
        return;
    }
    const Dataset &classes = m_dm.cdsCustomerClass;
    if (!classes.isOpen() || classes.find(QStringLiteral("客戶類別"), {text}) < 0)
        return; // no such category: the filter stays as it was
    ds.applyFilter(categoryFilter(m_dm, text));
}

bool RecipientSearch::confirmSelectAll()
{
    return m_prompt.box(QStringLiteral("請再確認一次全選客戶資料!"), QStringLiteral("您確定要全選嗎？"), Buttons::OkCancel,
                        Icon::Question)
        == Answer::Ok;
}

} // namespace veldrin::workspace
