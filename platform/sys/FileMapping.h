// Named file mappings (shared memory areas) with the Windows names, on POSIX
// shared memory. Only page-file-backed mappings (hFile INVALID_HANDLE_VALUE)
// with a name are offered, which is what the system uses them for.
//
// Names are per user (the same scheme as the named mutexes, in a namespace of
// their own) and objects are created with mode 0600; an object of that name
// that another user owns, that is not a plain shared-memory object, or that is
// smaller than the size asked for is refused. A new object is zero-filled. As
// with the named mutexes, the object outlives the last process that used it;
// the next run reuses it (plat::RemoveFileMapping drops it).
//
// The outcome of the last call on this thread is kept for
// plat::GetLastMappingError: ERROR_ALREADY_EXISTS after CreateFileMapping opened
// an existing object, 0 after it created one.
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

#ifndef INVALID_HANDLE_VALUE
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))
#endif

#ifndef PAGE_READONLY
#define PAGE_READONLY 0x02u
#endif
#ifndef PAGE_READWRITE
#define PAGE_READWRITE 0x04u
#endif
#ifndef FILE_MAP_WRITE
#define FILE_MAP_WRITE 0x0002u
#endif
#ifndef FILE_MAP_READ
#define FILE_MAP_READ 0x0004u
#endif
#ifndef FILE_MAP_ALL_ACCESS
#define FILE_MAP_ALL_ACCESS 0xF001Fu
#endif

#ifndef ERROR_FILE_NOT_FOUND
#define ERROR_FILE_NOT_FOUND 2L
#endif
#ifndef ERROR_ACCESS_DENIED
#define ERROR_ACCESS_DENIED 5L
#endif
#ifndef ERROR_INVALID_HANDLE
#define ERROR_INVALID_HANDLE 6L
#endif
#ifndef ERROR_NOT_ENOUGH_MEMORY
#define ERROR_NOT_ENOUGH_MEMORY 8L
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87L
#endif
#ifndef ERROR_ALREADY_EXISTS
#define ERROR_ALREADY_EXISTS 183L
#endif

// Creates the named mapping of sizeHigh:sizeLow bytes, or opens it when it
// exists already (then the last error is ERROR_ALREADY_EXISTS). Null on failure.
// Without a name the mapping is unnamed: a zero-filled anonymous memory file,
// closed on exec, that another process of the user opens only by its number
// (plat::FileMappingDescriptor) under /proc/<our pid>/fd/.
// `security` is accepted and ignored.
HANDLE CreateFileMapping(HANDLE hFile, void* security, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                         LPCSTR name);

// Opens an existing named mapping; null (ERROR_FILE_NOT_FOUND) when there is none.
HANDLE OpenFileMapping(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);

// Maps `bytes` (0 = all from the offset to the end) of the mapping. The offset
// must be a multiple of the page size. Null on failure.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, size_t bytes);

// Unmaps a view that MapViewOfFile returned; FALSE for any other address.
BOOL UnmapViewOfFile(LPCVOID address);

namespace plat {

// Closes a mapping handle (views stay valid until unmapped); FALSE for a
// handle that is not an open mapping.
BOOL CloseFileMapping(HANDLE mapping);

// The descriptor number of an open mapping handle; -1 for any other value.
int FileMappingDescriptor(HANDLE mapping);

// The error code of the last mapping call on this thread.
DWORD GetLastMappingError();

// The POSIX shared-memory name used for the mapping `name` by this user.
std::string FileMappingSystemName(std::string_view name);

// Removes the name, so the next creator makes a fresh object; views and
// handles already open keep theirs. For tests and clean-up.
bool RemoveFileMapping(std::string_view name);

}  // namespace plat
