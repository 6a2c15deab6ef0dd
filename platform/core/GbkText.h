// The one conversion between the system's GBK byte strings and Unicode.
// Only the window kit and the OS boundary (file names) call it.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace plat {

// Converts GBK (read as GB18030, its superset) to UTF-8. Returns false and
// leaves `out` empty when the input holds a byte sequence that is not GBK.
bool GbkToUtf8(std::string_view gbk, std::string& out);

// Converts UTF-8 to GBK. Returns false and leaves `out` empty when the input is
// not valid UTF-8.
bool Utf8ToGbk(std::string_view utf8, std::string& out);

// For display: invalid sequences become U+FFFD instead of failing.
QString GbkToQString(std::string_view gbk);

// For input from widgets: always succeeds (Qt strings are valid Unicode).
std::string QStringToGbk(const QString& text);

}  // namespace plat
