// Lines, boxes, rectangle copies and scaled copies, within their limits and beyond them.
#include "gfx32/velmor.h"
#include "guarded_surface.h"
#include "tests/support/machine_fixture.h"
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>

namespace {

using point = std::pair<int, int>;
using point_set = std::set<point>;

constexpr byte background = 0xEE;
constexpr byte ink = 9;

point_set points_of_colour(guarded_surface& s, byte colour) {
    point_set found;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (s.at(x, y) == colour) found.insert({x, y});
    return found;
}

point_set row(int y, int x_from, int x_to) {
    point_set p;
    for (int x = x_from; x <= x_to; ++x) p.insert({x, y});
    return p;
}

point_set column(int x, int y_from, int y_to) {
    point_set p;
    for (int y = y_from; y <= y_to; ++y) p.insert({x, y});
    return p;
}

point_set diagonal(int from, int to) {
    point_set p;
    for (int i = from; i <= to; ++i) p.insert({i, i});
    return p;
}

struct line_case {
    std::string name;
    std::int16_t x, y, x2, y2;
    point_set expected;
};
void PrintTo(const line_case& c, std::ostream* os) { *os << c.name; }

class lines : public protected_mode_test, public ::testing::WithParamInterface<line_case> {};

TEST_P(lines, write_exactly_the_points_of_the_walk_that_lie_on_screen) {
    const line_case& c = GetParam();
    guarded_surface s(background);
    line(c.x, c.y, c.x2, c.y2, ink, s.pixels());
    EXPECT_EQ(points_of_colour(s, ink), c.expected);
    EXPECT_EQ(points_of_colour(s, background).size() + c.expected.size(), 64000u)
        << "a byte took a colour other than the line's";
    EXPECT_TRUE(s.guards_intact());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    walks, lines,
    ::testing::Values(
        line_case{"shallow_right_down", 0, 0, 5, 2,
                  {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        line_case{"steep_right_down", 0, 0, 2, 5,
                  {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        line_case{"shallow_left_down", 5, 0, 0, 2,
                  {{5, 0}, {4, 0}, {3, 1}, {2, 1}, {1, 2}, {0, 2}}},
        line_case{"steep_left_up", 3, 5, 0, 0,
                  {{3, 5}, {2, 4}, {2, 3}, {1, 2}, {1, 1}, {0, 0}}},
        // The error term reaches exactly 0: the minor axis does not step there.
        line_case{"shallow_tie", 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        line_case{"steep_tie", 0, 0, 2, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
        line_case{"diagonal", 0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        line_case{"single_point", 7, 9, 7, 9, {{7, 9}}},
        // The eight octants around one centre.
        line_case{"octant_east_south", 100, 100, 105, 102,
                  {{100, 100}, {101, 100}, {102, 101}, {103, 101}, {104, 102}, {105, 102}}},
        line_case{"octant_south_east", 100, 100, 102, 105,
                  {{100, 100}, {100, 101}, {101, 102}, {101, 103}, {102, 104}, {102, 105}}},
        line_case{"octant_south_west", 100, 100, 98, 105,
                  {{100, 100}, {100, 101}, {99, 102}, {99, 103}, {98, 104}, {98, 105}}},
        line_case{"octant_west_south", 100, 100, 95, 102,
                  {{100, 100}, {99, 100}, {98, 101}, {97, 101}, {96, 102}, {95, 102}}},
        line_case{"octant_west_north", 100, 100, 95, 98,
                  {{100, 100}, {99, 100}, {98, 99}, {97, 99}, {96, 98}, {95, 98}}},
        line_case{"octant_north_west", 100, 100, 98, 95,
                  {{100, 100}, {100, 99}, {99, 98}, {99, 97}, {98, 96}, {98, 95}}},
        line_case{"octant_north_east", 100, 100, 102, 95,
                  {{100, 100}, {100, 99}, {101, 98}, {101, 97}, {102, 96}, {102, 95}}},
        line_case{"octant_east_north", 100, 100, 105, 98,
                  {{100, 100}, {101, 100}, {102, 99}, {103, 99}, {104, 98}, {105, 98}}},
        line_case{"horizontal", 10, 20, 15, 20, row(20, 10, 15)},
        line_case{"vertical_upwards", 30, 12, 30, 8, column(30, 8, 12)},
        // Clipped point by point.
        line_case{"clipped_left", -3, 1, 3, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        line_case{"clipped_bottom_right", 318, 198, 322, 202, {{318, 198}, {319, 199}}},
        line_case{"across_the_whole_screen", -5, 50, 330, 50, row(50, 0, 319)},
        line_case{"down_the_whole_screen", 319, -1, 319, 200, column(319, 0, 199)},
        line_case{"off_screen_left", -10, -10, -1, 150, {}},
        line_case{"off_screen_below", 0, 200, 319, 250, {}},
        line_case{"off_screen_past_a_corner", 318, -3, 323, 2, {}},
        // The 16-bit walk's own limits: straight and 45-degree lines up to a span of 32766.
        line_case{"horizontal_span_32766", -16383, 7, 16383, 7, row(7, 0, 319)},
        line_case{"diagonal_span_32766", -16383, -16383, 16383, 16383, diagonal(0, 199)},
        line_case{"general_span_16383", 0, 0, 16383, 1, row(0, 0, 319)},
        // Beyond them the true line between the end points is drawn.
        line_case{"horizontal_span_32767", -16384, 7, 16383, 7, row(7, 0, 319)},
        line_case{"horizontal_full_range", 32767, 199, -32768, 199, row(199, 0, 319)},
        line_case{"vertical_full_range", 0, -32768, 0, 32767, column(0, 0, 199)},
        line_case{"diagonal_full_range", -32768, -32768, 32767, 32767, diagonal(0, 199)},
        line_case{"general_span_16384", 0, 0, 16384, 1, row(0, 0, 319)},
        line_case{"far_off_screen_long", -32768, 32767, 32767, 32767, {}}),
    [](const auto& info) { return info.param.name; });
// clang-format on

// Lines beyond the limits whose exact pixels are ours: they end and stay on the surface, and
// what they draw keeps within two pixels of the true line (a wrapped walk lands far off).
using long_lines = protected_mode_test;

TEST_F(long_lines, stay_near_the_true_line) {
    struct end_points {
        std::int16_t x, y, x2, y2;
    };
    for (end_points e :
         {end_points{-20000, -30000, 20000, 30000}, end_points{-32000, 32367, 32767, -32400},
          end_points{-32768, 100, 32767, 101}, end_points{100, -32768, 101, 32767}}) {
        guarded_surface s(background);
        line(e.x, e.y, e.x2, e.y2, ink, s.pixels());
        point_set drawn = points_of_colour(s, ink);
        EXPECT_FALSE(drawn.empty());
        double dx = double(e.x2) - e.x, dy = double(e.y2) - e.y;
        for (auto [px, py] : drawn) {
            // Distance along the minor axis from the true line.
            double off = std::abs(dx) >= std::abs(dy) ? std::abs(e.y + dy * (px - e.x) / dx - py)
                                                      : std::abs(e.x + dx * (py - e.y) / dy - px);
            ASSERT_LE(off, 2.0) << "(" << px << ", " << py << ") from line " << e.x << "," << e.y
                                << " " << e.x2 << "," << e.y2;
        }
        EXPECT_TRUE(s.guards_intact());
    }
}

// box and xfer share their rectangle rules: the part of the rectangle on the surface is
// touched, nothing else. Within the limits that is the whole rectangle.
struct rect_case {
    std::string name;
    std::int16_t x, y, x2, y2;
    int from_x, from_y, to_x, to_y; // the expected touched area; empty when from > to
};
void PrintTo(const rect_case& c, std::ostream* os) { *os << c.name; }

bool inside(const rect_case& c, int x, int y) {
    return x >= c.from_x && x <= c.to_x && y >= c.from_y && y <= c.to_y;
}

class rectangles : public protected_mode_test, public ::testing::WithParamInterface<rect_case> {};

TEST_P(rectangles, box_fills_exactly_the_area) {
    const rect_case& c = GetParam();
    guarded_surface s;
    s.fill_with_pattern();
    std::vector<byte> before = s.contents();
    box(c.x, c.y, c.x2, c.y2, ink, s.pixels());
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(s.at(x, y), inside(c, x, y) ? ink : before[x + 320 * y])
                << "(" << x << ", " << y << ")";
    EXPECT_TRUE(s.guards_intact());
}

TEST_P(rectangles, xfer_copies_exactly_the_area) {
    const rect_case& c = GetParam();
    guarded_surface source, destination(background);
    source.fill_with_pattern();
    std::vector<byte> source_before = source.contents();
    xfer(c.x, c.y, c.x2, c.y2, source.pixels(), destination.pixels());
    EXPECT_EQ(source.contents(), source_before);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(destination.at(x, y), inside(c, x, y) ? source.at(x, y) : background)
                << "(" << x << ", " << y << ")";
    EXPECT_TRUE(source.guards_intact());
    EXPECT_TRUE(destination.guards_intact());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    areas, rectangles,
    ::testing::Values(
        rect_case{"inside", 2, 3, 5, 4, 2, 3, 5, 4},
        rect_case{"one_pixel", 319, 199, 319, 199, 319, 199, 319, 199},
        rect_case{"whole_surface", 0, 0, 319, 199, 0, 0, 319, 199},
        rect_case{"one_column", 17, 0, 17, 199, 17, 0, 17, 199},
        rect_case{"y_after_y2", 10, 20, 30, 19, 1, 1, 0, 0},
        rect_case{"width_zero", 10, 20, 9, 30, 1, 1, 0, 0},
        rect_case{"width_zero_at_the_left_edge", 0, 0, -1, 199, 1, 1, 0, 0},
        // Beyond the limits: cut to the surface, nothing when nothing is left.
        rect_case{"over_the_top_left", -5, -5, 3, 2, 0, 0, 3, 2},
        rect_case{"over_the_bottom_right", 300, 190, 400, 250, 300, 190, 319, 199},
        rect_case{"everything", -32768, -32768, 32767, 32767, 0, 0, 319, 199},
        rect_case{"x2_well_before_x", 10, 10, 5, 20, 1, 1, 0, 0},
        rect_case{"reversed_everywhere", 32767, 32767, -32768, -32768, 1, 1, 0, 0},
        rect_case{"right_of_the_surface", 320, 10, 500, 20, 1, 1, 0, 0},
        rect_case{"below_the_surface", 0, 200, 319, 32767, 1, 1, 0, 0},
        rect_case{"above_the_surface", 0, -32768, 319, -1, 1, 1, 0, 0}),
    [](const auto& info) { return info.param.name; });
// clang-format on

// Each source pixel with x, y below 16 holds x + 16 y, so a destination byte tells the source
// column and row it was taken from.
byte encoded(int x, int y) { return byte(x + 16 * y); }

void fill_encoded(guarded_surface& s) {
    s.fill_with_pattern();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) s.at(x, y) = encoded(x, y);
}

struct scale_case {
    std::string name;
    rect s, d;
    std::vector<int> source_columns; // for destination columns d.x to d.x2 - 1
    std::vector<int> source_rows;    // for destination rows d.y to d.y2
};
void PrintTo(const scale_case& c, std::ostream* os) { *os << c.name; }

class scaled_copies : public protected_mode_test,
                      public ::testing::WithParamInterface<scale_case> {};

TEST_P(scaled_copies, take_each_destination_pixel_from_its_source_column_and_row) {
    const scale_case& c = GetParam();
    guarded_surface source, destination(background);
    fill_encoded(source);
    std::vector<byte> source_before = source.contents();
    scale_xfer(c.s, c.d, source.pixels(), destination.pixels());
    ASSERT_EQ(c.source_columns.size(), std::size_t(c.d.x2 - c.d.x));
    ASSERT_EQ(c.source_rows.size(), std::size_t(c.d.y2 - c.d.y + 1));
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            bool written = x >= c.d.x && x < c.d.x2 && y >= c.d.y && y <= c.d.y2;
            byte expected = written ? encoded(c.source_columns[x - c.d.x], c.source_rows[y - c.d.y])
                                    : background;
            ASSERT_EQ(destination.at(x, y), expected) << "(" << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(source.contents(), source_before);
    EXPECT_TRUE(destination.guards_intact());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    mappings, scaled_copies,
    ::testing::Values(scale_case{"stretch", {0, 0, 3, 3}, {10, 10, 18, 18},
                                 {0, 0, 1, 1, 1, 2, 2, 3}, {0, 0, 0, 1, 1, 1, 2, 2, 3}},
                      scale_case{"mirror", {4, 4, 0, 0}, {0, 0, 4, 4}, {3, 2, 1, 0},
                                 {4, 3, 2, 1, 0}},
                      scale_case{"shrink", {0, 0, 8, 8}, {0, 0, 4, 4}, {2, 4, 6, 8},
                                 {0, 2, 4, 6, 8}},
                      scale_case{"offset_source", {5, 2, 9, 3}, {100, 50, 104, 52},
                                 {6, 7, 8, 9}, {2, 2, 3}}),
    [](const auto& info) { return info.param.name; });
// clang-format on

// Beyond the limits: no division by zero, nothing outside either surface, and every pixel that
// is written takes the sample it would have taken on a surface without edges.
struct hostile_scale_case {
    std::string name;
    rect s, d;
    // The source (x, y) for destination (x, y), or x < 0 where nothing is written.
    std::function<point(int, int)> sample;
};
void PrintTo(const hostile_scale_case& c, std::ostream* os) { *os << c.name; }

class hostile_scaled_copies : public protected_mode_test,
                              public ::testing::WithParamInterface<hostile_scale_case> {};

TEST_P(hostile_scaled_copies, touch_only_the_surfaces) {
    const hostile_scale_case& c = GetParam();
    guarded_surface source, destination(background);
    source.fill_with_pattern();
    std::vector<byte> source_before = source.contents();
    scale_xfer(c.s, c.d, source.pixels(), destination.pixels());
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            point from = c.sample(x, y);
            byte expected = from.first < 0 ? background : source.at(from.first, from.second);
            ASSERT_EQ(destination.at(x, y), expected) << "(" << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(source.contents(), source_before);
    EXPECT_TRUE(source.guards_intact());
    EXPECT_TRUE(destination.guards_intact());
}

point nothing(int, int) { return {-1, -1}; }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    cases, hostile_scaled_copies,
    ::testing::Values(
        hostile_scale_case{"no_columns", {0, 0, 10, 10}, {5, 5, 5, 9}, nothing},
        hostile_scale_case{"no_rows", {0, 0, 10, 10}, {5, 5, 9, 5}, nothing},
        hostile_scale_case{"reversed_destination", {0, 0, 10, 10}, {9, 9, 5, 5}, nothing},
        // Destination hanging over the top left: steps of one pixel, the walk having started
        // four pixels off the surface.
        hostile_scale_case{"over_the_top_left", {0, 0, 8, 8}, {-4, -4, 4, 4},
                           [](int x, int y) -> point {
                               return x <= 3 && y <= 4 ? point{x + 5, y + 4} : point{-1, -1};
                           }},
        // Every coordinate at its extreme: steps of one pixel, column 319 would sample 320.
        hostile_scale_case{"extremes", {-32768, -32768, 32767, 32767},
                           {-32768, -32768, 32767, 32767},
                           [](int x, int y) -> point {
                               return x < 319 ? point{x + 1, y} : point{-1, -1};
                           }},
        // Source running off the right edge: only the samples on the surface are copied.
        hostile_scale_case{"source_past_the_right_edge", {300, 0, 400, 10}, {0, 0, 100, 10},
                           [](int x, int y) -> point {
                               return x <= 18 && y <= 10 ? point{301 + x, y} : point{-1, -1};
                           }},
        hostile_scale_case{"source_above_the_surface", {0, -100, 10, -90}, {0, 0, 10, 10},
                           nothing},
        hostile_scale_case{"huge_step", {-32768, 0, 32767, 0}, {0, 0, 1, 1}, nothing}),
    [](const auto& info) { return info.param.name; });
// clang-format on

} // namespace
