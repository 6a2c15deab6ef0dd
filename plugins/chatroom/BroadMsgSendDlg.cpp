/*
 * Runs the window in which a member writes a broadcast, of which there is one at a time.
 * OpenBroadcastDialog creates it or brings the open one forward, and OnInitDialog restores the
 * colour and size stored for the room. The change handlers update m_cf first, then the text field,
 * then the stored settings. OnSend checks the escaped text, finds the room window again from its
 * handle and closes the composer only after a successful send. The dialog deletes itself in
 * PostNcDestroy, so a pointer to it is good only while its window lives.
 */
#include "plugins/chatroom/BroadMsgSendDlg.h"

#include <cstdio>
#include <mutex>

#include "libs/chatroom/ChatConnection.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/sys/Path.h"
#include "platform/ui/Resources.h"
#include "platform/ui/RichEditConst.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/SallivoStrings.h"

namespace IMPTPChat {

namespace {

const char* const kEmpty = "消息不能为空";
const char* const kTooLong = "内容过多";
const char* const kSendFailed = "发送消息失败!";
const char* const kRemaining = "剩余%d字数可输入!";
const char* const kOverLimit = "超过发送字数!";

// The change and mouse notifications of the text field.
constexpr DWORD kTextEvents = 0x20001;
// Limits what can be typed; OnSend checks the escaped text separately against BROADMSG_MAX_BYTES.
constexpr long kTextLimit = 150;
// The size list has no gaps, so a size is its list index plus this value; SelectedSize depends on
// it.
constexpr int kFirstPoints = 9;
constexpr int kLastPoints = 14;
// OnSend treats any other result as a failed send.
constexpr int kSentResult = 1282;

constexpr UINT ID_EDIT_COPY_CMD = 57634;
constexpr UINT ID_EDIT_CUT_CMD = 57635;
constexpr UINT ID_EDIT_PASTE_CMD = 57637;

// Set before the window is created and cleared when it goes, so it never outlives the dialog.
CBroadMsgSendDlg* g_instance = nullptr;

// Built on the first call and shared by later ones; the function's static keeps it alive.
const DlgTemplate& ComposerTemplate() {
  static const DlgTemplate t = [] {
    DlgTemplate d;
    d.id = IDD_BROADMSG_SEND;
    d.caption = "发送小喇叭";
    d.cx = 236;
    d.cy = 112;
    d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    d.exStyle = WS_EX_APPWINDOW;
    d.fontFace = "MS Shell Dlg";
    d.pointSize = 8;
    d.items = {
        {static_cast<int>(IDC_BROADMSG_COLOR), "ComboBox", "", 7, 7, 70, 120,
         CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP, 0, false},
        {static_cast<int>(IDC_BROADMSG_SIZE), "ComboBox", "", 83, 7, 36, 80, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
         0, false},
        {static_cast<int>(IDC_BROADMSG_MOOD), "Button", "心情", 125, 7, 40, 13, BS_PUSHBUTTON, 0, true},
        {static_cast<int>(IDC_BROADMSG_ROOMLINK), "Button", "房间链接", 170, 7, 58, 13, BS_PUSHBUTTON, 0, true},
        {static_cast<int>(IDC_BROADMSG_TEXT), "RichEdit20A", "", 7, 25, 222, 52,
         ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP, WS_EX_STATICEDGE, false},
        {static_cast<int>(IDC_BROADMSG_REMAIN), "Static", "", 7, 83, 120, 9, SS_LEFT, 0, false},
        {static_cast<int>(IDC_BROADMSG_SEND), "Button", "发送", 133, 91, 46, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0,
         false},
        {IDCANCEL, "Button", "取消", 183, 91, 46, 14, BS_PUSHBUTTON | WS_TABSTOP, 0, false},
    };
    return d;
  }();
  return t;
}

}  // namespace

std::string GetBrandName() { return "Xolva"; }

int IRoomWindow::SendGlobalMessage(const BroadcastMessage& m) {
  ChatConnection* connection = GetConnection();
  // Without a connection the result is 0, which is not kSentResult, so OnSend reports a failure
  // and keeps the text.
  if (!connection) return 0;
  return connection->SendGlobleMsg(0, m.sender, m.nickname.c_str(), m.roomId, m.colour, 0, 0, 0, m.height,
                                   m.text.GetString());
}

// ---------------------------------------------------------------------------
// The text field

CBoradMsgRichEditCtrl::CBoradMsgRichEditCtrl() {
  // The control sends this notification for mouse input only because OnInitDialog adds kTextEvents
  // to its event mask.
  OnReflectNotify(EN_MSGFILTER, [this](NMHDR* h, LRESULT* r) { return OnRightButton(h, r); });
}

// Each bracket grows from one byte to four: "a<b" becomes "a&lt;b", 6 bytes instead of 3. The
// length check in OnSend works on this longer form.
CString CBoradMsgRichEditCtrl::GetEscapedText() const {
  CString text;
  GetWindowText(text);
  text.Replace("<", "&lt;");
  text.Replace(">", "&gt;");
  return text;
}

BOOL CBoradMsgRichEditCtrl::OnRightButton(NMHDR* hdr, LRESULT* result) {
  auto* filter = reinterpret_cast<MSGFILTER*>(hdr);
  // FALSE leaves other messages to the control; a right press is answered with the menu below and
  // TRUE, which keeps it from the control.
  if (filter->msg != WM_RBUTTONDOWN) return FALSE;
  // The edit menu, without its font item: a broadcast has one format.
  CMenu menu;
  menu.CreatePopupMenu();
  long start = 0, end = 0;
  GetSel(start, end);
  // Equal ends mean that nothing is selected, so cut and copy are greyed.
  const UINT selected = start == end ? MF_GRAYED : 0;
  menu.AppendMenu(MF_STRING | selected, ID_EDIT_CUT_CMD, "剪切(&T)");
  menu.AppendMenu(MF_STRING | selected, ID_EDIT_COPY_CMD, "复制(&C)");
  menu.AppendMenu(MF_STRING | (CanPaste(CF_TEXT) ? 0 : MF_GRAYED), ID_EDIT_PASTE_CMD, "粘贴(&P)");
  POINT pt;
  GetCursorPos(&pt);
  // The text field is the menu's owner, so the chosen command goes to it and not to the dialog.
  menu.TrackPopupMenu(0, pt.x, pt.y, this);
  *result = 0;
  return TRUE;
}

// ---------------------------------------------------------------------------
// The composer

CBroadMsgSendDlg* CBroadMsgSendDlg::Instance() { return g_instance; }

// Destroying the window also deletes the object through PostNcDestroy, so nothing is deleted here.
void CBroadMsgSendDlg::DestroyInstance() {
  if (g_instance && g_instance->GetSafeHwnd()) g_instance->DestroyWindow();
}

CBroadMsgSendDlg* CBroadMsgSendDlg::OpenBroadcastDialog(DWORD myUin, DWORD roomId, const std::string& nickname,
                                                        int roomType, IRoomWindow* room) {
  if (g_instance) {
    // It stays bound to the room it was opened for.
    if (CWnd* top = g_instance->GetTopLevelParent()) top->SetForegroundWindow();
    g_instance->ShowWindow(SW_SHOWNORMAL);
    return g_instance;
  }
  auto* dialog = new CBroadMsgSendDlg;
  dialog->m_dwMyUin = myUin;
  dialog->m_dwRoomId = roomId;
  dialog->m_strNickname = nickname;
  dialog->m_nRoomType = roomType;
  // Only the handle is kept, not the room pointer, because the room window may close while the
  // composer is open. A room that is not a window leaves the handle as it was, and OnSend looks up
  // whatever is there.
  if (auto* window = dynamic_cast<CWnd*>(room)) dialog->m_hRoomWnd = window->GetSafeHwnd();
  g_instance = dialog;
  // OnInitDialog runs inside this call and reads m_dwRoomId, so the fields are filled in before
  // it.
  if (!dialog->CreateIndirect(ComposerTemplate(), nullptr)) {
    g_instance = nullptr;
    delete dialog;
    return nullptr;
  }
  return dialog;
}

CBroadMsgSendDlg::CBroadMsgSendDlg() : CLoadFileBmp(IDD_BROADMSG_SEND, nullptr) {
  OnCommand(IDC_BROADMSG_SEND, &CBroadMsgSendDlg::OnSend);
  OnMessage(WM_COLORPICKER_CHANGED, &CBroadMsgSendDlg::OnColorChanged);
  OnControl(IDC_BROADMSG_SIZE, CBN_SELCHANGE, &CBroadMsgSendDlg::OnSizeChanged);
  OnControl(IDC_BROADMSG_TEXT, EN_CHANGE, &CBroadMsgSendDlg::OnTextChanged);
}

CBroadMsgSendDlg::~CBroadMsgSendDlg() {
  if (g_instance == this) g_instance = nullptr;
  if (m_hComposerIcon) ::DestroyIcon(m_hComposerIcon);
}

// The last call the window makes to its object, which was made with new; no member may be touched
// after the delete.
void CBroadMsgSendDlg::PostNcDestroy() {
  if (g_instance == this) g_instance = nullptr;
  delete this;
}

// The dialog is modeless, so its window is destroyed rather than a modal loop ended.
void CBroadMsgSendDlg::OnCancel() { DestroyWindow(); }

BOOL CBroadMsgSendDlg::OnInitDialog() {
  CLoadFileBmp::OnInitDialog();
  static std::once_flag once;
  // The icon file is registered once per process, and this has to come before LoadIcon asks for
  // it.
  std::call_once(once, [] {
    plat::ui::RegisterResourceFile(SallivoModule(), plat::ui::ResourceType::Icon, IDI_BROADMSG,
                                   plat::ProgramFolder() + "/res/sallivo/icon8232.png");
  });
  if (!m_hComposerIcon) m_hComposerIcon = ::LoadIcon(SallivoModule(), MAKEINTRESOURCE(IDI_BROADMSG));
  SetIcon(m_hComposerIcon, TRUE);
  SetIcon(m_hComposerIcon, FALSE);

  // 1. The room's stored choice.
  RoomSettingsRecord record;
  // Without the plugin the record keeps its initial values, and the searches below fall back on
  // the first entry where nothing matches.
  if (g_pPlugin) g_pPlugin->GetRoomSettings(m_dwRoomId, &record);

  // 2. Sizes 9 to 14, the stored one selected.
  m_pSizes = dynamic_cast<CComboBox*>(GetDlgItem(IDC_BROADMSG_SIZE));
  if (m_pSizes) {
    int selected = 0;
    for (int points = kFirstPoints; points <= kLastPoints; ++points) {
      char text[8];
      std::snprintf(text, sizeof text, "%d", points);
      const int at = m_pSizes->AddString(text);
      if (static_cast<DWORD>(points) == record.broadcastFontSize) selected = at;
    }
    m_pSizes->SetCurSel(selected);
  }

  // 3. The stored colour, else the first.
  m_Colors.SubclassDlgItem(IDC_BROADMSG_COLOR, this);
  int colourAt = 0;
  for (int i = 0; i < m_Colors.GetCount(); ++i)
    if (static_cast<COLORREF>(m_Colors.GetItemData(i)) == record.broadcastColour) {
      colourAt = i;
      break;
    }
  m_Colors.SetCurSel(colourAt);

  // 4. The text field and its default format at the chosen size and colour.
  m_Text.SubclassDlgItem(IDC_BROADMSG_TEXT, this);
  m_Text.ModifyStyleEx(WS_EX_STATICEDGE | WS_EX_CLIENTEDGE, 0);
  // Added to the existing mask. Without these bits neither the remaining count nor the right-click
  // menu would get its notifications.
  m_Text.SetEventMask(m_Text.GetEventMask() | kTextEvents);
  m_Text.LimitText(kTextLimit);
  m_cf.cbSize = sizeof(CHARFORMAT);
  m_cf.dwMask = CFM_SIZE | CFM_FACE | CFM_CHARSET | CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
  // Reads the control's current format first, so the face and character set stay as they are and
  // only size and colour are replaced below.
  m_Text.GetDefaultCharFormat(m_cf);
  const int sizeIndex = m_pSizes ? std::max(0, m_pSizes->GetCurSel()) : 0;
  // 180 twips are 9 points, the first size, and each step adds one point: index 3 gives 240 twips,
  // or 12 points. The 180 must follow kFirstPoints.
  m_cf.yHeight = 180 + 20 * sizeIndex;
  m_cf.crTextColor = SelectedColour();

  // 5-7.
  ApplyComposeFormat();
  ShowRemaining();
  SetForegroundWindow();
  ShowWindow(SW_SHOW);
  CenterWindow();
  return TRUE;
}

COLORREF CBroadMsgSendDlg::SelectedColour() const {
  const int at = m_Colors.GetCurSel();
  // With nothing selected the colour is 0, which is black.
  return at < 0 ? 0 : static_cast<COLORREF>(m_Colors.GetItemData(at));
}

int CBroadMsgSendDlg::SelectedSize() const {
  const int at = m_pSizes ? m_pSizes->GetCurSel() : -1;
  return at < 0 ? kFirstPoints : kFirstPoints + at;
}

void CBroadMsgSendDlg::ApplyComposeFormat() {
  // Works on a copy, since the masks and effects are rewritten on the way and m_cf must keep the
  // full format.
  CHARFORMAT cf = m_cf;
  cf.cbSize = sizeof(CHARFORMAT);
  // With the automatic colour effect set, the control would use the system's text colour and
  // ignore crTextColor.
  cf.dwEffects &= ~static_cast<DWORD>(CFE_AUTOCOLOR);
  cf.dwMask = CFM_SIZE | CFM_FACE | CFM_CHARSET;
  m_Text.SetDefaultCharFormat(cf);
  cf.dwMask = CFM_COLOR;
  m_Text.SetDefaultCharFormat(cf);
  // Each effect is applied by itself, and one that is not set in m_cf is skipped, not switched
  // off.
  for (DWORD bit : {DWORD{CFE_BOLD}, DWORD{CFE_ITALIC}, DWORD{CFE_UNDERLINE}}) {
    if (!(m_cf.dwEffects & bit)) continue;
    cf.dwMask = bit;  // the masks of the three effects are their effect bits
    cf.dwEffects = bit;
    m_Text.SetDefaultCharFormat(cf);
  }
}

void CBroadMsgSendDlg::ShowRemaining() {
  // Counts the text as typed, before GetEscapedText makes it longer.
  const int left = BROADMSG_MAX_BYTES - static_cast<int>(m_Text.SendMessage(WM_GETTEXTLENGTH, 0, 0));
  CString text;
  if (left >= 0) {
    text.Format(kRemaining, left);
  } else {
    text = kOverLimit;
  }
  SetDlgItemText(IDC_BROADMSG_REMAIN, text);
}

void CBroadMsgSendDlg::OnTextChanged() { ShowRemaining(); }

// Reads the stored record, changes only the chosen fields and writes it back, so the room's other
// settings survive. The size comes from the list but the colour from m_cf, so m_cf must be up to
// date before the call.
void CBroadMsgSendDlg::StoreChoice(bool size, bool colour) {
  if (!g_pPlugin) return;
  RoomSettingsRecord record;
  g_pPlugin->GetRoomSettings(m_dwRoomId, &record);
  if (size) record.broadcastFontSize = static_cast<DWORD>(SelectedSize());
  if (colour) record.broadcastColour = m_cf.crTextColor;
  g_pPlugin->SaveRoomSettings(m_dwRoomId, record);
}

void CBroadMsgSendDlg::OnSizeChanged() {
  // Points to twips: size 14 gives 280.
  m_cf.yHeight = SelectedSize() * 20;
  ApplyComposeFormat();
  StoreChoice(true, false);
}

LRESULT CBroadMsgSendDlg::OnColorChanged(WPARAM, LPARAM) {
  m_cf.crTextColor = SelectedColour();
  ApplyComposeFormat();
  StoreChoice(false, true);
  return 0;
}

void CBroadMsgSendDlg::OnSend() {
  const std::string brand = GetBrandName();
  const CString text = m_Text.GetEscapedText();
  if (text.IsEmpty()) {
    MessageBox(kEmpty, brand.c_str(), MB_OK);
    return;
  }
  // Bytes of the 8-bit text: a Chinese character counts two, "<" four.
  if (text.GetLength() > BROADMSG_MAX_BYTES) {
    MessageBox(kTooLong, brand.c_str(), MB_OK);
    return;
  }
  BroadcastMessage message;
  message.sender = m_dwMyUin;
  message.nickname = m_strNickname;
  message.roomId = m_dwRoomId;
  message.colour = m_cf.crTextColor;
  message.height = static_cast<DWORD>(m_cf.yHeight);
  message.text = text;
  // Looked up at the moment of sending; a null result takes the same path as a failed send.
  IRoomWindow* room = RoomWindowFromHandle(m_hRoomWnd);
  // A broadcast that did not leave keeps the composer open with its text:
  // nothing is stored and the member can try again.
  if (!room || room->SendGlobalMessage(message) != kSentResult) {
    MessageBox(kSendFailed, brand.c_str(), MB_OK);
    return;
  }
  StoreChoice(true, true);
  // Posted, so OnSend returns before the close leads to DestroyWindow and the object deletes
  // itself.
  PostMessage(WM_CLOSE, 0, 0);
}

}  // namespace IMPTPChat
