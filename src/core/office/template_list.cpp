#include "template_list.h"

#include "docx_templates.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/database.h"
#include "core/print/dispatch/dm_print_source.h"
#include "core/print/dispatch/print_modes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace veldrin::office {

QString templateFolder(const QString &databaseFolder)
{
    return QDir(databaseFolder).filePath(QStringLiteral("DOC"));
}

bool templateNameAllowed(const QString &name)
{
    const QString n = name.trimmed();
    return !n.isEmpty() && !n.contains(u'/') && !n.contains(u'\\') && !n.contains(QStringLiteral("..")) && n != QLatin1String(".")
           && !n.contains(u':');
}

QString templatePath(const QString &databaseFolder, const QString &name)
{
    if (!templateNameAllowed(name))
        return {};
    return QDir(templateFolder(databaseFolder)).filePath(name.trimmed());
}

QStringList refreshTemplateList(Dm &dm)
{
    Dataset &ds = dm.cds信封套表;
    QStringList added;
    // A user without the editing right sees the list as it stands.
    if (!ds.isOpen() || ds.isReadOnly())
        return added;
    const int current = ds.recNo();
    const QString folder = templateFolder(dm.DatabaseFolder);
    installShippedTemplates(folder, nullptr, nullptr);
    QStringList listed;
    int order = 0;
    for (int i = 0, n = ds.recordCount(); i < n; ++i) {
        listed << ds.valueAt(i, QStringLiteral("報表名稱")).toString().trimmed();
        order = qMax(order, ds.valueAt(i, QStringLiteral("排列順序")).toInt());
    }
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &f : files) {
        const QString suffix = f.suffix();
        if (suffix != QLatin1String("docx") && suffix != QLatin1String("doc"))
            continue;
        if (f.fileName().startsWith(QStringLiteral("~$")) || listed.contains(f.fileName(), Qt::CaseInsensitive))
            continue;
        int perPage = 1;
        for (const ShippedTemplate &t : shippedTemplates())
            if (t.name == f.fileName())
                perPage = t.labelsPerPage;
        ds.append();
        ds.setValue(QStringLiteral("報表名稱"), f.fileName());
        ds.setValue(QStringLiteral("報表格式"), perPage);
        ds.setValue(QStringLiteral("排列順序"), ++order);
        ds.setValue(QStringLiteral("是否已更新"), false);
        ds.post();
        added << f.fileName();
        listed << f.fileName();
    }
    if (!added.isEmpty()) {
        dm.SaveChanges(ds);
        // The user's row stays current; an empty list starts at its first.
        ds.moveTo(qMax(0, current));
    }
    return added;
}

bool loadTemplate(Dm &dm, Prompt &prompt, const QString &source)
{
    Dataset &ds = dm.cds信封套表;
    const QString name = QFileInfo(source).fileName();
    const QString folder = templateFolder(dm.DatabaseFolder);
    if (!QDir().mkpath(folder)) {
        prompt.error(QStringLiteral("無法建立套表資料夾 %1").arg(folder));
        return false;
    }
    const QString target = QDir(folder).filePath(name);
    if (QFileInfo::exists(target)) {
        prompt.error(QStringLiteral("套表資料夾已有同名的檔案：%1").arg(name));
        return false;
    }
    if (!QFile::copy(source, target)) {
        prompt.error(QStringLiteral("無法複製套表 %1").arg(source));
        return false;
    }
    QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    if (ds.isEmpty())
        ds.append();
    else
        ds.edit();
    ds.setValue(QStringLiteral("報表名稱"), name);
    if (ds.isNull(QStringLiteral("報表格式")))
        ds.setValue(QStringLiteral("報表格式"), 1);
    ds.post();
    prompt.confirm(QStringLiteral("載入完成"));
    return true;
}

namespace {

const QString kName = QStringLiteral("報表名稱");
const QString kChanged = QStringLiteral("是否已更新");

constexpr QFile::Permissions kReadOnly = QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther;

// A pending edit of the list is posted; a refusal is shown.
bool postPending(Dataset &ds, Prompt &prompt)
{
    if (!ds.isEditing())
        return true;
    try {
        ds.post();
        return true;
    } catch (const DatasetError &e) {
        prompt.error(e.message());
    }
    return false;
}

} // namespace

