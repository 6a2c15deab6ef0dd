// What the user does to the room and its members through the room window:
// the menu of a member's video slot, the member commands every menu of the
// room sends here, the send-key menu and the send key, the invitation,
// favourite and management buttons, the room text the text chat pane hands
// over for sending, and the buttons the own rank opens.
#include <QImage>
#include <ctime>
#include <mutex>
#include <string>

#include "client/chatui/controls/GfxPopupMenu.h"
#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMContact.h"
#include "libs/chatroom/ChatConnection.h"
#include "platform/sys/Path.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resources.h"
#include "plugins/chatroom/ChatLogItem.h"
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/InviteDlg.h"
#include "plugins/chatroom/RoomCommands.h"
#include "plugins/chatroom/RoomInvite.h"
#include "plugins/chatroom/RoomMediaMessages.h"
#include "plugins/chatroom/SallivoStrings.h"
#include "plugins/chatroom/TextChatDlg.h"
#include "plugins/chatroom/VideoAdjust.h"

namespace IMPTPChat {

namespace {

// Bits 4 and 8 of a member's rank, tested as a mask: ranks 4, 8 and 12 count as manager, while 3
// does not, since 3 & 12 is 0.
constexpr WORD kManagerRanks = 4 | 8;
// The type byte handed to SendChatText; OnSendRoomText picks between this and kPictureType by the
// message number.
constexpr BYTE kTextType = 0;
constexpr BYTE kPictureType = 4;

// Runs its registrations once per process however many rooms are open, so both users of these
// resources simply call it before they load anything.
void RegisterCommandResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    plat::ui::RegisterResourceFile(SallivoModule(), plat::ui::ResourceType::Bitmap, IDB_SLOT_MENU,
                                   plat::ProgramFolder() + "/res/sallivo/bitmap8191.bmp");
    plat::ui::RegisterMenuTemplate(SallivoModule(), IDR_ROOM_SENDKEY_MENU,
                                   {{0, "",
                                     MF_POPUP,
                                     {{ID_ROOM_SENDKEY_ENTER, "回车键发送", 0, {}},
                                      {ID_ROOM_SENDKEY_CTRLENTER, "Ctrl+回车键发送", 0, {}}}}});
  });
}

// The list grows 21 pictures at a time, room for indexes 0 to 20, and kSlotMenuPicture is index
// 20. Registration has to come first, or the load below would not find the bitmap.
void LoadSlotMenuPictures(CImageList& pictures) {
  RegisterCommandResources();
  pictures.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 21);
  const QImage strip =
      plat::ui::LoadResourceImage(SallivoModule(), plat::ui::ResourceType::Bitmap, MAKEINTRESOURCE(IDB_SLOT_MENU));
  // Without the bitmap the list stays created but empty, and the caller still builds its menu.
  if (strip.isNull()) return;
  CBitmap bitmap;
  bitmap.Attach(plat::ui::BitmapFromImage(strip));
  // Pixels of this light grey become the mask and are drawn transparent.
  pictures.Add(&bitmap, RGB(192, 192, 192));
}

// Accepts a null parent because VideoBar() returns null while the bar has no window, and skips an
// id the parent does not have.
void EnableChild(CWnd* parent, UINT id, bool enable) {
  if (parent == nullptr) return;
  if (CWnd* item = parent->GetDlgItem(id)) item->EnableWindow(enable ? TRUE : FALSE);
}

}  // namespace

