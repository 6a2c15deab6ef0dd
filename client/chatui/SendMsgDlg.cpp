/*
 * Runs the conversation with one contact: a transcript above, an input with its format bar below,
 * and a history list that can be folded out. OnSend copies the input into m_msg. A plain message
 * goes to the link at once, while one with a picture is kept in m_kept until OnPictureUploaded
 * brings the address to send. The link answers through onAck, which stores m_msg, or onSendError,
 * which offers to send it again. RecalcLayout places the controls from the bottom up, guided by
 * the flags for the history list and the maximised state.
 */
#include "client/chatui/SendMsgDlg.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>

#include <QWidget>

#include "client/app/TalvoApp.h"
#include "client/core/NuqLink.h"
#include "client/core/UdpSession.h"
#include "client/core/UserDB.h"
#include "client/mainwnd/MainRoomOpeners.h"
#include "include/hostadd/IMBase.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinApp.h"

const char* const kSendStillUploading = "正在传送上一张截图,请稍候进行...";
const char* const kSendPictureTooLarge = "选取的图片太大,不能传送!";
const char* const kSendPictureFailed = "传图失败!";
const char* const kSendBlockedMessage = "该消息含有安全漏洞,已被屏蔽";

std::function<void(DWORD uin, CWnd* parent)> CSendMsgDlg::s_viewPerson;

namespace {

// A COLORREF has blue in its high byte and red in its low byte, so 0xFF0000 is blue and 0x008000
// is green.
constexpr COLORREF kReceivedColour = 0xFF0000;
constexpr COLORREF kOwnColour = 0x008000;
constexpr COLORREF kRecentColour = 0x808080;
constexpr COLORREF kFailedColour = 0x6E6E6E;
// Each CHARFORMAT read from the input in this file uses this mask, so the saved, default and sent
// formats cover the same fields.
constexpr DWORD kFormatMask = 0xE0000007;
constexpr int kInputLimit = 450;
constexpr size_t kCaptionNameBytes = 10;
constexpr int kRecentCount = 3;
// The echo's file prefix takes the place of these 16 characters.
const char kWebPrefix[] = "<USE SRC=http://";
const char kRefOpen[] = "<USE SRC=";
const char kRefClose[] = "></IMG>";
// Frame bottom margins below the transcript, with and without the list.
constexpr int kFrameBottom = 28;
constexpr int kFrameBottomWithHistory = 237;
constexpr int kWorkAreaSlack = 5;
// Asks the window manager to raise the window when it is made.
constexpr DWORD kSetForeground = 0x0200L;

// Asks the widget itself, whose state can differ from m_bMaximized while the window is being
// minimised or restored.
bool Zoomed(const CWnd* wnd) { return wnd->GetWidget() != nullptr && wnd->GetWidget()->isMaximized(); }

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // An empty pattern would match everywhere and never let the loop end. SendPendingPicture relies
  // on this when a reference holds no address.
  if (from.empty()) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string WithBackslash(std::string folder) {
  // Accepts either kind of slash as an ending, so "C:\App" and "C:\App\" both come out as
  // "C:\App\".
  if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
  return folder;
}

// Size of a file named by a program path; -1 when there is none.
long long FileBytes(const std::string& winPath) {
  std::string native;
  if (!plat::NativePath(winPath, native)) return -1;
  struct stat st {};
  // Only a regular file counts; a folder of that name gives -1 like a missing file.
  if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

// The typed text without its picture references, for the input to keep.
std::string WithoutPictures(std::string text) {
  // After an erase the rest of the text has moved up to `at`, so the search goes on from the same
  // place. Two references side by side are both removed. A reference that is never closed ends the
  // loop and stays in the text.
  for (size_t at = text.find(kRefOpen); at != std::string::npos; at = text.find(kRefOpen, at)) {
    const size_t close = text.find(kRefClose, at);
    if (close == std::string::npos) break;
    text.erase(at, close + std::strlen(kRefClose) - at);
  }
  return text;
}

}  // namespace

// ---------------------------------------------------------------- resources

void CSendMsgDlg::RegisterResources() {
  static std::once_flag once;
  // Windows are made many times but the tables need filling once. The history list has a flag of
  // its own, so its call stands outside.
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_SENDMSG;
    t.caption = "";
    t.cx = 376;
    t.cy = 384;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
              WS_CLIPCHILDREN | DS_CENTER | kSetForeground;
    t.fontFace = "宋体";
    t.pointSize = 9;
    const int face = static_cast<int>(IDC_SEND_FACE);
    t.items = {
        {face, "Button", "", 3, 2, 23, 23, BS_OWNERDRAW},
        {static_cast<int>(IDC_SEND_NICK_LABEL), "Static", "昵称:", 27, 4, 20, 8, SS_LEFT},
        {static_cast<int>(IDC_SEND_NICK), "Static", "", 49, 4, 75, 8, SS_LEFT},
        {static_cast<int>(IDC_SEND_PLACE_LABEL), "Static", "来自:", 27, 16, 20, 8, SS_LEFT},
        {static_cast<int>(IDC_SEND_PLACE), "Static", "", 49, 16, 75, 8, SS_LEFT},
        {static_cast<int>(IDC_SEND_VIDEO), "Button", "", 154, 5, 20, 12, BS_PUSHBUTTON},
        {static_cast<int>(IDC_SEND_FILE), "Button", "", 180, 5, 20, 12, BS_PUSHBUTTON},
        {static_cast<int>(IDC_SEND_TRANSCRIPT), "Static", "", 1, 27, 264, 130, SS_LEFT},
        {static_cast<int>(IDC_SEND_FORMATBAR), "Static", "", 0, 159, 265, 16, SS_LEFT},
        {static_cast<int>(IDC_SEND_INPUT), "RichEdit20A", "", 1, 175, 264, 49,
         ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP},
        {static_cast<int>(IDC_SEND_HISTORY_BUTTON), "Button", "聊天记录(&H)", 6, 225, 50, 16, BS_PUSHBUTTON},
        {IDCANCEL, "Button", "取消发送(&C)", 144, 225, 50, 16, BS_PUSHBUTTON},
        {static_cast<int>(IDC_SEND_SEND), "Button", "送讯息(&S)", 197, 225, 50, 16, BS_PUSHBUTTON},
        {static_cast<int>(IDC_SEND_KEYMENU), "Button", "↓", 252, 225, 7, 14, BS_PUSHBUTTON},
        {static_cast<int>(IDC_SEND_HISTORY), "ListBox", "", 0, 244, 264, 137,
         LBS_NOTIFY | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER,
         WS_EX_CLIENTEDGE | WS_EX_STATICEDGE, true},
    };
    plat::ui::RegisterDialogTemplate(nullptr, t);
    plat::ui::RegisterMenuTemplate(nullptr, IDR_SENDKEY_MENU,
                                   {{0, "",
                                     MF_POPUP,
                                     {{ID_SENDKEY_ENTER, "回车键发送", 0, {}},
                                      {ID_SENDKEY_CTRLENTER, "Ctrl+回车键发送", 0, {}}}}});
    plat::ui::RegisterString(nullptr, IDS_EMPTY_MESSAGE, "不能发空讯息");
    plat::ui::RegisterString(nullptr, IDS_ERROR_CAPTION, "错误");
    plat::ui::RegisterString(nullptr, IDS_RESEND_QUESTION, "连接服务器超时，可能是网络不通，是否重发？");
    plat::ui::RegisterString(nullptr, IDS_SENDMSG_TITLE, "发送讯息");
    plat::ui::RegisterString(nullptr, IDS_SORRY_CAPTION, "对不起");
    // The window's icon is the application's picture.
    plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Icon, IDI_SENDMSG,
                                   plat::ProgramFolder() + "/res/talvo/128.png");
  });
  CHistoryListBox::RegisterResources();
}

