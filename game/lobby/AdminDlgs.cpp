/*
 * Runs the administrator's dialogs for server settings, room settings and system messages, and the
 * notice window that displays such messages. ServerConfig and RoomConfig turn fields into wire
 * bytes and back, while rich text moves between controls and strings through stream callbacks. The
 * two settings dialogs ask for the current values when they open and fill their controls from the
 * reply; OK reads the controls, builds one message and sends it over the main or the room
 * connection. Callers reach the dialogs through callbacks in LobbyServices, which
 * InstallAdminDlgServices must set first.
 */
#include "game/lobby/AdminDlgs.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/PlayerRecords.h"
#include "include/tavolex/GameMessage.h"
#include "include/tavolex/HelperMisc.h"
#include "include/tavolex/MessageIds.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Resources.h"
#include "platform/ui/ServerRtf.h"
#include "platform/sys/Path.h"
#include "platform/ui/Shell.h"

#ifndef OFN_NOCHANGEDIR
#define OFN_NOCHANGEDIR 0x00000008
#endif

using tavolex::MsgReader;
using tavolex::MsgWriter;

namespace {

constexpr UINT WM_ADMIN_START_REQUEST = WM_USER + 0x1A1;

// Registers the templates and the default message string once per process, however many dialogs
// are constructed. The dialog constructors call it, so the templates exist before DoModal needs
// them.
void RegisterTemplates() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Sizes in dialog units of the templates' font; the dialogs size
    // themselves in pixels and place their controls again.
    DlgTemplate server;
    server.id = IDD_MODIFY_SERVER_CONFIG;
    server.cx = 267;
    server.cy = 133;
    server.style = WS_POPUP | WS_CLIPCHILDREN;
    server.fontFace = "宋体";
    server.pointSize = 10;
    server.items = {
        {static_cast<int>(IDC_SERVER_VERSION_LABEL), "Static", kServerVersionLabel, 13, 27, 147, 12, SS_LEFT},
        {static_cast<int>(IDC_SERVER_VERSION), "Edit", "", 160, 25, 80, 13, ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
        {static_cast<int>(IDC_SERVER_TEXT_GROUP), "Button", "大厅滚动文字", 10, 45, 247, 61, BS_GROUPBOX},
        {static_cast<int>(IDC_SERVER_TEXT), "Edit", "", 20, 67, 227, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    };
    plat::ui::RegisterDialogTemplate(nullptr, server);

    DlgTemplate room;
    room.id = IDD_MODIFY_ROOM_CONFIG;
    room.cx = 250;
    room.cy = 360;
    room.style = WS_POPUP | WS_CLIPCHILDREN;
    room.fontFace = "宋体";
    room.pointSize = 10;
    room.items = {
        {static_cast<int>(IDC_ROOM_LABEL_FIRST + 0), "Static", "定时消息间隔秒(0=关闭)", 10, 25, 113, 12, SS_LEFT},
        {static_cast<int>(IDC_ROOM_INTERVAL), "Edit", "", 127, 24, 107, 13,
         ES_NUMBER | ES_RIGHT | WS_BORDER | WS_TABSTOP},
        {static_cast<int>(IDC_ROOM_LABEL_FIRST + 1), "Static", "机器人初始银子数", 10, 41, 113, 12, SS_LEFT},
        {static_cast<int>(IDC_ROOM_ROBOT_SILVER), "Edit", "", 127, 40, 107, 13,
         ES_NUMBER | ES_RIGHT | WS_BORDER | WS_TABSTOP},
        {static_cast<int>(IDC_ROOM_LABEL_FIRST + 2), "Static", "是否允许同IP人坐一桌", 10, 57, 113, 12, SS_LEFT},
        {static_cast<int>(IDC_ROOM_SAME_IP), "ComboBox", "", 127, 56, 107, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
        {static_cast<int>(IDC_ROOM_LABEL_FIRST + 3), "Static", "更改房间名字", 10, 73, 113, 12, SS_LEFT},
        {static_cast<int>(IDC_ROOM_NAME), "Edit", "", 127, 72, 107, 13, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
        {static_cast<int>(IDC_ROOM_ENTRY_GROUP), "Button", "进入房间消息", 7, 91, 237, 113, BS_GROUPBOX},
        {static_cast<int>(IDC_ROOM_ENTRY), "RichEdit20A", "", 13, 104, 223, 93,
         ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
        {static_cast<int>(IDC_ROOM_ENTRY_LOAD), "Static", kLoadRtfText, 170, 91, 64, 11, SS_NOTIFY},
        {static_cast<int>(IDC_ROOM_TIMED_GROUP), "Button", "定时消息", 7, 208, 237, 117, BS_GROUPBOX},
        {static_cast<int>(IDC_ROOM_TIMED), "RichEdit20A", "", 13, 221, 223, 97,
         ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
        {static_cast<int>(IDC_ROOM_TIMED_LOAD), "Static", kLoadRtfText, 170, 208, 64, 11, SS_NOTIFY},
    };
    plat::ui::RegisterDialogTemplate(nullptr, room);

    DlgTemplate system;
    system.id = IDD_SEND_SYSTEM_MESSAGE;
    system.caption = kSendSystemMessageTitle;
    system.cx = 245;
    system.cy = 133;
    system.style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
    system.fontFace = "宋体";
    system.pointSize = 10;
    system.items = {
        {static_cast<int>(IDC_GM_TEXT), "RichEdit20A", "", 7, 24, 231, 73,
         ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
        {static_cast<int>(IDC_GM_ROOM_ONLY), "Button", "只发送当前房间", 7, 103, 100, 12, BS_AUTOCHECKBOX | WS_TABSTOP},
        {static_cast<int>(IDC_GM_LOAD), "Static", kLoadRtfText, 113, 104, 66, 11, SS_NOTIFY},
        {static_cast<int>(IDC_GM_SEND), "Button", "发送", 187, 101, 47, 16, BS_PUSHBUTTON | WS_TABSTOP},
    };
    plat::ui::RegisterDialogTemplate(nullptr, system);
    plat::ui::RegisterString(nullptr, IDS_DEFAULT_GM_MESSAGE, DefaultGmMessageRtf());
  });
}

// A control's id and its rectangle in client pixels: left, top, width, height.
struct Place {
  UINT id;
  int x, y, cx, cy;
};

// Replaces the positions that came from the template's dialog units. It can only run after the
// controls exist, so the dialogs call it after the base OnInitDialog; an id without a window is
// skipped.
void PlaceAll(CWnd* dlg, std::initializer_list<Place> places) {
  for (const Place& p : places)
    if (CWnd* item = dlg->GetDlgItem(static_cast<int>(p.id))) item->MoveWindow(p.x, p.y, p.cx, p.cy);
}

// Callers append a file name directly, so the fallback for a missing skin ends in a slash.
std::string SkinFolder() { return g_pHallSkin ? g_pHallSkin->GetSkinPath() : std::string("Lobby/Skins/Skin2/"); }

// The current room connection; one whose link has dropped is left first.
CHallRoomInfo* LiveRoom() {
  // Null means there is no main connection, no room, or a room whose link has dropped. Asking has
  // a side effect: in the last case ExitRoom runs, so even opening a dialog can leave the room.
  CCharServerConnection* main = g_pCharServerConnection;
  CHallRoomInfo* room = main ? main->GetRoomConnection() : nullptr;
  if (room && !room->IsConnected()) {
    room->ExitRoom();
    room = nullptr;
  }
  return room;
}

// Rich edit streams over a string.
struct StreamCursor {
  // `in` and `at` serve reading, `out` serves writing; a stream sets just one of the two pointers.
  // `at` counts the bytes already handed over and never passes in->size().
  const std::string* in = nullptr;
  size_t at = 0;
  std::string* out = nullptr;
};

// The control calls this repeatedly until *done is 0. A text of 10000 bytes asked for in blocks of
// 4096 goes over as 4096, 4096, 1808 and then 0. The return value 0 means no error.
DWORD ReadChunk(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* done) {
  auto* c = reinterpret_cast<StreamCursor*>(cookie);
  // A negative cb is raised to 0 before the cast, since it would otherwise become a huge size_t.
  const size_t n = std::min(static_cast<size_t>(std::max<LONG>(cb, 0)), c->in->size() - c->at);
  if (n) std::memcpy(buffer, c->in->data() + c->at, n);
  c->at += n;
  *done = static_cast<LONG>(n);
  return 0;
}

// Collects what the control writes, block after block, in the order it arrives. Reporting the
// whole cb as taken lets the control go on with the next block.
DWORD WriteChunk(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* done) {
  auto* c = reinterpret_cast<StreamCursor*>(cookie);
  if (cb > 0) c->out->append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(cb));
  *done = cb;
  return 0;
}

// The cursor lives in this stack frame and points at the caller's string. That is enough because
// the control makes all its callbacks before StreamIn returns. Without SFF_SELECTION in `format`
// the stream replaces the whole content.
void StreamIn(CRichEditCtrl& edit, const std::string& text, int format) {
  StreamCursor c;
  c.in = &text;
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&c);
  es.pfnCallback = &ReadChunk;
  edit.StreamIn(format, es);
}

// Returns the content with its formatting, so the result is longer than the visible text. Even an
// empty control gives an RTF skeleton, which is why callers test GetTextLength first.
std::string StreamOut(CRichEditCtrl& edit) {
  std::string out;
  StreamCursor c;
  c.out = &out;
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&c);
  es.pfnCallback = &WriteChunk;
  edit.StreamOut(SF_RTF, es);
  return out;
}

// The RTF the administrator wrote, or nothing for an empty box.
std::string EditedRtf(CRichEditCtrl& edit) { return edit.GetTextLength() > 0 ? StreamOut(edit) : std::string(); }

// Returns false without sending when there is no room or the message is shorter than its 4-byte
// header.
bool SendToRoom(CHallRoomInfo* room, const std::string& message, uint16_t id) {
  if (!room || message.size() < 4) return false;
  // A std::string does not promise the alignment a msg_header pointer needs, so the bytes are
  // copied into 32-bit words. The count rounds up: 9 bytes take 3 words, yet the length passed on
  // stays 9.
  std::vector<uint32_t> aligned((message.size() + 3) / 4);
  std::memcpy(aligned.data(), message.data(), message.size());
  return room->SendMessageA(reinterpret_cast<msg_header*>(aligned.data()), id, static_cast<int>(message.size()));
}

// The same aligned copy as in SendToRoom, for the main connection.
bool SendToMain(const std::string& message, uint16_t id) {
  if (!g_pCharServerConnection || message.size() < 4) return false;
  std::vector<uint32_t> aligned((message.size() + 3) / 4);
  std::memcpy(aligned.data(), message.data(), message.size());
  return g_pCharServerConnection->SendMessageA(reinterpret_cast<msg_header*>(aligned.data()), id,
                                               static_cast<int>(message.size()));
}

// A header-only message or a header and a text, as bytes.
std::string WithHeader(uint16_t id, const std::string& body) {
  std::string m(4, '\0');
  m += body;
  // The header stores the total length, its own 4 bytes included, in 16 bits. Callers must keep
  // the body within kMaxMessage - 4, or 65531 bytes, because a longer one would wrap the length.
  MsgWriter(m.data(), static_cast<int>(m.size())).Header(static_cast<uint16_t>(m.size()), id);
  return m;
}

// Largest total length the 16-bit size field can state, header included.
constexpr size_t kMaxMessage = 0xFFFF;

}  // namespace

// ---------------------------------------------------------------- wire forms

const std::string& DefaultGmMessageRtf() {
  // Three paragraphs, each with a bold tag in red, green or blue followed by plain black text. The
  // characters are written as escaped code page 936 bytes, so the literal does not depend on the
  // source encoding. The static keeps the returned reference valid for callers that hold on to it.
  static const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;\\red0\\green0\\blue255;\\red0\\green0\\blue0;}"
      "\\f0\\fs18"
      "\\cf1\\b \\'a1\\'be\\'cf\\'b5\\'cd\\'b3\\'cf\\'fb\\'cf\\'a2\\'a1\\'bf\\cf4\\b0 \\'d0\\'de\\'b8\\'c4\\'d5\\'e2\\'c0\\'ef\\par "
      "\\cf2\\b \\'a1\\'be\\'cf\\'b5\\'cd\\'b3\\'b9\\'e3\\'b2\\'a5\\'a1\\'bf\\cf4\\b0 \\'d0\\'de\\'b8\\'c4\\'d5\\'e2\\'c0\\'ef\\par "
      "\\cf3\\b \\'a1\\'be\\'cf\\'b5\\'cd\\'b3\\'cd\\'a8\\'d6\\'aa\\'a1\\'bf\\cf4\\b0 \\'d0\\'de\\'b8\\'c4\\'d5\\'e2\\'c0\\'ef\\par "
      "}";
  return rtf;
}

