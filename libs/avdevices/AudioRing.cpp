/*
 * Passes bytes from a writer to a reader through a circular array, with both sides under one named
 * lock. A write or read that reaches the end of the array continues at its start. The two
 * positions alone tell empty from full, so a call that moves one must also settle the -1 markers.
 */
#include "libs/avdevices/AudioRing.h"

#include <algorithm>
#include <cstring>

AudioRing::AudioRing() : m_token(avio::OpenNamedLock("token")) {}

int AudioRing::Write(const char* data, int n) {
  avio::LockHold hold(m_token);
  if (m_nWrite == -1 || n <= 0 || !data) return m_nFrames;
  const int oldWrite = m_nWrite;
  if (m_nRead < m_nWrite) {
    const int first = std::min(n, kBytes - m_nWrite);
    std::memcpy(m_data + m_nWrite, data, static_cast<size_t>(first));
    int write = m_nWrite + first;
    const int rest = n - first;
    if (rest > 0) {
      // The rest goes to the start, up to the read position; an empty ring
      // counts up to one byte short of where this write began.
      const int limit = m_nRead == -1 ? oldWrite - 1 : m_nRead;
      // Writing 1,280 bytes to an empty ring at 18,560 puts 640 at the end and 640 at the start,
      // and the write position becomes 640.
      const int second = std::max(0, std::min(rest, limit));
      std::memcpy(m_data, data + first, static_cast<size_t>(second));
      write = second;
    }
    if (write == kBytes) write = 0;
    if (m_nRead == -1) m_nRead = oldWrite;
    m_nWrite = write == m_nRead ? -1 : write;
  } else {
    const int take = std::min(n, m_nRead - m_nWrite);
    std::memcpy(m_data + m_nWrite, data, static_cast<size_t>(take));
    const int write = m_nWrite + take;
    m_nWrite = write == m_nRead ? -1 : write;
  }
  return ++m_nFrames;
}

int AudioRing::Read(char* out, int n) {
  avio::LockHold hold(m_token);
  if (!out || n <= 0) return 0;
  std::memset(out, 0, static_cast<size_t>(n));
  if (m_nRead == -1) return 0;
  int available;
  if (m_nWrite == -1) {
    available = kBytes - 1;
  } else if (m_nWrite >= m_nRead) {
    available = m_nWrite - m_nRead;
  } else {
    available = m_nWrite - m_nRead + kBytes;
  }
  // Too little data gives silence, not part of a frame: `out` stays zeroed and neither position
  // moves.
  if (available < n) return 0;
  const int first = std::min(n, kBytes - m_nRead);
  std::memcpy(out, m_data + m_nRead, static_cast<size_t>(first));
  std::memcpy(out + first, m_data, static_cast<size_t>(n - first));
  const int oldRead = m_nRead;
  int read = (m_nRead + n) % kBytes;
  // A full ring has no write position; the space just freed begins where this read began.
  if (m_nWrite == -1) m_nWrite = oldRead;
  m_nRead = read == m_nWrite ? -1 : read;
  if (m_nFrames > 0) --m_nFrames;
  return n;
}

int AudioRing::Frames() const {
  avio::LockHold hold(m_token);
  return m_nFrames;
}

int AudioRing::ReadPos() const {
  avio::LockHold hold(m_token);
  return m_nRead;
}

int AudioRing::WritePos() const {
  avio::LockHold hold(m_token);
  return m_nWrite;
}
