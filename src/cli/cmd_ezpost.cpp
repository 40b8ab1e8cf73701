// veldrin-cli ezpost: self-test, connectivity check, upload of a number
// list, and storing the settings. The client secret is read from a file,
// never from the command line, and is never printed.
#include "cli.h"

#include "core/common/input_file.h"
#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/database.h"
#include "core/common/ini_file.h"
#include "core/transmit/curl_tls.h"
#include "core/transmit/dm_adapter.h"
#include "core/transmit/ezpost.h"
#include "core/transmit/ezpost_settings.h"
#include "core/transmit/mail_out_session.h"
#include "core/transmit/posting_source.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>

#include <cstdio>

using namespace veldrin;
using namespace veldrin::transmit;

namespace {

// The user whose Config.ini holds the member account, through the data
// module: --user, or "1" (the name offered at a first start); an empty name
// means MainConfig itself.
class UserSide {
public:
    // Opening the user's configuration is part of construction, so config() and folder() can be
    // used as soon as the object exists. The default \"1\" replaces an absent --user only; an
    // empty name given on purpose is passed on as it is.
    explicit UserSide(const cli::Args &args) : m_dm(m_prompt)
    {
        m_dm.OpenUserConfig(args.value("user").value_or(QStringLiteral("1")));
    }
    // The reference points into m_dm and is valid only as long as this object, so the handlers
    // keep their UserSide as a local until they return.
    IniFile &config() { return m_dm.userConfig(); }
    QString folder() const { return m_dm.UserFolder; }
    QString systemPath() const { return ezpostSystemPath(m_dm); }

private:
    // Must stay above m_dm: members are constructed in the order of declaration, and m_dm's
    // constructor is handed this prompt.
    ConsolePrompt m_prompt;
    Dm m_dm;
};

// Splits at CRLF so that the report goes out line by line. A report that ends in CRLF gives an
// empty last line: \"A\\r\\nB\\r\\n\" prints A, B and a blank line.
void printLines(const QString &report)
{
    for (const QString &line : report.split(QStringLiteral("\r\n")))
        cli::out(line);
}

// The chosen sender: --sender in the main database, or the sender of the
// sender-parameter record when the database is there; none (not found)
// when neither names one.
std::optional<SenderInfo> chosenSender(const cli::Args &args, QString *error)
{
    const bool given = args.given("folder") || args.given("connection");
    const cli::MainDatabase where = cli::mainDatabase(args);
    const auto sender = args.text("sender");
    // With no database and no option naming one, the empty SenderInfo lets a command go on without
    // a contract number. If --folder or --connection was given, the code goes on to open it
    // instead, so a wrong location is not silently passed over.
    if (!sender && !given && !where.present())
        return SenderInfo();
    Database db = where.open(true);
    const QString id = sender.value_or(readSenderParameters(db).senderId);
    const SenderInfo s = readSender(db, id);
    // Only a sender named with --sender must exist. When the stored one is not found, the record
    // is returned with found false, and the callers go on with whatever contract number it holds.
    if (!s.found && sender) {
        *error = QStringLiteral("找不到寄件人：%1").arg(id);
        return std::nullopt;
    }
    return s;
}

int selftest(cli::Args &)
{
    const SelfTestReport r = RunSignatureSelfTest();
    printLines(r.report);
    return r.allPassed ? 0 : 1;
}

// Builds the same configuration as an upload, from the system settings, the user's member account
// and the sender's contract number, but sends no mail numbers.
int check(cli::Args &args)
{
    UserSide user(args);
    QString error;
    const auto sender = chosenSender(args, &error);
    if (!sender)
        return cli::fail(error);
    const IniFile &userConfig = user.config();
    const EZPostConfigBuild b = BuildEZPostConfig(loadEZPostSystemSettings(user.systemPath()), userConfig,
                                                  LoadEZPostMemberAccount(userConfig), sender->contractNumber);
    if (!b.ok)
        return cli::fail(b.message);
    // trimText makes a host of blanks count as unset, so no connection is tried without one and
    // the message names the command that stores it.
    if (trimText(b.config.Host).isEmpty())
        return cli::fail(QStringLiteral("設定不完整：主機未設定（veldrin-cli ezpost configure）"));
    const QString report = CheckEZPostConnection(b.config);
    printLines(report);
    // The verdict is read from the report's text, so this phrase must match the wording of
    // CheckEZPostConnection exactly. The closing CRLF makes sure that 405 is the whole number at
    // the end of its line.
    return report.contains(QStringLiteral("HTTP 狀態：405\r\n")) ? 0 : 1;
}

// Everything that can fail locally comes first: the sender, the file, the settings and the
// numbers. Then come the questions, and only after a yes is anything sent. An early return
// therefore means that nothing was uploaded or logged.
int upload(cli::Args &args)
{
    UserSide user(args);
    const auto numbersFile = args.text("numbers");
    QString error;
    const auto sender = chosenSender(args, &error);
    if (!sender)
        return cli::fail(error);
    QByteArray data;
    QString readError;
    if (!readInputFile(*numbersFile, kMaxListInput, &data, &readError))
        return cli::fail(readError);
    // A UTF-8 byte order mark at the start of the file is not part of the first number.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringList numbers;
    QVector<int> lines; // the file's line of each number
    // CRLF has to come first in the pattern: otherwise it would match as two line ends, and the
    // line numbers reported below would run ahead of the file.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    const QStringList fileLines = QString::fromUtf8(data).split(lineEnd);
    for (qsizetype i = 0; i < fileLines.size(); ++i)
        if (!trimText(fileLines.at(i)).isEmpty()) {
            numbers << trimText(fileLines.at(i));
            lines << int(i + 1);
        }

    const IniFile &userConfig = user.config();
    const EZPostConfigBuild b = BuildEZPostConfig(loadEZPostSystemSettings(user.systemPath()), userConfig,
                                                  LoadEZPostMemberAccount(userConfig), sender->contractNumber);
    if (!b.ok)
        return cli::fail(b.message);
    const NumberCheck c = ValidateMailNumbers(numbers);
    // A negative index stands for a problem that belongs to no single number; then the general
    // reason is shown and lines is not accessed.
    if (!c.ok)
        return cli::fail(QStringLiteral("郵件號碼檢查未通過，未上傳：")
                         + (c.index >= 0 ? QStringLiteral("%1 第 %2 行：%3").arg(*numbersFile).arg(lines.at(c.index)).arg(c.problem) : c.reason));
    // The desktop's questions before it uploads.
    ConsolePrompt prompt;
    // The box is shown only when the contract number is empty, as && stops at the first false
    // operand. Any answer but Ok ends the command before the upload question.
    if (b.config.ContractNo.isEmpty()
        && prompt.box(missingContractQuestion(sender->companyName), QStringLiteral("請注意!"), Buttons::OkCancel, Icon::Warning)
               != Answer::Ok)
        return cli::Refused;
    if (!prompt.confirm(uploadQuestion(b.config, numbers)))
        return cli::Refused;

    TEZPostResult result;
    const bool ok = UploadMailBatch(b.config, numbers, result);
    // Logged before the result is examined, so a failed upload gets its entry too.
    AppendUploadLog(QDir(user.folder()).filePath(kUploadLogName), b.config, result, int(numbers.size()),
                    numbers.first(), numbers.last());
    cli::out(QStringLiteral("RtnCode: ") + result.RtnCode);
    cli::out(QStringLiteral("BatchNo: ") + result.BatchNo);
    cli::out(QStringLiteral("TxnNo: ") + result.TxnNo);
    if (ok)
        return 0;
    // The code is explained only if there is one and it is not the success code. An upload that
    // failed without a reply code, or in spite of a success code, is described by ErrorText
    // instead.
    if (!result.RtnCode.isEmpty() && result.RtnCode != kSuccessCode)
        cli::fail(QStringLiteral("上傳失敗（%1＝%2）郵局訊息：%3 HTTP %4")
                      .arg(result.RtnCode, ReturnCodeText(result.RtnCode), result.RtnMsg)
                      .arg(result.HttpStatus));
    else
        cli::fail(QStringLiteral("上傳失敗：") + result.ErrorText);
    return 1;
}

// Stores two independent things: the system settings, and the member account in the user's
// configuration. The system part goes first, and an error there returns before the member account
// is touched.
int configure(cli::Args &args)
{
    UserSide user(args);
    const auto host = args.value("host");
    const auto prefix = args.value("path-prefix");
    const auto clientId = args.value("client-id");
    const auto secretFile = args.value("client-secret-file");
    const auto caFile = args.value("ca-file");
    const auto member = args.value("member");
    // The option is declared Hidden in configureCommand so that it is recognised and reaches this
    // message, which points to the file option.
    if (args.given("client-secret"))
        throw cli::UsageError(QStringLiteral("the secret is read from a file: --client-secret-file FILE"));
    // These are optionals: an option given with an empty value counts as given, which is how
    // --ca-file with an empty value clears the stored file.
    const bool system = host || prefix || clientId || secretFile || caFile;
    if (!system && !member)
        throw cli::UsageError(QStringLiteral("nothing to store: give at least one option"));

    if (system) {
        const QString path = user.systemPath();
        // The stored settings are the starting point and the options are laid over them, so a
        // value not given on this command line is kept.
        EZPostSystemSettings s = loadEZPostSystemSettings(path);
        if (host)
            s.Host = trimText(*host);
        if (prefix)
            s.PathPrefix = trimText(*prefix);
        if (clientId)
            s.ClientId = trimText(*clientId);
        if (secretFile) {
            QByteArray secret;
            QString readError;
            if (!readInputFile(*secretFile, 64 * 1024, &secret, &readError))
                return cli::fail(readError);
            // A text file usually ends in a line break, which must not become part of the secret.
            s.ClientSecret = trimText(QString::fromUtf8(secret));
        }
        if (caFile) {
            // Stored as an absolute path because a later run may start in another directory.
            s.CaFile = caFile->isEmpty() ? QString() : QFileInfo(*caFile).absoluteFilePath();
            if (!s.CaFile.isEmpty()) {
                // A trial run whose bundle is not kept: a certificate file that cannot be used is
                // refused before it gets into the settings.
                const CaBundle check = combinedCaBundle(QString(), s.CaFile);
                if (!check.ok)
                    return cli::fail(check.error);
            }
        }
        // What this command line gives is checked first, then what the
        // stored settings still lack: a bad --client-id is named as such,
        // not as the host that was never set.
        struct Part {
            bool given;
            QString missing; // empty: the value may be empty
            std::function<QString()> check;
        };
        // Built after the options were laid over s, so a value given just now no longer counts as
        // missing. The lambdas refer to s and run within this block. The path prefix has no
        // missing text because it may be empty.
        const Part parts[] = {
            {host.has_value(), s.Host.isEmpty() ? QStringLiteral("主機尚未設定，請一併給 --host https://…") : QString(),
             [&] { return checkEZPostHost(s.Host); }},
            {prefix.has_value(), QString(), [&] { return checkEZPostPathPrefix(s.PathPrefix); }},
            {clientId.has_value(), s.ClientId.isEmpty() ? QStringLiteral("CLIENT_ID 尚未設定，請一併給 --client-id ID") : QString(),
             [&] { return checkEZPostCredential(s.ClientId, QStringLiteral("CLIENT_ID")); }},
            {secretFile.has_value(),
             s.ClientSecret.isEmpty() ? QStringLiteral("CLIENT_SECRET 尚未設定，請一併給 --client-secret-file FILE") : QString(),
             [&] { return checkEZPostCredential(s.ClientSecret, QStringLiteral("CLIENT_SECRET")); }},
        };
        QString problem;
        // The first problem found stops both passes. With no host stored, a bad --client-id is
        // reported by this pass; a good one leaves problem empty, and the next pass then reports
        // the missing host.
        for (const Part &p : parts)
            if (problem.isEmpty() && p.given)
                problem = p.check();
        for (const Part &p : parts)
            if (problem.isEmpty() && !p.given)
                problem = p.missing.isEmpty() ? p.check() : p.missing;
        if (!problem.isEmpty())
            return cli::fail(problem);
        QString error;
        // Reached only when all four parts have passed, so the settings file is written with a
        // complete set or not at all.
        if (!saveEZPostSystemSettings(path, s, &error))
            return cli::fail(QStringLiteral("無法寫入 %1：%2").arg(path, error));
        cli::out(QStringLiteral("已儲存：") + path);
    }
    if (member) {
        IniFile &userConfig = user.config();
        SaveEZPostSettings(userConfig, *member);
        if (!QFileInfo::exists(userConfig.path()))
            return cli::fail(QStringLiteral("無法寫入 %1").arg(userConfig.path()));
        cli::out(QStringLiteral("已儲存：") + userConfig.path());
    }
    return 0;
}

// This option and the next are copied into the commands below, so they must be defined above them:
// objects in one source file are initialised in order.
const cli::Option kUser{"user", "NAME", "The login name whose Config.ini holds the member account (default: 1)."};
const cli::Option kSender{"sender", "ID", "The sender whose 特約戶編號 goes with the upload (default: the sender in use)."};

const cli::Command selftestCommand{{
    .path = "ezpost selftest",
    .summary = "the signature self-test of the EZPost client, against the post office's published examples",
    .handler = selftest,
}};
const cli::Command checkCommand{{
    .path = "ezpost check",
    .synopsis = "[--user NAME] [--sender ID]",
    .summary = "whether the EZPost host answers (HTTP 405 to an empty request is the expected answer)",
    .options = {kUser, kSender},
    .common = cli::DatabaseOptions,
    .handler = check,
}};
// --numbers is Required, so upload can dereference its value; Asks belongs here because the
// handler puts questions to the user.
const cli::Command uploadCommand{{
    .path = "ezpost upload",
    .synopsis = "--numbers FILE [--user NAME] [--sender ID]",
    .summary = "a list of 20-digit mail numbers uploaded to EZPost",
    .options = {{"numbers", "FILE", "The mail numbers, one a line.", cli::Required}, kUser, kSender},
    .common = cli::DatabaseOptions | cli::Asks,
    .details = "Prints the post office's RtnCode, BatchNo and TxnNo; the upload is written to the upload log.",
    .handler = upload,
}};
// Has no database options, as configure never looks up a sender.
const cli::Command configureCommand{{
    .path = "ezpost configure",
    .synopsis = "[--host URL] [--path-prefix P] [--client-id ID] [--client-secret-file FILE] [--ca-file FILE] "
                "[--member ID] [--user NAME]",
    .summary = "stores the EZPost settings (the system's and a user's member account)",
    .options = {{"host", "URL", "The EZPost host (https://…)."},
                {"path-prefix", "P", "The path before the service's own."},
                {"client-id", "ID", "The CLIENT_ID the post office issued."},
                {"client-secret-file", "FILE", "A file holding the CLIENT_SECRET (never given on the command line)."},
                {"client-secret", "SECRET", "", cli::Hidden},
                {"ca-file", "FILE", "Certificates (PEM) to trust besides the system's; empty: the system's alone."},
                {"member", "ID", "The member account (會員帳號) of the user."},
                kUser},
    .handler = configure,
}};

} // namespace
