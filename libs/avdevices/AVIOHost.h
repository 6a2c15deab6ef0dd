// What the device library asks of the host: its device settings. A host bound
// here answers; without one the registered host services do; with neither
// every key is unknown and the caller keeps its own value. Any thread.
#pragma once

class IAVIOHost {
 public:
  virtual ~IAVIOHost() = default;
  // 1 and `*value` set for a key the host knows, else 0 with `*value` as it was.
  virtual int GetConfigInt(const char* key, int* value) = 0;
};

// The host the library asks: the one bound here, else the registered host
// services (IMBase::GetIMInstance), else null. The caller keeps ownership and
// unbinds it before destroying it.
void SetAVIOHost(IAVIOHost* host);
IAVIOHost* GetAVIOHost();