void CSendMsgDlg::InstallOpeners(MainRoomOpeners& openers) {
  // The table's profile opener at the time of the click, whoever installs it.
  MainRoomOpeners* table = &openers;
  // Holds only a pointer to the table, so the table must live as long as message windows can be
  // clicked.
  s_viewPerson = [table](DWORD uin, CWnd* parent) {
    if (table->viewPerson) table->viewPerson(uin, parent);
  };
  openers.messageWindow = [](NuqContact* contact, int mode, CWnd* parent) -> NuqWindow* {
    if (contact == nullptr) return nullptr;
    auto* dlg = new CSendMsgDlg(contact, mode, parent);
    // The constructor creates the window itself, so a missing handle is the only sign of failure.
    // The object is then deleted here, as there is no window whose end would delete it.
    if (!dlg->GetSafeHwnd()) {
      delete dlg;
      return nullptr;
    }
    return dlg;
  };
  openers.showMessageWindow = [](NuqWindow* window) {
    // The table works with the general window type; the cast makes a null pointer or a window of
    // another kind do nothing.
    if (auto* dlg = dynamic_cast<CSendMsgDlg*>(window)) dlg->setTop();
  };
  openers.deliverMessage = [](NuqWindow* window, NuqMsg* msg) {
    if (auto* dlg = dynamic_cast<CSendMsgDlg*>(window)) dlg->OnRecvMessage(msg);
  };
}

std::string CSendMsgDlg::CaptionName(const std::string& nickname) {
  if (nickname.size() <= kCaptionNameBytes) return nickname;
  size_t cut = 0;
  while (cut < kCaptionNameBytes) {
    // In GBK a byte from 0x81 up opens a two-byte character, and the cut must not fall between the
    // two bytes. With nine letters followed by a Chinese character, 9 + 2 exceeds 10, so the name
    // is cut after the ninth letter. A name of exactly 10 bytes stays whole.
    const size_t step = static_cast<unsigned char>(nickname[cut]) >= 0x81 ? 2 : 1;
    if (cut + step > kCaptionNameBytes) break;
    cut += step;
  }
  return nickname.substr(0, cut) + "...";
}

// ---------------------------------------------------------------- life

CSendMsgDlg::CSendMsgDlg(NuqContact* contact, int mode, CWnd* owner)
    : talvo::CMyDlg(IDD_SENDMSG, nullptr),
      NuqWindow(NW_SEND_MSG, contact->uin),
      m_pContact(contact),
      m_pOwner(owner),
      m_nMode(mode) {
  // Both LoadIcon and Create look things up in tables that this call fills, so it has to come
  // first.
  RegisterResources();
  m_cfDefault = CHARFORMAT();
  m_hIcon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDI_SENDMSG));
  // The name and the place are copied now, so OnInitDialog shows them as they were when the window
  // was made.
  m_strNick = contact->nickname.c_str();
  char place[256];
  std::snprintf(place, sizeof place, "%s%s", contact->country.c_str(), contact->province.c_str());
  m_strPlace = place;

  // The handlers are connected before Create so that no command from the new controls goes
  // unanswered.
  OnCommand(IDC_SEND_SEND, &CSendMsgDlg::OnSend);
  OnCommand(IDC_SEND_HISTORY_BUTTON, &CSendMsgDlg::OnToggleHistory);
  OnControl(IDC_SEND_HISTORY, LBN_DBLCLK, &CSendMsgDlg::OnHistoryDblClk);
  OnCommand(IDC_SEND_FACE, &CSendMsgDlg::OnViewContact);
  OnCommand(IDC_SEND_KEYMENU, &CSendMsgDlg::OnSendKeyMenu);
  OnCommand(ID_SENDKEY_ENTER, &CSendMsgDlg::OnEnterSends);
  OnCommand(ID_SENDKEY_CTRLENTER, &CSendMsgDlg::OnCtrlEnterSends);
  OnCommand(IDC_SEND_VIDEO, &CSendMsgDlg::OnVideoCall);
  OnCommand(IDC_SEND_FILE, &CSendMsgDlg::OnFileTransfer);
  OnMessage(WM_IM_SCREENSHOT_DONE, &CSendMsgDlg::OnScreenshotDone);

  // Stays last, since OnInitDialog runs inside it and reads the contact, the mode and the texts
  // set above.
  Create(IDD_SENDMSG, nullptr);
}

CSendMsgDlg::~CSendMsgDlg() {
  // Deleted by the link at sign-off: the window goes with the object.
  if (GetSafeHwnd()) {
    // Tells PostNcDestroy that the object is already being deleted; without the flag DestroyWindow
    // would delete it a second time.
    m_bInDestructor = true;
    DestroyWindow();
  }
  if (m_hLastShot) DeleteObject(m_hLastShot);
  if (m_hIcon) DestroyIcon(m_hIcon);
  m_hIcon = nullptr;
}

void CSendMsgDlg::PostNcDestroy() {
  talvo::CMyDlg::PostNcDestroy();
  // When the user closes the window the object goes with it. When the object is deleted first, the
  // destructor is still at work and must be left to finish.
  if (!m_bInDestructor) delete this;
}

