// The private-profile functions: INI files of "[section]" headers and
// "key=value" lines, read and written by section and key, the way the system's
// configuration files are kept.
//
// Section and key names match without regard to ASCII case (the trail byte of
// a double-byte GBK character is never folded). Names and values are trimmed
// of blanks; a value enclosed in a pair of matching quotes loses them. Every
// call goes to the file: a read takes the file's lock shared, a write takes it
// exclusively, rewrites the file whole through a temporary file and renames it
// into place, so comments, blank lines and the order of every other line stay
// as they were and another process never sees half a file.
//
// A null or empty file name names "win.ini" in the registry store's folder
// (plat::RegistryRoot()); every other name is a Windows-style path mapped by
// plat::NativePath. Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

// With a section and a key: copies the value (or the default, without its
// trailing blanks, when the key is missing) into `buffer` and returns its
// length; a value that does not fit is cut and size - 1 is returned.
// With a null section: the names of all sections; with a null key: the names
// of the section's keys. A list is a run of NUL-terminated names ended by a
// second NUL; the returned length counts neither final NUL; a list that does
// not fit is cut, ends with two NULs and size - 2 is returned.
// A null buffer or a size of 0 returns 0.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName);

// Sets a key, creating the file and the section when missing. A null value
// removes the key, a null key removes the whole section. False for a null
// section, a section, key or value holding a line break, a file name that
// cannot be mapped, or a file that cannot be written.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

// The names of all sections as a list (see above).
DWORD GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR fileName);

inline DWORD GetPrivateProfileString(LPCSTR s, LPCSTR k, LPCSTR d, LPSTR b, DWORD n, LPCSTR f) {
  return GetPrivateProfileStringA(s, k, d, b, n, f);
}
inline BOOL WritePrivateProfileString(LPCSTR s, LPCSTR k, LPCSTR v, LPCSTR f) {
  return WritePrivateProfileStringA(s, k, v, f);
}
inline DWORD GetPrivateProfileSectionNames(LPSTR b, DWORD n, LPCSTR f) { return GetPrivateProfileSectionNamesA(b, n, f); }

namespace plat {

// Equality of two GBK names without regard to ASCII case; bytes of a
// double-byte character are compared as they are.
bool GbkEqualNoCase(std::string_view a, std::string_view b);

// The native path the functions above use for `fileName`; false when it
// cannot be mapped. Reads find a file given in the program folder; writes
// (`forWriting`) go to its place under the data root.
bool PrivateProfilePath(LPCSTR fileName, std::string& nativePath, bool forWriting = false);

}  // namespace plat
