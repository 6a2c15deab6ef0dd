// The game masters' windows: the main server's scrolling text and version,
// the current room's settings, a formatted (RTF) system message to the room
// or to every room, and the window that shows the notices game masters send
// to the room, the sender's name a link to his seat.
//
// The first three run modally from the game masters' menus; the notice
// window is modeless, created hidden on the first notice and kept by the
// main window for the session. Server texts (RTF) reach the rich edits as
// server text: objects, fields and pictures are dropped.
//
// UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "game/lobby/MessageHandleDlg.h"
#include "game/lobby/MessageReceivers.h"
#include "game/lobby/TransStatic.h"
#include "game/skinui/BaseHallDialog.h"
#include "game/skinui/BmpButton.h"
#include "include/tavolex/HyperLinkStatic.h"
#include "include/tavolex/SkinCheckOrRadioButton.h"
#include "include/tavolex/SkinComboBox.h"
#include "include/tavolex/SkinDraw.h"
#include "platform/ui/Controls.h"
#include "platform/ui/RichEdit.h"

constexpr UINT IDD_MODIFY_SERVER_CONFIG = 30983;
constexpr UINT IDD_MODIFY_ROOM_CONFIG = 30991;
constexpr UINT IDD_SEND_SYSTEM_MESSAGE = 30980;
constexpr UINT IDD_SHOW_GM_MESSAGE = 2000;

// The server configuration dialog.
constexpr UINT IDC_SERVER_VERSION = 30984;
constexpr UINT IDC_SERVER_TEXT = 30986;
constexpr UINT IDC_SERVER_TEXT_GROUP = 30274;
constexpr UINT IDC_SERVER_VERSION_LABEL = 1066;
constexpr UINT IDC_SERVER_OK = 2020;
// The room configuration dialog.
constexpr UINT IDC_ROOM_INTERVAL = 30989;
constexpr UINT IDC_ROOM_ROBOT_SILVER = 30990;
constexpr UINT IDC_ROOM_SAME_IP = 30272;
constexpr UINT IDC_ROOM_NAME = 1081;
constexpr UINT IDC_ROOM_ENTRY = 30987;
constexpr UINT IDC_ROOM_TIMED = 30988;
constexpr UINT IDC_ROOM_ENTRY_GROUP = 30181;
constexpr UINT IDC_ROOM_TIMED_GROUP = 30184;
constexpr UINT IDC_ROOM_ENTRY_LOAD = 30274;
constexpr UINT IDC_ROOM_TIMED_LOAD = 30282;
constexpr UINT IDC_ROOM_OK = 2021;
// The labels of the four fields above the messages.
constexpr UINT IDC_ROOM_LABEL_FIRST = 31991;
// The system message dialog and the notice window.
constexpr UINT IDC_GM_TEXT = 30376;
constexpr UINT IDC_GM_ROOM_ONLY = 30981;
constexpr UINT IDC_GM_LOAD = 30274;
constexpr UINT IDC_GM_SEND = 1;

constexpr UINT IDS_DEFAULT_GM_MESSAGE = 30982;
inline constexpr char kServerVersionLabel[] = "服务器版本:(一般保持默认即可)";
inline constexpr char kSendSystemMessageTitle[] = "发送系统消息";
inline constexpr char kLoadRtfText[] = "从RTF文件加载";
inline constexpr char kRtfFilter[] = "RTF Files (*.rtf)|*.rtf|All Files (*.*)|*.*||";
constexpr int kServerConfigHead = 10;
constexpr int kRoomConfigHead = 57;
constexpr size_t kRoomNameBytes = 40;
constexpr int kDefaultServerVersion = 13;

// The empty message's text: three lines, each a bold coloured label and
// "修改这里" in black; RTF in code page 936 with the font "宋体".
const std::string& DefaultGmMessageRtf();

// MSG_CS_GM_GET_SERVER_CONFIG_ACK as the dialog reads it.
struct ServerConfig {
  uint16_t version = 0;
  std::string text;
  // False, and nothing read, for a message shorter than its 10-byte head.
  bool Read(const void* msg, int size);
  // MSG_CS_GM_SET_SERVER_CONFIG: header, four zero bytes, version, text.
  std::string Build() const;
};

