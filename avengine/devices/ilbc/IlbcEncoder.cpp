#include "avengine/devices/ilbc/IlbcEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace mevo::ilbc {
namespace {

constexpr int kOrder = kLpcOrder;
constexpr int kHistory = 80;
constexpr float kPi = 3.14159265358979f;

// Bandwidth expansion of the analysed predictor before quantisation, which
// keeps the synthesis filter's resonances tame across interpolation.
constexpr float kChirp = 0.9025f;
// Error weighting W(z) = A(z/kWeightZero) / A(z/kWeightPole), applied in the
// speech domain (so the residual error sees W(z)/A(z)): the noise is allowed
// to gather a little under the formants.
constexpr float kWeightZero = 0.9f;
constexpr float kWeightPole = 0.7f;
// The decoder's output filter doubles the signal (1.9456 in the pass band):
// the model runs at the matching fraction of the input.
constexpr float kInternalScale = 1.0f / 1.9456f;
// Input DC blocker pole (about 20 Hz): the decoder cuts the lows itself; this
// only keeps an offset from eating codebook bits.
constexpr float kDcPole = 0.985f;

const ModeInfo& Mode(int milliseconds) { return milliseconds == 30 ? kMode30 : kMode20; }

// ---------------------------------------------------------------- analysis

struct Windows {
  float end20[240];   // 20 ms: the whole buffer, weighted to the frame's end
  float mid30[240];   // 30 ms first set: centred on subframe 1
  float end30[240];   // 30 ms second set: the last 240 samples, weighted to the end
  float lag[kOrder + 1];
};

const Windows& AnalysisWindows() {
  static const Windows w = [] {
    Windows v{};
    // Asymmetric: a long raised-cosine rise to sample 200, a short fall.
    for (int n = 0; n < 240; ++n) {
      float x;
      if (n < 200) {
        x = 0.5f - 0.5f * std::cos(kPi * (n + 0.5f) / 200.0f);
      } else {
        x = std::cos(0.5f * kPi * (n - 199.5f) / 40.0f);
      }
      v.end20[n] = x;
      v.end30[n] = x;
      v.mid30[n] = 0.5f - 0.5f * std::cos(2.0f * kPi * (n + 0.5f) / 240.0f);
    }
    // Gaussian lag window, about 60 Hz wide.
    for (int k = 0; k <= kOrder; ++k) {
      const float t = 2.0f * kPi * 60.0f / 8000.0f * k;
      v.lag[k] = std::exp(-0.5f * t * t);
    }
    return v;
  }();
  return w;
}

// Windowed autocorrelation, lag window and a white-noise floor, then
// Levinson-Durbin. A silent window gives the flat predictor.
void AnalyseLpc(const float* x, const float* window, int n, float* a) {
  const Windows& w = AnalysisWindows();
  float buf[320];
  for (int i = 0; i < n; ++i) buf[i] = x[i] * window[i];
  double r[kOrder + 1];
  for (int k = 0; k <= kOrder; ++k) {
    double s = 0;
    for (int i = k; i < n; ++i) s += static_cast<double>(buf[i]) * buf[i - k];
    r[k] = s * w.lag[k];
  }
  r[0] = r[0] * 1.0001 + 1e-3;
  double am[kOrder + 1] = {1.0};
  double err = r[0];
  for (int i = 1; i <= kOrder; ++i) {
    double acc = r[i];
    for (int j = 1; j < i; ++j) acc += am[j] * r[i - j];
    const double k = -acc / err;
    double next[kOrder + 1];
    std::memcpy(next, am, sizeof next);
    for (int j = 1; j < i; ++j) next[j] = am[j] + k * am[i - j];
    next[i] = k;
    std::memcpy(am, next, sizeof am);
    err *= 1.0 - k * k;
    if (err <= 0) break;
  }
  float c = 1.0f;
  for (int k = 0; k <= kOrder; ++k) {
    a[k] = static_cast<float>(am[k]) * c;
    c *= kChirp;
  }
}

// The symmetric halves of the line spectrum pair, each with its trivial root
// divided out, as 11 coefficients.
void SplitPolynomials(const float* a, double* p, double* q) {
  double prevP = 0, prevQ = 0;
  for (int k = 0; k <= kOrder; ++k) {
    const double ak = a[k];
    const double ar = (11 - k <= kOrder) ? a[11 - k] : 0.0;
    p[k] = ak + ar - prevP;
    q[k] = ak - ar + prevQ;
    prevP = p[k];
    prevQ = q[k];
  }
}

// Evaluates a symmetric 11-term polynomial on the unit circle at x = cos(w),
// without its linear-phase factor: c5 + 2 sum c_k T_(5-k)(x).
double EvalSymmetric(const double* c, double x) {
  double t0 = 1.0, t1 = x;
  double s = c[5] + 2.0 * c[4] * t1;
  for (int m = 2; m <= 5; ++m) {
    const double t2 = 2.0 * x * t1 - t0;
    s += 2.0 * c[5 - m] * t2;
    t0 = t1;
    t1 = t2;
  }
  return s;
}

constexpr int kRootGrid = 256;

// cos of the search grid over [0, pi].
const double* RootGrid() {
  static const auto grid = [] {
    struct G {
      double x[kRootGrid + 1];
    } g{};
    for (int i = 0; i <= kRootGrid; ++i) g.x[i] = std::cos(kPi * i / kRootGrid);
    return g;
  }();
  return grid.x;
}

// Roots of a symmetric polynomial in (0, pi), by a grid and bisection in cos w.
int SymmetricRoots(const double* c, float* roots, int most) {
  const double* grid = RootGrid();
  int found = 0;
  double x0 = grid[0];
  double v0 = EvalSymmetric(c, x0);
  for (int g = 1; g <= kRootGrid && found < most; ++g) {
    const double x1 = grid[g];
    const double v1 = EvalSymmetric(c, x1);
    if ((v0 <= 0) != (v1 <= 0)) {
      double lo = x0, hi = x1, vlo = v0;
      for (int it = 0; it < 24; ++it) {
        const double mid = 0.5 * (lo + hi);
        const double vm = EvalSymmetric(c, mid);
        if ((vm <= 0) == (vlo <= 0)) {
          lo = mid;
          vlo = vm;
        } else {
          hi = mid;
        }
      }
      roots[found++] = static_cast<float>(std::acos(0.5 * (lo + hi)));
    }
    x0 = x1;
    v0 = v1;
  }
  return found;
}

// ------------------------------------------------------ decoder's LSF model

// Decodes the split indices of `sets` LSF sets, with the decoder's spacing
// rule, into out[10 * sets].
void DecodeLsf(const uint16_t* index, int sets, int16_t* out) {
  for (int s = 0; s < sets; ++s) {
    int pos = 0, book = 0;
    for (int split = 0; split < kLsfSplits; ++split) {
      const int dim = kLsfSplitDim[split];
      for (int j = 0; j < dim; ++j) out[s * kOrder + pos + j] = kLsfCodebook[book + index[s * 3 + split] * dim + j];
      pos += dim;
      book += kLsfSplitSize[split] * dim;
    }
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (int s = 0; s < sets; ++s) {
      int16_t* l = out + s * kOrder;
      for (int k = 0; k < kOrder - 1; ++k) {
        if (l[k + 1] - l[k] < kLsfMinGap) {
          if (l[k + 1] < l[k]) {
            l[k + 1] = static_cast<int16_t>(l[k] + kLsfPush);
          } else {
            l[k] = static_cast<int16_t>(l[k] - kLsfPush);
            l[k + 1] = static_cast<int16_t>(l[k + 1] + kLsfPush);
          }
        }
        l[k] = static_cast<int16_t>(std::clamp<int>(l[k], kLsfMin, kLsfMax));
      }
    }
  }
}

void MixLsf(const int16_t* older, const int16_t* newer, int weight, float* a) {
  float lsf[kOrder];
  for (int i = 0; i < kOrder; ++i) {
    const int v = (weight * older[i] + (16384 - weight) * newer[i] + 8192) >> 14;
    lsf[i] = static_cast<float>(v) / 8192.0f;
  }
  LsfToLpc(lsf, a);
}

// Nearest codebook vector of each split.
void QuantiseLsf(const float* lsf, uint16_t* index) {
  int pos = 0, book = 0;
  for (int split = 0; split < kLsfSplits; ++split) {
    const int dim = kLsfSplitDim[split];
    float best = std::numeric_limits<float>::max();
    int bestIndex = 0;
    for (int c = 0; c < kLsfSplitSize[split]; ++c) {
      float d = 0;
      for (int j = 0; j < dim; ++j) {
        const float e = lsf[pos + j] * 8192.0f - kLsfCodebook[book + c * dim + j];
        d += e * e;
      }
      if (d < best) {
        best = d;
        bestIndex = c;
      }
    }
    index[split] = static_cast<uint16_t>(bestIndex);
    pos += dim;
    book += kLsfSplitSize[split] * dim;
  }
}

// ------------------------------------------------------------- filtering

// Impulse response, n samples, of Num(z) / (Den1(z) Den2(z)); a null
// polynomial stands for 1.
void ImpulseResponse(const float* num, const float* den1, const float* den2, int n, float* h) {
  float x[kMaxStateLength * 2] = {};
  for (int i = 0; i < n; ++i) {
    float v = (i == 0) ? 1.0f : 0.0f;
    if (num) v = (i <= kOrder) ? num[i] : 0.0f;
    x[i] = v;
  }
  for (const float* den : {den1, den2}) {
    if (!den) continue;
    for (int i = 0; i < n; ++i) {
      float v = x[i];
      for (int k = 1; k <= kOrder && k <= i; ++k) v -= den[k] * x[i - k];
      x[i] = v;
    }
  }
  std::memcpy(h, x, sizeof(float) * static_cast<size_t>(n));
}

void Expand(const float* a, float g, float* out) {
  float c = 1.0f;
  for (int k = 0; k <= kOrder; ++k) {
    out[k] = a[k] * c;
    c *= g;
  }
}

// The weighted synthesis response of a subframe's predictor.
void WeightingResponse(const float* a, int n, float* h) {
  float zero[kOrder + 1], pole[kOrder + 1];
  Expand(a, kWeightZero, zero);
  Expand(a, kWeightPole, pole);
  ImpulseResponse(zero, pole, a, n, h);
}

// y = h * v, first n samples.
// Summed input by input, so that the inner loop runs over contiguous outputs.
void Convolve(const float* h, const float* v, int n, float* y) {
  std::fill(y, y + n, 0.0f);
  for (int m = 0; m < n; ++m) {
    const float vm = v[m];
    float* out = y + m;
    for (int i = 0; i < n - m; ++i) out[i] += vm * h[i];
  }
}

// Four running sums, which the compiler may keep in one vector register.
float Dot(const float* x, const float* y, int n) {
  float s[4] = {0, 0, 0, 0};
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    for (int k = 0; k < 4; ++k) s[k] += x[i + k] * y[i + k];
  }
  for (; i < n; ++i) s[0] += x[i] * y[i];
  return (s[0] + s[1]) + (s[2] + s[3]);
}

