/*
 * Builds the side panes of a chat room that list its members, one list row per member, with a
 * title bar and a right-click menu. Each row owns a heap record holding everything known about the
 * member; sorting and lookup read that record, while a set of listed user numbers answers quickly
 * whether somebody is present. Insertions go to their sorted place as long as the rows are known
 * to be in order, and otherwise trigger a full sort. A click stores the member as the shared
 * current user, and the menu commands later act on that user rather than on a row.
 */
#include "plugins/chatroom/UserListFrame.h"

#include <QImage>
#include <mutex>
#include <string>

#include "client/chatui/controls/GfxPopupMenu.h"
#include "include/hostadd/IMBase.h"
#include "libs/chatroom/ChatConnection.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Input.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SystemMetrics.h"
#include "plugins/chatroom/GiftModel.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/IRoomWindow.h"
#include "plugins/chatroom/RoomInvite.h"
#include "plugins/chatroom/SallivoStrings.h"

namespace IMPTPChat {

namespace {

// Both Create and LoadMenuPictures call this, so the menu strip is registered whichever runs
// first; the once flag makes later calls free.
void RegisterMenuPictures() {
  static std::once_flag once;
  std::call_once(once, [] {
    plat::ui::RegisterResourceFile(SallivoModule(), plat::ui::ResourceType::Bitmap, IDB_MEMBER_MENU,
                                   plat::ProgramFolder() + "/res/sallivo/bitmap8190.bmp");
  });
}

// The positions are only starting values: Layout moves the title and the list to fit the pane. The
// title is owner-drawn, so its drawing request reaches the pane as WM_DRAWITEM, the same message
// the menu uses.
DlgTemplate PaneTemplate(UINT id, UINT listId, UINT titleId, UINT groupId, const char* title) {
  DlgTemplate d;
  d.id = id;
  d.cx = 120;
  d.cy = 200;
  d.style = WS_CHILD | DS_CONTROL;
  d.fontFace = "宋体";
  d.items = {
      {static_cast<int>(listId), "SysListView32", "", 0, 16, 120, 184,
       LVS_REPORT | LVS_NOCOLUMNHEADER | WS_TABSTOP, 0, false},
      {static_cast<int>(titleId), "Button", title, 0, 0, 120, 14, BS_PUSHBUTTON | BS_OWNERDRAW, 0, false},
      {static_cast<int>(groupId), "Button", "", 0, 0, 120, 200, BS_GROUPBOX, 0, true},
  };
  return d;
}

// Compares instead of subtracting, because an unsigned difference turned into an int can get the
// wrong sign: 3000000000 - 1 would come out negative.
int Compare(DWORD a, DWORD b) { return a < b ? -1 : a > b ? 1 : 0; }

// Steps shared by every order: away members after the present ones (lower
// status first, then lower uin), then the rich before the others. 0 when
// the two are still equal.
int CompareStatusAndRichOrder(const CChatUserInfo& a, const CChatUserInfo& b) {
  // Once either member is away the answer is final, so wealth, level and VIP never reorder away
  // members. Statuses 0 and 2 put the first one ahead; 2 and 2 are settled by the user number.
  if (a.m_Status != 0 || b.m_Status != 0) {
    if (a.m_Status != b.m_Status) return Compare(a.m_Status, b.m_Status);
    return Compare(a.m_Uin, b.m_Uin);
  }
  // An order of 0 means not rich, so it cannot simply be compared as the smallest number. Orders 3
  // and 0 put the 3 first, while 3 and 1 put the 1 first.
  const bool richA = a.m_RichOrder != 0, richB = b.m_RichOrder != 0;
  if (richA != richB) return richA ? -1 : 1;
  if (richA && a.m_RichOrder != b.m_RichOrder) return Compare(a.m_RichOrder, b.m_RichOrder);
  return 0;
}

// The comparison functions dereference this without a check, so every row must carry its record
// before the list is sorted.
const CChatUserInfo& Rec(LPARAM p) { return *reinterpret_cast<const CChatUserInfo*>(p); }

}  // namespace

// ---------------------------------------------------------------- CMemberPane

CMemberPane::CMemberPane(UINT templateId, UINT listId, UINT titleId, UINT groupId, const char* title, Kind kind)
    : CDialog(templateId),
      m_ListId(listId),
      m_TitleId(titleId),
      m_GroupId(groupId),
      m_Kind(kind),
      m_TemplateId(templateId),
      m_TitleText(title) {
  // The pane is the owner window of its popup menu, so the menu's measure and draw requests arrive
  // here as window messages.
  OnMessage(WM_MEASUREITEM, &CMemberPane::OnMenuMeasure);
  OnMessage(WM_DRAWITEM, &CMemberPane::OnMenuDraw);
}

// The rows' records are not freed here. A derived class has to call Clear in its own destructor,
// while the list window still exists.
CMemberPane::~CMemberPane() = default;

// Remembers the room's key, which SelectRow passes along with each selection; a parent that is no
// room window leaves the key as it was. The three templates are registered once for all panes, but
// the window itself is made from a template built from this pane's own ids and title.
BOOL CMemberPane::Create(CWnd* pRoomWindow) {
  RegisterMenuPictures();
  if (auto* room = dynamic_cast<IRoomWindow*>(pRoomWindow)) m_RoomKey = room->RoomKey();
  static std::once_flag registered;
  std::call_once(registered, [] {
    HINSTANCE module = SallivoModule();
    plat::ui::RegisterDialogTemplate(module, PaneTemplate(IDD_USERLIST, IDC_USERLIST_LIST, IDC_USERLIST_TITLE,
                                                          IDC_USERLIST_GROUP, "好友"));
    plat::ui::RegisterDialogTemplate(module, PaneTemplate(IDD_MANALIST, IDC_MANALIST_LIST, IDC_MANALIST_TITLE,
                                                          IDC_MANALIST_GROUP, "管理员"));
    plat::ui::RegisterDialogTemplate(module, PaneTemplate(IDD_MICLIST, IDC_MICLIST_LIST, IDC_MICLIST_TITLE,
                                                          IDC_MICLIST_GROUP, "麦序"));
  });
  return CreateIndirect(PaneTemplate(m_TemplateId, m_ListId, m_TitleId, m_GroupId, m_TitleText), pRoomWindow);
}

// Registers as an observer only after the base class has succeeded, so a failed window is not
// announced to the current user.
int CMemberPane::OnCreate() {
  const int result = CDialog::OnCreate();
  if (result != -1) Observe();
  return result;
}

void CMemberPane::Observe() {
  // A dialog made from a template may see no WM_CREATE: initialisation
  // registers the pane then, once.
  if (m_bObserving) return;
  CCurrentUser::Instance()->AddObserver(this);
  m_bObserving = true;
}

// Binds the controls, builds the columns and then asks the host for the face images. Both this and
// OnCreate call Observe, whose flag keeps the registration single.
BOOL CMemberPane::OnInitDialog() {
  CDialog::OnInitDialog();
  Observe();
  List().SubclassDlgItem(m_ListId, this);
  m_Title.SubclassDlgItem(m_TitleId, this);
  // The group box is bound last, and Layout does nothing until it is bound. A size message
  // arriving earlier therefore cannot touch half-bound controls.
  m_Group.SubclassDlgItem(m_GroupId, this);
  m_Title.LoadButtonBitmap(&CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_PLACE_UINT_BAR], true);

