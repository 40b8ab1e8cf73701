#pragma once
// The database-location form's logic (T設定MDB路徑Form "設定資料庫路徑"):
// choose the folder that holds Veldrin.db. Opened from the menu, and by the
// start-up when the configured database file is missing.
#include <QString>

namespace veldrin {

class Dm;

enum class LocationContext {
    Menu,   // after the login: needs an edit right; the datasets move to the new folder
    StartUp // before the login: only the path is written; the start-up connects
};

class DatabaseLocationSession {
public:
    // The field starts with the folder of 路徑/Veldrin.accdb路徑.
    explicit DatabaseLocationSession(Dm &dm, LocationContext context = LocationContext::Menu);

    QString folder() const { return m_folder; }
    void setFolder(const QString &folder) { m_folder = folder; }

    // "瀏覽": the folder picker; true when a folder was chosen.
    bool browse();

    // "確認": an empty field changes nothing. Otherwise the folder (or the
    // Veldrin.db named in the field) is checked: its database must open, or,
    // when there is none, new databases are created there if the user
    // agrees. Then the path is written to MainConfig and, from the menu,
    // ReconnectDatabase closes and reopens every dataset on the new files and
    // reloads the postings. True when the form may close.
    bool apply();

private:
    Dm &m_dm;
    LocationContext m_context;
    QString m_folder;
};

} // namespace veldrin
