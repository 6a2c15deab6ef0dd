/*
 * Runs the text chat pane of a room: it turns what the room reports into log lines, keeps the list
 * of talk targets with its menu, and plays received gifts out step by step on a timer. A line is a
 * ChatLogItem made with new and given away when it is posted. OnInitDialog binds the controls and
 * sets m_bBound, before which OnSize lays nothing out. A target picked here is announced through
 * CCurrentUser; one picked elsewhere comes back through OnCurrentUserChanged as a posted
 * WM_CHATLOG_ACTION. The room window is looked up at each use and may be null.
 */
#include "plugins/chatroom/TextChatDlg.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <string>

#include "client/chatui/controls/GfxPopupMenu.h"
#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMContact.h"
#include "libs/chatroom/ChatConnection.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Input.h"
#include "platform/ui/Resources.h"
#include "platform/ui/RichEditConst.h"
#include "platform/ui/Shell.h"
#include "platform/ui/SystemMetrics.h"
#include "plugins/chatroom/ChatTextFormat.h"
#include "plugins/chatroom/GiftModel.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/RoomPicker.h"
#include "plugins/chatroom/SallivoStrings.h"

namespace IMPTPChat {

const char* const kTargetEveryone = "所有人";

namespace {

// The refusals of the pane, always shown.
const char* const kNoPrivateToEveryone = "对所有人不能设置私聊";
const char* const kNotForEveryone = "不能对所有人进行此操作";
const char* const kNotManager = "不是管理员,不能进行此操作";
const char* const kAlreadyFriend = "此用户(%s)%d已经是你的好友";

// The change and mouse notifications of the input.
constexpr DWORD kInputEvents = 0x20001;
constexpr long kInputLimit = 150;

constexpr int kPublicKeep = 20;
constexpr int kSecondKeep = 30;
constexpr int kGiftStep = 40;
constexpr UINT kGiftTickMs = 1000;
// Members kept as recent targets. The target list holds one entry more, for everyone, so a count
// above this number means it is full.
constexpr int kMaxRecent = 10;

// The target menu's pictures: one per command, in the strip's order.
constexpr UINT kMenuCommands[] = {ID_TARGET_SENDMSG,   ID_TARGET_ADDFRIEND, ID_TARGET_INFO,
                                  ID_TARGET_KICKOUT,   ID_TARGET_BLACKLIST, ID_TARGET_FORBIDCHAT,
                                  ID_TARGET_MIC,       ID_TARGET_SENDMONEY, ID_TARGET_PUBLICSCREEN};

// The place of a command in kMenuCommands is also its picture in the strip, and -1 means no
// picture. The constructor registers its handlers from the same array, so a command added there
// needs a picture at the same place.
int MenuImageOf(UINT command) {
  for (size_t i = 0; i < std::size(kMenuCommands); ++i)
    if (kMenuCommands[i] == command) return static_cast<int>(i);
  return -1;
}

// Registers the pictures once for the whole process, however many panes are made. call_once also
// keeps two threads from registering at the same time.
void RegisterTextChatResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string folder = plat::ProgramFolder() + "/res/sallivo/";
    // Icons and bitmap are looked up in the plug-in's own table.
    HINSTANCE module = SallivoModule();
    plat::ui::RegisterResourceFile(module, plat::ui::ResourceType::Bitmap, IDB_TEXTCHAT_TARGET_MENU,
                                   folder + "bitmap8190.bmp");
    plat::ui::RegisterResourceFile(module, plat::ui::ResourceType::Icon, IDI_TEXTCHAT_CHECKED,
                                   folder + "icon8196.png");
    plat::ui::RegisterResourceFile(module, plat::ui::ResourceType::Icon, IDI_TEXTCHAT_UNCHECKED,
                                   folder + "icon8223.png");
  });
}

// A strip holds its states side by side, so a width of 200 with 5 states gives 40. A missing
// picture counts as 0 by 0. The number of states must not be 0.
CSize StripStateSize(CIMImage& image, int states) {
  CIMImageHelper lock(&image);
  const int w = lock.GetWidth();
  const int h = lock.GetHeight();
  return CSize(w > 0 ? w / states : 0, h > 0 ? h : 0);
}

CString Format(const char* format, const CString& s, DWORD n) {
  CString out;
  out.Format(format, s.GetString(), static_cast<int>(n));
  return out;
}

HICON LoadPaneIcon(UINT id) {
  return ::LoadIcon(SallivoModule(), MAKEINTRESOURCE(id));
}

}  // namespace

// The bases are set so that the families follow each other in one list, ten places apart: 1000001
// gives index 0, 2000001 gives 2000001 - 1999991 = 10, and 3000001 gives 20.
GiftPlace PlaceOfGift(DWORD giftId) {
  DWORD base = 0;
  if (giftId < 2000000) {
    base = 1000001;
  } else if (giftId < 3000000) {
    base = 1999991;
  } else if (giftId < 4000000) {
    base = 2999981;
  }
  GiftPlace place;
  // Ids below their family's base or outside the families have no place in
  // the host's gift list.
  if (base == 0 || giftId < base || giftId - base > 29) return place;
  place.index = static_cast<int>(giftId - base);
  place.number = place.index + 1;
  return place;
}

// Takes the number from PlaceOfGift, 1 to 30, and finds its place among the ten of its family: 13
// gives 3 and so 8 a row, 17 gives 7 and 5 a row, 20 gives 10 and 2 a row. Outside the range the
// answer is 0, which StepGiftLines takes as no picture rows.
int GiftPicturesPerRow(int giftNumber) {
  if (giftNumber < 1 || giftNumber > 30) return 0;
  const int inFamily = (giftNumber - 1) % 10 + 1;
  if (inFamily <= 5) return 8;
  if (inFamily <= 8) return 5;
  return 2;
}

// Local time of day without a date, as in 09:05:00. localtime_r writes into the caller's own
// struct, so a call on another thread cannot change it. A time that cannot be converted gives an
// empty string.
CString FormatLogTime(int64_t t) {
  const time_t when = static_cast<time_t>(t);
  struct tm local {};
  if (localtime_r(&when, &local) == nullptr) return CString();
  char buffer[16];
  const size_t n = std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
  return CString(std::string(buffer, n));
}

bool IsOpenableLink(const CString& url) {
  std::string lower = url.str();
  // tolower is undefined for negative values other than EOF, and bytes above 0x7F are negative
  // where char is signed, hence the unsigned char.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* scheme : {"http://", "https://", "mms://", "rtsp://"})
    if (lower.rfind(scheme, 0) == 0) return true;
  return false;
}

void PostNoticeLine(const CString& text, CWnd* view, int64_t time) {
  // The view is tested before the item is made, since the item is given away with PostChatLogLine
  // and nothing here would free it.
  if (view == nullptr || !view->GetSafeHwnd()) return;
  auto* item = new ChatLogItem;
  item->kind = CHATLOG_NOTICE;
  item->time = FormatLogTime(time);
  item->text = text;
  PostChatLogLine(view, item);
}

