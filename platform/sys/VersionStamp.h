// The version block that talvo_stamp_version (VersionStamp.cmake) puts into a
// program or shared library at build time, in the ELF section ".talvo_version",
// and the reader of it. It stands in for a Windows version resource: a fixed
// part (file and product version as two 32-bit halves each) and named values
// looked up by their Windows paths ("\VarFileInfo\Translation",
// "\StringFileInfo\080403a8\ProductVersion").
//
// Layout, little-endian:
//   0  "TVB1"
//   4  u16 size of the whole block
//   6  u16 number of entries
//   8  u32 file version MS, u32 file version LS,
//      u32 product version MS, u32 product version LS
//  24  entries: u16 name length, name bytes, u16 data length, data bytes
// The translation list holds (u16 language, u16 code page) pairs.
//
// The functions allocate nothing and keep no state, so any thread may call them.
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

namespace version_stamp {

constexpr size_t kHeaderSize = 24;

// Reads the block of the ELF file at `nativePath` into buf. False when the file
// cannot be read, has no block, or the block does not fit `capacity`; *size
// then holds the block's stated size (0 when there is none).
bool ReadBlock(const char* nativePath, BYTE* buf, size_t capacity, size_t* size);

// The fixed file version of a block read by ReadBlock.
bool FixedFileVersion(const BYTE* block, size_t size, DWORD* ms, DWORD* ls);

// Finds the value named `name` (ASCII case ignored, as Windows does); its bytes
// stay inside `block`.
bool FindValue(const BYTE* block, size_t size, const char* name, const BYTE** data, size_t* length);

}  // namespace version_stamp