// Returns false for a message shorter than the fixed head and then leaves both fields as they
// were. The text has no length of its own: it runs from the head to the end of the message.
bool ServerConfig::Read(const void* msg, int size) {
  const MsgReader r(msg, size);
  int end = r.Length();
  // The header's size may only shorten the range. With 100 bytes received, a stated 60 ends the
  // message at 60, while a stated 200 leaves the end at 100, so nothing past the received bytes is
  // read.
  if (r.Fits(0, 2) && r.Size() < end) end = r.Size();
  if (end < kServerConfigHead) return false;
  version = r.U16(8);
  text = CHelperMisc::ConvertArrayToString(static_cast<const char*>(msg) + kServerConfigHead, end - kServerConfigHead);
  return true;
}

std::string ServerConfig::Build() const {
  // The cut keeps head and text together within the 16-bit length.
  const std::string body = text.substr(0, kMaxMessage - kServerConfigHead);
  std::string m(kServerConfigHead, '\0');
  m += body;
  MsgWriter(m.data(), static_cast<int>(m.size()))
      .Header(static_cast<uint16_t>(m.size()), MSG_CS_GM_SET_SERVER_CONFIG)
      .U16(8, version);
  return m;
}

// The fixed head holds the numbers, the length of the entry text and the room name; the entry text
// and the timed text follow it. Both length checks come before the first assignment, so a refused
// message leaves the object unchanged.
bool RoomConfig::Read(const void* msg, int size) {
  const MsgReader r(msg, size);
  int end = r.Length();
  if (r.Fits(0, 2) && r.Size() < end) end = r.Size();
  if (end < kRoomConfigHead) return false;
  const uint32_t n = r.U32(12);
  // `end` is at least the head size here, so the difference is not negative. Comparing as unsigned
  // refuses a length such as 0xFFFFFFFF, which would turn into -1 in the cast below.
  if (n > static_cast<uint32_t>(end - kRoomConfigHead)) return false;
  robotSilver = r.I32(4);
  interval = r.I32(8);
  sameIp = r.U8(16);
  name = r.Text(17, static_cast<int>(kRoomNameBytes));
  const char* bytes = static_cast<const char*>(msg);
  entry.assign(bytes + kRoomConfigHead, n);
  // The timed text has no length field and takes what the entry text leaves. With 50 bytes after
  // the head, n = 30 leaves 20 for it; n = 50 leaves none, and hasTimed becomes false.
  const int rest = end - kRoomConfigHead - static_cast<int>(n);
  hasTimed = rest > 0;
  timed.assign(bytes + kRoomConfigHead + n, static_cast<size_t>(std::max(rest, 0)));
  return true;
}

