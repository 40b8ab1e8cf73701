// Two workstations with the same day's postings open change them: a change
// made on values another workstation has changed since is refused with a
// message and the row shows what is stored; nothing of the other's change
// is lost. Both workspaces are data modules with their own connection to
// one database (two connections to one SQLite file; one server database
// under `ctest -L postgres`).
#include "support/test_main.h"
#include "workspace_fixture.h"

#include <QTest>

using namespace veldrin;
using wstest::Fixture;

namespace {

const QString kRefused = QStringLiteral("已被其他工作站修改");
const QString kGone = QStringLiteral("已被其他工作站刪除");

void pick(Fixture &f, const QString &name)
{
    QVERIFY2(f.dm->cdsPostalStory.locate(QStringLiteral("客戶名稱"), {name}), qPrintable(name));
}

// The clerk changes one value of a posting and leaves the row (which saves it).
void change(Fixture &f, const QString &name, const QString &field, const QVariant &value)
{
    pick(f, name);
    Dataset &p = f.dm->cdsPostalStory;
    p.edit();
    p.setValue(field, value);
    p.post();
}

// As text: both engines give the stored number back the same way.
QString stored(const Fixture &f, qint64 key, const QString &field)
{
    return f.dm->db()
        .scalar(QStringLiteral("select \"%1\" from 交寄郵件歷史檔 where Rec = :k").arg(field), {{QStringLiteral("k"), key}})
        .toString();
}

qint64 keyOf(Fixture &f, const QString &name)
{
    pick(f, name);
    return f.dm->cdsPostalStory.value(QStringLiteral("Rec")).toLongLong();
}

// Workstation A with two postings of the day; B opens the same day.
struct TwoWorkstations {
    Fixture a{0};
    std::unique_ptr<Fixture> b;
    qint64 wang = 0, lee = 0;

    TwoWorkstations()
    {
        Dataset &p = a.dm->cdsPostalStory;
        for (const QString &name : {QStringLiteral("王小明"), QStringLiteral("李大華")}) {
            p.append();
            p.setValue(QStringLiteral("客戶名稱"), name);
            p.setValue(QStringLiteral("重量"), 1.5);
            p.setValue(QStringLiteral("地址"), QStringLiteral("台北市中正區重慶南路一段1號"));
            p.post();
        }
        wang = keyOf(a, QStringLiteral("王小明"));
        lee = keyOf(a, QStringLiteral("李大華"));
        b = std::make_unique<Fixture>(Fixture::SameDatabaseAs{a});
    }
};

} // namespace

class TestPostingConflicts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    // Both change the same value: the later save is refused, the clerk is
    // told, the row shows the first's value; changed again on what it now
    // shows, it saves.
    void sameValueChangedByBoth_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("first");
        QTest::addColumn<QVariant>("second");
        QTest::addColumn<QString>("before");
        QTest::newRow("weight") << "重量" << QVariant(2.5) << QVariant(3.0) << "1.5";
        QTest::newRow("address") << "地址" << QVariant(QStringLiteral("台中市西區民權路1號"))
                                 << QVariant(QStringLiteral("高雄市前金區中正四路2號")) << "台北市中正區重慶南路一段1號";
    }
    void sameValueChangedByBoth()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, first);
        QFETCH(QVariant, second);
        QFETCH(QString, before);
        TwoWorkstations w;
        Fixture &b = *w.b;
        QCOMPARE(b.dm->cdsPostalStory.recordCount(), 2);

        change(w.a, QStringLiteral("王小明"), field, first);
        QVERIFY2(w.a.prompt.shown.empty(), qPrintable(w.a.prompt.lastMessage()));
        QCOMPARE(stored(w.a, w.wang, field), first.toString());

        change(b, QStringLiteral("王小明"), field, second);
        QCOMPARE(b.prompt.shown.size(), size_t(1));
        QVERIFY2(b.prompt.lastMessage().contains(kRefused), qPrintable(b.prompt.lastMessage()));
        QCOMPARE(b.prompt.shown.back().icon, Icon::Error);
        // the first's change is kept and shown; nothing is left pending
        QCOMPARE(stored(b, w.wang, field), first.toString());
        Dataset &p = b.dm->cdsPostalStory;
        QCOMPARE(p.recordCount(), 2);
        pick(b, QStringLiteral("王小明"));
        QCOMPARE(p.value(field), first);
        QVERIFY(!p.hasPendingChanges());

        change(b, QStringLiteral("王小明"), field, second);
        QCOMPARE(b.prompt.shown.size(), size_t(1));
        QCOMPARE(stored(w.a, w.wang, field), second.toString());
        QCOMPARE(stored(w.a, w.lee, field), before);
        QCOMPARE(w.a.storedPostings(), 2);
    }

    // Changes to different postings, or to different values of one posting,
    // take nothing from each other: both are saved.
    void separateChangesBothSaved_data()
    {
        QTest::addColumn<bool>("samePosting");
        QTest::newRow("other posting of the day") << false;
        QTest::newRow("other value of the posting") << true;
    }
    void separateChangesBothSaved()
    {
        QFETCH(bool, samePosting);
        TwoWorkstations w;
        Fixture &b = *w.b;
        change(w.a, QStringLiteral("王小明"), QStringLiteral("重量"), 2.5);
        const QString other = samePosting ? QStringLiteral("王小明") : QStringLiteral("李大華");
        change(b, other, QStringLiteral("地址"), QStringLiteral("台中市西區民權路1號"));
        QVERIFY2(b.prompt.shown.empty(), qPrintable(b.prompt.lastMessage()));
        QVERIFY(!b.dm->cdsPostalStory.hasPendingChanges());
        QCOMPARE(stored(w.a, w.wang, QStringLiteral("重量")), QStringLiteral("2.5"));
        QCOMPARE(stored(w.a, samePosting ? w.wang : w.lee, QStringLiteral("地址")), QStringLiteral("台中市西區民權路1號"));
        QCOMPARE(w.a.storedPostings(), 2);
    }

    // A posting the other workstation deleted: the change is refused with a
    // message, the posting leaves the list and is not stored again; the
    // other postings stay as they are and save as before.
    void postingDeletedMeanwhile()
    {
        TwoWorkstations w;
        Fixture &b = *w.b;
        Dataset &pa = w.a.dm->cdsPostalStory;
        pick(w.a, QStringLiteral("王小明"));
        pa.remove();
        QVERIFY(w.a.dm->SaveChanges(pa));
        QCOMPARE(w.a.storedPostings(), 1);

        change(b, QStringLiteral("王小明"), QStringLiteral("重量"), 3.0);
        QCOMPARE(b.prompt.shown.size(), size_t(1));
        QVERIFY2(b.prompt.lastMessage().contains(kGone), qPrintable(b.prompt.lastMessage()));
        Dataset &p = b.dm->cdsPostalStory;
        QVERIFY(!p.hasPendingChanges());
        QCOMPARE(p.recordCount(), 1);
        QCOMPARE(p.text(QStringLiteral("客戶名稱")), QStringLiteral("李大華"));
        QCOMPARE(w.a.storedPostings(), 1);

        change(b, QStringLiteral("李大華"), QStringLiteral("重量"), 4.0);
        QCOMPARE(b.prompt.shown.size(), size_t(1));
        QCOMPARE(stored(w.a, w.lee, QStringLiteral("重量")), QStringLiteral("4"));
        QCOMPARE(w.a.storedPostings(), 1);
    }
};
VELDRIN_TEST(TestPostingConflicts)

#include "test_posting_conflicts.moc"
