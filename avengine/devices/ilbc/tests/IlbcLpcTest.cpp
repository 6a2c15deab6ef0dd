// The LPC <-> LSF conversions the encoder's analysis and its model of the
// decoder's filters rest on.
#include <gtest/gtest.h>

#include <cmath>

#include "avengine/devices/ilbc/IlbcEncoder.h"

namespace mevo::ilbc {
namespace {

// A predictor with resonances at the given frequencies (Hz) and radius.
void Resonances(const double* hz, int count, double radius, float* a) {
  double poly[11] = {1.0};
  int degree = 0;
  for (int i = 0; i < count; ++i) {
    const double c1 = -2 * radius * std::cos(2 * M_PI * hz[i] / 8000), c2 = radius * radius;
    // Multiplies the polynomial in place by 1 + c1 z^-1 + c2 z^-2. k must run downwards so that
    // poly[k - 1] and poly[k - 2] still hold the previous product. Five frequencies fill degree
    // 10, the last slot of poly.
    for (int k = degree + 2; k >= 1; --k) poly[k] += c1 * poly[k - 1] + (k >= 2 ? c2 * poly[k - 2] : 0.0);
    degree += 2;
  }
  for (int k = 0; k <= 10; ++k) a[k] = static_cast<float>(poly[k]);
}

TEST(IlbcLpcTest, FlatPredictorHasEvenlySpacedLsfs) {
  const float flat[11] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  float lsf[10];
  ASSERT_TRUE(LpcToLsf(flat, lsf));
  // With A(z) = 1 the sum and difference polynomials are 1 + z^-11 and 1 - z^-11, whose roots lie
  // at multiples of pi / 11.
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(lsf[i], M_PI * (i + 1) / 11, 1e-4) << i;
}

TEST(IlbcLpcTest, RoundTripKeepsThePredictor) {
  const double sets[][5] = {{700, 1200, 2600, 3300, 3800}, {300, 900, 1500, 2500, 3500}, {250, 2100, 2900, 3400, 3700}};
  for (const auto& hz : sets) {
    for (const double radius : {0.7, 0.9, 0.97}) {
      float a[11], lsf[10], back[11];
      Resonances(hz, 5, radius, a);
      ASSERT_TRUE(LpcToLsf(a, lsf)) << hz[0] << " r " << radius;
      for (int i = 0; i < 10; ++i) {
        EXPECT_GT(lsf[i], 0.0f);
        EXPECT_LT(lsf[i], static_cast<float>(M_PI));
        if (i) {
          EXPECT_GT(lsf[i], lsf[i - 1]);
        }
      }
      LsfToLpc(lsf, back);
      // The tolerance grows with the coefficient: 0.002 near zero, 0.01 for a coefficient of 4.
      for (int k = 0; k <= 10; ++k) EXPECT_NEAR(back[k], a[k], 2e-3 * (1 + std::fabs(a[k]))) << k;
    }
  }
}

}  // namespace
}  // namespace mevo::ilbc
