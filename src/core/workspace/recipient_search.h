#pragma once
// Finding recipients on the workspace's first page: the search field
// (remembered per user), the typed search, the category filter and the
// question before selecting every recipient.
#include <QString>
#include <QStringList>

namespace veldrin {
class Dm;
class Prompt;
} // namespace veldrin

namespace veldrin::workspace {

class RecipientSearch {
public:
    RecipientSearch(Dm &dm, Prompt &prompt);

    // 客戶類別, 客戶名稱, 客戶編號, 市內電話, 行動電話, 地址
    static QStringList fieldNames();
    enum Field { Category = 0, Name = 1, Number = 2, Phone = 3, Mobile = 4, Address = 5 };

    // Reads the remembered search field (UserConfig [查詢] 查詢欄位).
    void load();
    int field() const { return m_field; }
    // Chooses and remembers the search field; choosing 客戶類別 reads the
    // categories again (the form then refills its box).
    void setField(int index);
    // The category box replaces the text edit while the field is 客戶類別.
    bool categoryBoxShown() const { return m_field == Category; }

    // Filters recipients whose chosen field contains the text. Quotes, % and
    // _ in the text are searched as typed.
    void search(const QString &text);
    // "全部" shows every recipient; an empty text changes nothing.
    void chooseCategory(const QString &text);
    // Asks before the form selects every recipient; true on OK.
    bool confirmSelectAll();

private:
    Dm &m_dm;
    Prompt &m_prompt;
    int m_field = 0;
};

} // namespace veldrin::workspace
