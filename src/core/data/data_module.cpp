/*
 * Holds the database connections, datasets and settings that the rest of the program shares. The
 * constructor reads Config.ini and describes the datasets; one of the SetUpDatabase functions must
 * then prepare the folder and connect before OpenAll can open the tables. Edits stay in a dataset
 * until saveImpl posts them and applies them to the connection the dataset came from.
 * DisconnectAll and ReconnectAll release and restore everything around a change of database, with
 * m_reopen remembering which datasets were open.
 */
#include "data_module.h"

#include "batch_number.h"
#include "database_check.h"
#include "database_files.h"
#include "engine_config.h"
#include "number_pools.h"
#include "postage.h"
#include "upgrade.h"

#include "core/common/prompt.h"
#include "core/common/config_keys.h"
#include "core/common/paths.h"
#include "core/common/private_files.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace veldrin {

const QStringList Dm::GroupNames = {QStringLiteral("國內郵件"), QStringLiteral("國際郵件"), QStringLiteral("Word套印")};
const QStringList Dm::CopyCaptions = {QStringLiteral("投遞證明聯︻第一聯︼"), QStringLiteral("寄件人聯︻第二聯︼"),
                                      QStringLiteral("收寄局聯／報核聯︻第三聯︼"), QStringLiteral("收件人聯︻第四聯︼")};

namespace {

FieldDef textField(const QString &name, int size)
{
    return FieldDef{name, FieldType::Text, size};
}
} // namespace

Dm::Dm(Prompt &prompt, const QString &productFolderOverride, QObject *parent)
    : QObject(parent), m_prompt(prompt)
{
    // The folder has to exist, with its files tightened, before Config.ini is read from it,
    // because the settings read next already depend on that file.
    ProductFolder = productFolderOverride.isEmpty() ? productFolder(true) : QDir::cleanPath(productFolderOverride);
    QDir().mkpath(ProductFolder);
    tightenProductFiles(ProductFolder);
    MainConfig = IniFile(ProductFolder + QStringLiteral("/Config.ini"));
    EditRight = config::LastEditRight.read(MainConfig);
    MailGroup = config::ApplicationClass.read(MainConfig);
    PostingDate = QDate::currentDate();
    // ROC years count from 1911, so 2024 gives 113. The three parts are taken once from
    // PostingDate and do not follow a later change of it by themselves.
    RocYear = PostingDate.year() - 1911;
    RocMonth = PostingDate.month();
    RocDay = PostingDate.day();
    defineDatasets();
}

// The datasets are closed in the destructor body, while the connection members they were opened on
// still exist.
Dm::~Dm()
{
    CloseAll();
}