  CRect client;
  GetClientRect(&client);
  CListCtrl& list = List();
  // Only the name column is wide enough to read. The others are one pixel wide and carry the
  // member's values as text, while the code here sorts and searches by the record in the item
  // data.
  list.InsertColumn(MEMBER_COL_NAME, "昵称", LVCFMT_LEFT, static_cast<int>(client.Width()) - 10);
  list.InsertColumn(MEMBER_COL_UIN, "号码", LVCFMT_LEFT, 1);
  for (int column = MEMBER_COL_FACE; column < MEMBER_COLUMN_COUNT; ++column)
    list.InsertColumn(column, "", LVCFMT_LEFT, 1);
  list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_UNDERLINEHOT | LVS_EX_FULLROWSELECT);

  IMBase* host = IMBase::GetIMInstance();
  // Without a host the columns exist already, but the face images, the title's visibility and the
  // first layout are skipped; a later size message still lays the pane out.
  if (host == nullptr) return FALSE;
  list.SetImageList(host->GetSmallLogoImageList(), LVSIL_SMALL);
  m_Title.ShowWindow(m_TitleShown ? SW_SHOW : SW_HIDE);
  Layout();
  return TRUE;
}

// Return and Escape are swallowed, because a dialog would otherwise turn them into OK and Cancel,
// which by default close it.
BOOL CMemberPane::PreTranslateMessage(MSG* pMsg) {
  if (pMsg != nullptr && pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE))
    return TRUE;
  return CDialog::PreTranslateMessage(pMsg);
}

void CMemberPane::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  Layout();
}

