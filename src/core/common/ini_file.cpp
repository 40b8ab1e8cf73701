#include "ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace veldrin {

IniFile::IniFile(const QString &path) : m_path(path)
{
    reload();
}

void IniFile::reload()
{
    m_sections.clear();
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray data = f.readAll();
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const QString text = QString::fromUtf8(data);
    Section *current = nullptr;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                continue; // damaged header: skip
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = nullptr;
            for (auto &s : m_sections)
                if (s.name == name)
                    current = &s;
            if (!current) {
                m_sections.push_back({name, {}});
                current = &m_sections.back();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0 || !current)
            continue; // damaged line or a key outside any section
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        bool replaced = false;
        for (auto &e : current->entries)
            if (e.key == key) {
                e.value = value;
                replaced = true;
            }
        if (!replaced)
            current->entries.push_back({key, value});
    }
}

const IniFile::Entry *IniFile::find(const QString &section, const QString &key) const
{
    for (const auto &s : m_sections)
        if (s.name == section)
            for (const auto &e : s.entries)
                if (e.key == key)
                    return &e;
    return nullptr;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Entry *e = find(section, key);
    return e ? e->value : def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const Entry *e = find(section, key);
    if (!e)
        return def;
    bool ok = false;
    QString v = e->value.trimmed();
    int n = 0;
    if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) || v.startsWith(QLatin1String("$")))
        n = v.mid(v.startsWith(u'$') ? 1 : 2).toInt(&ok, 16);
    else
        n = v.toInt(&ok, 10);
    return ok ? n : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return find(section, key) != nullptr;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    for (const auto &s : m_sections)
        if (s.name == section)
            for (const auto &e : s.entries)
                out << e.key;
    return out;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // A value is one line; line breaks would split it on the next read.
    QString clean = value;
    clean.replace(u'\r', u' ').replace(u'\n', u' ');
    Section *sec = nullptr;
    for (auto &s : m_sections)
        if (s.name == section)
            sec = &s;
    if (!sec) {
        m_sections.push_back({section, {}});
        sec = &m_sections.back();
    }
    bool set = false;
    for (auto &e : sec->entries)
        if (e.key == key) {
            e.value = clean;
            set = true;
        }
    if (!set)
        sec->entries.push_back({key, clean});
    return save();
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::deleteKey(const QString &section, const QString &key)
{
    for (auto &s : m_sections)
        if (s.name == section)
            for (auto it = s.entries.begin(); it != s.entries.end(); ++it)
                if (it->key == key) {
                    s.entries.erase(it);
                    return save();
                }
    return true;
}

bool IniFile::save() const
{
    if (m_path.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Settings hold account names and the like: for the owner only.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray out;
    for (const auto &s : m_sections) {
        out += '[' + s.name.toUtf8() + "]\n";
        for (const auto &e : s.entries)
            out += e.key.toUtf8() + '=' + e.value.toUtf8() + '\n';
        out += '\n';
    }
    f.write(out);
    return f.commit();
}

} // namespace veldrin
