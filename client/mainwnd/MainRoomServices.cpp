// The host services (IMBase) the main window offers its plug-ins and the
// suite's libraries, in slot order. The working parts live in HostServices
// and UserStores; this file ties them to the main window's own objects.
#include <arpa/inet.h>

#include <algorithm>
#include <ctime>

#include "client/app/TalvoApp.h"
#include "client/chatui/MsgDlg.h"
#include "client/chatui/SendMsgDlg.h"
#include "client/core/ImageUpload.h"
#include "client/core/UpdateCheck.h"
#include "client/dialogs/ClientTemplates.h"
#include "client/mainwnd/HostRoomMessage.h"
#include "client/mainwnd/HostServices.h"
#include "client/mainwnd/MainRoomEx.h"
#include "client/mainwnd/UserStores.h"
#include "client/mainwnd/WebDocReaders.h"
#include "include/hostadd/HostAddin.h"
#include "libs/avatars/CustomFace.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "libs/uicontrols/IMLogoRes.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/xml/Markup.h"

namespace {

// The account folder's pictures of custom faces.
constexpr const char* kAvatarFolder = "visagio\\";
// The web login page's path on the service's web host.
constexpr const char* kWebLoginPath = "/main/login.aspx";
// The link's window type of the personal settings dialog.
constexpr DWORD WINDOW_PERSONAL_SETTINGS = 3;

}  // namespace

// ---------------------------------------------------------------- plug-in windows (1, 2)

HWND CMainRoomEx::FindPluginWindow(std::string className, DWORD id) {
  // Id 0 matches any window of the class, and the first one in the list wins. With ids 5 and 9
  // listed for a class, 0 finds 5 and 9 finds 9.
  for (const PluginWindowEntry& entry : IMBase::GetPluginWindowList()) {
    if (entry.name == className && (id == 0 || entry.id == id)) return entry.hwnd;
  }
  return nullptr;
}

void CMainRoomEx::CloseAllPluginWindows() {
  // A copy of every listed window, however many: each takes itself off the
  // list while it closes.
  for (const PluginWindowEntry& entry : IMBase::GetPluginWindowList()) {
    if (entry.hwnd != nullptr) ::SendMessage(entry.hwnd, WM_CLOSE, 0, 0);
  }
}

// ---------------------------------------------------------------- settings and faces (3-11)

bool CMainRoomEx::GetConfigString(std::string key, std::string* value) {
  // A text setting can be read before the application object exists, from the platform's own data
  // root. GetConfigInt has no such fallback and answers false then.
  CTalvoApp* app = GetTalvoApp();
  return hostsvc::GetConfigString(key, app ? app->m_strDataRoot : plat::DataRoot(), value);
}

bool CMainRoomEx::GetConfigInt(std::string key, int* value) {
  CTalvoApp* app = GetTalvoApp();
  return app != nullptr && hostsvc::GetConfigInt(app->m_sysConfig, key, value);
}

int CMainRoomEx::GetGroupImageIndex(int kind) { return hostsvc::GroupImageIndex(kind); }

int CMainRoomEx::GetFaceImageIndex(int face, int state) { return hostsvc::FaceImageIndex(face, state); }

HICON CMainRoomEx::GetContactFaceIcon(DWORD uin, int face, int state) {
  CCustomFace* custom = FindContactItem(uin);
  // The flag on the contact says only that it has a custom face; the icon itself may still be
  // null, and then the stock icon for `face` and `state` is used.
  if (custom != nullptr && custom->IsCustomVisagio()) {
    // A custom face whose pictures are not here (yet) shows the stock one.
    if (HICON icon = custom->GetCustomIcon(true, state)) return icon;
  }
  return GetFaceIcon(face, state);
}

HICON CMainRoomEx::GetFaceIcon(int face, int state) {
  CTalvoApp* app = GetTalvoApp();
  return app ? app->GetFaceImage(hostsvc::FaceImageIndex(face, state)) : nullptr;
}

bool CMainRoomEx::FillFaceImageList(CImageList* list) { return hostsvc::FillFaceImageList(list); }

