/*
 * Turns the typed constants of config_keys.h into one uniform table of KeyInfo rows and works from
 * those rows to check typed values and read current ones. The info() and number() helpers make the
 * rows, buildKeys() lists them, and knownKeys() keeps the finished table. A caller finds its row
 * with findKey(), then hands it to valueToStore() before writing or to effectiveValue() for
 * reading. Both go by the row's type; neither looks at its secret flag, which is left to the
 * caller.
 */
#include "config_registry.h"

namespace veldrin::config {

namespace {

// Both bounds are inclusive. The default 0, 0 means no limit, because valueToStore() compares only
// when min < max; for the same reason a range of one value, such as {5, 5}, would limit nothing.
struct Range {
    int min = 0, max = 0;
};

KeyInfo info(const TextKey &k, KeyFile file, const char *meaning, bool secret = false)
{
    return {QString::fromUtf16(k.section), QString::fromUtf16(k.key), KeyType::Text, QString::fromUtf16(k.def), file,
            secret, 0, 0, QString::fromUtf8(meaning)};
}

// The default becomes text so that every row has the same shape; effectiveValue() turns it back
// with toInt().
KeyInfo info(const IntKey &k, KeyFile file, Range r, const char *meaning)
{
    return {QString::fromUtf16(k.section), QString::fromUtf16(k.key), KeyType::Integer, QString::number(k.def), file,
            false, r.min, r.max, QString::fromUtf8(meaning)};
}

// The default is spelled "1" or "0", the same form valueToStore() returns and the one
// effectiveValue() compares with.
KeyInfo info(const BoolKey &k, KeyFile file, const char *meaning)
{
    return {QString::fromUtf16(k.section), QString::fromUtf16(k.key), KeyType::Boolean,
            k.def ? QStringLiteral("1") : QStringLiteral("0"), file, false, 0, 1, QString::fromUtf8(meaning)};
}

// A text key that holds a whole number.
KeyInfo number(const TextKey &k, KeyFile file, Range r, const char *meaning)
{
    // Starts from the text row so the default keeps the constant's own spelling, then switches
    // type and range. MailPort thus keeps "25" but is checked as an integer: 70000 is refused.
    KeyInfo i = info(k, file, meaning);
    i.type = KeyType::Integer;
    i.min = r.min;
    i.max = r.max;
    return i;
}

constexpr Range AnyIndex{0, 9999};
// Negative values are allowed because a window on a monitor left of or above the main one has
// negative coordinates.
constexpr Range AnyInt{-1000000, 1000000};

// The constant's type picks the overload: integer keys must give a range, text and boolean keys
// take none. A new constant in config_keys.h needs a row here too, or findKey() will not find it.
std::vector<KeyInfo> buildKeys()
{
    const KeyFile M = KeyFile::Main, U = KeyFile::User;
    return {
        info(DatabasePath, M, "資料庫檔案的完整路徑"),
        info(DatabaseEngine, M, "主資料庫的引擎：SQLite 或 PostgreSQL"),
        info(DatabaseConnection, M, "PostgreSQL 連線（libpq 連線字串，不含密碼）"),
        info(DatabaseService, M, "PostgreSQL 服務名稱（pg_service.conf）"),
        info(DatabaseHost, M, "PostgreSQL 主機"),
        number(DatabasePort, M, {1, 65535}, "PostgreSQL 連接埠"),
        info(DatabaseName, M, "PostgreSQL 資料庫名稱"),
        info(DatabaseUser, M, "PostgreSQL 使用者"),
        info(ImportPath, M, "上次匯入的資料夾或檔案"),
        info(ImportFormatName, M, "上次使用的匯入格式名稱"),
        info(BackupPath, M, "備份檔的資料夾"),
        info(RestorePath, M, "還原檔的資料夾"),
        info(RememberedUserId, M, "上次登入的使用者（加密保存）", true),
        info(LastEditRight, M, {0, 2}, "上次登入者的編輯權限"),
        info(ApplicationClass, M, {0, 2}, "啟動時的郵件群組"),
        info(CodPayIn, M, {0, 2}, "代收貨款入帳方式：0 不使用，1 入戶匯款，2 劃撥存款"),
        info(NotePrinter, M, AnyIndex, "託運單預設印表機（系統印表機清單中的位置）"),
        info(ReceiptPrinter, M, AnyIndex, "託運總表預設印表機（系統印表機清單中的位置）"),
        info(ReceiptFormat, M, {0, 5}, "交寄大宗執據格式"),
        number(WordMergeClass, M, {0, 9999}, "Word套印的郵件序號"),
        info(MainLeft, M, AnyInt, "主視窗位置"),
        info(MainTop, M, AnyInt, "主視窗位置"),
        info(MainHeight, M, AnyInt, "主視窗大小"),
        info(MainWidth, M, AnyInt, "主視窗大小"),
        info(Payee24Code, M, "啟用代收貨款24碼寄款人代號(郵件編號+客戶編號)"),
        info(ReceivePay, M, "列印收件人繳納郵資專用託運單"),
        info(ReceivePayType, M, {1, 2}, "1 寄件人為郵局特約戶，2 收件人為郵局特約戶"),
        info(New98001312A, M, "新版代收貨款郵件詳情單"),
        info(NewPostalParcel, M, "新版國際包裹託運單(107.09)"),
        info(NewPostalEMSType, M, {0, 2}, "國際快捷託運單版本：0 105.05 版，1 108.03 版，2 111.07 版"),
        info(New2X2, M, "新版2X2地址名條(11307)"),
        info(New3X2, M, "新版3X2地址名條(11307)"),
        info(StdEnvBarCode, M, "標準信封列印條碼"),
        info(StdEnvCustomNo, M, "標準信封列印特約戶編號"),
        info(InitialPasswordUser1, M, "新資料庫中使用者 1 的初始密碼", true),
        info(InitialPasswordPost, M, "新資料庫中使用者 post 的初始密碼", true),
        info(MailPostOffice, U, "收寄局E-Mail"),
        info(MailSender, U, "寄件者E-Mail"),
        info(MailSmtpHost, U, "外寄郵件伺服(SMTP)主機"),
        number(MailPort, U, {1, 65535}, "連接埠"),
        info(MailAccount, U, "Mail帳號"),
        info(MailPasswordClear, U, "Mail密碼（不以明文保存）", true),
        info(MailPasswordCipher, U, "Mail密碼（加密保存）", true),
        info(MailUseTls, U, "啟動SSL"),
        info(MailInitialDir, U, "L021匯出存檔對話框的起始資料夾"),
        info(SearchField, U, AnyIndex, "上次選用的收件人查詢欄位"),
        info(SummaryReportClass, U, {0, 2}, "郵資彙計報表方式：0 日報，1 月報，2 自訂"),
        info(SummarySelectClass, U, {0, 2}, "郵資彙計種類"),
        info(EzPostMember, U, "EZPost 會員帳號"),
        info(EzPostTimeout, U, {1, 600}, "EZPost 逾時秒數"),
    };
}

} // namespace

const std::vector<KeyInfo> &knownKeys()
{
    // Built on the first call and never changed afterwards, so the pointers findKey() returns into
    // it stay valid.
    static const std::vector<KeyInfo> keys = buildKeys();
    return keys;
}

const KeyInfo *findKey(const QString &section, const QString &key)
{
    // The match is exact, including case: "mail" does not find the section "Mail".
    for (const KeyInfo &k : knownKeys())
        if (k.section == section && k.key == key)
            return &k;
    return nullptr;
}

// error must not be null: each refusal below writes to it unchecked. On success it is left
// untouched, so test the returned optional and not the text.
std::optional<QString> valueToStore(const KeyInfo &key, const QString &typed, QString *error)
{
    const QString t = typed.trimmed();
    switch (key.type) {
    case KeyType::Text:
        if (typed.contains(u'\n') || typed.contains(u'\r')) {
            *error = QStringLiteral("a value is one line");
            return std::nullopt;
        }
        // Returns the text as typed, not the trimmed copy, so spaces at either end are kept.
        return typed;
    case KeyType::Boolean:
        if (t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("1");
        if (t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("0");
        *error = QStringLiteral("%1 is a boolean: give 0, 1, true or false").arg(key.key);
        return std::nullopt;
    case KeyType::Integer: {
        bool ok = false;
        // Parsed as 64 bits so that a number too large for int, such as 3000000000, still reaches
        // the range check and gets its message. Empty text, "1.5" and "12a" fail here.
        const qlonglong v = t.toLongLong(&ok);
        if (!ok || t.startsWith(u'+')) {
            *error = QStringLiteral("%1 is a whole number: %2").arg(key.key, typed);
            return std::nullopt;
        }
        if (key.min < key.max && (v < key.min || v > key.max)) {
            *error = QStringLiteral("%1 must be %2 to %3: %4").arg(key.key).arg(key.min).arg(key.max).arg(typed);
            return std::nullopt;
        }
        // Written anew from the number, which drops spaces and leading zeros: " 007 " is stored as
        // "7".
        return QString::number(v);
    }
    }
    return std::nullopt;
}

QString effectiveValue(const IniFile &ini, const KeyInfo &key)
{
    switch (key.type) {
    case KeyType::Integer:
        // No range check on reading: an out-of-range number edited into the file by hand is not
        // refused here.
        return QString::number(ini.readInteger(key.section, key.key, key.def.toInt()));
    case KeyType::Boolean:
        return ini.readBool(key.section, key.key, key.def == QLatin1String("1")) ? QStringLiteral("1") : QStringLiteral("0");
    case KeyType::Text:
        break;
    }
    return ini.readString(key.section, key.key, key.def);
}

QString typeName(KeyType type)
{
    switch (type) {
    case KeyType::Integer: return QStringLiteral("integer");
    case KeyType::Boolean: return QStringLiteral("boolean");
    case KeyType::Text: break;
    }
    return QStringLiteral("text");
}

} // namespace veldrin::config