// Places the list below the title, or over nearly the whole pane without one, with margins that
// depend on the kind. The title keeps its own height, so repeated calls give the same result. For
// a Members pane of 200 by 300 with a title 20 high, the title starts at x 1 and is 197 wide, and
// the list spans 5,26 to 195,296; without the title it spans 1,0 to 199,300.
void CMemberPane::Layout() {
  if (!m_Group.GetSafeHwnd()) return;
  CRect client;
  GetClientRect(&client);
  const int width = static_cast<int>(client.Width());
  CRect title;
  m_Title.GetWindowRect(&title);
  const int h = static_cast<int>(title.Height());
  CRect list;
  if (m_TitleShown) {
    int titleLeft = client.left + 1, titleWidth = width - 3;
    if (m_Kind == Kind::Managers) {
      titleWidth = width - 4;
      list.SetRect(client.left + 5, h + 6, client.right - 6, client.bottom - 6);
    } else if (m_Kind == Kind::Queue) {
      titleLeft = client.left + 4;
      titleWidth = width - 9;
      list.SetRect(client.left + 8, h + 12, client.right - 8, client.bottom - 8);
    } else {
      list.SetRect(client.left + 5, h + 6, client.right - 5, client.bottom - 4);
    }
    m_Title.MoveWindow(titleLeft, 0, titleWidth, h, FALSE);
    m_Title.UpdateWindow();
    m_Title.Invalidate(TRUE);
  } else if (m_Kind == Kind::Managers) {
    list.SetRect(client.left + 1, client.top, client.right - 2, client.bottom - 2);
  } else if (m_Kind == Kind::Queue) {
    list.SetRect(client.left + 4, 6, client.right - 4, client.bottom - 4);
  } else {
    list.SetRect(client.left + 1, client.top, client.right - 1, client.bottom);
  }
  if (List().GetSafeHwnd()) List().MoveWindow(&list, TRUE);
}

// Reports the background as erased in every case, so no default erasing follows. The frame starts
// one pixel below the title when that is shown, leaving the title strip to the button.
BOOL CMemberPane::OnEraseBkgnd(CDC* pDC) {
  if (pDC == nullptr) return TRUE;
  CRect area;
  GetClientRect(&area);
  area.right -= m_TitleShown ? 2 : 1;
  if (m_TitleShown) {
    CRect title;
    m_Title.GetWindowRect(&title);
    area.top += static_cast<int>(title.Height()) + 1;
  } else if (m_Kind == Kind::Queue) {
    area.top += 1;
  }
  CIMImage& back = CIMImageLink::m_MainRoomResource.m_Image[m_Kind == Kind::Managers
                                                                 ? CAFCMainRoomResource::IMG_ROOM_UNIT_MANAFRAME
                                                                 : CAFCMainRoomResource::IMG_ROOM_UINT_FRAME];
  CIMImageHelper helper(&back);
  // A width of 0 means there is no frame picture to stretch, so the plain window colour is used
  // instead.
  if (helper.GetWidth() > 0) {
    helper.MarginsBlt(pDC, area, back.GetSkinRect(), back.GetSkinMargins(), SRCCOPY);
  } else {
    pDC->FillSolidRect(&area, ::GetSysColor(COLOR_WINDOW));
  }
  return TRUE;
}

// Gives 0 before the list window exists, which lets RowRecord, FindMember and DeleteRow be called
// early without touching the control.
int CMemberPane::GetMemberCount() const { return List().GetSafeHwnd() ? List().GetItemCount() : 0; }

// The record still belongs to the row: the pointer is good only until DeleteRow. Null for an index
// out of range or a row without a record.
CChatUserInfo* CMemberPane::RowRecord(int index) const {
  if (index < 0 || index >= GetMemberCount()) return nullptr;
  return reinterpret_cast<CChatUserInfo*>(List().GetItemData(index));
}

// The set is asked first, so an absent member costs no walk through the rows. That only works
// while InsertRow and DeleteRow keep the set in step: a number missing from it counts as absent
// even if its row is there.
int CMemberPane::FindMember(DWORD uin) const {
  if (m_ListedUins.find(uin) == m_ListedUins.end()) return -1;
  const int count = GetMemberCount();
  for (int i = 0; i < count; ++i) {
    const CChatUserInfo* record = RowRecord(i);
    if (record != nullptr && record->m_Uin == uin) return i;
  }
  return -1;
}

// The single place where a row's record is freed. Removing a row cannot disturb the order of the
// others, so the in-order flag stays as it is.
void CMemberPane::DeleteRow(int index) {
  if (index < 0 || index >= GetMemberCount()) return;
  if (CChatUserInfo* record = RowRecord(index)) {
    // The user number is read from the record, so the set has to be updated before the record is
    // deleted.
    auto listed = m_ListedUins.find(record->m_Uin);
    if (listed != m_ListedUins.end()) m_ListedUins.erase(listed);
    delete record;
  }
  // The pointer is cleared before the row goes, so a lookup made while the control deletes the row
  // finds no record instead of a freed one.
  List().SetItemData(index, 0);
  List().DeleteItem(index);
}

