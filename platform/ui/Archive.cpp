/*
 * Serializes integers and strings to a disk file or a memory block. The archive's operators turn
 * each value into bytes and pass them through its Read and Write to the virtual methods of the
 * file, which holds the position. Loads of values go through Get, which turns a short read into
 * zeros and a failure mark. That mark is never cleared, so a caller can load a whole record and
 * check Failed() once at the end.
 */
#include "platform/ui/Archive.h"

#include <QFile>
#include <algorithm>
#include <cstring>

#include "platform/ui/Gdi.h"

// Derived parts are already destroyed here, so the qualified call closes just the disk file.
CFile::~CFile() { CFile::Close(); }

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags) {
  Close();
  if (!lpszFileName) return FALSE;
  const QByteArray native = QFile::encodeName(plat::ui::FilePath(lpszFileName));
  const bool write = (nOpenFlags & (modeWrite | modeReadWrite)) != 0;
  const bool create = (nOpenFlags & modeCreate) != 0;
  const bool keep = (nOpenFlags & modeNoTruncate) != 0;
  // Without a write flag the file is opened for reading, and modeCreate has no effect.
  const char* mode = "rb";
  if (write) {
    if (create && !keep) {
      mode = (nOpenFlags & modeReadWrite) ? "w+b" : "wb";
    } else {
      // Existing content stays; a missing file is made only with modeCreate.
      m_file = std::fopen(native.constData(), "r+b");
      // "w+b" empties an existing file, so it is tried only after "r+b" has failed.
      if (!m_file && create) m_file = std::fopen(native.constData(), "w+b");
      return m_file ? TRUE : FALSE;
    }
  }
  m_file = std::fopen(native.constData(), mode);
  return m_file ? TRUE : FALSE;
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
  if (!m_file || !lpBuf) return 0;
  return static_cast<UINT>(std::fread(lpBuf, 1, nCount, m_file));
}

BOOL CFile::Write(const void* lpBuf, UINT nCount) {
  if (!m_file) return FALSE;
  if (nCount == 0) return TRUE;
  return std::fwrite(lpBuf, 1, nCount, m_file) == nCount ? TRUE : FALSE;
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
  if (!m_file) return 0;
  // An origin other than end or current counts as the beginning.
  const int whence = nFrom == end ? SEEK_END : (nFrom == current ? SEEK_CUR : SEEK_SET);
  std::fseek(m_file, static_cast<long>(lOff), whence);
  return GetPosition();
}

ULONGLONG CFile::GetLength() const {
  if (!m_file) return 0;
  // The length is found by moving to the end, so the position must be saved first and restored
  // after.
  const long here = std::ftell(m_file);
  std::fseek(m_file, 0, SEEK_END);
  const long len = std::ftell(m_file);
  std::fseek(m_file, here, SEEK_SET);
  return len < 0 ? 0 : static_cast<ULONGLONG>(len);
}

ULONGLONG CFile::GetPosition() const {
  if (!m_file) return 0;
  const long pos = std::ftell(m_file);
  return pos < 0 ? 0 : static_cast<ULONGLONG>(pos);
}

void CFile::Close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

UINT CMemFile::Read(void* lpBuf, UINT nCount) {
  // Seek may have left the position past the end; without this test the subtraction below would
  // wrap to a huge count.
  if (!lpBuf || m_pos >= m_bytes.size()) return 0;
  const size_t n = std::min<size_t>(nCount, m_bytes.size() - m_pos);
  std::memcpy(lpBuf, m_bytes.data() + m_pos, n);
  m_pos += n;
  return static_cast<UINT>(n);
}

BOOL CMemFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return TRUE;
  if (!lpBuf) return FALSE;
  // Writing overwrites in place and grows the block only as needed. With 4 bytes held and the
  // position at 10, writing 2 bytes gives 12, of which bytes 4 to 9 are zero.
  if (m_pos + nCount > m_bytes.size()) m_bytes.resize(m_pos + nCount);
  std::memcpy(m_bytes.data() + m_pos, lpBuf, nCount);
  m_pos += nCount;
  return TRUE;
}

ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom) {
  LONGLONG base = nFrom == end ? static_cast<LONGLONG>(m_bytes.size())
                               : (nFrom == current ? static_cast<LONGLONG>(m_pos) : 0);
  const LONGLONG to = base + lOff;
  // Before the start is refused; past the end the file grows on the next write.
  if (to >= 0) m_pos = static_cast<size_t>(to);
  return m_pos;
}

