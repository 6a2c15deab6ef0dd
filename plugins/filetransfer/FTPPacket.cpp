/*
 * Builds and reads the packets of a file transfer, each kept as its wire bytes together with the
 * decoded fields. All start with two dwords, a type and an argument whose meaning depends on the
 * type: file size, sequence number or abort reason. The factories write this head first and then
 * extend the length for what follows it, while Decode copies received bytes and fills the same
 * fields.
 */
#include "plugins/filetransfer/FTPPacket.h"

#include <cstring>

#include "plugins/filetransfer/FTPReader.h"

// Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void FTPPacket::PutDword(unsigned at, DWORD value) {
  for (unsigned i = 0; i < 4; ++i) m_wire[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void FTPPacket::Head(DWORD type, DWORD argument) {
  PutDword(0, type);
  PutDword(4, argument);
  m_length = HEAD_BYTES;
  m_type = type;
}

std::unique_ptr<FTPPacket> FTPPacket::FileInfo(const std::string& name, DWORD fileSize) {
  auto p = std::make_unique<FTPPacket>();
  p->Head(TYPE_FILEINFO, fileSize);
  // The name ends at its first NUL on the wire, so it is cut there as well.
  std::string bare = name.substr(0, name.find('\0'));
  // One byte is kept back for the closing NUL.
  if (bare.size() > MAX_DATA - 1) bare.resize(MAX_DATA - 1);
  std::memcpy(p->m_wire + HEAD_BYTES, bare.data(), bare.size());
  p->m_wire[HEAD_BYTES + bare.size()] = '\0';
  p->m_length = HEAD_BYTES + static_cast<unsigned>(bare.size()) + 1;
  p->m_fileName = bare;
  p->m_fileSize = fileSize;
  return p;
}

std::unique_ptr<FTPPacket> FTPPacket::Ack0(DWORD resumeOffset) {
  auto p = std::make_unique<FTPPacket>();
  p->Head(TYPE_ACK, 0);
  p->PutDword(HEAD_BYTES, resumeOffset);
  p->m_length = ACK0_BYTES;
  p->m_resumeOffset = resumeOffset;
  return p;
}

// Sequence 0 has to go through Ack0, because Decode refuses an ack of 0 without a resume offset.
std::unique_ptr<FTPPacket> FTPPacket::Ack(DWORD sequence) {
  auto p = std::make_unique<FTPPacket>();
  p->Head(TYPE_ACK, sequence);
  p->m_sequence = sequence;
  return p;
}

std::unique_ptr<FTPPacket> FTPPacket::DataBlock(DWORD sequence) {
  auto p = std::make_unique<FTPPacket>();
  p->Head(TYPE_DATA, sequence);
  p->m_sequence = sequence;
  return p;
}

// Only counts bytes and copies none. A count beyond the room left is cut to it, so the packet
// cannot outgrow MAX_DATA.
void FTPPacket::AddData(unsigned n) {
  const unsigned room = MAX_DATA - m_dataLength;
  if (n > room) n = room;
  m_dataLength += n;
  m_length += n;
}

std::unique_ptr<FTPPacket> FTPPacket::Decode(const char* data, unsigned length) {
  // The upper bound protects the copy into m_wire below.
  if (!data || length < HEAD_BYTES || length > MAX_BYTES) return nullptr;
  auto p = std::make_unique<FTPPacket>();
  std::memcpy(p->m_wire, data, length);
  p->m_length = length;
  FTPReader reader(p->m_wire, length);
  p->m_type = reader.Dword();
  const DWORD argument = reader.Dword();
  switch (p->m_type) {
    case TYPE_FILEINFO:
      p->m_fileSize = argument;
      p->m_fileName = reader.Text();
      break;
    case TYPE_DATA:
      p->m_sequence = argument;
      p->m_dataLength = length - HEAD_BYTES;
      break;
    case TYPE_ACK:
      p->m_sequence = argument;
      if (argument == 0) {
        if (length != ACK0_BYTES) return nullptr;
        p->m_resumeOffset = reader.Dword();
      }
      break;
    case TYPE_ABORT:
      p->m_reason = static_cast<WORD>(argument);
      break;
    // An unknown type is still returned, with only its type, bytes and length set.
    default:
      break;
  }
  // One check covers all the reads above.
  if (!reader.ok()) return nullptr;
  return p;
}
