/*
 * Runs a 16-round Feistel cipher with DES-style tables over 8-byte blocks, in place. desInit
 * builds one shared lookup table that joins the S-box and P steps, and block encryption reads it
 * in every round, so it must succeed first and desDone must come after the last block. Key set-up
 * does not use that table: it expands 8 key bytes into a caller-owned schedule, which can serve
 * many blocks.
 */
#include "client/core/Cipher.h"

#include <new>

namespace {

// Bit numbers below are 1-based from the most significant bit, as the DES
// tables are written.

const BYTE kPc1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4,
};

const BYTE kPc2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

// The shifts add up to 28, the length of each half, so C and D are back at their starting position
// after the last round.
const BYTE kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

const BYTE kP[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25,
};

const BYTE kSbox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,
     0,  15, 7,  4, 14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3, 8,
     4,  1,  14, 8, 13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5, 0,
     15, 12, 8,  2, 4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6, 13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10, 6,  9, 11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,  9,  3, 2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6, 7,  12, 0,  5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3, 4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6, 9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15,
     13, 8,  11, 5, 6,  15, 0,  3,  4,  7, 2, 12, 1,  10, 14, 9,
     10, 6,  9,  0, 12, 11, 7,  13, 15, 1, 3, 14, 5,  2,  8,  4,
     3,  15, 0,  6, 10, 1,  13, 8,  9,  4, 5, 11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9, 8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3, 0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7, 12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2, 8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,
     13, 0,  11, 7,  4,  9, 1,  10, 14, 3,  5, 12, 2,  15, 8, 6,
     1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,  0,  5,  9, 2,
     6,  11, 13, 8,  1,  4, 10, 7,  9,  5,  0, 15, 14, 2,  3, 12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8, 10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7, 4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// The eight S-boxes with P applied to their outputs: [s][6-bit input].
DWORD (*g_spTable)[64] = nullptr;

// Each S-box fills its own four bits before P, and P only moves bits, so the eight results of a
// round never overlap and can be joined with OR.
void buildSpTable(DWORD (*sp)[64]) {
  for (int s = 0; s < 8; ++s) {
    for (int i = 0; i < 64; ++i) {
      // The outer two of the six bits choose the row and the inner four the column. For s = 0 and
      // i = 27 (011011) that is row 1, column 13, which holds 5, so beforeP is 0x50000000.
      const int row = ((i >> 4) & 2) | (i & 1);
      const int column = (i >> 1) & 0xF;
      const DWORD beforeP = static_cast<DWORD>(kSbox[s][row * 16 + column]) << (28 - 4 * s);
      DWORD afterP = 0;
      for (int bit = 0; bit < 32; ++bit) {
        // Output bit `bit` takes input bit kP[bit]. In the example bits 2 and 4 are set; they
        // stand at indexes 16 and 30 of kP, so afterP becomes 0x00008002.
        if (beforeP & (0x80000000u >> (kP[bit] - 1))) afterP |= 0x80000000u >> bit;
      }
      sp[s][i] = afterP;
    }
  }
}

inline DWORD rotr1(DWORD x) { return (x >> 1) | (x << 31); }
inline DWORD rotl1(DWORD x) { return (x << 1) | (x >> 31); }

// f(R, K): E(R) is never built; its 6-bit groups overlap by one bit on each
// side, which is exactly R rotated right by one and read 4 bits apart.
inline DWORD desRoundFunction(const DWORD (*sp)[64], DWORD r, const BYTE* k) {
  const DWORD rt = rotr1(r);
  // The first seven groups lie whole inside rt. The eighth needs bits 28 to 32 and then bit 1 of
  // R, which would run past the end of rt, so it is taken from R rotated left.
  return sp[0][((rt >> 26) ^ k[0]) & 63] | sp[1][((rt >> 22) ^ k[1]) & 63] |
         sp[2][((rt >> 18) ^ k[2]) & 63] | sp[3][((rt >> 14) ^ k[3]) & 63] |
         sp[4][((rt >> 10) ^ k[4]) & 63] | sp[5][((rt >> 6) ^ k[5]) & 63] |
         sp[6][((rt >> 2) ^ k[6]) & 63] | sp[7][(rotl1(r) ^ k[7]) & 63];
}

}  // namespace

