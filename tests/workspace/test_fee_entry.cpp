#include "support/test_main.h"
#include "workspace_fixture.h"

#include "core/workspace/fee_entry.h"
#include "core/workspace/grid_columns.h"

#include <QTest>

using namespace veldrin;
using namespace veldrin::workspace;
using wstest::Fixture;

namespace {
// One posting of the fixture's class with the given stored values.
Dataset &posting(Fixture &f, const QVariantMap &values)
{
    Dataset &p = f.dm->cdsPostalStory;
    p.append();
    p.setValue(QStringLiteral("客戶名稱"), QStringLiteral("收件人"));
    for (auto it = values.begin(); it != values.end(); ++it)
        p.setValue(it.key(), it.value());
    p.post();
    return p;
}

double fee(Fixture &f)
{
    return f.dm->cdsPostalStory.number(QStringLiteral("資費"));
}
} // namespace

class TestTypedFees : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void typing_data()
    {
        QTest::addColumn<int>("klass");
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("entry"); // weight or size
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("fee");
        QTest::addColumn<QString>("message");
        const QVariantMap byWeight{{QStringLiteral("資費計算方式"), 1}, {QStringLiteral("運送範圍"), 0}};
        const QVariantMap bySize{{QStringLiteral("資費計算方式"), 2}, {QStringLiteral("運送範圍"), 1}};
        QTest::newRow("parcel 3 kg") << 0 << byWeight << "weight" << "3" << 70.0 << "";
        QTest::newRow("parcel 12 kg") << 0 << byWeight << "weight" << "12" << 110.0 << "";
        // A refused value is taken back: the posting keeps its fee.
        QTest::newRow("parcel 20 kg refused") << 0 << byWeight << "weight" << "20" << 55.0 << "重量不能超過 20公斤!";
        QTest::newRow("parcel size 100") << 0 << bySize << "size" << "100" << 120.0 << "";
        QTest::newRow("weight typed under size pricing is only stored") << 0 << bySize << "weight" << "3" << 55.0 << "";
        QTest::newRow("express 20 kg") << 1 << byWeight << "weight" << "20" << 250.0 << "";
        QTest::newRow("letter 1500 g pasted with a comma") << 3 << QVariantMap{} << "weight" << "1,500" << 180.0 << "";
        QTest::newRow("prompt letter 1500 g") << 5 << QVariantMap{} << "weight" << "1500" << 187.0 << "";
        QTest::newRow("prompt letter 2500 g") << 5 << QVariantMap{} << "weight" << "2500" << 228.0
                                              << "逾2公斤，每續重1公斤加收48元!";
        QTest::newRow("small packet 101 g") << 4 << QVariantMap{{QStringLiteral("資費計算方式"), 0}} << "weight" << "101" << 44.0 << "";
        QTest::newRow("not a number") << 3 << QVariantMap{} << "weight" << "1a" << 55.0 << "「1a」不是有效的數字，請重新輸入!";
        QTest::newRow("negative") << 0 << byWeight << "weight" << "-3" << 55.0 << "「-3」不是有效的數字，請重新輸入!";
        QTest::newRow("size too large") << 0 << bySize << "size" << "40000" << 55.0 << "「40000」不是有效的數字，請重新輸入!";
        QTest::newRow("empty text") << 3 << QVariantMap{} << "weight" << "" << 55.0 << "";
        QTest::newRow("international is not priced") << 8 << QVariantMap{} << "weight" << "2" << 55.0 << "";
    }
    void typing()
    {
        QFETCH(int, klass);
        QFETCH(QVariantMap, stored);
        QFETCH(QString, entry);
        QFETCH(QString, text);
        QFETCH(double, fee);
        QFETCH(QString, message);
        Fixture f(klass);
        stored.insert(QStringLiteral("資費"), 55);
        posting(f, stored);
        FeeEntry fees(*f.dm, f.prompt);
        if (entry == QStringLiteral("weight"))
            fees.weightTyped(text);
        else
            fees.sizeTyped(text);
        QCOMPARE(::fee(f), fee);
        QCOMPARE(f.prompt.lastMessage(), message);
        QVERIFY(!f.dm->cdsPostalStory.isEditing());
        QVERIFY(!f.dm->cdsPostalStory.hasPendingChanges()); // saved at once
    }

    void eachConfirmedValueReprices()
    {
        Fixture f(3);
        posting(f, {});
        FeeEntry fees(*f.dm, f.prompt);
        // "1", "15", "150", then "15" again, then pasted "1,000", each confirmed.
        const QList<std::pair<QString, double>> steps = {
            {QStringLiteral("1"), 28}, {QStringLiteral("15"), 28}, {QStringLiteral("150"), 60},
            {QStringLiteral("15"), 28}, {QStringLiteral("1,000"), 132}};
        for (const auto &[text, expected] : steps) {
            fees.weightTyped(text);
            QCOMPARE(fee(f), expected);
        }
        QCOMPARE(f.dm->cdsPostalStory.number(QStringLiteral("重量")), 1000.0);
        QCOMPARE(FeeEntry::withoutSeparators(QStringLiteral("1,000,5")), QStringLiteral("10005"));
    }

    void declaredValue_data()
    {
        QTest::addColumn<int>("legalTender");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("declaredFee");
        QTest::addColumn<QString>("message");
        QTest::newRow("1000 with notes") << 1 << "1000" << 14.0 << "";
        QTest::newRow("1001 with notes") << 1 << "1,001" << 18.0 << "";
        QTest::newRow("1000 without notes") << 0 << "1000" << 4.0 << "";
        QTest::newRow("over the limit") << 0 << "60000" << 9.0 << "報值金額不能超過50,000元!";
        QTest::newRow("not an integer") << 0 << "12.5" << 9.0 << "「12.5」不是有效的金額，請輸入整數!";
    }
    void declaredValue()
    {
        QFETCH(int, legalTender);
        QFETCH(QString, text);
        QFETCH(double, declaredFee);
        QFETCH(QString, message);
        Fixture f(1);
        posting(f, {{QStringLiteral("裝法定紙幣"), legalTender}, {QStringLiteral("報值費"), 9}});
        FeeEntry fees(*f.dm, f.prompt);
        fees.declaredValueTyped(text);
        QCOMPARE(f.dm->cdsPostalStory.number(QStringLiteral("報值費")), declaredFee);
        QCOMPARE(f.prompt.lastMessage(), message);
    }

    void legalTenderChoiceKeepsTheDeclaredFeeInStep()
    {
        Fixture f(1);
        posting(f, {{QStringLiteral("裝法定紙幣"), 0}});
        FeeEntry fees(*f.dm, f.prompt);
        fees.declaredValueTyped(QStringLiteral("1001"));
        QCOMPARE(f.dm->cdsPostalStory.number(QStringLiteral("報值費")), 8.0);
        fees.legalTenderChosen(1);
        QCOMPARE(f.dm->cdsPostalStory.number(QStringLiteral("報值費")), 18.0);
    }

    void codAmount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("serviceFee");
        QTest::newRow("1500") << "1500" << 1500.0 << 30.0;
        QTest::newRow("2000 is the next band") << "2,000" << 2000.0 << 50.0;
        QTest::newRow("limit refused, the amount kept") << "50000" << 700.0 << 7.0;
        QTest::newRow("emptied") << "" << 0.0 << 0.0;
        QTest::newRow("not a number keeps the row") << "12a" << 700.0 << 7.0;
        QTest::newRow("negative keeps the row") << "-5" << 700.0 << 7.0;
    }
    void codAmount()
    {
        QFETCH(QString, text);
        QFETCH(double, amount);
        QFETCH(double, serviceFee);
        Fixture f(2);
        posting(f, {{QStringLiteral("代收貨價"), 700}, {QStringLiteral("代收服務費"), 7}});
        FeeEntry fees(*f.dm, f.prompt);
        fees.codAmountTyped(text);
        QCOMPARE(f.dm->cdsPostalStory.number(QStringLiteral("代收貨價")), amount);
        QCOMPARE(f.dm->cdsPostalStory.number(QStringLiteral("代收服務費")), serviceFee);
    }

    // The grid's priced columns reach the same entries, refusals included.
    void gridColumns()
    {
        Fixture f(2);
        posting(f, {{QStringLiteral("資費計算方式"), 1}, {QStringLiteral("運送範圍"), 0},
                    {QStringLiteral("代收貨價"), 700}, {QStringLiteral("代收服務費"), 7}});
        FeeEntry fees(*f.dm, f.prompt);
        QVERIFY(fees.gridValueTyped(ColCodShown, QStringLiteral("1500")));
        QCOMPARE(f.dm->cdsPostalStory.number(QStringLiteral("代收服務費")), 30.0);
        QVERIFY(!fees.gridValueTyped(ColCod, QStringLiteral("50000")));
        QCOMPARE(f.dm->cdsPostalStory.number(QStringLiteral("代收貨價")), 1500.0);
        QVERIFY(fees.gridValueTyped(ColWeight, QStringLiteral("3")));
        QCOMPARE(f.dm->cdsPostalStory.number(QStringLiteral("重量")), 3.0);
        QVERIFY(!columnIsPriced(ColName));
        for (int c : {ColWeight, ColDeclared, ColCod, ColCodShown})
            QVERIFY(columnIsPriced(c));
    }
};
VELDRIN_TEST(TestTypedFees)

