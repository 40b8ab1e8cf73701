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
        dm.ApplyFilter(classes, QStringLiteral("序號 = %1").arg(mailClassIndex));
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
    if (!rows.isOpen() || rows.isEmpty())
        return fail(QStringLiteral("沒有可儲存的資料"));
    if (m_dm.EditRight == 0)
        return fail(QStringLiteral("查詢模式不能匯入資料"));
    if (rows.isEditing())
        rows.post();

    // 1–2. every code must be right first
    setFilter(0);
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

    // the insert: every stored column of the postings but the key
    QVector<FieldDef> columns;
    for (const FieldDef &f : postings.fields())
        if (!f.calculated && f.name.compare(QStringLiteral("Rec"), Qt::CaseInsensitive) != 0)
            columns << f;
    QHash<QString, int> at;
    QStringList names, marks;
    for (int i = 0; i < columns.size(); ++i) {
        at.insert(columns[i].name, i);
        names << u'"' + columns[i].name + u'"';
        marks << QStringLiteral("?");
    }
    QVector<QVariant> base(columns.size());
    for (int i = 0; i < columns.size(); ++i)
        base[i] = defaults.value(columns[i].name);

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
    int postingsWritten = 0, contentsWritten = 0, rowsSaved = 0;
    QVector<RowIssue> notes;

    try {
        m_prompt.progressStart(QStringLiteral("儲存交寄資料"), total);
        db.transaction([&] {
            QSqlQuery insert(db.handle());
            if (!insert.prepare(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                    .arg(kPostings, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
                throw DbError(QStringLiteral("資料庫指令錯誤"), insert.lastError().text(), db.path());
            QSqlQuery contents(db.handle());
            if (contentsRows
                && !contents.prepare(QStringLiteral("INSERT INTO \"內裝物品明細\" (MRec, 名稱, 數量, 重量, 價值, 原產國) "
                                                    "VALUES (?, ?, ?, ?, ?, ?)")))
                throw DbError(QStringLiteral("資料庫指令錯誤"), contents.lastError().text(), db.path());

            int i = 0;
            rows.forEachRow([&](const Record &row) {
                if (i % 200 == 0 && !m_prompt.progressStep(i, QStringLiteral("儲存筆數：%1 / %2").arg(i).arg(total)))
                    throw Stopped();
                ++i;
                const int line = lineOf(row.value(QStringLiteral("Rec")).toLongLong());
                const QString name = row.text(QStringLiteral("收件人名稱"));
                const auto note = [&](const QString &why) { notes.push_back({line, name, why}); };

                // 1. delivery scope: never carried over from another row
                int scope = -1;
                if (senderFound) {
                    if (senderDistrict->island) {
                        scope = 2;
                    } else if (const auto d = area.constFind(row.text(QStringLiteral("郵遞區號")).left(3)); d != area.constEnd()) {
                        scope = d->island ? 2 : (d->cityId != senderDistrict->cityId ? 1 : 0);
                    }
                }
                // 2. pieces
                const QString piecesText = row.text(QStringLiteral("件數")).trimmed();
                bool whole = false;
                const int pieces = piecesText.isEmpty() ? 1 : piecesText.toInt(&whole);
                const int count = piecesText.isEmpty() ? 1 : (whole ? std::max(0, pieces) : 1);
                if (whole && pieces <= 0)
                    note(QStringLiteral("件數為 %1，沒有建立郵件").arg(piecesText));

                const QVariant weightValue = row.value(QStringLiteral("淨重"));
                const double w = weightValue.isNull() ? 0 : weightValue.toDouble();
                double sizeSum = 0;
                for (const QString &d : {QStringLiteral("長"), QStringLiteral("寬"), QStringLiteral("高")})
                    sizeSum += row.value(d).toDouble();

                for (int p = 1; p <= count; ++p) {
                    QVector<QVariant> v = base;
                    const auto set = [&](const QString &field, const QVariant &value) {
                        const auto it = at.constFind(field);
                        if (it != at.constEnd())
                            v[*it] = value;
                    };
                    const auto copy = [&](const QString &to, const QString &from) {
                        const QVariant value = row.value(from);
                        if (!value.isNull() && !(value.typeId() == QMetaType::QString && value.toString().isEmpty()))
                            set(to, value);
                    };
                    const QVariant date = row.value(QStringLiteral("交寄日期"));
                    set(QStringLiteral("交寄日期"), date.isNull() ? QVariant(m_dm.PostingDate) : date);
                    copy(QStringLiteral("客戶編號"), QStringLiteral("收件人編號"));
                    copy(QStringLiteral("客戶名稱"), QStringLiteral("收件人名稱"));
                    copy(QStringLiteral("郵遞區號"), QStringLiteral("郵遞區號"));
                    copy(QStringLiteral("地址"), QStringLiteral("地址"));
                    copy(QStringLiteral("內裝物品Memo"), QStringLiteral("內裝物品"));
                    if (count > 1)
                        set(QStringLiteral("件數編號"), QStringLiteral("%1/%2").arg(p).arg(count));
                    else if (!whole && !piecesText.isEmpty())
                        set(QStringLiteral("件數編號"), piecesText);
                    copy(QStringLiteral("國名"), QStringLiteral("國名"));
                    copy(QStringLiteral("備註"), QStringLiteral("備註"));
                    copy(QStringLiteral("銷貨單編號"), QStringLiteral("訂單編號"));
                    copy(QStringLiteral("電話"), QStringLiteral("電話"));
                    copy(QStringLiteral("手機"), QStringLiteral("手機"));
                    copy(QStringLiteral("代收貨價"), QStringLiteral("代收金額"));
                    copy(QStringLiteral("希望到達時間"), QStringLiteral("希望到達時間"));
                    set(QStringLiteral("使用單位編號"), row.text(QStringLiteral("寄件人編號")).isEmpty()
                                                          ? QVariant(m_target.senderNo)
                                                          : row.value(QStringLiteral("寄件人編號")));
                    set(QStringLiteral("原寄局郵務局號"), senderOffice.isEmpty() ? QVariant() : QVariant(senderOffice));
                    set(QStringLiteral("批號"), 0);
                    set(QStringLiteral("郵件種類大"), k);
                    // the weight as read: 0.5 kg stays 0.5
                    if (!weightValue.isNull())
                        set(QStringLiteral("重量"), w);
                    for (const QString &d : {QStringLiteral("長"), QStringLiteral("寬"), QStringLiteral("高")})
                        copy(d, d);
                    const double insured = row.value(QStringLiteral("保價金額")).toDouble();
                    if (insured > 0) {
                        set(QStringLiteral("是否保價"), true);
                        set(QStringLiteral("保價金額"), row.value(QStringLiteral("保價金額")));
                    }
                    set(QStringLiteral("運送範圍"), scope);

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
                            set(QStringLiteral("資費計算方式"), method);
                            if (fee->apply) {
                                set(QStringLiteral("資費"), fee->fee);
                                if (fee->size)
                                    set(QStringLiteral("尺寸大小"), *fee->size);
                            }
                            if (p == 1 && !fee->message.isEmpty())
                                note(fee->message);
                            else if (p == 1 && fee->apply && fee->fee == 0 && scope >= 0)
                                note(QStringLiteral("找不到符合的資費，資費為 0"));
                        }
                    }
                    const double cod = row.value(QStringLiteral("代收金額")).toDouble();
                    if (cod > 0) {
                        const FeeResult service = codServiceFee(tariff, k, cod);
                        set(QStringLiteral("代收服務費"), service.fee);
                        if (p == 1 && !service.message.isEmpty())
                            note(service.message);
                    }

                    for (int c = 0; c < columns.size(); ++c) {
                        bool ok = true;
                        const QVariant stored = fieldvalue::convert(columns[c].type, columns[c].size, v[c], &ok);
                        insert.bindValue(c, toStored(stored));
                    }
                    if (!insert.exec())
                        throw DbError(QStringLiteral("資料庫執行錯誤"), insert.lastError().text(), db.path());
                    ++postingsWritten;
                    if (contentsRows) {
                        const qint64 key = insert.lastInsertId().toLongLong();
                        const auto text20 = [&row](const QString &f) {
                            const QString t = row.text(f);
                            return t.isEmpty() ? QVariant() : QVariant(t.left(20));
                        };
                        const auto number = [&row](const QString &f) {
                            const QVariant x = row.value(f);
                            return x.isNull() ? QVariant() : QVariant(qint64(std::llround(x.toDouble())));
                        };
                        contents.bindValue(0, key);
                        contents.bindValue(1, text20(QStringLiteral("品名")));
                        contents.bindValue(2, number(QStringLiteral("數量")));
                        contents.bindValue(3, weightValue.isNull() ? QVariant() : QVariant(w));
                        contents.bindValue(4, number(QStringLiteral("申報價值")));
                        contents.bindValue(5, text20(QStringLiteral("原產地")));
                        if (!contents.exec())
                            throw DbError(QStringLiteral("資料庫執行錯誤"), contents.lastError().text(), db.path());
                        ++contentsWritten;
                    }
                }
                ++rowsSaved;
            });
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

    // 5. written: the day's list shows them
    m_saved = true;
    result.saved = true;
    result.rows = rowsSaved;
    result.postings = postingsWritten;
    result.contents = contentsWritten;
    result.notes += notes;
    try {
        m_dm.LoadPostings(0);
    } catch (const std::exception &) {
        // stored; the list is read again when the workspace opens
    }
    m_prompt.info(QStringLiteral("資料已正確儲存!"));
    return result;
}

} // namespace veldrin::import
