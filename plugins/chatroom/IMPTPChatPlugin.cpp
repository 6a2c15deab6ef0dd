/*
 * Joins the chat rooms to the host: it registers for host messages, decodes the replies to a room
 * login, opens the room window and passes incoming media to it. Both reply entry points lead a
 * successful login through OnRoomLoginReply to OpenRoomRequest, which checks the conditions and
 * stores the room as pending. OpenRoomWindow is the separate step that makes the window and
 * publishes it as the current one. The media callbacks and that publishing share m_RoomLock, so
 * the window pointer is read and replaced under the same lock.
 */
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/IMPTPChatDlg.h"

#include <cstring>

#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMMessage.h"
#include "include/hostadd/MediaPacket.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Wnd.h"
#include "plugins/chatroom/InviteDlg.h"
#include "plugins/chatroom/RoomDialogOpeners.h"
#include "plugins/chatroom/RoomInvite.h"
#include "plugins/chatroom/SallivoStrings.h"

namespace IMPTPChat {

IMPTPChatPlugin* g_pPlugin = nullptr;

namespace {

// Command numbers of the replies; both reply entry points compare against them.
constexpr WORD kCmdRoomLogin = 4;
constexpr WORD kCmdOption = 10;

// The pressed button is dropped, so a question whose answer matters calls AfxMessageBox itself, as
// OpenRoomRequest does.
void ShowText(UINT id, UINT type) {
  const std::string text = LoadSallivoString(id);
  AfxMessageBox(text.c_str(), type);
}

}  // namespace

IMPTPChatPlugin::IMPTPChatPlugin()
    : m_ClassName("CLASS_IM_PTP_CHAT_5/1/2006 1:01"), m_Version("Version 1.24 build 2004.8.4") {}

// The callback set in InitPlugin captures this object, so it must be cleared before the object
// goes.
IMPTPChatPlugin::~IMPTPChatPlugin() { SetInviteContactsToRoom(nullptr); }

std::string IMPTPChatPlugin::GetPluginName() { return m_PluginName; }

std::string IMPTPChatPlugin::GetPluginClassName() { return m_ClassName; }

void IMPTPChatPlugin::ShowAbout() {
  const std::string text = LoadSallivoString(IDS_ABOUT) + m_Version;
  AfxMessageBox(text.c_str(), MB_OK);
}

void IMPTPChatPlugin::InitPlugin() {
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return;
  m_PluginName = LoadSallivoString(IDS_PLUGIN_NAME);
  CUDPChannelManager::getInstance().RegisterCustomFactory(CIMPTPChatCustomFactory::factoryName,
                                                          new CIMPTPChatCustomFactory);
  // Registering a type does not mean acting on it: OnHostMessage handles 5, 17 and 18 and lets the
  // others pass.
  for (WORD type : {18, 4, 5, 8, 9, 17}) host->RegisterMessageHandler(type, this);
  InstallRoomDialogOpeners();
  // The room's invitation dialogs hand their contacts to this plug-in.
  SetInviteContactsToRoom([this](const std::vector<DWORD>& uins, int kind, DWORD roomId) {
    InviteContactsToRoom(this, roomId, uins, static_cast<WORD>(kind));
  });
}

void IMPTPChatPlugin::ExitPlugin() {
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return;
  // SendMessage returns only after the window has handled WM_CLOSE, so the closing is not left for
  // later.
  if (HWND room = host->FindPluginWindow(CIMPTPChatCustomFactory::factoryName, 0)) {
    ::SendMessage(room, WM_CLOSE, 0, 0);
  }
}

void IMPTPChatPlugin::OnMenuCommand() {}
void IMPTPChatPlugin::OnContactMenuCommand(DWORD) {}
void IMPTPChatPlugin::OnStartPlugin(DWORD) {}
void IMPTPChatPlugin::OnRcvInvite(NuqMsg*) {}

// Only the low byte of the state goes out: 0x0102 would be reported as 2.
BYTE IMPTPChatPlugin::GetPluginsMode() { return static_cast<BYTE>(m_VideoChatState & 0xFF); }

void IMPTPChatPlugin::OnHostMessage(IMMessage* msg) {
  if (msg == nullptr) return;
  switch (msg->GetType()) {
    case 5:
      // The user logged off: every room window closes.
      if (IMBase* host = IMBase::GetIMInstance()) host->CloseAllPluginWindows();
      break;
    case 17:
    case 18:
      LoadRoomSettings();
      break;
    default:
      break;
  }
}

void IMPTPChatPlugin::ReloadStrings(int) { m_PluginName = LoadSallivoString(IDS_PLUGIN_NAME); }

// A null page tells the host that there is no option page.
void IMPTPChatPlugin::GetIMOptionDlg(IMOptionDlg** page) {
  if (page != nullptr) *page = nullptr;
}

// Host media goes to the current room window only; the lock keeps that
// window from going away while a callback is in it.
void IMPTPChatPlugin::OnRcvChatAudio(DWORD, DWORD uin, const char* data, unsigned length) {
  // The lock is recursive, so code called from here may take it again on the same thread.
  std::lock_guard<std::recursive_mutex> lock(m_RoomLock);
  if (m_pCurRoomDlg == nullptr) return;
  // A ten-person room takes audio as soon as its window is current; other rooms drop it until
  // m_bRoomMediaReady is set.
  if (m_pCurRoomDlg->m_RoomType == ROOM_TYPE_TEN) {
    m_pCurRoomDlg->OnRcvPeerAudio(uin, data, length);
  } else if (m_bRoomMediaReady != 0) {
    m_pCurRoomDlg->OnRcvChatAudio(uin, data, length);
  }
}

void IMPTPChatPlugin::OnRcvChatVideo(DWORD, DWORD uin, const char* data, unsigned length) {
  std::lock_guard<std::recursive_mutex> lock(m_RoomLock);
  if (m_pCurRoomDlg == nullptr || m_bRoomMediaReady == 0) return;
  m_pCurRoomDlg->OnRcvChatVideo(uin, data, length);
}

// The pointer is passed on by reference, so the room window can change the caller's own pointer.
void IMPTPChatPlugin::OnRcvMediaData(MediaPacket*& packet) {
  std::lock_guard<std::recursive_mutex> lock(m_RoomLock);
  if (packet == nullptr || m_pCurRoomDlg == nullptr) return;
  m_pCurRoomDlg->OnRcvMediaPacket(packet);
}

void IMPTPChatPlugin::OpenRoomWindow(WORD roomType, DWORD roomId) {
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return;
  IMContact me;
  host->GetMyInfo(&me);
  if (roomType == ROOM_TYPE_LARGE) m_bRoomMediaReady = 0;
  auto* room = new CIMPTPChatDlg(roomId, this, "IMPTPCHAT", roomType, false, nullptr, me);
  {
    std::lock_guard<std::recursive_mutex> lock(m_RoomLock);
    m_pCurRoomDlg = room;
    // Set in the same locked section as the pointer, so a callback that sees the new large room
    // also finds its media flag raised.
    if (roomType == ROOM_TYPE_LARGE) m_bRoomMediaReady = 1;
  }
  RECT work{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  if (work.right - work.left < 1024 && work.bottom - work.top < 734) ShowText(IDS_LOW_RESOLUTION, MB_OK);
  int width = 1024;
  int height = 734;
  if (!room->m_Compact) {
    width = GetSystemMetrics(SM_CXFULLSCREEN);
    height = GetSystemMetrics(SM_CYMAXIMIZED) - 8;
  }
  // Sized before centring, since CenterWindow works from the current size. FALSE skips the repaint
  // here; Invalidate asks for it once the window shows.
  room->MoveWindow(0, 0, width, height, FALSE);
  room->CenterWindow();
  room->setTop();
  room->ShowWindow(SW_SHOW);
  room->Invalidate();
  // A ten-person room's video calls that came before its window did are
  // kept by the host until now: the window exists to take them.
  if (roomType == ROOM_TYPE_TEN) host->ReplayRoomCalls();
  room->ShowLogonSuccessLine();
}

// The fields must be read in exactly this order, because each read moves the packet on to the
// next. Flag, text and reserved are read just to step past them; the same reader then goes on to
// the command's own data.
void IMPTPChatPlugin::onRecvVsMessage(const char* data, int length) {
  PlgInPacket in(data, length);
  BYTE flag = 0;
  WORD result = 0;
  const char* text = nullptr;
  WORD command = 0;
  WORD reserved = 0;
  in >> flag >> result >> text >> command >> reserved;
  if (command == kCmdRoomLogin) {
    OnRoomLoginReply(result, in, false);
  } else if (command == kCmdOption) {
    in >> m_VsOption;
  }
}

// Flag and command arrive as arguments here, so the packet starts with the result. The option is
// stored only when that result is 0.
void IMPTPChatPlugin::OnRcvVsMessageEx(BYTE flag, WORD command, const char* data, int length) {
  if (flag != 1) return;
  PlgInPacket in(data, length);
  WORD result = 0;
  in >> result;
  if (command == kCmdRoomLogin) {
    OnRoomLoginReply(result, in, true);
  } else if (command == kCmdOption && result == 0) {
    in >> m_VsOption;
  }
}

// Expects the reader to stand just behind the reply header. Result 0 is followed by room id, name
// and type; results 2 to 4 show a text, 4 only when the reply came through OnRcvVsMessageEx. Other
// results are ignored silently.
void IMPTPChatPlugin::OnRoomLoginReply(WORD result, PlgInPacket& in, bool fromEx) {
  switch (result) {
    case 0: {
      DWORD roomId = 0;
      std::string name;
      WORD type = 0;
      in >> roomId >> name >> type;
      OpenRoomRequest(name, type, roomId, "");
      break;
    }
    case 2:
      ShowText(IDS_ROOM_BUSY, MB_OK);
      break;
    case 3:
      ShowText(IDS_ROOM_MISSING, MB_OK);
      break;
    case 4:
      if (fromEx) ShowText(IDS_ROOM_LOGIN_FAILED, MB_OK);
      break;
    default:
      break;
  }
}

// Makes no window: it leaves the room in the m_Pending fields, where a later request overwrites an
// earlier one. Every early return leaves the previous values as they were.
void IMPTPChatPlugin::OpenRoomRequest(const std::string& roomName, WORD roomType, DWORD roomId,
                                      const std::string&) {
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return;
  if (!host->IsLoggedIn()) {
    ShowText(IDS_NOT_LOGGED_IN, MB_OK | MB_ICONERROR);
    return;
  }
  // A screen of exactly 1024 x 768 passes without a question; 1280 x 720 asks because of its
  // height. Any answer but Yes drops the request.
  if (GetSystemMetrics(SM_CXSCREEN) < 1024 || GetSystemMetrics(SM_CYSCREEN) < 768) {
    const std::string text = LoadSallivoString(IDS_ASK_RESOLUTION);
    if (AfxMessageBox(text.c_str(), MB_YESNO | MB_ICONWARNING) != IDYES) return;
  }
  m_PendingRoomName = roomName;
  m_PendingRoomType = roomType;
  m_PendingRoomId = roomId;
}

// Local time as month, day, hour, minute and second, two digits each: 5 March, 14:07:09 gives
// "0305140709". There is no year and nothing finer than a second, so two times in the same second
// give the same text. A time that can't be converted gives an empty string.
std::string FormatPhotoTimestamp(time_t t) {
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return "";
  char buffer[128];
  const size_t n = std::strftime(buffer, sizeof buffer, "%m%d%H%M%S", &local);
  return std::string(buffer, n);
}

}  // namespace IMPTPChat