// Writes the layout that Read parses, under the id for setting the configuration. hasTimed is not
// consulted: an empty `timed` simply adds no bytes.
std::string RoomConfig::Build() const {
  std::string first = entry.substr(0, kMaxMessage - kRoomConfigHead);
  // The entry text has first claim on the space. It was already cut to the same limit, so this
  // subtraction cannot wrap; at worst it gives 0 and the timed text goes out empty.
  std::string second = timed.substr(0, kMaxMessage - kRoomConfigHead - first.size());
  std::string m(kRoomConfigHead, '\0');
  const std::string cut = CutGbk(name, kRoomNameBytes);
  // The writer covers only the head, but the length in the header counts both texts, which are
  // appended at the return.
  MsgWriter(m.data(), static_cast<int>(m.size()))
      .Header(static_cast<uint16_t>(kRoomConfigHead + first.size() + second.size()), MSG_RS_SET_ROOM_CONFIG)
      .I32(4, robotSilver)
      .I32(8, interval)
      .U32(12, static_cast<uint32_t>(first.size()))
      .U8(16, sameIp)
      .Bytes(17, cut.data(), static_cast<int>(cut.size()));
  return m + first + second;
}

bool IsOpenableAddress(const std::string& text) {
  if (!CHelperMisc::IsURL(text.c_str())) return false;
  std::string head = text.substr(0, 8);
  // The parameter is unsigned char because std::tolower is undefined for negative values, which
  // bytes of Chinese text can be where char is signed.
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

// ---------------------------------------------------------------- server configuration

CModifyCharServerConfigDlg::CModifyCharServerConfigDlg(CWnd* parent)
    : CMessageHandleDlg(IDD_MODIFY_SERVER_CONFIG, parent) {
  RegisterTemplates();
  OnCommand(IDC_SERVER_OK, [this] { OnOK(); });
  CWnd::OnMessage(WM_ADMIN_START_REQUEST, std::function<LRESULT(WPARAM, LPARAM)>(
                                             [this](WPARAM w, LPARAM l) { return OnStartRequest(w, l); }));
}

CModifyCharServerConfigDlg::~CModifyCharServerConfigDlg() { UnregisterAll(); }

void CModifyCharServerConfigDlg::DoDataExchange(CDataExchange* pDX) {
  CMessageHandleDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_SERVER_VERSION, m_editVersion);
  DDX_Control(pDX, IDC_SERVER_TEXT, m_editText);
  DDX_Control(pDX, IDC_SERVER_TEXT_GROUP, m_grpText);
  DDX_Control(pDX, IDC_SERVER_VERSION_LABEL, m_stcVersion);
  // The DDX lines work both ways: UpdateData(FALSE) puts the members into the controls,
  // UpdateData(TRUE) reads them back.
  DDX_Text(pDX, IDC_SERVER_VERSION, m_nServerVersion);
  DDX_Text(pDX, IDC_SERVER_TEXT, m_strScrollText);
}

