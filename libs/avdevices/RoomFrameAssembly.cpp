/*
 * Puts the chunks of a video frame back together. AddDatagram reads the head with ParseChunk and
 * passes it to AddChunk, which copies the bytes to their offset in one shared buffer and counts
 * them. A chunk with a different sequence number closes the frame being built, and the sink is
 * called before that chunk overwrites the buffer.
 */
#include "libs/avdevices/RoomFrameAssembly.h"

#include <cstring>

namespace {

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

CRoomFrameAssembler::CRoomFrameAssembler() : m_frame(new char[kBufferBytes]()) {}

CRoomFrameAssembler::~CRoomFrameAssembler() { delete[] m_frame; }

bool CRoomFrameAssembler::ParseChunk(const char* datagram, size_t length, RoomVideoChunkHead& head) {
  // This check must come before the subtraction below: length is unsigned, so length - kHeadBytes
  // would wrap to a huge value for a short datagram.
  if (!datagram || length < kHeadBytes) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(datagram);
  head.reserved = p[2];
  head.frameSequence = p[3];
  head.chunkIndex = p[4];
  head.keyFlag = p[5];
  head.offset = Le16(p + 6);
  head.frameLength = Le32(p + 8);
  head.chunkLength = Le16(p + 12);
  return head.chunkLength >= 1 && head.chunkLength <= kMaxChunk && head.chunkLength <= length - kHeadBytes;
}

bool CRoomFrameAssembler::AddDatagram(const char* datagram, size_t length, IRoomFrameSink& sink) {
  RoomVideoChunkHead head;
  if (!ParseChunk(datagram, length, head)) return false;
  // The result is not passed on: true from AddDatagram means only that the datagram was well
  // formed.
  AddChunk(head, datagram + kHeadBytes, sink);
  return true;
}

void CRoomFrameAssembler::SetChunkChecks(bool on) {
  m_chunkChecks = on;
  // One flag for each 16-bit offset. With the checks off the vector is empty, so it may be indexed
  // only while m_chunkChecks is set.
  m_taken.assign(on ? 0x10000 : 0, false);
}

void CRoomFrameAssembler::Copy(const RoomVideoChunkHead& head, const char* chunk) {
  std::memcpy(m_frame + head.offset, chunk, head.chunkLength);
  m_received += head.chunkLength;
  if (m_chunkChecks) m_taken[head.offset] = true;
}

bool CRoomFrameAssembler::Admits(const RoomVideoChunkHead& head) const {
  if (!m_chunkChecks || m_received == 0) return true;
  return head.frameLength == m_length && !m_taken[head.offset];
}

bool CRoomFrameAssembler::AddChunk(const RoomVideoChunkHead& head, const char* chunk, IRoomFrameSink& sink) {
  if (head.frameLength >= kFrameLengthLimit) return false;
  if (head.chunkLength == 0 || head.chunkLength > kMaxChunk ||
      static_cast<unsigned>(head.offset) + head.chunkLength > kBufferBytes)
    return false;
  if (head.frameSequence == m_current) {
    if (!Admits(head)) return false;
    m_length = head.frameLength;
    if (head.keyFlag) m_keyFrameSeen = true;
    // With 1600 of 2000 bytes received, a 500-byte chunk is dropped and a 400-byte one completes
    // the frame.
    if (m_received + head.chunkLength > m_length) return false;
    Copy(head, chunk);
    return true;
  }
  const bool complete = m_received == m_length;
  if (!complete) m_keyFrameSeen = false;
  // Sequence numbers are single bytes, so after 255 the expected number is (255 + 1) & 0xFF = 0.
  if (m_current != ((m_previous + 1) & 0xFF)) m_keyFrameSeen = false;
  // Its chunks overlapped at wrapped offsets: the frame is lost like any
  // other, and so is everything up to the next key frame.
  if (m_length > kLargestAssembled) m_keyFrameSeen = false;
  // In the fresh state 0 received equals a length of 0 and counts as complete; m_received > 0
  // keeps that empty frame from the sink when the gate is off.
  const bool handOn = m_keyFrameGate ? m_keyFrameSeen : (m_received > 0 && m_length <= kLargestAssembled);
  if (complete && handOn) sink.OnAssembledFrame(m_current, m_length, m_frame, m_received);
  m_previous = m_current;
  m_received = 0;
  if (m_chunkChecks) m_taken.assign(m_taken.size(), false);
  m_current = head.frameSequence;
  // Set only after the old frame was judged, so the new frame's key flag cannot let the frame
  // before it through the gate.
  if (head.keyFlag) m_keyFrameSeen = true;
  m_length = head.frameLength;
  Copy(head, chunk);
  return true;
}

void CRoomFrameAssembler::Reset() {
  m_current = 0;
  m_received = 0;
  m_length = 0;
  m_previous = 0;
  m_keyFrameSeen = false;
  if (m_chunkChecks) m_taken.assign(m_taken.size(), false);
}
