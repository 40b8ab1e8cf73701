#pragma once
// The transmission form's logic, one object per opening of the form, in
// one of three modes: export (L021, L058, e-mail, EZPost upload), e-mail
// settings, EZPost settings. The form binds its controls to the public
// members and calls the commands; everything the user is asked goes
// through the Prompt.
#include "export_files.h"
#include "ezpost_settings.h"
#include "mail.h"
#include "posting_source.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

namespace veldrin {
class IniFile;
class Prompt;
}

namespace veldrin::transmit {

enum class MailOutMode { Export = 0, MailSettings = 1, EZPostSettings = 2 };

QString mailOutCaption(MailOutMode mode);

// The questions before an upload to EZPost, the desktop's and veldrin-cli's:
// the sender (its company name, may be empty) has no 特約戶編號; the upload
// of `numbers` with `config` itself.
QString missingContractQuestion(const QString &companyName);
QString uploadQuestion(const TEZPostConfig &config, const QStringList &numbers);

// What the data module supplies for one opening of the form.
struct MailOutInputs {
    Prompt *prompt = nullptr;
    IniFile *userConfig = nullptr;      // UserConfig: sections Mail and EZPost
    QString userFolder;                 // upload log folder
    QString secretKeyPath;              // key of the encrypted mail password
    EZPostSystemSettings ezpostSystem;  // API host, credentials, extra CA
    QString ezpostSystemPath;           // where they are kept (0600)
    bool supervisor = false;            // may change them (授權者 2)
    QVector<ExportPosting> postings;    // the loaded postings, in order
    QDate postingDate;                  // 交寄日期 of the current posting
    int mailClassIndex = 0;
    bool batchFunction = false;         // 啟動託運總表批次功能
    bool twentyDigit = false;           // 啟動二十碼郵件編號 (EZPost takes only 20-digit numbers)
    BatchQuestion askBatch;             // the data module's batchNumber
    SenderInfo sender;                  // current sender (contract number, subject)
    QString smtpCaFile;                 // extra CA for the mail server (empty: system only)
};

class MailOutSession {
public:
    // Loads the mail settings, the last export folder and the EZPost fields.
    MailOutSession(MailOutInputs inputs, MailOutMode mode);
    ~MailOutSession();

    MailOutMode mode() const { return m_mode; }
    QString caption() const { return mailOutCaption(m_mode); }

    // ---- bound to the controls
    MailSettings mail;
    QString memberAccount;   // 會員帳號(MemId)
    QString contractNumber;  // 特約戶編號, read-only on the page
    QString initialDir;      // last export folder
    QString report;          // the EZPost page's report box

    // The EZPost connection settings as the page shows them. The client
    // secret is never shown: `system.ClientSecret` stays empty here, and a
    // secret typed on the page replaces the stored one only when saved.
    EZPostSystemSettings system;
    QString typedClientSecret;
    bool clientSecretStored() const { return !m_in.ezpostSystem.ClientSecret.isEmpty(); }
    // Only a supervisor changes them; for everyone else they are shown only.
    bool canEditSystem() const { return m_in.supervisor && !m_in.ezpostSystemPath.isEmpty(); }
    // Picks the extra CA file through the prompt.
    void chooseCaFile();

    // L021 files written in this opening (full paths), for the receipt print.
    QStringList exportedFiles;

    // ---- upload outcome read by the receipt print after the form closed
    bool EZPostAttempted = false;
    bool EZPostSucceeded = false;
    bool EZPostSent = false;         // the last attempt handed its request to the network
    QStringList UploadedMailNumbers; // sorted
    QString EZPostBatchNo;
    int UploadedBatchNumber = -1;
    TEZPostResult lastResult;        // of the last upload request

    // Called with true before and false after each network wait (the form
    // shows the hourglass); never around a question to the user.
    std::function<void(bool)> onBusy;

    // ---- commands; those returning bool say whether the form closes
    bool exportL021();
    void exportL058();
    bool emailL021();
    void sendTestMail();
    bool uploadEZPost();
    void checkConnection();
    bool selfTest();
    bool saveEZPost();   // "儲存": save and confirm; false when a value was refused
    // Runs when the form closes in any mode: every Mail key, InitialDir,
    // and the EZPost settings are written.
    void close();

private:
    MailOutInputs m_in;
    MailOutMode m_mode;
    std::unique_ptr<SmtpClient> m_smtp;
    bool m_closed = false;

    ExportOutcome runL021();
    // What the requests use: the stored settings, or the page's own for a
    // supervisor (so that a changed host can be tried before saving).
    EZPostSystemSettings effectiveSystem() const;
    bool systemChanged() const;
    // Checks and writes the page's connection settings; false (and said why) when refused.
    bool saveSystemSettings();
    template <class Fn>
    auto busy(Fn &&fn) -> decltype(fn());
    SmtpClient &smtp();
};

} // namespace veldrin::transmit
