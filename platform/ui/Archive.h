// CArchive: the class library's binary archive, as windows use it to store
// and restore a little state of their own (header widths and the like) in a
// file or in memory. Values are written little-endian, field by field; a
// load that runs past the end yields zeros and marks the archive failed
// instead of throwing. CFile is a plain file on disk (GBK path), CMemFile a
// growable block in memory. Any thread; the creator owns each object, and an
// archive must not outlive its file.
#pragma once

#include <cstdio>
#include <vector>

#include "platform/ui/String.h"
#include "platform/wintypes.h"

class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    shareDenyWrite = 0x0020,
    shareDenyNone = 0x0040,
    typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags);
  virtual UINT Read(void* lpBuf, UINT nCount);
  virtual BOOL Write(const void* lpBuf, UINT nCount);
  virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
  virtual ULONGLONG GetLength() const;
  virtual ULONGLONG GetPosition() const;
  virtual void Close();
  BOOL IsOpen() const { return m_file != nullptr; }

 private:
  std::FILE* m_file = nullptr;
};

class CMemFile : public CFile {
 public:
  CMemFile() = default;
  // Starts with a copy of `size` bytes at `data`, positioned at the start.
  CMemFile(const BYTE* data, UINT size) : m_bytes(data, data + size) {}

  BOOL Open(LPCTSTR, UINT) override { return TRUE; }
  UINT Read(void* lpBuf, UINT nCount) override;
  BOOL Write(const void* lpBuf, UINT nCount) override;
  ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
  ULONGLONG GetLength() const override { return m_bytes.size(); }
  ULONGLONG GetPosition() const override { return m_pos; }
  void Close() override {}
  const std::vector<BYTE>& Bytes() const { return m_bytes; }

 private:
  std::vector<BYTE> m_bytes;
  size_t m_pos = 0;
};

class CArchive {
 public:
  enum Mode { store = 0, load = 1 };
  CArchive(CFile* pFile, UINT nMode) : m_file(pFile), m_mode(nMode) {}
  ~CArchive() = default;
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  BOOL IsStoring() const { return (m_mode & load) == 0; }
  BOOL IsLoading() const { return (m_mode & load) != 0; }
  CFile* GetFile() const { return m_file; }
  // A load ran past the end, or a store could not be written.
  bool Failed() const { return m_failed; }
  void Flush() {}
  void Close() {}

  UINT Read(void* lpBuf, UINT nMax);
  void Write(const void* lpBuf, UINT nMax);

  CArchive& operator<<(BYTE v);
  CArchive& operator<<(WORD v);
  CArchive& operator<<(LONG v);
  CArchive& operator<<(DWORD v);
  // A string: its length (one byte, or 0xFF and a WORD, or 0xFFFF and a
  // DWORD), then its bytes.
  CArchive& operator<<(const CString& s);
  CArchive& operator>>(BYTE& v);
  CArchive& operator>>(WORD& v);
  CArchive& operator>>(LONG& v);
  CArchive& operator>>(DWORD& v);
  CArchive& operator>>(CString& s);

 private:
  bool Get(BYTE* out, UINT n);
  CFile* m_file;
  UINT m_mode;
  bool m_failed = false;
};
