#pragma once
// The data module: owns the database connections, every business dataset,
// the two configuration files and the run-time state the forms share.
// Created first at start-up and alive until the program ends.
#include "database.h"
#include "dataset.h"
#include "engine_config.h"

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
    // Construction: ProductFolder (created), MainConfig, PostingDate and its
    // ROC parts. `productFolderOverride` is for tests and the CLI's --folder.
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
    // 0: PostingDate, MailClassIndex and the sender in use; 1: QueryFrom..QueryTo
    // and MailClassIndex; 2: QueryFrom..QueryTo. Dates by their date part.
    void LoadPostings(int mode);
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
    int MailGroup = 0;
    int MailClassIndex = 0;
    QString MailClassCode, MailClassName;
    QDate PostingDate;
    int RocYear = 0, RocMonth = 0, RocDay = 0;
    QDate QueryFrom, QueryTo;
    int CycleDigit = 0;
    QString NextCode;
    QString RememberedUser;
    QString LoginUser; // the verified user; empty after a query-only login
    bool TwentyDigitNumbers = false;  // 啟動二十碼郵件編號
    bool MultiPieceHint = false;      // 單點多件折扣提示
    bool CodTicksMailKind = false;    // 代收貨價勾選郵件種類
    bool PrintPostage = false;        // 列印郵資
    bool HistoryPage = false;
    int BatchCache = -1;
    static const QStringList GroupNames;
    static const QStringList CopyCaptions;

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
    Dataset cds郵件資費{QStringLiteral("cds郵件資費")};
    Dataset cds資料匯入格式{QStringLiteral("cds資料匯入格式")};
    Dataset cds託運單號配發主檔{QStringLiteral("cds託運單號配發主檔")};
    Dataset cdsUsers{QStringLiteral("cdsUsers")};
    Dataset cdsSubCustomer{QStringLiteral("cdsSubCustomer")};
    Dataset cdsContent{QStringLiteral("cdsContent")};
    Dataset cdsZip3{QStringLiteral("cdsZip3")};
    Dataset cdsArea{QStringLiteral("cdsArea")};
    // in memory
    Dataset cds資料暫存{QStringLiteral("cds資料暫存")};
    Dataset cds資料匯入暫存檔{QStringLiteral("cds資料匯入暫存檔")};
    Dataset cds郵資彙計{QStringLiteral("cds郵資彙計")};
    Dataset cdsTemp{QStringLiteral("cdsTemp")};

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
    void defineDatasets();
    void connectMain(const QString &path);
    void prepareDatabaseFolder(bool withMain);
    EngineChoice m_engine;
    bool saveImpl(Dataset &ds, QString *error);
};

} // namespace veldrin