// Built once, on the first call. The last field of an item is true for a control that starts
// hidden; OnInitDialog shows those a large room needs. The places are only a start, as OnSize
// moves the controls in use, and the two log items are placeholders for the log views made from
// them.
const DlgTemplate& TextChatTemplate() {
  static const DlgTemplate t = [] {
    DlgTemplate d;
    d.id = IDD_TEXTCHAT;
    d.cx = 400;
    d.cy = 160;
    d.style = WS_CHILD | WS_CLIPCHILDREN;
    d.fontFace = "宋体";
    d.pointSize = 9;
    const DWORD check = BS_AUTOCHECKBOX;
    d.items = {
        {static_cast<int>(IDC_TEXTCHAT_PUBLIC_LOG), "Static", "", 1, 0, 398, 80, 0, 0, false},
        {static_cast<int>(IDC_TEXTCHAT_SECOND_LOG), "Static", "", 1, 80, 398, 20, 0, 0, true},
        {static_cast<int>(IDC_TEXTCHAT_TARGETS_LABEL), "Static", "对", 5, 104, 8, 8, SS_LEFT, 0, false},
        {static_cast<int>(IDC_TEXTCHAT_TARGETS), "ComboBox", "", 15, 102, 50, 100, CBS_DROPDOWNLIST | WS_VSCROLL,
         0, false},
        {static_cast<int>(IDC_TEXTCHAT_PRIVATE), "Button", "", 70, 103, 9, 9, check, 0, false},
        {static_cast<int>(IDC_TEXTCHAT_PRIVATE_LABEL), "Static", "悄悄话", 80, 104, 24, 8, SS_LEFT, 0, false},
        {static_cast<int>(IDC_TEXTCHAT_BLOCK_PUBLIC), "Button", "", 106, 103, 9, 9, check, 0, true},
        {static_cast<int>(IDC_TEXTCHAT_BLOCK_PUBLIC_LABEL), "Static", "屏蔽公聊", 116, 104, 32, 8, SS_LEFT, 0,
         true},
        {static_cast<int>(IDC_TEXTCHAT_SPLIT), "Button", "", 150, 103, 9, 9, check, 0, true},
        {static_cast<int>(IDC_TEXTCHAT_SPLIT_LABEL), "Static", "分屏", 160, 104, 20, 8, SS_LEFT, 0, true},
        {static_cast<int>(IDC_TEXTCHAT_BLOCK_FLOWER), "Button", "", 5, 150, 9, 9, check, 0, true},
        {static_cast<int>(IDC_TEXTCHAT_BLOCK_FLOWER_LABEL), "Static", "屏蔽刷花效果", 15, 151, 50, 8, SS_LEFT, 0,
         false},
        {static_cast<int>(IDC_TEXTCHAT_INPUT), "RichEdit20A", "", 1, 116, 340, 30,
         ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL, 0, false},
        {static_cast<int>(IDC_TEXTCHAT_SEND), "Button", "", 346, 124, 40, 14, BS_PUSHBUTTON, 0, false},
        {static_cast<int>(IDC_TEXTCHAT_PAY), "Button", "", 185, 102, 40, 12, BS_PUSHBUTTON, 0, true},
        {static_cast<int>(IDC_TEXTCHAT_NETWORK), "Button", "网络选择", 228, 102, 40, 12, BS_PUSHBUTTON, 0, true},
        // Kept by the template, without a role in the pane.
        {178, "Button", "", 300, 150, 9, 9, check, 0, true},
        {210, "Static", "滚动", 310, 151, 16, 8, SS_LEFT, 0, true},
        {211, "Static", "动作", 330, 151, 16, 8, SS_LEFT, 0, true},
        {212, "ComboBox", "", 348, 150, 40, 60, CBS_DROPDOWNLIST, 0, true},
        {177, "Button", "", 290, 150, 9, 9, check, 0, true},
        {180, "Button", "刷花", 250, 150, 30, 10, BS_PUSHBUTTON, 0, true},
        {281, "Button", "文字聊天", 210, 150, 36, 10, BS_PUSHBUTTON, 0, true},
        {228, "Button", "", 0, 100, 400, 60, BS_GROUPBOX, 0, true},
    };
    return d;
  }();
  return t;
}

// The cast crosses from the window class to the room interface, so the handle of a window that is
// no room window gives null.
IRoomWindow* RoomWindowFromHandle(HWND hWnd) {
  return dynamic_cast<IRoomWindow*>(CWnd::FromHandle(hWnd));
}

CTextChatDlg::CTextChatDlg() : CDialog(IDD_TEXTCHAT) {
  m_dwMyUin = g_pPlugin ? g_pPlugin->m_MyUin : 0;
  m_Input.InitEmotionImages();
  OnCommand(IDC_TEXTCHAT_SEND, [this] { OnOK(); });
  OnMessage(WM_CHATLOG_ACTION, &CTextChatDlg::OnChatAction);
  OnMessage(WM_CHATLOG_ADDLINE, &CTextChatDlg::OnOpenStoredLink);
  OnControl(IDC_TEXTCHAT_TARGETS, CBN_SELCHANGE, &CTextChatDlg::OnTargetChanged);
  OnCommand(IDC_TEXTCHAT_PRIVATE, &CTextChatDlg::OnPrivateClicked);
  // The labels draw themselves over the pane's background.
  OnMessage(WM_CTLCOLORSTATIC, [](WPARAM, LPARAM) -> LRESULT { return 0; });
  OnMessage(WM_IM_SCREENSHOT_DONE, &CTextChatDlg::OnScreenshotReady);
  // The id is captured by value, so each command calls the one handler with its own number.
  for (UINT id : kMenuCommands) OnCommand(id, [this, id] { OnTargetCommand(id); });
  OnCommand(IDC_TEXTCHAT_PAY, &CTextChatDlg::OnPayPage);
  OnCommand(IDC_TEXTCHAT_NETWORK, &CTextChatDlg::OnNetworkSelect);
  // The target menu's items are owner-drawn: while it shows, the pane passes
  // their measuring and drawing on to the menu.
  OnMessage(WM_MEASUREITEM, &CTextChatDlg::OnMeasureItem);
  OnMessage(WM_DRAWITEM, &CTextChatDlg::OnDrawItem);
}