HBITMAP CMainRoomEx::GetContactFaceBitmap(DWORD uin, bool large, int state) {
  CCustomFace* face = FindContactItem(uin);
  // There is no stock picture to fall back on here, unlike in GetContactFaceIcon: the caller gets
  // null for an unknown contact, a stock face or a custom face whose picture is not there, and
  // must be ready for it.
  if (face == nullptr || !face->IsCustomVisagio() || !face->IsVisagioExist()) return nullptr;
  return face->GetCustomBitmap(large, state);
}

CCustomFace* CMainRoomEx::FindContactItem(DWORD uin) {
  int folder = 0, index = 0;
  return m_ContactList.FindContactFace(uin, folder, index);
}

// ---------------------------------------------------------------- contacts and the session (12-18)

void CMainRoomEx::OpenChatWindow(DWORD uin) {
  NuqContact* contact = findContact(uin, 0xFFFFFFFF);
  if (contact == nullptr) return;
  // OpenSelectedMessages takes no argument and works on the selected contact, so the selection has
  // to be set first. The call therefore also changes the main window's selection.
  m_pSelectedContact = contact;
  OpenSelectedMessages();
}

WORD CMainRoomEx::SendTextMessage(BYTE type, DWORD uin, const char* text) {
  // Copied before the thread is tested: the posted call runs later, when the caller's buffer may
  // be gone. Null is sent as an empty text.
  std::string copy = text != nullptr ? text : "";
  if (!hostsvc::OnUiThread()) {
    // The channel library sends while it holds a channel lock: the send is
    // handed over, never waited for. The window is looked up when it runs.
    hostsvc::PostToUiThread([type, uin, copy] {
      if (g_pMainRoom != nullptr) g_pMainRoom->SendTextMessage(type, uin, copy.c_str());
    });
    // 0 says that there is no result yet, not that the send failed: off the UI thread the caller
    // never learns the outcome. Without a session the answer is 0 as well.
    return 0;
  }
  if (session == nullptr) return 0;
  NuqMsg msg;
  msg.type = type;
  msg.direction = MSG_DIR_SENT;
  msg.peer = uin;
  msg.time = static_cast<DWORD>(std::time(nullptr));
  msg.text = copy;
  return sendMessage(&msg, {uin});
}

const char* CMainRoomEx::GetServerAddress() {
  // Other threads read the snapshot, since the session may be touched on the UI thread only. On
  // the UI thread the text is kept in a member so that the returned pointer outlives the call; the
  // next call there overwrites it, so a caller that keeps the address needs its own copy.
  if (!hostsvc::OnUiThread()) return m_SessionSnapshot.ServerAddress();
  m_strServerAddress = session != nullptr ? session->getServerAddress() : std::string();
  return m_strServerAddress.c_str();
}

WORD CMainRoomEx::GetLoginInfoWord() {
  if (!hostsvc::OnUiThread()) return m_SessionSnapshot.LoginInfoWord();
  return loginReplyWord;
}

void CMainRoomEx::GetContactInfo(DWORD uin, IMContact* out) {
  if (!hostsvc::OnUiThread()) {
    m_SessionSnapshot.ContactInfo(uin, out);
    return;
  }
  // The folder is filled in only when the contact was found. It is the own account's folder
  // whichever contact is asked for, because the pictures of contacts' faces are kept under the
  // user who is logged in.
  if (hostsvc::FillContactInfo(*this, uin, out)) out->avatarFolder = AvatarFolder();
}

void CMainRoomEx::GetUserDir(std::string* out, DWORD uin) {
  CTalvoApp* app = GetTalvoApp();
  // Without an application object `out` keeps what it held, so the caller should start it off with
  // a sensible value.
  if (out != nullptr && app != nullptr) *out = app->MakeUserDir(uin).str();
}

std::string CMainRoomEx::AvatarFolder() {
  CTalvoApp* app = GetTalvoApp();
  // Number 0 means that no account is known yet, and a path built from it would name a folder of
  // nobody.
  if (app == nullptr || ownUser.uin == 0) return std::string();
  return app->m_strDataRoot + std::to_string(ownUser.uin) + "\\" + kAvatarFolder;
}

