/*
 * Tests the ZIP lookup from the inside out. The first class feeds single table rows and split
 * addresses to the scope rule and needs no database. The second builds a small database by hand
 * and follows whole addresses through the stages: rows of the road, shortened or re-split road
 * names, the district list, and three digits or nothing at the end. Its later tests look at what
 * the lookup object keeps between calls, at the prompt, and at who owns the connection. The
 * expected codes depend on the rows inserted in the second initTestCase, so both have to be
 * changed together.
 */
#include "support/test_main.h"

#include "core/address/zip_lookup.h"
#include "core/common/prompt.h"
#include "core/data/database.h"

#include <QTemporaryDir>
#include <QTest>

using namespace veldrin;
using namespace veldrin::address;

namespace {

// Columns: NO_BGN, NO_END, NO_BGN1, NO_END1, LANE, LANE1, ALLEY, ALLEY1, EVEN
Rall1Row ruleRow(const QString &code, const QList<int> &c)
{
    Rall1Row r;
    r.CMP_LABLE = code;
    // Missing columns are filled with zeros, so a test lists values up to the last one it needs,
    // nine at most: {5, 0, 2} means NO_BGN 5, NO_END 0, NO_BGN1 2 and zeros after that.
    const QList<int> v = c + QList<int>(9 - c.size(), 0);
    r.NO_BGN = v[0];
    r.NO_END = v[1];
    r.NO_BGN1 = v[2];
    r.NO_END1 = v[3];
    r.LANE = v[4];
    r.LANE1 = v[5];
    r.ALLEY = v[6];
    r.ALLEY1 = v[7];
    r.EVEN = v[8];
    return r;
}

// Lin, Lane, Alley, Number, SubNumber
AddressParts at(int lin, int lane, int alley, int number, int sub)
{
    // Parts not set here, the floor among them, keep their defaults. A 0 stands for a part the
    // address does not have.
    AddressParts p;
    p.Lin = lin;
    p.Lane = lane;
    p.Alley = alley;
    p.Number = number;
    p.SubNumber = sub;
    return p;
}

} // namespace

// Qt Test can carry these types in its data tables only when they are declared as metatypes, and
// the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(veldrin::address::Rall1Row)
Q_DECLARE_METATYPE(veldrin::address::AddressParts)

class TestScopeRule : public QObject {
    Q_OBJECT

