#include "main_menu.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"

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

std::array<ClassButtonPlace, kSwitchedButtons> layoutClassButtons(const std::array<bool, kSwitchedButtons> &switches,
                                                                  int designedTopOfFirst)
{
    std::array<ClassButtonPlace, kSwitchedButtons> places{};
    int count = 0;
    for (bool on : switches)
        count += on ? 1 : 0;
    if (count == 0) {
        places[0] = {true, designedTopOfFirst};
        count = 1;
    }
    const int spacing = kClassButtonArea / (count + 1);
    int n = 0;
    for (int i = 0; i < kSwitchedButtons; ++i) {
        if (!switches[size_t(i)])
            continue;
        places[size_t(i)] = {true, spacing * n + spacing};
        ++n;
    }
    return places;
}

int centredLeft(int clientWidth, int buttonWidth)
{
    return (clientWidth - buttonWidth) / 2;
}

int groupOfClassButton(int tag)
{
    if (tag == kWordMergeButton)
        return 2;
    return tag >= 7 ? 1 : 0;
}

namespace {
QString classField(const Dm &dm, int index, const QString &field)
{
    const Dataset &classes = dm.cdsPostalClass;
    if (!classes.isOpen())
        return {};
    QString value;
    classes.forEachRow([&](const Record &r) {
        if (value.isNull() && !r.value(QStringLiteral("序號")).isNull() && r.integer(QStringLiteral("序號")) == index)
            value = r.text(field);
    });
    return value.isNull() ? QString() : value;
}
} // namespace

QString mailClassCode(const Dm &dm, int index)
{
    return classField(dm, index, QStringLiteral("郵件代號"));
}

QString mailClassName(const Dm &dm, int index)
{
    return classField(dm, index, QStringLiteral("郵件名稱"));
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
        const QString section = QStringLiteral("Word套印");
        const QString key = QStringLiteral("Word套印郵件序號");
        const int current = dm.MainConfig.readString(section, key, QStringLiteral("21")).toInt();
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
        dm.MainConfig.writeString(section, key, QString::number(it->seq));
    } else {
        dm.MailClassIndex = tag;
        dm.MailClassCode = mailClassCode(dm, tag);
        dm.MailClassName = mailClassName(dm, tag);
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
    const QString section = QStringLiteral("坐標");
    dm.MainConfig.writeInteger(section, QStringLiteral("Main_Left"), left);
    dm.MainConfig.writeInteger(section, QStringLiteral("Main_Top"), top);
    dm.MainConfig.writeInteger(section, QStringLiteral("Main_Height"), height);
    dm.MainConfig.writeInteger(section, QStringLiteral("Main_Width"), width);
}

} // namespace veldrin