void CSendMsgDlg::OnCancel() {
  // Keeps the input's font for the next message window. OnInitDialog takes it over when cbSize is
  // not 0, which is how it tells a saved format from one never set. Only closing by cancel saves
  // it; onUserGone and the destructor do not.
  if (CTalvoApp* app = GetTalvoApp()) {
    CHARFORMAT cf;
    cf.dwMask = kFormatMask;
    m_input.GetDefaultCharFormat(cf);
    app->m_charFormat = cf;
  }
  DestroyWindow();
}

// ---------------------------------------------------------------- start-up

BOOL CSendMsgDlg::OnInitDialog() {
  talvo::CMyDlg::OnInitDialog();
  m_btFace.SubclassDlgItem(IDC_SEND_FACE, this);
  m_nickLabel.SubclassDlgItem(IDC_SEND_NICK_LABEL, this);
  m_nick.SubclassDlgItem(IDC_SEND_NICK, this);
  m_placeLabel.SubclassDlgItem(IDC_SEND_PLACE_LABEL, this);
  m_place.SubclassDlgItem(IDC_SEND_PLACE, this);
  m_btVideo.SubclassDlgItem(IDC_SEND_VIDEO, this);
  m_btFile.SubclassDlgItem(IDC_SEND_FILE, this);
  m_formatPlace.SubclassDlgItem(IDC_SEND_FORMATBAR, this);
  m_input.SubclassDlgItem(IDC_SEND_INPUT, this);
  m_btHistory.SubclassDlgItem(IDC_SEND_HISTORY_BUTTON, this);
  m_btCancel.SubclassDlgItem(IDCANCEL, this);
  m_btSend.SubclassDlgItem(IDC_SEND_SEND, this);
  m_btKeyMenu.SubclassDlgItem(IDC_SEND_KEYMENU, this);
  m_history.SubclassDlgItem(IDC_SEND_HISTORY, this);
  m_nick.SetWindowText(m_strNick);
  m_place.SetWindowText(m_strPlace);

  // Button pictures from the skin's small-button table.
  auto& ubb = CIMImageLink::m_UBBResource;
  m_btVideo.LoadButtonBitmap(&ubb.m_Image[CAFCUBBResource::IMG_SEND_UINT1], false);
  m_btFile.LoadButtonBitmap(&ubb.m_Image[CAFCUBBResource::IMG_SEND_UINT2], false);
  for (CNormalBitmapButtonEx* b : {&m_btHistory, &m_btCancel, &m_btSend}) {
    b->LoadButtonBitmap(&ubb.m_Image[CAFCUBBResource::IMG_BUTTON_SEND], true);
  }
  m_btKeyMenu.LoadButtonBitmap(&ubb.m_Image[CAFCUBBResource::IMG_BUTTON_SENDSTYLE], true);

  // The format bar on its placeholder; its clicks go to the input.
  CRect place;
  // The template's static only marks the place. It is hidden but kept and moved along, because
  // RecalcLayout reads the bar's height from it.
  m_formatPlace.GetWindowRect(&place);
  ScreenToClient(&place);
  m_formatPlace.ShowWindow(SW_HIDE);
  if (m_formatBar.Create(this)) m_formatBar.MoveWindow(&place);
  m_input.formatBar = &m_formatBar;

  // The new events are added to the mask the input already has, so those it asked for itself are
  // kept.
  m_input.SetEventMask(m_input.GetEventMask() | ENM_CHANGE | ENM_MOUSEEVENTS);
  if (CTalvoApp* app = GetTalvoApp(); app && app->m_charFormat.cbSize != 0) {
    CHARFORMAT cf = app->m_charFormat;
    m_input.ApplyCharFormat(cf);
  }
  m_input.LimitText(kInputLimit);
  m_formatBar.SetOwner(&m_input);
  m_input.ModifyStyleEx(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE, 0);
  // Read after the saved format has been applied, so m_cfDefault holds the font in use.
  // ShowMessage takes its face name for headers, notices and messages that bring no font.
  m_cfDefault.dwMask = kFormatMask;
  m_input.GetDefaultCharFormat(m_cfDefault);

  m_transcript.m_bMakeLinks = true;
  // The transcript takes the place of the template's static, and it must exist before the
  // measuring and ShowRecentMessages below.
  m_transcript.CreateFromStatic(IDC_SEND_TRANSCRIPT, this);

  UpdateFaceIcon();

  m_tooltip.Create(this);
  m_tooltip.Activate(TRUE);
  m_tooltip.AddTool(&m_btVideo, "视频连接");
  m_tooltip.AddTool(&m_btFile, "传输文件");

  // Sizes as the template made them; the list starts hidden.
  CRect r;
  // The sizes are taken while the controls still stand as the template laid them out, list
  // included. RecalcLayout and OnGetMinMaxInfo depend on them later.
  GetWindowRect(&r);
  m_nInitWidth = r.Width();
  m_nInitHeight = r.Height();
  m_transcript.GetWindowRect(&r);
  ScreenToClient(&r);
  m_nChatHeight = r.Height();
  m_nChatTop = r.top + 7;
  m_history.GetWindowRect(&r);
  // Two pixels more than the list itself, as a gap; RecalcLayout takes them off again. A list 200
  // high reserves 202.
  m_nHistoryHeight = r.Height() + 2;
  const int listWidth = r.Width();
  m_input.GetWindowRect(&r);
  m_nInputHeight = r.Height();
  m_history.ShowWindow(SW_HIDE);
  m_bShowHistory = false;

  // Outer size: the list's width, the template's height less the list.
  m_nInitWidth = listWidth;
  // A template window 600 high with 202 reserved for the list opens 398 high. This also becomes
  // the smallest height the user can drag it to.
  m_nInitHeight -= m_nHistoryHeight;
  GetWindowRect(&r);
  SetWindowPos(nullptr, 0, 0, m_nInitWidth, m_nInitHeight, SWP_NOMOVE | SWP_NOZORDER);
  // RecalcLayout returns at once until this is set, so size messages that arrive earlier, such as
  // the one from the SetWindowPos above, cannot place controls from unmeasured values.
  m_bLayoutReady = true;
  RecalcLayout();
  m_input.SetFocus();
  // Both rectangles start out the same, so there is a normal position to go back to even if the
  // window is never moved.
  GetWindowRect(&m_rcWindow);
  m_rcSaved = m_rcWindow;

  if (m_nMode == 1) ShowRecentMessages();

  char caption[256];
  std::string title;
  // The fallback keeps the caption complete when the string table has no entry.
  if (!plat::ui::LoadStringResource(nullptr, IDS_SENDMSG_TITLE, title)) title = "发送讯息";
  std::snprintf(caption, sizeof caption, "%s(%lu)%s", CaptionName(m_pContact->nickname).c_str(),
                static_cast<unsigned long>(m_pContact->uin), title.c_str());
  SetWindowText(caption);
  // FALSE tells the dialog code that the focus is already set, so it stays in the input instead of
  // moving to the first control.
  return FALSE;
}

