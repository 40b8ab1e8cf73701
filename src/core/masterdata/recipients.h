#pragma once
// The recipient form's logic (table 收件人資料, dataset cdsCustomer): the
// search bar, the category filter and the category of a new recipient, the
// postal-code lookups, the list order, and what the form shows by group and
// right. Filters built from typed text match the text literally.
#include "senders.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace veldrin {
class Database;
class Dm;
class Prompt;
} // namespace veldrin

namespace veldrin::masterdata {

// The house-number lookup page (門牌查詢) and the English-address page of the postal operator.
QString houseNumberPage();
QString englishAddressPage();

// The recipients without the form (veldrin-cli recipient list): 客戶編號,
// 客戶名稱, 客戶類別, 郵遞區號5, 地址, 電話 and 手機 of each, by 客戶編號.
// `search` matches name or code as the search bar's name search does (the
// text taken literally), `category` one category.
QVector<QStringList> listRecipients(const Database &db, const std::optional<QString> &search,
                                    const std::optional<QString> &category);

class RecipientEditor {
public:
    RecipientEditor(Dm &dm, Prompt &prompt);

    // Search fields, as in the workspace: 客戶類別, 客戶名稱, 客戶編號, 市內電話, 行動電話, 地址.
    static QStringList searchFieldNames();
    enum Field { Category = 0, Name = 1, Number = 2, Phone = 3, Mobile = 4, Address = 5 };

    // Form creation: list ordered by 客戶編號, the search field on its first
    // item (the choice is not stored) and the category filter off.
    void create();
    // 寄達地國名 shows for the international group, the payer's account number for the others.
    bool countryShown() const;
    // "整批查詢郵遞區號" is for the supervisor only.
    bool batchLookupShown() const;
    bool editable() const;

    // Another search field: the recipient filter is switched off.
    void setSearchField(int index);
    bool categoryBoxShown() const { return m_field == Category; }
    QStringList categoryItems() const;

    // "全部" switches the filter off; an empty text does nothing; a category
    // name shows that category's recipients.
    void chooseCategory(const QString &text);
    // Recipients whose chosen field contains the text (as typed: quotes, %
    // and _ are plain characters). Does nothing for the field 客戶類別.
    void search(const QString &text);

    // Inserts a recipient (the record rules give it the next code); while a
    // category is chosen in the search bar, the new recipient is in it.
    void insertRecipient();
    // The category pick list of the form: stores the name, ClassNO follows.
    void setCategory(const QString &name);

    // "查詢郵遞區號": the current recipient's 地址 looked up interactively;
    // a code that comes back is stored in 郵遞區號5. True when written.
    bool lookUpZip(const AddressLookupFn &lookup);
    // "整批查詢郵遞區號": every listed recipient with an address, quietly,
    // with progress (the user may stop). Returns the recipients changed.
    int lookUpAllZips(const AddressLookupFn &lookup);

    // A title of the list clicked: the list is ordered by that field.
    void orderBy(const QString &field);
    // Closing: pending changes are written.
    bool close();

private:
    Dm &m_dm;
    Prompt &m_prompt;
    int m_field = Category;
    QString m_category = QStringLiteral("全部");
};

} // namespace veldrin::masterdata
