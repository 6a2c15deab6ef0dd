// The names of the room gifts: three groups of ten, read once at start-up from
// "face\gift\gift.xml" under the program folder and served to the chat-room
// plug-in by gift index (group = index / 10, position = index mod 10). The
// application object owns one CGiftList; written at start-up on the UI
// thread, read-only afterwards.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

class CGiftList {
 public:
  // `programPath` is the program folder text ending with a backslash.
  explicit CGiftList(std::string programPath) : m_strPath(std::move(programPath)) {}
  virtual ~CGiftList() = default;

  // Refills the three name vectors from gift.xml; a group with fewer than ten
  // names gets "礼物1" .. "礼物10" after its own, so positions 0-9 always exist.
  void LoadGiftList();

  // The gift name of an index; "礼物" for 30 and above.
  std::string GetListItemText(UINT giftIndex) const;

  std::vector<std::string> m_firstGiftNames;
  std::vector<std::string> m_secondGiftNames;
  std::vector<std::string> m_thirdGiftNames;

 private:
  std::string m_strPath;
};
