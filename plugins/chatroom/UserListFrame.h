// The room's member list pane and what it shares with the microphone queue
// and the manager list: a child dialog of the room window holding one member
// list control, whose rows each carry a record of the pane's own (deleted
// with the row, never the room's member record), a skinned title button and
// background, a key filter that keeps Enter and Escape from closing the
// pane, and a context menu whose commands act on the member chosen last
// (`CCurrentUser`).
// The room window creates the panes, sets their room type, and calls
// InsertMember / AppendMember / UpdateMember / FindMember / DeleteMember /
// Clear as members come, change and leave. UI thread only; the room window
// owns the panes and destroys them before itself.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "libs/uicontrols/BitmapButton.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "plugins/chatroom/ChatUserInfo.h"
#include "plugins/chatroom/CurrentUser.h"
#include "plugins/chatroom/ListCtrlEx.h"

class CGfxPopupMenu;

namespace IMPTPChat {

class IRoomWindow;

// Templates and controls of the three panes.
constexpr UINT IDD_USERLIST = 8279;
constexpr UINT IDC_USERLIST_LIST = 213;
constexpr UINT IDC_USERLIST_TITLE = 280;
constexpr UINT IDC_USERLIST_GROUP = 228;
constexpr UINT IDD_MANALIST = 8272;
constexpr UINT IDC_MANALIST_LIST = 417;
constexpr UINT IDC_MANALIST_TITLE = 418;
constexpr UINT IDC_MANALIST_GROUP = 419;
constexpr UINT IDD_MICLIST = 8273;
constexpr UINT IDC_MICLIST_LIST = 420;
constexpr UINT IDC_MICLIST_TITLE = 421;
constexpr UINT IDC_MICLIST_GROUP = 422;

// The menus' picture strip (16 x 16, grey 0xC0C0C0 transparent); every item
// asks for picture 20 of it.
constexpr UINT IDB_MEMBER_MENU = 8190;
constexpr int kMemberMenuPicture = 20;

// Commands of the panes' context menus.
constexpr UINT ID_MEMBER_INFO = 32786;
constexpr UINT ID_MEMBER_ADDFRIEND = 32788;
constexpr UINT ID_MEMBER_SENDMSG = 32789;
constexpr UINT ID_MEMBER_KICKOUT = 32810;
constexpr UINT ID_MEMBER_BLACKLIST = 32828;
constexpr UINT ID_MEMBER_FORBIDCHAT = 32777;
constexpr UINT ID_MEMBER_MIC = 32773;
constexpr UINT ID_MEMBER_PUBLICSCREEN = 32830;
constexpr UINT ID_MEMBER_SENDMONEY = 32817;
constexpr UINT ID_MICLIST_CANCELWAIT = 32829;
constexpr UINT ID_MICLIST_MOVEUP = 32775;

// What the three panes share.
class CMemberPane : public CDialog, public CCurrentUserObserver {
 public:
  ~CMemberPane() override;

  // Makes the pane as a child of the room window (its room key is the room
  // window's when that is a room).
  BOOL Create(CWnd* pRoomWindow);

  // Index of the first row of `uin`, -1 when none.
  int FindMember(DWORD uin) const;
  // Deletes the row at `index` and its record; other indexes do nothing.
  virtual void DeleteMember(int index);
  // Every row and record, without repainting in between.
  virtual void Clear();
  int GetMemberCount() const;

  // The panes do not follow the choice.
  void OnCurrentUserChanged(CWnd*, DWORD) override {}
  // Enter and Escape never close the pane.
  BOOL PreTranslateMessage(MSG* pMsg) override;

  virtual CListCtrl& List() = 0;
  const CListCtrl& List() const { return const_cast<CMemberPane*>(this)->List(); }
  // The record of a row, null for another index.
  CChatUserInfo* RowRecord(int index) const;
  CNormalBitmapButtonEx& TitleButton() { return m_Title; }

  BYTE m_TitleShown = 1;

 protected:
  enum class Kind { Members, Managers, Queue };
  CMemberPane(UINT templateId, UINT listId, UINT titleId, UINT groupId, const char* title, Kind kind);

  BOOL OnInitDialog() override;
  int OnCreate() override;
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;