    static void add(const char *name, const QString &code, const QList<int> &cols, const AddressParts &a, bool accepted)
    {
        // The values must be streamed in the order in which rule_data adds its columns; Qt Test
        // stops on a type that does not fit.
        QTest::newRow(name) << ruleRow(code, cols) << a << accepted;
    }

private Q_SLOTS:
    // Most codes get an accepted and a refused address that differ in little more than the part
    // the code looks at. P in the row names is the number whose parity counts: the lane when the
    // address has one, otherwise the house number.
    void rule_data()
    {
        QTest::addColumn<Rall1Row>("row");
        QTest::addColumn<AddressParts>("address");
        QTest::addColumn<bool>("accepted");
        const QList<int> none;
        // columns: NO_BGN, NO_END, NO_BGN1, NO_END1, LANE, LANE1, ALLEY, ALLEY1, EVEN
        add("! always", "!", none, at(0, 0, 0, 3, 0), true);
        // All columns are 0 and still lane, alley, number and sub-number 9 are accepted, so this
        // code compares nothing.
        add("0 always", "0", none, at(0, 9, 9, 9, 9), true);
        add("1 odd number", "1", none, at(0, 0, 0, 3, 0), true);
        add("1 even number", "1", none, at(0, 0, 0, 4, 0), false);
        // The house number 12 is even, but lane 7 supplies the parity, so the odd rule accepts.
        // The same address is refused by code 2 below.
        add("1 lane 7 number 12: P odd", "1", none, at(0, 7, 0, 12, 0), true);
        add("@ odd", "@", none, at(0, 0, 0, 5, 0), true);
        add("@ even", "@", none, at(0, 0, 0, 6, 0), false);
        add("2 even number", "2", none, at(0, 0, 0, 4, 0), true);
        // Without lane and number the parity is that of 0, which is even.
        add("2 no number counts even", "2", none, at(0, 0, 0, 0, 0), true);
        add("2 lane 7 number 12: P odd", "2", none, at(0, 7, 0, 12, 0), false);
        add("* even", "*", none, at(0, 0, 0, 8, 0), true);
        add("* odd", "*", none, at(0, 0, 0, 9, 0), false);
        // Both limits belong to the range: 10 is accepted as the first number and 21 is the first
        // one past it.
        add("+ in range", "+", {10, 20}, at(0, 0, 0, 10, 0), true);
        add("+ past range", "+", {10, 20}, at(0, 0, 0, 21, 0), false);
        add("= odd in range", "=", {10, 20}, at(0, 0, 0, 11, 0), true);
        add("= even", "=", {10, 20}, at(0, 0, 0, 12, 0), false);
        // House 11 is odd and inside 10 to 20, yet lane 2 makes the parity even. Code C gets this
        // very address below and accepts it, because it goes by the house number's own parity.
        add("= lane parity decides", "=", {10, 20}, at(0, 2, 0, 11, 0), false);
        add("[ even in range", "[", {10, 20}, at(0, 0, 0, 12, 0), true);
        add("[ odd", "[", {10, 20}, at(0, 0, 0, 11, 0), false);
        // Three ways to treat the sub-number of house 5: the backtick ignores it, code 3 wants
        // none, and code 4 wants the one in NO_BGN1, here 2.
        add("` same number, any sub", "`", {5}, at(0, 0, 0, 5, 2), true);
        add("` other number", "`", {5}, at(0, 0, 0, 6, 0), false);
        add("3 number without sub", "3", {5}, at(0, 0, 0, 5, 0), true);
        add("3 number with sub", "3", {5}, at(0, 0, 0, 5, 1), false);
        add("4 number and sub", "4", {5, 0, 2}, at(0, 0, 0, 5, 2), true);
        add("4 other sub", "4", {5, 0, 2}, at(0, 0, 0, 5, 1), false);
        add("5 house in range", "5", {10, 20}, at(0, 0, 0, 15, 0), true);
        // The lane replaces the house number in the range check when it is given: lane 15 passes
        // with house 99, and lane 25 fails although house 15 would fit.
        add("5 lane in range", "5", {10, 20}, at(0, 15, 0, 99, 0), true);
        add("5 lane out of range", "5", {10, 20}, at(0, 25, 0, 15, 0), false);
        add("6 odd house", "6", {10, 20}, at(0, 0, 0, 15, 0), true);
        add("6 even house", "6", {10, 20}, at(0, 0, 0, 16, 0), false);
        // Range and parity are both taken from lane 13, so the even house 16 does not matter.
        add("6 odd lane", "6", {10, 20}, at(0, 13, 0, 16, 0), true);
        add("7 even house", "7", {10, 20}, at(0, 0, 0, 16, 0), true);
        add("7 odd house", "7", {10, 20}, at(0, 0, 0, 15, 0), false);
        // NO_END1 limits the sub-number at the last number alone: 20之2 is in and 20之3 is out,
        // while 15之9 passes because 15 lies before the end.
        add("8 last number, sub within", "8", {10, 20, 0, 2}, at(0, 0, 0, 20, 2), true);
        add("8 last number, sub beyond", "8", {10, 20, 0, 2}, at(0, 0, 0, 20, 3), false);
        add("8 inside, any sub", "8", {10, 20, 0, 2}, at(0, 0, 0, 15, 9), true);
        add("8 past the end", "8", {10, 20, 0, 2}, at(0, 0, 0, 21, 0), false);
        // Here the limit on the sub-number holds inside the range too: 15之3 is refused, where code
        // 8 accepted 15之9.
        add("9 odd, sub within", "9", {10, 20, 0, 2}, at(0, 0, 0, 15, 2), true);
        add("9 odd, sub beyond", "9", {10, 20, 0, 2}, at(0, 0, 0, 15, 3), false);
        add("9 even", "9", {10, 20, 0, 2}, at(0, 0, 0, 16, 0), false);
        // The limit works as in code 8, at the last number, with even numbers only: 18 passes and
        // 19 does not.
        add("A last number, sub within", "A", {10, 20, 0, 2}, at(0, 0, 0, 20, 1), true);
        add("A last number, sub beyond", "A", {10, 20, 0, 2}, at(0, 0, 0, 20, 3), false);
        add("A even inside", "A", {10, 20, 0, 2}, at(0, 0, 0, 18, 0), true);
        add("A odd inside", "A", {10, 20, 0, 2}, at(0, 0, 0, 19, 0), false);
        // The mirror image of code 8: NO_BGN1 is a lower limit at the first number, so 10之3 is in
        // and 10之2 is out, while 20 needs no sub-number.
        add("B first number, sub from", "B", {10, 20, 3}, at(0, 0, 0, 10, 3), true);
        add("B first number, sub below", "B", {10, 20, 3}, at(0, 0, 0, 10, 2), false);
        add("B last number", "B", {10, 20, 3}, at(0, 0, 0, 20, 0), true);
        add("B past the end", "B", {10, 20, 3}, at(0, 0, 0, 21, 0), false);
        add("C number's own parity", "C", {10, 20}, at(0, 2, 0, 11, 0), true);
        add("C even number", "C", {10, 20}, at(0, 0, 0, 12, 0), false);
        add("D even", "D", {10, 20}, at(0, 0, 0, 12, 0), true);
        // Lane 3 makes the parity odd, so house 12 is refused although it is even and in range. D
        // thus takes its parity differently from C.
        add("D lane parity odd", "D", {10, 20}, at(0, 3, 0, 12, 0), false);
        add("E sub in range", "E", {5, 0, 1, 3}, at(0, 0, 0, 5, 2), true);
        add("E sub beyond", "E", {5, 0, 1, 3}, at(0, 0, 0, 5, 4), false);
        add("E other number", "E", {5, 0, 1, 3}, at(0, 0, 0, 6, 2), false);
        // The two ends differ: 11 is accepted with sub-number 2 and refused with 1, whereas 21
        // needs exactly NO_END1, so 21 without a sub-number is refused. Between them the
        // sub-number is free.
        add("F first number from sub", "F", {11, 21, 2, 4}, at(0, 0, 0, 11, 2), true);
        add("F first number below sub", "F", {11, 21, 2, 4}, at(0, 0, 0, 11, 1), false);
        add("F last number exact sub", "F", {11, 21, 2, 4}, at(0, 0, 0, 21, 4), true);
        add("F last number other sub", "F", {11, 21, 2, 4}, at(0, 0, 0, 21, 0), false);
        add("F odd inside", "F", {11, 21, 2, 4}, at(0, 0, 0, 15, 0), true);
        add("F beyond", "F", {11, 21, 2, 4}, at(0, 0, 0, 23, 0), false);
        // NO_BGN and NO_END name the same house, and the range lies in the sub-numbers, 1 to 3.
        add("G even number, sub in range", "G", {10, 10, 1, 3}, at(0, 0, 0, 10, 2), true);
        add("G sub beyond", "G", {10, 10, 1, 3}, at(0, 0, 0, 10, 4), false);
        add("G other number", "G", {10, 10, 1, 3}, at(0, 0, 0, 11, 2), false);
        add("H lane in range", "H", {0, 0, 0, 0, 5, 9}, at(0, 7, 0, 1, 0), true);
        add("H lane beyond", "H", {0, 0, 0, 0, 5, 9}, at(0, 10, 0, 1, 0), false);
        add("I odd lane", "I", {0, 0, 0, 0, 5, 9}, at(0, 7, 0, 2, 0), true);
        add("I even lane", "I", {0, 0, 0, 0, 5, 9}, at(0, 8, 0, 1, 0), false);
        add("J even lane", "J", {0, 0, 0, 0, 5, 9}, at(0, 8, 0, 1, 0), true);
        add("J odd lane", "J", {0, 0, 0, 0, 5, 9}, at(0, 7, 0, 2, 0), false);
        // The lower limit is left out here, unlike in H to J: lane 5 is refused and lane 6 is the
        // first accepted.
        add("K first lane excluded", "K", {0, 0, 0, 0, 5, 9}, at(0, 5, 0, 1, 0), false);
        add("K next lane", "K", {0, 0, 0, 0, 5, 9}, at(0, 6, 0, 1, 0), true);
        // The range runs from NO_BGN to LANE1, 10 to 20, and EVEN has to equal the number's
        // remainder by 2: 11 leaves 1 and 12 leaves 0.
        add("L EVEN = N mod 2 (1)", "L", {10, 0, 0, 0, 0, 20, 0, 0, 1}, at(0, 0, 0, 11, 0), true);
        add("L EVEN = N mod 2 (0)", "L", {10, 0, 0, 0, 0, 20, 0, 0, 0}, at(0, 0, 0, 12, 0), true);
        add("L parity differs", "L", {10, 0, 0, 0, 0, 20, 0, 0, 1}, at(0, 0, 0, 12, 0), false);
        // With no house number the lane takes its place, so 13 is tested. With neither, the value
        // is 0, which lies below 10.
        add("L lane when no number", "L", {10, 0, 0, 0, 0, 20, 0, 0, 1}, at(0, 13, 0, 0, 0), true);
        add("L nothing given", "L", {10, 0, 0, 0, 0, 20, 0, 0, 1}, at(0, 0, 0, 0, 0), false);
        add("M house to LANE1", "M", {10, 0, 0, 0, 0, 20}, at(0, 0, 0, 15, 0), true);
        // House 15 fits, but a lane that is given has to fit as well, and 25 does not.
        add("M lane checked when given", "M", {10, 0, 0, 0, 0, 20}, at(0, 25, 0, 15, 0), false);
        // The limits sit in unusual columns, LANE for the lower and NO_END for the upper, which
        // gives 10 to 20 here. O and P use the same pair and add the parity.
        add("N from LANE to NO_END", "N", {0, 20, 0, 0, 10}, at(0, 0, 0, 15, 0), true);
        add("N lane", "N", {0, 20, 0, 0, 10}, at(0, 12, 0, 99, 0), true);
        add("N below", "N", {0, 20, 0, 0, 10}, at(0, 0, 0, 9, 0), false);
        add("O odd", "O", {0, 20, 0, 0, 10}, at(0, 0, 0, 15, 0), true);
        add("O even", "O", {0, 20, 0, 0, 10}, at(0, 0, 0, 16, 0), false);
        add("P even", "P", {0, 20, 0, 0, 10}, at(0, 0, 0, 16, 0), true);
        add("P odd", "P", {0, 20, 0, 0, 10}, at(0, 0, 0, 15, 0), false);
        // The lane alone has to match; alley 3 is ignored.
        add("W same lane", "W", {0, 0, 0, 0, 7}, at(0, 7, 3, 1, 0), true);
        add("W other lane", "W", {0, 0, 0, 0, 7}, at(0, 8, 0, 1, 0), false);
        add("X lane, odd number", "X", {0, 0, 0, 0, 7}, at(0, 7, 0, 3, 0), true);
        add("X lane, even number", "X", {0, 0, 0, 0, 7}, at(0, 7, 0, 4, 0), false);
        add("Y even number, no alley", "Y", {0, 0, 0, 0, 7}, at(0, 7, 0, 4, 0), true);
        // The alley decides the parity when it is given: alley 3 refuses the even house 4, and
        // alley 4 accepts the odd house 3.
        add("Y odd alley decides", "Y", {0, 0, 0, 0, 7}, at(0, 7, 3, 4, 0), false);
        add("Y even alley decides", "Y", {0, 0, 0, 0, 7}, at(0, 7, 4, 3, 0), true);
        add("Z lane and number", "Z", {3, 0, 0, 0, 7}, at(0, 7, 0, 3, 0), true);
        add("Z other number", "Z", {3, 0, 0, 0, 7}, at(0, 7, 0, 4, 0), false);
        add("a lane, number, sub", "a", {3, 0, 1, 0, 7}, at(0, 7, 0, 3, 1), true);
        add("a other sub", "a", {3, 0, 1, 0, 7}, at(0, 7, 0, 3, 2), false);
        add("b lane, number range", "b", {3, 9, 0, 0, 7}, at(0, 7, 0, 5, 0), true);
        add("b other lane", "b", {3, 9, 0, 0, 7}, at(0, 8, 0, 5, 0), false);
        add("c odd number", "c", {3, 9, 0, 0, 7}, at(0, 7, 0, 5, 0), true);
        add("c even number", "c", {3, 9, 0, 0, 7}, at(0, 7, 0, 6, 0), false);
        // The parity comes from the lane, so the odd house 5 passes in lane 8, and the even house
        // 6 fails in lane 7.
        add("d P from the even lane", "d", {3, 9, 0, 0, 8}, at(0, 8, 0, 5, 0), true);
        add("d P from the odd lane", "d", {3, 9, 0, 0, 7}, at(0, 7, 0, 6, 0), false);
        add("e lane, number and sub ranges", "e", {3, 9, 1, 2, 7}, at(0, 7, 0, 5, 1), true);
        add("e sub beyond", "e", {3, 9, 1, 2, 7}, at(0, 7, 0, 5, 3), false);
        // A lane that is not given is 0 and does not equal 7, so house and sub-number are of no
        // help.
        add("e lane missing", "e", {3, 9, 1, 2, 7}, at(0, 0, 0, 5, 1), false);
        add("f last number exact sub", "f", {3, 9, 0, 2, 7}, at(0, 7, 0, 9, 2), true);
        // The last number is accepted with exactly the sub-number in NO_END1. House 9 without one
        // fails, although a plain range to 9 would include it.
        add("f last number other sub", "f", {3, 9, 0, 2, 7}, at(0, 7, 0, 9, 0), false);
        add("f inside", "f", {3, 9, 0, 2, 7}, at(0, 7, 0, 5, 0), true);
        add("g even inside", "g", {2, 10, 0, 0, 7}, at(0, 7, 0, 8, 0), true);
        add("g odd", "g", {2, 10, 0, 0, 7}, at(0, 7, 0, 5, 0), false);
        // NO_END1 is 0 here, so the last number has to come without a sub-number.
        add("g last number without sub", "g", {2, 10, 0, 0, 7}, at(0, 7, 0, 10, 0), true);
        // The first number needs exactly the sub-number in NO_BGN1: 4之1 passes and 4 does not.
        // Compare B, where that column is a lower limit.
        add("j first number exact sub", "j", {4, 10, 1, 0, 7}, at(0, 7, 0, 4, 1), true);
        add("j first number other sub", "j", {4, 10, 1, 0, 7}, at(0, 7, 0, 4, 0), false);
        add("j even inside", "j", {4, 10, 1, 0, 7}, at(0, 7, 0, 6, 0), true);
        add("j odd inside", "j", {4, 10, 1, 0, 7}, at(0, 7, 0, 7, 0), false);
        add("k sub in range", "k", {5, 5, 1, 3, 7}, at(0, 7, 0, 5, 2), true);
        add("k sub beyond", "k", {5, 5, 1, 3, 7}, at(0, 7, 0, 5, 4), false);
        // The lane is fixed and the range lies in the alleys, 2 to 6. The codes q, r and s are
        // expected to behave as n, o and p.
        add("n alley in range", "n", {0, 0, 0, 0, 7, 0, 2, 6}, at(0, 7, 4, 1, 0), true);
        add("n alley beyond", "n", {0, 0, 0, 0, 7, 0, 2, 6}, at(0, 7, 7, 1, 0), false);
        add("q as n", "q", {0, 0, 0, 0, 7, 0, 2, 6}, at(0, 7, 5, 1, 0), true);
        // Again the house number has the other parity, to show that the alley is the one tested.
        add("o odd alley", "o", {0, 0, 0, 0, 7, 0, 2, 6}, at(0, 7, 3, 2, 0), true);
        add("o even alley", "o", {0, 0, 0, 0, 7, 0, 2, 6}, at(0, 7, 4, 1, 0), false);
        add("r as o", "r", {0, 0, 0, 0, 7, 0, 2, 6}, at(0, 7, 4, 1, 0), false);
        add("p even alley", "p", {0, 0, 0, 0, 7, 0, 2, 6}, at(0, 7, 4, 1, 0), true);
        add("p odd alley", "p", {0, 0, 0, 0, 7, 0, 2, 6}, at(0, 7, 3, 2, 0), false);
        add("s as p", "s", {0, 0, 0, 0, 7, 0, 2, 6}, at(0, 7, 6, 1, 0), true);
        add("t lane, alley, number range", "t", {1, 9, 0, 0, 7, 0, 3}, at(0, 7, 3, 5, 0), true);
        add("t other alley", "t", {1, 9, 0, 0, 7, 0, 3}, at(0, 7, 4, 5, 0), false);
        // ALLEY1 is 0 and alley 5 still passes, so ALLEY 3 is a lower limit with nothing above it.
        add("u odd alley from ALLEY", "u", {0, 0, 0, 0, 7, 0, 3}, at(0, 7, 5, 1, 0), true);
        add("u even alley", "u", {0, 0, 0, 0, 7, 0, 3}, at(0, 7, 4, 1, 0), false);
        add("u alley below", "u", {0, 0, 0, 0, 7, 0, 3}, at(0, 7, 1, 1, 0), false);
        add("v odd lane", "v", {0, 0, 0, 0, 7, 0, 3}, at(0, 7, 3, 1, 0), true);
        // Lane and alley both equal the row's values, and the address still fails because lane 8
        // is even.
        add("v even lane", "v", {0, 0, 0, 0, 8, 0, 3}, at(0, 8, 3, 1, 0), false);
        add("# lane, alley, number", "#", {5, 0, 0, 0, 7, 0, 3}, at(0, 7, 3, 5, 0), true);
        add("# other number", "#", {5, 0, 0, 0, 7, 0, 3}, at(0, 7, 3, 6, 0), false);
        add("$ in range", "$", {1, 9, 0, 0, 7, 0, 3}, at(0, 7, 3, 9, 0), true);
        add("$ beyond", "$", {1, 9, 0, 0, 7, 0, 3}, at(0, 7, 3, 10, 0), false);
        add("% odd number", "%", {1, 9, 0, 0, 7, 0, 3}, at(0, 7, 3, 5, 0), true);
        add("% even number", "%", {1, 9, 0, 0, 7, 0, 3}, at(0, 7, 3, 6, 0), false);
        add("^ even number", "^", {1, 9, 0, 0, 7, 0, 3}, at(0, 7, 3, 6, 0), true);
        add("^ odd number", "^", {1, 9, 0, 0, 7, 0, 3}, at(0, 7, 3, 5, 0), false);
        // Lane 99 against a LANE of 0 is accepted, so the lane is not compared.
        add("& alley in any lane", "&", {0, 0, 0, 0, 0, 0, 3}, at(0, 99, 3, 1, 0), true);
        add("& other alley", "&", {0, 0, 0, 0, 0, 0, 3}, at(0, 0, 4, 1, 0), false);
        // EVEN is coded differently from code L: 1 asks for an odd number and 2 for an even one,
        // where L uses 0 for even.
        add("? EVEN 1 for an odd number", "?", {0, 0, 0, 0, 7, 0, 3, 0, 1}, at(0, 7, 3, 5, 0), true);
        add("? EVEN 1 for an even number", "?", {0, 0, 0, 0, 7, 0, 3, 0, 1}, at(0, 7, 3, 6, 0), false);
        add("? EVEN 2 for an even number", "?", {0, 0, 0, 0, 7, 0, 3, 0, 2}, at(0, 7, 3, 6, 0), true);
        // The column LANE is compared with Lin here, so 12 given as a lane does not match.
        add("_ LANE against the neighbourhood", "_", {0, 0, 0, 0, 12}, at(12, 0, 0, 1, 0), true);
        add("_ not against the lane", "_", {0, 0, 0, 0, 12}, at(0, 12, 0, 1, 0), false);
        // The house number is measured against the alley columns, 3 to 9, and has to be odd: 6
        // fails on parity and 11 on the range.
        add("| odd number between ALLEY and ALLEY1", "|", {0, 0, 0, 0, 0, 0, 3, 9}, at(0, 0, 0, 5, 0), true);
        add("| even number", "|", {0, 0, 0, 0, 0, 0, 3, 9}, at(0, 0, 0, 6, 0), false);
        add("| beyond", "|", {0, 0, 0, 0, 0, 0, 3, 9}, at(0, 0, 0, 11, 0), false);
        add("~ lane and alley", "~", {0, 0, 0, 0, 7, 0, 3}, at(0, 7, 3, 1, 0), true);
        add("~ other alley", "~", {0, 0, 0, 0, 7, 0, 3}, at(0, 7, 0, 1, 0), false);
        add("0x7F sub range", QString(QChar(0x7F)), {5, 5, 1, 3}, at(0, 0, 0, 5, 2), true);
        // A missing sub-number counts as 0, which lies below the lower limit 1.
        add("0x7F no sub", QString(QChar(0x7F)), {5, 5, 1, 3}, at(0, 0, 0, 5, 0), false);
        add("0x80 odd sub", QString(QChar(0x80)), {5, 5, 1, 3}, at(0, 0, 0, 5, 3), true);
        // Parity is tested on the sub-number: 2 lies within 1 to 3 and is refused because it is
        // even.
        add("0x80 even sub", QString(QChar(0x80)), {5, 5, 1, 3}, at(0, 0, 0, 5, 2), false);
        // Case matters: q is a rule of its own above, while Q is none and refuses every address.
        add("unknown code never", "Q", none, at(0, 0, 0, 5, 0), false);
        add("empty code never", QString(), none, at(0, 0, 0, 5, 0), false);
        // 0x0131 loses its upper byte and becomes 0x31, the character 1, whose rule accepts the
        // odd number 3.
        add("only the low eight bits count", QString(QChar(0x0131)), none, at(0, 0, 0, 3, 0), true);
        add("low eight bits 0 never", QString(QChar(0x0100)), none, at(0, 0, 0, 3, 0), false);
        // Read as code 2 alone, so 4 passes as an even number.
        add("only the first character counts", "2x", none, at(0, 0, 0, 4, 0), true);
    }
    void rule()
    {
        QFETCH(Rall1Row, row);
        QFETCH(AddressParts, address);
        QFETCH(bool, accepted);
        QCOMPARE(matchScopeRule(row, address), accepted);
    }
};
VELDRIN_TEST(TestScopeRule)

