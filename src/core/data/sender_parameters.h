#pragma once
// The sender-parameter record: the single row of 使用單位, read straight
// from Veldrin.db by the commands that run without the data module.
#include <QString>

namespace veldrin {

class Database;

struct SenderParameters {
    QString senderId;           // 使用單位編號: the sender in use
    bool twentyDigit = false;   // 啟動二十碼郵件編號
    bool batchFunction = false; // 啟動託運總表批次功能
};

// Empty values when the table has no row. Throws DbError.
SenderParameters readSenderParameters(const Database &db);

} // namespace veldrin
