// The main window as the listener of its three list bars, and the removal of
// a friend. The tab shown (m_CurrentTab) tells which list an event is from.
#include <cstdio>

#include "client/chatui/controls/GfxPopupMenu.h"
#include "client/core/UpdateCheck.h"
#include "client/core/UserDB.h"
#include "client/mainwnd/MainRoomEx.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"

namespace {

// The tab also fixes what an item's data pointer is: NuqContact on the contacts tab,
// NuqMiniRoomInfo on the rooms tab, NuqGameRoomInfo on the games tab. Handlers must test the tab
// before they cast.
constexpr int kContactsTab = 1;
constexpr int kRoomsTab = 2;
constexpr int kGamesTab = 3;

// A 16 x 16 image list of a menu's icons from a strip bitmap.
void LoadMenuImages(CImageList& images, UINT bitmap, COLORREF key) {
  images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 4, 4);
  CBitmap strip;
  // The key colour becomes the transparent part. If the strip can't be loaded the list stays empty
  // and the menu is still built with its texts.
  if (strip.LoadBitmap(bitmap)) images.Add(&strip, key);
}

CPoint CursorPoint() {
  POINT pt{};
  ::GetCursorPos(&pt);
  return CPoint(pt.x, pt.y);
}

}  // namespace

// Runs a menu at the cursor until it closes; the chosen command then comes to this window as
// WM_COMMAND. Because the window may be destroyed meanwhile, callers make this their last step and
// touch no member after it.
void CMainRoomEx::TrackMenu(CGfxPopupMenu& menu) {
  const CPoint pt = CursorPoint();
  // The menu's owner-drawn lines are measured and drawn by the menu itself.
  CGfxPopupMenu* outer = m_pActiveMenu;
  // Kept in a local because the member can't be read once the window object may be gone. Menus can
  // nest, so the outer one is put back afterwards.
  const HWND self = m_hWnd;
  m_pActiveMenu = &menu;
  menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, this);
  if (!::IsWindow(self)) return;  // the window went while its menu ran
  m_pActiveMenu = outer;
}

// The index counts within the selected folder. For a folder the text isn't used and the whole
// layout is saved; for a contact just its nickname changes and its one record is written.
void CMainRoomEx::OnRenamed(int kind, int index, const char* text) {
  if (m_CurrentTab != kContactsTab) return;
  if (kind == OutBarCtrl::kFolder) {
    SaveContactLayout();
    return;
  }
  if (kind != OutBarCtrl::kItem || !text) return;
  auto* contact = static_cast<NuqContact*>(m_ContactList.GetItemData(m_ContactList.GetSelFolder(), index));
  if (!contact) return;
  contact->nickname = text;
  SaveContactRecord(*contact);
}

// Sorts a drop by the kinds of the two folders: 0 is one of the user's own, 1 the strangers, 2 the
// blacklist. Into an own folder from outside needs a request, out of an own folder needs a
// confirmation, and the rest is moved here at once.
void CMainRoomEx::OnItemDropped(int item, int folder, UINT, int, int) {
  if (m_CurrentTab != kContactsTab) return;
  const int from = m_ContactList.GetSelFolder();
  auto* contact = static_cast<NuqContact*>(m_ContactList.GetItemData(from, item));
  const int count = m_ContactList.GetFolderCount();
  if (!contact || folder < 0 || folder >= count) return;
  const int fromKind = FolderKind(from);
  const int toKind = FolderKind(folder);
  if (fromKind != 0 && toKind == 0) {
    // A stranger or a blacklisted user becomes a friend through a request.
    contact->listKind = CONTACT_FRIEND;
    if (m_Openers.addFriend) m_Openers.addFriend(contact, this);
    // The item stays where it was; this handler doesn't move it for a mere request.
    return;
  }
  if (fromKind == 0 && toKind != 0) {
    // The move itself is done there, and just if the user agrees to both questions.
    ConfirmRemoveFriend(contact, folder);
    return;
  }
  // Between two own folders the kind is 0 and neither case applies, so the contact's listKind
  // stays as it is.
  if (toKind == 2) {
    contact->listKind = CONTACT_BLACKLIST;
  } else if (toKind == 1) {
    contact->listKind = CONTACT_STRANGER;
  }
  // Removal comes first, while the item index still holds: a drop can land in the same folder,
  // where inserting first could shift it. The list doesn't own the contact, so the pointer stays
  // good in between.
  m_ContactList.RemoveItem(from, item);
  m_ContactList.InsertContact(folder, contact);
  SaveContactLayout();
}

