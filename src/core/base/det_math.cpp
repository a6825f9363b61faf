/*
 * Computes sine, cosine, arctangent and hypotenuse from fixed sequences of double operations, so
 * the order and grouping of the arithmetic are part of the result. Sine and cosine bring the angle
 * to within about pi/4 of a multiple of pi/2, then the quadrant picks one of two polynomial
 * kernels and a sign. The two-argument arctangent settles zeros, infinities and extreme ratios
 * itself and passes the rest to DetAtan. No state is kept between calls.
 */
#include "base/det_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace k4 {

namespace {

// Copying the bytes reads the bit pattern without breaking the aliasing rules.
uint64_t Bits(double x) {
  uint64_t u;
  std::memcpy(&u, &x, 8);
  return u;
}
// The exponent is biased and the sign is masked off: 1.0 and -1.0 both give 1023.
int Exponent(double x) { return static_cast<int>((Bits(x) >> 52) & 0x7FF); }

// sin and cos on [-pi/4, pi/4]; x + y is the reduced argument (y its tail).
double KernelSin(double x, double y, bool tail) {
  constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                   S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                   S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
  const double z = x * x, w = z * z;
  const double r = S2 + z * (S3 + z * S4) + z * w * (S5 + z * S6);
  const double v = z * x;
  // Without a tail the y terms drop out, which saves work when the argument needed no reduction.
  if (!tail) return x + v * (S1 + z * r);
  return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

double KernelCos(double x, double y) {
  constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                   C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                   C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
  const double z = x * x, w = z * z;
  const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
  const double hz = 0.5 * z;
  // Subtracting hz from 1 rounds; (1.0 - one) - hz on the return line recovers the lost part.
  // Simplifying the expression algebraically would throw that correction away.
  const double one = 1.0 - hz;
  return one + (((1.0 - one) - hz) + (z * r - x * y));
}

// x = n * pi/2 + (y0 + y1) with |y0 + y1| <= about pi/4; answers n mod 4. Finite x only.
int ReducePio2(double x, double& y0, double& y1) {
  constexpr double invpio2 = 6.36619772367581382433e-01;
  constexpr double pio2_1 = 1.57079632673412561417e+00, pio2_1t = 6.07710050650619224932e-11;
  constexpr double pio2_2 = 6.07710050630396597660e-11, pio2_2t = 2.02226624879595063154e-21;
  constexpr double pio2_3 = 2.02226624871116645580e-21, pio2_3t = 8.47842766036889956997e-32;
  // This is 1.5 * 2^52, where neighbouring doubles are 1 apart, so adding it and taking it away
  // again rounds to the nearest integer.
  constexpr double toint = 1.5 / std::numeric_limits<double>::epsilon();
  // Within 1.6e6 (the multiple of pi/2 below 2^20) the products with the parts of pi/2 are
  // exact. Farther out than any angle a stage uses, the answer stays the same everywhere but
  // loses accuracy; beyond 1e9 the angle is first brought into one turn (an exact remainder).
  if (std::fabs(x) > 1e9) x = std::fmod(x, 6.28318530717958647692);
  // For x = 2 the product is about 1.273, so fn is 1 and the remainder is about 0.4292. The answer
  // is quadrant 1, and DetSin returns the cosine of 0.4292, about 0.9093.
  const double fn = x * invpio2 + toint - toint;
  double r = x - fn * pio2_1;
  double w = fn * pio2_1t;
  y0 = r - w;
  const int ex = Exponent(x);
  // A large drop in exponent means x lies close to a multiple of pi/2 and the leading bits
  // cancelled, so more digits of pi/2 are needed to keep the remainder accurate.
  if (ex - Exponent(y0) > 16) {  // cancellation: a second part of pi/2
    double t = r;
    w = fn * pio2_2;
    r = t - w;
    w = fn * pio2_2t - ((t - r) - w);
    y0 = r - w;
    if (ex - Exponent(y0) > 49) {  // and a third
      t = r;
      w = fn * pio2_3;
      r = t - w;
      w = fn * pio2_3t - ((t - r) - w);
      y0 = r - w;
    }
  }
  // y1 holds what rounding y0 lost; the kernels add it back as the tail.
  y1 = (r - y0) - w;
  const double quarter = std::fmod(fn, 4.0);  // exact
  // fmod keeps the sign of fn, so 4 is added before masking: fn = -1 becomes 3, the quadrant just
  // below zero.
  return (static_cast<int>(quarter) + 4) & 3;
}

}  // namespace

double DetSin(double x) {
  // Infinity minus itself gives NaN, and a NaN stays NaN.
  if (!std::isfinite(x)) return x - x;
  if (std::fabs(x) < 0x1p-26) return x;  // sin x = x to the last place (and -0 stays -0)
  if (std::fabs(x) <= 0.785398163397448279) return KernelSin(x, 0.0, false);
  double y0, y1;
  switch (ReducePio2(x, y0, y1)) {
    case 0: return KernelSin(y0, y1, true);
    case 1: return KernelCos(y0, y1);
    case 2: return -KernelSin(y0, y1, true);
    default: return -KernelCos(y0, y1);
  }
}

double DetCos(double x) {
  if (!std::isfinite(x)) return x - x;
  if (std::fabs(x) <= 0.785398163397448279) return KernelCos(x, 0.0);
  double y0, y1;
  switch (ReducePio2(x, y0, y1)) {
    case 0: return KernelCos(y0, y1);
    case 1: return -KernelSin(y0, y1, true);
    case 2: return -KernelCos(y0, y1);
    default: return KernelSin(y0, y1, true);
  }
}

double DetAtan(double x) {
  static constexpr double atanhi[] = {4.63647609000806093515e-01, 7.85398163397448278999e-01,
                                      9.82793723247329054082e-01, 1.57079632679489655800e+00};
  static constexpr double atanlo[] = {2.26987774529616870924e-17, 3.06161699786838301793e-17,
                                      1.39033110312309984516e-17, 6.12323399573676603587e-17};
  static constexpr double aT[] = {3.33333333333329318027e-01,  -1.99999999998764832476e-01,
                                  1.42857142725034663711e-01,  -1.11111104054623557880e-01,
                                  9.09088713343650656196e-02,  -7.69187620504482999495e-02,
                                  6.66107313738753120669e-02,  -5.83357013379057348645e-02,
                                  4.97687799461593236017e-02,  -3.65315727442169155270e-02,
                                  1.62858201153657823623e-02};
  if (std::isnan(x)) return x;
  const bool negative = std::signbit(x);
  double a = std::fabs(x);
  // From here on the result rounds to pi/2, and infinity takes this path too.
  if (a >= 0x1p66) return negative ? -atanhi[3] : atanhi[3];
  int id;
  if (a < 0.4375) {
    if (a < 0x1p-27) return x;
    id = -1;
    // The signed x is used here, so the early return for id < 0 needs no sign step. The other
    // ranges work on the absolute value and restore the sign at the end.
    a = x;
  } else if (a < 1.1875) {
    if (a < 0.6875) {
      id = 0;
      // Each range subtracts a known angle through the tangent difference formula, here atan(0.5).
      // For a = 0.5 the new a is 0 and the result is atanhi[0], about 0.4636.
      a = (2.0 * a - 1.0) / (2.0 + a);
    } else {
      id = 1;
      a = (a - 1.0) / (a + 1.0);
    }
  } else if (a < 2.4375) {
    id = 2;
    a = (a - 1.5) / (1.0 + 1.5 * a);
  } else {
    id = 3;
    a = -1.0 / a;
  }
  const double z = a * a, w = z * z;
  const double s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
  const double s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));
  if (id < 0) return a - a * (s1 + s2);
  // atanlo holds the part of the known angle that does not fit in atanhi; it is applied to the
  // small term first so that it is not rounded away.
  const double r = atanhi[id] - ((a * (s1 + s2) - atanlo[id]) - a);
  return negative ? -r : r;
}

