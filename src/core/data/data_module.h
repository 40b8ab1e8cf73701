#pragma once
// The data module: owns the database connections, every business dataset,
// the two configuration files and the run-time state the forms share.
// Created first at start-up and alive until the program ends.
#include "database.h"
#include "dataset.h"
#include "engine_config.h"
#include "posting_day.h"

#include "core/common/ini_file.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace veldrin {

class Prompt;

class Dm : public QObject {
    Q_OBJECT
public:
    // Construction: ProductFolder (created), MainConfig, and today as the
    // day's date. `productFolderOverride` is for tests and the CLI's --folder.
    explicit Dm(Prompt &prompt, const QString &productFolderOverride = {}, QObject *parent = nullptr);
    ~Dm() override;

    Prompt &prompt() const { return m_prompt; }

    // Database set-up at start: resolve the database path (writing the
    // default when empty), create missing files with their delivered data,
    // connect and upgrade. Throws DbError when the main file cannot be opened.
    void SetUpDatabase();
    // Same with an explicit database folder (the CLI's --folder); MainConfig is not touched.
    void SetUpDatabaseIn(const QString &folder);
    // Same on a PostgreSQL server (the CLI's --connection); Zip33.db and the
    // scratch file stay in localFolder (the default database folder when empty).
    void SetUpDatabaseOn(const QString &connection, const QString &localFolder = {});
    // Re-reads the configured path, recomputes DatabaseFolder and reconnects;
    // every dataset is closed first so nothing is written into the new file
    // from the old one, and the datasets that were open (the posting list
    // too) are opened again on the new file. When the new file cannot be
    // opened the previous path is written back and reconnected, and the
    // error is thrown.
    void ReconnectDatabase();

    // Closes every dataset and every connection to the database folder, also
    // those registered by other modules, remembering what was open.
    void DisconnectAll();
    // Connects DatabaseFolder again (with its upgrade) and reopens what
    // DisconnectAll closed. Throws DbError.
    void ReconnectAll();

    // Other holders of connections to the database folder (the print data
    // module) register here, so that backup, restore and a change of path
    // close and reopen them together with the datasets.
    struct FolderConnections {
        std::function<void()> close;
        std::function<void(const QString &databaseFolder)> open;
    };
    void addFolderConnections(FolderConnections connections);

    // Asked at start when the configured database file is missing: shows the
    // database-location form; true once a folder holding a database has been
    // written to MainConfig. Unset, the missing files are created where the
    // path points.
    std::function<bool()> LocateMissingDatabase;

    const Database &db() const { return m_db; }
    // Zip33.db, opened on first use; throws DbError when missing.
    const Database &zipDb();
    QString databasePath() const; // DatabaseFolder + Veldrin.db

    // Opens UserConfig of a verified user: UserFolder = ProductFolder/<safe name>.
    // An empty name makes UserConfig the same file as MainConfig.
    void OpenUserConfig(const QString &userName);
    IniFile &userConfig();

    // ---- operations
    void OpenAll();
    void CloseAll();
    // Posts a dataset being edited and applies its pending changes. A failure
    // shows "儲存發生錯誤" and keeps the changes pending; returns false then.
    bool SaveChanges(Dataset &ds);
    // Same without a message box (save right after a post); false on failure.
    bool TrySaveChanges(Dataset &ds);
    // ---- the posting day
    // The day in use: date and class as last selected; the sender is the
    // 使用單位編號 of the sender-parameter record (cdsdefaultSet), read each
    // time, since the sender and parameter forms write that record too.
    const PostingDay day() const;
    const MailClass &mailClass() const { return m_class; } // the day's class
    QDate postingDate() const { return m_date; }          // the day's date
    // The group the program is in: the day's class's, except before the
    // first selectDay (MainConfig [登入前] ApplicationClass) and after
    // presetGroup (the Word-merge button before its chooser) until the next
    // selectDay.
    int mailGroup() const;
    void presetGroup(int group);

