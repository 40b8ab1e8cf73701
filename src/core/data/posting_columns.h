#pragma once
// Columns of 交寄郵件歷史檔 (the postings) as the modules that list them
// spell them: once, here, so that a misspelt name fails the build rather
// than reading an empty value. The names are the stored ones.
#include <QString>

namespace veldrin::column {

inline const QString Rec = QStringLiteral("Rec");
inline const QString Date = QStringLiteral("交寄日期");
inline const QString Sender = QStringLiteral("使用單位編號");
inline const QString ClassIndex = QStringLiteral("郵件種類大");
inline const QString SubClass = QStringLiteral("郵件種類小");
inline const QString KindCode = QStringLiteral("種類代號");
inline const QString Serial = QStringLiteral("郵件編號");
inline const QString Digit = QStringLiteral("管理編號註記");
inline const QString Office = QStringLiteral("原寄局郵務局號");
inline const QString Batch = QStringLiteral("批號");
inline const QString SummaryBatch = QStringLiteral("託運總表批號");
inline const QString Marked = QStringLiteral("是否列印");

// The recipient, copied from 收件人資料 under the same names.
inline const QString Customer = QStringLiteral("客戶編號");
inline const QString Name = QStringLiteral("客戶名稱");
inline const QString Zip = QStringLiteral("郵遞區號");
inline const QString Address = QStringLiteral("地址");
inline const QString Phone = QStringLiteral("電話");
inline const QString Mobile = QStringLiteral("手機");
inline const QString Country = QStringLiteral("國名");
inline const QString RecipientContract = QStringLiteral("收件人繳納特約戶編號");

inline const QString Pieces = QStringLiteral("件數編號");
inline const QString Contents = QStringLiteral("內裝物品Memo");
inline const QString Remarks = QStringLiteral("備註");
inline const QString SalesOrder = QStringLiteral("銷貨單編號");
inline const QString DeliveryTime = QStringLiteral("希望到達時間");
inline const QString RedirectName = QStringLiteral("改投姓名");
inline const QString RedirectAddress = QStringLiteral("改投地址");

// What the postage is reckoned from, and the postage.
inline const QString FeeMethod = QStringLiteral("資費計算方式");
inline const QString Weight = QStringLiteral("重量");
inline const QString Size = QStringLiteral("尺寸大小");
inline const QString SizeGrade = QStringLiteral("尺寸大小級");
inline const QString Length = QStringLiteral("長");
inline const QString Width = QStringLiteral("寬");
inline const QString Height = QStringLiteral("高");
inline const QString DeliveryScope = QStringLiteral("運送範圍");
inline const QString Postage = QStringLiteral("資費");
inline const QString DeclaredValue = QStringLiteral("報值金額");
inline const QString DeclaredFee = QStringLiteral("報值費");
inline const QString Insured = QStringLiteral("是否保價");
inline const QString InsuredValue = QStringLiteral("保價金額");
inline const QString CodAmount = QStringLiteral("代收貨價");
inline const QString CodFee = QStringLiteral("代收服務費");

// The kind of contents on the international forms.
inline const QString Documents = QStringLiteral("文件");
inline const QString Gift = QStringLiteral("禮品");
inline const QString Sample = QStringLiteral("貨樣");
inline const QString Goods = QStringLiteral("商品");
inline const QString Other = QStringLiteral("其他");
inline const QString Returned = QStringLiteral("退貨");

// Calculated fields of the day's list (not stored).
inline const QString ConsignmentNumber = QStringLiteral("託運單編號");
inline const QString PostageTotal = QStringLiteral("資費合計");
inline const QString VolumetricWeight = QStringLiteral("體積重量");

} // namespace veldrin::column
