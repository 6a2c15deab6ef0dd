// Turns one room chat message into the HTML fragment the room's history view
// appends: the ordinary log line and the gift stage's white line. It decides
// which pictures and media of a peer's message reach the page, honours the
// room's choice to block media, replaces emoticon and gift codes by numbered
// picture placeholders, links web addresses and writes the sender and
// receiver as user links. Every tag in the result is written here; what a
// peer sent only ever lands as text or as a checked, quoted address.
// No window: the history view owns one and calls it on the UI thread.
#pragma once

#include <vector>

#include "platform/ui/String.h"
#include "platform/wintypes.h"
#include "plugins/chatroom/ChatTextFormat.h"
#include "plugins/chatroom/RoomSettingsRecord.h"

namespace IMPTPChat {

// The longest message body shown, in bytes.
constexpr int kChatLineMaxBytes = 200;

class ChatLineFormatter {
 public:
  // `pictureSources` is the view's picture-source list: each placeholder
  // written adds its picture file at the end. It outlives the formatter.
  ChatLineFormatter(DWORD ownUin, CString rootDir, std::vector<CString>& pictureSources);

  // The room's settings (media blocking) used from the next line on.
  void SetRoomSettings(const RoomSettingsRecord& settings) { m_settings = settings; }
  void SetOwnUin(DWORD uin) { m_ownUin = uin; }

  // An ordinary log line; `sourceRoom` is 0 for the own room.
  CString FormatChatLine(const ChatTextFormat& msg, const CString& time, int sourceRoom);
  // A line of the gift stage: white, in the stage's own font.
  CString FormatStageChatLine(const ChatTextFormat& msg, const CString& time);

  // Emoticon (gift) codes "#&lt;NNN&gt;#" to placeholders, then links.
  CString ReplaceEmotionCodes(const CString& text);
  CString ReplaceGiftCodes(const CString& text);
  // Web addresses starting with `token` ("http://" or "www") become links.
  static CString LinkUrls(const CString& text, const CString& token);

  // ROOTDIR + "face\Emotion" and ROOTDIR + "face\Gift"; "" without a root.
  CString EmotionFolder() const;
  CString GiftFolder() const;

 private:
  CString Body(const ChatTextFormat& msg);
  // The media/picture part of a message whose content starts with "<":
  // markup of our own plus the text that follows it, or a refusal as text.
  void CheckTag(const ChatTextFormat& msg, const std::string& content, std::string& markup,
                std::string& after);
  bool OwnPictureFile(const ChatTextFormat& msg, const std::string& path) const;
  CString TextPiece(const std::string& text);
  CString ReplaceCodes(const CString& text, const CString& folder, const char* stem);
  static CString NamesPart(const ChatTextFormat& msg, const CString& senderLink,
                           const CString& receiverLink, const CString& time);

  DWORD m_ownUin;
  CString m_rootDir;
  std::vector<CString>& m_pictureSources;
  RoomSettingsRecord m_settings;
};

}  // namespace IMPTPChat