// MSG_RS_ROOM_CONFIG / MSG_RS_SET_ROOM_CONFIG.
struct RoomConfig {
  int32_t robotSilver = 0;
  int32_t interval = 0;
  uint8_t sameIp = 0;
  std::string name;
  std::string entry;
  std::string timed;
  bool hasTimed = false;  // bytes followed the entry message
  // False, and nothing read, for a message shorter than 57 bytes or whose
  // entry length passes its end. `size` bounds the read; the header's total
  // size, when smaller, too.
  bool Read(const void* msg, int size);
  // The message to send (id MSG_RS_SET_ROOM_CONFIG): the name cut to whole
  // characters within its 40 bytes; texts cut so that the total fits 16 bits.
  std::string Build() const;
};

// Whether a link of a notice may go to the desktop's browser: web addresses
// (http:// and https://) only.
bool IsOpenableAddress(const std::string& text);

class CModifyCharServerConfigDlg : public CMessageHandleDlg {
 public:
  explicit CModifyCharServerConfigDlg(CWnd* parent);
  ~CModifyCharServerConfigDlg() override;

  BOOL OnMessage(msg_header* msg, int size, int a, int b) override;

  int m_nServerVersion = kDefaultServerVersion;
  CString m_strScrollText;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;

 private:
  LRESULT OnStartRequest(WPARAM, LPARAM);

  CSkinEdit m_editVersion;
  CSkinEdit m_editText;
  CSkinGroupBox m_grpText;
  CTransStatic m_stcVersion;
  CBmpButton m_btnOK;
};

class CModifyCurrentRoomConfigDlg : public CBaseHallDialog,
                                    public CTypedMessageNotifier<CModifyCurrentRoomConfigDlg> {
 public:
  explicit CModifyCurrentRoomConfigDlg(CWnd* parent);
  ~CModifyCurrentRoomConfigDlg() override;

  void OnRecievedMessage(msg_header* msg, int size, void* a, void* b) override;
  CRichEditCtrl& EntryEdit() { return m_reEntry; }
  CRichEditCtrl& TimedEdit() { return m_reTimed; }

  int m_nInterval = 0;
  int m_nRobotSilver = 0;
  int m_nSameIP = 0;
  CString m_strRoomName;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;

 private:
  CSkinEdit m_editInterval, m_editRobotSilver, m_editRoomName;
  CSkinComboBox m_cmbSameIP;
  CRichEditCtrl m_reEntry, m_reTimed;
  CSkinGroupBox m_grpEntry, m_grpTimed;
  CHyperLinkStatic m_lnkEntry, m_lnkTimed;
  CBmpButton m_btnOK;
  CSkinScrollBar m_scrollBar;
};

class CSendSystemMessageDlg : public CBaseHallDialog {
 public:
  explicit CSendSystemMessageDlg(CWnd* parent);
  ~CSendSystemMessageDlg() override;

  CRichEditCtrl& TextEdit() { return m_reText; }
  int m_bRoomOnly = TRUE;
  void OnPaint() override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;

 private:
  LRESULT OnLinkClick(WPARAM wParam, LPARAM lParam);

  CRichEditCtrl m_reText;
  CSkinCheckOrRadioButton m_chkRoomOnly;
  CHyperLinkStatic m_lnkLoad;
  CSkinButton m_btnSend;
  CSkinScrollBar m_scrollBar;
};

class CShowGMMessageDlg : public CBaseHallDialog {
 public:
  CShowGMMessageDlg();
  ~CShowGMMessageDlg() override;

  // The window, hidden, from the empty template with `parent` (null: the
  // desktop).
  BOOL CreateHidden(CWnd* parent);
  // Appends one notice: "来自" in red, the sender's name as a link, ":\r\n",
  // then the RTF text as server text.
  void ShowMessage(const std::string& text, const std::string& name);
  CRichEditCtrl& TextEdit() { return m_reText; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void AppendSpan(const char* span, DWORD mask, DWORD effects, COLORREF colour);
  void OnLink(NMHDR* hdr, LRESULT* result);

  CRichEditCtrl m_reText;
  CSkinButton m_btnOK;
  CSkinScrollBar m_scrollBar;
};

// Puts the dialogs and the notice window into the lobby's service table.
void InstallAdminDlgServices();
