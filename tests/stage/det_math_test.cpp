// The simulation's own trigonometry: within one unit in the last place of the C library's
// answers (which differ between processors in that last place), and the same special values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "base/det_math.h"

using namespace k4;

namespace {

// Reads the bits as an integer in which neighbouring doubles differ by 1. Negative doubles have
// the top bit set and grow in magnitude as the integer rises, so they are mirrored below zero:
// -0.0 has the bits of the minimum and gives 0, the next double below it gives -1.
int64_t Ordered(double x) {
  int64_t i;
  std::memcpy(&i, &x, 8);
  return i < 0 ? std::numeric_limits<int64_t>::min() - i : i;
}
// Distance in representable doubles; NaN matches NaN only.
int64_t Ulps(double a, double b) {
  // A NaN on one side only yields the largest distance, which fails any bound.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : INT64_MAX;
  // Equal infinities end here, and so do 0.0 and -0.0, so a lost sign of zero has to be checked
  // apart from this distance.
  if (a == b) return 0;
  const int64_t d = Ordered(a) - Ordered(b);
  return d < 0 ? -d : d;
}

std::vector<double> Angles() {
  const double pi = std::numbers::pi;
  std::vector<double> v = {0.0, -0.0, 1e-300, -1e-20, 0x1p-27, 0.5, 0.785398163397448279, 0.7853981633974484,
                           1.0, pi / 2, pi, 3 * pi / 2, 2 * pi, -pi / 2, -pi, 100.0, 1e4, 1e6, -1e6, 1.6e6};
  for (int deg = -1080; deg <= 1080; ++deg) v.push_back(deg * pi / 180.0);  // every whole degree
  // The sine or cosine is nearly zero here, about 6e-17 for the cosine at k = 1, so a tiny
  // absolute error in the reduction is already many units.
  for (int k = -40; k <= 40; ++k) v.push_back(k * (pi / 2));                   // next to the reduction's edges
  // The fixed seed repeats the same angles on every run with a given library.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> wide(-2e5, 2e5), narrow(-8.0, 8.0);
  for (int i = 0; i < 20000; ++i) v.push_back(i % 2 ? wide(rng) : narrow(rng));
  return v;
}

}  // namespace

TEST(DetMath, SineAndCosineWithinOneUnitOfTheLibrary) {
  for (double x : Angles()) {
    SCOPED_TRACE(x);
    ASSERT_LE(Ulps(DetSin(x), std::sin(x)), 1);
    ASSERT_LE(Ulps(DetCos(x), std::cos(x)), 1);
  }
  EXPECT_TRUE(std::signbit(DetSin(-0.0)));
  for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_TRUE(std::isnan(DetSin(bad)));
    EXPECT_TRUE(std::isnan(DetCos(bad)));
  }
}

TEST(DetMath, ArcTangentOfEveryQuadrantAndEdge) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // Each value serves as y and as x; with x = 1 the ratio is the listed value itself.
  const double edges[] = {0.0, -0.0, 1.0, -1.0, 0.4375, 0.6875, 1.1875, 2.4375, 0x1p-30, 0x1p70, 1e-300, 3.0, inf, -inf};
  for (double y : edges)
    for (double x : edges) {
      SCOPED_TRACE(testing::Message() << y << ", " << x);
      ASSERT_LE(Ulps(DetAtan2(y, x), std::atan2(y, x)), 1);
      // The sign tells -0.0 from 0.0, which the distance counts as equal.
      ASSERT_EQ(std::signbit(DetAtan2(y, x)), std::signbit(std::atan2(y, x)));
    }
  EXPECT_TRUE(std::isnan(DetAtan2(nan, 1.0)));
  EXPECT_TRUE(std::isnan(DetAtan2(1.0, nan)));
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> pos(-2000.0, 2000.0);
  for (int i = 0; i < 50000; ++i) {
    const double y = pos(rng), x = i % 3 ? pos(rng) : std::round(pos(rng));
    ASSERT_LE(Ulps(DetAtan2(y, x), std::atan2(y, x)), 1) << y << ", " << x;
    ASSERT_LE(Ulps(DetAtan(y / 7.0), std::atan(y / 7.0)), 1) << y;
  }
}

TEST(DetMath, HypotenuseAcrossTheRangeOfDoubles) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x, y;
  };
  // Squaring 1e300 overflows and squaring 1e-300 gives 0, so a plain root of the summed squares
  // would fail. For 1.7e308 twice the true result exceeds the largest double, and both sides must
  // be infinite.
  const Case cases[] = {{3, 4}, {-3, 4}, {0, 0}, {0, -5}, {1e300, 1e300}, {1e-300, 1e-300}, {1, 1e-200},
                        {0x1p-1070, 0x1p-1070}, {5e-324, 0}, {1.7e308, 1.7e308}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    EXPECT_LE(Ulps(DetHypot(c.x, c.y), std::hypot(c.x, c.y)), 1);
  }
  // An infinite side wins even over NaN.
  EXPECT_EQ(inf, DetHypot(inf, std::numeric_limits<double>::quiet_NaN()));
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> v(-1000.0, 1000.0);
  for (int i = 0; i < 50000; ++i) {
    const double x = v(rng), y = v(rng);
    ASSERT_LE(Ulps(DetHypot(x, y), std::hypot(x, y)), 1) << x << ", " << y;
  }
}
