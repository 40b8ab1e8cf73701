#pragma once
// The system-parameters form's logic: the sender-parameter record (table
// 使用單位, dataset cdsdefaultSet) and the printing options of MainConfig
// [Restrict], which are written whenever the form closes.
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

namespace veldrin {
class Dm;
class IniFile;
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

    // Closing: the four switches copied into the data module, the [Restrict]
    // keys written, the record saved. False when the save failed.
    bool close();

private:
    Dm &m_dm;
};

} // namespace veldrin::masterdata
