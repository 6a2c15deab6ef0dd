// The body cipher of client IM packets: DES rounds (FIPS 46) without the
// initial and final permutations, enciphering only.
//
// The combined S-box/P lookup table is process-wide: desInit builds it once
// at start-up, before any packet is sent, and it is only read afterwards;
// desDone frees it at shut-down. The key schedule belongs to its owner (the
// link), which rebuilds it at each log-on on the UI thread.
#pragma once

#include "platform/wintypes.h"

// 16 subkeys of 8 bytes; each byte holds six subkey bits in its low six
// bits, the first of the six in bit 5.
struct DesKeySchedule {
  BYTE subkey[16][8] = {};
};

// Builds the lookup table unless it exists; 0, or -1 when out of memory.
int desInit();
// Frees the lookup table; a later desInit builds it again.
void desDone();
// True while the lookup table exists.
bool desReady();

// Fills the schedule from an 8-byte key (the low bit of each byte is ignored).
void desSetKey(DesKeySchedule& schedule, const BYTE key[8]);

// Enciphers 8 bytes in place. Needs the lookup table (desInit).
void desEncryptBlock(BYTE block[8], const DesKeySchedule& schedule);
