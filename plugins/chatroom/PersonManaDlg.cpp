/*
 * Edits one room's settings in a container dialog with two child pages, and asks for a room
 * password in a separate prompt. Each dialog's constructor registers a template built in code, so
 * it is in place before a window is created from it. A page window is created when first shown:
 * the media page then loads its own values, while the container fills the message page each time
 * its button is clicked. OK reads the visible page's controls into its members, lays them over a
 * freshly read record and saves that.
 */
#include "plugins/chatroom/PersonManaDlg.h"

#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/IRoomWindow.h"

namespace IMPTPChat {

namespace {

constexpr const char* kBrand = "Xolva";
// The strip above a page where the container's caption stands.
constexpr int kPageStrip = 24;
// A stored message mode above this counts as "receive all".
constexpr BYTE kLastMsgMode = 3;

}  // namespace

// ---------------------------------------------------------------- media page

void CPersonMediaDlg::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_PERSON_MEDIA;
  t.cx = 230;
  t.cy = 100;
  t.style = WS_CHILD;
  t.fontFace = "MS Shell Dlg";
  t.pointSize = 8;
  // Item order carries meaning: DDX_Radio counts from IDC_SHOW_VIDEO as 0, so IDC_SHOW_PICTURE is
  // 1, and the WS_GROUP on the next box ends the radio group.
  t.items = {
      {9201, "Button", "进入视聊显示", 6, 2, 206, 28, BS_GROUPBOX, 0},
      {IDC_SHOW_VIDEO, "Button", "显示视频输出", 16, 14, 80, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0},
      {IDC_SHOW_PICTURE, "Button", "显示用户头像", 110, 14, 80, 10, BS_AUTORADIOBUTTON, 0},
      {9202, "Button", "媒体屏蔽控制", 6, 34, 206, 28, BS_GROUPBOX | WS_GROUP, 0},
      {IDC_BLOCK_PUBLIC_MEDIA, "Button", "公聊屏蔽媒体", 16, 46, 80, 10, BS_AUTOCHECKBOX | WS_TABSTOP, 0},
      {IDC_BLOCK_PRIVATE_MEDIA, "Button", "私聊屏蔽媒体", 110, 46, 80, 10, BS_AUTOCHECKBOX | WS_TABSTOP, 0},
      {9203, "Button", "消息设置", 6, 66, 206, 28, BS_GROUPBOX, 0},
      {IDC_ENTER_LEAVE, "Button", "用户进出房间消息", 16, 78, 100, 10, BS_AUTOCHECKBOX | WS_TABSTOP, 0},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

CPersonMediaDlg::CPersonMediaDlg() : IMOptionDlg(IDD_PERSON_MEDIA, "", nullptr) {
  RegisterTemplate();
  // The announcement setting is taken from the box as soon as it changes.
  OnCommand(IDC_ENTER_LEAVE, [this] { UpdateData(TRUE); });
}

BOOL CPersonMediaDlg::OnInitDialog() {
  IMOptionDlg::OnInitDialog();
  // This flag comes from the room window, not from the settings record; without a room the box
  // starts unchecked.
  m_bEnterLeave = m_pRoom && m_pRoom->GetEnterLeaveFlag() ? 1 : 0;
  // Seeds the record so that the page still has values to show when there is no plug-in object.
  RoomSettingsRecord record = RoomSettingsRecord::MakeNew(m_dwRoomId, 0);
  if (g_pPlugin) g_pPlugin->GetRoomSettings(m_dwRoomId, &record);
  // The radio index runs opposite to the stored flag: 1 selects button 0 (video), while any other
  // value selects button 1 (pictures).
  m_nShowMode = record.showCameraVideo == 1 ? 0 : 1;
  m_bBlockPublic = record.blockPublicMedia ? 1 : 0;
  m_bBlockPrivate = record.blockPrivateMedia ? 1 : 0;
  // Comes after all members are set, since it copies them into the controls.
  UpdateData(FALSE);
  return TRUE;
}

void CPersonMediaDlg::DoDataExchange(CDataExchange* pDX) {
  IMOptionDlg::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_SHOW_VIDEO, m_nShowMode);
  DDX_Check(pDX, IDC_BLOCK_PUBLIC_MEDIA, m_bBlockPublic);
  DDX_Check(pDX, IDC_BLOCK_PRIVATE_MEDIA, m_bBlockPrivate);
  DDX_Check(pDX, IDC_ENTER_LEAVE, m_bEnterLeave);
}

// ---------------------------------------------------------------- message page

void CPersonMsgDlg::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_PERSON_MSG;
  t.cx = 230;
  t.cy = 170;
  t.style = WS_CHILD;
  t.fontFace = "MS Shell Dlg";
  t.pointSize = 8;
  // The buttons from IDC_MSG_ALL on are numbered 0 to 3 in this order, and that number is what
  // gets stored as msgMode. Reordering them would change the meaning of saved settings.
  t.items = {
      {IDC_OLD_MSG_BOX, "Button", "", 6, 2, 206, 62, BS_GROUPBOX, 0},
      {346, "Button", "接收所有消息", 16, 14, 90, 10, BS_AUTORADIOBUTTON | WS_GROUP, 0},
      {215, "Button", "接收消息不提示", 110, 14, 90, 10, BS_AUTORADIOBUTTON, 0},
      {216, "Button", "屏蔽所有消息", 16, 28, 90, 10, BS_AUTORADIOBUTTON, 0},
      {248, "Button", "只提示发给我的消息", 110, 28, 100, 10, BS_AUTORADIOBUTTON, 0},
      {259, "Button", "只提示发给我和所有人的消息", 16, 42, 130, 10, BS_AUTORADIOBUTTON, 0},
      {IDC_MSG_BOX, "Button", "", 6, 68, 206, 46, BS_GROUPBOX | WS_GROUP, 0},
      {IDC_MSG_ALL, "Button", "接收全部消息", 16, 80, 90, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0},
      {IDC_MSG_TO_ME, "Button", "接收发给我的消息", 110, 80, 100, 10, BS_AUTORADIOBUTTON, 0},
      {IDC_MSG_NONE, "Button", "屏蔽所有消息", 16, 96, 90, 10, BS_AUTORADIOBUTTON, 0},
      {IDC_MSG_TO_ME_AND_ALL, "Button", "接收发给我和所有人的消息", 110, 96, 110, 10, BS_AUTORADIOBUTTON, 0},
      {IDC_MEDIA_NOTICE_BOX, "Button", "媒体消息接收设置", 6, 118, 206, 28, BS_GROUPBOX | WS_GROUP, 0},
      {IDC_NO_MEDIA_NOTICE, "Button", "不提示公聊媒体消息", 16, 130, 110, 10, BS_AUTOCHECKBOX | WS_TABSTOP, 0},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

CPersonMsgDlg::CPersonMsgDlg() : IMOptionDlg(IDD_PERSON_MSG, "", nullptr) { RegisterTemplate(); }

BOOL CPersonMsgDlg::OnInitDialog() {
  IMOptionDlg::OnInitDialog();
  CString caption;
  caption.Format("%s消息接收设置", kBrand);
  for (int box : {IDC_OLD_MSG_BOX, IDC_MSG_BOX})
    if (CWnd* w = GetDlgItem(box)) w->SetWindowText(caption);
  // The old group gives way: the group in use, with the media notice box
  // below it, moves up into its place.
  CRect oldBox, newBox;
  GetDlgItem(IDC_OLD_MSG_BOX)->GetWindowRect(&oldBox);
  GetDlgItem(IDC_MSG_BOX)->GetWindowRect(&newBox);
  // Both rectangles are in screen coordinates, but their difference holds in client coordinates
  // too. The boxes are laid out at 2 and 68, so the shift is the pixel equivalent of 66 dialog
  // units.
  const int shift = newBox.top - oldBox.top;
  // Number 215 is also IDC_SHOW_PICTURE, but on the other page; GetDlgItem looks only among this
  // dialog's children.
  for (int id : {IDC_OLD_MSG_BOX, 346, 215, 216, 248, 259})
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
  for (int id : {IDC_MSG_BOX, IDC_MSG_ALL, IDC_MSG_TO_ME, IDC_MSG_NONE, IDC_MSG_TO_ME_AND_ALL, IDC_MEDIA_NOTICE_BOX,
                 IDC_NO_MEDIA_NOTICE}) {
    CWnd* w = GetDlgItem(id);
    if (!w) continue;
    CRect rc;
    w->GetWindowRect(&rc);
    // MoveWindow expects a child's position in the parent's client coordinates, while
    // GetWindowRect gives screen coordinates.
    ScreenToClient(&rc);
    w->MoveWindow(rc.left, rc.top - shift, rc.Width(), rc.Height());
  }
  UpdateData(FALSE);
  return TRUE;
}

void CPersonMsgDlg::DoDataExchange(CDataExchange* pDX) {
  IMOptionDlg::DoDataExchange(pDX);
  // With no button selected DDX_Radio yields -1, which the container's OnOK turns into 0.
  DDX_Radio(pDX, IDC_MSG_ALL, m_nMsgMode);
  DDX_Check(pDX, IDC_NO_MEDIA_NOTICE, m_bNoMediaNotice);
}

// ---------------------------------------------------------------- container

void CPersonManaDlg::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_PERSON_MANAGE;
  t.caption = "个人设置";
  t.cx = 284;
  t.cy = 158;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.fontFace = "MS Shell Dlg";
  t.pointSize = 8;
  // The IDC_PERSON_AREA rectangle decides where the pages go: OnInitDialog reads it back in pixels
  // after the dialog is created.
  t.items = {
      {IDC_PERSON_HEADER, "Button", "个人设置", 4, 4, 52, 16, BS_PUSHBUTTON, 0},
      {IDC_PERSON_MEDIA_PAGE, "Button", "媒体控制       ", 4, 24, 52, 16, BS_PUSHBUTTON | WS_TABSTOP, 0},
      {IDC_PERSON_MSG_PAGE, "Button", "消息设置       ", 4, 42, 52, 16, BS_PUSHBUTTON | WS_TABSTOP, 0},
      {IDC_PERSON_AREA, "Static", "", 60, 4, 220, 128, static_cast<DWORD>(SS_LEFT | WS_BORDER), 0},
      {IDC_PERSON_CAPTION, "Static", "", 90, 9, 60, 12, SS_LEFT, 0},
      {IDOK, "Button", "修改", 170, 138, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
      {IDCANCEL, "Button", "退出", 228, 138, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

// m_Pages points at the page members, so the pages live exactly as long as the container. Index 0
// is the media page and 1 the message page; ShowPage and OnOK rely on these numbers.
CPersonManaDlg::CPersonManaDlg(CWnd* pRoomWnd)
    : CMyDlg(IDD_PERSON_MANAGE, pRoomWnd),
      m_pRoomWnd(pRoomWnd),
      m_Pages{{&m_MediaPage, IDD_PERSON_MEDIA, "基本设置"}, {&m_MsgPage, IDD_PERSON_MSG, "消息设置"}} {
  RegisterTemplate();
  if (IRoomWindow* room = Room()) m_dwRoomId = room->GetRoomId();
  // Must be set before ShowPage creates the media page, whose OnInitDialog reads both the room and
  // the id.
  m_MediaPage.m_pRoom = Room();
  m_MediaPage.m_dwRoomId = m_dwRoomId;
  OnCommand(IDC_PERSON_MEDIA_PAGE, &CPersonManaDlg::OnMediaPage);
  OnCommand(IDC_PERSON_MSG_PAGE, &CPersonManaDlg::OnMsgPage);
}

CPersonManaDlg::~CPersonManaDlg() {
  // Destroys the window while the pages and buttons are still alive; by the time the base
  // destructor runs, these members are gone.
  if (GetSafeHwnd()) DestroyWindow();
}

// Looked up from the window handle on each call. The result can be null, so it is tested before
// use.
IRoomWindow* CPersonManaDlg::Room() const {
  return m_pRoomWnd ? RoomWindowFromHandle(m_pRoomWnd->GetSafeHwnd()) : nullptr;
}

// Starts from a new record, so callers get a usable one even without a plug-in object.
RoomSettingsRecord CPersonManaDlg::ReadRecord() const {
  RoomSettingsRecord record = RoomSettingsRecord::MakeNew(m_dwRoomId, 0);
  if (g_pPlugin) g_pPlugin->GetRoomSettings(m_dwRoomId, &record);
  return record;
}

void CPersonManaDlg::SaveRecord(const RoomSettingsRecord& record) const {
  if (g_pPlugin) g_pPlugin->SaveRoomSettings(m_dwRoomId, record);
}

BOOL CPersonManaDlg::OnInitDialog() {
  CMyDlg::OnInitDialog();
  CString title;
  title.Format("%s个人设置", kBrand);
  m_btHeader.SubclassDlgItem(IDC_PERSON_HEADER, this);
  m_btMedia.SubclassDlgItem(IDC_PERSON_MEDIA_PAGE, this);
  m_btMsg.SubclassDlgItem(IDC_PERSON_MSG_PAGE, this);
  m_btOK.SubclassDlgItem(IDOK, this);
  m_btExit.SubclassDlgItem(IDCANCEL, this);
  m_btHeader.SetWindowText(title);
  CIMImage& skin = CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_LARGEBUTTON];
  // An image without width is not handed to the buttons.
  if (skin.GetWidth() > 0)
    for (CNormalBitmapButtonEx* b : {&m_btHeader, &m_btMedia, &m_btMsg}) b->LoadButtonBitmap(&skin, true);
  GetDlgItem(IDC_PERSON_AREA)->GetWindowRect(&m_rcArea);
  ScreenToClient(&m_rcArea);
  // Keeps the pages two pixels inside the area's border.
  m_rcArea.DeflateRect(2, 2);
  m_Caption.SubclassDlgItem(IDC_PERSON_CAPTION, this);
  m_Caption.MoveWindow(m_rcArea.left + 30, m_rcArea.top + 5, 100, 30);
  SetWindowText(title);
  // The room holds this handle until OnClose or OnDestroy resets it to null.
  if (IRoomWindow* room = Room()) room->SetSideWnd(GetSafeHwnd());
  // Needs m_rcArea and the subclassed caption, so it follows their setup.
  ShowPage(0);
  CenterWindow();
  setTop();
  return TRUE;
}

// Switching hides the old page but keeps its window, so edits on the media page survive a visit to
// the other page. Page numbers other than 0 and 1 are ignored.
void CPersonManaDlg::ShowPage(int page) {
  if (page < 0 || page > 1) return;
  if (m_nCurPage >= 0 && m_Pages[m_nCurPage].dlg->GetSafeHwnd()) m_Pages[m_nCurPage].dlg->ShowWindow(SW_HIDE);
  m_Caption.SetWindowText(m_Pages[page].caption);
  IMOptionDlg* dlg = m_Pages[page].dlg;
  // Created on first showing only; this is when the page's OnInitDialog runs.
  if (!dlg->GetSafeHwnd()) dlg->Create(m_Pages[page].templateId, this);
  // With an area top of 10 and a height of 200, the page starts at 34 and is 176 high, so its
  // bottom still meets the area's at 210.
  dlg->MoveWindow(m_rcArea.left, m_rcArea.top + kPageStrip, m_rcArea.Width(), m_rcArea.Height() - kPageStrip);
  dlg->ShowWindow(SW_SHOW);
  dlg->SetFocus();
  m_nCurPage = page;
}

void CPersonManaDlg::OnMediaPage() { ShowPage(0); }

void CPersonManaDlg::OnMsgPage() {
  // Comes first because UpdateData below needs the page's controls to exist.
  ShowPage(1);
  const RoomSettingsRecord record = ReadRecord();
  // Mode 3 is kept, while 4 or 255 falls back to 0. Reloading on each click replaces unsaved
  // choices on this page with the stored ones.
  m_MsgPage.m_nMsgMode = record.msgMode > kLastMsgMode ? 0 : record.msgMode;
  m_MsgPage.m_bNoMediaNotice = record.mediaNotice ? 1 : 0;
  m_MsgPage.UpdateData(FALSE);
}

void CPersonManaDlg::OnOK() {
  if (m_nCurPage == 0) {
    m_MediaPage.UpdateData(TRUE);
    // Reading the record again keeps the fields this page does not edit, such as msgMode, as they
    // are stored.
    RoomSettingsRecord record = ReadRecord();
    // Reverses the mapping made in the page's OnInitDialog: button 0 is stored as 1, button 1 as
    // 0.
    record.showCameraVideo = m_MediaPage.m_nShowMode == 0 ? 1 : 0;
    record.blockPublicMedia = m_MediaPage.m_bBlockPublic ? 1 : 0;
    record.blockPrivateMedia = m_MediaPage.m_bBlockPrivate ? 1 : 0;
    SaveRecord(record);
    // The announcement flag is not put in the record; it goes straight to the room window.
    if (IRoomWindow* room = Room()) room->SetEnterLeaveFlag(m_MediaPage.m_bEnterLeave != 0);
  } else if (m_nCurPage == 1) {
    m_MsgPage.UpdateData(TRUE);
    RoomSettingsRecord record = ReadRecord();
    // Guards the cast: -1, meaning no selection, would otherwise be stored as 255.
    record.msgMode = static_cast<BYTE>(m_MsgPage.m_nMsgMode < 0 ? 0 : m_MsgPage.m_nMsgMode);
    record.mediaNotice = m_MsgPage.m_bNoMediaNotice ? 1 : 0;
    SaveRecord(record);
  }
  EndDialog(IDOK);
}

void CPersonManaDlg::OnClose() {
  if (IRoomWindow* room = Room()) room->SetSideWnd(nullptr);
  EndDialog(IDCANCEL);
}

void CPersonManaDlg::OnDestroy() {
  // OnOK ends the dialog without passing through OnClose, so the room's handle is cleared here as
  // well.
  if (IRoomWindow* room = Room()) room->SetSideWnd(nullptr);
  CMyDlg::OnDestroy();
}

void CPersonManaDlg::OnPaint() {
  CMyDlg::OnPaint();
  CIMImage& strip = CIMImageLink::m_SetModifyResource.m_BackPic;
  if (strip.GetWidth() > 0) {
    // Base painting is already finished, so the strip is drawn over it through a client DC.
    CClientDC dc(this);
    strip.StretchBlt(&dc, m_rcArea.left, m_rcArea.top, m_rcArea.Width(), strip.GetHeight());
    // The caption lies on the strip and has to be painted again on top of it.
    m_Caption.Invalidate();
  }
}

// ---------------------------------------------------------------- password

void CPasswordDlg::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_ROOM_PASSWORD;
  t.caption = "输入房间密码";
  t.cx = 187;
  t.cy = 65;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.fontFace = "宋体";
  t.pointSize = 9;
  t.items = {
      {IDC_ROOM_PASSWORD, "Edit", "", 12, 12, 163, 14, ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0},
      {IDOK, "Button", "确定(&Y)", 60, 40, 54, 16, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
      {IDCANCEL, "Button", "取消(&C)", 121, 40, 54, 16, BS_PUSHBUTTON | WS_TABSTOP, 0},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

CPasswordDlg::CPasswordDlg(CWnd* pParent) : CMyDlg(IDD_ROOM_PASSWORD, pParent) { RegisterTemplate(); }

CPasswordDlg::~CPasswordDlg() {
  // Destroys the window while the two strings are still alive.
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CPasswordDlg::OnInitDialog() {
  CMyDlg::OnInitDialog();
  // An empty m_strCaption leaves the template's caption in place.
  if (!m_strCaption.IsEmpty()) SetWindowText(m_strCaption);
  UpdateData(FALSE);
  return TRUE;
}

void CPasswordDlg::DoDataExchange(CDataExchange* pDX) {
  CMyDlg::DoDataExchange(pDX);
  // Serves both directions: UpdateData(FALSE) puts m_strPassword into the edit box, and
  // UpdateData(TRUE) reads it back.
  DDX_Text(pDX, IDC_ROOM_PASSWORD, m_strPassword);
}

}  // namespace IMPTPChat
