#include "main_menu.h"

#include "core/common/config_keys.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/mail_classes.h"

#include <algorithm>

namespace veldrin {

std::array<bool, kSwitchedButtons> classSwitches(const Dataset &defaultSet)
{
    std::array<bool, kSwitchedButtons> on{};
    if (!defaultSet.isOpen() || defaultSet.isEmpty())
        return on;
    const int first = defaultSet.fieldIndex(QStringLiteral("F1"));
    if (first < 0)
        return on;
    const auto &fields = defaultSet.fields();
    for (int i = 0; i < kSwitchedButtons && first + i < fields.size(); ++i)
        on[size_t(i)] = defaultSet.boolean(fields[first + i].name);
    return on;
}

bool wordMergeSwitch(const Dataset &defaultSet)
{
    return defaultSet.isOpen() && !defaultSet.isEmpty() && defaultSet.fieldIndex(QStringLiteral("F13")) >= 0
           && defaultSet.boolean(QStringLiteral("F13"));
}

QString mailClassCode(int index)
{
    return index >= 0 && index < BuiltInMailClassCount ? MailClassCodes[size_t(index)].toString() : QString();
}

std::vector<WordMergeClass> wordMergeClasses(const Dm &dm)
{
    std::vector<WordMergeClass> rows;
    if (!dm.cdsPostalClass.isOpen())
        return rows;
    dm.cdsPostalClass.forEachRow([&](const Record &r) {
        if (r.integer(QStringLiteral("AppClass")) == 2)
            rows.push_back({r.integer(QStringLiteral("序號")), r.text(QStringLiteral("郵件代號")),
                            r.text(QStringLiteral("郵件名稱"))});
    });
    return rows;
}

bool selectMailClass(Dm &dm, int tag, const ClassSelectionHooks &hooks)
{
    dm.MailGroup = groupOfClassButton(tag);
    if (tag == kWordMergeButton) {
        const int current = config::WordMergeClass.read(dm.MainConfig).toInt();
        const auto rows = wordMergeClasses(dm);
        const auto chosen = hooks.chooseWordMergeClass ? hooks.chooseWordMergeClass(rows, current) : std::nullopt;
        if (!chosen)
            return false;
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const WordMergeClass &c) { return c.seq == *chosen; });
        if (it == rows.end())
            return false;
        dm.MailClassIndex = it->seq;
        dm.MailClassCode = it->code;
        dm.MailClassName = it->name;
        config::WordMergeClass.write(dm.MainConfig, QString::number(it->seq));
    } else {
        dm.MailClassIndex = tag;
        dm.MailClassCode = mailClassCode(tag);
        dm.MailClassName = mailClassText(tag);
    }
    dm.LoadPostings(0);
    if (hooks.showWorkspace)
        hooks.showWorkspace();
    if (dm.cdsPostalClass.isOpen())
        dm.cdsPostalClass.locate(QStringLiteral("序號"), {dm.MailClassIndex});
    return true;
}

void openMainMenuData(Dm &dm)
{
    dm.OpenAll();
    if (dm.EditRight == 0)
        dm.prompt().box(QStringLiteral("您只有查詢的權限"), QStringLiteral("請注意!"), Buttons::Ok, Icon::Information);
}

void saveMainWindowPlace(Dm &dm, int left, int top, int height, int width)
{
    config::MainLeft.write(dm.MainConfig, left);
    config::MainTop.write(dm.MainConfig, top);
    config::MainHeight.write(dm.MainConfig, height);
    config::MainWidth.write(dm.MainConfig, width);
}

} // namespace veldrin
