/*
 * Answers the plug-ins' requests by working directly on the objects it is handed: the link, the
 * option record, the gift lists and the settings. Data about people travels through IMContact.
 * FillOwnInfo and FillContactRecord copy records out through the shared FillProfile, and
 * UpdateOwnInfo copies a changed profile back in before sending and storing it. Requests that name
 * something unknown are refused before anything is changed, mostly with a false or empty answer.
 * The remaining functions build or check small texts such as web addresses, invitations and room
 * calls.
 */
#include "client/mainwnd/HostServices.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "client/core/AppImageLists.h"
#include "client/core/GiftList.h"
#include "client/core/NuqLink.h"
#include "client/core/SysConfig.h"
#include "client/core/UserDB.h"
#include "include/hostadd/IMContact.h"
#include "platform/core/GbkText.h"
#include "platform/sys/Path.h"
#include "client/core/WebHost.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/Shell.h"
#include "platform/xml/Markup.h"

namespace hostsvc {

namespace {

// The small faces' background, keyed out when they are drawn.
constexpr COLORREF kFaceTransparent = 0xF7E8D7;
constexpr int kSmallFaceSize = 16;

// Only `text` is folded, so `prefix` must be given in lower case. The cast to unsigned char is
// needed because tolower is undefined for negative values, which bytes above 0x7F would be where
// char is signed.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// The profile fields the own user and a contact share, in profile order.
void FillProfile(const ContactInfo& info, IMContact* out) {
  // UpdateOwnInfo reads these same slots back in the opposite direction. A slot changed here must
  // be changed there too, or a profile would come back with its fields swapped.
  out->nickname = info.nickname;
  out->face = info.face;
  out->profileByte2 = info.age;
  out->profileByte3 = info.gender;
  out->profileTexts[0] = info.country;
  out->profileTexts[1] = info.province;
  out->profileTexts[2] = info.city;
  out->profileTexts[3] = info.email;
  out->profileTexts[4] = info.address;
  out->profileTexts[5] = info.zipCode;
  out->profileTexts[6] = info.phone;
  out->profileText8 = info.realName;
  out->profileByte4 = static_cast<BYTE>(info.bloodType);
  out->furtherTexts[0] = info.school;
  out->furtherTexts[1] = info.occupation;
  out->furtherTexts[2] = info.homepage;
  out->furtherTexts[3] = info.description;
}

}  // namespace

DWORD PluginOptionMask(BYTE bit) {
  if (bit >= kOptionBitCount) return 0;
  // For example, bit 5 gives 0x20, while bit 6 gives 0x1000 instead of 0x40.
  if (bit == kPluginEnterSendsBit) return OF_ENTER_SENDS;
  return 1u << bit;
}

bool SetPluginOption(NuqOption& options, BYTE bit, bool on) {
  // A mask of 0 is how PluginOptionMask reports an unknown bit, so it is tested before the flags
  // are touched or the record is stored.
  const DWORD mask = PluginOptionMask(bit);
  if (mask == 0) return false;
  if (on) {
    options.flags |= mask;
  } else {
    options.flags &= ~mask;
  }
  SaveOptionRecord(options);
  return true;
}

bool GetPluginOption(const NuqOption& options, BYTE bit, bool* on) {
  const DWORD mask = PluginOptionMask(bit);
  if (mask == 0 || on == nullptr) return false;
  *on = (options.flags & mask) != 0;
  return true;
}

ULONGLONG AdjustBalance(ULONGLONG balance, ULONGLONG amount, bool add) {
  if (add) return balance + amount;
  // The comparison comes first because the type is unsigned: 5 less 8 would wrap round to a huge
  // balance instead of stopping at 0.
  return amount > balance ? 0 : balance - amount;
}

bool GetConfigString(std::string_view key, const std::string& dataRoot, std::string* value) {
  if (key != "ROOTDIR" || value == nullptr) return false;
  std::string root = dataRoot;
  // The empty test must come before back(), which is undefined on an empty string. "C:\app"
  // becomes "C:\app\", a root that already ends in either kind of slash stays as it is, and an
  // empty one becomes "\".
  if (root.empty() || (root.back() != '\\' && root.back() != '/')) root += '\\';
  *value = root;
  return true;
}

bool GetConfigInt(SysConfig& config, std::string_view key, int* value) {
  // The device library asks from its own threads while a plug-in may ask on
  // the UI thread; each reload rewrites the settings' members.
  static std::mutex readLock;
  if (value == nullptr) return false;
  // The lock is held for the whole reload and read, so no caller of this function sees the
  // settings while another one is rewriting them.
  std::lock_guard<std::mutex> lock(readLock);
  return config.ReadDeviceOption(key, value);
}

std::string HandleText(HWND hwnd) {
  // A handle carries the process above its low 32 bits: all of it is printed,
  // at least eight digits as before.
  char text[24];
  // The 8 is a minimum width: 0x1A2B prints as "00001A2B", and a larger handle prints up to 16
  // digits, which fit the buffer with their terminator.
  std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
  return text;
}

CImageList* GiftImageList(CAppImageLists& lists, int giftClass) { return lists.GetGiftImageList(giftClass); }

std::string GiftName(const CGiftList& gifts, int code) {
  // Taken as unsigned, a negative code becomes a very large number and falls to the default case,
  // so it can't produce a negative index.
  const unsigned value = static_cast<unsigned>(code);
  const std::vector<std::string>* names = nullptr;
  switch (value / 10) {
    case 0:
      names = &gifts.m_firstGiftNames;
      break;
    case 1:
      names = &gifts.m_secondGiftNames;
      break;
    case 2:
      names = &gifts.m_thirdGiftNames;
      break;
    default:
      return std::string();
  }
  // Code 13 is class 1, entry 3: the fourth name of the second list. A list may hold fewer than
  // ten names, hence the size check on the next line.
  const size_t entry = value % 10;
  return entry < names->size() ? (*names)[entry] : std::string();
}

std::string ServiceHost() { return ServiceWebHost(); }

std::string PictureHost() {
  char host[256] = {0};
  GetPrivateProfileString("Upload", "Host", "", host, sizeof host, "\\config\\sys.cfg");
  return host;
}

bool OpenWebAddress(const std::string& address) {
  // Plug-ins hand over addresses from room documents and other users; only a
  // web address may reach the desktop's opener, never a file or a program.
  if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://")) return false;
  const HINSTANCE result = ShellExecute(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
  // ShellExecute reports success with a value above 32; values up to 32 are error codes, not real
  // handles.
  return reinterpret_cast<intptr_t>(result) > 32;
}

std::string UserWebPageAddress(const std::string& loginPage, DWORD uin, const std::string& sessionKey, int target) {
  CString address;
  address.Format("%s?uin=%lu&sessionkey=%s", loginPage.c_str(), static_cast<unsigned long>(uin), sessionKey.c_str());
  // Any target other than 1 or 2 leaves the address without a target part.
  if (target == 1) {
    address += "&target=";
    address += "room";
  } else if (target == 2) {
    address += "&target=";
    address += "change";
  }
  return address.str();
}

// An unknown type is not refused but goes out as a room invitation: 17 stays 17, while 3 becomes
// 15.
BYTE InvitationType(int type) { return type == kGameInvitationType ? kGameInvitationType : kRoomInvitationType; }

std::string InvitationText(const std::string& line1, const std::string& line2, const std::string& line3) {
  return line1 + "\n" + line2 + "\n" + line3;
}

WORD SendInvitation(NuqLink& link, int type, const std::string& line1, const std::string& line2,
                    const std::string& line3, const std::vector<DWORD>& receivers) {
  NuqMsg msg;
  msg.type = InvitationType(type);
  msg.direction = MSG_DIR_SENT;
  // The addressees travel in `receivers`, so the message itself names no single peer.
  msg.peer = 0;
  msg.time = static_cast<DWORD>(std::time(nullptr));
  msg.text = InvitationText(line1, line2, line3);
  return link.sendMessage(&msg, receivers);
}

void FillOwnInfo(NuqLink& link, BYTE video, BYTE audio, IMContact* out) {
  if (out == nullptr) return;
  const NuqUser& me = link.ownUser;
  out->number = me.uin;
  FillProfile(me, out);
  // Only the own user's record carries the digest; FillContactRecord sets none, and UpdateOwnInfo
  // doesn't take it back.
  out->passwordDigest = me.passwordDigest;
  out->status = me.status;
  // For the own user, address and port come from the login reply, where a contact's record uses
  // the contact's own ip and port.
  out->address = link.loginReplyValue;
  out->port = link.loginReplyWord;
  // Without a session there is no local address to ask for, so 0 is given.
  out->furtherPresence = link.session != nullptr ? link.session->getLocalIp() : 0;
  out->videoDevice = video;
  out->audioDevice = audio;
  out->memberLevel = link.memberLevel;
  out->setValid(true);
}

bool FillContactInfo(NuqLink& link, DWORD uin, IMContact* out) {
  if (out == nullptr) return false;
  NuqContact* contact = link.findContact(uin, 0xFFFFFFFF);
  // Tested before `out` is written, so a caller's record survives a failed lookup.
  if (contact == nullptr) return false;
  FillContactRecord(*contact, out);
  return true;
}

// Used both by FillContactInfo and by SessionSnapshot::Refresh, so the UI thread and the other
// threads get records filled by the same rules.
void FillContactRecord(const NuqContact& contact, IMContact* out) {
  out->number = contact.uin;
  FillProfile(contact, out);
  out->status = contact.status;
  out->presence = contact.listKind;
  out->address = contact.ip;
  out->port = contact.port;
  out->furtherPresence = contact.onlineValue;
  out->videoDevice = contact.onlineFlag1;
  out->audioDevice = contact.onlineFlag2;
  out->memberLevel = contact.memberLevel;
  out->setValid(true);
}

bool UpdateOwnInfo(NuqLink& link, const IMContact& in) {
  NuqUser& me = link.ownUser;
  // This guard stands before the first assignment, so a record naming somebody else changes
  // nothing.
  if (in.number != me.uin) return false;
  me.nickname = in.nickname;
  // Faces run from 0 to 83. A face of 84 would, through FaceImageIndex, land on the first picture
  // of the next status row, so 84 and above become 83.
  me.face = std::min<BYTE>(in.face, kLastFace);
  me.age = in.profileByte2;
  me.gender = in.profileByte3;
  me.country = in.profileTexts[0];
  me.province = in.profileTexts[1];
  me.city = in.profileTexts[2];
  me.email = in.profileTexts[3];
  me.address = in.profileTexts[4];
  me.zipCode = in.profileTexts[5];
  me.phone = in.profileTexts[6];
  me.realName = in.profileText8;
  me.bloodType = in.profileByte4;
  me.school = in.furtherTexts[0];
  me.occupation = in.furtherTexts[1];
  me.homepage = in.furtherTexts[2];
  me.description = in.furtherTexts[3];
  // Without a session the change is still kept in the own user and stored, but nothing is sent.
  if (link.session != nullptr) link.session->updateMyInfo(me, false);
  SaveMyInfoRecord(me);
  return true;
}

bool FillFaceImageList(CImageList* list) {
  if (list == nullptr || list->GetSafeHandle() == nullptr) return false;
  // The files are numbered from 1 and the list from 0, so with no file left out
  // "\face\small\1-1.bmp" becomes image 0 and 84 becomes image 83.
  for (int face = 1; face <= kFacesPerRow; ++face) {
    char winPath[64];
    std::snprintf(winPath, sizeof winPath, "\\face\\small\\%d-1.bmp", face);
    // A given picture: under the data root first, then beside the program.
    std::string native, gbk;
    if (!plat::NativePath(winPath, native) || !plat::Utf8ToGbk(native, gbk)) continue;
    CBitmap picture;
    if (!picture.LoadFromFile(gbk.c_str())) continue;
    const QImage& image = static_cast<HBITMAP>(picture.GetSafeHandle())->image;
    CBitmap small;
    // scaled() ignores the aspect ratio by default, so a picture of any shape comes out at exactly
    // 16 x 16.
    small.Attach(plat::ui::BitmapFromImage(image.scaled(kSmallFaceSize, kSmallFaceSize)));
    list->Add(&small, kFaceTransparent);
  }
  return true;
}

bool RoomCallOf(const std::string& text, DWORD* roomId) {
  CMarkup xml;
  if (!xml.SetDoc(text) || !xml.FindElem("CMDID")) return false;
  if (xml.GetAttrib("VENDER") != "IMPTPCHAT") return false;
  // FindChildElem searches onward from the current child. Going back to the start before each
  // search lets TYPE and ROOMID stand in either order.
  xml.ResetChildPos();
  if (!xml.FindChildElem("TYPE") || xml.GetChildData() != "CALL") return false;
  xml.ResetChildPos();
  if (!xml.FindChildElem("ROOMID")) return false;
  const std::string id = xml.GetChildData();
  // With one to ten digits and nothing else, stoull below can neither throw nor overflow. Ten
  // digits can still exceed a DWORD: 4294967295 passes the next check, 4294967296 does not.
  if (id.empty() || id.size() > 10 || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const unsigned long long value = std::stoull(id);
  if (value > 0xFFFFFFFFull) return false;
  // A null `roomId` is allowed, for a caller that only wants to know whether the text is a room
  // call.
  if (roomId != nullptr) *roomId = static_cast<DWORD>(value);
  return true;
}

std::string CloseCallWindowDocument() {
  return "<?xml version=\"1.0\"?>\r\n<CMDID><CommandType>CLOSEAVSINGLEWND</CommandType></CMDID>";
}

}  // namespace hostsvc