// ---------------------------------------------------------- start state

// Codes `len` residual samples as scaled 3-bit levels. The decoder passes
// them, time-reversed, through the all-pass A~(z)/A(z) of the block's
// predictor, folds the tail back and reverses again; `out` gets what it will
// reconstruct. The levels are chosen one by one from the last, each
// correcting the weighted error the later ones left (nearest plane on the
// triangular factor of the weighted model).
void CodeStartState(const float* a, const float* weight, const float* target, int len, FrameParams* p,
                    float* out) {
  constexpr int N = kMaxStateLength;
  // All-pass impulse response, 2 * len samples.
  float ap[2 * N];
  {
    float fir[2 * N] = {};
    for (int i = 0; i < 2 * len; ++i) fir[i] = (i <= kOrder) ? a[kOrder - i] : 0.0f;
    for (int i = 0; i < 2 * len; ++i) {
      float v = fir[i];
      for (int k = 1; k <= kOrder && k <= i; ++k) v -= a[k] * ap[i - k];
      ap[i] = v;
    }
  }
  // Double precision: G'G squares the weighted model's condition.
  static thread_local double M[N][N], G[N][N], P[N][N], L[N][N];
  for (int k = 0; k < len; ++k) {
    for (int j = 0; j < len; ++j) M[k][j] = (j >= k ? ap[j - k] : 0.0f) + ap[j - k + len];
  }
  // G = W M (W the lower-triangular weighting) and the weighted target.
  double t[N];
  for (int k = 0; k < len; ++k) {
    double* g = G[k];
    std::fill(g, g + len, 0.0);
    double s = 0;
    for (int m = 0; m <= k; ++m) {
      const double wk = weight[k - m];
      s += wk * target[m];
      const double* row = M[m];
      for (int j = 0; j < len; ++j) g[j] += wk * row[j];
    }
    t[k] = s;
  }
  // P = G'G (lower half used), c = G't.
  double c[N] = {};
  for (int i = 0; i < len; ++i) std::fill(P[i], P[i] + len, 0.0);
  for (int k = 0; k < len; ++k) {
    const double* g = G[k];
    for (int i = 0; i < len; ++i) {
      const double gi = g[i];
      c[i] += gi * t[k];
      double* prow = P[i];
      for (int j = 0; j <= i; ++j) prow[j] += gi * g[j];
    }
  }
  // Cholesky P = L L', with a small ridge for safety.
  for (int i = 0; i < len; ++i) {
    for (int j = 0; j <= i; ++j) {
      double s = P[i][j];
      for (int k = 0; k < j; ++k) s -= L[i][k] * L[j][k];
      if (i == j) {
        L[i][i] = std::sqrt(std::max(s, 1e-9 * (P[i][i] + 1e-9)));
      } else {
        L[i][j] = s / L[j][j];
      }
    }
  }
  // Unconstrained optimum q* = P^-1 c.
  double ideal[N], z[N];
  for (int i = 0; i < len; ++i) {
    double s = c[i];
    for (int k = 0; k < i; ++k) s -= L[i][k] * z[k];
    z[i] = s / L[i][i];
  }
  // The triangular factor row by row (U = L'), for the level search.
  static thread_local double U[N][N];
  for (int i = 0; i < len; ++i) {
    for (int k = i; k < len; ++k) U[i][k] = L[k][i];
  }
  double peak = 0;
  for (int i = len - 1; i >= 0; --i) {
    double s = z[i];
    for (int k = i + 1; k < len; ++k) s -= U[i][k] * ideal[k];
    ideal[i] = s / U[i][i];
    peak = std::max(peak, std::fabs(ideal[i]));
  }
  // Candidate scales: from the one whose top level reaches the peak, down a
  // few steps (the best 3-bit scale usually clips the rare largest sample).
  int top = 0;
  while (top < 63 && StateLevel(top, 7) < peak) ++top;
  double bestCost = std::numeric_limits<double>::max();
  uint16_t bestCodes[N] = {};
  int bestScale = 0;
  for (int scale = std::max(0, top - 8); scale <= std::min(63, top + 1); ++scale) {
    int level[8];
    for (int l = 0; l < 8; ++l) level[l] = StateLevel(scale, l);
    double chosen[N];
    uint16_t codes[N];
    double cost = 0;
    for (int i = len - 1; i >= 0; --i) {
      double s = 0;
      for (int k = i + 1; k < len; ++k) s += U[i][k] * (chosen[k] - ideal[k]);
      const double want = ideal[i] - s / U[i][i];
      int best = 0;
      double bestDist = std::fabs(want - level[0]);
      for (int l = 1; l < 8; ++l) {
        const double d = std::fabs(want - level[l]);
        if (d < bestDist) {
          bestDist = d;
          best = l;
        }
      }
      chosen[i] = level[best];
      codes[i] = static_cast<uint16_t>(best);
      const double e = U[i][i] * bestDist;
      cost += e * e;
      if (cost >= bestCost) break;
    }
    if (cost < bestCost) {
      bestCost = cost;
      bestScale = scale;
      std::memcpy(bestCodes, codes, sizeof(uint16_t) * static_cast<size_t>(len));
    }
  }
  p->scale = static_cast<uint16_t>(bestScale);
  for (int i = 0; i < len; ++i) p->state[i] = bestCodes[i];
  for (int k = 0; k < len; ++k) {
    double s = 0;
    for (int j = 0; j < len; ++j) s += M[k][j] * StateLevel(bestScale, bestCodes[j]);
    out[k] = std::nearbyint(static_cast<float>(s));
  }
}

