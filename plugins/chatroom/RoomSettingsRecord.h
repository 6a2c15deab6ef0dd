// One room's settings as the plug-in keeps them, per room and per user: the
// room's text font, what media to show or block, how room messages arrive,
// the send key, the last broadcast style and the last gift choice. In memory
// a plain value (the plug-in object's map holds them by room id); on disk the
// 360-byte record of the user's "RoomSet.db", little-endian, written and read
// field by field. Any thread may use a value; the map is the UI thread's.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/ui/RichEditConst.h"
#include "platform/wintypes.h"

class CArchive;

namespace IMPTPChat {

struct RoomSettingsRecord {
  static constexpr size_t kSize = 360;
  static constexpr size_t kFontSize = 60;
  static constexpr size_t kPathSize = 260;
  // Offsets the plug-in object reads in a stored record.
  static constexpr size_t kRoomIdOffset = 328;
  static constexpr size_t kSharedOptionOffset = 332;

  CHARFORMAT font{};              // 0: the room's text font
  BYTE useStillPicture = 0;       // 60: send a still picture instead of the camera
  BYTE ownFace = 0;               // 61: own stock face when the record was made
  char stillPicturePath[kPathSize] = {};  // 62: that picture, NUL-terminated
  BYTE showCameraVideo = 0;       // 322: on a video chat show the camera (1) or the picture (0)
  BYTE blockPublicMedia = 0;      // 323: no pictures and media in the public chat
  BYTE blockPrivateMedia = 0;     // 324: no pictures and media in private chat
  BYTE reserved325[3] = {};
  DWORD roomId = 0;               // 328
  BYTE sharedOption = 0;          // 332: the option byte all rooms share
  BYTE msgMode = 0;               // 333: 0 all, 1 to me, 2 none, 3 to me and to everyone
  BYTE reserved334[2] = {};
  DWORD sendKey = 0;              // 336: 1 Enter sends, 0 Ctrl+Enter sends
  DWORD mediaNotice = 0;          // 340: media message notice flag
  DWORD broadcastFontSize = 0;    // 344: 9 to 14, 0 none chosen
  DWORD broadcastColour = 0;      // 348
  DWORD giftChoice = 0;           // 352: tens the gift page, units the gift on it
  DWORD giftCount = 0;            // 356

  // The record of a room that has none yet: the stock font, the own face,
  // camera video on, media blocked in both chats, notices on.
  static RoomSettingsRecord MakeNew(DWORD room, BYTE face);
  // The font every new record starts with.
  static CHARFORMAT DefaultFont();

  // Appends the 360 bytes of the record to `ar`.
  void Store(CArchive& ar) const;
  // Reads the record from exactly 360 bytes at `bytes`.
  static RoomSettingsRecord Load(const BYTE* bytes);
  std::vector<BYTE> ToBytes() const;
};

// The 60 stored bytes of a character format (the two bytes after the face
// name are written as zero).
void StoreCharFormat(CArchive& ar, const CHARFORMAT& cf);
void LoadCharFormat(CArchive& ar, CHARFORMAT& cf);

}  // namespace IMPTPChat
