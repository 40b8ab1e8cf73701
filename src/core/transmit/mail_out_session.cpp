/*
 * Carries out the commands of the transmission form: exporting files, mailing them, uploading mail
 * numbers to EZPost and saving settings. The constructor copies the stored settings into public
 * members, the commands work on those members, and close() writes them back. Mail goes through one
 * SmtpClient created on first use. Upload and connection check both build their configuration from
 * effectiveSystem(), which decides whether the page's values or the stored ones count. The outcome
 * of an upload stays in the members after the command returns.
 */
#include "mail_out_session.h"

#include "core/common/prompt.h"
#include "core/common/ini_file.h"
#include "core/data/batch_number.h"
#include "curl_tls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace veldrin::transmit {

QString mailOutCaption(MailOutMode mode)
{
    switch (mode) {
    case MailOutMode::Export:
        return QStringLiteral("大宗郵件掛號號匯出");
    case MailOutMode::MailSettings:
        return QStringLiteral("收寄局E-Mail設定");
    case MailOutMode::EZPostSettings:
        return QStringLiteral("郵寄便(EZPost)上傳設定");
    }
    return {};
}

QString missingContractQuestion(const QString &companyName)
{
    const QString who = companyName.trimmed().isEmpty() ? QStringLiteral("目前的寄件人")
                                                        : QStringLiteral("寄件人「%1」").arg(companyName.trimmed());
    return QStringLiteral("%1沒有特約戶編號。\r\n郵寄便依特約戶編號辨識寄件的特約戶，沒有它郵局可能無法受理這批郵件。"
                          "\r\n請先至「基本資料 → 1.寄件人資料管理」填入特約戶編號。\r\n\r\n仍要不帶特約戶編號上傳嗎？")
        .arg(who);
}

// The first and last numbers are those in list order, not the lowest and highest. value() gives an
// empty string for an empty list instead of failing. The texts are filled in by one arg() call, so
// a "%3" inside an account name is not taken for a placeholder.
QString uploadQuestion(const TEZPostConfig &config, const QStringList &numbers)
{
    return QStringLiteral("即將上傳 %1 筆 20 碼郵件號碼至郵寄便【%2】\r\n首號：%3\r\n末號：%4"
                          "\r\n會員帳號：%5\r\n特約戶編號：%6\r\n\r\n確定上傳？")
        .arg(numbers.size())
        .arg(ezpostHostDescription(config.Host), numbers.value(0), numbers.value(numbers.size() - 1), config.MemId,
             config.ContractNo.isEmpty() ? QStringLiteral("(空白)") : config.ContractNo);
}

MailOutSession::MailOutSession(MailOutInputs inputs, MailOutMode mode) : m_in(std::move(inputs)), m_mode(mode)
{
    // Both pointers are dereferenced without a further check, here and in the commands, and must
    // outlive the session.
    Q_ASSERT(m_in.prompt && m_in.userConfig);
    mail = LoadMailSettings(*m_in.userConfig, m_in.secretKeyPath);
    initialDir = config::MailInitialDir.read(*m_in.userConfig);
    memberAccount = LoadEZPostMemberAccount(*m_in.userConfig);
    system = m_in.ezpostSystem;
    // Only the page's copy is cleared. The stored secret remains in m_in, where effectiveSystem()
    // and clientSecretStored() look for it.
    system.ClientSecret.clear();
    contractNumber = m_in.sender.found ? m_in.sender.contractNumber.trimmed() : QString();
    // Without a valid current date, the date of the first posting stands in.
    if (!m_in.postingDate.isValid() && !m_in.postings.isEmpty())
        m_in.postingDate = m_in.postings.first().date;
}

// Saves nothing: settings reach the ini file at the end only if close() was called.
MailOutSession::~MailOutSession() = default;

