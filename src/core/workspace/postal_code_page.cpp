#include "postal_code_page.h"

#include "posting_workspace.h"

#include "core/address/zip_lookup.h"
#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/posting_columns.h"

#include <QList>

namespace veldrin::workspace {

PostalCodeLookupFn postalCodeLookup(Dm &dm)
{
    try {
        auto lookup = std::make_shared<address::LookUpZIP33xe4>(dm.zipDb());
        return [lookup, &dm](const QString &address, bool interactive) {
            return interactive ? lookup->GetZipCode(address, dm.prompt()) : lookup->GetZipCode(address);
        };
    } catch (const std::exception &) {
        return {};
    }
}

PostalCodeExplainFn postalCodeExplain(Dm &dm)
{
    try {
        auto lookup = std::make_shared<address::LookUpZIP33xe4>(dm.zipDb());
        return [lookup](const QString &address) { return lookup->explain(address); };
    } catch (const std::exception &) {
        return {};
    }
}

PostalCodePage::PostalCodePage(Dm &dm, Prompt &prompt) : m_dm(dm), m_prompt(prompt) {}

bool PostalCodePage::lookUpCurrent()
{
    Dataset &p = m_dm.cdsPostalStory;
    if (!m_lookup || !p.isOpen() || p.recordCount() == 0 || !checkEditRight(m_dm, m_prompt))
        return false;
    const QString code = m_lookup(p.text(column::Address), true);
    if (code.isEmpty())
        return false;
    p.setValue(column::Zip, code);
    p.post();
    return true;
}

int PostalCodePage::lookUpAll()
{
    Dataset &p = m_dm.cdsPostalStory;
    if (!m_lookup || !p.isOpen() || !checkEditRight(m_dm, m_prompt))
        return 0;
    if (p.isEditing())
        p.post();
    const int n = p.recordCount();
    const Bookmark here = p.bookmark();
    // Writing a code may move the row in the sort order (郵遞區號), so the
    // walk goes by the rows as they stood before the first change.
    QList<Bookmark> rows;
    rows.reserve(n);
    int changed = 0;
    {
        ProgressScope progress(m_prompt, QStringLiteral("整批查詢"), n);
        ControlsOff quiet(p);
        for (p.first(); !p.eof(); p.next())
            rows << p.bookmark();
        int i = 0;
        for (const Bookmark b : std::as_const(rows)) {
            if (!progress.step(++i))
                break;
            if (!p.gotoBookmark(b))
                continue;
            const QString code = m_lookup(p.text(column::Address), false);
            QString next;
            if (!code.isEmpty())
                next = code;
            else if (p.text(column::Zip).isEmpty())
                next = QStringLiteral("00000");
            if (!next.isEmpty() && next != p.text(column::Zip)) {
                p.setValue(column::Zip, next);
                p.post();
                ++changed;
            }
        }
    }
    if (here >= 0)
        p.gotoBookmark(here);
    m_dm.TrySaveChanges(p);
    return changed;
}

std::optional<QString> PostalCodePage::query(const QString &address)
{
    if (address.trimmed().isEmpty()) {
        m_prompt.error(QStringLiteral("查詢地址空白!"));
        return std::nullopt;
    }
    if (!m_lookup)
        return QString();
    return m_lookup(address, true);
}

void PostalCodePage::listScope(Dataset &rows, const QString &code)
{
    if (rows.isOpen())
        rows.close();
    rows.setReadOnly(true);
    rows.setSql(QStringLiteral("select ZIPCODE, CITY, AREA, ROAD, SCOOP from RALL1 where ZIPCODE like :z order by ZIPCODE"),
                {{QStringLiteral("z"), code.trimmed().isEmpty() ? QStringLiteral("-") : code.trimmed() + u'%'}});
    rows.open(m_dm.zipDb());
}

QString PostalCodePage::listScopeOf(Dataset &rows, const QString &address, const QString &code)
{
    if (code.trimmed().size() > 3 || !m_explain) {
        listScope(rows, code);
        return {};
    }
    const address::ZipExplanation e = m_explain(address);
    if (e.nearest.empty()) {
        listScope(rows, code);
        return {};
    }
    QStringList marks;
    Params params;
    for (const auto &d : e.nearest) {
        marks << QStringLiteral(":r%1").arg(marks.size());
        params.emplace_back(QStringLiteral("r%1").arg(params.size()), d.rowid);
    }
    if (rows.isOpen())
        rows.close();
    rows.setReadOnly(true);
    rows.setSql(QStringLiteral("select ZIPCODE, CITY, AREA, ROAD, SCOOP from RALL1 where rowid in (%1) order by rowid")
                    .arg(marks.join(u',')),
                params);
    rows.open(m_dm.zipDb());
    return QStringLiteral("沒有投遞範圍含此門牌，只查得到前三碼；下列為此路最接近的投遞範圍，請確認後自行填入郵遞區號。");
}

} // namespace veldrin::workspace
