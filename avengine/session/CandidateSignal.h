// The candidate signal: one local candidate of a session, as the hosts carry
// it to the peer's engine. Big-endian; a reserved u16, the protocol, name,
// username and password as string fields, then the IPv4 address, the port,
// the preference and the sender session's generation stamp. The type and the
// network name are not carried.
#pragma once

#include <cstddef>

#include "avengine/session/Candidate.h"

namespace mevo {

class OutPacket;
class P2PInPacket;

// Bytes of a signal whose strings are all empty: the reserved field, four
// string fields of one byte each, and the numbers.
constexpr size_t kCandidateSignalFixedBytes = 2 + 4 * 3 + 4 + 2 + 4 + 4;

// Reads one candidate from the packet's cursor on. Numbers that do not fit
// read as 0 and strings that are missing as empty, so a short packet gives a
// partial candidate. A string field whose bytes do not fit or whose last
// byte is not zero would leave every later field at the wrong place: the
// whole candidate then reads as an empty one (false).
bool ReadCandidateSignal(P2PInPacket* packet, Candidate* out);

// Writes the candidate behind the packet's cursor; false when it did not fit
// whole.
bool WriteCandidateSignal(OutPacket* packet, const Candidate& candidate);

}  // namespace mevo
