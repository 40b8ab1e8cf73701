#pragma once
// Reading what the transmission needs straight from Veldrin.db: the
// sender-parameter record, a sender, and one day's postings of a class with
// their consignment numbers (by the data module's number rules). The desktop
// program takes the same from the data module's loaded datasets
// (dm_adapter.h); veldrin-cli reads the file without opening the data module.
#include "export_files.h"

#include "core/data/sender_parameters.h"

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

SenderInfo readSender(const Database &db, const QString &senderId);

// The day's postings of a class and sender, in table order, as LoadPostings
// mode 0 loads them but for any sender.
QVector<ExportPosting> loadDayPostings(const Database &db, const QDate &date, int mailClassIndex,
                                       const QString &senderId, bool twentyDigit);

} // namespace veldrin::transmit