// An entry as the clerk types into it: the keys store nothing, the
// confirmation stores and prices once, and a refused value leaves the
// posting and the entry on what was stored.
class TestConfirmedFees : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void keysStoreNothingUntilConfirmed()
    {
        Fixture f(2);
        posting(f, {{QStringLiteral("郵件種類小"), 3}, {QStringLiteral("代收貨價"), 700}, {QStringLiteral("代收服務費"), 30}});
        FeeEntry fees(*f.dm, f.prompt);
        TypedFeeEntry amount(fees, TypedFee::CodAmount);
        QCOMPARE(amount.text(), QStringLiteral("700"));
        // 50000 typed key by key: no step is stored, priced or refused.
        for (const char *step : {"5", "50", "500", "5000", "50000"}) {
            amount.edit(QString::fromLatin1(step));
            QCOMPARE(amount.text(), QString::fromLatin1(step));
            QCOMPARE(f.dm->cdsPostalStory.number(QStringLiteral("代收貨價")), 700.0);
        }
        QVERIFY(f.prompt.shown.empty());
        // Confirmed: refused as a whole, nothing stored, the entry shows the stored amount.
        QVERIFY(!amount.confirm());
        QCOMPARE(f.prompt.messages(), QStringList{QStringLiteral("代收金額不能超過 50,000!")});
        QCOMPARE(f.prompt.shown.back().icon, Icon::Warning);
        QVERIFY(!amount.pending());
        QCOMPARE(amount.text(), QStringLiteral("700"));
        QCOMPARE(f.dm->cdsPostalStory.number(QStringLiteral("代收服務費")), 30.0);
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 代收貨價 from 交寄郵件歷史檔")).toDouble(), 700.0);
        // The value meant, typed again and confirmed: stored and priced once.
        amount.edit(QStringLiteral("5,000"));
        QVERIFY(amount.confirm());
        QCOMPARE(amount.text(), QStringLiteral("5000"));
        QCOMPARE(f.dm->cdsPostalStory.number(QStringLiteral("代收服務費")), 80.0);
        QCOMPARE(f.dm->db().scalar(QStringLiteral("select 代收服務費 from 交寄郵件歷史檔")).toDouble(), 80.0);
        QCOMPARE(f.prompt.shown.size(), size_t(1));
        // Confirming again without typing does nothing and says nothing.
        QVERIFY(amount.confirm());
        QCOMPARE(f.prompt.shown.size(), size_t(1));
    }

    void aRefusedWeightThenTheMeantOne()
    {
        Fixture f(0);
        posting(f, {{QStringLiteral("資費計算方式"), 1}, {QStringLiteral("運送範圍"), 0}});
        FeeEntry fees(*f.dm, f.prompt);
        TypedFeeEntry weight(fees, TypedFee::Weight);
        const QString before = weight.text(); // the class's default weight
        const double storedBefore = f.dm->cdsPostalStory.number(QStringLiteral("重量"));
        QVERIFY(storedBefore < 20);
        weight.edit(QStringLiteral("20"));
        QVERIFY(!weight.confirm());
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("重量不能超過 20公斤!"));
        QCOMPARE(weight.text(), before);
        QCOMPARE(f.dm->cdsPostalStory.number(QStringLiteral("重量")), storedBefore);
        weight.edit(QStringLiteral("19.9"));
        QVERIFY(weight.confirm());
        QCOMPARE(weight.text(), QStringLiteral("19.9"));
        QCOMPARE(f.dm->cdsPostalStory.number(QStringLiteral("資費")), double(lookUpTariff(f.dm->db(), 0, ParcelByWeight, 0, 19.9)));
        // Another posting became current: what was typed is dropped.
        weight.edit(QStringLiteral("3"));
        weight.discard();
        QCOMPARE(weight.text(), QStringLiteral("19.9"));
        QCOMPARE(FeeEntry::fieldOf(TypedFee::Size), QStringLiteral("尺寸大小"));
    }
};
VELDRIN_TEST(TestConfirmedFees)