// Where one loop serves several ids, each lambda copies its own id or message number, because the
// loop variable is gone by the time the handler runs.
void CIMPTPChatDlg::InstallCommandHandlers() {
  OnMessage(WM_ROOM_MEMBERMENU, &CIMPTPChatDlg::OnSlotMenu);
  for (UINT id : {ID_ROOM_USERINFO, ID_ROOM_SENDMSG, ID_ROOM_ADDFRIEND, ID_ROOM_SELECTUSER, ID_ROOM_KICKOUT,
                  ID_ROOM_PUBLICSCREEN, ID_ROOM_MICSWITCH, ID_ROOM_BLACKLIST, ID_ROOM_FORBIDCHAT})
    OnCommand(id, [this, id] { OnMemberCommand(id); });
  OnCommand(ID_ROOM_SENDKEY_ENTER, [this] { SetSendKey(1); });
  OnCommand(ID_ROOM_SENDKEY_CTRLENTER, [this] { SetSendKey(0); });
  OnCommand(IDC_ROOM_SENDKEY_BUTTON, [this] { OnSendKeyMenu(); });
  OnCommand(IDC_ROOM_INVITE_BUTTON, [this] { OnInviteButton(); });
  OnCommand(IDC_ROOM_FAVOURITE_BUTTON, [this] { OnFavouriteButton(); });
  OnCommand(IDC_ROOM_MANAGE_BUTTON, [this] { OnManageButton(); });
  for (UINT message : {WM_ROOM_SENDTEXT, WM_ROOM_SENDTEXT_PRIVATE, WM_ROOM_SENDPICTURE, WM_ROOM_SENDPICTURE_PRIVATE,
                       WM_ROOM_SHOWPICTURE, WM_ROOM_SHOWPICTURE_PRIVATE})
    OnMessage(message, [this, message](WPARAM w, LPARAM l) { return OnSendRoomText(message, w, l); });
  // The slot menu's items are drawn by the menu itself, through its owner.
  OnMessage(WM_MEASUREITEM, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
    // m_pCommandMenu is set only around TrackPopupMenu in OnSlotMenu. Outside that time, and for
    // owner-drawn items that are not menu items, the message goes on to the default handling.
    auto* mis = reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam);
    if (m_pCommandMenu != nullptr && mis != nullptr && mis->CtlType == ODT_MENU) {
      m_pCommandMenu->MeasureItem(mis);
      return TRUE;
    }
    return DefWindowProc(WM_MEASUREITEM, wParam, lParam);
  });
  OnMessage(WM_DRAWITEM, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
    auto* dis = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
    if (m_pCommandMenu != nullptr && dis != nullptr && dis->CtlType == ODT_MENU) {
      m_pCommandMenu->DrawItem(dis);
      return TRUE;
    }
    return DefWindowProc(WM_DRAWITEM, wParam, lParam);
  });
}

// lParam is the member's number. It is kept in m_SelectedUin because the chosen command arrives
// later as a bare id, and OnMemberCommand takes its target from there.
LRESULT CIMPTPChatDlg::OnSlotMenu(WPARAM, LPARAM lParam) {
  const DWORD uin = static_cast<DWORD>(lParam);
  m_SelectedUin = uin;
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return 0;
  IMContact contact;
  // Whether this lookup yields a valid contact decides between the message item and the add-friend
  // item below.
  host->GetContactInfo(uin, &contact);

  // Declared before the menu so that it is destroyed after it; the menu is given a pointer to this
  // list.
  CImageList pictures;
  LoadSlotMenuPictures(pictures);
  CGfxPopupMenu menu;
  menu.CreatePopupMenu();
  menu.SetImageList(&pictures);
  if (uin == m_Self.number) {
    menu.AppendIconItem(media::ID_ROOM_VIDEOSWITCH, m_VideoOn ? "关闭视频" : "打开视频", kSlotMenuPicture);
  } else {
    if (contact.isValid()) {
      menu.AppendIconItem(ID_ROOM_SENDMSG, "文字消息", kSlotMenuPicture);
    } else {
      menu.AppendIconItem(ID_ROOM_ADDFRIEND, "添加好友", kSlotMenuPicture);
    }
    menu.AppendIconItem(ID_ROOM_USERINFO, "用户信息", kSlotMenuPicture);
    menu.AppendIconItem(ID_ROOM_SELECTUSER, "选中用户", kSlotMenuPicture);
    // Flags of 4 and up open the manager items, 3 and below do not. Which items appear then
    // depends on the room type.
    if (GetMyMemberFlags() > 3) {
      if (m_RoomType == ROOM_TYPE_TEN) {
        menu.AppendIconItem(ID_ROOM_KICKOUT, "踢出房间", kSlotMenuPicture);
        menu.AppendIconItem(ID_ROOM_BLACKLIST, "加入黑名单", kSlotMenuPicture);
        // One command both gives and takes the microphone. The label reflects the state now, and
        // OnMemberCommand tests IsConfMember again when the item is chosen.
        menu.AppendIconItem(ID_ROOM_MICSWITCH, IsConfMember(uin) ? "收回麦克" : "递交麦克", kSlotMenuPicture);
      } else if (m_RoomType == ROOM_TYPE_LARGE) {
        menu.AppendIconItem(ID_ROOM_PUBLICSCREEN, "抱下公屏", kSlotMenuPicture);
      }
    }
    if (m_ConfState == 2 && m_RoomType != ROOM_TYPE_LARGE)
      menu.AppendIconItem(media::ID_ROOM_VOICESWITCH, IsPeerVoiceOn(uin) ? "屏蔽语音" : "容许语音", kSlotMenuPicture);
  }

  CPoint cursor;
  ::GetCursorPos(&cursor);
  // Copied to a local because the member itself cannot be read once the window object is gone.
  const HWND self = m_hWnd;
  // Tracking runs its own message loop, and the measure and draw handlers need this pointer during
  // it.
  m_pCommandMenu = &menu;
  menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, cursor.x, cursor.y, this);
  if (!::IsWindow(self)) return 0;  // the room window went while its menu ran
  m_pCommandMenu = nullptr;
  return 0;
}