BOOL CModifyCharServerConfigDlg::OnInitDialog() {
  LoadPicForBK(CString(""), 0);
  CRect size(0, 0, 400, 200);
  SetDlgSize(size);
  CMessageHandleDlg::OnInitDialog();
  HideMax();
  MoveBtnMinToBtnMax();
  PlaceAll(this, {{IDC_SERVER_VERSION_LABEL, 20, 42, 218, 18},
                  {IDC_SERVER_VERSION, 240, 38, 120, 20},
                  {IDC_SERVER_TEXT_GROUP, 15, 68, 370, 92},
                  {IDC_SERVER_TEXT, 30, 100, 340, 20}});
  m_btnOK.LoadBMP((SkinFolder() + "BtnOk.bmp").c_str());
  // The template has no OK button. This one is created by hand, and its id ties it to the command
  // handler set in the constructor.
  m_btnOK.CreateBtn(this, IDC_SERVER_OK);
  m_btnOK.MoveTo(180, 170);
  // Registered before the request is posted, so the reply finds its receiver.
  RegisterMessage(MSG_CS_GM_GET_SERVER_CONFIG_ACK);
  // The request goes once the dialog shows: its wait runs a loop of its own.
  PostMessage(WM_ADMIN_START_REQUEST, 0, 0);
  return TRUE;
}

LRESULT CModifyCharServerConfigDlg::OnStartRequest(WPARAM, LPARAM) {
  // The wait begins only after a successful send. Without a connection no reply would come to end
  // it, so the dialog just stays open with its initial values.
  if (!SendToMain(WithHeader(MSG_CS_GM_GET_SERVER_CONFIG, ""), MSG_CS_GM_GET_SERVER_CONFIG)) return 0;
  BeginWait(nullptr, MSG_CS_GM_GET_SERVER_CONFIG_ACK);
  return 0;
}

BOOL CModifyCharServerConfigDlg::OnMessage(msg_header* msg, int size, int, int) {
  if (!msg || MsgReader(msg, size).Id() != MSG_CS_GM_GET_SERVER_CONFIG_ACK) return TRUE;
  // Ended before the reply is parsed, so a malformed reply cannot leave the dialog waiting.
  if (GetWaitDlg() && GetWaitDlg()->GetSafeHwnd()) EndWait();
  ServerConfig config;
  // A reply too short for its head fills nothing.
  if (!config.Read(msg, size) || !GetSafeHwnd()) return TRUE;
  m_nServerVersion = config.version;
  m_strScrollText = CString(config.text.c_str());
  UpdateData(FALSE);
  return TRUE;
}