class TestFeeChoices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { VELDRIN_SKIP_WITHOUT_PG_SERVER(); }

    void parcelRangeAndMethod()
    {
        Fixture f(0);
        posting(f, {{QStringLiteral("資費計算方式"), 1}, {QStringLiteral("運送範圍"), 0}, {QStringLiteral("重量"), 3},
                    {QStringLiteral("尺寸大小"), 100}});
        FeeEntry fees(*f.dm, f.prompt);
        fees.parcelRangeChosen(2);
        QCOMPARE(fee(f), 100.0);
        QCOMPARE(f.dm->cdsPostalStory.integer(QStringLiteral("運送範圍")), 2);
        fees.parcelMethodChosen(2);
        QCOMPARE(fee(f), 150.0);
        QVERIFY(fees.view().parcelSizeGroup && !fees.view().parcelWeightGroup);
        fees.parcelMethodChosen(0);
        QCOMPARE(fee(f), 0.0);
        QVERIFY(!fees.view().parcelSizeGroup && !fees.view().parcelWeightGroup);
        QCOMPARE(f.prompt.shown.size(), size_t(0));
    }

    void movingChangesNoFeeClickingDoes()
    {
        Fixture f(0);
        posting(f, {{QStringLiteral("資費計算方式"), 1}, {QStringLiteral("運送範圍"), 0}, {QStringLiteral("重量"), 3},
                    {QStringLiteral("資費"), 70}});
        posting(f, {{QStringLiteral("資費計算方式"), 1}, {QStringLiteral("運送範圍"), 2}, {QStringLiteral("重量"), 3},
                    {QStringLiteral("資費"), 1}});
        FeeEntry fees(*f.dm, f.prompt);
        // Moving between the postings leaves both fees as they are.
        Dataset &p = f.dm->cdsPostalStory;
        p.first();
        p.next();
        p.first();
        QCOMPARE(p.valueAt(0, QStringLiteral("資費")).toDouble(), 70.0);
        QCOMPARE(p.valueAt(1, QStringLiteral("資費")).toDouble(), 1.0);
        fees.parcelRangeChosen(2);
        QCOMPARE(fee(f), 100.0);
        QCOMPARE(p.valueAt(1, QStringLiteral("資費")).toDouble(), 1.0);
    }

    void expressOfTwentyKilograms()
    {
        Fixture f(1);
        posting(f, {{QStringLiteral("運送範圍"), 0}});
        FeeEntry fees(*f.dm, f.prompt);
        fees.weightTyped(QStringLiteral("20"));
        QCOMPARE(fee(f), 250.0);
        fees.expressRangeChosen(1);
        QCOMPARE(fee(f), 250.0);
        QCOMPARE(f.dm->cdsPostalStory.integer(QStringLiteral("運送範圍")), 1);
        fees.weightTyped(QStringLiteral("3"));
        QCOMPARE(fee(f), 190.0);
        fees.expressRangeChosen(2);
        QCOMPARE(fee(f), 200.0);
    }

    void cashOnDelivery_data()
    {
        QTest::addColumn<int>("subKind");
        QTest::addColumn<int>("method");
        QTest::addColumn<double>("weight");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("choice"); // kind / method / range
        QTest::addColumn<int>("value");
        QTest::addColumn<double>("fee");
        QTest::newRow("2500 g letter made prompt") << 0 << 1 << 2500.0 << 0 << "kind" << 1 << 0.0;
        QTest::newRow("100 g prompt letter") << 0 << 1 << 100.0 << 0 << "kind" << 1 << 51.0;
        QTest::newRow("packet 101 g") << 0 << 1 << 101.0 << 0 << "kind" << 2 << 24.0;
        QTest::newRow("packet by size") << 2 << 1 << 101.0 << 0 << "method" << 2 << 0.0;
        QTest::newRow("parcel by size") << 3 << 1 << 3.0 << 100 << "method" << 2 << 120.0;
        QTest::newRow("express by weight") << 0 << 1 << 3.0 << 0 << "kind" << 4 << 190.0;
        QTest::newRow("express range any method") << 4 << 2 << 3.0 << 0 << "range" << 2 << 200.0;
        QTest::newRow("letter range") << 0 << 1 << 100.0 << 0 << "range" << 2 << 44.0;
    }
    void cashOnDelivery()
    {
        QFETCH(int, subKind);
        QFETCH(int, method);
        QFETCH(double, weight);
        QFETCH(int, size);
        QFETCH(QString, choice);
        QFETCH(int, value);
        QFETCH(double, fee);
        Fixture f(2);
        posting(f, {{QStringLiteral("郵件種類小"), subKind}, {QStringLiteral("資費計算方式"), method},
                    {QStringLiteral("重量"), weight}, {QStringLiteral("尺寸大小"), size}, {QStringLiteral("運送範圍"), 1},
                    {QStringLiteral("資費"), 999}});
        FeeEntry fees(*f.dm, f.prompt);
        if (choice == QStringLiteral("kind"))
            fees.codSubKindChosen(value);
        else if (choice == QStringLiteral("method"))
            fees.codMethodChosen(value);
        else
            fees.codRangeChosen(value);
        QCOMPARE(::fee(f), fee);
        QCOMPARE(f.prompt.shown.size(), size_t(0));
    }

    void cashOnDeliveryView()
    {
        Fixture f(2);
        posting(f, {{QStringLiteral("郵件種類小"), 3}, {QStringLiteral("資費計算方式"), 2}});
        FeeEntry fees(*f.dm, f.prompt);
        QVERIFY(fees.view().codSizeGroup);
        QVERIFY(!fees.view().codWeightGroup);
        QCOMPARE(fees.view().codWeightLabel, QStringLiteral("重量(公斤)："));
        fees.codSubKindChosen(2);
        QVERIFY(!fees.view().codSizeGroup);
        QVERIFY(!fees.view().codWeightGroup);
        QCOMPARE(fees.view().codWeightLabel, QStringLiteral("重量(公克)："));
    }

    void conveniencePacks_data()
    {
        QTest::addColumn<int>("klass");
        QTest::addColumn<int>("grade");
        QTest::addColumn<double>("fee");
        QTest::newRow("2 號 on 限掛小包") << 6 << 1 << 55.0;
        QTest::newRow("2 號 on 普掛小包") << 4 << 1 << 48.0;
        QTest::newRow("3 號 on 限掛小包") << 6 << 2 << 67.0;
    }
    void conveniencePacks()
    {
        QFETCH(int, klass);
        QFETCH(int, grade);
        QFETCH(double, fee);
        Fixture f(klass);
        posting(f, {{QStringLiteral("資費計算方式"), 1}});
        FeeEntry fees(*f.dm, f.prompt);
        fees.conveniencePackChosen(grade);
        QCOMPARE(::fee(f), fee);
        QCOMPARE(f.dm->cdsPostalStory.integer(QStringLiteral("尺寸大小級")), grade);
    }

    void smallPacketMethod()
    {
        Fixture f(4);
        Dataset &p = posting(f, {{QStringLiteral("資費計算方式"), 0}, {QStringLiteral("資費"), 9}});
        p.setValue(QStringLiteral("尺寸大小級"), QVariant());
        p.post();
        FeeEntry fees(*f.dm, f.prompt);
        fees.letterMethodChosen(1); // a new packet without a grade counts as 1 號
        QCOMPARE(fee(f), 36.0);
        QVERIFY(fees.view().conveniencePack && !fees.view().letterWeightGroup);

        p.setValue(QStringLiteral("重量"), 101);
        p.post();
        fees.letterMethodChosen(0);
        QCOMPARE(fee(f), 44.0);
        p.setValue(QStringLiteral("重量"), 1500);
        p.post();
        fees.letterMethodChosen(0);
        QCOMPARE(fee(f), 0.0);
        QCOMPARE(f.prompt.shown.size(), size_t(0));

        // A stored grade without a price: the message, and the fee stays.
        p.setValue(QStringLiteral("尺寸大小級"), 3);
        p.setValue(QStringLiteral("資費"), 77);
        p.post();
        fees.letterMethodChosen(1);
        QCOMPARE(fee(f), 77.0);
        QCOMPARE(f.prompt.lastMessage(), QStringLiteral("沒有選便利包種類，請重新輸入!"));
    }

    void declaredValueParcelKindCode()
    {
        Fixture f(0);
        posting(f, {});
        FeeEntry fees(*f.dm, f.prompt);
        QVERIFY(!fees.view().parcelDeclared);
        fees.parcelKindChosen(1);
        QCOMPARE(f.dm->cdsPostalStory.text(QStringLiteral("種類代號")), QStringLiteral("71"));
        QVERIFY(fees.view().parcelDeclared);
        QVERIFY(!f.dm->cdsPostalStory.isEditing());
        fees.parcelKindChosen(0);
        QCOMPARE(f.dm->cdsPostalStory.text(QStringLiteral("種類代號")), QStringLiteral("78"));
        QVERIFY(!fees.view().parcelDeclared);
    }

    void queryOnlyUserCannotReprice()
    {
        Fixture f(3);
        posting(f, {{QStringLiteral("資費"), 5}});
        f.dm->EditRight = 0;
        FeeEntry fees(*f.dm, f.prompt);
        fees.weightTyped(QStringLiteral("100"));
        fees.conveniencePackChosen(1);
        QCOMPARE(fee(f), 5.0);
    }
};
VELDRIN_TEST(TestFeeChoices)

#include "test_fee_entry.moc"