void CMemberPane::DeleteMember(int index) { DeleteRow(index); }

void CMemberPane::Clear() {
  if (!List().GetSafeHwnd()) return;
  List().SetRedraw(FALSE);
  // Runs from the last row down, so that deleting one does not shift the indexes still to come. An
  // empty list counts as sorted, hence the flag set afterwards.
  for (int i = GetMemberCount() - 1; i >= 0; --i) DeleteRow(i);
  m_ListedUins.clear();
  m_RowsInOrder = true;
  List().SetRedraw(TRUE);
}

// Adds the row, its hidden cells and its record without looking for a duplicate; that is the
// caller's job. Returns -1 before anything is allocated when the list has no window or refuses the
// item. The list is marked unsorted, since the index may be any; a caller that chose the sorted
// place sets the flag back.
int CMemberPane::InsertRow(int index, DWORD uin, const char* name, int faceImage, WORD flag, WORD rank,
                           DWORD status, uint64_t money, BYTE level, int vip, BYTE richOrder) {
  CListCtrl& list = List();
  if (!list.GetSafeHwnd()) return -1;
  const int row = list.InsertItem(index, name != nullptr ? name : "", faceImage);
  if (row < 0) return -1;
  CString text;
  const auto put = [&](int column, const char* format, auto value) {
    text.Format(format, value);
    list.SetItemText(row, column, text);
  };
  // Last column first: the row's cells are then made in one go rather
  // than grown one column at a time.
  put(MEMBER_COL_STATUS, "%d", static_cast<int>(status));
  put(MEMBER_COL_RICH, "%d", static_cast<int>(richOrder));
  put(MEMBER_COL_VIP, "%d", vip);
  put(MEMBER_COL_LEVEL, "%d", static_cast<int>(level));
  put(MEMBER_COL_MONEY, "%llu", static_cast<unsigned long long>(money));
  put(MEMBER_COL_RANK, "%d", static_cast<int>(rank));
  put(MEMBER_COL_FLAG, "%d", static_cast<int>(flag));
  put(MEMBER_COL_FACE, "%d", faceImage);
  put(MEMBER_COL_UIN, "%d", static_cast<int>(uin));
  auto* record = new CChatUserInfo(uin, name != nullptr ? name : "", level, static_cast<WORD>(faceImage), flag, 0,
                                   rank, status, money, 0, static_cast<BYTE>(vip), richOrder);
  // From here on the row owns the record, and DeleteRow frees it.
  list.SetItemData(row, reinterpret_cast<DWORD_PTR>(record));
  m_ListedUins.insert(uin);
  m_RowsInOrder = false;
  return row;
}