CTextChatDlg::~CTextChatDlg() {
  if (m_bObserving) {
    // The room window takes its observers off the list when it closes; a
    // pane that goes first leaves none behind that points at it.
    CCurrentUser::Instance()->RemoveObservers(m_pRoomKey);
  }
  if (m_hCapturedBitmap) ::DeleteObject(m_hCapturedBitmap);
  // The window goes here, while the members its handlers use still exist.
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CTextChatDlg::Create(CWnd* pRoomWindow) {
  // The pictures must be registered first, because OnInitDialog loads the check icons while the
  // window is being created.
  RegisterTextChatResources();
  return CreateIndirect(TextChatTemplate(), pRoomWindow);
}

int CTextChatDlg::OnCreate() {
  const int result = CDialog::OnCreate();
  if (result == -1) return result;
  ObserveRoom();
  return result;
}

void CTextChatDlg::ObserveRoom() {
  // A dialog made from a template may see no WM_CREATE: initialisation
  // registers the pane then, once.
  if (m_bObserving) return;
  IRoomWindow* room = Room();
  // The key is kept so that the destructor and OnTargetChanged name the same room even when the
  // room window can no longer be found.
  m_pRoomKey = room ? room->RoomKey() : nullptr;
  m_RoomKey = m_pRoomKey;
  CCurrentUser::Instance()->AddObserver(this);
  m_bObserving = true;
}

// Asks for the room by handle first and falls back on the parent window. The result may be null
// and is not to be kept: the handle is resolved afresh at each call, so a room window that has
// closed is not reached through an old pointer.
IRoomWindow* CTextChatDlg::Room() const {
  if (m_hRoomWnd)
    if (IRoomWindow* room = RoomWindowFromHandle(m_hRoomWnd)) return room;
  CWnd* parent = GetParent();
  return parent ? dynamic_cast<IRoomWindow*>(parent) : nullptr;
}

WORD CTextChatDlg::RoomType() const {
  IRoomWindow* room = Room();
  return room ? room->GetRoomType() : 0;
}

CString CTextChatDlg::MemberName(DWORD uin) const {
  CString name;
  if (IRoomWindow* room = Room()) {
    room->GetMemberName(uin, name);
  } else {
    name.Format("%d", static_cast<int>(uin));
  }
  return name;
}

BOOL CTextChatDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ObserveRoom();
  const WORD type = RoomType();

  // 1. The boxes with their check icons; private unticked, block flower hidden.
  struct Box {
    CButtonST* box;
    UINT id;
  };
  for (const Box& b : {Box{&m_btnPrivate, IDC_TEXTCHAT_PRIVATE}, Box{&m_btnBlockPublic, IDC_TEXTCHAT_BLOCK_PUBLIC},
                       Box{&m_btnSplit, IDC_TEXTCHAT_SPLIT}, Box{&m_btnBlockFlower, IDC_TEXTCHAT_BLOCK_FLOWER}}) {
    b.box->SubclassDlgItem(b.id, this);
    b.box->SetIcons(LoadPaneIcon(IDI_TEXTCHAT_CHECKED), reinterpret_cast<INT_PTR>(LoadPaneIcon(IDI_TEXTCHAT_UNCHECKED)));
    b.box->SetFlat(true, false);
    b.box->SetDrawValue(false, false);
  }
  struct Label {
    CTransparentStatic* label;
    UINT id;
  };
  for (const Label& l : {Label{&m_lblTargets, IDC_TEXTCHAT_TARGETS_LABEL}, Label{&m_lblPrivate, IDC_TEXTCHAT_PRIVATE_LABEL},
                         Label{&m_lblBlockPublic, IDC_TEXTCHAT_BLOCK_PUBLIC_LABEL},
                         Label{&m_lblSplit, IDC_TEXTCHAT_SPLIT_LABEL},
                         Label{&m_lblBlockFlower, IDC_TEXTCHAT_BLOCK_FLOWER_LABEL}})
    l.label->SubclassDlgItem(l.id, this);
  m_btnPrivate.SetCheck(0);
  m_btnBlockFlower.ShowWindow(SW_HIDE);
  // The label goes with its box: the box never shows in ten-person rooms.
  m_lblBlockFlower.ShowWindow(SW_HIDE);

  // 2. The send button.
  m_btnSend.SubclassDlgItem(IDC_TEXTCHAT_SEND, this);
  m_btnSend.SetWindowText("发 送(&S)");
  m_btnPay.SubclassDlgItem(IDC_TEXTCHAT_PAY, this);
  m_btnNetwork.SubclassDlgItem(IDC_TEXTCHAT_NETWORK, this);

  // 4. The input: a plain child without edges, change and mouse
  // notifications, at most 150 characters.
  m_pInput = m_Input.SubclassDlgItem(IDC_TEXTCHAT_INPUT, this) ? &m_Input : nullptr;
  m_Input.m_dwRoomId = m_dwRoomId;
  // 3. The format bar of the room type; its clicks go to the input (made
  // once the input has its window, which the bar is told).
  CreateFormatBar(type);
  if (m_pInput) {
    m_pInput->ModifyStyleEx(WS_EX_STATICEDGE | WS_EX_CLIENTEDGE, 0);
    m_pInput->SetEventMask(m_pInput->GetEventMask() | kInputEvents);
    m_pInput->LimitText(kInputLimit);
  }

  // 5. The public log.
  m_PublicLog.CreateFromStatic(this, IDC_TEXTCHAT_PUBLIC_LOG);
  m_PublicLog.m_nKeepLimit = kPublicKeep;
  m_PublicLog.m_dwRoomId = m_dwRoomId;
  m_PublicLog.PostMessage(WM_CHATLOG_CLEAR, 0, 0);
  m_PublicLog.m_nScroll = 1;

  // 6. The large room's boxes, second log, pictures and splitter.
  if (type == ROOM_TYPE_LARGE) {
    for (CWnd* w : {static_cast<CWnd*>(&m_btnBlockPublic), static_cast<CWnd*>(&m_lblBlockPublic),
                    static_cast<CWnd*>(&m_btnSplit), static_cast<CWnd*>(&m_lblSplit)})
      w->ShowWindow(SW_SHOW);
    // LayoutLargeRoom hides this box, so the tick set here is what makes ShowRoomText send the own
    // user's lines to the second log.
    m_btnSplit.SetCheck(1);
    m_btnBlockFlower.SetCheck(0);
    m_btnBlockFlower.ShowWindow(SW_SHOW);
    m_lblBlockFlower.ShowWindow(SW_SHOW);
    m_SecondLog.CreateFromStatic(this, IDC_TEXTCHAT_SECOND_LOG);
    m_SecondLog.m_nKeepLimit = kSecondKeep;
    m_SecondLog.m_dwRoomId = m_dwRoomId;
    m_SecondLog.PostMessage(WM_CHATLOG_CLEAR, 0, 0);
    m_SecondLog.m_nScroll = 1;
    m_btnSend.LoadButtonBitmap(&CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_BUTTON_SEND], false);
    CRect client;
    GetClientRect(&client);
    // Made after both logs, since it is given the two views it divides. The height cannot go below
    // 0, and OnSize at the end of this method gives it its final place.
    m_Splitter.CreateSplitter(CRect(2, 0, client.Width() - 2, std::max(0, client.Height() - 140)), this,
                              &m_PublicLog, &m_SecondLog);
    m_btnNetwork.LoadButtonBitmap(&CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_LARGEBUTTON], false);
    m_btnPay.LoadButtonBitmap(&CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_BT_BUYMONEY], false);
    m_btnNetwork.ShowWindow(SW_SHOW);
    m_btnPay.ShowWindow(SW_SHOW);
  } else {
    m_btnSplit.SetCheck(0);
    m_btnSend.LoadButtonBitmap(&CIMImageLink::m_ButtonResource.m_BackPic, false);
  }

  // 7. Tips over the bar's first buttons (the broadcast button has none).
  m_ToolTip.Create(this);
  m_ToolTip.Activate(TRUE);
  if (m_FormatBar.GetSafeHwnd()) {
    // The tip texts must be registered before LoadSallivoString looks them up. Each rectangle is
    // in the bar's own coordinates, so the tips still fit after the layout has moved the bar.
    RegisterRoomInputStrings();
    for (UINT command : RoomBarCommands(type)) {
      if (command == ID_ROOMBAR_TRUMPET) continue;
      CRect button;
      m_FormatBar.GetItemRect(m_FormatBar.CommandToIndex(command), &button);
      m_ToolTip.AddTool(&m_FormatBar, LoadSallivoString(command).c_str(), &button, command);
    }
  }

  // 8. The target list: everyone only.
  m_pTargets = dynamic_cast<CComboBox*>(GetDlgItem(IDC_TEXTCHAT_TARGETS));
  if (m_pTargets) {
    m_pTargets->ResetContent();
    const int at = m_pTargets->AddString(kTargetEveryone);
    // The item data holds the member's number, and 0 means everyone; GetSelectedTarget and
    // FindTargetEntry rely on it.
    m_pTargets->SetItemData(at, 0);
    m_pTargets->SetCurSel(at);
  }

  // Size messages before this point were ignored, since the controls were not all bound yet; now
  // the layout is allowed and run once by hand.
  m_bBound = true;
  CRect client;
  GetClientRect(&client);
  OnSize(SIZE_RESTORED, client.Width(), client.Height());
  return TRUE;
}