// May be called again at no cost, but calls are not counted: a single desDone frees the table for
// everyone. Returns -1 when memory runs out, and the table pointer then stays null.
int desInit() {
  if (g_spTable) return 0;
  DWORD (*sp)[64] = new (std::nothrow) DWORD[8][64];
  if (!sp) return -1;
  buildSpTable(sp);
  // Set only once the table is filled, so desReady does not report a half-built one.
  g_spTable = sp;
  return 0;
}

void desDone() {
  delete[] g_spTable;
  g_spTable = nullptr;
}

bool desReady() { return g_spTable != nullptr; }

void desSetKey(DesKeySchedule& schedule, const BYTE key[8]) {
  // Bit 57, the first entry of kPc1, is byte 7 shifted by 7, the top bit of the last key byte.
  // Multiples of 8 do not occur in kPc1, so the lowest bit of each key byte has no effect on the
  // schedule.
  auto keyBit = [key](int n) { return (key[(n - 1) / 8] >> (7 - (n - 1) % 8)) & 1; };
  BYTE cd[56];  // C in 0..27, D in 28..55
  for (int i = 0; i < 56; ++i) cd[i] = static_cast<BYTE>(keyBit(kPc1[i]));

  for (int round = 0; round < 16; ++round) {
    // C and D rotate left separately, one place per pass, and carry their position over into the
    // next round.
    for (int shift = 0; shift < kShifts[round]; ++shift) {
      const BYTE c0 = cd[0];
      const BYTE d0 = cd[28];
      for (int i = 0; i < 27; ++i) {
        cd[i] = cd[i + 1];
        cd[28 + i] = cd[29 + i];
      }
      cd[27] = c0;
      cd[55] = d0;
    }
    // Each subkey is stored as eight values of 0 to 63, one per S-box, the form in which the round
    // function XORs them. The first four groups draw only on C, the last four only on D.
    for (int group = 0; group < 8; ++group) {
      BYTE b = 0;
      for (int j = 0; j < 6; ++j) b = static_cast<BYTE>((b << 1) | cd[kPc2[group * 6 + j] - 1]);
      schedule.subkey[round][group] = b;
    }
  }
}

void desEncryptBlock(BYTE block[8], const DesKeySchedule& schedule) {
  // Null until desInit has succeeded; desReady tells whether blocks can be processed.
  const DWORD (*sp)[64] = g_spTable;
  DWORD l = (static_cast<DWORD>(block[0]) << 24) | (static_cast<DWORD>(block[1]) << 16) |
            (static_cast<DWORD>(block[2]) << 8) | block[3];
  DWORD r = (static_cast<DWORD>(block[4]) << 24) | (static_cast<DWORD>(block[5]) << 16) |
            (static_cast<DWORD>(block[6]) << 8) | block[7];
  // Two rounds per pass with the halves trading roles, which saves the swap after each round. The
  // step must stay 2, because the second line uses subkey[round + 1].
  for (int round = 0; round < 16; round += 2) {
    l ^= desRoundFunction(sp, r, schedule.subkey[round]);
    r ^= desRoundFunction(sp, l, schedule.subkey[round + 1]);
  }
  // After an even number of rounds done in place the halves are L16 in l and
  // R16 in r; the output is R16 then L16.
  block[0] = static_cast<BYTE>(r >> 24);
  block[1] = static_cast<BYTE>(r >> 16);
  block[2] = static_cast<BYTE>(r >> 8);
  block[3] = static_cast<BYTE>(r);
  block[4] = static_cast<BYTE>(l >> 24);
  block[5] = static_cast<BYTE>(l >> 16);
  block[6] = static_cast<BYTE>(l >> 8);
  block[7] = static_cast<BYTE>(l);
}