// A second call does nothing, because the flag is set before the first write. The connection
// settings come last, as they can be refused; by then the mail settings, folder and member account
// have been written.
void MailOutSession::close()
{
    if (m_closed)
        return;
    m_closed = true;
    SaveMailSettings(*m_in.userConfig, mail, m_in.secretKeyPath);
    config::MailInitialDir.write(*m_in.userConfig, initialDir);
    SaveEZPostSettings(*m_in.userConfig, memberAccount);
    if (canEditSystem() && systemChanged())
        saveSystemSettings();
}

// Without edit rights the page's values are ignored and the stored settings are returned
// untouched. With them, the page's values are trimmed first.
EZPostSystemSettings MailOutSession::effectiveSystem() const
{
    if (!canEditSystem())
        return m_in.ezpostSystem;
    EZPostSystemSettings s = system;
    s.Host = trimText(s.Host);
    s.PathPrefix = trimText(s.PathPrefix);
    s.ClientId = trimText(s.ClientId);
    s.CaFile = trimText(s.CaFile);
    // An empty field means "unchanged", since the page never shows the stored secret. Emptying the
    // field therefore doesn't delete it.
    s.ClientSecret = typedClientSecret.isEmpty() ? m_in.ezpostSystem.ClientSecret : trimText(typedClientSecret);
    return s;
}

// Compares the trimmed values, so a blank typed after a host, or retyping the stored secret,
// doesn't count as a change.
bool MailOutSession::systemChanged() const
{
    const EZPostSystemSettings now = effectiveSystem();
    const EZPostSystemSettings &was = m_in.ezpostSystem;
    return now.Host != was.Host || now.PathPrefix != was.PathPrefix || now.ClientId != was.ClientId
        || now.ClientSecret != was.ClientSecret || now.CaFile != was.CaFile;
}

// The checks run in order and stop at the first problem, so one message is shown and nothing is
// written. An empty host, client ID or CA file is accepted without a check, whereas the path
// prefix is checked even when empty.
bool MailOutSession::saveSystemSettings()
{
    const EZPostSystemSettings s = effectiveSystem();
    QString problem;
    if (!s.Host.isEmpty())
        problem = checkEZPostHost(s.Host);
    if (problem.isEmpty())
        problem = checkEZPostPathPrefix(s.PathPrefix);
    if (problem.isEmpty() && !s.ClientId.isEmpty())
        problem = checkEZPostCredential(s.ClientId, QStringLiteral("CLIENT_ID"));
    if (problem.isEmpty() && !typedClientSecret.isEmpty())
        problem = checkEZPostCredential(s.ClientSecret, QStringLiteral("CLIENT_SECRET"));
    if (problem.isEmpty() && !s.CaFile.isEmpty()) {
        // Built only to learn whether the file can be used; the bundle itself is dropped.
        const CaBundle check = combinedCaBundle(QString(), s.CaFile);
        if (!check.ok)
            problem = check.error;
    }
    if (!problem.isEmpty()) {
        m_in.prompt->error(QStringLiteral("郵寄便(EZPost)連線設定未儲存：\n") + problem);
        return false;
    }
    QString error;
    if (!saveEZPostSystemSettings(m_in.ezpostSystemPath, s, &error)) {
        m_in.prompt->error(QStringLiteral("無法寫入 %1：%2").arg(QDir::toNativeSeparators(m_in.ezpostSystemPath), error));
        return false;
    }
    // The saved values become the new baseline, so systemChanged() turns false and close() doesn't
    // write them again. The typed secret may be cleared now because s already carried it into
    // m_in.
    m_in.ezpostSystem = s;
    typedClientSecret.clear();
    return true;
}

// Changes only the page's value, which is written later by saveSystemSettings(). A cancelled
// dialog leaves the path as it was.
void MailOutSession::chooseCaFile()
{
    if (!canEditSystem())
        return;
    const auto path = m_in.prompt->openFile(QStringLiteral("選擇 CA 憑證檔"), QFileInfo(system.CaFile).absolutePath(),
                                            QStringLiteral("PEM 憑證 (*.pem *.crt *.cer);;所有檔案 (*)"));
    if (path)
        system.CaFile = QFileInfo(*path).absoluteFilePath();
}