// Acts on the member last stored in m_SelectedUin; 0 means nobody is selected and the command is
// dropped.
void CIMPTPChatDlg::OnMemberCommand(UINT id) {
  const DWORD uin = m_SelectedUin;
  if (uin == 0) return;
  IMBase* host = IMBase::GetIMInstance();
  switch (id) {
    case ID_ROOM_USERINFO:
      if (host != nullptr) host->ShowContactInfo(uin);
      break;
    case ID_ROOM_SENDMSG:
      if (host != nullptr) host->OpenChatWindow(uin);
      break;
    case ID_ROOM_ADDFRIEND:
      if (host != nullptr) host->AddFriend(uin, 0);
      break;
    case ID_ROOM_SELECTUSER: {
      // The pane takes the record and frees it.
      const HWND pane = GetChatPaneWnd();
      // Ownership passes with a successful post. With no pane, or when the post fails, nobody
      // receives the record, so it is deleted here.
      auto* action = new UserActionParam;
      action->uin = static_cast<int>(uin);
      if (pane == nullptr || !::PostMessage(pane, WM_CHATLOG_ACTION, 1, reinterpret_cast<LPARAM>(action)))
        delete action;
      break;
    }
    case ID_ROOM_KICKOUT:
      // In a ten room this removes the member from the room after a confirmation; in other rooms
      // it only takes the member out of the conference.
      if (m_RoomType == ROOM_TYPE_TEN) {
        ConfirmKickOutOfRoom(uin, m_RoomId);
      } else if (ChatConnection* connection = GetConnection()) {
        connection->SendKickOutConf(uin);
      }
      break;
    case ID_ROOM_PUBLICSCREEN:
      if (m_RoomType != ROOM_TYPE_LARGE) break;
      if (ChatConnection* connection = GetConnection()) connection->SendKickOutConf(uin);
      break;
    case ID_ROOM_MICSWITCH:
      if (ChatConnection* connection = GetConnection()) {
        // Decided from the current membership: a member in the conference is taken out, anyone
        // else is brought in.
        if (IsConfMember(uin)) {
          connection->SendKickOutConf(uin);
        } else {
          connection->SendConfDragIn(uin);
        }
      }
      break;
    case ID_ROOM_BLACKLIST:
      ConfirmBlacklist(uin);
      break;
    case ID_ROOM_FORBIDCHAT:
      ConfirmForbidChat(uin);
      break;
    default:
      break;
  }
}

// wParam is the receiver's number and lParam a pointer to the text, which is copied before use; a
// null pointer is ignored.
LRESULT CIMPTPChatDlg::OnSendRoomText(UINT message, WPARAM wParam, LPARAM lParam) {
  const char* text = reinterpret_cast<const char*>(lParam);
  if (text == nullptr) return 0;
  const DWORD receiver = static_cast<DWORD>(wParam);
  const DWORD me = m_Self.number;
  // A text "hi" becomes "$CHAT$hi" for the connection and the host, while the pane below is given
  // the plain "hi".
  const std::string wire = std::string(kRoomChatPrefix) + text;
  // Taken once so that the host's record and the line in the pane carry the same time.
  const DWORD now = static_cast<DWORD>(std::time(nullptr));

  const bool sends = message == WM_ROOM_SENDTEXT || message == WM_ROOM_SENDTEXT_PRIVATE ||
                     message == WM_ROOM_SENDPICTURE || message == WM_ROOM_SENDPICTURE_PRIVATE;
  if (sends) {
    // For example, WM_ROOM_SENDPICTURE_PRIVATE gives type 4 and isPublic 0, and is sent without
    // being shown here.
    const BYTE type = (message == WM_ROOM_SENDPICTURE || message == WM_ROOM_SENDPICTURE_PRIVATE) ? kPictureType
                                                                                                : kTextType;
    const BYTE isPublic = (message == WM_ROOM_SENDTEXT || message == WM_ROOM_SENDPICTURE) ? 1 : 0;
    if (ChatConnection* connection = GetConnection())
      connection->SendChatText(0, type, me, receiver, isPublic, wire.c_str(), m_RoomId);
    if (IMBase* host = IMBase::GetIMInstance()) host->OnRoomChatSent(m_RoomId, me, receiver, 1, now, CString(wire));
  }

  // A picture message is shown by its own echo (1657, 1658) before its upload.
  const bool shows = message == WM_ROOM_SENDTEXT || message == WM_ROOM_SENDTEXT_PRIVATE ||
                     message == WM_ROOM_SHOWPICTURE || message == WM_ROOM_SHOWPICTURE_PRIVATE;
  // The pane object can exist without a window, so both are tested.
  if (shows && m_TextChat && m_TextChat->GetSafeHwnd()) {
    CString name;
    GetMemberName(receiver, name);
    m_TextChat->ShowRoomText(me, receiver, name, CString(text), static_cast<int64_t>(now), 0);
  }
  return 0;
}

