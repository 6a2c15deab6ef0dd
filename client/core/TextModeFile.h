// Whole-file access for the small configuration files of the client core, by
// the Windows-style path the client composes. "Text mode" keeps the files'
// Windows line ends: a newline is stored as CR LF and CR LF reads back as one
// newline, as the files were always written. Free functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace cfgfile {

// Maps a Windows-style path to the file system; false when it cannot be mapped.
bool MapPath(std::string_view winPath, std::string& nativePath);

// Reads the whole file; false (out untouched) when it cannot be opened.
bool ReadBinary(std::string_view winPath, std::string& out);
// Creates or truncates the file and writes the bytes; false when it cannot
// be created.
bool WriteBinary(std::string_view winPath, std::string_view bytes);

// As above with the text-mode line-end translation.
bool ReadText(std::string_view winPath, std::string& out);
bool WriteText(std::string_view winPath, std::string_view text);

// True when the path names an existing file or folder.
bool Exists(std::string_view winPath);

}  // namespace cfgfile