// ------------------------------------------------------ adaptive codebook

enum class Codes {
  kAll,         // every index of the codebook
  kFirstShort,  // first subframe: stages 2 and 3 take 7-bit codes
};

constexpr int kMaxCodebook = 256;

// The decoder's augmented vector of lag `lag` (20-39) over the memory ending
// at `end`: the last `lag` samples repeated to 40, cross-faded where the
// repetition joins.
void Augmented(const float* end, int lag, float* out) {
  for (int n = 0; n < lag; ++n) out[n] = end[n - lag];
  for (int i = 0; i < 4; ++i) {
    out[lag - 4 + i] = (kAugmentFade[i] * end[-lag - 4 + i] + kAugmentFade[3 - i] * end[-4 + i]) / 32768.0f;
  }
  for (int m = 0; m < kSubframe - lag; ++m) out[lag + m] = end[m - lag];
}

struct Codebook {
  const float* mem;
  float filtered[kCodebookMemory];
  int lMem;
  int veclen;
  int plain;     // segment vectors per half
  int half;      // vectors per half
  int size;

  Codebook(const float* memory, int length, int vectorLength) : mem(memory), lMem(length), veclen(vectorLength) {
    plain = lMem - veclen + 1;
    half = plain + (veclen == kSubframe ? 20 : 0);
    size = 2 * half;
    for (int p = 0; p < lMem; ++p) {
      float s = 0;
      for (int j = 0; j < 8; ++j) {
        const int i = p + 4 - j;
        if (i >= 0 && i < lMem) s += kCodebookFilter[j] * mem[i];
      }
      // The decoder saturates the filtered memory to 16 bits.
      filtered[p] = std::clamp(s / 4096.0f, -32768.0f, 32767.0f);
    }
  }

