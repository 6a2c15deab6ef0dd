// The working parts of the host services the main window offers its
// plug-ins, written over the objects they read (the link, the application's
// lists and settings, the desktop's opener) so that each can be used and
// tried without a main window. The main window's host services call these.
//
// UI thread only unless a function says otherwise; nothing here keeps state
// beyond what it is handed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "client/core/NuqOption.h"
#include "platform/wintypes.h"

class CAppImageLists;
class CGiftList;
class CImageList;
class CWnd;
class IMContact;
class NuqContact;
class NuqLink;
class SysConfig;

// The option switch behind the plug-ins' "Enter sends" bit: their bit 6 is
// kept here, because bit 6 of the option record means "online contacts only".
constexpr DWORD OF_ENTER_SENDS = 1u << 12;

// A room server detection asked for by a plug-in, posted to the main window
// with WM_IM_DETECTROOMSERVER (lParam); the handler frees it.
struct RoomServerRequest {
  DWORD roomId = 0;
  int roomType = 0;
  DWORD unused = 0;
  CWnd* requester = nullptr;
};

namespace hostsvc {

// The plug-ins' option bits, 0 to 18.
constexpr BYTE kOptionBitCount = 19;
constexpr BYTE kPluginEnterSendsBit = 6;

// Invitation message types: a game invitation, and a room invitation for any
// other type asked for.
constexpr BYTE kGameInvitationType = 17;
constexpr BYTE kRoomInvitationType = 15;

// What the host answers for the size its plug-ins lay their windows out with.
constexpr int kAppSizeValue = 17;

// The face image lists hold three status rows of 84 faces, then the group icons.
constexpr int kFacesPerRow = 84;
constexpr int kLastFace = 83;
inline int FaceImageIndex(int face, int state) { return face + state * kFacesPerRow; }
inline int GroupImageIndex(int kind) { return kind + 3 * kFacesPerRow; }

// The option record's switch for the plug-ins' bit `bit`: bit 6 is
// OF_ENTER_SENDS, every other bit below 19 itself; 0 for 19 and above.
DWORD PluginOptionMask(BYTE bit);
// Sets or clears the plug-ins' option bit in `options` and stores the record at
// once. False, with nothing changed or stored, for a bit of 19 or more.
bool SetPluginOption(NuqOption& options, BYTE bit, bool on);
// The plug-ins' option bit into *on; false, *on untouched, for 19 or more.
bool GetPluginOption(const NuqOption& options, BYTE bit, bool* on);

// A balance after adding or taking away `amount`; taking away more than there
// is leaves 0.
ULONGLONG AdjustBalance(ULONGLONG balance, ULONGLONG amount, bool add);

// "ROOTDIR" (exactly) gives `dataRoot` ending with a separator; any other key
// answers false and leaves *value.
bool GetConfigString(std::string_view key, const std::string& dataRoot, std::string* value);
// One of the ten device and video settings, read from the settings file again
// first; false and *value untouched for any other key. Any thread: callers of
// this function are kept apart from each other.
bool GetConfigInt(SysConfig& config, std::string_view key, int* value);

// A window handle as upper-case hexadecimal digits: the whole number, at least
// eight digits.
std::string HandleText(HWND hwnd);

// The gift pictures of a gift class: 1 the first, 2 the second, any other
// value the third.
CImageList* GiftImageList(CAppImageLists& lists, int giftClass);
// The name of gift `code` (class = code / 10, entry = code % 10, the code taken
// as unsigned); "" for a code past the third class or an entry the class does
// not have.
std::string GiftName(const CGiftList& gifts, int code);

// The service's web host (member pages, picture uploads): the "Host" of the
// "[Web]" section of "\config\sys.cfg", "127.0.0.1" when it names none.
std::string ServiceHost();
// The picture host that plug-ins' pictures are uploaded to, "host:port": the
// "Host" of the "[Upload]" section of "\config\sys.cfg". Empty when it names
// none, which the upload refuses; the deployment decides where pictures go,
// so there is no built-in address.
std::string PictureHost();

// Opens a web address with the desktop's opener, maximised. Only http:// and
// https:// addresses are opened; anything else (a path, a file: address, an
// option-like text) opens nothing and answers false.
bool OpenWebAddress(const std::string& address);
// The member web page of the signed-in user: `loginPage` + "?uin=..&sessionkey=..",
// with "&target=room" for target 1 and "&target=change" for target 2.
std::string UserWebPageAddress(const std::string& loginPage, DWORD uin, const std::string& sessionKey, int target);

// Invitation messages: the type sent for the type asked for, and the text of
// three lines joined by a line feed.
BYTE InvitationType(int type);
std::string InvitationText(const std::string& line1, const std::string& line2, const std::string& line3);
// Sends an invitation (uin 0, direction 0, the current time) to `receivers`
// through the link; the sequence number, 0 when nothing was sent.
WORD SendInvitation(NuqLink& link, int type, const std::string& line1, const std::string& line2,
                    const std::string& line3, const std::vector<DWORD>& receivers);

// The own user into `out`, marked valid; `video` and `audio` say whether the
// machine has capture devices.
void FillOwnInfo(NuqLink& link, BYTE video, BYTE audio, IMContact* out);
// A contact of the link into `out`, marked valid; false and `out` untouched
// when `uin` is not a contact.
bool FillContactInfo(NuqLink& link, DWORD uin, IMContact* out);
void FillContactRecord(const NuqContact& contact, IMContact* out);
// Takes the profile of `in` into the own user when it names the own user (the
// face clamped to the last face, the password digest never taken), sends it
// to the server and stores it; false when it names anybody else.
bool UpdateOwnInfo(NuqLink& link, const IMContact& in);

// Fills `list` with the 84 small faces "\face\small\<n>-1.bmp", each made
// 16 x 16 with the faces' transparent colour; a face whose file cannot be
// read is left out (the later ones move up). False for a missing list.
bool FillFaceImageList(CImageList* list);

// The room id of a kept room call that is to be replayed: a CMDID document
// from "IMPTPCHAT" whose TYPE is "CALL", with a decimal ROOMID; false for
// anything else.
bool RoomCallOf(const std::string& text, DWORD* roomId);

// The document that tells the call plug-in its call window is gone.
std::string CloseCallWindowDocument();

}  // namespace hostsvc