void CSendMsgDlg::UpdateFaceIcon() {
  // Both sources keep the icons they hand out (the contact's custom face,
  // the application's face cache): the window only borrows one.
  HICON icon = nullptr;
  if (IMBase* host = IMBase::GetIMInstance()) {
    // The host may know a face of the contact's own; the application's stock face is asked only
    // when the host is absent or returns none.
    icon = host->GetContactFaceIcon(m_pContact->uin, m_pContact->face, static_cast<int>(m_pContact->status));
  }
  if (icon == nullptr) {
    if (CTalvoApp* app = GetTalvoApp()) icon = app->GetFaceImage(m_pContact->face);
  }
  if (m_btFace.GetSafeHwnd()) m_btFace.SetIcon(icon);
  m_hFaceIcon = icon;
}

void CSendMsgDlg::setTop() {
  // SW_SHOWNORMAL would bring a maximised window back to its normal size, so such a window is left
  // as it is.
  if (m_bMaximized) return;
  if (CWnd* top = GetTopLevelParent()) top->SetForegroundWindow();
  ShowWindow(SW_SHOWNORMAL);
}

// ---------------------------------------------------------------- messages in the transcript

void CSendMsgDlg::OnRecvMessage(NuqMsg* msg) {
  if (msg == nullptr) return;
  // A message that arrives in the background starts a flash every second. Setting the same timer
  // again replaces it, so several messages do not add up; OnActivate stops it.
  if (CWnd::GetActiveWindow() != this) {
    SetTimer(TIMER_MSG_FLASH, 1000, nullptr);
    m_bFlashing = true;
  }
  // ShowMessage may fill in the font and replace the text of the message it is given, so the
  // caller's object can be changed afterwards.
  ShowMessage(msg, kReceivedColour, 0);
}

void CSendMsgDlg::ShowMessage(NuqMsg* msg, COLORREF headerColour, int mode) {
  const std::string face = m_cfDefault.szFaceName;
  // Mode 0 puts a line with name and time above the text. Other values add the text alone, as the
  // failure notice does with 1.
  if (mode == 0) {
    // The transcript escapes every text it is given, the name included.
    const std::string& name = (msg->direction & 1) ? m_pContact->nickname : theLink->ownUser.nickname;
    const time_t t = static_cast<time_t>(msg->time);
    struct tm local {};
    localtime_r(&t, &local);
    char clock[32];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    // The header goes in as a message of its own with a fixed size and no style, so the sender's
    // font choice affects only the text below.
    NuqMsg header;
    header.direction = msg->direction;
    header.text = name + " (" + clock + "):";
    header.fontFace = face;
    header.fontSize = 10;
    header.fontColor = headerColour;
    header.fontStyle = 0;
    m_transcript.AddMessage(&header);
  }
  // A size of 0 means the message brought no font, so the window's face at size 9 and the header's
  // colour stand in.
  if (msg->fontSize == 0) {
    msg->fontFace = face;
    msg->fontSize = 9;
    msg->fontColor = headerColour;
    msg->fontStyle = 0;
  }
  if (CTalvoApp* app = GetTalvoApp()) {
    for (const std::string& line : app->m_dataLists.m_scriptMaskList) {
      // An empty pattern would be found in every text.
      if (line.size() < 2) continue;
      // The last character of each pattern is left out of the comparison, so "abcd" blocks any
      // text that contains "abc". The first match replaces the whole text and ends the search.
      if (msg->text.find(line.substr(0, line.size() - 1)) != std::string::npos) {
        msg->text = kSendBlockedMessage;
        break;
      }
    }
  }
  m_transcript.AddMessage(msg);
}

void CSendMsgDlg::ShowMessage(const char* text, COLORREF color, int mode) {
  NuqMsg notice;
  // Counts as sent, so with mode 0 the notice would stand under the own user's name.
  notice.direction = MSG_DIR_SENT;
  notice.time = static_cast<DWORD>(std::time(nullptr));
  notice.text = text ? text : "";
  notice.fontFace = m_cfDefault.szFaceName;
  notice.fontSize = 9;
  notice.fontColor = color;
  ShowMessage(&notice, color, mode);
}

void CSendMsgDlg::ShowRecentMessages() {
  // The transcript is emptied even when the contact's flag is off, so a window opened in mode 1
  // always starts clear.
  m_transcript.ResetTranscript();
  if (!(m_pContact->flags & CF_SHOW_RECENT)) return;
  RecordList<NuqMsg> recent;
  LoadPeerMessageRecords(m_pContact->uin, recent, kRecentCount);
  // Walks the loaded records from last to first, the reverse of the order the history list shows,
  // and frees each one as soon as it has been added.
  for (auto it = recent.rbegin(); it != recent.rend(); ++it) {
    ShowMessage(it->get(), kRecentColour, 0);
    it->reset();
  }
}

// ---------------------------------------------------------------- sending

void CSendMsgDlg::FillMessage(const CString& text) {
  // Starting from a fresh message drops what the last send left behind, such as the direction bit
  // added after sending.
  m_msg = NuqMsg();
  m_msg.type = 0;
  m_msg.direction = MSG_DIR_SENT;
  m_msg.peer = m_pContact->uin;
  m_msg.time = static_cast<DWORD>(std::time(nullptr));
  m_msg.text = text.GetString();
  CHARFORMAT cf;
  cf.dwMask = kFormatMask;
  // The format at the selection is used for the whole message, since a message carries one font
  // only.
  m_input.GetSelectionCharFormat(cf);
  m_msg.fontFace = cf.szFaceName;
  // The input gives its height in twips, twentieths of a point, so 180 stands for 9 points; the
  // message type does the conversion.
  m_msg.fontSize = NuqMsg::FontSizeFromTwips(cf.yHeight);
  m_msg.fontColor = cf.crTextColor;
  m_msg.fontStyle = static_cast<BYTE>(cf.dwEffects & (MSG_FONT_BOLD | MSG_FONT_ITALIC | MSG_FONT_UNDERLINE));
}

void CSendMsgDlg::SendCurrentMessage() {
  if (theLink == nullptr) return;
  // The returned number is kept for this send. m_msg stays as it is, because onAck stores it and
  // onSendError may send it again.
  seq = theLink->sendMessage(&m_msg, {m_pContact->uin});
}