void CModifyCharServerConfigDlg::OnOK() {
  // A field that fails the exchange keeps the dialog open.
  if (!UpdateData(TRUE)) return;
  ServerConfig config;
  // The wire field has 16 bits; the mask keeps the low ones, so 65537 is sent as 1.
  config.version = static_cast<uint16_t>(m_nServerVersion & 0xFFFF);
  config.text = std::string(m_strScrollText);
  SendToMain(config.Build(), MSG_CS_GM_SET_SERVER_CONFIG);
  EndDialog(IDOK);
}

// ---------------------------------------------------------------- room configuration

CModifyCurrentRoomConfigDlg::CModifyCurrentRoomConfigDlg(CWnd* parent)
    : CBaseHallDialog(IDD_MODIFY_ROOM_CONFIG, parent) {
  RegisterTemplates();
  OnCommand(IDC_ROOM_OK, [this] { OnOK(); });
  // One scroll bar object draws the bars of both rich edits.
  for (UINT id : {IDC_ROOM_ENTRY, IDC_ROOM_TIMED})
    OnNotify(id, NM_COOLSB_CUSTOMDRAW, [this](NMHDR* h, LRESULT* r) { *r = m_scrollBar.OnCoolSBCustromDraw(h, this); });
}

CModifyCurrentRoomConfigDlg::~CModifyCurrentRoomConfigDlg() { UnregisterAll(); }

void CModifyCurrentRoomConfigDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseHallDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_ROOM_INTERVAL, m_editInterval);
  DDX_Control(pDX, IDC_ROOM_ROBOT_SILVER, m_editRobotSilver);
  DDX_Control(pDX, IDC_ROOM_SAME_IP, m_cmbSameIP);
  DDX_Control(pDX, IDC_ROOM_NAME, m_editRoomName);
  DDX_Control(pDX, IDC_ROOM_ENTRY, m_reEntry);
  DDX_Control(pDX, IDC_ROOM_TIMED, m_reTimed);
  DDX_Control(pDX, IDC_ROOM_ENTRY_GROUP, m_grpEntry);
  DDX_Control(pDX, IDC_ROOM_TIMED_GROUP, m_grpTimed);
  DDX_Control(pDX, IDC_ROOM_ENTRY_LOAD, m_lnkEntry);
  DDX_Control(pDX, IDC_ROOM_TIMED_LOAD, m_lnkTimed);
  DDX_Text(pDX, IDC_ROOM_INTERVAL, m_nInterval);
  DDX_Text(pDX, IDC_ROOM_ROBOT_SILVER, m_nRobotSilver);
  DDX_CBIndex(pDX, IDC_ROOM_SAME_IP, m_nSameIP);
  DDX_Text(pDX, IDC_ROOM_NAME, m_strRoomName);
}

BOOL CModifyCurrentRoomConfigDlg::OnInitDialog() {
  LoadPicForBK(CString(""), 0);
  CRect size(0, 0, 375, 540);
  SetDlgSize(size);
  CBaseHallDialog::OnInitDialog();
  HideMax();
  MoveBtnMinToBtnMax();
  PlaceAll(this, {{IDC_ROOM_INTERVAL, 190, 36, 160, 20},
                  {IDC_ROOM_ROBOT_SILVER, 190, 60, 160, 20},
                  {IDC_ROOM_SAME_IP, 190, 84, 160, 120},
                  {IDC_ROOM_NAME, 190, 108, 160, 20},
                  {IDC_ROOM_ENTRY_GROUP, 10, 136, 355, 170},
                  {IDC_ROOM_ENTRY, 20, 156, 335, 140},
                  {IDC_ROOM_ENTRY_LOAD, 262, 136, 96, 16},
                  {IDC_ROOM_TIMED_GROUP, 10, 312, 355, 176},
                  {IDC_ROOM_TIMED, 20, 332, 335, 146},
                  {IDC_ROOM_TIMED_LOAD, 262, 312, 96, 16}});
  // The labels of the four fields, to the fields' left.
  for (int row = 0; row < 4; ++row)
    if (CWnd* label = GetDlgItem(static_cast<int>(IDC_ROOM_LABEL_FIRST) + row)) label->MoveWindow(15, 38 + 24 * row, 170, 18);
  // The position in the list is the value sent as sameIp: 0 for the first string, 1 for the
  // second. Changing their order would change what the room is told.
  m_cmbSameIP.ResetContent();
  m_cmbSameIP.AddString("不禁止");
  m_cmbSameIP.AddString("禁止");
  m_btnOK.LoadBMP((SkinFolder() + "BtnOk.bmp").c_str());
  m_btnOK.CreateBtn(this, IDC_ROOM_OK);
  m_btnOK.MoveTo(272, 496);
  m_scrollBar.Initialize(SkinFolder().c_str());
  if (CSkinMaker::m_spSkinMaker) {
    CSkinMaker::m_spSkinMaker->SetupCoolScrollBar(&m_reEntry, this);
    CSkinMaker::m_spSkinMaker->SetupCoolScrollBar(&m_reTimed, this);
  }
  // There is nothing to edit without a live room, so the dialog ends during its own
  // initialisation.
  CHallRoomInfo* room = LiveRoom();
  if (!room) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  // The dialog registers before it asks, so the answer cannot arrive without a receiver.
  room->RegisterNotifier(MSG_RS_ROOM_CONFIG, this);
  m_ids.push_back(MSG_RS_ROOM_CONFIG);
  SendToRoom(room, WithHeader(MSG_RS_GET_ROOM_CONFIG, ""), MSG_RS_GET_ROOM_CONFIG);
  return TRUE;
}

