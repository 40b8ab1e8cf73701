#include "template_list.h"

#include "docx_templates.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/database.h"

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
    if (!ds.isOpen())
        return added;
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
    if (!added.isEmpty())
        dm.SaveChanges(ds);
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

std::optional<int> listedLabelsPerPage(const Database &db, const QString &name)
{
    const QVariant v = db.scalar(QStringLiteral("select 報表格式 from 信封套表 where 報表名稱 = :n order by 排列順序 limit 1"),
                                 {{QStringLiteral("n"), name}});
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    return v.toInt();
}

} // namespace veldrin::office