double DetAtan2(double y, double x) {
  constexpr double pi = 3.1415926535897931160e+00, pi_lo = 1.2246467991473531772e-16;
  if (std::isnan(x) || std::isnan(y)) return x + y;
  if (x == 1.0) return DetAtan(y);
  // Bit 0 is the sign of y and bit 1 the sign of x. signbit also sees negative zero, which a
  // comparison with 0 would miss.
  const int m = (std::signbit(y) ? 1 : 0) | (std::signbit(x) ? 2 : 0);
  // Returning y itself keeps the sign of a zero when x is positive or +0.
  if (y == 0.0) return m == 0 || m == 1 ? y : (m == 2 ? pi : -pi);
  if (x == 0.0) return (m & 1) ? -pi / 2 : pi / 2;
  if (std::isinf(x)) {
    if (std::isinf(y)) {
      static constexpr double both[] = {pi / 4, -pi / 4, 3 * pi / 4, -3 * pi / 4};
      return both[m];
    }
    static constexpr double along[] = {0.0, -0.0, pi, -pi};
    return along[m];
  }
  const int ex = Exponent(x), ey = Exponent(y);
  // With y more than 2^64 times larger the angle rounds to pi/2. An infinite y needs its own test,
  // since a huge finite x can have an exponent close to it.
  if (ey - ex > 64 || std::isinf(y)) return (m & 1) ? -pi / 2 : pi / 2;
  double z;
  if ((m & 2) && ex - ey > 64) z = 0.0;
  else z = DetAtan(std::fabs(y / x));
  switch (m) {
    case 0: return z;
    case 1: return -z;
    // pi_lo is the part of pi lost in rounding it to a double, so it is taken into z before the
    // larger subtraction.
    case 2: return pi - (z - pi_lo);
    default: return (z - pi_lo) - pi;
  }
}

double DetHypot(double x, double y) {
  x = std::fabs(x);
  y = std::fabs(y);
  // Infinity is tested before NaN, so an infinite side wins even when the other is NaN.
  if (std::isinf(x) || std::isinf(y)) return std::numeric_limits<double>::infinity();
  if (std::isnan(x) || std::isnan(y)) return x + y;
  if (x < y) std::swap(x, y);
  if (x == 0.0) return 0.0;
  // Scaled by a power of two (exact) where the squares would leave the range of doubles.
  double scale = 1.0;
  // For sides 3e200 and 4e200 the squares would overflow; scaled down first, they give 5e200.
  if (x > 0x1p500) {
    x *= 0x1p-600;
    y *= 0x1p-600;
    scale = 0x1p600;
  } else if (x < 0x1p-500) {
    x *= 0x1p600;
    y *= 0x1p600;
    scale = 0x1p-600;
  }
  return std::sqrt(x * x + y * y) * scale;
}

}  // namespace k4