// Fills the dialog from the room's reply; a refused reply changes nothing. The numbers and the
// name go through the members and UpdateData, while the two rich texts are streamed straight into
// their controls.
void CModifyCurrentRoomConfigDlg::OnRecievedMessage(msg_header* msg, int size, void*, void*) {
  if (!msg || MsgReader(msg, size).Id() != MSG_RS_ROOM_CONFIG || !GetSafeHwnd()) return;
  RoomConfig config;
  if (!config.Read(msg, size)) return;
  m_nSameIP = config.sameIp;
  m_nRobotSilver = config.robotSilver;
  m_nInterval = config.interval;
  m_strRoomName = CString(config.name.c_str());
  const std::string& fallback = DefaultGmMessageRtf();
  // An empty entry text or an absent timed text is replaced by the default as a starting point.
  // That default is then real content of the box, so OK sends it unless the administrator clears
  // it.
  StreamIn(m_reEntry, config.entry.empty() ? fallback : config.entry, SF_RTF | SFF_SERVERTEXT);
  StreamIn(m_reTimed, config.hasTimed ? config.timed : fallback, SF_RTF | SFF_SERVERTEXT);
  UpdateData(FALSE);
}

void CModifyCurrentRoomConfigDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // Looked up again because the link may have dropped while the dialog was open. In that case the
  // dialog closes and nothing is sent.
  CHallRoomInfo* room = LiveRoom();
  if (!room) {
    EndDialog(IDOK);
    return;
  }
  RoomConfig config;
  config.robotSilver = m_nRobotSilver;
  config.interval = m_nInterval;
  // A combo box without a selection gives -1, which would become 255 in the byte; it is sent as 0.
  config.sameIp = static_cast<uint8_t>(std::max(m_nSameIP, 0));
  config.name = std::string(m_strRoomName);
  // EditedRtf gives no bytes for an empty box, so clearing a box sends an empty text, not an RTF
  // skeleton.
  config.entry = EditedRtf(m_reEntry);
  config.timed = EditedRtf(m_reTimed);
  SendToRoom(room, config.Build(), MSG_RS_SET_ROOM_CONFIG);
  EndDialog(IDOK);
}

// ---------------------------------------------------------------- system message

CSendSystemMessageDlg::CSendSystemMessageDlg(CWnd* parent) : CBaseHallDialog(IDD_SEND_SYSTEM_MESSAGE, parent) {
  RegisterTemplates();
  OnMessage(WM_HALL_LINKCLICK, &CSendSystemMessageDlg::OnLinkClick);
  OnNotify(IDC_GM_TEXT, NM_COOLSB_CUSTOMDRAW,
           [this](NMHDR* h, LRESULT* r) { *r = m_scrollBar.OnCoolSBCustromDraw(h, this); });
}

CSendSystemMessageDlg::~CSendSystemMessageDlg() = default;

void CSendSystemMessageDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseHallDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_GM_TEXT, m_reText);
  DDX_Control(pDX, IDC_GM_ROOM_ONLY, m_chkRoomOnly);
  DDX_Control(pDX, IDC_GM_LOAD, m_lnkLoad);
  DDX_Control(pDX, IDC_GM_SEND, m_btnSend);
  DDX_Check(pDX, IDC_GM_ROOM_ONLY, m_bRoomOnly);
}

BOOL CSendSystemMessageDlg::OnInitDialog() {
  const bool inRoom = LiveRoom() != nullptr;
  // Without a room the choice is cleared here and its check box disabled below, so the message can
  // only go to the main connection. It must happen before the exchange copies the member into the
  // check box.
  if (!inRoom) m_bRoomOnly = FALSE;
  LoadPicForBK(CString(""), 0);
  CRect size(0, 0, 367, 200);
  SetDlgSize(size);
  CBaseHallDialog::OnInitDialog();
  HideMax();
  MoveBtnMinToBtnMax();
  PlaceAll(this, {{IDC_GM_TEXT, 10, 36, 347, 110},
                  {IDC_GM_ROOM_ONLY, 10, 156, 150, 18},
                  {IDC_GM_LOAD, 170, 158, 100, 16},
                  {IDC_GM_SEND, 282, 152, 70, 24}});
  m_lnkLoad.SetFireChild(TRUE);
  if (!inRoom) m_chkRoomOnly.EnableWindow(FALSE);
  m_scrollBar.Initialize(SkinFolder().c_str());
  if (CSkinMaker::m_spSkinMaker) CSkinMaker::m_spSkinMaker->SetupCoolScrollBar(&m_reText, this);
  // The built-in text goes in with SF_RTF alone; RTF from a file or from the server is streamed
  // with SFF_SERVERTEXT as well.
  StreamIn(m_reText, DefaultGmMessageRtf(), SF_RTF);
  UpdateData(FALSE);
  return TRUE;
}