// Copies the values that GetServerAddress, GetLoginInfoWord and GetContactInfo hand to other
// threads. Those callers see the state of the last refresh, so a change to the session or the
// contacts reaches them only after another call. It reads the live objects and so belongs on the
// UI thread.
void CMainRoomEx::RefreshSessionSnapshot() { m_SessionSnapshot.Refresh(*this); }

// ---------------------------------------------------------------- uploads and the window (19-27)

void CMainRoomEx::UploadImage(DWORD id, CString file, int type) {
  // The id is passed twice because the reply has both a room id and a user number; OnUploadResult
  // picks the one that fits the type. The window handle is where the result is sent.
  StartImageUpload(id, id, type, hostsvc::PictureHost().c_str(), file.GetString(), GetSafeHwnd(), loginReplyText.c_str());
}

// What `id` means depends on `type`: a room for 1 and 2, a contact for 0, and nothing for 16,
// where the upload is the user's own face. Other types are ignored.
void CMainRoomEx::OnUploadImageResult(DWORD id, int code, CString url, int type) {
  const std::string address = url.str();
  switch (type) {
    case 1:
    case 2: {
      // The chat-room plug-in hears it at once, for a room we hold.
      if (findRoomRecord(id) == nullptr) return;
      HostRoomMessage doc = RoomXml::SendScreenResult(id, static_cast<DWORD>(code), address);
      SendHostRoomMessage(m_hWnd, doc);
      return;
    }
    case 0:
      // The message window of that contact, when one is open.
      if (id == 0) return;
      // findWindow may return null or a window of another class; the cast gives null for both, so
      // a result that comes after the window was closed is dropped.
      if (auto* window = dynamic_cast<CSendMsgDlg*>(findWindow(0, id, 0))) window->OnPictureUploaded(code, address);
      return;
    case 16: {
      // The personal settings dialog takes its own face's result when it is
      // open; otherwise a successful upload moves the custom face on a
      // version and tells the server.
      if (NuqWindow* dialog = findWindow(WINDOW_PERSONAL_SETTINGS, 0, 0)) {
        if (m_Openers.faceUploaded) m_Openers.faceUploaded(dialog, code, address);
        return;
      }
      if (code != 0) return;
      // Bit 0 marks a custom face and the bits above it count its versions. The bit is masked off,
      // 2 is added to move the count by one, and the bit is set again: 4 becomes 7, and so does 5.
      // From 0xFFFF the sum leaves the 16 bits and the result is 1.
      ownUser.faceFlags = static_cast<WORD>(((ownUser.faceFlags & 0xFFFE) + 2) | 1);
      // The copy is taken before serverFaceFlags changes, so the record sent to the server holds
      // the new faceFlags beside the previous serverFaceFlags.
      NuqUser copy = ownUser;
      ownUser.serverFaceFlags = copy.faceFlags;
      PostMessage(WM_IM_REFRESHOWNER, 0, 1);
      if (session) session->updateMyInfo(copy, false);
      return;
    }
    default:
      return;
  }
}

LRESULT CMainRoomEx::OnUploadResult(WPARAM, LPARAM lParam) {
  // The worker waits in SendMessage and keeps its text until we return.
  const char* text = reinterpret_cast<const char*>(lParam);
  // Null or unreadable text is answered with 0 like a handled one, so the waiting worker is
  // released in every case.
  if (text == nullptr) return 0;
  UploadReply reply;
  if (!ReadUploadReply(text, &reply)) return 0;
  // The reply's room id counts for room pictures and its user number for message pictures and the
  // own face. Other types are dropped here.
  if (reply.type == 1 || reply.type == 2) {
    OnUploadImageResult(reply.roomId, reply.code, reply.imageUrl.c_str(), reply.type);
  } else if (reply.type == 0 || reply.type == 16) {
    OnUploadImageResult(reply.uin, reply.code, reply.imageUrl.c_str(), reply.type);
  }
  return 0;
}

HWND CMainRoomEx::GetMainWnd() { return GetSafeHwnd(); }

CString CMainRoomEx::GetMainWndHandleText() {
  CWnd* frame = AfxGetMainWnd();
  return hostsvc::HandleText(frame != nullptr ? frame->GetSafeHwnd() : nullptr);
}

void CMainRoomEx::GetMainWndRect(RECT* rect) {
  if (rect != nullptr) GetWindowRect(rect);
}

