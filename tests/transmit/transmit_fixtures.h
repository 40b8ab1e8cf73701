#pragma once
// Shared pieces of the transmission tests.
#include "tls_servers.h"

#include <QString>
#include <QStringList>

namespace transmit_test {

inline const QString kClientId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
inline const QString kClientSecret = QStringLiteral("A1B2C3D4-E5F6-4789-9ABC-DEF012345678");
inline const QByteArray kUploadPath = "/ExtPostalServicesAPI/api/v1/postal-services/mail-batches";

// count distinct 20-digit numbers with their check digits, from start upward
// (the first 19 digits).
QStringList mailNumbers(int count, qint64 start = 10000000000000000LL);

// What the stand-in service read from an upload.
struct DecodedUpload {
    QStringList problems; // empty when headers, ctext and signature check out
    QString memId;
    QString contractNo;
    QStringList mailNo;
    QByteArray txnNo;
};
// Checks an upload the way the service would, with its own code (Qt's HMAC
// and JSON reader): headers, X-ClientId, the signature over ctext, and the
// decoded payload.
DecodedUpload checkUpload(const HttpRequest &req, const QString &clientId, const QString &clientSecret);

// A JSON reply of the service; batchNo empty gives null.
QByteArray serviceReply(const QByteArray &code, const QByteArray &msg, const QByteArray &batchNo = {});

// The schema of Veldrin.db in a new file.
bool createVeldrinDb(const QString &path, QString *error = nullptr);

} // namespace transmit_test
