// Measures of a steady tone in received sound: its level (rms) and its
// strongest frequency, over windows of mono samples, and a check of every
// window against the tone that was sent.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>
#include <vector>

namespace testing_support {

// The root mean square of samples [from, from + n).
inline double Rms(const std::vector<double>& s, size_t from, size_t n) {
  double sum = 0;
  for (size_t i = from; i < from + n; ++i) sum += s[i] * s[i];
  return n == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(n));
}

// The amplitude of the `hertz` component of samples [from, from + n)
// (Goertzel).
inline double ToneAmplitude(const std::vector<double>& s, size_t from, size_t n, int rate, double hertz) {
  const double k = 2 * std::cos(2 * std::numbers::pi * hertz / rate);
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < from + n; ++i) {
    const double s0 = s[i] + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  return 2 * std::sqrt(std::max(0.0, power)) / static_cast<double>(n);
}

// The strongest frequency from 100 Hz up to a little below half the rate in
// samples [from, from + n): a scan in 5 Hz steps, refined to 0.5 Hz around
// the best.
inline double StrongestHertz(const std::vector<double>& s, size_t from, size_t n, int rate) {
  double best = 0, bestAmplitude = -1;
  const double top = rate / 2.0 - 100;
  for (double f = 100; f <= top; f += 5) {
    const double a = ToneAmplitude(s, from, n, rate, f);
    if (a > bestAmplitude) {
      bestAmplitude = a;
      best = f;
    }
  }
  const double coarse = best;
  for (double f = coarse - 5; f <= coarse + 5; f += 0.5) {
    const double a = ToneAmplitude(s, from, n, rate, f);
    if (a > bestAmplitude) {
      bestAmplitude = a;
      best = f;
    }
  }
  return best;
}

// The sound heard from the first sample louder than `threshold` to the last:
// [begin, end) in samples; begin == end when nothing is.
struct Heard {
  size_t begin = 0;
  size_t end = 0;
};
inline Heard HeardSpan(const std::vector<double>& s, double threshold = 1000) {
  Heard h;
  size_t i = 0;
  while (i < s.size() && std::fabs(s[i]) < threshold) ++i;
  if (i == s.size()) return h;
  size_t j = s.size();
  while (j > i && std::fabs(s[j - 1]) < threshold) --j;
  h.begin = i;
  h.end = j;
  return h;
}

// Checks every half-second window of the heard sound, less `settle` seconds
// at its start and half a second at its end, against a tone of `hertz` whose
// round trip through the coder alone has level `referenceRms`: the strongest
// frequency within 2 %, the level within 3 dB. At least `minimumSeconds` of
// windows must be there. Returns what was wrong, "" when nothing was.
inline std::string ToneMismatch(const std::vector<double>& s, int rate, double hertz, double referenceRms,
                                double minimumSeconds, double settle = 1.0) {
  if (rate <= 0 || referenceRms <= 0) return "no sound format or reference";
  const Heard heard = HeardSpan(s);
  const size_t window = static_cast<size_t>(rate) / 2;
  const size_t from = heard.begin + static_cast<size_t>(settle * rate);
  const size_t to = heard.end > window ? heard.end - window : 0;
  std::string wrong;
  int windows = 0;
  for (size_t at = from; at + window <= to; at += window, ++windows) {
    const double level = Rms(s, at, window);
    const double f = StrongestHertz(s, at, window, rate);
    const double db = 20 * std::log10(std::max(level, 1e-9) / referenceRms);
    if (std::fabs(f - hertz) > 0.02 * hertz || std::fabs(db) > 3.0) {
      wrong += " [" + std::to_string(static_cast<double>(at) / rate) + " s: " + std::to_string(f) + " Hz, rms " +
               std::to_string(level) + "]";
    }
  }
  if (windows * 0.5 < minimumSeconds) {
    wrong += " only " + std::to_string(windows) + " half-second windows of " + std::to_string(hertz) +
             " Hz heard (from " + std::to_string(static_cast<double>(heard.begin) / rate) + " s to " +
             std::to_string(static_cast<double>(heard.end) / rate) + " s)";
  }
  if (!wrong.empty()) wrong = "expected " + std::to_string(hertz) + " Hz at rms " + std::to_string(referenceRms) + ":" + wrong;
  return wrong;
}

}  // namespace testing_support
