#pragma once
// The posting-address form's logic: the recipient data of one posting
// (the current row of cdsPostalStory) and the further addresses a recipient
// keeps (table 子客戶地址資料, dataset cdsSubCustomer), which the chooser
// lists for the posting's recipient.
#include "senders.h"

#include <QString>
#include <functional>

namespace veldrin {
class Dm;
class Prompt;
} // namespace veldrin

namespace veldrin::masterdata {

class PostingAddressEditor {
public:
    PostingAddressEditor(Dm &dm, Prompt &prompt);

    // True when there is a posting to work on.
    bool hasPosting() const;
    bool editable() const;

    // Lists the further addresses of recipient `number` in cdsSubCustomer.
    void listSubAddresses(const QString &number);

    // "選擇子客戶": lists the posting's recipient's addresses and shows the
    // chooser (`choose` answers true for 確認); the chosen address is copied
    // into the posting. A further address kept without a full postal code
    // gets the one `lookup` finds (quietly). True when the posting changed.
    bool chooseSubAddress(const std::function<bool()> &choose, const AddressLookupFn &lookup = {});
    // "儲存子客戶": keeps the posting's address as a further address of its
    // recipient, unless one with the same name and address exists ("該客戶資料已存在").
    bool saveSubAddress();
    // "查詢郵遞區號" of the form: the posting's 地址 → 郵遞區號.
    bool lookUpZip(const AddressLookupFn &lookup);
    // "查詢郵遞區號" of the chooser: the current further address's 地址 → 郵遞區號.
    bool lookUpSubAddressZip(const AddressLookupFn &lookup);
    // Closing: the further addresses are written.
    bool close();

private:
    Dm &m_dm;
    Prompt &m_prompt;
    // The posting's 客戶編號; says why and answers empty when it has none.
    QString recipientNumber();
};

} // namespace veldrin::masterdata
