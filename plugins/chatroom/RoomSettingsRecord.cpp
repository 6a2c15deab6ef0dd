/*
 * Converts a room's settings between the struct and a fixed run of bytes, and builds the defaults
 * for a room without any. Store and Load walk the fields in the same order, and the bytes carry no
 * field names, so a change to one must be made in the other. The font goes through its own pair of
 * functions, which keep the same rule.
 */
#include "plugins/chatroom/RoomSettingsRecord.h"

#include <cstring>

#include "platform/ui/Archive.h"

namespace IMPTPChat {

namespace {

// "宋体", the stock Chinese serif face.
constexpr char kDefaultFace[] = "宋体";
constexpr DWORD kDefaultMask = 0xF800003F;
// In twips, 20 to the point: 240 is 12 points.
constexpr LONG kDefaultHeight = 240;
constexpr COLORREF kDefaultColour = 0x86;
constexpr BYTE kDefaultPitchAndFamily = 0xFA;

}  // namespace

CHARFORMAT RoomSettingsRecord::DefaultFont() {
  CHARFORMAT cf;
  std::memset(static_cast<void*>(&cf), 0, sizeof cf);
  cf.cbSize = static_cast<UINT>(kFontSize);
  cf.dwMask = kDefaultMask;
  cf.yHeight = kDefaultHeight;
  cf.crTextColor = kDefaultColour;
  cf.bPitchAndFamily = kDefaultPitchAndFamily;
  // sizeof counts the terminating zero, so the name is copied complete.
  std::memcpy(cf.szFaceName, kDefaultFace, sizeof kDefaultFace);
  return cf;
}

RoomSettingsRecord RoomSettingsRecord::MakeNew(DWORD room, BYTE face) {
  RoomSettingsRecord r;
  r.font = DefaultFont();
  r.ownFace = face;
  r.showCameraVideo = 1;
  r.blockPublicMedia = 1;
  r.blockPrivateMedia = 1;
  r.roomId = room;
  r.mediaNotice = 1;
  return r;
}

void StoreCharFormat(CArchive& ar, const CHARFORMAT& cf) {
  ar << static_cast<DWORD>(cf.cbSize) << cf.dwMask << cf.dwEffects << cf.yHeight << cf.yOffset
     << static_cast<DWORD>(cf.crTextColor) << cf.bCharSet << cf.bPitchAndFamily;
  ar.Write(cf.szFaceName, sizeof cf.szFaceName);
  // Six 4-byte fields, two single bytes and the 32-byte face name make 58; these two zero bytes
  // fill up to 60, the size of the Windows structure.
  ar << static_cast<WORD>(0);
}

void LoadCharFormat(CArchive& ar, CHARFORMAT& cf) {
  std::memset(static_cast<void*>(&cf), 0, sizeof cf);
  DWORD size = 0;
  DWORD colour = 0;
  WORD padding = 0;
  ar >> size >> cf.dwMask >> cf.dwEffects >> cf.yHeight >> cf.yOffset >> colour >> cf.bCharSet >>
      cf.bPitchAndFamily;
  cf.cbSize = size;
  cf.crTextColor = colour;
  ar.Read(cf.szFaceName, sizeof cf.szFaceName);
  ar >> padding;
}

void RoomSettingsRecord::Store(CArchive& ar) const {
  StoreCharFormat(ar, font);
  ar << useStillPicture << ownFace;
  ar.Write(stillPicturePath, sizeof stillPicturePath);
  ar << showCameraVideo << blockPublicMedia << blockPrivateMedia;
  // The reserved bytes are written as they were loaded, so a load followed by a store keeps them.
  ar.Write(reserved325, sizeof reserved325);
  ar << roomId << sharedOption << msgMode;
  ar.Write(reserved334, sizeof reserved334);
  ar << sendKey << mediaNotice << broadcastFontSize << broadcastColour << giftChoice << giftCount;
}

RoomSettingsRecord RoomSettingsRecord::Load(const BYTE* bytes) {
  // `bytes` must point to at least kSize bytes; a shorter record has to be padded by the caller
  // first.
  CMemFile file(bytes, static_cast<UINT>(kSize));
  CArchive ar(&file, CArchive::load);
  RoomSettingsRecord r;
  LoadCharFormat(ar, r.font);
  ar >> r.useStillPicture >> r.ownFace;
  ar.Read(r.stillPicturePath, sizeof r.stillPicturePath);
  ar >> r.showCameraVideo >> r.blockPublicMedia >> r.blockPrivateMedia;
  ar.Read(r.reserved325, sizeof r.reserved325);
  ar >> r.roomId >> r.sharedOption >> r.msgMode;
  ar.Read(r.reserved334, sizeof r.reserved334);
  ar >> r.sendKey >> r.mediaNotice >> r.broadcastFontSize >> r.broadcastColour >> r.giftChoice >>
      r.giftCount;
  return r;
}

std::vector<BYTE> RoomSettingsRecord::ToBytes() const {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  Store(ar);
  return file.Bytes();
}

}  // namespace IMPTPChat
