// Global memory blocks (HGLOBAL): the byte blocks that the clipboard and
// dropped-file lists hand over. A handle is checked before use, so a freed or
// foreign handle is refused instead of followed. Any thread; whoever
// allocates a block frees it, unless a call (SetClipboardData) takes it over.
#pragma once

#include "platform/wintypes.h"

typedef HANDLE HGLOBAL;

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_DDESHARE 0x2000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// Blocks are always zero-filled; null when `dwBytes` cannot be had.
HGLOBAL GlobalAlloc(UINT uFlags, size_t dwBytes);
// The block's bytes (also for a zero-size block); null for an unknown handle.
LPVOID GlobalLock(HGLOBAL hMem);
// FALSE once the lock count is back at 0.
BOOL GlobalUnlock(HGLOBAL hMem);
size_t GlobalSize(HGLOBAL hMem);
// Grows or shrinks an unlocked block, new bytes zeroed; the same handle, or
// null when the handle is unknown, the block is locked or memory is short.
HGLOBAL GlobalReAlloc(HGLOBAL hMem, size_t dwBytes, UINT uFlags);
// Null on success; the handle itself when it is unknown.
HGLOBAL GlobalFree(HGLOBAL hMem);