  void Vector(int index, float* out) const {
    const float* src = index < half ? mem : filtered;
    const int k = index < half ? index : index - half;
    if (k < plain) {
      std::memcpy(out, src + lMem - veclen - k, sizeof(float) * static_cast<size_t>(veclen));
    } else {
      Augmented(src + lMem, k - plain + 20, out);
    }
  }
};

// Codes one vector with three stages over `book`: per stage the index and
// quantised gain that take most weighted error away, the gain scaled by the
// previous stage's as the decoder does. Writes the codes and the decoder's
// reconstruction.
void CodeVector(const Codebook& book, const float* target, const float* weight, Codes codes, uint16_t* cbOut,
                uint16_t* gainOut, float* decoded) {
  const int n = book.veclen;
  static thread_local float Y[kMaxCodebook][kSubframe];
  static thread_local float E[kMaxCodebook];
  // Weighted codebook vectors; shifted segments are updated, not refiltered.
  for (int h = 0; h < 2; ++h) {
    const float* src = h == 0 ? book.mem : book.filtered;
    const int first = h * book.half;
    float v[kSubframe];
    book.Vector(first, v);
    Convolve(weight, v, n, Y[first]);
    for (int k = 1; k < book.plain; ++k) {
      const float lead = src[book.lMem - n - k];
      float* y = Y[first + k];
      const float* prev = Y[first + k - 1];
      y[0] = weight[0] * lead;
      for (int i = 1; i < n; ++i) y[i] = prev[i - 1] + weight[i] * lead;
    }
    for (int k = book.plain; k < book.half; ++k) {
      book.Vector(first + k, v);
      Convolve(weight, v, n, Y[first + k]);
    }
  }
  for (int i = 0; i < book.size; ++i) E[i] = Dot(Y[i], Y[i], n);

  float tw[kSubframe];
  Convolve(weight, target, n, tw);
  int previousGain = 16384;
  int chosen[kStages];
  int gains[kStages];
  for (int stage = 0; stage < kStages; ++stage) {
    const int levels = kGainLevels[stage];
    float table[32];
    int tableInt[32];
    for (int g = 0; g < levels; ++g) {
      tableInt[g] = StageGain(stage, g, previousGain);
      table[g] = tableInt[g] / 16384.0f;
    }
    const bool shortCodes = codes == Codes::kFirstShort && stage > 0;
    float bestCrit = -std::numeric_limits<float>::max();
    int bestIndex = 0, bestGain = 0;
    for (int i = 0; i < book.size; ++i) {
      if (shortCodes && ShortCodeOfCodebookIndex(i) < 0) continue;
      const float corr = Dot(Y[i], tw, n);
      const float energy = E[i];
      // No quantised gain takes away more than corr^2 / energy.
      if (bestCrit >= 0.0f && corr * corr <= bestCrit * energy) continue;
      const float want = energy > 1e-6f ? corr / energy : 0.0f;
      // Nearest level of the ascending table.
      int lo = 0, hi = levels - 1;
      while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (table[mid] <= want) lo = mid; else hi = mid;
      }
      const int g = std::fabs(table[lo] - want) <= std::fabs(table[hi] - want) ? lo : hi;
      const float crit = 2.0f * table[g] * corr - table[g] * table[g] * energy;
      if (crit > bestCrit) {
        bestCrit = crit;
        bestIndex = i;
        bestGain = g;
      }
    }
    chosen[stage] = bestIndex;
    gains[stage] = tableInt[bestGain];
    gainOut[stage] = static_cast<uint16_t>(bestGain);
    cbOut[stage] = static_cast<uint16_t>(shortCodes ? ShortCodeOfCodebookIndex(bestIndex) : bestIndex);
    const float g = table[bestGain];
    for (int i = 0; i < n; ++i) tw[i] -= g * Y[bestIndex][i];
    previousGain = tableInt[bestGain];
  }
  float vectors[kStages][kSubframe];
  for (int stage = 0; stage < kStages; ++stage) book.Vector(chosen[stage], vectors[stage]);
  auto reconstruct = [&] {
    bool fits = true;
    for (int i = 0; i < n; ++i) {
      float sum = 0;
      for (int stage = 0; stage < kStages; ++stage) sum += static_cast<float>(gains[stage]) * vectors[stage][i];
      decoded[i] = std::floor(sum / 16384.0f + 0.5f);
      fits = fits && std::fabs(decoded[i]) <= 32767.0f;
    }
    return fits;
  };
  if (!reconstruct()) {
    // The decoder keeps the residual in 16 bits and would wrap this: fall
    // back to the first stage alone with a gain below 1, which always fits.
    constexpr int kBelowUnity = 25, kZeroSecond = 7, kZeroThird = 3;
    gainOut[0] = static_cast<uint16_t>(std::min<int>(gainOut[0], kBelowUnity));
    gainOut[1] = kZeroSecond;
    gainOut[2] = kZeroThird;
    gains[0] = StageGain(0, gainOut[0], 16384);
    gains[1] = StageGain(1, gainOut[1], gains[0]);
    gains[2] = StageGain(2, gainOut[2], gains[1]);
    reconstruct();
  }
}

}  // namespace

