#pragma once
// The system-parameters form's logic: the sender-parameter record (table
// 使用單位, dataset cdsdefaultSet) and the printing options of MainConfig
// [Restrict], which are written whenever the form closes.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

namespace veldrin {
class Database;
class Dm;
class IniFile;
class Prompt;
} // namespace veldrin

namespace veldrin::masterdata {

struct RestrictOptions {
    bool payee24code = false;
    bool receivePay = false;
    int receivePayType = 1; // 1 寄件人為郵局特約戶, 2 收件人為郵局特約戶
    bool new98001312A = false;
    bool newPostalParcel = false;
    int newPostalEMSType = 2; // 2 = 111.07, 1 = 108.03, 0 = 105.05
    bool new2X2 = true;
    bool new3X2 = true;
    bool stdEnvBarCode = false;
    bool stdEnvCustomNo = false;

    static RestrictOptions read(const IniFile &ini);
    void write(IniFile &ini) const;
};

// The twelve class switches of the form, captions "1.掛號包裹" … "12.國際e小包".
QStringList classSwitchCaptions();

// The three version boxes of NewPostalEMSType, as the form shows them.
struct EmsVersionBoxes {
    std::array<bool, 3> ticked{}; // by tag: 0 = 105.05, 1 = 108.03, 2 = 111.07
    int chosen = 2;

    static EmsVersionBoxes fromVersion(int version);
    // A box clicked (its tick already toggled by the click): an enabled box
    // makes its tag the version and unticks the others; with none ticked
    // afterwards the 111.07 box is ticked again, the version staying.
    void clicked(int tag, bool nowTicked, bool enabled);
};

// A numbered posting whose 託運單編號 a change of 啟動二十碼郵件編號 changes.
struct ChangedNumber {
    QDate date;      // 交寄日期
    int mailClass = 0;
    QString name;    // 客戶名稱
    QString before;  // as it was printed, exported or uploaded
    QString after;   // as it will be built
    bool printed = false; // its print mark is cleared: a label shows `before`
};

// The numbered domestic postings of open days (posting date `from` or
// later) whose consignment number turning the switch to `twentyDigits`
// changes, in date and creation order.
QVector<ChangedNumber> numbersChangedBySwitch(const Database &db, bool twentyDigits, const QDate &from);

struct SenderPick {
    QString number; // 使用單位編號
    QString name;   // 公司名稱
};

class SystemParameters {
public:
    explicit SystemParameters(Dm &dm);

    RestrictOptions options;
    EmsVersionBoxes versions;

    // The administrator items (supervisor right) can be changed; otherwise
    // they are greyed and the note about the administrator account shows.
    bool adminItemsEnabled() const;
    bool editable() const;
    static QString adminNote();
    static QString payee24Warning();
    static QString payee24Note();
    QString receivePayCaption() const;

    QVector<SenderPick> senders() const;
    QString chosenSender() const;
    void chooseSender(const QString &number);

    // "啟動二十碼郵件編號" ticked or unticked. When printed postings of open
    // days (today and later) would then carry other numbers than their
    // labels (and numbered ones other numbers than files already handed
    // over), asks first and names them; Cancel keeps the switch. Returns
    // whether it was changed.
    bool setTwentyDigitNumbers(bool on, Prompt &prompt);
    QDate today = QDate::currentDate(); // the first open day

    // Closing: the four switches copied into the data module, the [Restrict]
    // keys written, the record saved. False when the save failed.
    bool close();

private:
    Dm &m_dm;
};

} // namespace veldrin::masterdata
