/*
 * Checks the 16-bit rectangle and box functions against tables of worked cases. R and B build the
 * values, and the two same() overloads turn a comparison into an assertion result that prints the
 * actual corners. The pair tables run the returning and the in-place form of intersection and
 * union on the same inputs, so both forms must agree. The remaining tests cover half-open
 * containment, normalising, emptiness, centres, and moves that wrap at 16 bits.
 */
#include "resources/sbox.h"
#include "resources/srect.h"

#include <gtest/gtest.h>

namespace {

srect R(int x0, int y0, int x1, int y1)
{
    // The casts let the tables be written with plain int literals; a literal outside -32768 to
    // 32767 would not arrive as written.
    return srect_set(static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0), static_cast<std::int16_t>(x1),
                     static_cast<std::int16_t>(y1));
}

sbox B(int x0, int y0, int z0, int x1, int y1, int z1)
{
    return sbox_set(static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0), static_cast<std::int16_t>(z0),
                    static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1), static_cast<std::int16_t>(z1));
}

::testing::AssertionResult same(const srect& actual, const srect& expected)
{
    if (srect_equals(actual, expected)) {
        return ::testing::AssertionSuccess();
    }
    // Just the actual corners are printed; the expected ones have to be looked up in the case
    // table.
    return ::testing::AssertionFailure() << "(" << actual.x0 << ", " << actual.y0 << ", " << actual.x1 << ", "
                                         << actual.y1 << ")";
}

::testing::AssertionResult same(const sbox& actual, const sbox& expected)
{
    if (sbox_equals(actual, expected)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x0 << ", " << actual.y0 << ", " << actual.z0 << ", "
                                         << actual.x1 << ", " << actual.y1 << ", " << actual.z1 << ")";
}

// The results depend on which operand is the object and which the argument only through the order
// of the call; the in-place functions overwrite the object.
struct rect_pair_case {
    srect object;
    srect argument;
    srect intersection;
    srect union_;
};

struct box_pair_case {
    sbox object;
    sbox argument;
    sbox intersection;
    sbox union_;
};

} // namespace

TEST(Srect, IntersectionAndUnionTable)
{
    // Intersection takes the larger start and the smaller end. Disjoint operands therefore give a
    // reversed rectangle: starts 0 and 20 give 20, ends 10 and 30 give 10. An operand that is
    // itself empty, with zero width or reversed like (9, 9, 0, 0), gives all zeros instead, and
    // the union is then the other operand unchanged.
    const rect_pair_case cases[] = {
        {R(0, 0, 10, 10), R(5, 5, 20, 20), R(5, 5, 10, 10), R(0, 0, 20, 20)},
        {R(0, 0, 10, 10), R(20, 20, 30, 30), R(20, 20, 10, 10), R(0, 0, 30, 30)},  // empty but not zero
        {R(0, 0, 10, 10), R(3, 3, 3, 8), R(0, 0, 0, 0), R(0, 0, 10, 10)},
        {R(4, 4, 4, 4), R(1, 2, 3, 4), R(0, 0, 0, 0), R(1, 2, 3, 4)},
        {R(1, 2, 3, 4), R(9, 9, 0, 0), R(0, 0, 0, 0), R(1, 2, 3, 4)},
        {R(-5, -5, 5, 5), R(-8, 0, -2, 9), R(-5, 0, -2, 5), R(-8, -5, 5, 9)},
        {R(2, 2, 6, 6), R(2, 2, 6, 6), R(2, 2, 6, 6), R(2, 2, 6, 6)},
    };
    for (const rect_pair_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "object (" << c.object.x0 << ", " << c.object.y0 << ", " << c.object.x1
                                        << ", " << c.object.y1 << ")");
        EXPECT_TRUE(same(srect_intersection(c.object, c.argument), c.intersection));
        EXPECT_TRUE(same(srect_union(c.object, c.argument), c.union_));
        srect in_place = c.object;
        srect_intersect_with(in_place, c.argument);
        EXPECT_TRUE(same(in_place, c.intersection));
        // Reset from the table, because the in-place intersection has just overwritten the object.
        in_place = c.object;
        srect_unite_with(in_place, c.argument);
        EXPECT_TRUE(same(in_place, c.union_));
    }
}

