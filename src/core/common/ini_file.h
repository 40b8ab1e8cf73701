#pragma once
// An INI file in UTF-8 that a person can read and edit. Every write goes to
// disk at once, atomically (QSaveFile). A missing file or key reads as the
// default; a value that is not a valid integer reads as the integer default;
// a damaged line is skipped. Section and key names are compared as written
// (Chinese names stay Chinese text).
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace veldrin {

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(const QString &path);

    QString path() const { return m_path; }
    void reload();

    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    int readInteger(const QString &section, const QString &key, int def = 0) const;
    bool readBool(const QString &section, const QString &key, bool def = false) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList keys(const QString &section) const;

    // Writes return false when the file could not be written (the value is
    // kept in memory all the same).
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);
    bool deleteKey(const QString &section, const QString &key);

private:
    struct Entry {
        QString key, value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };
    QString m_path;
    std::vector<Section> m_sections;

    const Entry *find(const QString &section, const QString &key) const;
    bool save() const;
};

} // namespace veldrin
