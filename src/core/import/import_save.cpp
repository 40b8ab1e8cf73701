// "儲存離開": the import rows become postings (and, for international
// parcels and express, contents-item rows) in one transaction. Nothing is
// added to the loaded postings until the transaction has committed, so a
// failed or stopped save leaves the database and the program as they were
// and can be repeated without writing anything twice.
#include "import_session.h"

#include "field_values.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/data/field_value.h"
#include "core/data/postage.h"

#include <QSqlError>
#include <QSqlQuery>
#include <cmath>

namespace veldrin::import {

namespace {

const QString kPostings = QStringLiteral("交寄郵件歷史檔");
constexpr int kContentsTextLimit = 20; // 內裝物品明細.名稱 and 原產國

struct District {
    int cityId = 0;
    bool island = false;
};

QHash<QString, District> districts(Dm &dm)
{
    QHash<QString, District> out;
    const auto add = [&out](const QString &zip, const QVariant &city, const QVariant &island) {
        out.insert(zip.trimmed(), {city.toInt(), island.toInt() == 1});
    };
    if (dm.cdsArea.isOpen()) {
        dm.cdsArea.forEachRow([&](const Record &r) {
            add(r.text(QStringLiteral("ZIPCODE")), r.value(QStringLiteral("CITYID")), r.value(QStringLiteral("本離島")));
        });
        return out;
    }
    try {
        QSqlQuery q = dm.zipDb().query(QStringLiteral("select ZIPCODE, CITYID, 本離島 from Area"));
        while (q.next())
            add(q.value(0).toString(), q.value(1), q.value(2));
    } catch (const DbError &) {
        // without the postal-code database no scope can be told
    }
    return out;
}

// Stops the transaction; caught below.
struct Stopped {};

// The new-posting defaults of the class (record rules of the posting
// dataset), read from a row appended and cancelled again.
QHash<QString, QVariant> newPostingDefaults(Dm &dm, int mailClassIndex)
{
    Dataset &classes = dm.cdsPostalClass;
    const bool wasFiltered = classes.isOpen() && classes.isFiltered();
    const QString oldFilter = classes.isOpen() ? classes.filter() : QString();
    if (classes.isOpen())
        classes.applyFilter(QStringLiteral("序號 = %1").arg(mailClassIndex));
    Dataset &postings = dm.cdsPostalStory;
    QHash<QString, QVariant> values;
    try {
        postings.append();
        for (const FieldDef &f : postings.fields())
            if (!f.calculated)
                values.insert(f.name, postings.value(f.name));
        postings.cancel();
    } catch (...) {
        if (postings.isEditing())
            postings.cancel();
        throw;
    }
    if (classes.isOpen()) {
        classes.setFiltered(false);
        classes.setFilter(oldFilter);
        classes.setFiltered(wasFiltered);
    }
    return values;
}

} // namespace

SaveResult ImportSession::save()
{
    SaveResult result;
    Dataset &rows = m_dm.cds資料匯入暫存檔;
    const auto fail = [&](const QString &why, bool show = true) {
        result.error = why;
        if (show)
            m_prompt.error(why);
        return result;
    };
    if (m_saved)
        return fail(QStringLiteral("這批資料已經儲存過了"));
    if (rows.isOpen() && rows.isEditing())
        rows.post();
    setFilter(0);
    if (!rows.isOpen() || rows.isEmpty())
        return fail(QStringLiteral("沒有可儲存的資料"));
    if (m_dm.EditRight == 0)
        return fail(QStringLiteral("查詢模式不能匯入資料"));

    // 1–2. every code must be right first
    if (const int wrong = wrongCount(); wrong > 0) {
        for (rows.first(); !rows.eof(); rows.next())
            if (rows.boolean(QStringLiteral("flag")))
                break;
        result.error = QStringLiteral("您尚有 %1筆資料郵遞區號錯誤。您可嘗試修改地址後，點選產生郵遞區號，由系統產生。"
                                      "新地址如系統無法辨識，建議您前往中華郵政全球資訊網查詢!")
                           .arg(wrong);
        m_prompt.info(result.error);
        return result;
    }

    const int k = m_target.mailClassIndex;
    makeClassCurrent(m_dm, k);

    // 3. the sender's district, and the day's postings with nothing pending
    QString senderOffice, senderZip;
    if (m_dm.cdsSender.isOpen())
        m_dm.cdsSender.forEachRow([&](const Record &r) {
            if (r.text(QStringLiteral("使用單位編號")) == m_target.senderNo) {
                senderOffice = r.text(QStringLiteral("原寄局號"));
                senderZip = r.text(QStringLiteral("郵遞區號")).trimmed();
            }
        });
    const QHash<QString, District> area = districts(m_dm);
    const auto senderDistrict = area.constFind(senderZip.left(3));
    const bool senderFound = !senderZip.isEmpty() && senderDistrict != area.constEnd();
    if (!senderFound && k <= 6)
        result.notes.push_back({0, QString(),
                                QStringLiteral("寄件人【%1】的郵遞區號「%2」找不到所在縣市，運送範圍無法判定，依運送範圍的資費無法計算")
                                    .arg(m_target.senderNo, senderZip)});

    Dataset &postings = m_dm.cdsPostalStory;
    if (postings.isOpen() && (postings.isEditing() || postings.hasPendingChanges()) && !m_dm.SaveChanges(postings))
        return fail(QStringLiteral("資料儲存發生錯誤!"), false);
    const QDate loadedDate = m_dm.PostingDate;
    if (m_target.postingDate.isValid())
        m_dm.PostingDate = m_target.postingDate;
    try {
        m_dm.LoadPostings(0);
    } catch (const std::exception &e) {
        m_dm.PostingDate = loadedDate;
        return fail(QStringLiteral("資料儲存發生錯誤!\n%1").arg(QString::fromUtf8(e.what())));
    }
    const QHash<QString, QVariant> defaults = newPostingDefaults(m_dm, k);

    // The insert names the columns the defaults fill and those an import
    // row sets; values are converted to their column once, as the dataset
    // would store them.
    enum Col {
        cDate, cCustomerNo, cName, cZip, cAddress, cContents, cPieces, cCountry, cRemark, cOrder, cPhone, cMobile,
        cCod, cArrival, cSender, cOffice, cBatch, cClass, cWeight, cLength, cWidth, cHeight, cInsured, cInsuredAmount,
        cScope, cMethod, cFee, cSize, cCodFee, cColCount
    };
    static const char16_t *const colNames[cColCount] = {
        u"交寄日期", u"客戶編號", u"客戶名稱", u"郵遞區號", u"地址", u"內裝物品Memo", u"件數編號", u"國名", u"備註",
        u"銷貨單編號", u"電話", u"手機", u"代收貨價", u"希望到達時間", u"使用單位編號", u"原寄局郵務局號", u"批號",
        u"郵件種類大", u"重量", u"長", u"寬", u"高", u"是否保價", u"保價金額", u"運送範圍", u"資費計算方式", u"資費",
        u"尺寸大小", u"代收服務費"};
    QVector<FieldDef> columns;
    QVector<QVariant> base;
    int colOf[cColCount];
    for (int c = 0; c < cColCount; ++c)
        colOf[c] = -1;
    for (const FieldDef &f : postings.fields()) {
        if (f.calculated || f.name.compare(QStringLiteral("Rec"), Qt::CaseInsensitive) == 0)
            continue;
        int which = -1;
        for (int c = 0; c < cColCount && which < 0; ++c)
            if (f.name == QString::fromUtf16(colNames[c]))
                which = c;
        const QVariant def = defaults.value(f.name);
        if (which < 0 && def.isNull())
            continue;
        if (which >= 0)
            colOf[which] = int(columns.size());
        bool ok = true;
        columns << f;
        base << toStored(fieldvalue::convert(f.type, f.size, def, &ok));
    }
    QStringList names, marks;
    for (const FieldDef &f : columns) {
        names << u'"' + f.name + u'"';
        marks << QStringLiteral("?");
    }

    // import-row fields by position
    const auto rowField = [&rows](const char16_t *name) { return rows.fieldIndex(QString::fromUtf16(name)); };
    const int fRec = rowField(u"Rec"), fName = rowField(u"收件人名稱"), fAddress = rowField(u"地址"),
              fZip = rowField(u"郵遞區號"), fPhone = rowField(u"電話"), fMobile = rowField(u"手機"),
              fContents = rowField(u"內裝物品"), fRemark = rowField(u"備註"), fCustomer = rowField(u"收件人編號"),
              fCod = rowField(u"代收金額"), fOrder = rowField(u"訂單編號"), fPieces = rowField(u"件數"),
              fCountry = rowField(u"國名"), fSender = rowField(u"寄件人編號"), fDate = rowField(u"交寄日期"),
              fArrival = rowField(u"希望到達時間"), fLength = rowField(u"長"), fWidth = rowField(u"寬"),
              fHeight = rowField(u"高"), fInsured = rowField(u"保價金額"), fItem = rowField(u"品名"),
              fWeight = rowField(u"淨重"), fQuantity = rowField(u"數量"), fValue = rowField(u"申報價值"),
              fOrigin = rowField(u"原產地");

    // tariff bands repeat: each one looked up once
    QHash<QString, int> tariffCache;
    const Database &db = m_dm.db();
    const TariffFn tariff = [&db, &tariffCache](int kind, int one, int two, double x) {
        const QString key = QStringLiteral("%1|%2|%3|%4").arg(kind).arg(one).arg(two).arg(x, 0, 'g', 17);
        const auto it = tariffCache.constFind(key);
        if (it != tariffCache.constEnd())
            return *it;
        const int fee = lookUpTariff(db, kind, one, two, x);
        tariffCache.insert(key, fee);
        return fee;
    };

    const bool contentsRows = k >= 7 && k <= 10;
    const int subClass = defaults.value(QStringLiteral("郵件種類小")).toInt();
    const int grade = defaults.value(QStringLiteral("尺寸大小級")).toInt();
    const int total = rows.recordCount();
    const QVariant senderOfficeValue = senderOffice.isEmpty() ? QVariant() : QVariant(senderOffice);
    int postingsWritten = 0, contentsWritten = 0, rowsSaved = 0;
    QVector<RowIssue> notes;

    try {
        m_prompt.progressStart(QStringLiteral("儲存交寄資料"), total);
        db.transaction([&] {
            // SQLite: one prepared statement bound directly, the fastest way.
            // PostgreSQL: through the database's dialect and its cache of
            // prepared statements, which give names and values the server's form.
            const bool pg = db.isPostgres();
            const QString insertSql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                          .arg(kPostings, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
            const QString contentsSql = QStringLiteral("INSERT INTO \"內裝物品明細\" (MRec, 名稱, 數量, 重量, 價值, 原產國) "
                                                       "VALUES (?, ?, ?, ?, ?, ?)");
            QSqlQuery insert(db.handle());
            if (!pg && !insert.prepare(insertSql))
                throw DbError(QStringLiteral("資料庫指令錯誤"), insert.lastError().text(), db.path());
            QSqlQuery contents(db.handle());
            if (!pg && contentsRows && !contents.prepare(contentsSql))
                throw DbError(QStringLiteral("資料庫指令錯誤"), contents.lastError().text(), db.path());
            const auto run = [&db](const QString &sql, const QVector<QVariant> &bound) {
                Params values;
                for (const QVariant &b : bound)
                    values.emplace_back(QString(), b);
                db.exec(sql, values);
            };

            QVector<QVariant> v, last(columns.size());
            QVector<bool> bound(columns.size(), false);
            for (int i = 0; i < total; ++i) {
                if (i % 200 == 0 && !m_prompt.progressStep(i, QStringLiteral("儲存筆數：%1 / %2").arg(i).arg(total)))
                    throw Stopped();
                const auto at = [&rows, i](int field) { return rows.valueAt(i, field); };
                const auto textAt = [&at](int field) { return at(field).toString(); };
                const int line = lineOf(at(fRec).toLongLong());
                const QString name = textAt(fName);
                const auto note = [&](const QString &why) { notes.push_back({line, name, why}); };

                // 1. delivery scope: never carried over from another row
                int scope = -1;
                if (senderFound) {
                    if (senderDistrict->island) {
                        scope = 2;
                    } else if (const auto d = area.constFind(textAt(fZip).left(3)); d != area.constEnd()) {
                        scope = d->island ? 2 : (d->cityId != senderDistrict->cityId ? 1 : 0);
                    }
                }
                // 2. pieces
                const QString piecesText = textAt(fPieces).trimmed();
                bool whole = false;
                const int pieces = piecesText.isEmpty() ? 1 : piecesText.toInt(&whole);
                const int count = piecesText.isEmpty() ? 1 : (whole ? std::max(0, pieces) : 1);
                if (whole && pieces <= 0)
                    note(QStringLiteral("件數為 %1，沒有建立郵件").arg(piecesText));

                const QVariant weightValue = at(fWeight);
                const double w = weightValue.isNull() ? 0 : weightValue.toDouble();
                const double sizeSum = at(fLength).toDouble() + at(fWidth).toDouble() + at(fHeight).toDouble();
                const double cod = at(fCod).toDouble();

                // what every piece of the row shares
                v = base;
                const auto set = [&](int col, const QVariant &value) {
                    const int c = colOf[col];
                    if (c < 0)
                        return;
                    bool ok = true;
                    v[c] = toStored(fieldvalue::convert(columns[c].type, columns[c].size, value, &ok));
                };
                const auto copy = [&](int col, int field) {
                    const QVariant value = at(field);
                    if (!value.isNull() && !(value.typeId() == QMetaType::QString && value.toString().isEmpty()))
                        set(col, value);
                };
                const QVariant date = at(fDate);
                set(cDate, date.isNull() ? QVariant(m_dm.PostingDate) : date);
                copy(cCustomerNo, fCustomer);
                copy(cName, fName);
                copy(cZip, fZip);
                copy(cAddress, fAddress);
                copy(cContents, fContents);
                if (count <= 1 && !whole && !piecesText.isEmpty())
                    set(cPieces, piecesText);
                copy(cCountry, fCountry);
                copy(cRemark, fRemark);
                copy(cOrder, fOrder);
                copy(cPhone, fPhone);
                copy(cMobile, fMobile);
                copy(cCod, fCod);
                copy(cArrival, fArrival);
                const QString rowSender = textAt(fSender);
                set(cSender, rowSender.isEmpty() ? QVariant(m_target.senderNo) : QVariant(rowSender));
                set(cOffice, senderOfficeValue);
                set(cBatch, 0);
                set(cClass, k);
                // the weight as read: 0.5 kg stays 0.5
                if (!weightValue.isNull())
                    set(cWeight, w);
                copy(cLength, fLength);
                copy(cWidth, fWidth);
                copy(cHeight, fHeight);
                if (at(fInsured).toDouble() > 0) {
                    set(cInsured, true);
                    set(cInsuredAmount, at(fInsured));
                }
                set(cScope, scope);
                // The contents row holds 20 characters of a text: said, never cut unseen.
                if (contentsRows)
                    for (const auto &[field, title] : {std::pair{fItem, QStringLiteral("品名")}, std::pair{fOrigin, QStringLiteral("原產地")}}) {
                        const QString t = at(field).toString();
                        if (t.size() > kContentsTextLimit)
                            note(QStringLiteral("%1超過 %2 個字，只存入「%3」").arg(title).arg(kContentsTextLimit).arg(t.left(kContentsTextLimit)));
                    }

                // 4. postage by the rules of the workspace
                if (k <= 6) {
                    const int byWeight = k >= 3 ? 0 : 1; // letters and small packets: 0 重量
                    std::optional<FeeResult> fee;
                    int method = -1;
                    if (w > 0) {
                        method = byWeight;
                        fee = postageFor(tariff, k, {subClass, method, scope, grade}, w);
                    } else if (sizeSum > 0 && (k == 0 || (k == 2 && subClass == 3))) {
                        method = 2;
                        fee = postageFor(tariff, k, {subClass, method, scope, grade}, sizeSum);
                    }
                    if (fee) {
                        set(cMethod, method);
                        if (fee->apply) {
                            set(cFee, fee->fee);
                            if (fee->size)
                                set(cSize, *fee->size);
                        }
                        if (!fee->message.isEmpty())
                            note(fee->message);
                        else if (fee->apply && fee->fee == 0 && scope >= 0)
                            note(QStringLiteral("找不到符合的資費，資費為 0"));
                    }
                }
                if (cod > 0) {
                    const FeeResult service = codServiceFee(tariff, k, cod);
                    set(cCodFee, service.fee);
                    if (!service.message.isEmpty())
                        note(service.message);
                }

                for (int p = 1; p <= count; ++p) {
                    if (count > 1)
                        set(cPieces, QStringLiteral("%1/%2").arg(p).arg(count));
                    // a bound value stays for the next insert: only what changed is bound again
                    for (int c = 0; c < columns.size(); ++c)
                        if (!bound[c] || v[c] != last[c]) {
                            insert.bindValue(c, v[c]);
                            last[c] = v[c];
                            bound[c] = true;
                        }
                    if (pg)
                        run(insertSql, last); // every column as bound just now
                    else if (!insert.exec())
                        throw DbError(QStringLiteral("資料庫執行錯誤"), insert.lastError().text(), db.path());
                    ++postingsWritten;
                    if (contentsRows) {
                        const auto text20 = [&at](int f) {
                            const QString t = at(f).toString();
                            return t.isEmpty() ? QVariant() : QVariant(t.left(kContentsTextLimit));
                        };
                        const auto number = [&at](int f) {
                            const QVariant x = at(f);
                            return x.isNull() ? QVariant() : QVariant(qint64(std::llround(x.toDouble())));
                        };
                        const QVector<QVariant> item{pg ? QVariant(db.lastInsertId()) : insert.lastInsertId(),
                                                     text20(fItem),
                                                     number(fQuantity),
                                                     weightValue.isNull() ? QVariant() : QVariant(w),
                                                     number(fValue),
                                                     text20(fOrigin)};
                        for (int c = 0; !pg && c < item.size(); ++c)
                            contents.bindValue(c, item[c]);
                        if (pg)
                            run(contentsSql, item);
                        else if (!contents.exec())
                            throw DbError(QStringLiteral("資料庫執行錯誤"), contents.lastError().text(), db.path());
                        ++contentsWritten;
                    }
                }
                ++rowsSaved;
            }
        });
    } catch (const Stopped &) {
        m_prompt.progressFinish();
        return fail(QStringLiteral("已停止儲存，沒有任何資料寫入"), false);
    } catch (const std::exception &e) {
        m_prompt.progressFinish();
        const QString detail = dynamic_cast<const DbError *>(&e) ? static_cast<const DbError &>(e).message()
                                                                  : QString::fromUtf8(e.what());
        return fail(QStringLiteral("資料儲存發生錯誤!\n%1").arg(detail));
    }
    m_prompt.progressFinish();

    // 5. written. The day's list is read again by whoever shows it (the
    // workspace); reading 50,000 postings back would double the wait here.
    m_saved = true;
    result.saved = true;
    result.rows = rowsSaved;
    result.postings = postingsWritten;
    result.contents = contentsWritten;
    result.notes += notes;
    // The closing word counts what of the file did not become postings, and why.
    QString done = QStringLiteral("資料已正確儲存!");
    if (const QVector<RowIssue> dropped = droppedRows(); !dropped.isEmpty()) {
        done += QStringLiteral("\n已匯入 %1 筆，共 %2 件郵件；未匯入 %3 筆：").arg(rowsSaved).arg(postingsWritten).arg(dropped.size());
        constexpr int listed = 15;
        for (int i = 0; i < dropped.size() && i < listed; ++i)
            done += u'\n' + issueLine(dropped[i]);
        if (dropped.size() > listed)
            done += QStringLiteral("\n…另有 %1 筆").arg(dropped.size() - listed);
    }
    m_prompt.info(done);
    return result;
}

} // namespace veldrin::import