TEST(Srect, ContainsIsHalfOpen)
{
    // The start edges belong to the rectangle and the end edges do not, so 0 and 9 are inside and
    // 10 is outside. The y of 40000 is larger than a 16-bit corner can hold and must still count
    // as outside.
    const srect r = R(0, 0, 10, 10);
    const struct {
        int x, y;
        bool inside;
    } cases[] = {{0, 0, true}, {9, 9, true}, {10, 5, false}, {5, 10, false}, {-1, 5, false}, {5, 40000, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(srect_contains(r, c.x, c.y), c.inside) << c.x << ", " << c.y;
    }
    EXPECT_TRUE(srect_contains_point(r, spoint2{3, 4}));
    EXPECT_FALSE(srect_contains_point(r, spoint2{3, 10}));
}

TEST(Srect, BuildCompareAndNormalise)
{
    EXPECT_TRUE(same(srect_from_points(spoint2{1, 2}, spoint2{7, 8}), R(1, 2, 7, 8)));
    EXPECT_TRUE(srect_not_equals(R(1, 2, 3, 4), R(1, 2, 3, 5)));
    EXPECT_FALSE(srect_not_equals(R(1, 2, 3, 4), R(1, 2, 3, 4)));

    // Each axis is put in order by itself: here x swaps from 10..2 to 2..10 while y stays 0..5,
    // and in the next case y alone swaps.
    srect r = R(10, 0, 2, 5);
    srect_normalise(r);
    EXPECT_TRUE(same(r, R(2, 0, 10, 5)));
    r = R(1, 9, 4, -3);
    srect_normalise(r);
    EXPECT_TRUE(same(r, R(1, -3, 4, 9)));
}

TEST(Sbox, IntersectionAndUnionTable)
{
    // The rule is the one for rectangles, applied to three axes. In the second row the boxes miss
    // each other in z alone, so z comes out reversed as 20..10 while x and y keep 0..10.
    const box_pair_case cases[] = {
        {B(0, 0, 0, 10, 10, 10), B(5, 5, 5, 20, 20, 20), B(5, 5, 5, 10, 10, 10), B(0, 0, 0, 20, 20, 20)},
        {B(0, 0, 0, 10, 10, 10), B(0, 0, 20, 10, 10, 30), B(0, 0, 20, 10, 10, 10), B(0, 0, 0, 10, 10, 30)},
        {B(0, 0, 0, 10, 10, 10), B(1, 1, 1, 5, 5, 1), B(0, 0, 0, 0, 0, 0), B(0, 0, 0, 10, 10, 10)},
        {B(0, 0, 0, 5, 5, 0), B(1, 2, 3, 4, 5, 6), B(0, 0, 0, 0, 0, 0), B(1, 2, 3, 4, 5, 6)},
        {B(-4, -4, -4, 0, 0, 0), B(-2, -8, -1, 3, -3, 2), B(-2, -4, -1, 0, -3, 0), B(-4, -8, -4, 3, 0, 2)},
    };
    for (const box_pair_case& c : cases) {
        EXPECT_TRUE(same(sbox_intersection(c.object, c.argument), c.intersection));
        EXPECT_TRUE(same(sbox_union(c.object, c.argument), c.union_));
        sbox in_place = c.object;
        sbox_intersect_with(in_place, c.argument);
        EXPECT_TRUE(same(in_place, c.intersection));
        in_place = c.object;
        sbox_unite_with(in_place, c.argument);
        EXPECT_TRUE(same(in_place, c.union_));
    }
}

TEST(Sbox, EmptinessAndCentre)
{
    EXPECT_TRUE(sbox_is_empty(B(0, 0, 0, 5, 5, 0)));
    // One bad axis is enough: y runs from 6 down to 5 here, and z had no extent in the line
    // before.
    EXPECT_TRUE(sbox_is_empty(B(0, 6, 0, 5, 5, 5)));
    EXPECT_FALSE(sbox_is_empty(B(0, 0, 0, 1, 1, 1)));

    const spoint3 c = sbox_centre(B(-3, 0, 1, 0, 3, 2));  // -3 / 2 truncates to -1
    EXPECT_EQ(c.x, -1);
    EXPECT_EQ(c.y, 1);
    EXPECT_EQ(c.z, 1);
    const spoint3 big = sbox_centre(B(30000, 0, 0, 32000, 0, 0));  // summed in 32 bits
    EXPECT_EQ(big.x, 31000);
}

TEST(Sbox, MovesAndResizesTable)
{
    const sbox start = B(10, 20, 30, 40, 50, 60);
    // The lambdas capture nothing, so they convert to plain function pointers. Grow and shrink
    // take three amounts for the low corner and three for the high one: growing x by 1 and 4 turns
    // 10..40 into 9..44. Inflate and deflate use one amount per axis at both ends. In the wrapping
    // row 10 + 32767 = 32777, which becomes 32777 - 65536 = -32759.
    const struct {
        const char* name;
        void (*apply)(sbox&);
        sbox expected;
    } cases[] = {
        {"grow", [](sbox& b) { sbox_grow(b, 1, 2, 3, 4, 5, 6); }, B(9, 18, 27, 44, 55, 66)},
        {"shrink", [](sbox& b) { sbox_shrink(b, 1, 2, 3, 4, 5, 6); }, B(11, 22, 33, 36, 45, 54)},
        {"inflate", [](sbox& b) { sbox_inflate(b, 1, 2, 3); }, B(9, 18, 27, 41, 52, 63)},
        {"deflate", [](sbox& b) { sbox_deflate(b, 1, 2, 3); }, B(11, 22, 33, 39, 48, 57)},
        {"offset", [](sbox& b) { sbox_offset(b, -10, 5, 0); }, B(0, 25, 30, 30, 55, 60)},
        {"offset by a point", [](sbox& b) { sbox_offset_point(b, spoint3{1, -1, 2}); }, B(11, 19, 32, 41, 49, 62)},
        {"wraps modulo 2^16", [](sbox& b) { sbox_offset(b, 32767, 0, 0); }, B(-32759, 20, 30, -32729, 50, 60)},
    };
    for (const auto& c : cases) {
        // A fresh copy per case keeps the expected values independent of the order of the table.
        sbox b = start;
        c.apply(b);
        EXPECT_TRUE(same(b, c.expected)) << c.name;
    }
}

TEST(Sbox, ContainsIsHalfOpenAndAssignmentCopies)
{
    const sbox b = B(0, 0, 0, 4, 4, 4);
    EXPECT_TRUE(sbox_contains(b, 0, 0, 0));
    EXPECT_TRUE(sbox_contains(b, 3, 3, 3));
    EXPECT_FALSE(sbox_contains(b, 3, 3, 4));
    EXPECT_FALSE(sbox_contains(b, -1, 0, 0));
    EXPECT_TRUE(sbox_contains_point(b, spoint3{1, 2, 3}));
    EXPECT_FALSE(sbox_contains_point(b, spoint3{1, 4, 3}));

    sbox copy;
    copy = b;
    // Assigning a box to itself must leave it as it was.
    copy = copy;
    EXPECT_TRUE(same(copy, b));
    EXPECT_TRUE(sbox_not_equals(copy, B(0, 0, 0, 4, 4, 5)));
}
