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
    explicit UserSide(QStringList &args) : m_dm(m_prompt)
    {
        m_dm.OpenUserConfig(cli::takeOption(args, QStringLiteral("--user")).value_or(QStringLiteral("1")));
    }
    IniFile &config() { return m_dm.userConfig(); }
    QString folder() const { return m_dm.UserFolder; }
    QString systemPath() const { return ezpostSystemPath(m_dm); }

private:
    ConsolePrompt m_prompt;
    Dm m_dm;
};

void printLines(const QString &report)
{
    for (const QString &line : report.split(QStringLiteral("\r\n")))
        cli::out(line);
}

// The chosen sender's 特約戶編號: --sender in the main database, or the
// sender of the sender-parameter record when the database is there.
std::optional<QString> contractNumber(QStringList &args, QString *error)
{
    const bool given = args.contains(QStringLiteral("--folder")) || args.contains(QStringLiteral("--connection"));
    const cli::MainDatabase where = cli::mainDatabase(args);
    const auto sender = cli::takeText(args, QStringLiteral("--sender"));
    if (!sender && !given && !where.present())
        return QString();
    Database db = where.open(true);
    const QString id = sender.value_or(readSenderParameters(db).senderId);
    const SenderInfo s = readSender(db, id);
    if (!s.found) {
        if (!sender)
            return QString();
        *error = QStringLiteral("找不到寄件人：%1").arg(id);
        return std::nullopt;
    }
    return s.contractNumber;
}

int selftest(QStringList &args)
{
    if (!args.isEmpty())
        return cli::fail(QStringLiteral("ezpost selftest: unexpected argument %1").arg(args.first()));
    const SelfTestReport r = RunSignatureSelfTest();
    printLines(r.report);
    return r.allPassed ? 0 : 1;
}

int check(QStringList &args)
{
    UserSide user(args);
    QString error;
    const auto contract = contractNumber(args, &error);
    if (!contract)
        return cli::fail(error);
    if (!args.isEmpty())
        return cli::fail(QStringLiteral("ezpost check: unexpected argument %1").arg(args.first()));
    const IniFile &userConfig = user.config();
    const EZPostConfigBuild b = BuildEZPostConfig(loadEZPostSystemSettings(user.systemPath()), userConfig,
                                                  LoadEZPostMemberAccount(userConfig), *contract);
    if (!b.ok)
        return cli::fail(b.message);
    if (trimText(b.config.Host).isEmpty())
        return cli::fail(QStringLiteral("設定不完整：主機未設定（veldrin-cli ezpost configure）"));
    const QString report = CheckEZPostConnection(b.config);
    printLines(report);
    return report.contains(QStringLiteral("HTTP 狀態：405\r\n")) ? 0 : 1;
}

int upload(QStringList &args)
{
    UserSide user(args);
    const auto numbersFile = cli::takeText(args, QStringLiteral("--numbers"));
    QString error;
    const auto contract = contractNumber(args, &error);
    if (!contract)
        return cli::fail(error);
    if (!args.isEmpty())
        return cli::fail(QStringLiteral("ezpost upload: unexpected argument %1").arg(args.first()));
    if (!numbersFile)
        return cli::fail(QStringLiteral("ezpost upload: --numbers FILE is required"));
    QByteArray data;
    QString readError;
    if (!readInputFile(*numbersFile, kMaxListInput, &data, &readError))
        return cli::fail(readError);
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringList numbers;
    QVector<int> lines; // the file's line of each number
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    const QStringList fileLines = QString::fromUtf8(data).split(lineEnd);
    for (qsizetype i = 0; i < fileLines.size(); ++i)
        if (!trimText(fileLines.at(i)).isEmpty()) {
            numbers << trimText(fileLines.at(i));
            lines << int(i + 1);
        }

    const IniFile &userConfig = user.config();
    const EZPostConfigBuild b = BuildEZPostConfig(loadEZPostSystemSettings(user.systemPath()), userConfig,
                                                  LoadEZPostMemberAccount(userConfig), *contract);
    if (!b.ok)
        return cli::fail(b.message);
    const NumberCheck c = ValidateMailNumbers(numbers);
    if (!c.ok)
        return cli::fail(QStringLiteral("郵件號碼檢查未通過，未上傳：")
                         + (c.index >= 0 ? QStringLiteral("%1 第 %2 行：%3").arg(*numbersFile).arg(lines.at(c.index)).arg(c.problem) : c.reason));
    // Said, not refused: the desktop asks the same before it uploads.
    std::fprintf(stderr, "%s\n", qUtf8Printable(QStringLiteral("上傳至郵寄便【%1】").arg(ezpostHostDescription(b.config.Host))));
    if (b.config.ContractNo.isEmpty())
        std::fprintf(stderr, "%s\n", qUtf8Printable(QStringLiteral("注意：特約戶編號空白（寄件人資料沒有特約戶編號），郵局可能無法受理這批郵件。")));

    TEZPostResult result;
    const bool ok = UploadMailBatch(b.config, numbers, result);
    AppendUploadLog(QDir(user.folder()).filePath(kUploadLogName), b.config, result, int(numbers.size()),
                    numbers.first(), numbers.last());
    cli::out(QStringLiteral("RtnCode: ") + result.RtnCode);
    cli::out(QStringLiteral("BatchNo: ") + result.BatchNo);
    cli::out(QStringLiteral("TxnNo: ") + result.TxnNo);
    if (ok)
        return 0;
    if (!result.RtnCode.isEmpty() && result.RtnCode != kSuccessCode)
        cli::fail(QStringLiteral("上傳失敗（%1＝%2）郵局訊息：%3 HTTP %4")
                      .arg(result.RtnCode, ReturnCodeText(result.RtnCode), result.RtnMsg)
                      .arg(result.HttpStatus));
    else
        cli::fail(QStringLiteral("上傳失敗：") + result.ErrorText);
    return 1;
}