// ------------------------------------------------------------- LSF <-> LPC

bool LpcToLsf(const float* a, float* lsf) {
  double p[kOrder + 1], q[kOrder + 1];
  SplitPolynomials(a, p, q);
  float rp[5], rq[5];
  if (SymmetricRoots(p, rp, 5) != 5 || SymmetricRoots(q, rq, 5) != 5) return false;
  for (int i = 0; i < 5; ++i) {
    lsf[2 * i] = rp[i];
    lsf[2 * i + 1] = rq[i];
  }
  for (int i = 1; i < kOrder; ++i) {
    if (!(lsf[i] > lsf[i - 1])) return false;
  }
  return true;
}

void LsfToLpc(const float* lsf, float* a) {
  double p[12] = {1.0}, q[12] = {1.0};
  int degree = 0;
  for (int i = 0; i < 5; ++i) {
    const double cp = -2.0 * std::cos(lsf[2 * i]);
    const double cq = -2.0 * std::cos(lsf[2 * i + 1]);
    for (int k = degree + 2; k >= 0; --k) {
      const double p1 = k >= 1 ? p[k - 1] : 0.0, p2 = k >= 2 ? p[k - 2] : 0.0;
      const double q1 = k >= 1 ? q[k - 1] : 0.0, q2 = k >= 2 ? q[k - 2] : 0.0;
      p[k] = p[k] + cp * p1 + p2;
      q[k] = q[k] + cq * q1 + q2;
    }
    degree += 2;
  }
  // Put back the trivial roots: z = -1 in the sum half, z = 1 in the difference half.
  for (int k = 11; k >= 1; --k) {
    p[k] += p[k - 1];
    q[k] -= q[k - 1];
  }
  for (int k = 0; k <= kOrder; ++k) a[k] = static_cast<float>(0.5 * (p[k] + q[k]));
}