void CSendSystemMessageDlg::OnPaint() {
  CBaseHallDialog::OnPaint();
  CClientDC dc(this);
  // Drawn after the base class has painted, so that the title lies on top of the background.
  DrawCaptionText(&dc, 10, 7, kSendSystemMessageTitle);
}

// Replaces the text of the box with a chosen RTF file. Cancelling, a path that cannot be converted
// or a file that does not open leaves the box as it was.
LRESULT CSendSystemMessageDlg::OnLinkClick(WPARAM wParam, LPARAM) {
  if (wParam != IDC_GM_LOAD) return 0;
  std::error_code error;
  // A file dialog can change the process's working folder, on which relative paths depend. The
  // folder is noted here and put back after a file is chosen, provided it could be read.
  const std::filesystem::path folder = std::filesystem::current_path(error);
  CFileDialog dialog(TRUE, ".rtf", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR, kRtfFilter, this);
  if (dialog.DoModal() != IDOK) return 0;
  if (!error) std::filesystem::current_path(folder, error);
  const CString path = dialog.GetPathName();
  std::string text;
  std::string native;
  if (!plat::NativePath(std::string(path), native)) return 0;
  if (FILE* f = std::fopen(native.c_str(), "rb")) {
    // Reads until fread returns 0, so a file of 5000 bytes arrives as 4096 and 904.
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    std::fclose(f);
    if (m_reText.GetSafeHwnd()) StreamIn(m_reText, text, SF_RTF | SFF_SERVERTEXT);
  }
  return 0;
}

void CSendSystemMessageDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // An empty box closes the dialog as a cancel, and nothing is sent.
  if (m_reText.GetTextLength() == 0) {
    EndDialog(IDCANCEL);
    return;
  }
  // Leaves room for the 4-byte header that WithHeader puts in front, so the total stays within
  // 65535.
  const std::string rtf = StreamOut(m_reText).substr(0, kMaxMessage - 4);
  if (m_bRoomOnly) {
    // A room that went meanwhile gets nothing.
    if (CHallRoomInfo* room = LiveRoom()) SendToRoom(room, WithHeader(MSG_RS_GM_SYSTEM_MESSAGE, rtf), MSG_RS_GM_SYSTEM_MESSAGE);
  } else {
    SendToMain(WithHeader(MSG_CS_GM_SYSTEM_MESSAGE, rtf), MSG_CS_GM_SYSTEM_MESSAGE);
  }
  EndDialog(IDOK);
}

// ---------------------------------------------------------------- notices

CShowGMMessageDlg::CShowGMMessageDlg() : CBaseHallDialog(IDD_SHOW_GM_MESSAGE, nullptr) {
  OnCommand(IDC_GM_SEND, [this] { OnOK(); });
  OnNotify(IDC_GM_TEXT, EN_LINK, &CShowGMMessageDlg::OnLink);
  OnNotify(IDC_GM_TEXT, NM_COOLSB_CUSTOMDRAW,
           [this](NMHDR* h, LRESULT* r) { *r = m_scrollBar.OnCoolSBCustromDraw(h, this); });
}

CShowGMMessageDlg::~CShowGMMessageDlg() = default;

// Create instead of DoModal: the window is modeless and is reused for one notice after another.
BOOL CShowGMMessageDlg::CreateHidden(CWnd* parent) { return Create(IDD_SHOW_GM_MESSAGE, parent); }

BOOL CShowGMMessageDlg::OnInitDialog() {
  CBaseHallDialog::OnInitDialog();
  HideMax();
  MoveBtnMinToBtnMax();
  // The empty template holds no controls: the window makes its own.
  CRect client;
  GetClientRect(&client);
  // The layout is worked out from the bottom up. In a client area 300 high the button spans 264 to
  // 290 and the text box ends at 256.
  const int buttonTop = client.Height() - 36;
  m_reText.Create(ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL | WS_BORDER | WS_CHILD | WS_VISIBLE,
                  CRect(10, 32, client.Width() - 10, buttonTop - 8), this, IDC_GM_TEXT);
  m_btnOK.Create("Button", "确定", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP,
                 CRect(client.Width() / 2 - 40, buttonTop, client.Width() / 2 + 40, buttonTop + 26), this, IDC_GM_SEND);
  // Without ENM_LINK the control sends no EN_LINK and OnLink would not run. The flag is added to
  // the current mask, so other events stay enabled.
  m_reText.SetEventMask(m_reText.GetEventMask() | ENM_LINK);
  m_scrollBar.Initialize(SkinFolder().c_str());
  if (CSkinMaker::m_spSkinMaker) CSkinMaker::m_spSkinMaker->SetupCoolScrollBar(&m_reText, this);
  return TRUE;
}

// Appends text at the end and formats just that piece. `mask` names the attributes to change and
// `effects` gives their new state, so CFM_LINK with effects 0 switches the link off. A colour
// counts only when the mask holds CFM_COLOR.
void CShowGMMessageDlg::AppendSpan(const char* span, DWORD mask, DWORD effects, COLORREF colour) {
  const long start = m_reText.GetTextLength();
  m_reText.SetSel(start, start);
  m_reText.ReplaceSel(span);
  // Selects from the old end to the new one, which is exactly the inserted span.
  m_reText.SetSel(start, m_reText.GetTextLength());
  CHARFORMAT cf;
  cf.dwMask = mask;
  cf.dwEffects = effects;
  cf.crTextColor = colour;
  m_reText.SetSelectionCharFormat(cf);
  const long end = m_reText.GetTextLength();
  // Collapses the selection, since the next ReplaceSel would otherwise overwrite the span.
  m_reText.SetSel(end, end);
  m_reText.SendMessage(EM_SCROLLCARET, 0, 0);
}