void CMainRoomEx::OnFolderChanging(int) { options.playSound(SOUND_CONTACT_LIST, nullptr); }

// Remembers the contact both as a pointer and by number, for the command that follows from the
// menu. The pointer is cleared in ConfirmRemoveFriend when that contact is deleted. On an item
// without data the earlier selection stays.
NuqContact* CMainRoomEx::SelectClickedContact(int folder, int item) {
  auto* contact = static_cast<NuqContact*>(m_ContactList.GetItemData(folder, item));
  if (!contact) return nullptr;
  m_pSelectedContact = contact;
  m_ContactMenuUin = contact->uin;
  return contact;
}

void CMainRoomEx::OnItemClick(int item) {
  if (m_CurrentTab != kContactsTab) return;
  const int folder = m_ContactList.GetSelFolder();
  NuqContact* contact = SelectClickedContact(folder, item);
  if (!contact) return;

  // Declared before the menu, which is given its address: locals are destroyed in reverse order,
  // so the images outlive the menu.
  CImageList images;
  LoadMenuImages(images, IDB_CONTACT_MENU, RGB(192, 192, 192));
  CGfxPopupMenu menu;
  if (!menu.CreatePopupMenu()) return;
  menu.SetImageList(&images);
  menu.SetItemHeight(25);
  // Friends can be messaged, strangers can also be added as friends, and a blacklisted contact
  // gets the profile line alone.
  switch (FolderKind(folder)) {
    case 0:
      menu.AppendIconItem(ID_OPEN_MESSAGES, "收发讯息", 0);
      menu.AppendSeparator();
      break;
    case 1:
      menu.AppendIconItem(ID_OPEN_MESSAGES, "收发讯息", 0);
      menu.AppendSeparator();
      menu.AppendIconItem(ID_ADD_FRIEND, "加为好友", 1);
      break;
    default:
      break;
  }
  menu.AppendIconItem(ID_VIEW_PROFILE, "查看资料", 2);
  TrackMenu(menu);
}

void CMainRoomEx::OnItemDblClick(int item) {
  if (m_CurrentTab == kContactsTab) {
    auto* contact = static_cast<NuqContact*>(m_ContactList.GetItemData(m_ContactList.GetSelFolder(), item));
    if (contact) OpenConversation(contact);
    return;
  }
  if (m_CurrentTab == kRoomsTab) {
    auto* room = static_cast<NuqMiniRoomInfo*>(m_MiniRoomList.GetItemData(m_MiniRoomList.GetSelFolder(), item));
    if (!room) return;
    // Room type 2 is entered as a big room; other types are joined as a video room.
    if (room->roomType == 2) {
      EnterBigRoom(room->id, 2);
    } else {
      JoinVideoRoom(room->id);
    }
  }
  // Games: nothing.
}