// A wrong mode or missing file reads as 0 bytes and sets no failure mark here; Get and the string
// loader do that.
UINT CArchive::Read(void* lpBuf, UINT nMax) { return m_file && IsLoading() ? m_file->Read(lpBuf, nMax) : 0; }

void CArchive::Write(const void* lpBuf, UINT nMax) {
  if (!m_file || !IsStoring() || !m_file->Write(lpBuf, nMax)) m_failed = true;
}

bool CArchive::Get(BYTE* out, UINT n) {
  if (Read(out, n) == n) return true;
  // Clears partly read bytes too: a WORD with one byte left loads as 0, not as half a value.
  std::memset(out, 0, n);
  m_failed = true;
  return false;
}

namespace {
template <class T>
void PutLe(CArchive& ar, T v) {
  BYTE b[sizeof(T)];
  // Lowest byte first, whatever the machine's own order: the WORD 0x1234 becomes 34 12.
  for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<BYTE>(static_cast<uint64_t>(v) >> (8 * i));
  ar.Write(b, sizeof(T));
}
template <class T>
T FromLe(const BYTE* b) {
  uint64_t v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
  return static_cast<T>(v);
}
}  // namespace

CArchive& CArchive::operator<<(BYTE v) { PutLe(*this, v); return *this; }
CArchive& CArchive::operator<<(WORD v) { PutLe(*this, v); return *this; }
CArchive& CArchive::operator<<(LONG v) { PutLe(*this, static_cast<DWORD>(v)); return *this; }
CArchive& CArchive::operator<<(DWORD v) { PutLe(*this, v); return *this; }

CArchive& CArchive::operator<<(const CString& s) {
  const std::string bytes(s);
  const size_t n = bytes.size();
  // 0xFF is the escape to a longer form, so 254 is the longest one-byte length. A length of 255 is
  // written as FF FF 00, and 65535 needs the DWORD form because the WORD 0xFFFF is an escape as
  // well.
  if (n < 0xFF) {
    *this << static_cast<BYTE>(n);
  } else if (n < 0xFFFF) {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(n);
  } else {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(n);
  }
  Write(bytes.data(), static_cast<UINT>(n));
  return *this;
}

CArchive& CArchive::operator>>(BYTE& v) { BYTE b[1]; Get(b, 1); v = b[0]; return *this; }
CArchive& CArchive::operator>>(WORD& v) { BYTE b[2]; Get(b, 2); v = FromLe<WORD>(b); return *this; }
CArchive& CArchive::operator>>(DWORD& v) { BYTE b[4]; Get(b, 4); v = FromLe<DWORD>(b); return *this; }
CArchive& CArchive::operator>>(LONG& v) { DWORD d; *this >> d; v = static_cast<LONG>(d); return *this; }

CArchive& CArchive::operator>>(CString& s) {
  // Emptied first and assigned only at the end, so a failed load leaves an empty string, neither
  // the old text nor a fragment.
  s = CString();
  BYTE b = 0;
  *this >> b;
  size_t n = b;
  if (b == 0xFF) {
    WORD w = 0;
    *this >> w;
    n = w;
    if (w == 0xFFFF) {
      DWORD d = 0;
      *this >> d;
      n = d;
    }
  }
  if (m_failed) return *this;
  // The length comes from the data: read in bounded pieces so that a false
  // length cannot make us reserve more than the file holds.
  std::string out;
  char chunk[4096];
  while (n > 0) {
    const UINT want = static_cast<UINT>(std::min<size_t>(n, sizeof chunk));
    const UINT got = Read(chunk, want);
    out.append(chunk, got);
    if (got < want) {
      m_failed = true;
      return *this;
    }
    n -= got;
  }
  s = CString(std::move(out));
  return *this;
}