int configure(QStringList &args)
{
    UserSide user(args);
    const auto host = cli::takeOption(args, QStringLiteral("--host"));
    const auto prefix = cli::takeOption(args, QStringLiteral("--path-prefix"));
    const auto clientId = cli::takeOption(args, QStringLiteral("--client-id"));
    const auto secretFile = cli::takeOption(args, QStringLiteral("--client-secret-file"));
    const auto caFile = cli::takeOption(args, QStringLiteral("--ca-file"));
    const auto member = cli::takeOption(args, QStringLiteral("--member"));
    if (args.contains(QStringLiteral("--client-secret")))
        return cli::fail(QStringLiteral("ezpost configure: the secret is read from a file: --client-secret-file FILE"));
    if (!args.isEmpty())
        return cli::fail(QStringLiteral("ezpost configure: unexpected argument %1").arg(args.first()));
    const bool system = host || prefix || clientId || secretFile || caFile;
    if (!system && !member)
        return cli::fail(QStringLiteral("ezpost configure: nothing to store"));

    if (system) {
        const QString path = user.systemPath();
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
            s.ClientSecret = trimText(QString::fromUtf8(secret));
        }
        if (caFile) {
            s.CaFile = caFile->isEmpty() ? QString() : QFileInfo(*caFile).absoluteFilePath();
            if (!s.CaFile.isEmpty()) {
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
        for (const Part &p : parts)
            if (problem.isEmpty() && p.given)
                problem = p.check();
        for (const Part &p : parts)
            if (problem.isEmpty() && !p.given)
                problem = p.missing.isEmpty() ? p.check() : p.missing;
        if (!problem.isEmpty())
            return cli::fail(problem);
        QString error;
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

int runEZPost(const QStringList &arguments)
{
    QStringList args = arguments;
    if (args.isEmpty())
        return cli::fail(QStringLiteral("ezpost: selftest, check, upload or configure expected"));
    const QString sub = args.takeFirst();
    if (sub == QLatin1String("selftest"))
        return selftest(args);
    if (sub == QLatin1String("check"))
        return check(args);
    if (sub == QLatin1String("upload"))
        return upload(args);
    if (sub == QLatin1String("configure"))
        return configure(args);
    return cli::fail(QStringLiteral("ezpost: unknown command %1").arg(sub));
}

veldrin::cli::Command ezpostCommand(
    "ezpost",
    "ezpost selftest | check [--user NAME] [--sender ID] | upload --numbers FILE [--user NAME] [--sender ID] [--folder DIR | --connection CONN] | "
    "configure [--host URL] [--path-prefix P] [--client-id ID] [--client-secret-file FILE] [--ca-file FILE] "
    "[--member ID] [--user NAME]",
    runEZPost);

} // namespace