// The guard's destructor makes the second hook call, so it comes after fn has finished and also
// when fn throws. Keep prompts outside fn, or the user is asked while the form shows itself as
// busy.
template <class Fn>
auto MailOutSession::busy(Fn &&fn) -> decltype(fn())
{
    struct Guard {
        const std::function<void(bool)> &hook;
        Guard(const std::function<void(bool)> &h) : hook(h)
        {
            if (hook)
                hook(true);
        }
        ~Guard()
        {
            if (hook)
                hook(false);
        }
    } guard(onBusy);
    return fn();
}

// The client lives as long as the session, so several mails can share one connection. The CA file
// is taken at first use.
SmtpClient &MailOutSession::smtp()
{
    if (!m_smtp)
        m_smtp = std::make_unique<SmtpClient>(m_in.smtpCaFile);
    return *m_smtp;
}

ExportOutcome MailOutSession::runL021()
{
    // Emptied first so that an export that writes nothing doesn't leave the previous list behind.
    exportedFiles.clear();
    ExportContext ctx{*m_in.prompt, m_in.postings, m_in.postingDate, m_in.mailClassIndex,
                      m_in.batchFunction, m_in.askBatch, initialDir};
    ExportOutcome out = writeL021(ctx);
    exportedFiles = out.written;
    return out;
}

bool MailOutSession::exportL021()
{
    const ExportOutcome out = runL021();
    if (const QString done = exportConfirmation(QStringLiteral("L021"), out); !done.isEmpty())
        m_in.prompt->info(done);
    return out.started;
}

void MailOutSession::exportL058()
{
    ExportContext ctx{*m_in.prompt, m_in.postings, m_in.postingDate, m_in.mailClassIndex,
                      m_in.batchFunction, m_in.askBatch, initialDir};
    const ExportOutcome out = writeL058(ctx);
    if (const QString done = exportConfirmation(QStringLiteral("L058"), out); !done.isEmpty())
        m_in.prompt->info(done);
}

// Tests the values now on the page, saved or not, with a mail that has no body or attachment.
void MailOutSession::sendTestMail()
{
    Prompt &prompt = *m_in.prompt;
    const QString err = smtp().ConnectSmtp(mail);
    if (!err.isEmpty()) {
        prompt.error(err);
        return;
    }
    OutgoingMail m;
    m.from = mail.senderMail.trimmed();
    m.to = splitAddresses(mail.postOfficeMail);
    m.subject = QStringLiteral("Veldrin103E-Mail連線測試");
    const SmtpClient::Outcome o = busy([&] { return smtp().send(m); });
    // Connection errors are shown as they are; for a refused message the failure heading is put in
    // front.
    if (o.sent())
        prompt.confirm(QStringLiteral("發送成功!"));
    else if (o.stage == SmtpClient::Stage::Connect)
        prompt.error(o.error);
    else
        prompt.error(QStringLiteral("發送失敗!\n") + o.error);
}

