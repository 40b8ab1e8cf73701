#include "support/test_main.h"

#include "core/common/csv.h"

#include "core/common/resources.h"
#include "core/print/engine/paper.h"
#include "core/data/stored_layouts.h"
#include "core/print/engine/tdp.h"
#include "print_fixtures.h"

#include <QDir>
#include <QLineF>
#include <QRectF>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

using namespace veldrin;
using namespace veldrin::print;
using namespace veldrin::print::testing;

namespace {
// Every row of the four layout tables as text, for before/after comparisons.
QStringList dump(const Database &db)
{
    QStringList out;
    for (const char *t : {"x_ReportBorder", "x_ReportString", "x_ReportLine"}) {
        QSqlQuery q = db.query(QStringLiteral("select * from %1 order by 1").arg(QString::fromLatin1(t)));
        const int n = q.record().count();
        while (q.next()) {
            QStringList row{QString::fromLatin1(t)};
            for (int i = 0; i < n; ++i)
                row << q.value(i).toString();
            out << row.join(u'|');
        }
    }
    return out;
}

QString name(const Database &db, int cls)
{
    return db.scalar(QStringLiteral("select 報表名稱 from x_ReportBorder where Class = :c"), {{QStringLiteral("c"), cls}}).toString();
}
} // namespace

