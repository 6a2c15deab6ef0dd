// The machine id file: the id's bytes and nothing else, "pcmac.db" in the
// "config" folder under the system folder, shared by every account of the
// computer. Free functions on the UI thread.
#pragma once

#include <cstdint>

// Creates or truncates the file and writes the bytes; false when the file
// cannot be created.
bool WriteMachineId(const uint8_t* bytes, int count);
// Reads the file into out; false (out untouched) when it cannot be opened or
// its length is not count.
bool ReadMachineId(uint8_t* out, int count);