// ---------------------------------------------------------------- encoder

bool EncoderInit(EncoderState* state, int milliseconds) {
  if (milliseconds != 20 && milliseconds != 30) return false;
  std::memset(state, 0, sizeof *state);
  state->milliseconds = milliseconds;
  return true;
}

int EncodeFrame(EncoderState* state, const float* samples, uint8_t* out) {
  FrameParams params;
  return EncodeFrame(state, samples, out, &params);
}

int EncodeFrame(EncoderState* st, const float* samples, uint8_t* out, FrameParams* p) {
  if (st->milliseconds != 20 && st->milliseconds != 30) return 0;
  const ModeInfo& mode = Mode(st->milliseconds);
  const int blockl = mode.blockSamples;
  const int nsub = mode.subframes;
  const int len = mode.stateLength;
  const int diff = kStateBlock - len;
  *p = FrameParams{};

  // Filtered input after the history.
  float buf[kHistory + kMaxBlock];
  std::memcpy(buf, st->history, sizeof st->history);
  for (int n = 0; n < blockl; ++n) {
    const float x = samples[n];
    const float y = x - st->hpX1 + kDcPole * st->hpY1;
    st->hpX1 = x;
    st->hpY1 = y;
    buf[kHistory + n] = y * kInternalScale;
  }
  const float* speech = buf + kHistory;

  // Predictors and their quantised LSFs.
  const Windows& win = AnalysisWindows();
  float lpc[2][kOrder + 1];
  if (mode.lsfSets == 1) {
    AnalyseLpc(buf, win.end20, kHistory + blockl, lpc[0]);
  } else {
    AnalyseLpc(buf + 20, win.mid30, 240, lpc[0]);
    AnalyseLpc(buf + kHistory, win.end30, 240, lpc[1]);
  }
  for (int s = 0; s < mode.lsfSets; ++s) {
    float lsf[kOrder];
    if (!LpcToLsf(lpc[s], lsf)) {
      for (int i = 0; i < kOrder; ++i) lsf[i] = kPi * (i + 1) / (kOrder + 1);
    }
    QuantiseLsf(lsf, &p->lsf[s * 3]);
  }
  int16_t lsfq[2 * kOrder];
  DecodeLsf(p->lsf, mode.lsfSets, lsfq);
  float a[kMaxSubframes][kOrder + 1];
  if (mode.lsfSets == 1) {
    for (int i = 0; i < nsub; ++i) MixLsf(st->lsfOld, lsfq, kLsfWeight20[i], a[i]);
    std::memcpy(st->lsfOld, lsfq, sizeof st->lsfOld);
  } else {
    MixLsf(st->lsfOld, lsfq, kLsfWeight30[0], a[0]);
    for (int i = 1; i < nsub; ++i) MixLsf(lsfq, lsfq + kOrder, kLsfWeight30[i], a[i]);
    std::memcpy(st->lsfOld, lsfq + kOrder, sizeof st->lsfOld);
  }

  // Residual per subframe through the decoder's own predictors.
  float res[kMaxBlock];
  for (int n = 0; n < blockl; ++n) {
    const float* ak = a[n / kSubframe];
    float s = 0;
    for (int k = 0; k <= kOrder; ++k) s += ak[k] * speech[n - k];
    res[n] = s;
  }
  // The decoder starts with an all-zero LSF memory: its first frame mixes
  // that into the leading subframes' predictors, whose coefficients then run
  // out of its 16-bit range and cannot be synthesised. The first frame
  // therefore carries silence (the decoder reconstructs exact zeros from a
  // zero target) and only sets up the LSF memory for the next one.
  if (!st->primed) {
    std::fill(res, res + blockl, 0.0f);
    st->primed = 1;
  }
  float weight[kMaxSubframes][kMaxStateLength];
  for (int i = 0; i < nsub; ++i) WeightingResponse(a[i], kMaxStateLength, weight[i]);

  // The start block: the two subframes of most residual energy; its scalar
  // part at the end with more energy.
  int start = 1;
  float bestEnergy = -1;
  for (int s = 1; s < nsub; ++s) {
    const float e = Dot(res + (s - 1) * kSubframe, res + (s - 1) * kSubframe, kStateBlock);
    if (e > bestEnergy) {
      bestEnergy = e;
      start = s;
    }
  }
  const int blockPos = (start - 1) * kSubframe;
  const float headEnergy = Dot(res + blockPos, res + blockPos, diff);
  const float tailEnergy = Dot(res + blockPos + len, res + blockPos + len, diff);
  p->start = static_cast<uint16_t>(start);
  p->stateFirst = headEnergy >= tailEnergy ? 1 : 0;
  const int statePos = blockPos + (p->stateFirst ? 0 : diff);

  float dec[kMaxBlock] = {};
  CodeStartState(a[start - 1], weight[start - 1], res + statePos, len, p, dec + statePos);

  // The rest of the start block, from a memory holding the start state.
  float mem[kCodebookMemory];
  float target[kSubframe], vec[kSubframe];
  std::fill(mem, mem + kStateMemory, 0.0f);
  if (p->stateFirst) {
    std::memcpy(mem + kStateMemory - len, dec + statePos, sizeof(float) * static_cast<size_t>(len));
    const int pos = statePos + len;
    Codebook book(mem, kStateMemory, diff);
    CodeVector(book, res + pos, weight[pos / kSubframe], Codes::kAll, p->cb, p->gain, vec);
    std::memcpy(dec + pos, vec, sizeof(float) * static_cast<size_t>(diff));
  } else {
    for (int k = 0; k < len; ++k) mem[kStateMemory - 1 - k] = dec[statePos + k];
    for (int n = 0; n < diff; ++n) target[n] = res[statePos - 1 - n];
    Codebook book(mem, kStateMemory, diff);
    CodeVector(book, target, weight[(statePos - 1) / kSubframe], Codes::kAll, p->cb, p->gain, vec);
    for (int n = 0; n < diff; ++n) dec[statePos - 1 - n] = vec[n];
  }

  int vector = 1;
  // Forward from the start block.
  const int forward = nsub - start - 1;
  if (forward > 0) {
    std::fill(mem, mem + kCodebookMemory - kStateBlock, 0.0f);
    std::memcpy(mem + kCodebookMemory - kStateBlock, dec + blockPos, sizeof(float) * kStateBlock);
    for (int f = 0; f < forward; ++f, ++vector) {
      const int pos = (start + 1 + f) * kSubframe;
      Codebook book(mem, kCodebookMemory, kSubframe);
      CodeVector(book, res + pos, weight[pos / kSubframe], vector == 1 ? Codes::kFirstShort : Codes::kAll,
                 p->cb + 3 * vector, p->gain + 3 * vector, vec);
      std::memcpy(dec + pos, vec, sizeof vec);
      std::memmove(mem, mem + kSubframe, sizeof(float) * (kCodebookMemory - kSubframe));
      std::memcpy(mem + kCodebookMemory - kSubframe, vec, sizeof vec);
    }
  }
  // Backward from the start block, in reversed time.
  const int backward = start - 1;
  if (backward > 0) {
    const int got = std::min(kCodebookMemory, kSubframe * (nsub + 1 - start));
    std::fill(mem, mem + kCodebookMemory, 0.0f);
    for (int k = 0; k < got; ++k) mem[kCodebookMemory - 1 - k] = dec[blockPos + k];
    for (int b = 0; b < backward; ++b, ++vector) {
      const int last = blockPos - 1 - b * kSubframe;
      for (int n = 0; n < kSubframe; ++n) target[n] = res[last - n];
      Codebook book(mem, kCodebookMemory, kSubframe);
      CodeVector(book, target, weight[last / kSubframe], vector == 1 ? Codes::kFirstShort : Codes::kAll,
                 p->cb + 3 * vector, p->gain + 3 * vector, vec);
      for (int n = 0; n < kSubframe; ++n) dec[last - n] = vec[n];
      std::memmove(mem, mem + kSubframe, sizeof(float) * (kCodebookMemory - kSubframe));
      std::memcpy(mem + kCodebookMemory - kSubframe, vec, sizeof vec);
    }
  }

  std::memcpy(st->history, buf + blockl, sizeof st->history);
  PackFrame(mode, *p, out);
  return mode.frameBytes;
}

}  // namespace mevo::ilbc