class TestStoredLayouts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyPrintedClassHasAPaper_data()
    {
        QTest::addColumn<int>("cls");
        for (int c : {2, 3, 5, 7, 8, 9, 10, 12, 22, 23, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 41, 42, 43, 44, 45, 46, 47})
            QTest::addRow("%d", c) << c;
    }
    void everyPrintedClassHasAPaper()
    {
        QFETCH(int, cls);
        Database db = createLayoutDatabase();
        QSqlQuery q = db.query(QStringLiteral("select 紙張大小, 左界, 上界 from x_ReportBorder where Class = :c"), {{QStringLiteral("c"), cls}});
        QVERIFY(q.next());
        const QString paper = q.value(0).toString();
        const QStringList known = {"A4", "B4", "託運單", "國際包裹", "兩岸速遞", "國際快捷", "兩岸小包", "國際e小包", "A3", "B5",
                                   "A5", "中二刀", "LETTER", "點陣132", "A5=>b5", "A5=>A4", "熱感應", "15K"};
        QVERIFY2(known.contains(paper), qPrintable(paper));
        QVERIFY(paper.size() <= 6);
        QVERIFY(name(db, cls).size() <= 40);
    }

    void deliveredLayoutsAreConsistent()
    {
        Database db = createLayoutDatabase();
        // Every layout file belongs to a report class, item codes are unique
        // within a class, and every stored row lies on its class's paper.
        const QStringList files = QDir(QStringLiteral(":/data/layouts")).entryList(QDir::Files);
        QVERIFY(files.contains(QStringLiteral("class_41_strings.csv")));
        static const QRegularExpression re(QStringLiteral("^class_(\\d+)_(strings|lines)\\.csv$"));
        for (const QString &f : files) {
            const auto m = re.match(f);
            if (!m.hasMatch())
                continue;
            const int cls = m.captured(1).toInt();
            QVERIFY2(!name(db, cls).isNull() || cls == 42, qPrintable(f));
            const QString table = m.captured(2) == QLatin1String("strings") ? QStringLiteral("x_ReportString") : QStringLiteral("x_ReportLine");
            const int rows = int(parseCsvUtf8(dataFile(QStringLiteral("layouts/") + f)).size()) - 1;
            QCOMPARE(db.scalar(QStringLiteral("select count(*) from %1 where Class = :c").arg(table), {{QStringLiteral("c"), cls}}).toInt(), rows);
            QCOMPARE(db.scalar(QStringLiteral("select count(distinct 序號) from %1 where Class = :c").arg(table), {{QStringLiteral("c"), cls}}).toInt(), rows);
            const QString paperKey = db.scalar(QStringLiteral("select 紙張大小 from x_ReportBorder where Class = :c"), {{QStringLiteral("c"), cls}}).toString();
            const PaperChoice pc = paperForKeyword(paperKey, cls);
            const QSizeF in = (pc.change ? pc.paper : standardPaper(9)).sizeInches();
            const QString maxX = table == QLatin1String("x_ReportString") ? QStringLiteral("max(橫向座標)") : QStringLiteral("max(max(StartX), max(EndX))");
            const QString maxY = table == QLatin1String("x_ReportString") ? QStringLiteral("max(縱向座標)") : QStringLiteral("max(max(StartY), max(EndY))");
            QVERIFY2(db.scalar(QStringLiteral("select %1 from %2 where Class = :c").arg(maxX, table), {{QStringLiteral("c"), cls}}).toDouble() < in.width(), qPrintable(f));
            QVERIFY2(db.scalar(QStringLiteral("select %1 from %2 where Class = :c").arg(maxY, table), {{QStringLiteral("c"), cls}}).toDouble() < in.height(), qPrintable(f));
        }
    }

    // Pre-printed cash-on-delivery and customs forms carry their own print:
    // a stored row would print over it on every form. The blank-paper
    // detail form carries the frames of both sections and the payment part;
    // the label sheets on blank stock carry boxes in every label.
    void preprintedFormsCarryNothing()
    {
        Database db = createLayoutDatabase();
        const auto rows = [&](const QString &table, int cls, const QString &where = QStringLiteral("1")) {
            return db.scalar(QStringLiteral("select count(*) from %1 where Class = :c and %2").arg(table, where), {{QStringLiteral("c"), cls}}).toInt();
        };
        for (int cls : {25, 26, 27, 28, 29, 30, 43}) {
            QCOMPARE(rows(QStringLiteral("x_ReportString"), cls), 0);
            QCOMPARE(rows(QStringLiteral("x_ReportLine"), cls), 0);
        }
        const double a4 = 2100 / 254.0;
        const struct {
            int cls;
            std::vector<QRectF> labels;
        } sheets[] = {
            {31, {{0, 0, 9.5, 11 / 3.0}, {0, 11 / 3.0, 9.5, 11 / 3.0}, {0, 22 / 3.0, 9.5, 11 / 3.0}}},
            {44, {{a4 - 4.1, 0, 4.1, 3.88}, {a4 - 4.1, 3.88, 4.1, 3.88}, {a4 - 4.1, 7.76, 4.1, 3.88},
                  {a4 - 8.2, 0, 4.1, 3.88}, {a4 - 8.2, 3.88, 4.1, 3.88}, {a4 - 8.2, 7.76, 4.1, 3.88}}},
            {45, {{a4 - 4.08, 0, 4.08, 5.885}, {a4 - 4.08, 5.885, 4.08, 5.885}, {a4 - 8.16, 0, 4.08, 5.885},
                  {a4 - 8.16, 5.885, 4.08, 5.885}}},
        };
        for (const auto &sheet : sheets)
            for (const QRectF &label : sheet.labels)
                QVERIFY2(rows(QStringLiteral("x_ReportLine"), sheet.cls,
                              QStringLiteral("min(StartX, EndX) >= %1 and max(StartX, EndX) <= %2 and min(StartY, EndY) >= %3 "
                                             "and max(StartY, EndY) <= %4")
                                  .arg(label.left() - 0.01)
                                  .arg(label.right() + 0.01)
                                  .arg(label.top() - 0.01)
                                  .arg(label.bottom() + 0.01))
                             >= 4,
                         qPrintable(QStringLiteral("class %1, label at %2, %3").arg(sheet.cls).arg(label.left()).arg(label.top())));
        QVERIFY(rows(QStringLiteral("x_ReportLine"), 7, QStringLiteral("max(StartY, EndY) < 3.32")) > 0);
        QVERIFY(rows(QStringLiteral("x_ReportLine"), 7, QStringLiteral("min(StartY, EndY) between 3.32 and 6.64")) > 0);
        QVERIFY(rows(QStringLiteral("x_ReportLine"), 7, QStringLiteral("min(StartY, EndY) > 7")) > 0);
        QVERIFY(rows(QStringLiteral("x_ReportString"), 7, QStringLiteral("字串 = '代收貨款郵件詳情單'")) == 2);
    }

    // The blank-paper detail form: the tear line above the 收據 runs between
    // the payment frame and the receipt's own box, crossing no rule, and the
    // 收據 box has its top border.
    void tearLineBetweenThePaymentBoxes()
    {
        Database db = createLayoutDatabase();
        struct Segment {
            QLineF l;
            int style;
        };
        std::vector<Segment> segments;
        for (const LineItem &l : readLayoutLines(db, 7)) {
            const int n = qMax(1, l.repeat);
            for (int i = 0; i < n; ++i) {
                const bool down = l.x1 != l.x2;
                const double dx = down ? 0 : i * l.gap, dy = down ? i * l.gap : 0;
                segments.push_back({QLineF(l.x1 + dx, l.y1 + dy, l.x2 + dx, l.y2 + dy), l.style});
            }
        }
        const StringItem *receipt = nullptr;
        const std::vector<StringItem> strings = readLayoutStrings(db, 7);
        for (const StringItem &t : strings)
            if (t.text == QStringLiteral("收據"))
                receipt = &t;
        QVERIFY(receipt);
        std::vector<double> tears;
        for (const Segment &s : segments)
            if (s.style == 1 && s.l.dy() == 0 && s.l.dx() > 7 && s.l.y1() > 7.3)
                tears.push_back(s.l.y1());
        QCOMPARE(tears.size(), size_t(1));
        const double tear = tears.front();
        QVERIFY(tear < receipt->y);
        bool top = false;
        for (const Segment &s : segments) {
            if (s.style != 0)
                continue;
            const double y1 = qMin(s.l.y1(), s.l.y2()), y2 = qMax(s.l.y1(), s.l.y2());
            QVERIFY2(!(s.l.dx() == 0 && y1 < tear && y2 > tear),
                     qPrintable(QStringLiteral("a rule at x %1 from %2 to %3 crosses the tear line").arg(s.l.x1()).arg(y1).arg(y2)));
            top = top || (s.l.dy() == 0 && s.l.y1() > tear && s.l.y1() < receipt->y && qMin(s.l.x1(), s.l.x2()) <= receipt->x
                          && qMax(s.l.x1(), s.l.x2()) > 7.5);
        }
        QVERIFY2(top, "the 收據 box has no top border");
    }

    void seedingTwiceAddsNothing()
    {
        Database db = createLayoutDatabase();
        const QStringList before = dump(db);
        seedLayouts(db);
        QCOMPARE(dump(db), before);
    }

    // On a database as delivered the upgrade finds nothing to do: the
    // corrections carry the values of the delivered rows.
    void upgradeOfAFreshDatabaseChangesNothing()
    {
        Database db = createLayoutDatabase();
        const QStringList before = dump(db);
        upgradeLayouts(db);
        QCOMPARE(dump(db), before);
        QVERIFY(db.scalar(QStringLiteral("select count(*) from x_ReportLine where Class = 32 and 序號 in ('B007','C006','D007','E006')")).toInt() == 4);
    }

    void upgradeOfAnOlderDatabase()
    {
        Database db = createLayoutDatabase();
        // An older database: without the class-32 lines, with the old wording,
        // unnamed new classes, class 46 missing, corrected rows still wrong.
        db.exec(QStringLiteral("delete from x_ReportLine where Class = 32 and 序號 in ('B007','C006','D007','E006')"));
        db.exec(QStringLiteral("insert into x_ReportString (Class, 序號, 字串) values (5, 'Q001', '代收貨價金額'), (7, 'Q002', '代收貨價'), "
                               "(11, 'Q003', '代收貨價 代收貨價'), (8, 'Q004', '代收貨價')"));
        db.exec(QStringLiteral("update x_ReportBorder set 報表名稱 = '空白紙-代收貨價' where Class = 5"));
        db.exec(QStringLiteral("update x_ReportBorder set 報表名稱 = '舊名' where Class = 28"));
        db.exec(QStringLiteral("update x_ReportBorder set 報表名稱 = null, 左界 = 0.3 where Class in (43, 45)"));
        db.exec(QStringLiteral("update x_ReportBorder set 報表名稱 = '自訂名稱', 左界 = 0.3 where Class = 44"));
        db.exec(QStringLiteral("update x_ReportBorder set 報表名稱 = '舊執據', 紙張大小 = 'B4', 上界 = 0.5 where Class = 42"));
        db.exec(QStringLiteral("delete from x_ReportBorder where Class = 46"));
        const QVector<QStringList> corrections = parseCsvUtf8(dataFile(QStringLiteral("layouts/upgrade_corrections.csv")));
        QVERIFY(corrections.size() > 1);
        const QStringList c = corrections[1]; // 表,Class,序號,Rec,欄位,值
        db.exec(QStringLiteral("update %1 set %2 = 99 where Class = :c and 序號 = :s").arg(c[0], c[4]),
                {{QStringLiteral("c"), c[1].toInt()}, {QStringLiteral("s"), c[2]}});

        upgradeLayouts(db);
        const QStringList once = dump(db);
        upgradeLayouts(db);
        QCOMPARE(dump(db), once); // idempotent

        QSqlQuery q = db.query(QStringLiteral("select 序號, StartX, StartY, EndX, EndY, 線條大小, 線條型態, 行數, 間隙 from x_ReportLine "
                                              "where Class = 32 and 序號 in ('B007','C006','D007','E006') order by Rec"));
        QStringList lines;
        while (q.next()) {
            QStringList v;
            for (int i = 0; i < 9; ++i)
                v << q.value(i).toString();
            lines << v.join(u',');
        }
        QCOMPARE(lines, (QStringList{"B007,5.5,1,5.65,1,1,0,2,0.15", "C006,5.5,1,5.5,1.15,1,0,2,0.15",
                                     "D007,1.13,7.4,1.25,7.4,1,0,2,0.12", "E006,1.13,7.4,1.13,7.52,1,0,2,0.12"}));

        auto text = [&](const char *seq) {
            return db.scalar(QStringLiteral("select 字串 from x_ReportString where 序號 = :s"), {{QStringLiteral("s"), QString::fromLatin1(seq)}}).toString();
        };
        QCOMPARE(text("Q001"), QStringLiteral("代收貨款金額"));
        QCOMPARE(text("Q002"), QStringLiteral("代收貨款"));
        QCOMPARE(text("Q003"), QStringLiteral("代收貨款 代收貨款"));
        QCOMPARE(text("Q004"), QStringLiteral("代收貨價")); // other classes keep their texts
        QCOMPARE(name(db, 5), QStringLiteral("空白紙-代收貨款"));
        QCOMPARE(name(db, 28), QStringLiteral("套印-代收貨款郵件詳情單(98-00-13-12)"));
        QCOMPARE(name(db, 43), QStringLiteral("國際e小包"));
        QCOMPARE(name(db, 45), QStringLiteral("新式自黏貼紙_2x2"));
        QCOMPARE(name(db, 44), QStringLiteral("自訂名稱")); // a given name stays, and so do its margins
        QCOMPARE(db.scalar(QStringLiteral("select 左界 from x_ReportBorder where Class = 44")).toDouble(), 0.3);
        QCOMPARE(db.scalar(QStringLiteral("select 左界 from x_ReportBorder where Class = 45")).toDouble(), 0.0);
        QCOMPARE(name(db, 42), QString());
        QCOMPARE(db.scalar(QStringLiteral("select 紙張大小 || ',' || 上界 from x_ReportBorder where Class = 42")).toString(), QStringLiteral("A4,0.0"));
        QCOMPARE(name(db, 46), QStringLiteral("標準直式信封(105*222)"));
        QCOMPARE(db.scalar(QStringLiteral("select 紙張大小 from x_ReportBorder where Class = 46")).toString(), QStringLiteral("15K"));
        const QVariant corrected = db.scalar(QStringLiteral("select %1 from %2 where Class = :c and 序號 = :s").arg(c[4], c[0]),
                                             {{QStringLiteral("c"), c[1].toInt()}, {QStringLiteral("s"), c[2]}});
        QCOMPARE(corrected.toString(), c[5]);
    }
};
VELDRIN_TEST(TestStoredLayouts)

#include "test_stored_layouts.moc"