void appendTemplateRow(Dm &dm)
{
    Dataset &ds = dm.cds信封套表;
    int order = 0;
    for (int i = 0, n = ds.recordCount(); i < n; ++i)
        order = qMax(order, ds.valueAt(i, QStringLiteral("排列順序")).toInt());
    ds.append();
    ds.setValue(QStringLiteral("報表格式"), 1);
    ds.setValue(QStringLiteral("排列順序"), order + 1);
    ds.setValue(kChanged, false);
}

bool editTemplate(Dm &dm, Prompt &prompt, const std::function<bool(const QString &path)> &open)
{
    Dataset &ds = dm.cds信封套表;
    if (!ds.isOpen() || ds.isEmpty())
        return false;
    if (ds.isReadOnly()) {
        prompt.warn(QStringLiteral("資料為唯讀，無法修改"));
        return false;
    }
    if (!postPending(ds, prompt))
        return false;
    const QString name = ds.text(kName).trimmed();
    const QString path = templatePath(dm.DatabaseFolder, name);
    if (path.isEmpty()) {
        prompt.error(kTemplateNameRefused + name);
        return false;
    }
    if (!QFileInfo(path).isFile()) {
        prompt.error(QStringLiteral("找不到套表 %1").arg(name));
        return false;
    }
    if (!QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner | QFile::WriteUser)) {
        prompt.error(QStringLiteral("無法修改套表 %1 的唯讀屬性").arg(name));
        return false;
    }
    // Flagged before it opens: whatever the program does, saving the list
    // makes the file read-only again.
    ds.edit();
    ds.setValue(kChanged, true);
    ds.post();
    if (open && !open(path))
        prompt.error(QStringLiteral("無法開啟套表 %1").arg(name));
    return true;
}

bool saveTemplates(Dm &dm, Prompt &prompt)
{
    Dataset &ds = dm.cds信封套表;
    if (!ds.isOpen() || ds.isReadOnly())
        return false;
    if (!postPending(ds, prompt) || !dm.SaveChanges(ds))
        return false;
    const int current = ds.recNo();
    for (int i = 0, n = ds.recordCount(); i < n; ++i) {
        if (!ds.valueAt(i, kChanged).toBool())
            continue;
        const QString name = ds.valueAt(i, kName).toString().trimmed();
        const QString path = templatePath(dm.DatabaseFolder, name);
        // A refused name names no file of ours; its flag stays for the user to see.
        if (path.isEmpty())
            continue;
        if (QFileInfo(path).isFile() && !QFile::setPermissions(path, kReadOnly)) {
            prompt.error(QStringLiteral("無法將套表 %1 設為唯讀").arg(name));
            continue;
        }
        ds.moveTo(i);
        ds.edit();
        ds.setValue(kChanged, false);
        ds.post();
    }
    if (current >= 0)
        ds.moveTo(current);
    return dm.SaveChanges(ds);
}

std::optional<MergeChoice> chooseMergeTemplate(Dm &dm, Prompt &prompt)
{
    Dataset &ds = dm.cds信封套表;
    if (!ds.isOpen() || ds.isEmpty()) {
        prompt.warn(QStringLiteral("沒有Word套印的套表。"));
        return std::nullopt;
    }
    if (!postPending(ds, prompt))
        return std::nullopt;
    if (ds.hasPendingChanges() && !ds.isReadOnly())
        dm.SaveChanges(ds);
    const QString name = ds.text(kName).trimmed();
    if (!templateNameAllowed(name)) {
        prompt.error(kTemplateNameRefused + name);
        return std::nullopt;
    }
    print::storePrintMode(dm, print::WordMergeMode);
    return MergeChoice{name, qMax(1, ds.integer(QStringLiteral("報表格式")))};
}

std::optional<int> listedLabelsPerPage(const Database &db, const QString &name)
{
    const QVariant v = db.scalar(QStringLiteral("select 報表格式 from 信封套表 where 報表名稱 = :n order by 排列順序 limit 1"),
                                 {{QStringLiteral("n"), name}});
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    return v.toInt();
}

} // namespace veldrin::office