void CIMPTPChatDlg::OnSendKeyMenu() {
  RegisterCommandResources();
  CMenu menu;
  // Attach makes the local CMenu the owner, so the loaded menu is destroyed on each return path.
  if (!menu.Attach(::LoadMenu(SallivoModule(), MAKEINTRESOURCE(IDR_ROOM_SENDKEY_MENU)))) return;
  // The template's single top entry is an unnamed popup, and only a popup can be tracked.
  CMenu* keys = menu.GetSubMenu(0);
  if (keys == nullptr) return;
  bool enterSends = false;
  IMBase* host = IMBase::GetIMInstance();
  // The marks are set only when the host answers, and then exactly one of the two items is ticked.
  if (host != nullptr && host->GetOptionFlag(kEnterSendsOption, &enterSends)) {
    keys->CheckMenuItem(ID_ROOM_SENDKEY_ENTER, MF_BYCOMMAND | (enterSends ? MF_CHECKED : MF_UNCHECKED));
    keys->CheckMenuItem(ID_ROOM_SENDKEY_CTRLENTER, MF_BYCOMMAND | (enterSends ? MF_UNCHECKED : MF_CHECKED));
  }
  CPoint cursor;
  ::GetCursorPos(&cursor);
  keys->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, this);
}

// 1 means Enter sends, 0 means Ctrl+Enter sends. The record is read, changed and saved back so the
// room's other settings survive.
void CIMPTPChatDlg::SetSendKey(DWORD key) {
  if (m_Plugin != nullptr) {
    RoomSettingsRecord settings;
    m_Plugin->GetRoomSettings(m_RoomId, &settings);
    settings.sendKey = key;
    m_Plugin->SaveRoomSettings(m_RoomId, settings);
  }
  // OnSendKeyMenu reads its tick from this host flag, not from the room's record.
  if (IMBase* host = IMBase::GetIMInstance()) host->SetOptionFlag(kEnterSendsOption, key != 0);
}

void CIMPTPChatDlg::OnInviteButton() {
  CInviteDlg dlg(this);
  if (dlg.DoModal() != IDOK) return;
  InviteContactsToRoom(m_Plugin, m_RoomId, dlg.GetUins(), m_RoomType);
}

void CIMPTPChatDlg::OnFavouriteButton() {
  if (m_RoomType != ROOM_TYPE_LARGE) return;
  if (IMBase* host = IMBase::GetIMInstance()) host->AddFavoriteRoom(m_RoomId, m_RoomType, m_RoomName);
}

void CIMPTPChatDlg::OnManageButton() {
  if (IMBase* host = IMBase::GetIMInstance()) host->OpenUserWebPage(1);
}

// uin is the member whose rank decides. An unknown member leaves a large room untouched, while in
// a ten room it counts as no manager.
void CIMPTPChatDlg::UpdateRightsButtons(DWORD uin) {
  CChatUserInfo* record = FindMember(uin);
  const bool manager = record != nullptr && (record->m_Rank & kManagerRanks) != 0;
  if (m_RoomType == ROOM_TYPE_LARGE) {
    if (record == nullptr) return;
    // Slots count from 0, so this is the second one.
    if (CVideoPanel* second = SlotPanel(1)) {
      second->ShowToolButtons(manager);
      second->Invalidate();
    }
    // This button is only switched on here; the automatic queue button follows the rank in both
    // directions.
    if (manager) EnableChild(this, IDC_ROOM_MANAGE_BUTTON, true);
    EnableChild(this, IDC_ROOM_AUTOMIC_BUTTON, manager);
  } else if (m_RoomType == ROOM_TYPE_TEN) {
    CVideoAdjust* bar = VideoBar();
    // Group management starts disabled and is enabled again at the end for a manager, so a lost
    // rank also takes effect.
    EnableChild(bar, IDC_ADJUST_GROUPMANAGE, false);
    EnableChild(bar, IDC_ADJUST_INVITE, true);
    EnableChild(bar, IDC_ADJUST_PERSONAL, true);
    EnableChild(bar, IDC_ADJUST_SOUNDSET, true);
    if (m_TextChat && m_TextChat->GetSafeHwnd()) EnableChild(m_TextChat.get(), IDC_TEXTCHAT_SEND, true);
    if (manager) EnableChild(bar, IDC_ADJUST_GROUPMANAGE, true);
  }
}

}  // namespace IMPTPChat