void CTextChatDlg::CreateFormatBar(WORD type) {
  if (!m_FormatBar.Create(this, type)) return;
  m_FormatBar.SetOwner(&m_Input);
  m_Input.m_pFormatBar = &m_FormatBar;
}

int CTextChatDlg::MainRoomStripHeight() const {
  CIMImageHelper lock(&CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_SEND_TITLE_BAR]);
  return std::max(0, lock.GetHeight());
}

void CTextChatDlg::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  // A minimised window reports 0 by 0, and places counted from the bottom would then lie above the
  // pane.
  if (!m_bBound || cx <= 0 || cy <= 0) return;
  const WORD type = RoomType();
  if (type == ROOM_TYPE_TEN) {
    LayoutTenRoom(cx, cy);
  } else if (type == ROOM_TYPE_LARGE) {
    LayoutLargeRoom(cx, cy);
  } else if (m_PublicLog.GetSafeHwnd()) {
    m_PublicLog.MoveWindow(2, 0, cx - 4, cy - 190);
  }
  Invalidate();
}

// Everything hangs from the bottom edge, and only the log and the input stretch. With H 400 the
// log ends at 250, the bar starts at 260 and the input runs from 298 to 350; with W 400 the input
// ends at 308, and a send button 80 wide starts at 310.
void CTextChatDlg::LayoutTenRoom(int W, int H) {
  const CSize button = StripStateSize(CIMImageLink::m_ButtonResource.m_BackPic, 5);
  const int sw = button.cx;
  const int sh = button.cy;
  m_lblTargets.MoveWindow(10, H - 133, 15, 15);
  if (m_pTargets) m_pTargets->MoveWindow(30, H - 137, 90, 209);
  m_btnPrivate.MoveWindow(140, H - 135, 16, 17);
  m_lblPrivate.MoveWindow(159, H - 133, 36, 15);
  if (m_FormatBar.GetSafeHwnd()) m_FormatBar.MoveWindow(199, H - 140, 110, 26);
  if (m_pInput) m_pInput->MoveWindow(2, H - 102, W - 94, 52);
  m_btnSend.MoveWindow(W - sw - 10, H - sh - 80, sw, sh);
  if (m_PublicLog.GetSafeHwnd()) m_PublicLog.MoveWindow(2, 0, W - 4, H - 150);
}

// Works from d, the height left above the send button's picture height. With H 400 and a send
// picture 50 high d is 350, the input starts at 338, and a strip of 20 above it leaves the logs
// 318. OnEraseBkgnd uses the same strip height, so its picture fills just the gap left between.
void CTextChatDlg::LayoutLargeRoom(int W, int H) {
  const CSize send = StripStateSize(CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_BUTTON_SEND], 5);
  const CSize style = StripStateSize(CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_BUTTON_SENDSTYLE], 5);
  const CSize pay = StripStateSize(CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_BT_BUYMONEY], 5);
  const CSize network = StripStateSize(CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_LARGEBUTTON], 5);
  const int sw = send.cx;
  const int sh = send.cy;
  const int m = style.cx;
  const int d = H - sh;
  m_lblTargets.MoveWindow(10, d - 32, 15, 20);
  if (m_pTargets) m_pTargets->MoveWindow(26, d - 35, 90, 73);
  m_btnPrivate.MoveWindow(114, d - 34, 20, 22);
  m_lblPrivate.MoveWindow(135, d - 31, 36, 19);
  m_btnBlockPublic.MoveWindow(171, d - 34, 16, 22);
  m_lblBlockPublic.MoveWindow(191, d - 31, 49, 19);
  m_btnSplit.MoveWindow(240, d - 34, 16, 22);
  m_btnBlockFlower.MoveWindow(240, d - 34, 16, 22);
  m_btnSplit.ShowWindow(SW_HIDE);
  m_btnBlockFlower.ShowWindow(SW_HIDE);
  m_lblSplit.MoveWindow(259, d - 32, 74, 20);
  m_lblBlockFlower.MoveWindow(259, d - 32, 74, 20);
  m_lblSplit.ShowWindow(SW_HIDE);
  m_lblBlockFlower.ShowWindow(SW_HIDE);
  m_btnPay.MoveWindow(245, d - 36, pay.cx, pay.cy);
  const int networkLeft = 245 + pay.cx + 4;
  m_btnNetwork.MoveWindow(networkLeft, d - 35, network.cx, network.cy);
  const int barLeft = networkLeft + network.cx + 1;
  if (m_FormatBar.GetSafeHwnd()) m_FormatBar.MoveWindow(barLeft, d - 38, std::max(0, W - barLeft), 26);
  if (m_pInput) m_pInput->MoveWindow(2, d - 12, W - m - sw - 82, sh + 2);
  m_btnSend.MoveWindow(W - m - sw - 74, d - 8, sw, sh);
  // The send picture is shared with the conversation window's captioned
  // buttons and so carries no text of its own: the button keeps its caption.
  const int bottom = d - 12 - MainRoomStripHeight();
  if (m_Splitter.GetSafeHwnd()) m_Splitter.MoveWindow(2, 0, W - 4, std::max(0, bottom));
  if (m_SecondLog.GetSafeHwnd()) m_SecondLog.ShowWindow(SW_SHOW);
}

void CTextChatDlg::OnPaint() {
  // The window kit paints without a separate erase step: the background
  // and the strip above the input are laid here.
  CPaintDC dc(this);
  OnEraseBkgnd(&dc);
}

