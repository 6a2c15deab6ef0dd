// What the device library asks of the host: its device settings. The host
// services object answers once it is bound here; with none bound every key is
// unknown and the caller keeps its own value. Any thread.
#pragma once

class IAVIOHost {
 public:
  virtual ~IAVIOHost() = default;
  // 1 and `*value` set for a key the host knows, else 0 with `*value` as it was.
  virtual int GetConfigInt(const char* key, int* value) = 0;
};

// The host the library asks; null for none. The caller keeps ownership and
// unbinds it before destroying it.
void SetAVIOHost(IAVIOHost* host);
IAVIOHost* GetAVIOHost();
