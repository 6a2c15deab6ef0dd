#include "avengine/session/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <random>

namespace mevo {
namespace {

// Only the first 63 characters are drawn: "/" is never part of a text.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned kDrawn = 63;

std::mutex g_mutex;
uint32_t g_state = 0;
bool g_seeded = false;

// Fills `out` from the kernel's random source; false when it is unavailable.
bool SystemRandom(void* out, size_t n) {
  auto* p = static_cast<unsigned char*>(out);
  while (n > 0) {
    const ssize_t got = ::getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

void SetRandomSeed(uint32_t seed) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_seeded = true;
  g_state = seed;
}

void InitRandom(const char* seedText, int32_t length) {
  uint32_t hash = 0;
  if (seedText) {
    for (int32_t i = 0; i < length; ++i) hash = hash * 5 + static_cast<uint32_t>(static_cast<int8_t>(seedText[i]));
  }
  uint32_t value = 0;
  if (!SystemRandom(&value, sizeof value)) {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    value = static_cast<uint32_t>(ts.tv_nsec) ^ static_cast<uint32_t>(ts.tv_sec);
  }
  SetRandomSeed(hash ^ value);
}

int RandomDraw() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7FFF);
}

bool RandomSeeded() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_seeded;
}

void ClearRandomSeed() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_seeded = false;
  g_state = 0;
}

std::string CreateRandomString(uint32_t length) {
  if (!RandomSeeded()) InitRandom(nullptr, 0);
  std::string text;
  text.reserve(length);
  // Bytes of 252 and above are dropped so that every character is as likely
  // as any other (252 = 4 x 63).
  unsigned char pool[64];
  size_t used = sizeof pool;
  std::random_device fallback;
  while (text.size() < length) {
    if (used == sizeof pool) {
      if (!SystemRandom(pool, sizeof pool)) {
        for (unsigned char& b : pool) b = static_cast<unsigned char>(fallback());
      }
      used = 0;
    }
    const unsigned char b = pool[used++];
    if (b < 4 * kDrawn) text.push_back(kAlphabet[b % kDrawn]);
  }
  return text;
}

}  // namespace mevo