// ---------------------------------------------------------------- contact list (28-32)

int CMainRoomEx::GetGroupCount() { return m_ContactList.GetFolderCount(); }

void CMainRoomEx::GetGroupName(int group, CString* name) {
  // Valid groups run from 0 to the count less one: with 3 folders, 3 is refused. `name` is left as
  // it was for a bad index.
  if (name == nullptr || group < 0 || group >= m_ContactList.GetFolderCount()) return;
  *name = m_ContactList.GetFolderName(group);
}

int CMainRoomEx::GetCurrentGroup() { return m_ContactList.GetSelFolder(); }

int CMainRoomEx::GetGroupContactCount(int group) { return m_ContactList.GetFolderItemCount(group); }

void CMainRoomEx::GetGroupContact(int group, int index, DWORD* uin, DWORD* face, CString* nickname, bool* online) {
  // The list fills local variables first, so that a failed look-up leaves the caller's values
  // untouched. Each output may be null when the caller has no use for it.
  DWORD number = 0;
  int faceIndex = 0;
  std::string name;
  bool isOnline = false;
  if (!m_ContactList.GetItemInfo(group, index, number, faceIndex, name, isOnline)) return;
  if (uin != nullptr) *uin = number;
  if (face != nullptr) *face = static_cast<DWORD>(faceIndex);
  if (nickname != nullptr) *nickname = name;
  if (online != nullptr) *online = isOnline;
}

// ---------------------------------------------------------------- the own user and friends (33-38)

void CMainRoomEx::GetMyInfo(IMContact* out) {
  CTalvoApp* app = GetTalvoApp();
  // The devices are counted by the application object; without it the user is reported as having
  // neither camera nor sound.
  const BYTE video = app != nullptr && app->m_nVideoDevices > 0 ? 1 : 0;
  const BYTE audio = app != nullptr && app->m_nAudioDevices > 0 ? 1 : 0;
  hostsvc::FillOwnInfo(*this, video, audio, out);
  if (out != nullptr) out->avatarFolder = AvatarFolder();
}

void CMainRoomEx::UpdateMyInfo(IMContact* in) {
  if (in != nullptr) hostsvc::UpdateOwnInfo(*this, *in);
}

bool CMainRoomEx::IsLoggedIn() { return ownUser.status != STATUS_OFFLINE; }

bool CMainRoomEx::IsContactOnline(DWORD uin) {
  const NuqContact* contact = findContact(uin, 0xFFFFFFFF);
  return contact != nullptr && contact->status != STATUS_OFFLINE;
}

void CMainRoomEx::AddFriend(DWORD uin, int) {
  // The wizard asks the server for the user, so without a log-in the user gets a message instead
  // of a wizard that could not search.
  if (ownUser.status == STATUS_OFFLINE) {
    MessageBox("无法查找用户，您没有登录到服务器", GetBrandCaption(), MB_OK);
    return;
  }
  if (m_Openers.addFriendWizard) m_Openers.addFriendWizard(uin, this);
}

void CMainRoomEx::ShowPhotoDialog(void*) {
  if (m_Openers.photoDialog) m_Openers.photoDialog();
}

// ---------------------------------------------------------------- rooms (39-41)

void CMainRoomEx::ExitRoom(DWORD roomId) {
  // Only a room the server let us into is left.
  RoomRecord* record = findRoomRecord(roomId);
  if (record == nullptr || record->entered != 1) return;
  // Kept because ForgetExitedRoom needs the type after the record has been deleted.
  // removeRoomRecord only takes the record off the list; clearing and deleting it falls to the
  // caller.
  const WORD roomType = record->roomType;
  if (RoomRecord* removed = removeRoomRecord(roomId)) {
    removed->clear();
    delete removed;
  }
  ForgetExitedRoom(roomId, roomType);
  if (ConnectionManager* connections = ConnectionManager::Instance()) connections->DestroyConnection(roomId);
}