// A binary search that is valid only while the rows are sorted by the same `order`. With rows 10,
// 20 and 30 that differ only in user number, 25 is compared with 20 and moves low to 2, then with
// 30 and moves high to 2, so the new row goes to index 2.
int CMemberPane::SortedIndex(PFNLVCOMPARE order, DWORD uin, const char* name, int faceImage, WORD flag,
                             WORD rank, DWORD status, uint64_t money, BYTE level, int vip, BYTE richOrder) const {
  // A temporary key for the comparison function, filled with the same values as the record
  // InsertRow will store; if the two differed, the row could land out of order.
  const CChatUserInfo record(uin, name != nullptr ? name : "", level, static_cast<WORD>(faceImage), flag, 0, rank,
                             status, money, 0, static_cast<BYTE>(vip), richOrder);
  const auto key = reinterpret_cast<LPARAM>(&record);
  // After the last row that does not sort after the new one, as a stable
  // sort of the list with the new row at its end would put it.
  int low = 0, high = GetMemberCount();
  while (low < high) {
    const int middle = low + (high - low) / 2;
    const auto row = reinterpret_cast<LPARAM>(RowRecord(middle));
    // A row without a record is passed over to the right, because the comparison function would
    // dereference null.
    if (row != 0 && order(key, row, 0) < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

// Null when the parent is missing or is not a room window, so each caller checks it.
IRoomWindow* CMemberPane::Room() const { return dynamic_cast<IRoomWindow*>(GetParent()); }

DWORD CMemberPane::MyUin() const {
  if (IRoomWindow* room = Room()) return room->GetMyUin();
  return g_pPlugin != nullptr ? g_pPlugin->m_MyUin : 0;
}

// Without a room the rank is 0, which has no manager or owner bit, so the menu offers no room
// management.
WORD CMemberPane::MyRank() const {
  IRoomWindow* room = Room();
  return room != nullptr ? room->GetMyMemberFlags() : 0;
}

// The notification may carry no item, and then the row under the click position is used. Gives -1
// when that also finds nothing.
int CMemberPane::ClickedRow(NMHDR* hdr) const {
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(hdr);
  if (activate == nullptr) return -1;
  int row = activate->iItem;
  if (row < 0) row = List().HitTest(CPoint(activate->ptAction.x, activate->ptAction.y));
  return row >= 0 && row < GetMemberCount() ? row : -1;
}

// Makes the row's member the current user and returns his number. For -1 or a row without a record
// it returns 0 and leaves the earlier selection alone.
DWORD CMemberPane::SelectRow(int row) {
  const CChatUserInfo* record = RowRecord(row);
  if (record == nullptr) return 0;
  CCurrentUser::Instance()->SetCurrentUser(this, record->m_Uin, m_RoomKey);
  return record->m_Uin;
}

// Menu commands take the user from the shared selection, so rows may move or vanish while the menu
// is open without the command hitting a different member.
DWORD CMemberPane::CommandUin() { return CCurrentUser::Instance()->m_Uin; }

void CMemberPane::LoadMenuPictures(CImageList& pictures) {
  RegisterMenuPictures();
  pictures.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 8);
  const QImage picture =
      plat::ui::LoadResourceImage(SallivoModule(), plat::ui::ResourceType::Bitmap, MAKEINTRESOURCE(IDB_MEMBER_MENU));
  // The image list already exists at this point but is empty, so the menu can still be shown, only
  // without its pictures.
  if (picture.isNull()) return;
  CBitmap strip;
  strip.Attach(plat::ui::BitmapFromImage(picture));
  // Light grey is the colour treated as transparent; the strip is cut into pictures 16 pixels
  // wide, as set in Create.
  pictures.Add(&strip, RGB(192, 192, 192));
}

// Offers either messaging or adding as a friend, never both, depending on whether the host's
// answer is a valid contact.
void CMemberPane::AppendContactItems(CGfxPopupMenu& menu, DWORD uin) {
  IMContact contact;
  if (IMBase* host = IMBase::GetIMInstance()) host->GetContactInfo(uin, &contact);
  if (contact.isValid()) {
    menu.AppendIconItem(ID_MEMBER_SENDMSG, "收发讯息", kMemberMenuPicture);
  } else {
    menu.AppendIconItem(ID_MEMBER_ADDFRIEND, "加为好友", kMemberMenuPicture);
  }
  menu.AppendIconItem(ID_MEMBER_INFO, "查看资料", kMemberMenuPicture);
}

// Asks the room for the member rather than the row, so the item is left out for somebody the room
// no longer knows or whose status is not 0.
void CMemberPane::AppendMoneyItem(CGfxPopupMenu& menu, DWORD uin) {
  IRoomWindow* room = Room();
  CChatUserInfo* record = room != nullptr ? room->FindMember(uin) : nullptr;
  if (record == nullptr || record->m_Status != 0) return;
  CString caption;
  caption.Format("赠送%s", GetCurrencyName().GetString());
  menu.AppendIconItem(ID_MEMBER_SENDMONEY, caption, kMemberMenuPicture);
}

void CMemberPane::TrackMenu(CGfxPopupMenu& menu) {
  CPoint cursor;
  ::GetCursorPos(&cursor);
  // The menu runs its own message loop, in which the pane may be destroyed. The handle is copied
  // to a local so that the check afterwards reads no member of a pane that may be gone.
  const HWND self = m_hWnd;
  // Points at the caller's menu object, which the measure and draw handlers need while it shows.
  // It has to be cleared afterwards, because that object ends with the caller.
  m_pMenu = &menu;
  menu.TrackPopupMenu(TPM_LEFTBUTTON, cursor.x, cursor.y, this);
  if (!::IsWindow(self)) return;  // the pane went while its menu ran
  m_pMenu = nullptr;
}

LRESULT CMemberPane::OnMenuMeasure(WPARAM wParam, LPARAM lParam) {
  auto* mis = reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam);
  if (m_pMenu != nullptr && mis != nullptr && mis->CtlType == ODT_MENU) {
    m_pMenu->MeasureItem(mis);
    return TRUE;
  }
  return DefWindowProc(WM_MEASUREITEM, wParam, lParam);
}

// The pane's owner-drawn title sends this message too, so the type is tested: only menu items go
// to the menu, and the rest takes the default path.
LRESULT CMemberPane::OnMenuDraw(WPARAM wParam, LPARAM lParam) {
  auto* dis = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
  if (m_pMenu != nullptr && dis != nullptr && dis->CtlType == ODT_MENU) {
    m_pMenu->DrawItem(dis);
    return TRUE;
  }
  return DefWindowProc(WM_DRAWITEM, wParam, lParam);
}

void CMemberPane::OnContactCommand(UINT id) {
  const DWORD uin = CommandUin();
  IMBase* host = IMBase::GetIMInstance();
  if (uin == 0 || host == nullptr) return;
  switch (id) {
    case ID_MEMBER_INFO:
      host->ShowContactInfo(uin);
      break;
    case ID_MEMBER_ADDFRIEND:
      host->AddFriend(uin, 0);
      break;
    case ID_MEMBER_SENDMSG:
      host->OpenChatWindowLater(uin);
      break;
    case ID_MEMBER_SENDMONEY: {
      IRoomWindow* room = Room();
      // The member may have left since the menu opened; the dialog then gets an empty name but
      // still the right number.
      CChatUserInfo* record = room != nullptr ? room->FindMember(uin) : nullptr;
      host->ShowSendMoneyDialog(uin, record != nullptr ? record->m_Name : CString());
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------- CUserListFrame

CUserListFrame::CUserListFrame()
    : CUserListFrame(IDD_USERLIST, IDC_USERLIST_LIST, IDC_USERLIST_TITLE, IDC_USERLIST_GROUP, "好友",
                     Kind::Members) {}

CUserListFrame::CUserListFrame(UINT templateId, UINT listId, UINT titleId, UINT groupId, const char* title,
                               Kind kind)
    : CMemberPane(templateId, listId, titleId, groupId, title, kind) {
  OnNotify(listId, NM_CLICK, &CUserListFrame::OnClick);
  OnNotify(listId, NM_RCLICK, &CUserListFrame::OnRightClick);
  for (UINT id : {ID_MEMBER_INFO, ID_MEMBER_ADDFRIEND, ID_MEMBER_SENDMSG, ID_MEMBER_SENDMONEY})
    OnCommand(id, [this, id] { OnContactCommand(id); });
  // The managing commands are bound only for the Members kind, matching OnRightClick, which adds
  // their menu items only there.
  if (kind == Kind::Members) {
    for (UINT id : {ID_MEMBER_KICKOUT, ID_MEMBER_BLACKLIST, ID_MEMBER_FORBIDCHAT, ID_MEMBER_MIC,
                    ID_MEMBER_PUBLICSCREEN})
      OnCommand(id, [this, id] { OnMemberCommand(id); });
  }
}

CUserListFrame::~CUserListFrame() {
  // The rows' records are the pane's; the window goes while the list still exists.
  if (GetSafeHwnd()) {
    // Has to come before DestroyWindow: Clear returns at once when the list has no window, and the
    // records would then never be freed.
    Clear();
    DestroyWindow();
  }
}

// Rows already listed are not moved here; if the type changes, the next sorted insertion sorts
// them all. An empty list is in order under any type.
void CUserListFrame::SetRoomType(DWORD roomType) {
  // Another type sorts by another order.
  if (roomType != m_RoomType) m_RowsInOrder = GetMemberCount() == 0;
  m_RoomType = roomType;
  m_List.m_RoomType = roomType;
  // The condition groups as (Managers or ten-person room) ? 1 : 0.
  m_List.m_TypeOneFlag = m_Kind == Kind::Managers || roomType == ROOM_TYPE_TEN ? 1 : 0;
}

// After the shared steps the higher level comes first, then the lower user number. The result is 0
// only for equal numbers, which gives every member one definite place.
int CUserListFrame::CompareTypeOne(LPARAM first, LPARAM second, LPARAM) {
  const CChatUserInfo& a = Rec(first);
  const CChatUserInfo& b = Rec(second);
  if (int c = CompareStatusAndRichOrder(a, b)) return c;
  if (a.m_Level != b.m_Level) return a.m_Level > b.m_Level ? -1 : 1;
  return Compare(a.m_Uin, b.m_Uin);
}

// VIP outranks ownership, and ownership outranks level. With equal VIP an owner of level 1
// precedes a manager of level 9, but a member with a higher VIP precedes both.
int CUserListFrame::CompareTypeTwo(LPARAM first, LPARAM second, LPARAM) {
  const CChatUserInfo& a = Rec(first);
  const CChatUserInfo& b = Rec(second);
  if (int c = CompareStatusAndRichOrder(a, b)) return c;
  if (a.m_Vip != b.m_Vip) return a.m_Vip > b.m_Vip ? -1 : 1;
  const bool ownerA = a.m_Rank == RANK_OWNER, ownerB = b.m_Rank == RANK_OWNER;
  if (ownerA != ownerB) return ownerA ? -1 : 1;
  if (a.m_Level != b.m_Level) return a.m_Level > b.m_Level ? -1 : 1;
  // At this point both are owners or neither is, so testing one of them is enough.
  if (!ownerA && a.m_Rank != b.m_Rank) return a.m_Rank > b.m_Rank ? -1 : 1;
  return Compare(a.m_Uin, b.m_Uin);
}

PFNLVCOMPARE CUserListFrame::InsertOrder() const {
  return m_RoomType == ROOM_TYPE_LARGE ? &CUserListFrame::CompareTypeTwo : &CUserListFrame::CompareTypeOne;
}

// In a large room this differs from InsertOrder, but UpdateMember returns there before it asks for
// this order.
PFNLVCOMPARE CUserListFrame::RefreshOrder() const { return &CUserListFrame::CompareTypeOne; }

// Here `faceImage` already includes the offset for the status. A member who is already listed
// keeps his row, whose index is returned; only the own entry is passed on as an update. Away
// members are not listed in a large room, and the 0 returned for them is no row index.
int CUserListFrame::InsertMember(int index, DWORD uin, const char* name, int faceImage, WORD flag, WORD rank,
                                 DWORD status, uint64_t money, BYTE level, int vip, BYTE richOrder) {
  if (m_RoomType == ROOM_TYPE_LARGE && status != 0) return 0;
  const int listed = FindMember(uin);
  if (listed >= 0 && uin == MyUin()) {
    // UpdateMember expects the bare face and adds the status offset itself, so it is taken out
    // here. Face 7 with status 2 arrives as 7 + 2 * kFacesPerStatus and goes on as 7.
    const int face = faceImage - static_cast<int>(status) * kFacesPerStatus;
    return UpdateMember(uin, static_cast<WORD>(face), name, flag, status, money, level, rank, vip, richOrder);
  }
  if (listed >= 0) return listed;
  return InsertSorted(InsertOrder(), index, uin, name, faceImage, flag, rank, status, money, level, vip, richOrder);
}

// The returned index is where the row was asked for, not where sorting put it: with 5 rows and
// index 9 the answer is 5, even if the row went to 2. Use FindMember for the real place. A
// negative index or a list without a window gives -1.
int CUserListFrame::InsertSorted(PFNLVCOMPARE order, int index, DWORD uin, const char* name, int faceImage,
                                 WORD flag, WORD rank, DWORD status, uint64_t money, BYTE level, int vip,
                                 BYTE richOrder) {
  if (index < 0 || !List().GetSafeHwnd()) return -1;
  const int count = GetMemberCount();
  // Where the list control puts a row asked for at `index`.
  const int given = index < count ? index : count;
  // Every order ends on the uin and a uin has one row, so a sorted list has
  // exactly one place for the new row: the same place as sorting it anew.
  if (m_RowsInOrder) {
    const int at = SortedIndex(order, uin, name, faceImage, flag, rank, status, money, level, vip, richOrder);
    if (InsertRow(at, uin, name, faceImage, flag, rank, status, money, level, vip, richOrder) < 0) return -1;
    // InsertRow has just cleared the flag, but the row went to its sorted place, so the list is
    // still in order.
    m_RowsInOrder = true;
    return given;
  }
  const int row = InsertRow(index, uin, name, faceImage, flag, rank, status, money, level, vip, richOrder);
  if (row < 0) return -1;
  m_List.SortItems(order, 0);
  // The flag promises InsertOrder in particular, since later insertions search by it; a list
  // sorted any other way has to count as unsorted.
  m_RowsInOrder = order == InsertOrder();
  return row;
}

// Takes the bare face, unlike InsertMember, and adds the status offset to it.
void CUserListFrame::AppendMember(DWORD status, DWORD uin, WORD face, const char* name, WORD flag, WORD rank,
                                  uint64_t money, BYTE level, int vip, BYTE richOrder) {
  InsertMember(GetMemberCount(), uin, name, face + static_cast<int>(status) * kFacesPerStatus, flag, rank, status,
               money, level, vip, richOrder);
}

int CUserListFrame::UpdateMember(DWORD uin, WORD face, const char* name, WORD flag, DWORD status, uint64_t money,
                                 BYTE level, WORD rank, int vip, BYTE richOrder) {
  const int listed = FindMember(uin);
  // In a large room only presence matters here: going away removes the row, coming back adds one,
  // and a present member who is already listed keeps his row unchanged. The face needs no offset
  // when added, because the status is 0 in that branch.
  if (m_RoomType == ROOM_TYPE_LARGE) {
    if (status != 0) {
      if (listed >= 0) DeleteRow(listed);
    } else if (listed < 0) {
      // Back at the end: the next insertion puts him in his place.
      InsertRow(GetMemberCount(), uin, name, face, flag, rank, status, money, level, vip, richOrder);
    }
    return 0;
  }
  if (listed < 0) return -1;
  // This frees the old record, so `name` must not point into it: the insertion below still reads
  // it.
  DeleteRow(listed);
  // The rows stand in InsertOrder, and a binary search by another order would give a wrong place.
  // Dropping the flag forces a full sort instead.
  if (RefreshOrder() != InsertOrder()) m_RowsInOrder = false;
  InsertSorted(RefreshOrder(), listed, uin, name, face + static_cast<int>(status) * kFacesPerStatus, flag, rank,
               status, money, level, vip, richOrder);
  return listed;
}

void CUserListFrame::OnClick(NMHDR* hdr, LRESULT* result) {
  SelectRow(ClickedRow(hdr));
  *result = 0;
}

// Selects the clicked member before the menu opens, because the commands read the current user and
// not the row. Rows of other members get the contact items first, then the managing items for a
// manager or owner, then the gift of money.
void CUserListFrame::OnRightClick(NMHDR* hdr, LRESULT* result) {
  *result = 0;
  const int row = ClickedRow(hdr);
  if (row < 0) return;
  const DWORD uin = SelectRow(row);
  // Declared before the menu, which is given its address, so it is destroyed after the menu.
  CImageList pictures;
  LoadMenuPictures(pictures);
  CGfxPopupMenu menu;
  menu.CreatePopupMenu();
  menu.SetImageList(&pictures);
  if (uin != MyUin()) {
    AppendContactItems(menu, uin);
    IRoomWindow* room = Room();
    const WORD myRank = MyRank();
    if (m_Kind == Kind::Members && room != nullptr && (myRank & (RANK_MANAGER | RANK_OWNER)) != 0) {
      menu.AppendIconItem(ID_MEMBER_KICKOUT, "踢出房间", kMemberMenuPicture);
      menu.AppendIconItem(ID_MEMBER_BLACKLIST, "加入黑名单", kMemberMenuPicture);
      menu.AppendIconItem(ID_MEMBER_FORBIDCHAT, "禁止在房间内发言", kMemberMenuPicture);
      // In a ten-person room the microphone item names the opposite of the member's present state.
      // In a large room the public screen item appears only if the room allows conference users at
      // all.
      if (m_RoomType == ROOM_TYPE_TEN) {
        menu.AppendIconItem(ID_MEMBER_MIC, room->IsConfMember(uin) ? "收回麦克" : "递交麦克", kMemberMenuPicture);
      } else if (m_RoomType == ROOM_TYPE_LARGE && room->GetMaxConfUser() > 0) {
        menu.AppendIconItem(ID_MEMBER_PUBLICSCREEN, "将此好友抱上公屏", kMemberMenuPicture);
      }
    }
    AppendMoneyItem(menu, uin);
  }
  // Stays the last step, since the pane may no longer exist when the menu returns.
  TrackMenu(menu);
}

void CUserListFrame::OnMemberCommand(UINT id) {
  const DWORD uin = CommandUin();
  IRoomWindow* room = Room();
  if (uin == 0 || room == nullptr) return;
  switch (id) {
    case ID_MEMBER_KICKOUT:
      ConfirmKickOutOfRoom(room->GetRoomId(), uin);
      break;
    case ID_MEMBER_BLACKLIST:
      room->ConfirmBlacklist(uin);
      break;
    case ID_MEMBER_FORBIDCHAT:
      room->ConfirmForbidChat(uin);
      break;
    case ID_MEMBER_MIC: {
      // The room learns the target before the connection is looked up, so it is set even when
      // there is no connection to send on.
      room->SetMicCommandTarget(uin);
      ChatConnection* connection = room->GetConnection();
      if (connection == nullptr) break;
      // The state is asked again when the command runs, so the request follows the member's state
      // now, not the caption shown when the menu opened.
      if (room->IsConfMember(uin)) {
        connection->SendKickOutConf(uin);
      } else {
        connection->SendConfDragIn(uin);
      }
      break;
    }
    case ID_MEMBER_PUBLICSCREEN:
      if (ChatConnection* connection = room->GetConnection()) connection->SendConfDragIn(uin);
      break;
    default:
      break;
  }
}

}  // namespace IMPTPChat