BOOL CTextChatDlg::OnEraseBkgnd(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  pDC->FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
  int inputTop = 0;
  if (m_pInput && m_pInput->GetSafeHwnd()) {
    CRect input;
    m_pInput->GetWindowRect(&input);
    ScreenToClient(&input);
    inputTop = input.top;
  }
  const int strip = MainRoomStripHeight();
  if (strip > 0 && inputTop > 0 && client.Width() > 2) {
    CIMImageHelper picture(&CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_SEND_TITLE_BAR]);
    picture.StretchBlt(pDC, 1, inputTop - strip, client.Width() - 2, strip);
  }
  return TRUE;
}

void CTextChatDlg::OnOK() {
  // The send button and the dialog's Enter send the input; the pane never
  // ends by it.
  SendInputText();
}

void CTextChatDlg::RedrawLog(CWnd* view) {
  if (view && view->GetSafeHwnd()) view->RedrawWindow();
}

void CTextChatDlg::PostLine(CWnd* view, ChatLogItem* item) {
  PostChatLogLine(view, item);
}

// ---------------------------------------------------------------------------
// Showing

void CTextChatDlg::ShowRoomText(DWORD sender, DWORD receiver, const CString& name, const CString& wire, int64_t time,
                                DWORD sourceRoom) {
  ChatTextFormat record = ParseChatText(wire);
  // Who wrote the line and to whom is what the room connection says (its
  // source and destination), never the header the writer's client put in
  // the text: a header naming someone else would show his line as theirs.
  // For the own echo both are the same.
  record.sender = sender;
  record.receiver = receiver;
  DWORD me = 0;
  if (IMBase* host = IMBase::GetIMInstance()) {
    IMContact own;
    host->GetMyInfo(&own);
    me = own.number;
  }
  // With the box ticked only lines from or to the own user pass; a line between two others is
  // dropped before an item is allocated, whether it is private or not.
  if (m_btnBlockPublic.GetSafeHwnd() && m_btnBlockPublic.GetCheck() && sender != me && record.receiver != me) return;

  // MemberName asks this room alone, so a line relayed from another one gets its sender's name
  // from the caller, with the room and the number; own lines keep the plain name.
  if (sourceRoom != 0 && sender != m_dwMyUin) {
    record.senderName.Format("转播房间(%d)%s(%d)", static_cast<int>(sourceRoom), name.GetString(),
                             static_cast<int>(sender));
  } else {
    record.senderName = MemberName(sender);
  }
  record.receiverName = record.receiver == 0 ? CString(kTargetEveryone) : MemberName(record.receiver);

  auto* item = new ChatLogItem;
  item->kind = CHATLOG_CHAT;
  item->userId = static_cast<int>(sender);
  item->name = name;
  item->time = FormatLogTime(time);
  item->format = record;
  item->sourceRoomId = static_cast<int>(sourceRoom);

  CWnd* target = &m_PublicLog;
  IRoomWindow* room = Room();
  if (RoomType() == ROOM_TYPE_LARGE) {
    const WORD flags = room ? room->GetMemberFlags(sender) : 0;
    // Public lines of senders with these flags also go to the stage log. Without a room flags is 0
    // and the test fails, so room is not null inside.
    if ((flags == 4 || flags >= 8) && record.isPrivate == 0 && record.receiver == 0) {
      if (CWnd* stage = room->GetStageLog(); stage && stage->GetSafeHwnd()) {
        // PostLine gives an item away, so each log needs an object of its own.
        auto* copy = new ChatLogItem(*item);
        copy->kind = CHATLOG_STAGE_CHAT;
        PostLine(stage, copy);
        RedrawLog(stage);
      }
    }
    // With the split on, a line to or from the own user goes to the second log instead of the
    // public one, not to both.
    if (m_btnSplit.GetCheck() && (receiver == me || sender == me)) target = &m_SecondLog;
  }
  PostLine(target, item);
  RedrawLog(target);
}

void CTextChatDlg::AddSystemLine(const CString& text, BOOL force) {
  IRoomWindow* room = Room();
  // Without force the line depends on the room's GetEnterLeaveFlag() and is dropped when there is
  // no room. The refusals to something the user tried pass TRUE and are shown in either case.
  if (!force && !(room && room->GetEnterLeaveFlag())) return;
  auto* item = new ChatLogItem;
  item->kind = CHATLOG_SYSTEM;
  item->time = ChatLogTime();
  item->text = text;
  PostLine(&m_PublicLog, item);
}

void CTextChatDlg::AddPublishedLine(const CString& text, DWORD user, int64_t time) {
  auto* item = new ChatLogItem;
  item->kind = CHATLOG_IMPORTANT;
  item->time = FormatLogTime(time);
  item->text.Format("(%s发布)%s", MemberName(user).GetString(), text.GetString());
  PostLine(&m_PublicLog, item);
}

void CTextChatDlg::AddTimedLine(const CString& text, int64_t time) {
  auto* item = new ChatLogItem;
  item->kind = CHATLOG_BROADCAST;
  item->time = FormatLogTime(time);
  item->text = text;
  if (RoomType() == ROOM_TYPE_LARGE) {
    // The copy is taken first: once the item itself has been posted to the public log it is no
    // longer the pane's to read.
    PostLine(&m_SecondLog, new ChatLogItem(*item));
    RedrawLog(&m_SecondLog);
  }
  PostLine(&m_PublicLog, item);
}

void CTextChatDlg::AddFlaggedLine(const CString& text, BYTE vipLevel, BYTE richLevel) {
  auto* item = new ChatLogItem;
  item->kind = CHATLOG_VIP;
  item->text = text;
  item->vipLevel = vipLevel;
  item->richLevel = richLevel;
  PostLine(&m_PublicLog, item);
}

void CTextChatDlg::AddPrizeLine(const CString& text, BOOL toPublic, BOOL toSecond) {
  if (toPublic) {
    auto* item = new ChatLogItem;
    item->kind = CHATLOG_PRIZE;
    item->text = text;
    PostLine(&m_PublicLog, item);
  }
  // Only large rooms have a second log; PostLine drops a line without a view.
  if (toSecond) {
    auto* item = new ChatLogItem;
    item->kind = CHATLOG_PRIZE;
    item->text = text;
    PostLine(&m_SecondLog, item);
  }
}

void CTextChatDlg::QueueGiftLine(const GiftNotice& gift, int count) {
  const bool wasEmpty = m_GiftQueue.empty();
  GiftLine line;
  line.sender = gift.sender;
  line.receiver = gift.receiver;
  line.giftId = gift.giftId;
  // A negative count becomes 0; such a gift still gets its opening and closing lines, without
  // pictures.
  line.remaining = std::max(0, count);
  line.total = line.remaining;
  m_GiftQueue.push_back(line);
  m_nGiftQueueCount = static_cast<int>(m_GiftQueue.size());
  // Started only for the first gift in the queue. For a later one the timer already runs, and
  // setting it again would push the next tick back by a full second.
  if (wasEmpty) SetTimer(TIMER_GIFT_LINES, kGiftTickMs);
}

void CTextChatDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != TIMER_GIFT_LINES) {
    CDialog::OnTimer(nIDEvent);
    return;
  }
  // The timer runs as a single shot: it is stopped before the step and set again only while gifts
  // are left, so a slow step cannot pile up ticks.
  KillTimer(TIMER_GIFT_LINES);
  if (m_GiftQueue.empty()) return;
  StepGiftLines();
  if (!m_GiftQueue.empty()) SetTimer(TIMER_GIFT_LINES, kGiftTickMs);
}