// A hand-made Zip33 database, so that each stage of the lookup is seen alone.
class TestZipLookup : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // The two limits are variants so that a test can pass a null one. The lane, alley, sub-number
    // and EVEN columns are left out of the statement on purpose.
    void insert(const Database &db, const QString &zip, const QString &city, const QString &area, const QString &area1,
                const QString &road, const QString &code, const QVariant &noBgn = 0, const QVariant &noEnd = 0)
    {
        db.exec(QStringLiteral("insert into RALL1 (ZIPCODE, CITY, AREA, AREA1, ROAD, CMP_LABLE, NO_BGN, NO_END) "
                               "values (?,?,?,?,?,?,?,?)"),
                {{{}, zip}, {{}, city}, {{}, area}, {{}, area1}, {{}, road}, {{}, code}, {{}, noBgn}, {{}, noEnd}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The file has to bear the name the lookup expects, since the lookup is given the folder
        // and not the file.
        Database db = Database::open(m_dir.filePath(zipDatabaseFileName()), Database::Mode::Create);
        // integer columns without a default: what is not inserted stays null
        db.exec(QStringLiteral("create table RALL1 (ZIPCODE text, CITY text, AREA text, AREA1 text, ROAD text, "
                               "CMP_LABLE text, LANE integer, LANE1 integer, ALLEY integer, ALLEY1 integer, "
                               "NO_BGN integer, NO_BGN1 integer, NO_END integer, NO_END1 integer, EVEN integer)"));
        const QString tp = QStringLiteral("臺北市");
        const QString zz = QStringLiteral("中正區");
        // Odd 1 to 99, even 2 to 98 and odd 101 to 199: an even number from 100 upwards finds the
        // road but no row.
        insert(db, "100011", tp, zz, tp, QStringLiteral("重慶南路１段"), "6", 1, 99);
        insert(db, "100012", tp, zz, tp, QStringLiteral("重慶南路１段"), "7", 2, 98);
        insert(db, "100013", tp, zz, tp, QStringLiteral("重慶南路１段"), "6", 101, 199);
        insert(db, "100099", tp, zz, tp, QStringLiteral("孤單路"), "3", 1, 1);
        insert(db, "100021", tp, zz, tp, QStringLiteral("空欄路"), "+", QVariant(), 10);
        insert(db, "100022", tp, zz, tp, QStringLiteral("空欄路"), "0");
        // The road is stored without 段, and the road below without any section, so that an address
        // with one must be shortened to be found.
        insert(db, "104001", tp, QStringLiteral("中山區"), tp, QStringLiteral("八德路１"), "0");
        insert(db, "106001", tp, QStringLiteral("大安區"), tp, QStringLiteral("市民大道"), "0");
        const QString hc = QStringLiteral("新竹縣");
        const QString zb = QStringLiteral("竹北市");
        // A township stands in AREA1 as well, where the rows of city districts repeat the city.
        // The two rows differ by parity alone.
        insert(db, "302001", hc, zb, zb, QStringLiteral("光明六路"), "1");
        insert(db, "302002", hc, zb, zb, QStringLiteral("光明六路"), "2");

        // For addresses that leave out their city: 中正區 and 中山區 are in
        // both 臺北市 and 基隆市, 大同區 only in 臺北市.
        const QString kl = QStringLiteral("基隆市");
        insert(db, "103001", tp, QStringLiteral("大同區"), tp, QStringLiteral("承德路１段"), "0");
        insert(db, "202001", kl, zz, kl, QStringLiteral("中正路"), "0");
        // 信義路 is in 中正區 of both cities, so the district and road cannot settle the city. 民族路 is in
        // a different district of each.
        insert(db, "100060", tp, zz, tp, QStringLiteral("信義路"), "0");
        insert(db, "202060", kl, zz, kl, QStringLiteral("信義路"), "0");
        insert(db, "104002", tp, QStringLiteral("中山區"), tp, QStringLiteral("民族路"), "0");
        insert(db, "202002", kl, zz, kl, QStringLiteral("民族路"), "0");
        const QString pt = QStringLiteral("屏東縣");
        const QString cz = QStringLiteral("潮州鎮");
        insert(db, "920013", pt, cz, cz, QStringLiteral("武丁路"), "0");
        // roads the parser splits wrongly
        insert(db, "920020", pt, cz, cz, QStringLiteral("市場街"), "0");
        insert(db, "100040", tp, zz, tp, QStringLiteral("南進一巷"), "0");
        insert(db, "999001", tp, zz, tp, QStringLiteral("巷口路"), "0"); // a code outside the district's
        db.exec(QStringLiteral("create table Area (ZIPCODE text, CITYID integer, 本離島 integer, CITY text, AREA text)"));
        // 基隆市 has a 中山區 here but no row in RALL1 for it, so the district list makes the name
        // ambiguous although the roads do not.
        const QStringList areas = {"100,臺北市,中正區", "103,臺北市,大同區", "104,臺北市,中山區", "106,臺北市,大安區",
                                   "202,基隆市,中正區", "203,基隆市,中山區", "302,新竹縣,竹北市", "920,屏東縣,潮州鎮"};
        for (const QString &a : areas) {
            const QStringList f = a.split(u',');
            db.exec(QStringLiteral("insert into Area (ZIPCODE, CITY, AREA) values (?,?,?)"),
                    {{{}, f[0]}, {{}, f[1]}, {{}, f[2]}});
        }
    }

    void stages_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("code");
        QTest::newRow("first matching row of several") << QStringLiteral("台北市中正區重慶南路一段5號") << QStringLiteral("100011");
        QTest::newRow("second row matches") << QStringLiteral("台北市中正區重慶南路1段8號") << QStringLiteral("100012");
        // Lane 8 is even, hence the second row. House 3 taken by itself would have led to 100011.
        QTest::newRow("lane decides the parity") << QStringLiteral("台北市中正區重慶南路1段8巷3號") << QStringLiteral("100012");
        QTest::newRow("later row") << QStringLiteral("臺北市中正區重慶南路一段151號") << QStringLiteral("100013");
        // 150 is even but beyond 98, and the third row takes odd numbers, so only the district's
        // three digits remain.
        QTest::newRow("none of several matches: district code by city and district")
            << QStringLiteral("台北市中正區重慶南路一段150號") << QStringLiteral("100");
        // The row's rule asks for house 1 and the address has 8. With a single row for the road
        // the rule is not applied.
        QTest::newRow("a lone row answers whatever its rule") << QStringLiteral("臺北市中正區孤單路8號")
                                                              << QStringLiteral("100099");
        // The null NO_BGN counts as 0, so the range is 0 to 10 and 5 is in it. For 15 the next row
        // with code 0 answers.
        QTest::newRow("null integer columns read 0") << QStringLiteral("臺北市中正區空欄路5號") << QStringLiteral("100021");
        QTest::newRow("null columns: outside the range") << QStringLiteral("臺北市中正區空欄路15號")
                                                        << QStringLiteral("100022");
        QTest::newRow("road stored without its last character")
            << QStringLiteral("臺北市中山區八德路一段3號") << QStringLiteral("104001");
        QTest::newRow("second road text") << QStringLiteral("台北市大安區市民大道三段8號") << QStringLiteral("106001");
        QTest::newRow("township by AREA1 and road") << QStringLiteral("新竹縣竹北市光明六路100號") << QStringLiteral("302002");
        QTest::newRow("township, odd side") << QStringLiteral("新竹縣竹北市光明六路101號") << QStringLiteral("302001");
        QTest::newRow("district glued to the road is cut in the second stage")
            << QStringLiteral("臺北市中正區中正區重慶南路一段5號") << QStringLiteral("100011");
        QTest::newRow("unknown road in a city district: Q4") << QStringLiteral("臺北市中正區無此路1號") << QStringLiteral("100");
        QTest::newRow("unknown road in a township: Q3") << QStringLiteral("新竹縣竹北市無此路1號") << QStringLiteral("302");
        QTest::newRow("nothing anywhere") << QStringLiteral("無此地址") << QString();
        QTest::newRow("empty address") << QString() << QString();
        // Eleven digits do not fit an int. The number then counts as 0, which is below the first
        // number of every row, so no full code is given.
        QTest::newRow("house number too long reads as none") << QStringLiteral("臺北市中正區重慶南路一段99999999999號")
                                                            << QStringLiteral("100");
    }
    void stages()
    {
        QFETCH(QString, address);
        QFETCH(QString, code);
        // A new object for each address keeps one row of data from influencing the next; reuse is
        // tested separately below.
        LookUpZIP33xe4 zip(m_dir.path());
        QCOMPARE(zip.GetZipCode(address), code);
    }

    // What the table's own stages leave without a full code is read again
    // against the district list.
    void knownPlaces_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("code");
        QTest::newRow("district of one city, city left out") << QStringLiteral("大同區承德路一段5號") << QStringLiteral("103001");
        // The old code in brackets must not hide the district that follows it.
        QTest::newRow("old code in front, city left out") << QStringLiteral("(103)大同區承德路1段5號") << QStringLiteral("103001");
        QTest::newRow("district of one city, unknown road: its three digits")
            << QStringLiteral("大同區無此路1號") << QStringLiteral("103");
        QTest::newRow("district of two cities, road only in 臺北市") << QStringLiteral("中正區重慶南路一段5號")
                                                                     << QStringLiteral("100011");
        QTest::newRow("district of two cities, road only in 基隆市") << QStringLiteral("中正區中正路10號")
                                                                     << QStringLiteral("202001");
        // 中山區 exists in both cities, but just one of the two has 民族路 in that district. The 民族路 in
        // 基隆市 lies in 中正區 and so does not compete.
        QTest::newRow("road in the named district beats the same road elsewhere in the other city")
            << QStringLiteral("中山區民族路5號") << QStringLiteral("104002");
        // Both cities offer a row, 100060 and 202060, and nothing in the address prefers one. An
        // empty result is wanted rather than a guess.
        QTest::newRow("district of two cities, road in both: no code") << QStringLiteral("中正區信義路5號") << QString();
        QTest::newRow("district of two cities, unknown road: no code") << QStringLiteral("中正區無此路1號") << QString();
        QTest::newRow("the city stated decides") << QStringLiteral("基隆市中正區信義路5號") << QStringLiteral("202060");
        QTest::newRow("township without its county") << QStringLiteral("潮州鎮武丁路200號") << QStringLiteral("920013");
        QTest::newRow("township with an old code glued to it") << QStringLiteral("(920)潮州鎮武丁路200號11F")
                                                               << QStringLiteral("920013");
        QTest::newRow("township, full-width code glued to it") << QStringLiteral("９２０潮州鎮武丁路２００號")
                                                               << QStringLiteral("920013");
        QTest::newRow("township, unknown road: its three digits") << QStringLiteral("(920)潮州鎮無此路5號")
                                                                  << QStringLiteral("920");
        // 竹北市 ends in 市 like a city but is listed under 新竹縣, so the county has to be supplied from
        // the list.
        QTest::newRow("county-level city without its county") << QStringLiteral("竹北市光明六路101號")
                                                              << QStringLiteral("302001");
        // The 市 belongs to the road and must not be taken as part of the place before it.
        QTest::newRow("road beginning with 市 after a township") << QStringLiteral("屏東縣潮州鎮市場街5號")
                                                                 << QStringLiteral("920020");
        QTest::newRow("the same without the county") << QStringLiteral("潮州鎮市場街5號") << QStringLiteral("920020");
        QTest::newRow("numbered lane after a lane named with a numeral")
            << QStringLiteral("臺北市中正區南進一巷289巷57號") << QStringLiteral("100040");
        // The road's row has 999001, which does not begin with the district's 100, so it is not
        // accepted as a full code.
        QTest::newRow("three digits kept when the road's code is another district's")
            << QStringLiteral("臺北市中正區巷口路5號") << QStringLiteral("100");
        // The stated county wins over the district name: 新竹縣 has no 大同區, and the match in 臺北市 must
        // not be used.
        QTest::newRow("district of another city than the one stated") << QStringLiteral("新竹縣大同區承德路一段5號")
                                                                      << QString();
    }
    void knownPlaces()
    {
        QFETCH(QString, address);
        QFETCH(QString, code);
        LookUpZIP33xe4 zip(m_dir.path());
        QCOMPARE(zip.GetZipCode(address), code);
    }

    // The parts found are kept as members, and each call has to replace those of the call before,
    // or a city from one address would complete the next.
    void oneObjectManyAddresses()
    {
        LookUpZIP33xe4 zip(m_dir.path());
        QCOMPARE(zip.GetZipCode(QStringLiteral("台北市中正區重慶南路一段5號")), QStringLiteral("100011"));
        // An address that the first stage settles costs one query.
        QCOMPARE(zip.queriesRun(), 1);
        QCOMPARE(zip.GetZipCode(QStringLiteral("新竹縣竹北市光明六路100號")), QStringLiteral("302002"));
        QCOMPARE(zip.City, QStringLiteral("新竹縣"));
        QCOMPARE(zip.Area, QString());
        QCOMPARE(zip.GetZipCode(QStringLiteral("無此地址")), QString());
        // An address without any place leaves City empty; 新竹縣 from the call before must be gone.
        QCOMPARE(zip.City, QString());
        QCOMPARE(zip.GetZipCode(QStringLiteral("台北市中正區重慶南路一段8號")), QStringLiteral("100012"));
        // the first stage's shortened road is kept when it found rows
        QCOMPARE(zip.GetZipCode(QStringLiteral("臺北市中山區八德路一段3號")), QStringLiteral("104001"));
        QCOMPARE(zip.Road, QStringLiteral("八德路１"));
        // the city found for a district without one is kept, the district's stays
        QCOMPARE(zip.GetZipCode(QStringLiteral("中正區中正路10號")), QStringLiteral("202001"));
        QCOMPARE(zip.City, QStringLiteral("基隆市"));
        QCOMPARE(zip.Area, QStringLiteral("中正區"));
        QCOMPARE(zip.Number, 10);
        QCOMPARE(zip.GetZipCode(QStringLiteral("中正區無此路1號")), QString());
        // While two cities remain possible, none of them is left behind in City.
        QCOMPARE(zip.City, QString());
        QCOMPARE(zip.GetZipCode(QStringLiteral("潮州鎮市場街5號")), QStringLiteral("920020"));
        QCOMPARE(zip.Road, QStringLiteral("市場街"));
        QCOMPARE(zip.Number, 5);
    }

    void firstStageAlone()
    {
        LookUpZIP33xe4 zip(m_dir.path());
        QCOMPARE(zip.LookUpAddress(QStringLiteral("台北市中正區重慶南路一段150號")), QString());
        // Takes its district from the parts that the call before has stored, so LookUpAddress has
        // to come first.
        QCOMPARE(zip.LookUpThreeDigit(), QStringLiteral("100"));
        QCOMPARE(zip.LookUpAddress(QStringLiteral("台北市大安區市民大道三段8號")), QStringLiteral("106001"));
        QCOMPARE(zip.Road, QStringLiteral("市民大道"));
        // The lookup object serves as the address parts itself, so the row it stopped at can be
        // checked against the address just read.
        QVERIFY(matchScopeRule(zip.currentRow(), zip)); // "0" on the current row
    }

    void interactiveModeReportsNothingFound()
    {
        LookUpZIP33xe4 zip(m_dir.path());
        ScriptedPrompt prompt;
        QCOMPARE(zip.GetZipCode(QStringLiteral("台北市中正區重慶南路一段5號"), prompt), QStringLiteral("100011"));
        QVERIFY(prompt.shown.empty());
        QCOMPARE(zip.GetZipCode(QStringLiteral("無此地址"), prompt), QString());
        QCOMPARE(int(prompt.shown.size()), 1);
        QCOMPARE(prompt.shown[0].caption, QStringLiteral("訊息"));
        QCOMPARE(prompt.shown[0].text, LookUpZIP33xe4::notFoundMessage());
        // a three-digit code counts as found
        QCOMPARE(zip.GetZipCode(QStringLiteral("臺北市中正區無此路1號"), prompt), QStringLiteral("100"));
        // The prompt is shared by all calls of this test, so a count still at 1 means that this
        // call showed nothing.
        QCOMPARE(int(prompt.shown.size()), 1);
    }

    void borrowedConnection()
    {
        Database db = Database::open(m_dir.filePath(zipDatabaseFileName()), Database::Mode::ReadOnly);
        {
            // The inner block ends the lookup's life before the checks: a borrowed connection has
            // to stay open and usable afterwards.
            LookUpZIP33xe4 zip(db);
            QCOMPARE(zip.GetZipCode(QStringLiteral("台北市中正區重慶南路一段5號")), QStringLiteral("100011"));
        }
        QVERIFY(db.isOpen());
        // One for each row inserted in initTestCase; the number changes with them.
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from RALL1")).toInt(), 20);
    }

    void missingDatabaseReachesTheCaller()
    {
        QTemporaryDir empty;
        // The constructor itself throws when the folder has no database, so no half-ready object
        // can be used.
        QVERIFY_THROWS_EXCEPTION(DbError, LookUpZIP33xe4 zip(empty.path()));
    }
};
VELDRIN_TEST(TestZipLookup)

#include "test_zip_lookup.moc"
