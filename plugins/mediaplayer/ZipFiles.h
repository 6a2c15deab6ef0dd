// Packing files into a ZIP archive and unpacking one, for title packages.
// Entries carry bare file names (GBK bytes, as the archive holds them): a
// package unpacks into one flat folder on every machine. Any thread; no state.
#pragma once

#include <string>

#include "plugins/mediaplayer/ConfigFile.h"

// Creates (or replaces) the archive at `archive` holding each file of the list
// under its base name. Paths are Windows-style GBK. Nothing for an empty path
// or list; false when the archive could not be written completely.
bool ZipPackFiles(const std::string& archive, const CStringList* files);

// Extracts every entry into `folder` under the entry's base name, "/" and "\"
// both separating; entries whose base name is empty, "." or ".." are passed
// over, so nothing is ever written outside the folder. A package whose
// entries declare more bytes in all than the data root's disk has free, less
// 1 GiB, is refused, and an entry that yields more bytes than it declares
// fails. All or nothing: false, with nothing of the package written, when
// the archive cannot be opened, is refused, or an entry could not be
// extracted.
bool ZipUnpackAll(const std::string& archive, const std::string& folder);

// The base name of an archive entry or path: the bytes after the last "/" or
// "\" that is not the second byte of a GBK character.
std::string ZipBaseName(const std::string& name);