void CTextChatDlg::StepGiftLines() {
  if (m_GiftQueue.empty()) return;
  // A reference into the queue, valid until pop_front at the end; nothing may use line after that.
  GiftLine& line = m_GiftQueue.front();
  const GiftPlace place = PlaceOfGift(line.giftId);
  CString giftName;
  if (place.index >= 0)
    if (IMBase* host = IMBase::GetIMInstance()) giftName = host->GetListItemText(place.index);
  const auto nameOf = [this](DWORD uin) { return uin == m_dwMyUin ? CString("你") : MemberName(uin); };
  const CString senderName = nameOf(line.sender);
  const CString receiverName = nameOf(line.receiver);

  // Equal only in the first step of a gift, since each further step has a smaller remainder; so
  // the opening line is written once.
  if (line.remaining == line.total) {
    auto* item = new ChatLogItem;
    item->kind = CHATLOG_GIFT;
    item->time = ChatLogTime();
    item->text.Format("%s送给%s--%s:", senderName.GetString(), receiverName.GetString(), giftName.GetString());
    item->name = senderName;
    item->targetName = receiverName;
    item->giftCount = 0;
    item->giftName = giftName;
    PostLine(&m_PublicLog, item);
  }

  const int n = std::min(line.remaining, kGiftStep);
  const int perRow = GiftPicturesPerRow(place.number);
  // At 0 a row the loop below would never end.
  if (perRow > 0) {
    int done = 0;
    while (done < n) {
      // Gift number 7 goes 5 to a row, so 12 pictures make rows of 5, 5 and 2. The format.sender
      // field is used here for the running count of pictures, in this case 5, 10 and 12; in a
      // gift's second step it counts on from 40.
      const int row = std::min(perRow, n - done);
      done += row;
      auto* item = new ChatLogItem;
      item->kind = CHATLOG_GIFT_PICTURES;
      item->userId = place.number;
      item->pictureCount = row;
      item->format.sender = static_cast<DWORD>(line.shown + done);
      PostLine(&m_PublicLog, item);
      RedrawLog(&m_PublicLog);
    }
  }

  // Each step reports its own pictures only, so the reports add up to the whole: a gift of 100 is
  // reported as 40, 40 and 20.
  if (RoomType() == ROOM_TYPE_TEN)
    if (IRoomWindow* room = Room()) room->OnGiftShown(line.receiver, line.giftId, n);

  // A remainder of exactly 40 was dealt with in full just now and ends the gift here; only above
  // 40 does it wait for another tick.
  if (line.remaining > kGiftStep) {
    line.shown += kGiftStep;
    line.remaining -= kGiftStep;
    return;
  }
  line.remaining = 0;
  auto* item = new ChatLogItem;
  item->kind = CHATLOG_GIFT;
  item->time = ChatLogTime();
  item->text.Format("%s送给%s总共%d个%s", senderName.GetString(), receiverName.GetString(), line.total,
                    giftName.GetString());
  item->name = senderName;
  item->targetName = receiverName;
  item->giftCount = line.total;
  item->giftName = giftName;
  PostLine(&m_PublicLog, item);
  m_GiftQueue.pop_front();
  m_nGiftQueueCount = static_cast<int>(m_GiftQueue.size());
}

CString CTextChatDlg::GetLogText(int which) {
  CHTMLCtrl& log = which == 0 ? m_PublicLog : m_SecondLog;
  if (!log.GetSafeHwnd()) return CString();
  return log.GetLinesText();
}

// ---------------------------------------------------------------------------
// Targets

DWORD CTextChatDlg::GetSelectedTarget() const {
  if (!m_pTargets) return 0;
  const int sel = m_pTargets->GetCurSel();
  // No selection gives the same 0 as everyone, so a caller has one case to handle for no single
  // member.
  if (sel < 0) return 0;
  return static_cast<DWORD>(m_pTargets->GetItemData(sel));
}

int CTextChatDlg::FindTargetEntry(DWORD uin) const {
  if (!m_pTargets) return -1;
  for (int i = 0; i < m_pTargets->GetCount(); ++i)
    if (static_cast<DWORD>(m_pTargets->GetItemData(i)) == uin) return i;
  return -1;
}

void CTextChatDlg::FillTargetList() {
  if (!m_pTargets) return;
  m_pTargets->ResetContent();
  const int all = m_pTargets->AddString(kTargetEveryone);
  m_pTargets->SetItemData(all, 0);
  m_pTargets->SetCurSel(all);
  IRoomWindow* room = Room();
  if (!room) return;
  int added = 0;
  // Recent targets run from oldest to newest. One who is not in the room now is skipped without
  // counting towards the ten, but stays in m_RecentTargets and can show again in a later refill
  // once he is back.
  for (DWORD uin : m_RecentTargets) {
    if (added >= kMaxRecent) break;
    CChatUserInfo* member = room->FindMember(uin);
    if (!member) continue;
    // Every member gets an entry of his own, flagged or not. Each goes in
    // right under everyone, so the newest stands first and the oldest last,
    // as when targets are added one by one.
    const int at = m_pTargets->InsertString(1, Format("%s(%d)", member->m_Name, uin));
    m_pTargets->SetItemData(at, uin);
    ++added;
  }
}

// Refills the list first, which also selects everyone; for the own user that selection stays and
// the private tick is removed. A target not among the recent ones gets an entry that lasts only
// until the next refill, as m_RecentTargets is not changed here.
void CTextChatDlg::SelectChatTarget(const CString& name, DWORD uin) {
  if (!m_pTargets) return;
  FillTargetList();
  if (uin == m_dwMyUin) {
    m_btnPrivate.SetCheck(0);
    return;
  }
  int at = FindTargetEntry(uin);
  if (at < 0) {
    // At eleven entries, everyone and ten members, the last is dropped to make room, so the count
    // stays at eleven.
    if (m_pTargets->GetCount() > kMaxRecent) m_pTargets->DeleteString(static_cast<UINT>(m_pTargets->GetCount() - 1));
    at = m_pTargets->InsertString(1, Format("%s(%d)", name, uin));
    m_pTargets->SetItemData(at, uin);
  }
  // A selection set from code raises no CBN_SELCHANGE in Windows, so OnTargetChanged does not run
  // and the choice is not announced again.
  m_pTargets->SetCurSel(at);
}

// Removing the number first turns a repeated target into the newest one instead of storing it
// twice. The list is then cut to nine before the push, so it holds ten at most; with ten stored
// and an eleventh added, the front one, the oldest, is lost.
void CTextChatDlg::UpdateRecentTarget(DWORD uin, const CString& name, bool add) {
  if (uin == 0) return;
  m_RecentTargets.remove(uin);
  if (add) {
    while (static_cast<int>(m_RecentTargets.size()) > kMaxRecent - 1) m_RecentTargets.pop_front();
    m_RecentTargets.push_back(uin);
  }
  UpdateTargetEntry(uin, name, add);
}