void CSendMsgDlg::OnSend() {
  const CString text = m_input.GetMessageText();
  if (text.IsEmpty()) {
    MessageBoxById(IDS_EMPTY_MESSAGE, IDS_ERROR_CAPTION, this, 0);
    return;
  }
  FillMessage(text);
  if (m_pictures.empty()) {
    // Handed to the link before it is shown, because ShowMessage may change the font or the text
    // in m_msg. The extra direction bit is set only after both calls.
    SendCurrentMessage();
    ShowMessage(&m_msg, kOwnColour, 0);
    m_msg.direction |= 2;
  } else if (!SendWithPictures()) {
    // SendWithPictures has already dealt with the input and told the user where needed, so the
    // input is not cleared here.
    return;
  }
  EndSend();
}

void CSendMsgDlg::EndSend() {
  // For a message with a picture this runs when the upload has been started, not when the message
  // has gone out.
  m_input.SetWindowText("");
  m_input.SetReadOnly(FALSE);
  if (CWnd* send = GetDlgItem(IDC_SEND_SEND)) send->EnableWindow(TRUE);
}

std::string CSendMsgDlg::ProgramFolder() const {
  std::string root;
  // The host's configuration names the folder. The result always ends in a slash, so callers can
  // append a name directly.
  if (IMBase* host = IMBase::GetIMInstance()) host->GetConfigString("ROOTDIR", &root);
  return WithBackslash(root);
}

std::string CSendMsgDlg::CustomEmotionExtension(DWORD number) const {
  if (IChatEmotionSource* source = GetChatEmotionSource()) {
    for (const CustomEmotionInfo& info : source->GetCustomEmotionList()) {
      // An entry with no extension is passed over, so the search goes on and "gif" is used if
      // nothing better turns up.
      if (info.number == number && !info.extension.empty()) return info.extension;
    }
  }
  return "gif";
}

bool CSendMsgDlg::SendWithPictures() {
  const char* title = AfxGetApp() ? AfxGetApp()->m_pszAppName.GetString() : "";
  // m_kept is filled when an upload starts and cleared when its result arrives, so a filled map
  // means one is still under way and a second must wait.
  if (!m_kept.empty()) {
    ::MessageBox(GetSafeHwnd(), kSendStillUploading, title, MB_OK);
    m_pictures.clear();
    return false;
  }
  // Keeps the message with its reference as typed. Further down m_msg.text is turned into the
  // local echo, and SendPendingPicture needs the earlier text to put the address in.
  m_kept[static_cast<DWORD>(m_pictures.size())] = m_msg;
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) {
    m_pictures.clear();
    m_kept.clear();
    return false;
  }
  const std::string root = ProgramFolder();
  std::string path;
  std::string folder;
  for (auto& [key, picture] : m_pictures) {
    char name[64];
    if (picture.kind == ChatPictureKind::Screenshot) {
      folder = root + "ScreenBmp";
      // The key names the file. The screenshot exists only as an image so far, so it is written
      // out as a JPEG before its size can be checked.
      std::snprintf(name, sizeof name, "ScreenBmp\\%ld.jpg", static_cast<long>(key));
      path = root + name;
      std::string file, nativeFolder;
      if (plat::NativePath(path, file) && plat::NativePath(folder, nativeFolder))
        SaveImageAsJpeg(picture.image, file.c_str(), nativeFolder.c_str());
    } else {
      const DWORD own = theLink ? theLink->ownUser.uin : 0;
      // Custom emotions have keys from 2000 up. With key 2005 and own number 12345 the path is
      // 12345\UserFace\5.gif under the program folder, unless the emotion list gives another
      // extension. The file is there already, so nothing is saved.
      const DWORD number = key - 2000;
      std::snprintf(name, sizeof name, "%lu\\UserFace", static_cast<unsigned long>(own));
      folder = root + name;
      path = folder + "\\" + std::to_string(number) + "." + CustomEmotionExtension(number);
    }
  }
  // Files are reached by their native names from here on.
  std::string native;
  if (!plat::NativePath(path, native)) native = path;
  // Reads the size from the disk, so a screenshot that could not be written comes back as -1 and
  // takes the failure branch.
  const long long bytes = FileBytes(path);
  // A file of exactly the limit still passes. Too large a file gets a message box, while a missing
  // one only leaves a grey line in the transcript.
  if (bytes < 0 || bytes > SENDMSG_MAX_PICTURE_BYTES) {
    if (bytes > SENDMSG_MAX_PICTURE_BYTES) {
      ::MessageBox(GetSafeHwnd(), kSendPictureTooLarge, title, MB_OK);
    } else {
      ShowMessage(kSendPictureFailed, kFailedColour, 1);
    }
    // Both maps must be emptied; a message left in m_kept would make the next picture look like a
    // second upload.
    m_pictures.clear();
    m_kept.clear();
    // The typed words stay; only the picture goes.
    m_input.SetWindowText("");
    m_input.InsertTextWithEmotions(WithoutPictures(m_msg.text).c_str());
    return false;
  }
  host->UploadImage(m_pContact->uin, native.c_str(), 0);
  // Only the pictures are dropped. m_kept stays filled until the upload's result arrives, which
  // holds back the next picture message.
  m_pictures.clear();

  // The echo names the local file; only the picture's address is quoted.
  std::string echo = m_msg.text;
  const std::string local = std::string(kRefOpen) + "\"file:///" + folder + "\\";
  // The web prefix in front of the file name gives way to the local folder, so the transcript
  // loads the picture from the disk without waiting for the upload.
  ReplaceAll(echo, kWebPrefix, local);
  for (size_t at = echo.find(local); at != std::string::npos; at = echo.find(local, at)) {
    const size_t close = echo.find(kRefClose, at);
    if (close == std::string::npos) break;
    // The prefix brought the opening quote and this adds the closing one, just before the end of
    // the reference. Going on from behind it keeps the loop from finding the same reference again.
    echo.insert(close, "\"");
    at = close + 1;
  }
  m_msg.text = echo;
  ShowMessage(&m_msg, kOwnColour, 0);
  return true;
}

void CSendMsgDlg::OnPictureUploaded(int code, const std::string& address) {
  // Code 0 means the picture was stored and its address can be sent. On any other code the message
  // is not sent, and a grey line without a header says so.
  if (code != 0) {
    NuqMsg notice;
    notice.direction = MSG_DIR_SENT;
    notice.text = kSendPictureFailed;
    notice.fontSize = 9;
    notice.fontColor = kFailedColour;
    m_transcript.AddMessage(&notice);
  } else {
    SendPendingPicture(address);
  }
  // Cleared on both outcomes, and only after SendPendingPicture has read it; from here on a new
  // picture message is accepted.
  m_kept.clear();
}