void CMainRoomEx::OnSubIconClick(int item, int) {
  if (m_CurrentTab != kContactsTab) return;
  const int folder = m_ContactList.GetSelFolder();
  NuqContact* contact = SelectClickedContact(folder, item);
  if (!contact) return;

  CImageList images;
  LoadMenuImages(images, IDB_CALL_MENU, RGB(192, 192, 192));
  CGfxPopupMenu menu;
  if (!menu.CreatePopupMenu()) return;
  menu.SetImageList(&images);
  if (FolderKind(folder) == 0) {
    if (contact->status != STATUS_OFFLINE) {
      // The command id carries the plug-in's index in the full list, not its place in this menu.
      // Plug-ins 2 and 5 get ID_CONTACT_MENU_FIRST + 2 and + 5 even if they are the sole two
      // shown, so the handler can subtract to find the plug-in.
      for (size_t i = 0; i < m_ContactMenuPlugins.size(); ++i) {
        const std::string cls = ContactMenuPluginClass(i);
        if (cls != kCallPluginClass && cls != kMultiCallPluginClass) continue;
        // The captions may be fewer than the plug-ins; one without a caption gets an empty text.
        const CString caption = i < m_ContactMenuCaptions.size() ? m_ContactMenuCaptions[i] : CString();
        const HICON icon = m_ContactMenuImages.ExtractIcon(static_cast<int>(i));
        menu.AppendImageItem(ID_CONTACT_MENU_FIRST + static_cast<UINT>(i), icon, caption);
        // ExtractIcon makes a new icon that belongs to the caller, so it is destroyed in each
        // round.
        if (icon) DestroyIcon(icon);
      }
    }
    // Outside the status test, so a friend who is offline still offers the audio and video wizard.
    menu.AppendSeparator();
    menu.AppendIconItem(ID_AV_WIZARD, "音视频调节向导", 1);
  }
  TrackMenu(menu);
}

// The short way past the call menu: it starts the plain call plug-in directly and leaves out the
// multi-call one that the menu also lists.
void CMainRoomEx::OnSubIconDblClick(int item, int) {
  if (m_CurrentTab != kContactsTab) return;
  auto* contact = static_cast<NuqContact*>(m_ContactList.GetItemData(m_ContactList.GetSelFolder(), item));
  if (!contact) return;
  m_pSelectedContact = contact;
  m_ContactMenuUin = contact->uin;
  for (size_t i = 0; i < m_ContactMenuPlugins.size(); ++i) {
    if (ContactMenuPluginClass(i) == kCallPluginClass) RunContactMenuPlugin(i, contact->uin);
  }
}

void CMainRoomEx::OnRightClick(int kind, int index) {
  CImageList images;
  LoadMenuImages(images, IDB_LIST_MENU, RGB(194, 194, 194));
  CGfxPopupMenu menu;
  if (!menu.CreatePopupMenu()) return;
  menu.SetImageList(&images);
  // Stays false when no branch adds a line, so that no empty menu pops up, for example on a free
  // spot of the rooms or games tab.
  bool any = false;
  if (m_CurrentTab == kContactsTab) {
    menu.AppendIconItem(ID_SMALL_ICONS, "小图标", 0);
    menu.AppendIconItem(ID_LARGE_ICONS, "大图标", 1);
    menu.AppendIconItem(ID_ADD_FOLDER, "添加组", 2);
    menu.AppendSeparator();
    menu.AppendIconItem(ID_LIST_ONLINE_ONLY, m_ContactList.m_bOnlineOnly ? "显示全部用户" : "只显示在线用户", 3);
    if (kind == OutBarCtrl::kItem) {
      menu.AppendSeparator();
      menu.AppendIconItem(ID_LIST_DELETE, "从该组中删除", 4);
      menu.AppendIconItem(ID_LIST_RENAME, "改名", 5);
    } else if (kind == OutBarCtrl::kFolder && index > 0 && FolderKind(index) == 0) {
      // Folder 0 never gets these lines, nor do the strangers and the blacklist, so the first own
      // folder can't be deleted or renamed from here.
      menu.AppendSeparator();
      menu.AppendIconItem(ID_LIST_DELETE, "删除该组", 4);
      menu.AppendIconItem(ID_LIST_RENAME, "重命名", 5);
    }
    // Small and large icons each only from the other; a folder only after
    // one of the user's own.
    const bool large = m_ContactList.m_bLargeIcon != 0;
    menu.EnableMenuItem(ID_SMALL_ICONS, MF_BYCOMMAND | (large ? MF_ENABLED : MF_GRAYED));
    menu.EnableMenuItem(ID_LARGE_ICONS, MF_BYCOMMAND | (large ? MF_GRAYED : MF_ENABLED));
    // Judged by the selected folder, which need not be the one that was clicked.
    const bool own = FolderKind(m_ContactList.GetSelFolder()) == 0;
    menu.EnableMenuItem(ID_ADD_FOLDER, MF_BYCOMMAND | (own ? MF_ENABLED : MF_GRAYED));
    any = true;
  } else if (m_CurrentTab == kRoomsTab && kind == OutBarCtrl::kItem) {
    auto* room = static_cast<NuqMiniRoomInfo*>(m_MiniRoomList.GetItemData(m_MiniRoomList.GetSelFolder(), index));
    // An entry with id 0 stands for no real room and gets no menu.
    if (room && room->id != 0) {
      const bool big = room->roomType == 2;
      menu.AppendIconItem(ID_ROOM_ENTER, big ? "进入该视频娱乐房间" : "进入该十人视频房间", -1);
      menu.AppendIconItem(ID_ROOM_DELETE, big ? "删除该视频娱乐房间" : "删除该视频房间收藏", -1);
      any = true;
    }
  } else if (m_CurrentTab == kGamesTab && kind == OutBarCtrl::kItem) {
    auto* game = static_cast<NuqGameRoomInfo*>(m_GameList.GetItemData(m_GameList.GetSelFolder(), index));
    if (game && game->id != 0) {
      menu.AppendIconItem(ID_GAME_ENTER, "进入游戏", -1);
      menu.AppendIconItem(ID_GAME_DELETE, "删除游戏", -1);
      any = true;
    }
  }
  if (!any) return;
  TrackMenu(menu);
}