// Exports first and mails afterwards, so the files exist even if the mail fails. From then on it
// returns true even after an error, which lets the form close.
bool MailOutSession::emailL021()
{
    Prompt &prompt = *m_in.prompt;
    const ExportOutcome out = runL021();
    if (out.written.isEmpty())
        return out.started;
    const QStringList to = splitAddresses(mail.postOfficeMail);
    if (to.isEmpty()) {
        prompt.error(QStringLiteral("請先設定收寄局E-Mail。"));
        return true;
    }
    const QString err = smtp().ConnectSmtp(mail);
    if (!err.isEmpty()) {
        prompt.error(err);
        return true;
    }
    const QString subject = m_in.sender.companyName + u' ' + m_in.sender.phone + u' ' + m_in.sender.mobile;
    // One mail goes out per file, and the first failure ends the loop. With three files and the
    // second refused, the first has been sent, the third is not tried, and no success message
    // appears.
    for (const QString &path : out.written) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            prompt.error(QStringLiteral("無法讀取檔案 %1：%2").arg(QDir::toNativeSeparators(path), f.errorString()));
            return true;
        }
        OutgoingMail m;
        m.from = mail.senderMail.trimmed();
        m.to = to;
        m.subject = subject;
        m.attachmentName = QFileInfo(path).fileName();
        m.attachment = f.readAll();
        const SmtpClient::Outcome o = busy([&] { return smtp().send(m); });
        if (!o.sent()) {
            prompt.error(o.stage == SmtpClient::Stage::Connect ? o.error : QStringLiteral("發送失敗!\n") + o.error);
            return true;
        }
    }
    prompt.confirm(QStringLiteral("發送成功!"));
    return true;
}