  // A new row at `index` with its texts, image and record; the list's index
  // of the new row, -1 when the list refused it.
  int InsertRow(int index, DWORD uin, const char* name, int faceImage, WORD flag, WORD rank, DWORD status,
                uint64_t money, BYTE level, int vip, BYTE richOrder);
  void DeleteRow(int index);
  // The row a record built from these values takes in rows sorted by
  // `order` (a search, not a pass over the rows). Only meaningful while
  // m_RowsInOrder holds for that order.
  int SortedIndex(PFNLVCOMPARE order, DWORD uin, const char* name, int faceImage, WORD flag, WORD rank,
                  DWORD status, uint64_t money, BYTE level, int vip, BYTE richOrder) const;

  // The rows are known to stand in the pane's insertion order: a new row is
  // put in its place instead of sorting the whole list again. Any row
  // inserted elsewhere clears it; a full sort sets it again.
  bool m_RowsInOrder = true;

  IRoomWindow* Room() const;
  DWORD MyUin() const;
  WORD MyRank() const;

  // The row a click notification names, -1 for none.
  int ClickedRow(NMHDR* hdr) const;
  // Makes the row's member the current one; its uin, 0 for no row.
  DWORD SelectRow(int row);
  // The menu's picture list, filled from the strip.
  static void LoadMenuPictures(CImageList& pictures);
  void TrackMenu(CGfxPopupMenu& menu);
  // "收发讯息" or "加为好友", "查看资料"; "赠送..." is the caller's.
  void AppendContactItems(CGfxPopupMenu& menu, DWORD uin);
  // "赠送<currency>" when the room holds a record of `uin` with status 0.
  void AppendMoneyItem(CGfxPopupMenu& menu, DWORD uin);
  // The commands every pane's menu may send (info, friend, message, money).
  void OnContactCommand(UINT id);
  // The member the commands act on.
  static DWORD CommandUin();

  UINT m_ListId;
  UINT m_TitleId;
  UINT m_GroupId;
  Kind m_Kind;
  CButton m_Group;
  CNormalBitmapButtonEx m_Title;
  CGfxPopupMenu* m_pMenu = nullptr;

 private:
  void Layout();
  void Observe();
  LRESULT OnMenuMeasure(WPARAM wParam, LPARAM lParam);
  LRESULT OnMenuDraw(WPARAM wParam, LPARAM lParam);

  UINT m_TemplateId;
  const char* m_TitleText;
  bool m_bObserving = false;
  // The uins that have a row, so that looking up someone not listed (every
  // newcomer) costs no pass over the rows.
  std::unordered_multiset<DWORD> m_ListedUins;
};

// The member list: members sorted by the room's order.
class CUserListFrame : public CMemberPane {
 public:
  CUserListFrame();
  ~CUserListFrame() override;

  // See the class comment above: a room of type 2 lists only members with
  // status 0; a listed member is changed only when he is the own user.
  int InsertMember(int index, DWORD uin, const char* name, int faceImage, WORD flag, WORD rank, DWORD status,
                   uint64_t money, BYTE level, int vip, BYTE richOrder);
  void AppendMember(DWORD status, DWORD uin, WORD face, const char* name, WORD flag, WORD rank, uint64_t money,
                    BYTE level, int vip, BYTE richOrder);
  int UpdateMember(DWORD uin, WORD face, const char* name, WORD flag, DWORD status, uint64_t money, BYTE level,
                   WORD rank, int vip, BYTE richOrder);

  // Sets the pane's and the control's room type.
  void SetRoomType(DWORD roomType);

  CListCtrl& List() override { return m_List; }
  CListCtrlEx& ListEx() { return m_List; }

  DWORD m_RoomType = 0;

  // The sort callbacks (records of the two rows; negative: the first first).
  static int CompareTypeOne(LPARAM first, LPARAM second, LPARAM);
  static int CompareTypeTwo(LPARAM first, LPARAM second, LPARAM);

 protected:
  // The order a new insertion sorts with, and the order of refreshes.
  virtual PFNLVCOMPARE InsertOrder() const;
  virtual PFNLVCOMPARE RefreshOrder() const;
  CUserListFrame(UINT templateId, UINT listId, UINT titleId, UINT groupId, const char* title, Kind kind);

  CListCtrlEx m_List;

 private:
  // A new row in the order `order`; the list is sorted when it may not be
  // in that order yet. The list's index of the row as inserted at `index`.
  int InsertSorted(PFNLVCOMPARE order, int index, DWORD uin, const char* name, int faceImage, WORD flag,
                   WORD rank, DWORD status, uint64_t money, BYTE level, int vip, BYTE richOrder);
  void OnRightClick(NMHDR* hdr, LRESULT* result);
  void OnClick(NMHDR* hdr, LRESULT* result);
  void OnMemberCommand(UINT id);
};

}  // namespace IMPTPChat