void CMainRoomEx::OnItemHover(int item) {
  if (m_CurrentTab != kContactsTab) return;
  auto* contact = static_cast<NuqContact*>(m_ContactList.GetItemData(m_ContactList.GetSelFolder(), item));
  if (!contact) return;
  const CPoint pt = CursorPoint();
  // The position is in screen coordinates, as GetCursorPos gives it.
  BroadcastHostMessage(HOSTMSG_CONTACT_HOVER, static_cast<long>(contact->uin), pt.x, pt.y);
}

// Takes a friend off the list after two questions. The target is a folder index, or -1 to delete
// the contact altogether; the object is freed in that last case, so callers must not use it
// afterwards.
void CMainRoomEx::ConfirmRemoveFriend(NuqContact* contact, int targetFolder) {
  if (!contact) return;
  const DWORD uin = contact->uin;
  char question[128];
  std::snprintf(question, sizeof question, "您确认把%lu从好友名单中删除吗？", static_cast<unsigned long>(uin));
  if (MessageBox(question, GetBrandCaption(), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // Without an opener the answer counts as cancel, so nothing is removed.
  const INT_PTR answer = m_Openers.deleteFriend ? m_Openers.deleteFriend(uin, this) : IDCANCEL;
  if (answer != IDOK) return;

  const int count = m_ContactList.GetFolderCount();
  // The last folder is the blacklist and the one before it the strangers: with 5 folders these are
  // 4 and 3.
  const bool toBlacklist = targetFolder == count - 1;
  const bool toStrangers = targetFolder == count - 2;
  // The blacklist closes the user's windows and keeps the record, the strangers folder drops the
  // record and keeps the windows, and -1 does both.
  if (toBlacklist || targetFolder == -1) destroyWindowsOfUser(uin);
  if (toStrangers || targetFolder == -1) DeleteContactRecord(uin);
  int folder = 0;
  int index = 0;
  // Looked up afresh by number, because the dialogs above ran message loops in which the list may
  // have changed.
  if (m_ContactList.FindContact(uin, folder, index)) m_ContactList.RemoveItem(folder, index);
  if (targetFolder == -1) {
    // The contact leaves the list, the contacts and the selection before it is deleted, so that
    // none of them keeps a dangling pointer.
    BroadcastHostMessage(HOSTMSG_FRIEND_DELETED, static_cast<long>(uin));
    contacts.remove(contact);
    if (m_pSelectedContact == contact) m_pSelectedContact = nullptr;
    delete contact;
    return;
  }
  m_ContactList.InsertContact(targetFolder, contact);
  SaveContactLayout();
  contact->listKind = toBlacklist ? CONTACT_BLACKLIST : CONTACT_STRANGER;
}