void CSendMsgDlg::SendPendingPicture(const std::string& address) {
  if (m_kept.empty()) return;
  std::string text = m_kept.begin()->second.text;
  const size_t open = text.find(kRefOpen);
  if (open != std::string::npos) {
    const size_t from = open + std::strlen(kRefOpen);
    const size_t close = text.find(kRefClose, from);
    // What stands between the opening and the closing of the first reference is replaced wherever
    // it occurs in the text, so further copies of the same picture get the address too.
    if (close != std::string::npos) ReplaceAll(text, text.substr(from, close - from), address);
  }
  // Overwrites the echo text that SendWithPictures left in m_msg, so the local path is neither
  // sent nor stored. The transcript already shows the picture and gets no second entry.
  m_msg.text = text;
  SendCurrentMessage();
  m_msg.direction |= 2;
}

void CSendMsgDlg::onAck(DWORD) {
  // The message is stored only when the link confirms it, so a message that never got through does
  // not appear in the history.
  SaveMessageRecord(m_msg);
  m_input.SetFocus();
}

void CSendMsgDlg::onSendError(DWORD) {
  if (MessageBoxById(IDS_RESEND_QUESTION, IDS_SORRY_CAPTION, this, MB_YESNO | MB_ICONERROR) == IDYES) {
    // Sends the same m_msg again and takes a new number for it. Nothing is added to the
    // transcript, where the message already stands.
    SendCurrentMessage();
  } else {
    m_input.SetReadOnly(FALSE);
    if (CWnd* send = GetDlgItem(IDC_SEND_SEND)) send->EnableWindow(TRUE);
  }
}

// ---------------------------------------------------------------- the input's services

bool CSendMsgDlg::IsContactOnline() { return m_pContact->status == STATUS_ONLINE; }

void CSendMsgDlg::AddPicture(DWORD key, ChatPictureKind kind, const CCutImage& picture) {
  // A second picture under the same key takes the place of the first.
  m_pictures[key] = Picture{kind, picture};
}

void CSendMsgDlg::StartScreenshot() { m_grab.SelectRegion(this); }

LRESULT CSendMsgDlg::OnScreenshotDone(WPARAM, LPARAM) {
  // The time in seconds serves as the key that links the bitmap in the input with its entry in
  // m_pictures, and SendWithPictures later names the file after it.
  const DWORD key = static_cast<DWORD>(std::time(nullptr));
  CClientDC dc(this);
  HBITMAP shot = m_grab.CutSelection(&dc);
  if (shot == nullptr) return 0;
  // The window owns the latest shot only: the one before it is deleted here and the last one in
  // the destructor.
  if (m_hLastShot) DeleteObject(m_hLastShot);
  m_hLastShot = shot;
  CCutImage picture;
  picture.CreateFromBitmap(shot);
  m_pictures[key] = Picture{ChatPictureKind::Screenshot, picture};
  // The input takes its own copy and deletes it.
  CCutImage copy;
  copy.CreateFromBitmap(shot);
  m_input.InsertBitmap(copy.MakeBitmap(), key, ChatPictureKind::Screenshot);
  ShowWindow(SW_SHOWNORMAL);
  return 0;
}

NuqOption* CSendMsgDlg::GetOptions() { return theLink ? &theLink->options : nullptr; }

// ---------------------------------------------------------------- commands

void CSendMsgDlg::OnHistoryDblClk() {
  const int index = m_history.GetCurSel();
  if (index < 0) return;
  CString text;
  m_history.GetText(index, text);
  // Inserts the whole item as the list holds it, with the line of time and sender in front of the
  // text.
  m_input.InsertTextWithEmotions(text.GetString());
}

void CSendMsgDlg::OnViewContact() {
  if (s_viewPerson) s_viewPerson(m_pContact->uin, this);
}

void CSendMsgDlg::OnSendKeyMenu() {
  bool enterSends = false;
  if (IMBase* host = IMBase::GetIMInstance()) host->GetOptionFlag(OPTION_ENTER_SENDS, &enterSends);
  CMenu menu;
  if (!menu.LoadMenu(IDR_SENDKEY_MENU)) return;
  CMenu* popup = menu.GetSubMenu(0);
  if (popup == nullptr) return;
  // The mark follows the host's option, the same one PreTranslateMessage reads, so the menu shows
  // what the key will do. It is set before tracking, which blocks until the user chooses.
  popup->CheckMenuItem(enterSends ? ID_SENDKEY_ENTER : ID_SENDKEY_CTRLENTER, MF_BYCOMMAND | MF_CHECKED);
  CPoint cursor;
  GetCursorPos(&cursor);
  popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, this);
}

void CSendMsgDlg::OnEnterSends() {
  // The choice goes both to the contact's flag and to the host's option; this window decides by
  // the option alone.
  m_pContact->flags |= CF_ENTER_SENDS;
  if (IMBase* host = IMBase::GetIMInstance()) host->SetOptionFlag(OPTION_ENTER_SENDS, true);
}

void CSendMsgDlg::OnCtrlEnterSends() {
  m_pContact->flags &= ~CF_ENTER_SENDS;
  if (IMBase* host = IMBase::GetIMInstance()) host->SetOptionFlag(OPTION_ENTER_SENDS, false);
}

void CSendMsgDlg::OnVideoCall() {
  // The last argument is all that sets the two requests apart: 1 for video, 0 for a file. The
  // owner gets it as a posted message, so the click returns at once.
  if (m_pOwner) m_pOwner->PostMessage(WM_IM_STARTPLUGIN, m_pContact->uin, 1);
}

void CSendMsgDlg::OnFileTransfer() {
  if (m_pOwner) m_pOwner->PostMessage(WM_IM_STARTPLUGIN, m_pContact->uin, 0);
}

BOOL CSendMsgDlg::PreTranslateMessage(MSG* pMsg) {
  if (m_tooltip.GetSafeHwnd()) m_tooltip.RelayEvent(pMsg);
  if (m_bMaximized && pMsg->hwnd == GetSafeHwnd()) {
    CRect area;
    ReadWorkArea(&area);
    // While maximised, a different bottom edge means the work area has changed, for instance
    // because the task bar moved. A work area ending at 1040 is compared as 1045 because of the
    // slack.
    if (m_rcWindow.bottom != area.bottom + kWorkAreaSlack) {
      m_rcWindow = area;
      m_rcWindow.bottom += kWorkAreaSlack;
      if (m_bShowHistory) m_rcWindow.bottom -= m_nHistoryHeight;
      RecalcLayout();
    }
  }
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && m_input.GetSafeHwnd() &&
      pMsg->hwnd == m_input.GetSafeHwnd()) {
    bool enterSends = false;
    if (IMBase* host = IMBase::GetIMInstance()) host->GetOptionFlag(OPTION_ENTER_SENDS, &enterSends);
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    // Sends when exactly one of the two holds: Enter alone if the option is on, Ctrl+Enter if it
    // is off. The other combination falls through to a new line.
    if (enterSends != ctrl) {
      OnSend();
      return TRUE;
    }
    // Returns without asking the base, whose dialog key handling could take Enter for a button
    // press; the input then gets the key itself.
    return FALSE;
  }
  return talvo::CMyDlg::PreTranslateMessage(pMsg);
}

void CSendMsgDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == TIMER_MSG_FLASH) {
    FlashWindow(TRUE);
    return;
  }
  talvo::CMyDlg::OnTimer(nIDEvent);
}

void CSendMsgDlg::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
  talvo::CMyDlg::OnActivate(nState, pWndOther, bMinimized);
  if (nState != WA_INACTIVE) {
    // Becoming active by click or by key ends the flashing that OnRecvMessage started.
    KillTimer(TIMER_MSG_FLASH);
    m_bFlashing = false;
  }
}

// ---------------------------------------------------------------- history and layout

void CSendMsgDlg::OnToggleHistory() {
  // Changed before the window is resized, because OnSize and OnGetMinMaxInfo read the flag while
  // that happens. With the old value the smallest height would still include the list when it is
  // being hidden.
  m_bShowHistory = !m_bShowHistory;
  m_transcript.ShowWindow(SW_HIDE);
  m_transcript.ShowWindow(SW_SHOW);
  if (!m_bMaximized) {
    CRect r;
    GetWindowRect(&r);
    if (!m_bShowHistory) r.bottom -= m_nHistoryHeight;
    m_rcWindow = r;
    // m_rcWindow always leaves the list out. A window 398 high with 202 reserved grows to 600 when
    // the list opens and goes back to 398 when it closes.
    const int height = r.Height() + (m_bShowHistory ? m_nHistoryHeight : 0);
    SetWindowPos(nullptr, r.left, r.top, r.Width(), height, SWP_NOZORDER);
  }
  if (m_bShowHistory) {
    m_history.ShowWindow(SW_SHOW);
    m_history.LoadHistory(m_pContact->uin);
  } else {
    m_history.ShowWindow(SW_HIDE);
    // LoadHistory adds to what is there, so emptying the list here keeps items from appearing
    // twice when it is opened again.
    m_history.ResetContent();
  }
  RecalcLayout();
}

CRect CSendMsgDlg::RectWithoutHistory() const {
  CRect r;
  GetWindowRect(&r);
  if (m_bShowHistory) r.bottom -= m_nHistoryHeight;
  return r;
}

void CSendMsgDlg::ReadWorkArea(CRect* area) const {
  RECT work{0, 0, 0, 0};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  *area = work;
}

void CSendMsgDlg::OnSize(UINT nType, int cx, int cy) {
  talvo::CMyDlg::OnSize(nType, cx, cy);
  RecalcLayout();
}

void CSendMsgDlg::RecalcLayout() {
  // Can be called at any time, also by size messages during creation, and does nothing until
  // OnInitDialog has measured the controls.
  if (!m_bLayoutReady || !m_input.GetSafeHwnd()) return;
  CRect c;
  GetClientRect(&c);
  int bottom = c.bottom;
  if (m_bShowHistory) {
    CRect list;
    m_history.GetWindowRect(&list);
    const int h = m_nHistoryHeight - 2;
    if (!m_bMaximized) m_history.MoveWindow(c.left + 2, c.bottom - 3 - h, c.Width() - 4, h);
    // Everything else is placed above the list. With a client height of 600 and 202 reserved, the
    // list covers 397 to 597 and the rest ends at 398.
    bottom = c.bottom - m_nHistoryHeight;
  }
  // The rectangles are in screen coordinates, so only their widths and heights are used below.
  auto sizeOf = [this](CWnd& w) {
    CRect r;
    w.GetWindowRect(&r);
    return r;
  };
  const CRect historyButton = sizeOf(m_btHistory);
  const CRect keyButton = sizeOf(m_btKeyMenu);
  const CRect sendButton = sizeOf(m_btSend);
  const CRect cancelButton = sizeOf(m_btCancel);
  const int rowBottom = bottom - 2;
  m_btHistory.MoveWindow(c.left + 2, rowBottom - historyButton.Height(), historyButton.Width(), historyButton.Height());
  // The right-hand buttons are set from the edge inwards, each from the left side of the one
  // before. In a client area 400 wide, with buttons 11, 75 and 75 wide, they start at 386, 309 and
  // 232.
  const int keyLeft = c.right - 3 - keyButton.Width();
  m_btKeyMenu.MoveWindow(keyLeft, rowBottom - keyButton.Height(), keyButton.Width(), keyButton.Height());
  const int sendLeft = keyLeft - 2 - sendButton.Width();
  m_btSend.MoveWindow(sendLeft, rowBottom - sendButton.Height(), sendButton.Width(), sendButton.Height());
  const int cancelLeft = sendLeft - 2 - cancelButton.Width();
  m_btCancel.MoveWindow(cancelLeft, rowBottom - cancelButton.Height(), cancelButton.Width(), cancelButton.Height());
  // The tallest button decides where the row begins, so the input never overlaps one of them.
  const int rowTop = rowBottom - std::max({historyButton.Height(), keyButton.Height(), sendButton.Height(),
                                           cancelButton.Height()});

  const int inputBottom = rowTop - 5;
  m_input.MoveWindow(c.left + 2, inputBottom - m_nInputHeight, c.Width() - 4, m_nInputHeight);
  // The input and the bar keep their heights and the transcript takes what is left. With the row's
  // top at 370, an input of 80 and a bar of 26, the bar starts at 259; a transcript from 50 is
  // then 209 high.
  const int inputTop = inputBottom - m_nInputHeight;
  CRect bar = sizeOf(m_formatPlace);
  const int barHeight = bar.Height();
  m_formatPlace.MoveWindow(c.left + 2, inputTop - barHeight, c.Width() - 4, barHeight);
  if (m_formatBar.GetSafeHwnd()) m_formatBar.MoveWindow(c.left + 2, inputTop - barHeight, c.Width() - 4, barHeight);
  const int barTop = inputTop - barHeight;
  if (m_transcript.GetSafeHwnd()) {
    // In a very low window the rest would be negative, so it is held at 0.
    m_transcript.MoveWindow(c.left + 2, m_nChatTop, c.Width() - 4, std::max(0, barTop - m_nChatTop));
  }
  if (!IsIconic()) {
    if (m_transcript.GetSafeHwnd()) m_transcript.ModifyStyleEx(0, WS_EX_CLIENTEDGE);
    CIMImage& strip = CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_SEND_UINT2];
    // A fifth of the strip's width is the width of one button. If the skin has no picture, the
    // sizes are 0 and the buttons stay where they are.
    const int w = strip.GetWidth() / 5;
    const int h = strip.GetHeight();
    if (w > 0 && h > 0) {
      // Right of the nickname and place labels, never over them.
      int left = 50;
      for (CWnd* label : {static_cast<CWnd*>(&m_nick), static_cast<CWnd*>(&m_place)}) {
        if (!label->GetSafeHwnd()) continue;
        CRect r;
        label->GetWindowRect(&r);
        ScreenToClient(&r);
        // The wider label counts. If it ends at 180, the video button starts at 188, and with a
        // width of 20 the file button starts at 216.
        left = std::max(left, static_cast<int>(r.right) + 8);
      }
      m_btVideo.MoveWindow(left, 10, w, h);
      m_btFile.MoveWindow(left + 8 + w, 10, w, h);
    }
    Invalidate();
  }
}

