// Deleting a folder tree and groups of files in one folder. Folders are GBK
// texts, native or Windows-style (mapped by platform/sys). Symbolic links are
// removed as links and never followed, so nothing outside the folder is
// touched. Failed deletions are skipped. Any thread; no state.
#pragma once

#include <string>

// Deletes the folder with all its files and subfolders; files without write
// permission are made writable first. Nothing happens when the folder is
// missing.
void DeleteDirectoryTree(const std::string& folder);

// In `folder` (not below it) deletes every file, and every subfolder with its
// contents, whose name matches "*" + extension (when the extension begins with
// ".") or "*." + extension (otherwise), ASCII case ignored, and contains
// namePart (case matters). The folder itself stays.
void DeleteFilesByPattern(const std::string& folder, const std::string& extension, const std::string& namePart);