void CShowGMMessageDlg::ShowMessage(const std::string& text, const std::string& name) {
  if (text.empty() || !GetSafeHwnd() || !m_reText.GetSafeHwnd()) return;
  // Text inserted in a rich edit takes over the format beside it. The prefix and the colon
  // therefore clear the link attribute explicitly, and only the name between them becomes
  // clickable.
  AppendSpan("来自", CFM_COLOR | CFM_LINK, 0, RGB(255, 0, 0));
  AppendSpan(name.c_str(), CFM_LINK, CFE_LINK, 0);
  AppendSpan(":\r\n", CFM_LINK, 0, 0);
  // The selection stays hidden while the notice streams in, to avoid flicker.
  m_reText.HideSelection(TRUE, FALSE);
  const long end = m_reText.GetTextLength();
  m_reText.SetSel(end, end);
  // SFF_SELECTION inserts at the caret, just placed at the end, so earlier notices stay above the
  // new one.
  StreamIn(m_reText, text, SF_RTF | SFF_SELECTION | SFF_SERVERTEXT);
  m_reText.HideSelection(FALSE, FALSE);
  const long after = m_reText.GetTextLength();
  m_reText.SetSel(after, after);
  m_reText.SendMessage(EM_SCROLLCARET, 0, 0);
}

void CShowGMMessageDlg::OnLink(NMHDR* hdr, LRESULT* result) {
  *result = 0;
  const auto* link = reinterpret_cast<ENLINK*>(hdr);
  // EN_LINK also reports mouse moves and button presses; acting on the release alone gives one
  // action per click.
  if (!link || link->msg != WM_LBUTTONUP) return;
  CHallRoomInfo* room = LiveRoom();
  if (!room) return;
  // The notification carries only character positions, so the link is selected to read its text.
  // Afterwards the caret goes back to the end.
  m_reText.SetSel(link->chrg.cpMin, link->chrg.cpMax);
  const std::string text(m_reText.GetSelText());
  const long end = m_reText.GetTextLength();
  m_reText.SetSel(end, end);
  if (CHelperMisc::IsURL(text.c_str())) {
    // Server text: only web addresses go to the desktop, never files or
    // programs.
    if (IsOpenableAddress(text)) ::ShellExecute(nullptr, "open", text.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // A link that passes IsURL stops here even when it was not opened, so it is never looked up as
    // a player name.
    return;
  }
  // Any other link, such as the sender's name from ShowMessage, is looked up in the current room.
  // A name not found there does nothing.
  CRoomPlayer* player = room->FindPlayerByName(text);
  // The pointer argument carries the number itself, not an address; the receiver must convert it
  // back and must not dereference it.
  if (player) room->PostNotice(MSG_LOCAL_LOCATE_PLAYER, reinterpret_cast<void*>(static_cast<uintptr_t>(player->m_info.uin)));
}

// The base OnOK ends a modal dialog, which this window is not, so confirming takes the same path
// as closing.
void CShowGMMessageDlg::OnOK() { OnCancel(); }

// The notice window stays for the next notice: closing only hides it.
void CShowGMMessageDlg::OnCancel() { ShowWindow(SW_HIDE); }

// ---------------------------------------------------------------- services

void InstallAdminDlgServices() {
  LobbyServices& services = GetLobbyServices();
  // The three run callbacks build their dialog on the stack and block until it closes; the result
  // is the code given to EndDialog.
  services.runModifyCharServerConfigDlg = []() -> INT_PTR {
    CModifyCharServerConfigDlg dlg(nullptr);
    return dlg.DoModal();
  };
  services.runModifyRoomConfigDlg = [](CWnd* parent) -> INT_PTR {
    CModifyCurrentRoomConfigDlg dlg(parent);
    return dlg.DoModal();
  };
  services.runSendSystemMessageDlg = []() -> INT_PTR {
    CSendSystemMessageDlg dlg(nullptr);
    return dlg.DoModal();
  };
  // The caller owns the returned window and gives it back through deleteGmMessageDlg. Null means
  // the window could not be created, and the object is already deleted.
  services.newGmMessageDlg = []() -> CShowGMMessageDlg* {
    auto* dlg = new CShowGMMessageDlg();
    if (!dlg->CreateHidden(nullptr)) {
      delete dlg;
      return nullptr;
    }
    return dlg;
  };
  services.showGmMessage = [](CShowGMMessageDlg* dlg, const std::string& text, const std::string& name) {
    if (!dlg) return;
    dlg->ShowMessage(text, name);
    // Shown after the text is in place; this also brings back a window that an earlier close had
    // hidden.
    dlg->ShowWindow(SW_SHOW);
  };
  services.deleteGmMessageDlg = [](CShowGMMessageDlg* dlg) {
    if (!dlg) return;
    // The window goes before the object, while its overrides can still handle the messages that
    // destruction sends.
    if (dlg->GetSafeHwnd()) dlg->DestroyWindow();
    delete dlg;
  };
}
