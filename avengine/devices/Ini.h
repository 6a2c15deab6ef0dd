// Reads and writes one INI file through the private-profile functions. Holds
// only the file's path (null or empty: the store's "win.ini"); every call goes
// to the file, so nothing is cached or held open. One owner; the file itself
// may be shared with other threads and processes.
#pragma once

namespace mevo {

class CIni {
 public:
  CIni() = default;
  explicit CIni(const char* path);
  virtual ~CIni();
  CIni(const CIni&) = delete;
  CIni& operator=(const CIni&) = delete;

  // A path replaces the stored one; null empties it.
  void SetPath(const char* path);
  // Copies at most size - 1 bytes of the path into `buffer` and always
  // terminates it (size > 0); returns the length copied.
  int GetPath(char* buffer, int size) const;

  // The value of section/key (the default, or "", when missing or when section
  // or key is null), read whole whatever its length. With a buffer, copies at
  // most size - 1 bytes and terminates; returns the length copied (without a
  // buffer: the value's length, at most size).
  int GetString(const char* section, const char* key, char* buffer, int size, const char* defaultValue) const;

  // The value read as an unsigned number in base 2, 8 or 16 (any other base is
  // 10), so "-1" gives -1; the default for a missing or empty value.
  int GetInt(const char* section, const char* key, int defaultValue, int base) const;

  // Writes the value in base 2 (no leading zeros), 8, 16 (upper case) or 10;
  // bases 2, 8 and 16 show the value's 32 bits unsigned. 0 when section or key
  // is null, else the write's result.
  int WriteInt(const char* section, const char* key, int value, int base) const;

  // Whether the file has a section of that name (ignoring case).
  bool IsSectionPresent(const char* section) const;

 private:
  const char* Path() const { return m_path; }

  char* m_path = nullptr;
};

}  // namespace mevo
