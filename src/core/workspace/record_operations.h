#pragma once
// The row commands of the posting workspace that act on loaded postings:
// 重寄 (re-send), 重抄 (copy down), the 銷貨單編號/備註 copy, 修改交寄日期,
// the contents-item button of the edit panels and 查詢郵件 (mail tracking).
// Questions go through the Prompt; nothing here touches a widget.
#include "postal_code_page.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace veldrin {
class Dataset;
class Dm;
class IniFile;
class Prompt;
} // namespace veldrin

namespace veldrin::workspace {

// A date typed by the clerk: yyyy/m/d or yyyy-mm-dd (one or two digits for
// month and day, the same separator twice, blanks around it ignored).
std::optional<QDate> parseTypedDate(const QString &text);
// The message shown for a date that does not parse.
QString badDateMessage(const QString &text);

// Fields 重抄 may fill; any other selected column makes it do nothing. The
// weight, size, declared value, amount to collect and fee method price
// every row they reach, and an address gets each row its postal code, as
// typing them there would.
const QStringList &copyDownFields();
bool isCopyDownField(const QString &field);
// 郵件種類大 that a copied 種類代號 sets (first match wins); nullopt leaves it.
std::optional<int> mailKindOfCode(const QString &kindCode);
// The text 重抄 writes for a shown cell text: 希望到達時間 by its code
// ("下午" → "2"), 代收貨價 without thousands separators, others as shown.
QString copyDownText(const QString &field, const QString &shown);

// The tracking page of a class: one page for the domestic classes (0–6) and
// 國際e小包, one each for 國際包裹, 國際快捷, 兩岸速遞 and 兩岸小包. The
// addresses are settings of MainConfig (section 查詢郵件) with the postal
// operator's pages as defaults.
QString trackingPage(const IniFile &mainConfig, int mailClassIndex);

struct TrackingTarget {
    QString number; // 託運單編號 for the clipboard
    QString page;   // web address to open
};

class RecordOperations {
public:
    RecordOperations(Dm &dm, Prompt &prompt);

    // 重寄: asks the posting date and appends a copy of the current posting
    // for that day (fees, weight, numbers and piece number of a fresh row);
    // a copy for another day is not listed with this one. False when nothing
    // was added.
    bool resend();

    // The postal-code lookup 重抄 of 地址 uses; without one the code is cleared.
    void setLookup(PostalCodeLookupFn lookup) { m_lookup = std::move(lookup); }

    // 重抄: the current row's value of `field` into this and every following
    // row, when the field is one of copyDownFields(). A row whose fee entry
    // refuses the value keeps its own; the rows kept and the messages of the
    // fee entry are told once at the end. Returns the rows written.
    int copyDown(const QString &field);

    // 重抄「銷貨單編號或備註」: asks a text and a count and writes the text into
    // `field` (銷貨單編號 or 備註) of that many rows from the current one.
    // Returns the rows written.
    int copyOrderOrRemark(const QString &field);

    // 修改交寄日期 of the current posting. False when nothing was changed.
    // A posting moved to another day than the list's leaves the list at
    // once (重寄 to another day does not show there either).
    bool changePostingDate();
    // The same with the date given (also a date typed into the grid).
    bool movePosting(const QDate &date);

    // The add button beside the product list: "名稱×數量" (without "×數量"
    // when the quantity is 0) appended as a new line of 內裝物品Memo.
    bool addContentsItem(const QString &productCode, int quantity);

    // 查詢郵件 on the current row of `rows` (the workspace list or the history
    // list): the number for the clipboard and the page of the posting's class.
    // nullopt (with a message) when the row has no 託運單編號.
    std::optional<TrackingTarget> tracking(const Dataset &rows);

private:
    Dm &m_dm;
    Prompt &m_prompt;

    PostalCodeLookupFn m_lookup;

    std::optional<QDate> askDate(const QDate &initial);
    int copyDownEntered(const QString &field, const QString &value);
    bool leaveTheDay();
};

} // namespace veldrin::workspace
