// The chat controls' emoticons as the host services hold them: the
// application's emoticon image list and the user's custom emoticons, asked of
// the registered host (IMBase::GetIMInstance) on every call. The main window
// installs it while it lives. UI thread.
#pragma once

#include "client/chatui/controls/RichEditCtrlEx.h"

class HostEmotionSource : public IChatEmotionSource {
 public:
  // Null without a registered host.
  CImageList* GetEmotionImageList() override;
  // Empty without a registered host.
  std::vector<CustomEmotionInfo> GetCustomEmotionList() override;
  // False without a registered host.
  bool GetRootFolder(std::string* folder) override;
};

// Installs the one host-backed source with SetChatEmotionSource.
void InstallHostEmotionSource();
// Withdraws it when it is still the installed source.
void RemoveHostEmotionSource();