void CTextChatDlg::UpdateTargetEntry(DWORD uin, const CString& name, bool add) {
  if (!m_pTargets) return;
  const CString text = Format("%s(%d)", name, uin);
  const int at = FindTargetEntry(uin);
  if (at >= 0) {
    if (!add) {
      // Read before the entry is deleted, as the deletion changes the indexes. A removed target
      // that was selected hands the selection to everyone, the entry at 0.
      const bool selected = m_pTargets->GetCurSel() == at;
      m_pTargets->DeleteString(static_cast<UINT>(at));
      if (selected) m_pTargets->SetCurSel(0);
      return;
    }
    if (at == 1) return;
    m_pTargets->DeleteString(static_cast<UINT>(at));
    if (m_pTargets->GetCount() > kMaxRecent) m_pTargets->DeleteString(static_cast<UINT>(m_pTargets->GetCount() - 1));
  } else if (!add) {
    return;
  } else if (m_pTargets->GetCount() > kMaxRecent) {
    // The list never outgrows everyone and ten members.
    m_pTargets->DeleteString(static_cast<UINT>(m_pTargets->GetCount() - 1));
  }
  const int inserted = m_pTargets->InsertString(1, text);
  m_pTargets->SetItemData(inserted, uin);
  m_pTargets->SetCurSel(inserted);
}

// The message carries a UserActionParam made with new, and this handler frees it, so the number is
// copied out before the delete. Whoever posts the message must not touch the object afterwards.
LRESULT CTextChatDlg::OnChatAction(WPARAM, LPARAM lParam) {
  auto* param = reinterpret_cast<UserActionParam*>(lParam);
  if (param == nullptr) return 0;
  const DWORD uin = static_cast<DWORD>(param->uin);
  delete param;
  const CString name = MemberName(uin);
  if (uin != 0) {
    SelectChatTarget(name, uin);
  } else if (m_pTargets) {
    m_pTargets->SetCurSel(0);
    m_btnPrivate.SetCheck(0);
  }
  if (IRoomWindow* room = Room()) {
    if (CWnd* chooser = room->GetGiftChooser(); chooser && chooser->GetSafeHwnd()) {
      const WORD type = room->GetRoomType();
      if (type == ROOM_TYPE_LARGE) {
        chooser->PostMessage(WM_GIFT_SETRECEIVER, 1, static_cast<LPARAM>(uin));
      } else if (type == ROOM_TYPE_TEN) {
        chooser->PostMessage(WM_TENGIFT_SETRECEIVER, 1, static_cast<LPARAM>(uin));
      }
    }
  }
  if (m_PublicLog.GetSafeHwnd() && m_PublicLog.m_bDocumentReady) m_PublicLog.RefreshPictures();
  return 1;
}

// A private line needs a single receiver, so choosing everyone removes the tick. The choice is
// then announced with this pane as sender, which lets OnCurrentUserChanged pass over its own news.
void CTextChatDlg::OnTargetChanged() {
  const DWORD uin = GetSelectedTarget();
  if (uin == 0) m_btnPrivate.SetCheck(0);
  CCurrentUser::Instance()->SetCurrentUser(this, uin, m_pRoomKey);
}

void CTextChatDlg::OnCurrentUserChanged(CWnd* sender, DWORD uin) {
  if (sender == this) return;
  auto* param = new UserActionParam;
  param->uin = static_cast<int>(uin);
  // Posted, so the change is worked off after the announcing call has returned. A post that fails
  // would leave the object without an owner; otherwise OnChatAction deletes it.
  if (!PostMessage(WM_CHATLOG_ACTION, 1, reinterpret_cast<LPARAM>(param))) delete param;
}

// The check box has already turned itself over when the click arrives, so for everyone the tick is
// taken back and the refusal shown.
void CTextChatDlg::OnPrivateClicked() {
  if (GetSelectedTarget() != 0) return;
  m_btnPrivate.SetCheck(0);
  AddSystemLine(kNoPrivateToEveryone, TRUE);
}

void CTextChatDlg::ShowTargetMenu() {
  const DWORD uin = GetSelectedTarget();
  if (uin == 0) {
    AddSystemLine(kNotForEveryone, TRUE);
    return;
  }
  IRoomWindow* room = Room();
  CImageList images;
  images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 4);
  const QImage picture = plat::ui::LoadResourceImage(SallivoModule(), plat::ui::ResourceType::Bitmap,
                                                     MAKEINTRESOURCE(IDB_TEXTCHAT_TARGET_MENU));
  if (!picture.isNull()) {
    CBitmap strip;
    strip.Attach(plat::ui::BitmapFromImage(picture));
    // Pixels of this grey become the transparent part of the pictures. The list keeps a copy, so
    // the strip may go at the end of the block.
    images.Add(&strip, RGB(192, 192, 192));
  }
  CGfxPopupMenu menu;
  menu.CreatePopupMenu();
  menu.SetImageList(&images);
  if (uin != m_dwMyUin) {
    IMBase* host = IMBase::GetIMInstance();
    IMContact contact;
    if (host) host->GetContactInfo(uin, &contact);
    if (contact.isValid()) {
      menu.AppendIconItem(ID_TARGET_SENDMSG, "收发讯息", MenuImageOf(ID_TARGET_SENDMSG));
    } else {
      menu.AppendIconItem(ID_TARGET_ADDFRIEND, "加为好友", MenuImageOf(ID_TARGET_ADDFRIEND));
    }
    menu.AppendIconItem(ID_TARGET_INFO, "查看资料", MenuImageOf(ID_TARGET_INFO));
    const WORD myFlags = room ? room->GetMyMemberFlags() : 0;
    // Without a room myFlags is 0, so inside this block room is not null. OnTargetCommand tests
    // the flags again for kicking out, as they may change while the menu is open.
    if (myFlags > 3) {
      menu.AppendIconItem(ID_TARGET_KICKOUT, "踢出房间", MenuImageOf(ID_TARGET_KICKOUT));
      menu.AppendIconItem(ID_TARGET_BLACKLIST, "加入黑名单", MenuImageOf(ID_TARGET_BLACKLIST));
      menu.AppendIconItem(ID_TARGET_FORBIDCHAT, "禁止在房间内发言", MenuImageOf(ID_TARGET_FORBIDCHAT));
      const WORD type = room ? room->GetRoomType() : 0;
      if (type == ROOM_TYPE_TEN) {
        menu.AppendIconItem(ID_TARGET_MIC, room->IsMicHolder(uin) ? "收回麦克" : "递交麦克",
                            MenuImageOf(ID_TARGET_MIC));
      } else if (type == ROOM_TYPE_LARGE && room->GetPublicScreenFlag()) {
        menu.AppendIconItem(ID_TARGET_PUBLICSCREEN, "将此好友抱上公屏", MenuImageOf(ID_TARGET_PUBLICSCREEN));
      }
    }
    if (room && room->FindMember(uin) && !room->IsMemberHidden(uin)) {
      CString money;
      money.Format("赠送%s", GetCurrencyName().GetString());
      menu.AppendIconItem(ID_TARGET_SENDMONEY, money, MenuImageOf(ID_TARGET_SENDMONEY));
    }
  }
  CPoint cursor;
  ::GetCursorPos(&cursor);
  // The handle is copied because the menu runs its own message loop, in which the pane may be
  // destroyed. Afterwards only this local copy can be used to find out; reading m_hWnd could touch
  // a dead object.
  const HWND self = m_hWnd;
  // Set only while the menu is open, so OnMeasureItem and OnDrawItem have a menu to pass its items
  // to.
  m_pMenu = &menu;
  menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, cursor.x, cursor.y, this);
  if (!::IsWindow(self)) return;  // the pane went while its menu ran
  m_pMenu = nullptr;
}

