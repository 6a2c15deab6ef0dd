// FTPPacket: one datagram of a file transfer, in wire form and decoded.
// Little-endian: u32 type, u32 argument, then up to 1024 bytes of payload;
// the datagram's length is the packet's length.
//
//   2 file information  argument file size, payload the bare name and a NUL
//   3 data block        argument sequence (1 up), payload 0..1024 file bytes;
//                       fewer than 1024 marks the last block
//   4 acknowledgement   argument sequence; sequence 0 (the file information)
//                       carries the resume offset as a u32 payload
//   5 abort             argument the reason (a 16-bit value)
//
// A packet belongs to one thread at a time; whoever holds the pointer deletes
// it (the engine's thread for a posted packet, the engine for its last packet
// sent).
#pragma once

#include <memory>
#include <string>

#include "platform/wintypes.h"

class FTPPacket {
 public:
  static constexpr unsigned HEAD_BYTES = 8;
  static constexpr unsigned MAX_DATA = 1024;
  static constexpr unsigned MAX_BYTES = HEAD_BYTES + MAX_DATA;
  static constexpr unsigned ACK0_BYTES = HEAD_BYTES + 4;

  static constexpr DWORD TYPE_FILEINFO = 2;
  static constexpr DWORD TYPE_DATA = 3;
  static constexpr DWORD TYPE_ACK = 4;
  static constexpr DWORD TYPE_ABORT = 5;

  FTPPacket() = default;
  virtual ~FTPPacket() = default;

  // File information for `name` (the bare name, GBK; cut to the longest that
  // fits with its NUL) and `fileSize`.
  static std::unique_ptr<FTPPacket> FileInfo(const std::string& name, DWORD fileSize);
  // The acknowledgement of the file information, carrying the resume offset.
  static std::unique_ptr<FTPPacket> Ack0(DWORD resumeOffset);
  // The acknowledgement of `sequence`.
  static std::unique_ptr<FTPPacket> Ack(DWORD sequence);
  // An empty data block; the caller reads file bytes into DataArea() and
  // counts them with AddData().
  static std::unique_ptr<FTPPacket> DataBlock(DWORD sequence);

  // Decodes a received datagram; null when it is no transfer packet (shorter
  // than 8 or longer than 1032 bytes, a file name without its NUL, an
  // acknowledgement 0 of any length but 12). A packet of an unknown type
  // keeps only its type.
  static std::unique_ptr<FTPPacket> Decode(const char* data, unsigned length);

  // Room for a data block's bytes: MAX_DATA - DataLength() bytes from here.
  char* DataArea() { return m_wire + HEAD_BYTES + m_dataLength; }
  // Counts `n` more data bytes written into DataArea(); cut to what fits.
  void AddData(unsigned n);

  // The wire image.
  const char* Bytes() const { return m_wire; }
  unsigned Length() const { return m_length; }

  DWORD Type() const { return m_type; }
  const std::string& FileName() const { return m_fileName; }
  DWORD FileSize() const { return m_fileSize; }
  DWORD Sequence() const { return m_sequence; }
  WORD Reason() const { return m_reason; }
  const char* Data() const { return m_wire + HEAD_BYTES; }
  unsigned DataLength() const { return m_dataLength; }
  DWORD ResumeOffset() const { return m_resumeOffset; }

 private:
  // Writes type and argument and sets the length to the head alone.
  void Head(DWORD type, DWORD argument);
  void PutDword(unsigned at, DWORD value);

  char m_wire[MAX_BYTES] = {};
  unsigned m_length = 0;
  DWORD m_type = 0;
  std::string m_fileName;
  DWORD m_sequence = 0;
  WORD m_reason = 0;
  unsigned m_dataLength = 0;
  DWORD m_fileSize = 0;
  DWORD m_resumeOffset = 0;
};