void CSendMsgDlg::OnGetMinMaxInfo(MINMAXINFO* mmi) {
  talvo::CMyDlg::OnGetMinMaxInfo(mmi);
  // Until OnInitDialog has measured the window, the base's limits stand. Afterwards the smallest
  // height grows by the list's share while the list is open.
  if (m_nInitWidth > 0) {
    mmi->ptMinTrackSize.x = m_nInitWidth;
    mmi->ptMinTrackSize.y = m_nInitHeight + (m_bShowHistory ? m_nHistoryHeight : 0);
  }
}

void CSendMsgDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  PostMessage(WM_NCACTIVATE, 0, 0);
  // The system uses the low four bits of the command for itself, so they are masked off before
  // comparing.
  const UINT command = nID & 0xFFF0;
  if (command == SC_CLOSE) {
    talvo::CMyDlg::OnSysCommand(nID, lParam);
    return;
  }
  if (!m_bMaximized) {
    if (command == SC_MAXIMIZE) {
      // The list is closed before maximising, because RecalcLayout does not move it in a maximised
      // window. m_rcWindow never includes the list, so the rectangle saved next fits the window as
      // it will come back.
      if (m_bShowHistory) {
        m_bShowHistory = false;
        m_history.ShowWindow(SW_HIDE);
        m_history.ResetContent();
        RecalcLayout();
      }
      m_rcSaved = m_rcWindow;
      talvo::CMyDlg::OnSysCommand(nID, lParam);
      ReadWorkArea(&m_rcWindow);
      m_rcWindow.bottom += kWorkAreaSlack;
      m_bMaximized = true;
      RecalcLayout();
      return;
    }
    talvo::CMyDlg::OnSysCommand(nID, lParam);
    if (command != SC_MINIMIZE) {
      // Moving and sizing by the frame arrive as system commands too, so the position is read
      // again here. That keeps m_rcWindow fit to be saved when the window is maximised.
      m_rcWindow = RectWithoutHistory();
      RecalcLayout();
    }
    return;
  }
  if (command == SC_MINIMIZE) {
    talvo::CMyDlg::OnSysCommand(nID, lParam);
    // m_bMaximized stays set, so the next command is known to bring the window back from the task
    // bar and not to end the maximised state.
    m_bMinimizedWhileMax = true;
    return;
  }
  if (m_bMinimizedWhileMax) {
    m_bMinimizedWhileMax = false;
    talvo::CMyDlg::OnSysCommand(nID, lParam);
    // A maximised window comes back from the task bar maximised.
    if (!Zoomed(this)) ShowWindow(SW_SHOWMAXIMIZED);
    GetWindowRect(&m_rcWindow);
    RecalcLayout();
    return;
  }
  // Leaving the maximised state is done by hand from the rectangle saved on entry, and the base is
  // not asked. The flag is cleared before the window is moved, so the size messages on the way are
  // laid out as for a normal window.
  m_rcWindow = m_rcSaved;
  m_bRestorePending = true;
  m_bMaximized = false;
  // The kit's window would otherwise keep its maximised state under the move.
  if (Zoomed(this)) ShowWindow(SW_SHOWNORMAL);
  ShowWindow(SW_SHOWNOACTIVATE);
  SetWindowPos(nullptr, m_rcSaved.left, m_rcSaved.top, m_rcSaved.Width(), m_rcSaved.Height(),
               SWP_NOZORDER | SWP_NOACTIVATE);
  m_bRestorePending = false;
  RecalcLayout();
}

// ---------------------------------------------------------------- painting

BOOL CSendMsgDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CSendMsgDlg::OnPaint() {
  if (m_transcript.GetSafeHwnd()) m_transcript.CloseDocument();
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  DrawBackFace(&dc, 0, 0, client.Width(), client.Height());
  auto& room = CIMImageLink::m_MainRoomResource;
  CIMImage& band = room.m_Image[CAFCMainRoomResource::IMG_SEND_TITLE_BAR];
  int bandHeight = 0;
  // When the skin has no band picture the height stays 0 and the frame below moves up to the top
  // edge.
  if (band.GetWidth() > 0) {
    bandHeight = band.GetHeight();
    band.MarginsBlt(&dc, CRect(0, 0, client.Width(), bandHeight), CRect(0, 0, band.GetWidth(), band.GetHeight()),
                    CRect(band.GetSkinMargins()));
  }
  CIMImage& frame = room.m_Image[CAFCMainRoomResource::IMG_ROOM_UINT_FRAME];
  if (frame.GetWidth() > 0) {
    // The frame ends above the buttons, or above the list as well when it is open. With a client
    // height of 600 that is 572 or 363; std::max keeps the rectangle from turning over in a low
    // window.
    const int bottom = client.bottom - (m_bShowHistory ? kFrameBottomWithHistory : kFrameBottom);
    const CRect dest(1, bandHeight + 1, client.right - 1, std::max(bandHeight + 1, bottom));
    frame.MarginsBlt(&dc, dest, CRect(0, 0, frame.GetWidth(), frame.GetHeight()), CRect(frame.GetSkinMargins()));
  }
}

void CSendMsgDlg::onUserGone() {
  // PostNcDestroy deletes the object during this call, so nothing may follow it.
  if (GetSafeHwnd()) DestroyWindow();
}