LRESULT CTextChatDlg::OnMeasureItem(WPARAM wParam, LPARAM lParam) {
  auto* mis = reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam);
  if (m_pMenu && mis && mis->CtlType == ODT_MENU) {
    m_pMenu->MeasureItem(mis);
    return TRUE;
  }
  return DefWindowProc(WM_MEASUREITEM, wParam, lParam);
}

LRESULT CTextChatDlg::OnDrawItem(WPARAM wParam, LPARAM lParam) {
  auto* dis = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
  if (m_pMenu && dis && dis->CtlType == ODT_MENU) {
    m_pMenu->DrawItem(dis);
    return TRUE;
  }
  return DefWindowProc(WM_DRAWITEM, wParam, lParam);
}

void CTextChatDlg::OnTargetCommand(UINT id) {
  const DWORD uin = GetSelectedTarget();
  IMBase* host = IMBase::GetIMInstance();
  IRoomWindow* room = Room();
  // Handled before the common test for 0, because this command answers everyone with a refusal,
  // where the others below just do nothing.
  if (id == ID_TARGET_KICKOUT) {
    if (!room || room->GetMyMemberFlags() <= 3) {
      AddSystemLine(kNotManager, TRUE);
    } else if (uin == 0) {
      AddSystemLine(kNotForEveryone, TRUE);
    } else {
      room->ConfirmKickOutOfRoom(uin, m_dwRoomId);
    }
    return;
  }
  if (uin == 0) return;
  switch (id) {
    case ID_TARGET_SENDMSG:
      if (host) host->OpenChatWindowLater(uin);
      break;
    case ID_TARGET_ADDFRIEND: {
      if (!host) break;
      IMContact contact;
      host->GetContactInfo(uin, &contact);
      if (contact.isValid()) {
        CString text;
        text.Format(kAlreadyFriend, contact.nickname.c_str(), static_cast<int>(uin));
        AddSystemLine(text, TRUE);
      } else {
        host->AddFriend(uin, 0);
      }
      break;
    }
    case ID_TARGET_INFO:
      if (host) host->ShowContactInfo(uin);
      break;
    case ID_TARGET_BLACKLIST:
      if (room) room->ConfirmBlacklist(uin);
      break;
    case ID_TARGET_FORBIDCHAT:
      if (room) room->ConfirmForbidChat(uin);
      break;
    case ID_TARGET_MIC:
      if (room) {
        // Told to the room before the request goes out, so the room knows the target by the time
        // an answer comes.
        room->SetMicCommandTarget(uin);
        if (ChatConnection* connection = room->GetConnection()) {
          if (room->IsMicHolder(uin)) {
            connection->SendKickOutConf(uin);
          } else {
            connection->SendConfDragIn(uin);
          }
        }
      }
      break;
    case ID_TARGET_SENDMONEY:
      if (host) {
        CChatUserInfo* member = room ? room->FindMember(uin) : nullptr;
        host->ShowSendMoneyDialog(uin, member ? member->m_Name : CString(""));
      }
      break;
    case ID_TARGET_PUBLICSCREEN:
      if (room)
        if (ChatConnection* connection = room->GetConnection()) connection->SendConfDragIn(uin);
      break;
    default:
      break;
  }
}

void CTextChatDlg::OnPayPage() {
  IMBase* host = IMBase::GetIMInstance();
  if (!host) return;
  CString address = "http://";
  address += host->GetServiceHost("www");
  address += "/pay/bankpay.aspx";
  host->OpenURL(address);
}

void CTextChatDlg::OnNetworkSelect() {
  if (IMBase* host = IMBase::GetIMInstance()) host->DetectRoomServer(m_dwRoomId, RoomType(), this);
}

LRESULT CTextChatDlg::OnOpenStoredLink(WPARAM, LPARAM) {
  const CString link = m_PublicLog.m_strLastOpenedLink;
  // Only what the log itself would open leaves for the desktop's opener.
  if (IsOpenableLink(link)) ShellExecute(GetSafeHwnd(), "open", link.GetString(), nullptr, nullptr, SW_SHOWNORMAL);
  return 0;
}

LRESULT CTextChatDlg::OnScreenshotReady(WPARAM, LPARAM) {
  // The cut of the capture that just ended, unless one is waiting already.
  if (!m_hCapturedBitmap && m_Grab.m_hScreen) {
    CClientDC dc(this);
    m_hCapturedBitmap = m_Grab.CutSelection(&dc);
  }
  if (!m_hCapturedBitmap) return 0;
  HBITMAP bitmap = m_hCapturedBitmap;
  // The pane gives the bitmap up here, so the destructor cannot free it a second time and the next
  // capture finds the place empty.
  m_hCapturedBitmap = nullptr;
  // Two captures within one second must not share an id.
  const DWORD now = static_cast<DWORD>(std::time(nullptr));
  // The id is the time in seconds unless that is taken: two captures in second 1000 get 1000 and
  // 1001, and a third in second 1001 gets 1002.
  const DWORD id = std::max(now, m_dwLastShotId + 1);
  m_dwLastShotId = id;
  // The pending copy is the pane's own: the bitmap goes once it is in the input.
  AddPendingPicture(id, bitmap->image.copy(), ChatPictureKind::Screenshot);
  if (m_pInput) {
    m_Input.InsertBitmap(bitmap, id, ChatPictureKind::Screenshot);
  } else {
    ::DeleteObject(bitmap);
  }
  if (CWnd* roomWnd = CWnd::FromHandle(m_hRoomWnd)) roomWnd->ShowWindow(SW_SHOWNORMAL);
  return 0;
}

// The second log is tested because it has a window only in large rooms. The send button is left
// disabled, and m_RecentTargets is kept, so a later refill brings back the targets still in the
// room.
void CTextChatDlg::ResetChat() {
  m_PublicLog.PostMessage(WM_CHATLOG_CLEAR, 0, 0);
  if (m_SecondLog.GetSafeHwnd()) m_SecondLog.PostMessage(WM_CHATLOG_CLEAR, 0, 0);
  if (m_pTargets) {
    m_pTargets->ResetContent();
    const int at = m_pTargets->AddString(kTargetEveryone);
    m_pTargets->SetItemData(at, 0);
    m_pTargets->SetCurSel(at);
  }
  if (m_pInput) m_pInput->SetWindowText("");
  m_btnSend.EnableWindow(FALSE);
}

}  // namespace IMPTPChat
