// The program folder and the mapping from the Windows-style paths the system
// writes ("\config\sys.cfg", "plugins\im") to the file system.
// All functions are thread-safe. Paths in are GBK as the system writes them;
// native paths out are UTF-8, the file system's own encoding.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Folder of the running executable, UTF-8, without a trailing '/'.
std::string ProgramFolder();

// Replaces the program folder (tests point it at a scratch folder). An empty
// text restores the folder of the executable. A trailing '/' is dropped.
void SetProgramFolder(const std::string& folder);

// The data root: the folder under which everything the suite writes lives
// (talvo.cfg, config\, the account folders, plug-ins' per-user files). The
// folder TALVO_DATA_ROOT names, else the program folder; UTF-8, without a
// trailing '/'.
std::string DataRoot();

// Replaces the data root for this process (tests); an empty text goes back to
// TALVO_DATA_ROOT or the program folder. A trailing '/' is dropped.
void SetDataRoot(const std::string& folder);

// Maps a Windows-style GBK path to a native UTF-8 path:
//  - "\config\sys.cfg" (rooted, no drive) and "plugins\im" (relative) are
//    taken relative to the data root; when the path names nothing there but
//    names a file in the program folder (a file the suite is given: skins,
//    pictures, lists), it is that file. This is the one lookup for given
//    files: the data root first, then the program folder;
//  - a path that starts with DataRoot() (native bytes) is mapped as the
//    relative form of its remainder, so "ROOTDIR + given file" finds the file
//    the same way;
//  - a path that starts with ProgramFolder() (native bytes) or with '/' is
//    absolute; what follows may use Windows separators.
// Both '\' and '/' separate; a 0x5C that is the second byte of a double-byte
// character is part of that character. Each component that exists is looked up
// without regard to ASCII case (the exact spelling wins when both exist);
// components that do not exist are kept as written. "." and empty components
// are dropped, a trailing separator is kept.
// Returns false with `out` empty on: an empty path, invalid GBK, a ".."
// component, an embedded NUL, or a drive letter / UNC prefix (no meaning here).
bool NativePath(std::string_view winPath, std::string& out);

// The same mapping for a file about to be written, created, renamed over or
// removed: a path under the data root stays there even when the file is only
// given in the program folder, so writers never touch the program folder.
bool NativeWritePath(std::string_view winPath, std::string& out);

// The reverse for display and for texts the system stores: a native UTF-8 path
// becomes GBK with '\' separators. Returns false with `out` empty on an empty
// or invalid UTF-8 path.
bool NativeToWin(std::string_view nativePath, std::string& out);

// Creates the folder `winPath` (mapped as NativePath does) and every missing
// parent, mode 0700 for new folders as they may hold per-user data. True when the
// folder exists afterwards; false on a bad path or when a component is a file
// or cannot be created.
bool CreateDirectories(std::string_view winPath);

// The same for a path that is already native (UTF-8, '/' separators).
bool CreateNativeDirectories(const std::string& nativePath);

}  // namespace plat
