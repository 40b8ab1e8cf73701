#pragma once
// The four kinds of page item a layout routine adds to a print job, and the
// stored layout rows of a report class (same shapes). Coordinates are inches
// from the top-left corner of the printable area, before the class margins.
#include <QString>

namespace veldrin::print {

// A row of cdsReportString / x_ReportString.
struct StringItem {
    int rec = 0;
    int page = 0;        // Class: page number (page item) or report class (layout row)
    QString seq;         // 序號
    double x = 0;        // 橫向座標
    double y = 0;        // 縱向座標
    QString text;        // 字串
    int size = 11;       // 字體大小, points
    int face = 0;        // 字體種類: 0 標楷體, 1 細明體
    int color = 0;       // 字體顏色: 0 black, 1 red, 2 blue, 3 green, other = keep
    int attr = 0;        // 字體屬性: 1 underlined
    bool vertical = false; // 直橫書
    double pitch = 0;    // 間隙: character pitch of spaced strings
    QString seqTemp;     // 序號-暫存 (carried only)
    QString align;       // 左中右: "中" centre, "右" right, else left
    int length = 0;      // 長度 (carried only)
    bool rotated = false; // 旋轉: turned 90° clockwise
};

// A row of cdsReportLine / x_ReportLine.
struct LineItem {
    int rec = 0;
    int page = 0;        // Class
    QString seq;         // 序號
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // StartX, StartY, EndX, EndY
    double width = 1;    // 線條大小: pen width in device pixels
    int style = 0;       // 線條型態: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none
    int repeat = 1;      // 行數: below 2 means one line
    double gap = 0;      // 間隙: distance between repeated lines
    QString seqTemp;     // 序號-暫存 (carried only)
};

// A row of cdsBarCode (structure of x_ReportBarcode).
struct BarcodeItem {
    int page = 0;        // Class
    QString seq;         // 序號
    double x = 0, y = 0; // StartX, StartY
    QString data;        // 條碼
    double height = 0.4; // 高, inches
    double module = 0.016; // 寬: width of one module, inches
    int kind = 0;        // 條碼種類: 0 code set C, 1 code set B
    bool rotated = false; // 旋轉
};

// A row of cdsImg (structure of x_ReportImg): the job's picture at (x, y).
struct PictureItem {
    int page = 0;        // Class
    double x = 0, y = 0; // StartX, StartY
};

// A row of x_ReportBorder.
struct ReportClassRow {
    int reportClass = 0; // Class
    QString name;        // 報表名稱
    double left = 0;     // 左界, inches
    double top = 0;      // 上界, inches
    QString paper;       // 紙張大小
};

} // namespace veldrin::print
