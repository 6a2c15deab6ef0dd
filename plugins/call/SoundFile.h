// A wave file opened for reading from its first sample byte: the RIFF walk
// into the "WAVE" form, its "fmt " chunk (whose first bytes, at most the 18 of
// the record, become the format) and its "data" chunk. A step that fails
// shows its box ("Error descending into file", "Error descending in wave
// file", "Error ascending in File", "error reading data chunk") and leaves
// the file failed (mode 0); a file that cannot be opened fails without one.
//
// Threads: opened on the UI thread, then read by the sound output's thread
// under the ring-tone pipe's lock. The pipe owns it.
#pragma once

#include <string>
#include <vector>

#include "plugins/call/SoundBase.h"

class CSoundFile : public CSoundBase {
 public:
  enum Mode { kFailed = 0, kReading = 1 };

  // Opens `path` (a system path, Windows-style or native) for reading.
  explicit CSoundFile(const char* path);
  ~CSoundFile() override;

  int GetMode() const { return m_Mode; }
  const std::string& GetFileName() const { return m_FileName; }
  // Up to `length` sample bytes at `out`; the number read, 0 at the end of
  // the data or when the file is not open for reading.
  int Read(BYTE* out, int length);
  void Close();

 private:
  bool OpenForReading();

  std::string m_FileName;
  int m_Mode = kFailed;
  std::vector<BYTE> m_Bytes;  // the file's image while it is open
  size_t m_Pos = 0;           // the next sample byte
  size_t m_End = 0;           // past the last one
};
