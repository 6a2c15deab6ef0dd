// The folder chooser: SHBrowseForFolder hands back an item list for the
// folder the user picked, SHGetPathFromIDList its path. Tests answer it
// through the prompt answerer (MessageBox.h) as a file dialog whose flags
// carry OFN_KIT_FOLDER, whose filter is the chooser's title and whose file
// name is the folder it starts in; the answer is the folder's path. Without
// an answerer Qt's folder dialog runs (refused on the offscreen platform).
// UI thread; the caller frees the item list with CoTaskMemFree or ILFree.
#pragma once

#include "platform/ui/String.h"
#include "platform/wintypes.h"

#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_DONTGOBELOWDOMAIN 0x00000002
#define BIF_EDITBOX 0x00000010
#define BIF_VALIDATE 0x00000020
#define BIF_NEWDIALOGSTYLE 0x00000040
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)

#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2

// Marks a file dialog request that is really the folder chooser.
#define OFN_KIT_FOLDER 0x80000000u

struct ITEMIDLIST;
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef int (*BFFCALLBACK)(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData);

struct BROWSEINFO {
  HWND hwndOwner = nullptr;
  LPCITEMIDLIST pidlRoot = nullptr;
  LPSTR pszDisplayName = nullptr;  // at least MAX_PATH bytes: the folder's own name
  LPCSTR lpszTitle = nullptr;
  UINT ulFlags = 0;
  BFFCALLBACK lpfn = nullptr;  // not called: nothing of the chooser's window can be changed
  LPARAM lParam = 0;
  int iImage = 0;
};
typedef BROWSEINFO* LPBROWSEINFO;

// Null when the user cancelled or the answer is not an existing folder.
LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO lpbi);
// `pszPath` gets the path (at most MAX_PATH bytes with the NUL).
BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, LPSTR pszPath);
void ILFree(LPITEMIDLIST pidl);
// Frees item lists; anything else is left alone.
void CoTaskMemFree(LPVOID pv);