// Returns true only after a successful upload. EZPostAttempted is set at the start and taken back
// only where the user cancels a question, so a failed check or upload still counts as an attempt.
bool MailOutSession::uploadEZPost()
{
    Prompt &prompt = *m_in.prompt;
    EZPostAttempted = true;
    EZPostSucceeded = false;
    EZPostSent = false;
    UploadedMailNumbers.clear();
    EZPostBatchNo.clear();
    UploadedBatchNumber = -1;

    // Built before the first question, so incomplete settings are reported before the user has
    // answered anything.
    const EZPostConfigBuild built = BuildEZPostConfig(effectiveSystem(), *m_in.userConfig, memberAccount, contractNumber);
    if (!built.ok) {
        prompt.error(built.message);
        return false;
    }
    const TEZPostConfig &config = built.config;

    // Stays empty when the batch function is off, and then the postings of all batches are taken.
    std::optional<int> batch;
    if (m_in.batchFunction) {
        batch = m_in.askBatch ? m_in.askBatch() : askBatchNumber(prompt);
        if (!batch) {
            EZPostAttempted = false;
            return false;
        }
    }
    QStringList numbers;
    int unnumbered = 0;
    for (const auto &p : m_in.postings)
        if (!batch || p.batch == *batch) {
            // Missing numbers are added as empty strings, so the list keeps one entry per posting,
            // and the bool adds 1 to the count. With batches 1, 1 and 2 and batch 1 chosen, the
            // list has two entries.
            numbers << trimText(p.number);
            unnumbered += numbers.last().isEmpty();
        }
    if (numbers.isEmpty()) {
        prompt.error(QStringLiteral("沒有資料可上傳!"));
        return false;
    }
    if (unnumbered > 0) {
        prompt.error(QStringLiteral("郵件號碼檢查未通過，未上傳：\r\n有 %1 筆交寄資料還沒有託運單編號，請先按「配號」再上傳。")
                         .arg(unnumbered));
        return false;
    }
    const NumberCheck check = ValidateMailNumbers(numbers);
    if (!check.ok) {
        QString text = QStringLiteral("郵件號碼檢查未通過，未上傳：\r\n") + check.reason;
        // The usual cause: the numbers are still the 14-digit form.
        const bool shortNumbers = std::any_of(numbers.cbegin(), numbers.cend(), [](const QString &n) { return n.size() != 20; });
        // The hint about 20-digit numbers is added only if a number has another length and the
        // option is off. Otherwise the reason from the check stands alone.
        if (shortNumbers && !m_in.twentyDigit)
            text += QStringLiteral("\r\n\r\n郵寄便只收 20 碼郵件號碼，目前未啟用「啟動二十碼郵件編號」，託運單編號是 14 碼。"
                                   "\r\n請至「基本資料 → 4.系統參數設定」勾選「啟動二十碼郵件編號」，重新列印標籤後再上傳；"
                                   "\r\n或改用「轉存L021至可攜式儲存裝置」交寄。");
        prompt.error(text);
        return false;
    }
    if (config.ContractNo.isEmpty()) {
        if (prompt.box(missingContractQuestion(m_in.sender.companyName), QStringLiteral("請注意!"), Buttons::OkCancel, Icon::Warning)
            != Answer::Ok) {
            EZPostAttempted = false;
            return false;
        }
    }
    if (!prompt.confirm(uploadQuestion(config, numbers))) {
        EZPostAttempted = false;
        return false;
    }

    // A reference to the member, so the details remain readable after this method returns, on
    // failure too.
    TEZPostResult &result = lastResult;
    const bool ok = busy([&] { return UploadMailBatch(config, numbers, result); });
    // Taken from the result and not from ok: a request may have gone out although the upload was
    // reported as failed.
    EZPostSent = result.Sent != 0;
    // Logged before the outcome is looked at, so failures are recorded too. first() and last()
    // need a non-empty list, which the check above ensures.
    AppendUploadLog(QDir(m_in.userFolder).filePath(kUploadLogName), config, result, int(numbers.size()),
                    numbers.first(), numbers.last());
    if (ok) {
        // Sorting and removing duplicates happens on this copy; the request and the log used the
        // posting order.
        UploadedMailNumbers = numbers;
        UploadedMailNumbers.sort();
        UploadedMailNumbers.removeDuplicates();
        EZPostBatchNo = result.BatchNo;
        // -1 stands for an upload without a batch choice.
        UploadedBatchNumber = batch.value_or(-1);
        EZPostSucceeded = true;
        prompt.info(QStringLiteral("上傳成功！\r\n郵寄便(EZPost)批號：%1\r\n件數：%2\r\n交易序號：%3\r\n\r\n"
                                   "請憑此郵寄便批號至郵局交寄；按確定後接續列印執據。")
                        .arg(result.BatchNo)
                        .arg(numbers.size())
                        .arg(result.TxnNo));
        return true;
    }
    if (result.RtnCode.isEmpty() || result.RtnCode == kSuccessCode) { // no code, or a success code on a failed reply
        prompt.error(QStringLiteral("上傳失敗：\r\n") + result.ErrorText + QStringLiteral("\r\n交易序號：") + result.TxnNo);
    } else {
        prompt.error(QStringLiteral("上傳失敗（%1＝%2）\r\n郵局訊息：%3\r\nHTTP %4\r\n交易序號：%5\r\n（向郵局查詢時請提供交易序號）")
                         .arg(result.RtnCode, ReturnCodeText(result.RtnCode), result.RtnMsg)
                         .arg(result.HttpStatus)
                         .arg(result.TxnNo));
    }
    return false;
}

// A supervisor can test values not yet saved. If the configuration can't be built, the error goes
// to the prompt and the old report stays.
void MailOutSession::checkConnection()
{
    const EZPostConfigBuild built = BuildEZPostConfig(effectiveSystem(), *m_in.userConfig, memberAccount, contractNumber);
    if (!built.ok) {
        m_in.prompt->error(built.message);
        return;
    }
    report = busy([&] { return CheckEZPostConnection(built.config); });
}

bool MailOutSession::selfTest()
{
    const SelfTestReport r = RunSignatureSelfTest();
    // The report is shown whether or not the tests passed; a failure adds an error box.
    report = r.report;
    if (!r.allPassed)
        m_in.prompt->error(QStringLiteral("簽章自我檢查有項目失敗，請勿上傳，先回報。"));
    return r.allPassed;
}

bool MailOutSession::saveEZPost()
{
    // A refused connection setting ends the command before the member account is written. Without
    // edit rights, only the account is saved.
    if (canEditSystem() && systemChanged() && !saveSystemSettings())
        return false;
    SaveEZPostSettings(*m_in.userConfig, memberAccount);
    m_in.prompt->info(QStringLiteral("郵寄便(EZPost)設定已儲存。"));
    return true;
}

} // namespace veldrin::transmit
