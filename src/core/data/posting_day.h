#pragma once
// The posting day the program works on: the postings of one date, sender
// and mail class are listed and added together.
#include "mail_classes.h"

#include <QDate>
#include <QString>

namespace veldrin {

struct PostingDay {
    QDate date;     // 交寄日期, date part
    QString sender; // 使用單位編號 of the sender in use
    MailClass mailClass;
    friend bool operator==(const PostingDay &, const PostingDay &) = default;
};

} // namespace veldrin
