/*
 * Tests a parsed address against one rule row: the low byte of the label picks a case, and the
 * case compares lane, alley, house number and sub-number with the row's bounds. What a column
 * means depends on that case, so LANE may be a lane, the low end of a range or a value set against
 * Lin. The lambdas hold tests that more than one case or both sides of a parity check can use. No
 * state is kept between calls.
 */
#pragma once
// The rule test of a RALL1 row, for the table's own rows (Rall1Row) and for
// the lookup's copy in memory (ZipIndex::Row); both have the same columns.
#include "address_parser.h"

#include <QChar>

namespace veldrin::address::detail {

inline bool odd(qint32 v)
{
    // The bit test also holds for negative values, where v % 2 would give -1 instead of 1.
    return (v & 1) != 0;
}

inline bool within(qint32 v, qint32 lo, qint32 hi)
{
    // Both ends belong to the range; with lo above hi nothing matches.
    return lo <= v && v <= hi;
}

// Whether the rule (the low eight bits of `label`, the first character of
// CMP_LABLE; a null label counts 0) accepts the parsed address.
template <class Row>
bool matchRule(QChar label, const Row &r, const AddressParts &a)
{
    const qint32 N = a.Number, S = a.SubNumber, L = a.Lane, A = a.Alley;
    // P: the lane's parity when a lane is given, else the house number's.
    const bool pOdd = odd(L > 0 ? L : N);
    const bool pEven = !pOdd;

    // With a lane, the same columns bound the lane and the house number goes untested: for 10 to
    // 20, lane 12 number 99 passes.
    auto test5 = [&] { return L > 0 ? within(L, r.NO_BGN, r.NO_END) : within(N, r.NO_BGN, r.NO_END); };
    // The sub-number counts at the upper end alone: for 10 to 20 with NO_END1 3, 15之9 and 20之3
    // pass and 20之4 fails.
    auto test8 = [&] {
        return N == r.NO_END ? (r.NO_BGN <= N && S <= r.NO_END1) : within(N, r.NO_BGN, r.NO_END);
    };
    // The mirror of test8 at the lower end: for NO_BGN 10, NO_BGN1 2 and NO_END 20, plain 10 fails
    // because S is 0, while 10之2 and 20之5 pass.
    auto testB = [&] {
        return N == r.NO_BGN ? (r.NO_BGN1 <= S && N <= r.NO_END) : (r.NO_BGN < N && N <= r.NO_END);
    };
    // As test5, but the low end is read from LANE.
    auto testN = [&] { return L > 0 ? within(L, r.LANE, r.NO_END) : within(N, r.LANE, r.NO_END); };
    auto testDollar = [&] { return r.LANE == L && r.ALLEY == A && within(N, r.NO_BGN, r.NO_END); };
    auto laneAlleyRange = [&] { return r.LANE == L && within(A, r.ALLEY, r.ALLEY1); };

    // Higher bits are dropped, so U+0141 would be tested as 'A'. Code 0 has no case and is
    // refused.
    const uchar code = uchar(label.unicode() & 0xFF);
    switch (code) {
    case '!':
    case '0':
        return true;
    case '1':
    case 0x40:
        return pOdd;
    case '2':
    case '*':
        return pEven;
    case '+':
        return within(N, r.NO_BGN, r.NO_END);
    case '=':
        return pOdd && within(N, r.NO_BGN, r.NO_END);
    case '[':
        return pEven && within(N, r.NO_BGN, r.NO_END);
    // Any sub-number passes here, while '3' wants none and '4' one exact sub-number.
    case 0x60:
        return N == r.NO_BGN;
    case '3':
        return N == r.NO_BGN && S == 0;
    case '4':
        return N == r.NO_BGN && S == r.NO_BGN1;
    case '5':
        return test5();
    case '6':
        return pOdd && test5();
    case '7':
        return pEven && test5();
    case '8':
        return test8();
    case '9':
        return pOdd && within(N, r.NO_BGN, r.NO_END) && S <= r.NO_END1;
    case 'A':
        return pEven && (N == r.NO_END ? (r.NO_BGN <= N && S <= r.NO_END1) : (r.NO_BGN <= N && N < r.NO_END));
    case 'B':
        return testB();
    // Parity is that of the house number even when a lane is given: for lane 4 number 15, odd(N)
    // is true but pOdd is false.
    case 'C':
        return odd(N) && testB();
    case 'D':
        return pEven && testB();
    case 'E':
        return N == r.NO_BGN && within(S, r.NO_BGN1, r.NO_END1);
    case 'F':
        if (!pOdd)
            return false;
        // The start is tested before the end, so when both are the same number NO_BGN1 alone
        // limits S.
        if (N == r.NO_BGN)
            return r.NO_BGN1 <= S && N <= r.NO_END;
        if (N == r.NO_END)
            return S == r.NO_END1;
        return r.NO_BGN < N && N < r.NO_END;
    case 'G':
        return pEven && N == r.NO_BGN && N == r.NO_END && within(S, r.NO_BGN1, r.NO_END1);
    case 'H':
        return within(L, r.LANE, r.LANE1);
    case 'I':
        return pOdd && within(L, r.LANE, r.LANE1);
    case 'J':
        return pEven && within(L, r.LANE, r.LANE1);
    // The low end is left out: for LANE 10 and LANE1 20, lane 11 and lane 20 pass and lane 10 does
    // not.
    case 'K':
        return r.LANE < L && L <= r.LANE1;
    case 'L': {
        // EVEN is compared with the remainder, 1 for odd and 0 for even. The house number decides
        // the parity before the lane does; with neither given, parity is not tested.
        bool parity = true;
        if (N > 0)
            parity = r.EVEN == N % 2;
        else if (L > 0)
            parity = r.EVEN == L % 2;
        return parity && (within(N, r.NO_BGN, r.LANE1) || within(L, r.NO_BGN, r.LANE1));
    }
    case 'M':
        return L > 0 ? within(L, r.NO_BGN, r.LANE1) : within(N, r.NO_BGN, r.LANE1);
    case 'N':
        return testN();
    case 'O':
        return pOdd && testN();
    case 'P':
        return pEven && testN();
    case 'W':
        return r.LANE == L;
    case 'X':
        return r.LANE == L && odd(N);
    // An alley, when given, takes the house number's place in the parity test.
    case 'Y':
        return r.LANE == L && !odd(A > 0 ? A : N);
    case 'Z':
        return r.LANE == L && r.NO_BGN == N;
    case 'a':
        return r.LANE == L && r.NO_BGN == N && r.NO_BGN1 == S;
    case 'b':
        return r.LANE == L && within(N, r.NO_BGN, r.NO_END);
    case 'c':
        return odd(N) && r.LANE == L && within(N, r.NO_BGN, r.NO_END);
    case 'd':
        return pEven && r.LANE == L && within(N, r.NO_BGN, r.NO_END);
    case 'e':
        return r.LANE == L && within(N, r.NO_BGN, r.NO_END) && within(S, r.NO_BGN1, r.NO_END1);
    case 'f':
        return r.LANE == L && (N == r.NO_END ? S == r.NO_END1 : within(N, r.NO_BGN, r.NO_END));
    case 'g':
        return r.LANE == L && !odd(N) && (N == r.NO_END ? S == r.NO_END1 : within(N, r.NO_BGN, r.NO_END));
    case 'j':
        return r.LANE == L && !odd(N) && (N == r.NO_BGN ? S == r.NO_BGN1 : within(N, r.NO_BGN, r.NO_END));
    case 'k':
        return r.LANE == L && N == r.NO_BGN && N == r.NO_END && within(S, r.NO_BGN1, r.NO_END1);
    case 'n':
    case 'q':
        return laneAlleyRange();
    case 'o':
    case 'r':
        return odd(A) && laneAlleyRange();
    case 'p':
    case 's':
        return !odd(A) && laneAlleyRange();
    case 't':
        return r.LANE == L && r.ALLEY == A && within(N, r.NO_BGN, r.NO_END);
    case 'u':
        return odd(A) && r.LANE == L && r.ALLEY <= A;
    case 'v':
        return odd(L) && r.LANE == L && r.ALLEY <= A;
    case '#':
        return r.LANE == L && r.ALLEY == A && r.NO_BGN == N;
    case '$':
        return testDollar();
    case '%':
        return odd(N) && testDollar();
    case '^':
        return !odd(N) && testDollar();
    case '&':
        return r.ALLEY == A;
    // Here EVEN is compared with 1 for an odd and 2 for an even house number.
    case '?':
        return r.LANE == L && r.ALLEY == A && r.EVEN == (odd(N) ? 1 : 2);
    case '_':
        return r.LANE == a.Lin;
    // The alley columns hold a range of house numbers in this case.
    case 0x7C:
        return odd(N) && within(N, r.ALLEY, r.ALLEY1);
    case '~':
        return r.LANE == L && r.ALLEY == A;
    case 0x7F:
        return N == r.NO_BGN && N == r.NO_END && within(S, r.NO_BGN1, r.NO_END1);
    case 0x80:
        return odd(S) && N == r.NO_BGN && N == r.NO_END && within(S, r.NO_BGN1, r.NO_END1);
    // An unknown label accepts no address.
    default:
        return false;
    }
}

} // namespace veldrin::address::detail
