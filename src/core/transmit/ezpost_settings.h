#pragma once
// EZPost settings, the connectivity check and the signature self-test.
//
// Two places hold the settings:
// - the system file ProductFolder/EZPost.ini (permissions 0600): API host,
//   path prefix, client identifier, client secret and an extra CA to trust.
//   Empty by default; an upload then reports the incomplete settings.
// - the user's Config.ini, section EZPost: member account and time-out.
#include "ezpost.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace veldrin {
class IniFile;
}

namespace veldrin::transmit {

struct EZPostSystemSettings {
    QString Host;
    QString PathPrefix = QStringLiteral("/ExtPostalServicesAPI");
    QString ClientId;
    QString ClientSecret;
    QString CaFile;
};

// Missing file or keys give the defaults; an existing file is narrowed to 0600.
EZPostSystemSettings loadEZPostSystemSettings(const QString &path);
// Written whole, atomically, readable by the user only.
bool saveEZPostSystemSettings(const QString &path, const EZPostSystemSettings &settings, QString *error = nullptr);

// Checks of what `configure` stores; empty when acceptable.
QString checkEZPostHost(const QString &host);
QString checkEZPostCredential(const QString &value, const QString &name);
// The path prefix: "/" and path characters only.
QString checkEZPostPathPrefix(const QString &prefix);

// Where an upload would go, as the clerk is told before it is sent: the
// post office's production host (a host under post.gov.tw that is not named
// as a test one), another post-office host, this computer or the local
// network (a stand-in for tests), or some other host.
enum class EZPostHostKind { Production, PostOfficeOther, Local, Other };
EZPostHostKind ezpostHostKind(const QString &host);
// "正式主機 https://…", "郵局測試主機 …", "本機／區域網路主機（非郵局，測試用） …", "非郵局主機 …".
QString ezpostHostDescription(const QString &host);

// ---- the user's EZPost section
inline const QString kEZPostSection = QStringLiteral("EZPost");
inline const QString kMemberKey = QStringLiteral("會員帳號");
inline const QString kTimeoutKey = QStringLiteral("逾時秒數");
inline const QString kSkipCertKey = QStringLiteral("略過憑證檢查");

QString LoadEZPostMemberAccount(const IniFile &userConfig);
// Removes the obsolete keys, writes the member account trimmed, and the
// time-out and certificate keys only when they are missing.
void SaveEZPostSettings(IniFile &userConfig, const QString &memberAccount);

struct EZPostConfigBuild {
    bool ok = false;
    TEZPostConfig config;
    QString message;
};
// The settings of one request from the system file, the user's time-out
// and the page's two fields.
EZPostConfigBuild BuildEZPostConfig(const EZPostSystemSettings &system, const IniFile &userConfig,
                                    const QString &memberAccount, const QString &contractNumber);

// GET on the upload address; the report tells which layer answered.
QString CheckEZPostConnection(const TEZPostConfig &config);

// The post office's worked example (member account, numbers, transaction
// number, client identifier and secret, and the expected results).
struct SelfTestExample {
    QString memId;
    QString contractNo;
    QStringList mailNo;
    QString txnNo;
    QString clientId;
    QString clientSecret;
    QString expectedCText;
    QString expectedSignData;
    QString expectedClientId;
};
// From the delivered data file transmit/ezpost_selftest.json.
std::optional<SelfTestExample> loadSelfTestExample(QString *error = nullptr);

struct SelfTestReport {
    bool allPassed = false;
    QString report;
};
SelfTestReport RunSignatureSelfTest();
// With a given example (nullopt: the example could not be read, checks 5–7 fail).
SelfTestReport RunSignatureSelfTest(const std::optional<SelfTestExample> &example);

} // namespace veldrin::transmit
