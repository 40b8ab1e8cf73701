#pragma once
// Reading what the transmission needs straight from Veldrin.db: the
// sender-parameter record, a sender, and one day's postings of a class with
// their consignment numbers. The desktop program gets the same from the
// data module's loaded datasets; veldrin-cli and tests use these.
#include "export_files.h"

#include <QDate>
#include <QString>
#include <QVector>

namespace veldrin {
class Database;
}

namespace veldrin::transmit {

struct SenderInfo {
    bool found = false;
    QString id;             // 使用單位編號
    QString companyName;    // 公司名稱
    QString phone;          // 電話
    QString mobile;         // 手機
    QString contractNumber; // 特約戶編號
};

// The single row of 使用單位.
struct SenderParameters {
    QString senderId;           // 使用單位編號
    bool twentyDigit = false;   // 啟動二十碼郵件編號
    bool batchFunction = false; // 啟動託運總表批次功能
};

SenderParameters readSenderParameters(const Database &db);
SenderInfo readSender(const Database &db, const QString &senderId);

// The fields of a posting that make its consignment number.
struct NumberFields {
    QString serial;      // 郵件編號
    QString office;      // 原寄局郵務局號
    QString management;  // 管理編號註記 (empty when null)
    QString kindCode;    // 種類代號
    QString postalCode;  // 郵遞區號
};
QString domesticCheckDigit(const QString &text);
QString internationalNumber(const QString &serial, int mailClassIndex);
// 託運單編號 as the posting list shows it for the chosen class.
QString consignmentNumber(const NumberFields &f, int mailClassIndex, bool twentyDigit);

// The day's postings of a class and sender, in table order.
QVector<ExportPosting> loadDayPostings(const Database &db, const QDate &date, int mailClassIndex,
                                       const QString &senderId, bool twentyDigit);

} // namespace veldrin::transmit
