-- Current schema of Veldrin.db. Column types name the stored kind:
-- TEXT(n) text of at most n characters, MEMO long text, SMALLINT 16-bit,
-- INTEGER 32-bit, DOUBLE, BOOLEAN (0/1), DATE (yyyy-MM-dd),
-- DATETIME (yyyy-MM-ddTHH:mm:ss); "INTEGER PRIMARY KEY AUTOINCREMENT" is an AutoNumber key.
-- Statements are separated by lines holding only ";".

CREATE TABLE 交寄郵件歷史檔 (
  Rec INTEGER PRIMARY KEY AUTOINCREMENT,
  郵件編號 TEXT(30),
  原寄局郵務局號 TEXT(6),
  郵件種類大 SMALLINT,
  郵件種類小 SMALLINT,
  希望到達時間 SMALLINT,
  運送範圍 SMALLINT,
  重量 DOUBLE,
  資費 DOUBLE,
  報值金額 DOUBLE,
  報值費 DOUBLE,
  代收服務費 DOUBLE,
  尺寸大小 SMALLINT,
  交寄日期 DATE,
  批號 SMALLINT,
  客戶編號 TEXT(15),
  內件溫度 DOUBLE,
  代收貨價 DOUBLE,
  資費計算方式 SMALLINT,
  是否列印 BOOLEAN,
  郵遞區號 TEXT(8),
  地址 TEXT(255),
  客戶名稱 TEXT(100),
  電話 TEXT(16),
  手機 TEXT(20),
  備註 TEXT(100),
  件數編號 TEXT(10),
  使用單位編號 TEXT(10),
  託運總表批號 SMALLINT,
  內裝物品Memo MEMO,
  收件人繳納特約戶編號 TEXT(30),
  裝法定紙幣 SMALLINT,
  銷貨單編號 TEXT(30),
  種類代號 TEXT(2),
  改投姓名 TEXT(50),
  改投地址 TEXT(100),
  是否改投 BOOLEAN,
  內裝物品種類 SMALLINT,
  是否拋棄 BOOLEAN,
  水陸退回 BOOLEAN,
  航空退回 BOOLEAN,
  拋棄 BOOLEAN,
  陸空退回 BOOLEAN,
  航陸退回 BOOLEAN,
  價值 DOUBLE,
  長 SMALLINT,
  寬 SMALLINT,
  高 SMALLINT,
  國名 TEXT(30),
  文件 BOOLEAN,
  禮品 BOOLEAN,
  貨樣 BOOLEAN,
  商品 BOOLEAN,
  其他 BOOLEAN,
  特別提款權 INTEGER,
  尺寸大小級 SMALLINT,
  數量 SMALLINT,
  商品原寄國 TEXT(20),
  是否保價 BOOLEAN,
  保價金額 INTEGER,
  退貨 BOOLEAN,
  管理編號註記 INTEGER
)
;
CREATE INDEX 交寄郵件歷史檔_日期 ON 交寄郵件歷史檔 (交寄日期, 郵件種類大, 使用單位編號)
;
CREATE INDEX 交寄郵件歷史檔_客戶 ON 交寄郵件歷史檔 (客戶編號)
;
CREATE INDEX 交寄郵件歷史檔_郵件編號 ON 交寄郵件歷史檔 (郵件編號)
;
CREATE TABLE 寄件人資料 (
  Rec INTEGER PRIMARY KEY AUTOINCREMENT,
  使用單位編號 TEXT(6),
  統一編號 TEXT(10),
  公司名稱 TEXT(255),
  郵遞區號 TEXT(6),
  公司地址 TEXT(255),
  電話 TEXT(16),
  手機 TEXT(16),
  傳真 TEXT(16),
  主管 TEXT(10),
  經辨 TEXT(10),
  原寄局名 TEXT(30),
  原寄局號 TEXT(8),
  輸入法 TEXT(8),
  起號 TEXT(2),
  止號 TEXT(2),
  備份路徑 TEXT(50),
  存簿儲金局號 TEXT(8),
  存簿儲金帳號 TEXT(8),
  劃撥帳號 TEXT(8),
  特約戶編號 TEXT(16),
  彩色列印 BOOLEAN,
  使用者權限 BOOLEAN,
  簽到者 TEXT(12),
  "託運單(紙張)大小" SMALLINT,
  全部列印 BOOLEAN,
  A1 BOOLEAN, A2 BOOLEAN, A3 BOOLEAN, A4 BOOLEAN, A5 BOOLEAN, A6 BOOLEAN, A7 BOOLEAN,
  列印方式 SMALLINT,
  國名 TEXT(30),
  身分識別 TEXT(10)
)
;
CREATE TABLE 使用單位 (
  使用單位編號 TEXT(6) PRIMARY KEY,
  簽到者 TEXT(12),
  使用者權限 SMALLINT,
  起號 TEXT(2),
  止號 TEXT(2),
  公司名稱 TEXT(50),
  彩色列印 BOOLEAN,
  原寄局號 TEXT(8),
  原寄局名 TEXT(24),
  列印方式 SMALLINT,
  "託運單(紙張)大小" SMALLINT,
  A1 BOOLEAN, A2 BOOLEAN, A3 BOOLEAN, A4 BOOLEAN, A5 BOOLEAN, A6 BOOLEAN, A7 BOOLEAN,
  預設印表機 SMALLINT,
  列印內附清單 BOOLEAN,
  產品代號 TEXT(15),
  產品名稱 TEXT(30),
  數量 DOUBLE,
  啟動託運總表批次功能 BOOLEAN,
  啟動多欄式地址 BOOLEAN,
  內裝物品換頁列印 BOOLEAN,
  F1 BOOLEAN, F2 BOOLEAN, F3 BOOLEAN, F4 BOOLEAN, F5 BOOLEAN, F6 BOOLEAN, F7 BOOLEAN,
  F8 BOOLEAN, F9 BOOLEAN, F10 BOOLEAN, F11 BOOLEAN, F12 BOOLEAN, F13 BOOLEAN, F14 BOOLEAN,
  列印交寄日期 BOOLEAN,
  匯入資料格式 TEXT(20),
  啟動二十碼郵件編號 BOOLEAN,
  單點多件折扣提示 BOOLEAN,
  代收貨價勾選郵件種類 BOOLEAN,
  列印郵資 BOOLEAN,
  顧客服務電話 TEXT(20)
)
;
CREATE TABLE 收件人資料 (
  Rec INTEGER PRIMARY KEY AUTOINCREMENT,
  客戶編號 TEXT(15),
  客戶名稱 TEXT(100),
  郵遞區號 TEXT(10),
  郵遞區號5 TEXT(10),
  街道或地方名稱 TEXT(20),
  段 SMALLINT, 巷 SMALLINT, 弄 SMALLINT, 號 SMALLINT, 之 SMALLINT, 樓 SMALLINT, 室 SMALLINT,
  電話 TEXT(16),
  手機 TEXT(20),
  ClassNO SMALLINT,
  客戶類別 TEXT(16),
  地址 TEXT(255),
  傳真 TEXT(16),
  "E-Mail" TEXT(30),
  備註 TEXT(255),
  國名 TEXT(30),
  收件人繳納特約戶編號 TEXT(30)
)
;
CREATE INDEX 收件人資料_編號 ON 收件人資料 (客戶編號)
;
CREATE TABLE 收件人類別 (
  ClassNO INTEGER PRIMARY KEY AUTOINCREMENT,
  客戶類別 TEXT(16)
)
;
CREATE TABLE 子客戶地址資料 (
  Rec INTEGER PRIMARY KEY AUTOINCREMENT,
  父客戶編號 TEXT(15),
  客戶名稱 TEXT(40),
  郵遞區號 TEXT(6),
  地址 TEXT(255),
  電話 TEXT(15),
  手機 TEXT(15)
)
;
CREATE TABLE 內裝物品 (
  產品代號 TEXT(15) PRIMARY KEY,
  產品名稱 TEXT(40)
)
;
CREATE TABLE 內裝物品明細 (
  Rec INTEGER PRIMARY KEY AUTOINCREMENT,
  MRec INTEGER,
  名稱 TEXT(20),
  數量 INTEGER,
  重量 DOUBLE,
  價值 INTEGER,
  稅則號數 TEXT(20),
  原產國 TEXT(20)
)
;
CREATE INDEX 內裝物品明細_MRec ON 內裝物品明細 (MRec)
;
CREATE TABLE 郵件種類 (
  序號 SMALLINT PRIMARY KEY,
  類別 TEXT(10),
  郵件代號 TEXT(2),
  郵件名稱 TEXT(20),
  AppClass SMALLINT,
  約定到達時間 SMALLINT,
  運送範圍 SMALLINT,
  內裝物品 TEXT(100),
  重量 DOUBLE,
  郵資 DOUBLE,
  郵件種類小 SMALLINT,
  資費計算方式 SMALLINT,
  價值 INTEGER,
  國別 TEXT(20),
  文件 BOOLEAN, 禮品 BOOLEAN, 貨樣 BOOLEAN, 商品 BOOLEAN, 其他 BOOLEAN,
  長 TEXT(255), 寬 TEXT(255), 高 TEXT(255),
  退貨 BOOLEAN
)
;
CREATE TABLE 郵件資費 (
  識別碼 INTEGER PRIMARY KEY,
  ClassOne INTEGER,
  ClassTwo INTEGER,
  起 DOUBLE,
  迄 DOUBLE,
  資費 DOUBLE
)
;
CREATE INDEX 郵件資費_類別 ON 郵件資費 (ClassOne, ClassTwo)
;
CREATE TABLE 託運單號管理 (
  Rec TEXT(32) PRIMARY KEY,
  郵件代號 TEXT(2),
  收寄局號 TEXT(8),
  起號 INTEGER,
  迄號 INTEGER,
  循環次數 INTEGER,
  配發日期 DATETIME,
  可用 BOOLEAN,
  循環索引 INTEGER
)
;
CREATE TABLE 託運單號配發主檔 (
  識別碼 INTEGER PRIMARY KEY AUTOINCREMENT,
  郵件種類 TEXT(255),
  收寄局號 TEXT(255),
  起迄號碼 INTEGER,
  配發日期 DATETIME
)
;
CREATE TABLE 密碼檔 (
  UserID TEXT(50) PRIMARY KEY,
  Password TEXT(255),
  授權者 INTEGER
)
;
CREATE TABLE 資料匯入格式 (
  Rec TEXT(32) PRIMARY KEY,
  格式名稱 TEXT(50),
  併檔欄位 TEXT(50),
  首行行數 SMALLINT,
  收件人名稱 SMALLINT, 地址 SMALLINT, 郵遞區號 SMALLINT, 電話 SMALLINT, 手機 SMALLINT,
  內裝物品 SMALLINT, 備註 SMALLINT, 收件人編號 SMALLINT, 代收金額 SMALLINT, 訂單編號 SMALLINT,
  件數 SMALLINT, 國名 INTEGER, 重量 SMALLINT, 資費 SMALLINT, 報值金額 SMALLINT, 寄件人編號 SMALLINT,
  銷貨單編號 SMALLINT, 交寄日期 SMALLINT, 希望到達時間 SMALLINT, 長 INTEGER, 寬 INTEGER, 高 INTEGER,
  保價金額 INTEGER, 品名 INTEGER, 淨重 INTEGER, 數量 INTEGER, 申報價值 INTEGER, 原產地 INTEGER
)
;
CREATE TABLE 信封套表 (
  Rec INTEGER PRIMARY KEY AUTOINCREMENT,
  報表名稱 TEXT(60),
  報表格式 SMALLINT,
  排列順序 SMALLINT,
  是否已更新 BOOLEAN
)
;
CREATE TABLE x_ReportBorder (
  Class INTEGER PRIMARY KEY AUTOINCREMENT,
  報表名稱 TEXT(40),
  左界 DOUBLE,
  上界 DOUBLE,
  紙張大小 TEXT(6),
  顯示 BOOLEAN,
  修改 BOOLEAN,
  直橫印 SMALLINT
)
;
CREATE TABLE x_ReportString (
  Rec INTEGER PRIMARY KEY AUTOINCREMENT,
  Class INTEGER,
  序號 TEXT(4),
  橫向座標 DOUBLE,
  縱向座標 DOUBLE,
  字串 TEXT(150),
  字體大小 SMALLINT,
  字體種類 SMALLINT,
  字體顏色 SMALLINT,
  字體屬性 SMALLINT,
  直橫書 BOOLEAN,
  間隙 DOUBLE,
  左中右 TEXT(2),
  旋轉 BOOLEAN
)
;
CREATE INDEX x_ReportString_Class ON x_ReportString (Class, 序號)
;
CREATE TABLE x_ReportLine (
  Rec INTEGER PRIMARY KEY AUTOINCREMENT,
  Class INTEGER,
  序號 TEXT(4),
  StartX DOUBLE,
  StartY DOUBLE,
  EndX DOUBLE,
  EndY DOUBLE,
  線條大小 DOUBLE,
  線條型態 INTEGER,
  行數 INTEGER,
  間隙 DOUBLE
)
;
CREATE INDEX x_ReportLine_Class ON x_ReportLine (Class, 序號)
;
CREATE TABLE x_ReportBarcode (
  Rec INTEGER PRIMARY KEY AUTOINCREMENT,
  Class INTEGER,
  序號 TEXT(4),
  StartX DOUBLE,
  StartY DOUBLE,
  條碼 TEXT(60),
  高 DOUBLE,
  寬 DOUBLE,
  條碼種類 INTEGER,
  旋轉 BOOLEAN
)
;
CREATE TABLE x_ReportImg (
  Rec INTEGER PRIMARY KEY AUTOINCREMENT,
  Class INTEGER,
  序號 TEXT(4),
  StartX DOUBLE,
  StartY DOUBLE
)
;
CREATE TABLE zip3 (
  郵遞區號 TEXT(3),
  縣市名稱 TEXT(10),
  鄉鎮市區 TEXT(10)
)
;
CREATE INDEX zip3_郵遞區號 ON zip3 (郵遞區號)