// Only describes the datasets and opens none, so it can run in the constructor before there is a
// connection. A dataset that gets a table and a key here can have its changes written back by
// saveImpl.
void Dm::defineDatasets()
{
    // Datasets that are one table each: the query that opens them, the table
    // and key their changes are written to.
    const struct {
        Dataset *dataset;
        const char *sql;
        const char *table;
        const char *key;
    } plain[] = {
        {&cdsSender, "select * from 寄件人資料 order by 使用單位編號 ", "寄件人資料", "Rec"},
        {&cdsCustomerClass, "select * from  收件人類別", "收件人類別", "ClassNO"},
        {&cdsCustomer, "select * from  收件人資料", "收件人資料", "Rec"},
        {&cdsProducts, "select * from  內裝物品", "內裝物品", "產品代號"},
        {&cdsPaperLT, "select * from x_ReportBorder", "x_ReportBorder", "Class"},
        {&cdsVeldrinNOmag, "select * from 託運單號管理", "託運單號管理", "Rec"},
        {&cdsdefaultSet, "select * from 使用單位", "使用單位", "使用單位編號"},
        {&cdsPostalClass, "select * from 郵件種類", "郵件種類", "序號"},
        {&cds信封套表, "select * from  信封套表 ORDER BY 排列順序", "信封套表", "Rec"},
        {&cds郵件資費, "select * from  郵件資費", "郵件資費", "識別碼"},
        {&cds資料匯入格式, "select * from 資料匯入格式", "資料匯入格式", "Rec"},
        {&cds託運單號配發主檔, "select * from 託運單號配發主檔", "託運單號配發主檔", "識別碼"},
        {&cdsUsers, "select UserID, 授權者 from  密碼檔", "密碼檔", "UserID"},
        {&cdsSubCustomer, "select * from 子客戶地址資料", "子客戶地址資料", "Rec"},
        {&cdsContent, "select * from  內裝物品明細 where 1 = 0", "內裝物品明細", "Rec"},
        {&cdsArea, "select * from Area", "Area", "ZIPCODE"},
    };
    // The table holds narrow UTF-8 strings, and the Chinese table and column names survive only if
    // they are converted with fromUtf8.
    for (const auto &p : plain) {
        p.dataset->setSql(QString::fromUtf8(p.sql));
        p.dataset->setTable(QString::fromUtf8(p.table), QString::fromUtf8(p.key));
    }
    cdsVeldrinNOmag.addCalculatedField(QStringLiteral("可用號數"), FieldType::Long);
    // The condition 1 = 0 matches no row, so opening either dataset with this query yields the
    // columns without loading the history. LoadPostings gives cdsPostalStory its real query. The
    // calculated fields are not columns of the table.
    for (Dataset *ds : {&cdsPostalStory, &cdsPostalStory1}) {
        ds->setTable(QStringLiteral("交寄郵件歷史檔"), QStringLiteral("Rec"));
        ds->setSql(QStringLiteral("select * from 交寄郵件歷史檔 where 1 = 0"));
        ds->addCalculatedField(QStringLiteral("託運單編號"), FieldType::Text, 30);
        ds->addCalculatedField(QStringLiteral("資費合計"), FieldType::Long);
        ds->addCalculatedField(QStringLiteral("體積重量"), FieldType::Double);
    }
    // Read-only for everyone: cdsZip3 is not in businessDatasets, so OpenAll does not reset this
    // flag from EditRight.
    cdsZip3.setSql(QStringLiteral("select * from zip3"));
    cdsZip3.setReadOnly(true);

    // This dataset and the three after it get a field list instead of a query. OpenAll creates
    // them with createDataSet, without using a connection.
    QVector<FieldDef> raw;
    // Makes 51 fields, A00 to A50. The number is padded to two digits, so 5 gives A05; A24 takes
    // 25 characters and the others 255.
    for (int i = 0; i <= 50; ++i)
        raw << textField(QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')), i == 24 ? 25 : 255);
    cds資料暫存.setFieldDefs(raw);

    cds資料匯入暫存檔.setFieldDefs({
        textField(QStringLiteral("收件人名稱"), 100), textField(QStringLiteral("地址"), 255),
        textField(QStringLiteral("郵遞區號"), 8), textField(QStringLiteral("電話"), 20), textField(QStringLiteral("手機"), 20),
        textField(QStringLiteral("內裝物品"), 5000), textField(QStringLiteral("備註"), 5000),
        textField(QStringLiteral("收件人編號"), 16), {QStringLiteral("代收金額"), FieldType::Long},
        textField(QStringLiteral("訂單編號"), 16), textField(QStringLiteral("件數"), 10), textField(QStringLiteral("國名"), 100),
        {QStringLiteral("重量"), FieldType::Double}, {QStringLiteral("資費"), FieldType::Double},
        {QStringLiteral("報值金額"), FieldType::Double}, textField(QStringLiteral("寄件人編號"), 10),
        textField(QStringLiteral("銷貨單編號"), 30), {QStringLiteral("交寄日期"), FieldType::Date},
        {QStringLiteral("希望到達時間"), FieldType::Short}, {QStringLiteral("長"), FieldType::Short},
        {QStringLiteral("寬"), FieldType::Short}, {QStringLiteral("高"), FieldType::Short},
        // 品名 and 原產地 as the file has them: the save says when the
        // contents row's 20 characters cut one.
        {QStringLiteral("保價金額"), FieldType::Long}, textField(QStringLiteral("品名"), 255),
        {QStringLiteral("淨重"), FieldType::Double}, {QStringLiteral("數量"), FieldType::Short},
        {QStringLiteral("申報價值"), FieldType::Long}, textField(QStringLiteral("原產地"), 255),
        {QStringLiteral("flag"), FieldType::Bool}, {QStringLiteral("Rec"), FieldType::Long},
    });
    cds郵資彙計.setFieldDefs({textField(QStringLiteral("使用單位編號"), 10), {QStringLiteral("郵資"), FieldType::Long},
                           {QStringLiteral("件數"), FieldType::Long}, {QStringLiteral("金額"), FieldType::Long},
                           {QStringLiteral("郵件種類大"), FieldType::Long}});
    cdsTemp.setFieldDefs({{QStringLiteral("數量"), FieldType::Long}});

    ensurePostingCalcFields(*this);
    ensureNumberPoolRules(*this);
}

// Worked out from DatabaseFolder on each call, so it follows a change of folder. Only the folder
// part of the configured DatabasePath counts: whatever file name stands there, kMainDatabaseFile
// is used instead.
QString Dm::databasePath() const
{
    return QDir(DatabaseFolder).filePath(kMainDatabaseFile);
}

// The caller must have set m_engine and prepared the folder. The postal-code connection is closed
// as well, since it may belong to the previous folder, and zipDb opens it again on demand. With
// PostgreSQL the path is ignored. The upgrade runs on each connect, before a dataset is opened on
// the new connection.
void Dm::connectMain(const QString &path)
{
    m_db.close();
    m_zipDb.close();
    if (m_engine.engine == Engine::PostgreSQL)
        m_db = connectServerDatabase(m_engine.connection, ProductFolder);
    else
        m_db = Database::open(path, Database::Mode::ReadWrite);
    const UpgradeResult r = upgradeDatabase(m_db, &m_prompt);
    Q_UNUSED(r);
}

// Connects to what Config.ini names. An empty DatabasePath is replaced by the default folder and
// written back, so the next start finds the same place.
void Dm::SetUpDatabase()
{
    m_engine = readEngineChoice(MainConfig);
    const bool local = m_engine.engine == Engine::SQLite;
    QString path = config::DatabasePath.read(MainConfig);
    const bool configured = !path.isEmpty();
    if (!configured) {
        path = QDir(defaultDatabaseFolder()).filePath(kMainDatabaseFile);
        config::DatabasePath.write(MainConfig, path);
    }
    DatabaseFolder = QFileInfo(path).absolutePath();
    // The question arises only for a local database whose configured folder is not the default
    // one. In the default folder a missing file is no surprise, and prepareDatabaseFolder goes on
    // to create it.
    if (local && !QFileInfo::exists(databasePath()) && configured && DatabaseFolder != QDir::cleanPath(defaultDatabaseFolder())) {
        m_prompt.info(DatabaseFolder + QStringLiteral(" 找不到資料庫"));
        if (LocateMissingDatabase) {
            // A folder that is gone (an unplugged drive, a moved folder) must
            // not get new, empty databases by itself: the user chooses.
            if (!LocateMissingDatabase())
                throw DbError(DatabaseFolder + QStringLiteral(" 找不到資料庫"));
            // The callback answers only true or false, so the chosen folder is read back from
            // Config.ini. Before returning true it must have stored the choice under DatabasePath.
            DatabaseFolder = QFileInfo(config::DatabasePath.read(MainConfig)).absolutePath();
        }
    }
    prepareDatabaseFolder(local);
    connectMain(databasePath());
}

// Takes the folder from the caller instead of Config.ini and leaves DatabasePath there unchanged.
// A relative folder is made absolute first, so a later change of the working directory does not
// move the database.
void Dm::SetUpDatabaseIn(const QString &folder)
{
    m_engine = EngineChoice();
    DatabaseFolder = QDir::cleanPath(QDir(folder).absolutePath());
    prepareDatabaseFolder(true);
    connectMain(databasePath());
}

// Before the database is opened: leftovers of an interrupted build, backup
// or restore go, a 0-byte or half-created Veldrin.db is reported as such
// (and built anew when it holds no data and the user agrees), missing files
// are created, and the files are made private to their owner. Without withMain the main
// database is on a server and only the local files are looked after.
void Dm::prepareDatabaseFolder(bool withMain)
{
    // Config.ini may name any path: nothing is made or removed in /, /dev or another user's folder.
    if (const QString why = databaseFolderProblem(DatabaseFolder); !why.isEmpty())
        throw DbError(why, QString(), DatabaseFolder);
    removeStaleBuildFiles(DatabaseFolder);
    removeStaleWorkFolders(DatabaseFolder);
    if (withMain) {
        const QString path = databasePath();
        const MainDatabaseState state = inspectMainDatabase(path);
        using Kind = MainDatabaseState::Kind;
        if (state.kind == Kind::Empty || state.kind == Kind::Incomplete) {
            // The order of the three conditions matters. A file that holds data is never offered
            // for rebuilding, and nothing is removed before the user agrees. If any condition
            // fails the function throws; if all hold, the old file is gone and
            // createMissingDatabaseFiles below builds the new one.
            const bool rebuilt = !state.holdsData
                && m_prompt.confirm(state.message + QStringLiteral("\n此檔不含任何資料，要重新建立資料庫嗎？"))
                && removeIfRebuildable(path, state);
            if (!rebuilt)
                throw DbError(state.message
                                  + (state.holdsData ? QStringLiteral("\n此檔含有資料，程式不會更動它；請先備份此檔。")
                                                     : QString()),
                              QString(), path);
        } else if (state.kind == Kind::NotDatabase) {
            throw DbError(state.message, QString(), path);
        } else if (state.kind == Kind::Usable) {
            // before anything is created beside a database of a newer program
            requireKnownSchemaVersion(Database::open(path, Database::Mode::ReadOnly));
        }
    }
    createMissingDatabaseFiles(DatabaseFolder, withMain);
    // A folder of the user's own choosing keeps its mode; the program's own is private.
    if (DatabaseFolder == QDir::cleanPath(defaultDatabaseFolder())
        || DatabaseFolder == QDir::cleanPath(ProductFolder + QStringLiteral("/DB")))
        makeOwnerOnlyFolder(DatabaseFolder);
    // Runs after the creation step, so that files made a moment ago are covered along with the
    // older ones.
    tightenDatabaseFiles(DatabaseFolder);
}

// The main database is on the server, but a local folder is still needed because zipDb opens the
// postal-code file from it. An empty localFolder means the default folder. The path handed to
// connectMain is not used with this engine.
void Dm::SetUpDatabaseOn(const QString &connection, const QString &localFolder)
{
    m_engine = {Engine::PostgreSQL, connection};
    DatabaseFolder = QDir::cleanPath(QDir(localFolder.isEmpty() ? defaultDatabaseFolder() : localFolder).absolutePath());
    prepareDatabaseFolder(false);
    connectMain(databasePath());
}

void Dm::ReconnectDatabase()
{
    // Has to be read before DisconnectAll closes m_db. An empty value means there was no working
    // database to go back to, and a failure is then simply passed on.
    const QString previous = m_db.isOpen() ? DatabaseFolder : QString();
    DisconnectAll();
    try {
        SetUpDatabase();
        ReconnectAll();
    } catch (...) {
        if (previous.isEmpty())
            throw;
        // Back to the folder that worked, so the program is never left without its data.
        DisconnectAll();
        // SetUpDatabase may have stored another folder before it failed, so the setting is put
        // back together with DatabaseFolder. Otherwise the next start would try the failing folder
        // again.
        config::DatabasePath.write(MainConfig, QDir(previous).filePath(kMainDatabaseFile));
        DatabaseFolder = previous;
        ReconnectAll();
        // The first failure is still reported after the old data is open again, so the caller
        // knows that the change did not take place.
        throw;
    }
}

namespace {
bool contains(const std::vector<Dataset *> &list, const Dataset *ds)
{
    return std::find(list.begin(), list.end(), ds) != list.end();
}
} // namespace

void Dm::DisconnectAll()
{
    // Only the first call collects the list. ReconnectDatabase calls this a second time after a
    // failed attempt, when some datasets may not have been reopened yet, and collecting again
    // would forget those.
    if (!m_disconnected) {
        m_reopen.clear();
        for (Dataset *ds : {&cdsSender, &cdsCustomerClass, &cdsCustomer, &cdsProducts, &cdsPaperLT, &cdsVeldrinNOmag,
                            &cdsdefaultSet, &cdsPostalClass, &cds信封套表, &cds郵件資費, &cds資料匯入格式, &cdsSubCustomer,
                            &cdsZip3, &cdsPostalStory, &cdsPostalStory1, &cdsContent, &cds託運單號配發主檔, &cdsUsers})
            if (ds->isOpen())
                m_reopen.push_back(ds);
    }
    m_disconnected = true;
    // Other holders may keep prepared queries on the connections below: they go first.
    for (const FolderConnections &c : m_folderConnections)
        if (c.close)
            c.close();
    // Datasets are closed before the connections, so none stays open on a connection that is gone.
    CloseAll();
    m_db.close();
    m_zipDb.close();
}

void Dm::ReconnectAll()
{
    // After SetUpDatabase the connection is already open and is kept. After a bare DisconnectAll
    // it is made here, from the unchanged DatabaseFolder.
    if (!m_db.isOpen())
        connectMain(databasePath());
    for (const FolderConnections &c : m_folderConnections)
        if (c.open)
            c.open(DatabaseFolder);
    // OpenAll opens the lists and the tables of the menu; the posting lists
    // and the other datasets are opened again with the query they had.
    if (contains(m_reopen, &cdsSender))
        OpenAll();
    // OpenAll may just have opened part of this list, and those datasets are skipped. The list is
    // cleared only after the whole loop, so an exception here leaves it in place for another
    // attempt.
    for (Dataset *ds : m_reopen)
        if (!ds->isOpen())
            ds->open(m_db);
    m_reopen.clear();
    m_disconnected = false;
}

// Registering calls neither callback. The open callback first runs at the next ReconnectAll, so a
// holder that needs its connection earlier has to open it itself.
void Dm::addFolderConnections(FolderConnections connections)
{
    m_folderConnections.push_back(std::move(connections));
}

// Opens the postal-code database on first use, and again after connectMain or DisconnectAll has
// closed it. A failure to open reaches the caller.
const Database &Dm::zipDb()
{
    if (!m_zipDb.isOpen())
        m_zipDb = Database::open(QDir(DatabaseFolder).filePath(kZipDatabaseFile), Database::Mode::ReadWrite);
    return m_zipDb;
}

void Dm::OpenUserConfig(const QString &userName)
{
    if (userName.isEmpty()) {
        UserFolder = ProductFolder;
        // Without a user name this is a second IniFile on the same path as MainConfig, so both
        // objects stand for one file.
        m_userConfig = std::make_unique<IniFile>(MainConfig.path());
        return;
    }
    UserFolder = ProductFolder + u'/' + safeFolderName(userName);
    QDir().mkpath(UserFolder);
    m_userConfig = std::make_unique<IniFile>(UserFolder + QStringLiteral("/Config.ini"));
}

// A call before any OpenUserConfig falls back to the product folder's Config.ini. OpenUserConfig
// replaces the object, so the returned reference must not be kept across a change of user.
IniFile &Dm::userConfig()
{
    if (!m_userConfig)
        OpenUserConfig(QString());
    return *m_userConfig;
}

std::vector<Dataset *> Dm::businessDatasets()
{
    return {&cdsSender, &cdsCustomerClass, &cdsCustomer, &cdsProducts, &cdsPaperLT, &cdsVeldrinNOmag,
            &cdsdefaultSet, &cdsPostalClass, &cds信封套表, &cds郵件資費, &cds資料匯入格式, &cdsSubCustomer,
            &cdsPostalStory};
}

// May be called again at any time while m_db is open. The table datasets are closed and reopened
// to fetch current rows, whereas the four without a query are created only when they are not open
// and so keep their contents.
void Dm::OpenAll()
{
    if (!m_db.isOpen())
        throw DbError(QStringLiteral("資料庫尚未開啟"));
    for (Dataset *ds : {&cdsTemp, &cds資料暫存, &cds資料匯入暫存檔, &cds郵資彙計})
        if (!ds->isOpen())
            ds->createDataSet();
    // Only the value 0 forbids editing. The flags are set before the table datasets are reopened
    // below.
    const bool readOnly = EditRight == 0;
    for (Dataset *ds : businessDatasets())
        ds->setReadOnly(readOnly);
    cdsPostalStory1.setReadOnly(readOnly);
    cdsContent.setReadOnly(readOnly);
    // The posting lists are left out because their rows depend on a date and a mode; LoadPostings
    // opens cdsPostalStory.
    for (Dataset *ds : {&cdsSender, &cdsCustomerClass, &cdsCustomer, &cdsProducts, &cdsPaperLT, &cdsVeldrinNOmag,
                        &cdsdefaultSet, &cdsPostalClass, &cds信封套表, &cds郵件資費, &cds資料匯入格式, &cdsSubCustomer,
                        &cdsZip3}) {
        if (ds->isOpen())
            ds->close();
        ds->open(m_db);
    }
    // These are copies of the settings taken now. A later edit of cdsdefaultSet does not change
    // them until OpenAll runs again.
    TwentyDigitNumbers = cdsdefaultSet.boolean(QStringLiteral("啟動二十碼郵件編號"));
    MultiPieceHint = cdsdefaultSet.boolean(QStringLiteral("單點多件折扣提示"));
    CodTicksMailKind = cdsdefaultSet.boolean(QStringLiteral("代收貨價勾選郵件種類"));
    PrintPostage = cdsdefaultSet.boolean(QStringLiteral("列印郵資"));
    try {
        if (cdsArea.isOpen())
            cdsArea.close();
        cdsArea.open(zipDb());
    } catch (const DbError &) {
        // Without Zip33.db postal codes cannot be looked up; everything else works.
    }
}

// Covers the datasets without a query too, which OpenAll then creates anew. Nothing is saved by
// this function, so pending edits have to go through SaveChanges or TrySaveChanges first.
void Dm::CloseAll()
{
    for (Dataset *ds : {&cdsSender, &cdsCustomerClass, &cdsCustomer, &cdsProducts, &cdsPaperLT, &cdsVeldrinNOmag,
                        &cdsdefaultSet, &cdsPostalClass, &cds信封套表, &cdsTemp, &cds郵件資費, &cds資料匯入格式,
                        &cdsPostalStory, &cdsPostalStory1, &cdsSubCustomer, &cds資料暫存, &cds資料匯入暫存檔, &cdsZip3,
                        &cdsArea, &cdsContent, &cds郵資彙計, &cds託運單號配發主檔, &cdsUsers})
        if (ds->isOpen())
            ds->close();
}

// Returns true when nothing is left to write, which includes a dataset that is not open. On false,
// an untouched error text means that an Abort stopped the save; other failures put their text
// there, preferring the database engine's own wording to the general message.
bool Dm::saveImpl(Dataset &ds, QString *error)
{
    if (!ds.isOpen())
        return true;
    try {
        // The row being edited is posted first, so that it is among the pending changes examined
        // next.
        if (ds.isEditing())
            ds.post();
        if (ds.hasPendingChanges() && !ds.table().isEmpty()) {
            // The rows of cdsArea come from the postal-code database and must go back there; the
            // other datasets are written to m_db. changesSaved is sent only when changes were
            // actually applied.
            ds.applyUpdates(&ds == &cdsArea ? zipDb() : m_db);
            Q_EMIT changesSaved(&ds);
        }
        return true;
    } catch (const Abort &) {
        return false;
    } catch (const DbError &e) {
        *error = e.engineText().isEmpty() ? e.message() : e.engineText();
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
    }
    return false;
}

// Drops the error text, so the caller learns only that the save failed and no box is shown.
bool Dm::TrySaveChanges(Dataset &ds)
{
    QString error;
    return saveImpl(ds, &error);
}

bool Dm::SaveChanges(Dataset &ds)
{
    QString error;
    if (saveImpl(ds, &error))
        return true;
    // An empty text comes from an Abort, and then no error box is added.
    if (!error.isEmpty())
        m_prompt.error(QStringLiteral("儲存發生錯誤\n") + error);
    return false;
}

QString Dm::CurrentSenderNo() const
{
    return cdsdefaultSet.isOpen() ? cdsdefaultSet.text(QStringLiteral("使用單位編號")) : QString();
}

// Closes the current list and opens it again with the filter that mode selects; m_db must be open.
// Values are bound as parameters, not pasted into the SQL.
void Dm::LoadPostings(int mode)
{
    if (cdsPostalStory.isOpen())
        cdsPostalStory.close();
    // A stored date may carry a time part; a half-open range finds the whole
    // day and still uses the date index.
    switch (mode) {
    // One day, one mail class and the current unit. With PostingDate 5 March the range runs from 5
    // March up to but not including 6 March, so a row stamped 5 March 14:30 is found.
    case 0:
        cdsPostalStory.setSql(QStringLiteral("select * from 交寄郵件歷史檔 where 交寄日期 >= :交寄日期 and 交寄日期 < :次日 "
                                             "and 郵件種類大 = :郵件種類大 and 使用單位編號 = :使用單位編號"),
                              {{QStringLiteral("交寄日期"), PostingDate},
                               {QStringLiteral("次日"), PostingDate.addDays(1)},
                               {QStringLiteral("郵件種類大"), MailClassIndex},
                               {QStringLiteral("使用單位編號"), CurrentSenderNo()}});
        break;
    // A range of days for one mail class, across all units. QueryTo itself is included: 1 to 31
    // March ends just before 1 April. If QueryTo lies before QueryFrom, no row matches.
    case 1:
        cdsPostalStory.setSql(QStringLiteral("select * from 交寄郵件歷史檔 where 交寄日期 >= :起日 and 交寄日期 < :迄次日 "
                                             "and 郵件種類大 = :郵件種類大"),
                              {{QStringLiteral("起日"), QueryFrom},
                               {QStringLiteral("迄次日"), QueryTo.addDays(1)},
                               {QStringLiteral("郵件種類大"), MailClassIndex}});
        break;
    // Any other mode filters by the range of days alone, over all mail classes and units.
    default:
        cdsPostalStory.setSql(QStringLiteral("select * from 交寄郵件歷史檔 where 交寄日期 >= :起日 and 交寄日期 < :迄次日 "),
                              {{QStringLiteral("起日"), QueryFrom}, {QStringLiteral("迄次日"), QueryTo.addDays(1)}});
        break;
    }
    cdsPostalStory.open(m_db);
}

std::optional<int> Dm::batchNumber()
{
    // A cached value of 0 or more answers without a question. The answer to a question is not
    // stored here, so while BatchCache stays negative each call asks again.
    if (BatchCache >= 0)
        return BatchCache;
    return askBatchNumber(m_prompt);
}

} // namespace veldrin
