// The open-and-store steps under the per-user record database, for code that
// works on a record file directly. UI thread only, like the database.
#pragma once

#include <db.h>

#include "client/core/DBSerialize.h"
#include "platform/wintypes.h"

// Opens (creating it when absent) the hash database at the Windows-style
// `path`. Null on failure. Close the handle with CloseRecordFile.
DB* OpenRecordFile(const char* path, bool allowDuplicates);
void CloseRecordFile(DB* db);

// Stores `record` under `key`: in a file with several records per key it
// becomes the first of them, otherwise it replaces the key's record. A record
// that writes no bytes is not stored (false). The handle stays open either way.
bool PutRecord(DB* db, DBSerialize& record, DWORD key);
