#pragma once
// Splits a free-text Taiwanese address into the pieces the postal-code table
// is keyed on: county or city, district, township, road with its section,
// and the neighbourhood, lane, alley, house number, sub-number and floor.
#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace veldrin::address {

struct AddressParts {
    QString City;  // county or city, 台 written 臺
    QString Area;  // district ending in 區
    QString Area1; // township (鎮, 鄉 or a second 市), else the city
    QString Road;  // road or street with the section in full-width digits (重慶南路１段)
    QString Road2; // second road text for the last fallback query
    qint32 Lin = 0;
    qint32 Lane = 0;
    qint32 Alley = 0;
    qint32 Number = 0;
    qint32 SubNumber = 0;
    qint32 Floor = 0;

    void clear();
    bool operator==(const AddressParts &) const = default;
};

// Fills `out` from one address; never fails. `rest`, when given, receives
// the text that no keyword claimed (after the road was assembled).
void parseAddress(const QString &address, AddressParts &out, QString *rest = nullptr);

// Value of a run of the numerals 一…九, 十 and 百 as the parser reads them:
// one character its value; 十X = 10+X; X十 = 10·X; X十Y = 10·X+Y; anything
// else 0.
int chineseNumeralValue(QStringView numerals);
bool isChineseNumeral(QChar c);

// Decimal digits of a positive value as full-width characters (12 → "１２");
// 0 or less gives an empty text.
QString fullWidthNumber(qint64 value);

// "０"…"９" become "0"…"9".
QString asciiDigits(const QString &text);

// The address as the parser starts on it: the characters it ignores (?, line
// feed, tab, ', no-break space, ;, ", space) dropped and full-width digits
// made ASCII. 之 is left as written.
QString cleanAddress(const QString &address);

} // namespace veldrin::address