    enum class Listing { Load, IfOpen };
    // Makes `day` the day in use:
    //  1. an open list of the day's postings is posted and its pending
    //     changes saved; a failed save shows "儲存發生錯誤" and returns false
    //     with nothing changed;
    //  2. another sender is written into the sender-parameter record (posted,
    //     not applied); that record missing, empty or read-only returns false
    //     with nothing changed. cdsSender is put on the sender;
    //  3. date and class become the day's, and a group preset ends;
    //  4. the day's postings are listed (IfOpen: only when the list is open).
    // When listing throws, the previous day (sender too) is put back and
    // listed again if it was, and the error is thrown on.
    bool selectDay(const PostingDay &day, Listing listing = Listing::Load);
    // The day's postings: 交寄日期 within the date, the class and the sender.
    void loadDay();
    // The postings of a period, of one class or of every class, in place of
    // the day's; the day stays as it is.
    void loadPeriod(const QDate &from, const QDate &to, std::optional<int> mailClassIndex);
    // 託運總表批號: the one answered in this run (BatchCache), else asked (askBatchNumber).
    std::optional<int> batchNumber();
    // The sender number in use (使用單位編號 of the sender-parameter record).
    QString CurrentSenderNo() const;
    std::vector<Dataset *> businessDatasets();

    // ---- state
    IniFile MainConfig;
    QString ProductFolder, UserFolder, DatabaseFolder; // folders end without a separator
    bool LoginOk = false;
    int EditRight = 0;
    int CycleDigit = 0;
    QString NextCode;
    QString LoginUser; // the verified user; empty after a query-only login
    bool TwentyDigitNumbers = false;  // 啟動二十碼郵件編號
    bool MultiPieceHint = false;      // 單點多件折扣提示
    bool CodTicksMailKind = false;    // 代收貨價勾選郵件種類
    bool PrintPostage = false;        // 列印郵資
    bool HistoryPage = false;
    int BatchCache = -1;

    // ---- datasets
    Dataset cdsSender{QStringLiteral("cdsSender")};
    Dataset cdsCustomerClass{QStringLiteral("cdsCustomerClass")};
    Dataset cdsCustomer{QStringLiteral("cdsCustomer")};
    Dataset cdsProducts{QStringLiteral("cdsProducts")};
    Dataset cdsPaperLT{QStringLiteral("cdsPaperLT")};
    Dataset cdsVeldrinNOmag{QStringLiteral("cdsVeldrinNOmag")};
    Dataset cdsPostalStory{QStringLiteral("cdsPostalStory")};
    Dataset cdsPostalStory1{QStringLiteral("cdsPostalStory1")};
    Dataset cdsdefaultSet{QStringLiteral("cdsdefaultSet")};
    Dataset cdsPostalClass{QStringLiteral("cdsPostalClass")};
    Dataset cds信封套表{QStringLiteral("cds信封套表")};
    Dataset cds資料匯入格式{QStringLiteral("cds資料匯入格式")};
    Dataset cdsSubCustomer{QStringLiteral("cdsSubCustomer")};
    Dataset cdsContent{QStringLiteral("cdsContent")};
    Dataset cdsZip3{QStringLiteral("cdsZip3")};
    Dataset cdsArea{QStringLiteral("cdsArea")};
    // in memory
    Dataset cds資料匯入暫存檔{QStringLiteral("cds資料匯入暫存檔")};

Q_SIGNALS:
    // Pending changes of a dataset were written to the database (a form
    // tells the user they are saved).
    void changesSaved(veldrin::Dataset *dataset);

private:
    Prompt &m_prompt;
    Database m_db;
    Database m_zipDb;
    std::unique_ptr<IniFile> m_userConfig;
    std::vector<FolderConnections> m_folderConnections;
    std::vector<Dataset *> m_reopen; // open when DisconnectAll ran
    bool m_disconnected = false;
    QDate m_date;
    MailClass m_class;
    std::optional<int> m_presetGroup; // see mailGroup
    void defineDatasets();
    void connectMain(const QString &path);
    void prepareDatabaseFolder(bool withMain);
    EngineChoice m_engine;
    bool saveImpl(Dataset &ds, QString *error);
};

} // namespace veldrin
