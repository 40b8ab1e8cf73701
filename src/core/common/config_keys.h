#pragma once
// Every key of the two configuration files with its default, so that each
// reader uses the same default. MainConfig: per account, in ProductFolder;
// UserConfig: per login name, in UserFolder.
#include "ini_file.h"

#include <QString>

namespace veldrin::config {

struct TextKey {
    const char16_t *section;
    const char16_t *key;
    const char16_t *def;
    QString read(const IniFile &ini) const { return ini.readString(QString::fromUtf16(section), QString::fromUtf16(key), QString::fromUtf16(def)); }
    bool write(IniFile &ini, const QString &v) const { return ini.writeString(QString::fromUtf16(section), QString::fromUtf16(key), v); }
};

struct IntKey {
    const char16_t *section;
    const char16_t *key;
    int def;
    int read(const IniFile &ini) const { return ini.readInteger(QString::fromUtf16(section), QString::fromUtf16(key), def); }
    bool write(IniFile &ini, int v) const { return ini.writeInteger(QString::fromUtf16(section), QString::fromUtf16(key), v); }
};

struct BoolKey {
    const char16_t *section;
    const char16_t *key;
    bool def;
    bool read(const IniFile &ini) const { return ini.readBool(QString::fromUtf16(section), QString::fromUtf16(key), def); }
    bool write(IniFile &ini, bool v) const { return ini.writeBool(QString::fromUtf16(section), QString::fromUtf16(key), v); }
};

// ---- MainConfig
inline constexpr TextKey DatabasePath{u"路徑", u"Veldrin.accdb路徑", u""};
// The main database: 引擎 SQLite (the file under 路徑) or PostgreSQL. The
// server is named in libpq's terms: 連線 (a whole connection text), or
// 服務 (a pg_service.conf entry), or 主機, 連接埠, 資料庫名稱, 使用者.
// A password is never kept here (see core/data/engine_config.h).
inline constexpr TextKey DatabaseEngine{u"資料庫", u"引擎", u"SQLite"};
inline constexpr TextKey DatabaseConnection{u"資料庫", u"連線", u""};
inline constexpr TextKey DatabaseService{u"資料庫", u"服務", u""};
inline constexpr TextKey DatabaseHost{u"資料庫", u"主機", u""};
inline constexpr TextKey DatabasePort{u"資料庫", u"連接埠", u""};
inline constexpr TextKey DatabaseName{u"資料庫", u"資料庫名稱", u""};
inline constexpr TextKey DatabaseUser{u"資料庫", u"使用者", u""};
inline constexpr TextKey ImportPath{u"路徑", u"匯入檔案路徑", u""};
inline constexpr TextKey ImportFormatName{u"路徑", u"匯入格式名稱", u""};
inline constexpr TextKey BackupPath{u"資料備份", u"備份路徑", u""};
inline constexpr TextKey RestorePath{u"資料備份", u"還原路徑", u""};
inline constexpr TextKey RememberedUserId{u"登入前", u"UserID", u""}; // scrambled; see the login
inline constexpr IntKey LastEditRight{u"登入前", u"i編輯權限", 0};
inline constexpr IntKey ApplicationClass{u"登入前", u"ApplicationClass", 0};
inline constexpr IntKey CodPayIn{u"代收貨價", u"入款方式", 0};
inline constexpr IntKey NotePrinter{u"印表機", u"託運單預設印表機", 0};
inline constexpr IntKey ReceiptPrinter{u"印表機", u"託運總表預設印表機", 0};
inline constexpr IntKey ReceiptFormat{u"交寄大宗執據格式", u"ItemIndex", 1};
inline constexpr TextKey WordMergeClass{u"Word套印", u"Word套印郵件序號", u"21"};
inline constexpr IntKey MainLeft{u"坐標", u"Main_Left", 0};
inline constexpr IntKey MainTop{u"坐標", u"Main_Top", 0};
inline constexpr IntKey MainHeight{u"坐標", u"Main_Height", 0};
inline constexpr IntKey MainWidth{u"坐標", u"Main_Width", 0};
inline constexpr BoolKey Payee24Code{u"Restrict", u"payee24code", false};
inline constexpr BoolKey ReceivePay{u"Restrict", u"ReceivePay", false};
inline constexpr IntKey ReceivePayType{u"Restrict", u"ReceivePayType", 1};
inline constexpr BoolKey New98001312A{u"Restrict", u"New98001312A", false};
inline constexpr BoolKey NewPostalParcel{u"Restrict", u"NewPostalParcel", false};
inline constexpr IntKey NewPostalEMSType{u"Restrict", u"NewPostalEMSType", 2};
inline constexpr BoolKey New2X2{u"Restrict", u"New2X2", true};
inline constexpr BoolKey New3X2{u"Restrict", u"New3X2", true};
inline constexpr BoolKey StdEnvBarCode{u"Restrict", u"STDENVBarCode", false};
inline constexpr BoolKey StdEnvCustomNo{u"Restrict", u"STDENVCustomNO", false};
// Initial passwords of the built-in users, read once when a database is created.
inline constexpr TextKey InitialPasswordUser1{u"初始密碼", u"1", u"user01"};
inline constexpr TextKey InitialPasswordPost{u"初始密碼", u"post", u"post01"};
// The postal operator's mail-tracking pages opened by 查詢郵件, by class.
inline constexpr TextKey TrackingDomestic{u"查詢郵件", u"國內郵件", u"https://postserv.post.gov.tw/pstmail/main_mail.html"};
inline constexpr TextKey TrackingIntlParcel{u"查詢郵件", u"國際包裹", u"https://postserv.post.gov.tw/pstmail/main_mail.html"};
inline constexpr TextKey TrackingIntlExpress{u"查詢郵件", u"國際快捷", u"https://postserv.post.gov.tw/pstmail/main_mail.html"};
inline constexpr TextKey TrackingCrossStraitExpress{u"查詢郵件", u"兩岸速遞", u"https://postserv.post.gov.tw/pstmail/main_mail.html"};
inline constexpr TextKey TrackingCrossStraitPacket{u"查詢郵件", u"兩岸小包", u"https://postserv.post.gov.tw/pstmail/main_mail.html"};

// ---- UserConfig
inline constexpr TextKey MailPostOffice{u"Mail", u"收寄局E-Mail", u""};
inline constexpr TextKey MailSender{u"Mail", u"寄件者E-Mail", u""};
inline constexpr TextKey MailSmtpHost{u"Mail", u"外寄郵件伺服(SMTP)主機", u"msa.hinet.net"};
inline constexpr TextKey MailPort{u"Mail", u"連接埠", u"25"};
inline constexpr TextKey MailAccount{u"Mail", u"Mail帳號", u""};
inline constexpr TextKey MailPasswordClear{u"Mail", u"Mail密碼", u""};        // always written empty
inline constexpr TextKey MailPasswordCipher{u"Mail", u"Mail密碼密文", u""};   // the password, encrypted
inline constexpr BoolKey MailUseTls{u"Mail", u"啟動SSL", true}; // new settings use TLS
inline constexpr TextKey MailInitialDir{u"Mail", u"InitialDir", u""};
inline constexpr IntKey SearchField{u"查詢", u"查詢欄位", 0};
inline constexpr IntKey SummaryReportClass{u"郵資彙計", u"reportClass", 0};
inline constexpr IntKey SummarySelectClass{u"郵資彙計", u"selectClass", 0};
inline constexpr TextKey EzPostMember{u"EZPost", u"會員帳號", u""};
inline constexpr IntKey EzPostTimeout{u"EZPost", u"逾時秒數", 30};

} // namespace veldrin::config
