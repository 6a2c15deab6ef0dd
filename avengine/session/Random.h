// The engine's random numbers: a shared linear congruential generator with
// its seeding operations, and the random texts that serve as user-name
// fragments, passwords and STUN transaction ids. Thread-safe.
#pragma once

#include <cstdint>
#include <string>

namespace mevo {

// Seeds the generator (and marks it seeded). Called once at library start-up.
void SetRandomSeed(uint32_t seed);

// Seeds from a hash of the first `length` bytes of `seedText` (none when
// null) mixed with 32 bits from the system's random source (the monotonic
// clock when that fails).
void InitRandom(const char* seedText, int32_t length);

// One draw of the generator, 0 to 32767.
int RandomDraw();

// Whether one of the seeding operations has run.
bool RandomSeeded();

// Forgets the seeding, as before start-up (tests of the first use).
void ClearRandomSeed();

// `length` characters, each drawn uniformly from the 63 letters, digits and
// "+" with the system's random source. Seeds the generator first when it was
// not seeded.
std::string CreateRandomString(uint32_t length);

}  // namespace mevo
