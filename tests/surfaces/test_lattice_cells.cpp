// The triangles of lattice cells: each sign pattern of a tetrahedron and of a cap triangle, the
// diagonal chosen from the corner values (in 32 bits, also near the far values), collapsed
// triangles dropped and the winding flag.
#include "surfaces/lattice_sweep.h"
#include "tests/support/sanitizer_build.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <vector>

namespace {

using triple = std::array<std::int32_t, 3>;
// Edge vertex numbers of a tetrahedron: AB 10, BC 11, AC 12, AD 13, BD 14, CD 15.
constexpr std::int32_t AB = 10, BC = 11, AC = 12, AD = 13, BD = 14, CD = 15;
const std::array<std::int32_t, 6> tetrahedron_edges = {AB, BC, AC, AD, BD, CD};

std::vector<triple> triangles_of(lattice_sweep& sweep)
{
    std::vector<triple> out;
    for (std::int64_t t = 0; t < sweep.triangle_count(); ++t) {
        const surface_triangle& s = sweep.triangle(t);
        out.push_back({s.index0, s.index1, s.index2});
    }
    return out;
}

lattice_sweep empty_sweep()
{
    return lattice_sweep({1, 0.01, 0.01}, 0);
}

TEST(tetrahedron_triangles, each_sign_pattern_gives_its_triangles)
{
    const struct {
        int a, b, c, d;
        std::vector<triple> expected;  // the second triangle already turned by its opposite flag
    } cases[] = {
        {-5, -5, -5, 7, {{AD, BD, CD}}},
        {-5, -5, 7, -5, {{BC, AC, CD}}},
        {-5, 7, -5, -5, {{AB, BC, BD}}},
        {7, -5, -5, -5, {{AB, AD, AC}}},
        {-5, 7, 7, 7, {{AC, AD, AB}}},
        {7, -5, 7, 7, {{BD, BC, AB}}},
        {7, 7, -5, 7, {{CD, AC, BC}}},
        {7, 7, 7, -5, {{CD, BD, AD}}},
        // {C, D}: |b+c| = 1 beats min(|a+c|, |b+d|) = 6
        {-40, -9, 10, 34, {{BC, AC, AD}, {AD, BD, BC}}},
        {-9, -40, 10, 34, {{AC, AD, BD}, {BD, BC, AC}}},
        // {A, B}: ties choose the first pair
        {10, 10, -10, -10, {{BC, BD, AC}, {AC, BD, AD}}},
        {30, 10, -10, -29, {{BC, AD, AC}, {BD, AD, BC}}},
        // {A, D} with far values: the sums stay exact in 32 bits
        {32000, -32001, -32001, 32000, {{AB, BD, AC}, {AC, BD, CD}}},
        {32000, -32001, -100, 100, {{CD, AC, AB}, {AB, BD, CD}}},
        {-5, -5, -5, -5, {}},
        {0, 0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        lattice_sweep sweep = empty_sweep();
        sweep.tetrahedron_triangles(c.a, c.b, c.c, c.d, tetrahedron_edges, false);
        EXPECT_EQ(triangles_of(sweep), c.expected) << c.a << " " << c.b << " " << c.c << " " << c.d;
    }
}

TEST(tetrahedron_triangles, the_winding_flag_turns_both_and_sets_the_state)
{
    lattice_sweep sweep = empty_sweep();
    sweep.tetrahedron_triangles(-40, -9, 10, 34, tetrahedron_edges, true);
    ASSERT_EQ(sweep.triangle_count(), 2);
    EXPECT_EQ(triangles_of(sweep), (std::vector<triple>{{AD, AC, BC}, {BC, BD, AD}}));
    EXPECT_EQ(sweep.triangle(0).state, 0);
    EXPECT_EQ(sweep.triangle(1).state, 0);
    lattice_sweep plain = empty_sweep();
    plain.tetrahedron_triangles(-40, -9, 10, 34, tetrahedron_edges, false);
    EXPECT_EQ(plain.triangle(0).state, 1);
}

TEST(tetrahedron_triangles, triangles_through_one_clustered_vertex_are_dropped)
{
    lattice_sweep sweep = empty_sweep();
    // AC and AD share a vertex: of the two triangles only the one without both survives.
    sweep.tetrahedron_triangles(-40, -9, 10, 34, {AB, BC, 7, 7, BD, CD}, false);
    EXPECT_EQ(triangles_of(sweep), (std::vector<triple>{{7, BD, BC}}));
}

// Cap triangle vertices: nodes A 1, B 2, C 3; edges AB 4, BC 5, AC 6.
TEST(lattice_triangle_triangles, inside_corners_use_their_node_vertices_and_edges_the_flat_copies)
{
    const struct {
        int a, b, c;
        std::vector<triple> expected;
    } cases[] = {
        {5, 5, 5, {{1, 2, 3}}},
        {5, -5, -5, {{1, 4, 6}}},
        {-5, 5, -5, {{2, 5, 4}}},
        {-5, -5, 5, {{3, 6, 5}}},
        {-5, 9, 5, {{3, 6, 2}, {2, 6, 4}}},
        {-5, 5, 9, {{2, 3, 4}, {4, 3, 6}}},
        {9, -5, 5, {{3, 1, 5}, {5, 1, 4}}},
        {5, -5, 9, {{1, 4, 3}, {3, 4, 5}}},
        {5, 9, -5, {{1, 2, 6}, {6, 2, 5}}},
        {9, 5, -5, {{2, 5, 1}, {1, 5, 6}}},
        {-5, -5, -5, {}},
    };
    for (const auto& c : cases) {
        lattice_sweep sweep = empty_sweep();
        sweep.lattice_triangle_triangles(c.a, c.b, c.c, {1, 2, 3}, {4, 5, 6}, false);
        EXPECT_EQ(triangles_of(sweep), c.expected) << c.a << " " << c.b << " " << c.c;
        for (std::int64_t t = 0; t < sweep.triangle_count(); ++t)
            EXPECT_EQ(sweep.triangle(t).state, triangle_cap);
    }
}

TEST(add_triangle, blocks_grow_and_keep_every_triangle_in_place)
{
    lattice_sweep sweep = empty_sweep();
    const int many = 3 * 4096 + 5;  // several blocks
    for (int k = 0; k < many; ++k)
        sweep.add_triangle({k, k + 1, k + 2}, 1, k % 2 == 1);
    ASSERT_EQ(sweep.triangle_count(), many);
    for (int k : {0, 1, 4095, 4096, many - 1}) {
        const triple expected = k % 2 ? triple{k + 2, k + 1, k} : triple{k, k + 1, k + 2};
        const surface_triangle& t = sweep.triangle(k);
        EXPECT_EQ((triple{t.index0, t.index1, t.index2}), expected) << k;
    }
}

// The sanitizers reserve their own shadow memory.
constexpr bool limits_address_space = !address_sanitizer_build && !thread_sanitizer_build;

TEST(add_triangle, a_triangle_block_that_cannot_be_allocated_ends_the_program)
{
    if (!limits_address_space)
        GTEST_SKIP() << "address-space limits do not mix with the sanitizers";
    // A lost triangle would leave a hole and a wrong volume without a word.
    EXPECT_EXIT(
        {
            lattice_sweep sweep = empty_sweep();
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = 64u << 20;  // far less than the triangles below need
            setrlimit(RLIMIT_AS, &limit);
            for (std::int32_t k = 0; k < 100'000'000; ++k)
                sweep.add_triangle({k, k + 1, k + 2}, 1, false);
            std::exit(0);
        },
        testing::ExitedWithCode(1), "");
}

} // namespace