void CMainRoomEx::CloseRoom(DWORD roomId) {
  // Unlike ExitRoom this does not ask whether the server let us in, so it also ends a log-on under
  // way. The connection is destroyed even when the room has no record.
  if (RoomRecord* removed = removeRoomRecord(roomId)) {
    removed->clear();
    delete removed;
  }
  if (ConnectionManager* connections = ConnectionManager::Instance()) connections->DestroyConnection(roomId);
  ForgetClosedRooms();
  // The waiting calls of all rooms go, not just those of `roomId`.
  for (NuqMsg* msg : m_PendingRoomCalls) delete msg;
  m_PendingRoomCalls.clear();
}

void CMainRoomEx::AddFavoriteRoom(DWORD roomId, int roomType, CString name) {
  userstores::AddFavoriteRoom(*this, m_MiniRoomList, roomId, roomType, name.str(),
                              [this](const char* text) { ShowNotice(text); });
}

void CMainRoomEx::ShowNotice(const char* text) {
  // Modeless, owned by no one: the box deletes itself when closed.
  new CMsgDlg(GetBrandCaption(), text, 0, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------- invitations (42-44)

void CMainRoomEx::SendLongTextMessage(const char* line1, const char* line2, int type, std::vector<DWORD>* receivers,
                                      const char* text) {
  // A missing receiver list ends the call, while missing texts are sent as empty ones.
  if (receivers == nullptr) return;
  hostsvc::SendInvitation(*this, type, line1 ? line1 : "", line2 ? line2 : "", text ? text : "", *receivers);
}

void CMainRoomEx::SendLongTextMessage2(HostAddin* plugin, int type, const NuqMsg* fields,
                                       std::vector<DWORD>* receivers) {
  if (plugin == nullptr || fields == nullptr || receivers == nullptr) return;
  // Works on a copy, so the plug-in's own message stays unchanged. Type, time and text are
  // replaced; the remaining fields go out as the plug-in set them.
  NuqMsg msg = *fields;
  msg.type = hostsvc::InvitationType(type);
  msg.time = static_cast<DWORD>(std::time(nullptr));
  // The plug-in's class name and display name are built into the text, so the receiver can tell
  // which plug-in the invitation is for.
  msg.text = hostsvc::InvitationText(plugin->GetPluginClassName(), plugin->GetPluginName(), fields->text);
  sendMessage(&msg, *receivers);
}

void CMainRoomEx::SendLongTextMessage3(HostAddin* plugin, int type, std::vector<DWORD>* receivers, const char* text) {
  if (plugin == nullptr || receivers == nullptr) return;
  hostsvc::SendInvitation(*this, type, plugin->GetPluginClassName(), plugin->GetPluginName(), text ? text : "",
                          *receivers);
}

// ---------------------------------------------------------------- application objects (45-55)

ParterInfo* CMainRoomEx::GetPartnerInfo() { return &partnerInfo; }

int CMainRoomEx::GetAppSizeValue() { return hostsvc::kAppSizeValue; }

CDC* CMainRoomEx::GetAppDC() {
  // Made on first use and then shared by all callers. The window owns it, so callers must not
  // delete it and should restore whatever they select into it. A fresh memory DC holds a one-pixel
  // monochrome bitmap, so a caller that draws selects its own bitmap first.
  if (m_ScreenDC.GetSafeHdc() == nullptr) m_ScreenDC.CreateCompatibleDC(nullptr);
  return &m_ScreenDC;
}

CImageList* CMainRoomEx::GetEmotionImageList() {
  CTalvoApp* app = GetTalvoApp();
  return app ? app->m_imageLists.GetEmotionImageList() : nullptr;
}

CImageList* CMainRoomEx::GetGiftImageList(int giftClass) {
  CTalvoApp* app = GetTalvoApp();
  return app ? hostsvc::GiftImageList(app->m_imageLists, giftClass) : nullptr;
}

CImageList* CMainRoomEx::GetSmallLogoImageList() { return &CIMLogoRes::m_smallImageList; }

CImageList* CMainRoomEx::GetLargeLogoImageList() { return &CIMLogoRes::m_largeImageList; }

void CMainRoomEx::FillListCombo(CComboBox* combo, CString key) {
  CTalvoApp* app = GetTalvoApp();
  // With no application object or no combo the call does nothing, and the combo keeps its entries;
  // the two fillers below do the same.
  if (app != nullptr && combo != nullptr) app->m_dataLists.FillListCombo(combo, key.str());
}

void CMainRoomEx::FillCityCombo(CComboBox* combo, CString province) {
  CTalvoApp* app = GetTalvoApp();
  if (app != nullptr && combo != nullptr) app->m_dataLists.LoadCityList(combo, province.GetString());
}

void CMainRoomEx::FillSubFuncyCombo(CComboBox* combo, CString funcy) {
  CTalvoApp* app = GetTalvoApp();
  if (app != nullptr && combo != nullptr) app->m_dataLists.LoadSubFuncList(combo, funcy.GetString());
}

CString CMainRoomEx::GetServiceHost(CString) { return hostsvc::ServiceHost(); }

void CMainRoomEx::OnRoomChatSent(DWORD, DWORD, DWORD, int, DWORD, CString) {}

void CMainRoomEx::Reserved57(DWORD) {}

void CMainRoomEx::ReplayRoomCalls() {
  // A kept message is played again only if its text is a room call, the chat window of that room
  // is open and the text parses as XML. The messages stay in the list, which still owns them; they
  // are freed when a room is entered or closed.
  for (NuqMsg* msg : m_PendingRoomCalls) {
    DWORD roomId = 0;
    if (!hostsvc::RoomCallOf(msg->text, &roomId)) continue;
    if (FindPluginWindow("IMPTPCHAT", roomId) == nullptr) continue;
    CMarkup xml;
    if (xml.SetDoc(msg->text)) CUDPChannelManager::getInstance().HandleXMLMessage(msg->peer, xml);
  }
}

// ---------------------------------------------------------------- per-user lists (59-68)

void CMainRoomEx::AddCustomEmotion(DWORD id, CString file, CString source, CString extension) {
  userstores::AddCustomEmotion(id, file.str(), source.str(), extension.str());
}
DWORD CMainRoomEx::FindCustomEmotion(CString path) { return userstores::FindCustomEmotion(path.str()); }
void CMainRoomEx::DeleteCustomEmotion(DWORD id) { userstores::DeleteCustomEmotion(id); }
std::list<NuqUserExpress*> CMainRoomEx::GetCustomEmotionList() { return userstores::GetCustomEmotionList(); }
void CMainRoomEx::AddMediaFavorite(DWORD id, DWORD kind, CString name, CString address) {
  userstores::AddMediaFavorite(id, kind, name.str(), address.str());
}
void CMainRoomEx::DeleteMediaFavorite(DWORD id) { userstores::DeleteMediaFavorite(id); }
std::list<NuqUserMedia*> CMainRoomEx::GetMediaFavoriteList() { return userstores::GetMediaFavoriteList(); }
void CMainRoomEx::AddPlayListItem(DWORD index, DWORD value, CString path) {
  userstores::AddPlayListItem(index, value, path.str());
}
void CMainRoomEx::DeletePlayListItem(DWORD index) { userstores::DeletePlayListItem(index); }
std::list<NuqMediaList*> CMainRoomEx::GetPlayList() { return userstores::GetPlayList(); }

// ---------------------------------------------------------------- later, key and money (69-80)

void CMainRoomEx::ShowContactInfoLater(DWORD uin) { PostMessage(WM_IM_SHOWCONTACTINFO, uin, 0); }

void CMainRoomEx::OpenChatWindowLater(DWORD uin) { PostMessage(WM_IM_OPENCHAT, uin, 0); }

void CMainRoomEx::OpenChatWindowNow(DWORD uin) {
  int folder = 0, index = 0;
  NuqContact* contact = m_ContactList.FindContactRecord(uin, folder, index);
  if (contact == nullptr) return;
  // An open window is reused, so a contact does not get a second one. Otherwise one is made with
  // mode 1, as no unread message is being shown. The opener may return null, and then nothing is
  // brought to the front.
  NuqWindow* window = findWindow(0, uin, 0);
  if (window == nullptr && m_Openers.messageWindow) window = m_Openers.messageWindow(contact, 1, this);
  if (window != nullptr && m_Openers.showMessageWindow) m_Openers.showMessageWindow(window);
}

// The same text goes with picture uploads and with the log-in page that OpenUserWebPage opens.
CString CMainRoomEx::GetSessionKey() { return loginReplyText; }

void CMainRoomEx::ShowSendMoneyDialog(DWORD uin, CString name) {
  if (m_Openers.sendMoney) m_Openers.sendMoney(balance, uin, name.str(), this);
}

ULONGLONG CMainRoomEx::GetMyMoney() { return balance; }

void CMainRoomEx::AdjustMyMoney(ULONGLONG amount, bool add) {
  // The balance is changed at once, so a GetMyMoney right after sees the new value; the display
  // follows when the posted refresh is handled.
  balance = hostsvc::AdjustBalance(balance, amount, add);
  PostMessage(WM_IM_REFRESHOWNER, 0, 0);
}

void CMainRoomEx::SetMyMoney(ULONGLONG amount) {
  balance = amount;
  PostMessage(WM_IM_REFRESHOWNER, 0, 0);
}

void CMainRoomEx::SetMyReceived(ULONGLONG amount) {
  balance2 = amount;
  PostMessage(WM_IM_REFRESHOWNER, 0, 0);
}

ULONGLONG CMainRoomEx::GetMyReceived() { return balance2; }

void CMainRoomEx::AdjustMyReceived(ULONGLONG amount, bool add) { balance2 = hostsvc::AdjustBalance(balance2, amount, add); }

void CMainRoomEx::DetectRoomServer(DWORD roomId, int roomType, CWnd* requester) {
  auto* request = new RoomServerRequest{roomId, roomType, 0, requester};
  // Once posted, the request belongs to OnDetectRoomServer, which frees it. If posting fails no
  // handler will ever see it, so it is deleted here. `requester` is kept as a bare pointer and
  // must still exist when the message is handled.
  if (!PostMessage(WM_IM_DETECTROOMSERVER, 0, reinterpret_cast<LPARAM>(request))) delete request;
}

void CMainRoomEx::EnterRoomLater(DWORD roomId, int roomType) { PostMessage(WM_IM_ENTERROOM, roomId, roomType); }

// ---------------------------------------------------------------- options and web pages (82-86)

void CMainRoomEx::SetOptionFlag(BYTE bit, bool on) { hostsvc::SetPluginOption(options, bit, on); }

bool CMainRoomEx::GetOptionFlag(BYTE bit, bool* on) { return hostsvc::GetPluginOption(options, bit, on); }

bool CMainRoomEx::OpenUserWebPage(int target) {
  const std::string page = "http://" + hostsvc::ServiceHost() + kWebLoginPath;
  // The page address is passed on with the user's number and log-in text, so that the user need
  // not log in again in the browser. The result is that of opening the browser.
  return OpenURL(hostsvc::UserWebPageAddress(page, ownUser.uin, loginReplyText, target));
}

bool CMainRoomEx::OpenURL(CString address) { return hostsvc::OpenWebAddress(address.str()); }

void CMainRoomEx::RequestWebKey(DWORD) {
  if (session != nullptr) session->requestWebKey();
}

// ---------------------------------------------------------------- the rest (87-91)

void CMainRoomEx::CloseCallWindow() {
  // The call plug-in may not be loaded, and then there is no window to close.
  if (HostAddin* call = FindPluginByClass(kCallPluginClass)) {
    call->OnRcvXMLMessage(hostsvc::CloseCallWindowDocument().c_str());
  }
}

WORD CMainRoomEx::GetRoomType(DWORD roomId) {
  const RoomRecord* record = findRoomRecord(roomId);
  return record != nullptr ? record->roomType : 0;
}

void CMainRoomEx::NotifyServerAddress(DWORD address) {
  if (session == nullptr) return;
  // The address is expected in network byte order, as in_addr holds it. inet_ntoa returns its own
  // buffer, which its next call overwrites, so whoever keeps the text must copy it.
  in_addr a{};
  a.s_addr = address;
  onServerAddress(::inet_ntoa(a), 0);
}

// InviteToRoom (slot 90) goes through the invitation check: MainRoomLobby.cpp.

CString CMainRoomEx::GetListItemText(int code) {
  CTalvoApp* app = GetTalvoApp();
  return app ? hostsvc::GiftName(app->m_giftList, code) : std::string();
}
