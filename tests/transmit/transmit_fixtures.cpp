#include "transmit_fixtures.h"

#include "core/common/resources.h"
#include "core/data/database.h"
#include "core/data/mail_numbers.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

namespace transmit_test {

QStringList mailNumbers(int count, qint64 start)
{
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString base = QStringLiteral("%1").arg(start + i, 19, 10, QLatin1Char('0'));
        out << base + veldrin::domesticCheckDigit(base);
    }
    return out;
}

DecodedUpload checkUpload(const HttpRequest &req, const QString &clientId, const QString &clientSecret)
{
    DecodedUpload d;
    auto problem = [&](const QString &p) { d.problems << p; };
    if (req.method != "POST")
        problem(QStringLiteral("method ") + QString::fromLatin1(req.method));
    if (req.path != kUploadPath)
        problem(QStringLiteral("path ") + QString::fromLatin1(req.path));
    if (req.headers.value("content-type") != "application/json")
        problem(QStringLiteral("content-type ") + QString::fromLatin1(req.headers.value("content-type")));
    d.txnNo = req.headers.value("x-txnno");
    static const QRegularExpression guid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    if (!guid.match(QString::fromLatin1(d.txnNo)).hasMatch())
        problem(QStringLiteral("X-TxnNo ") + QString::fromLatin1(d.txnNo));
    const QByteArray when = req.headers.value("x-txndatetime");
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(when), QStringLiteral("yyyyMMddHHmmss"));
    if (when.size() != 14 || !t.isValid() || qAbs(t.secsTo(QDateTime::currentDateTime())) > 600)
        problem(QStringLiteral("X-TxnDatetime ") + QString::fromLatin1(when));
    QString id = clientId;
    id.remove(u'-');
    if (req.headers.value("x-clientid") != id.toLatin1().toBase64())
        problem(QStringLiteral("X-ClientId ") + QString::fromLatin1(req.headers.value("x-clientid")));

    const QJsonDocument body = QJsonDocument::fromJson(req.body);
    const QByteArray ctext = body.object().value(QStringLiteral("ctext")).toString().toLatin1();
    if (req.body != "{\"ctext\":\"" + ctext + "\"}")
        problem(QStringLiteral("body form"));
    QString secret = clientSecret;
    secret.remove(u'-');
    const QByteArray key = secret.toLatin1() + d.txnNo;
    const QByteArray expected = QMessageAuthenticationCode::hash(ctext, key, QCryptographicHash::Sha256).toBase64();
    if (req.headers.value("x-signdata") != expected)
        problem(QStringLiteral("X-SignData"));

    const auto decoded = QByteArray::fromBase64Encoding(ctext, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        problem(QStringLiteral("ctext is not Base64"));
        return d;
    }
    const QJsonObject payload = QJsonDocument::fromJson(*decoded).object();
    if (payload.keys() != QStringList({"ContractNo", "MailNo", "MemId"}))
        problem(QStringLiteral("payload members"));
    d.memId = payload.value(QStringLiteral("MemId")).toString();
    d.contractNo = payload.value(QStringLiteral("ContractNo")).toString();
    for (const QJsonValue &v : payload.value(QStringLiteral("MailNo")).toArray())
        d.mailNo << v.toString();
    return d;
}

QByteArray serviceReply(const QByteArray &code, const QByteArray &msg, const QByteArray &batchNo)
{
    return "{\"RtnCode\":\"" + code + "\",\"RtnMsg\":\"" + msg + "\",\"BatchNo\":"
        + (batchNo.isEmpty() ? QByteArray("null") : "\"" + batchNo + "\"") + "}";
}

bool createVeldrinDb(const QString &path, QString *error)
{
    try {
        veldrin::initResources();
        veldrin::Database db = veldrin::Database::open(path, veldrin::Database::Mode::Create);
        const QString sql = QString::fromUtf8(veldrin::dataFile(QStringLiteral("schema/veldrin.sql")));
        QString statement;
        for (const QString &line : sql.split(u'\n')) {
            if (line.trimmed() == QLatin1String(";")) {
                if (!statement.trimmed().isEmpty())
                    db.exec(statement);
                statement.clear();
            } else if (!line.trimmed().startsWith(QLatin1String("--"))) {
                statement += line + u'\n';
            }
        }
        if (!statement.trimmed().isEmpty())
            db.exec(statement);
        return true;
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

} // namespace transmit_test
