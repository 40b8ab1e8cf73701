#include "support/test_main.h"

#include "core/shell/main_menu.h"

#include <QTest>

using namespace veldrin;

using Switches = std::array<bool, kSwitchedButtons>;
Q_DECLARE_METATYPE(Switches)

class TestClassButtonLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layout_data()
    {
        QTest::addColumn<Switches>("switches");
        QTest::addColumn<QList<int>>("shown");
        QTest::addColumn<QList<int>>("tops");
        Switches none{};
        QTest::newRow("no switch: only button 0 at its designed place") << none << QList<int>{0} << QList<int>{175};
        Switches three{};
        three[1] = three[4] = three[9] = true;
        QTest::newRow("three switches") << three << QList<int>{1, 4, 9} << QList<int>{87, 174, 261};
        Switches one{};
        one[11] = true;
        QTest::newRow("one switch") << one << QList<int>{11} << QList<int>{175};
        Switches all;
        all.fill(true);
        QList<int> allShown, allTops;
        for (int i = 0; i < 12; ++i) {
            allShown << i;
            allTops << 26 * i + 26; // 350 div 13 = 26
        }
        QTest::newRow("all twelve") << all << allShown << allTops;
    }
    void layout()
    {
        QFETCH(Switches, switches);
        QFETCH(QList<int>, shown);
        QFETCH(QList<int>, tops);
        const auto places = layoutClassButtons(switches, 175);
        QList<int> gotShown, gotTops;
        for (int i = 0; i < kSwitchedButtons; ++i)
            if (places[size_t(i)].visible) {
                gotShown << i;
                gotTops << places[size_t(i)].top;
            }
        QCOMPARE(gotShown, shown);
        QCOMPARE(gotTops, tops);
    }

    // The Word-merge button stands below the classes' area when its switch
    // is on; the classes keep their places.
    void wordMergeButton()
    {
        Switches three{};
        three[1] = three[4] = three[9] = true;
        const auto off = layoutAllClassButtons(three, false, 175, 375);
        QVERIFY(!off[kWordMergeButton].visible);
        const auto on = layoutAllClassButtons(three, true, 175, 375);
        QVERIFY(on[kWordMergeButton].visible);
        QCOMPARE(on[kWordMergeButton].top, 375);
        const auto classes = layoutClassButtons(three, 175);
        for (int i = 0; i < kSwitchedButtons; ++i) {
            QCOMPARE(on[size_t(i)].visible, classes[size_t(i)].visible);
            QCOMPARE(on[size_t(i)].top, classes[size_t(i)].top);
        }
    }

    void groupsAndCentring()
    {
        for (int t = 0; t <= 6; ++t)
            QCOMPARE(groupOfClassButton(t), 0);
        for (int t = 7; t <= 11; ++t)
            QCOMPARE(groupOfClassButton(t), 1);
        QCOMPARE(groupOfClassButton(12), 2);
        QCOMPARE(centredLeft(358, 180), 89);
    }
};

VELDRIN_TEST(TestClassButtonLayout)

#include "test_main_menu_layout.moc"
