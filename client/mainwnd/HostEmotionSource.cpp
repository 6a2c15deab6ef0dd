/*
 * Answers the chat controls' emoticon queries by asking the registered host afresh each time, and
 * turns the host's heap records into plain values on the way. One static object serves both the
 * install and the remove function, so installing twice sets the same pointer.
 */
#include "client/mainwnd/HostEmotionSource.h"

#include <list>

#include "client/core/Records.h"
#include "include/hostadd/IMBase.h"

namespace {
HostEmotionSource g_hostEmotions;
}

CImageList* HostEmotionSource::GetEmotionImageList() {
  IMBase* host = IMBase::GetIMInstance();
  return host ? host->GetEmotionImageList() : nullptr;
}

std::vector<CustomEmotionInfo> HostEmotionSource::GetCustomEmotionList() {
  std::vector<CustomEmotionInfo> out;
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return out;
  // The host hands out new records; they are ours to delete.
  for (NuqUserExpress* record : host->GetCustomEmotionList()) {
    if (record == nullptr) continue;
    out.push_back({record->id, record->shortcut, record->file});
    delete record;
  }
  return out;
}

bool HostEmotionSource::GetRootFolder(std::string* folder) {
  IMBase* host = IMBase::GetIMInstance();
  return host != nullptr && folder != nullptr && host->GetConfigString("ROOTDIR", folder);
}

void InstallHostEmotionSource() { SetChatEmotionSource(&g_hostEmotions); }

void RemoveHostEmotionSource() {
  // Another source may have been installed since; clearing without this comparison would withdraw
  // that one instead.
  if (GetChatEmotionSource() == &g_hostEmotions) SetChatEmotionSource(nullptr);
}
