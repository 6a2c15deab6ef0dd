// CSysMsgDlg: shows one system or friend-request message and lets the user
// answer it (accept, refuse with a reason, refuse for good, add the sender as
// a friend, ask for verification); opened with only a number it is the
// window that adds that user as a friend and waits for the server's answer.
// It waits for replies as a registered NuqWindow: type 6 for a message (the
// message's sender), type 9 for the add-friend form.
//
// Modeless, on the desktop. The window owns itself: closing it destroys the
// window and deletes the object; the link may delete it at sign-off, which
// destroys the window. It deletes the message only when it was given it to
// own. UI thread only.
#pragma once

#include <functional>

#include "client/chatui/controls/ButtonST.h"
#include "client/chatui/controls/RichEditCtrlEx.h"
#include "client/chatui/controls/TransparentStatic.h"
#include "client/core/NuqMsg.h"
#include "client/core/NuqWindow.h"
#include "client/dialogs/MyDlg.h"

struct MainRoomOpeners;

constexpr UINT IDD_SYSMSG = 177;
constexpr UINT IDC_SYSMSG_FACE = 715;
constexpr UINT IDC_SYSMSG_UIN_LABEL = 975;
constexpr UINT IDC_SYSMSG_UIN = 991;
constexpr UINT IDC_SYSMSG_NICK_LABEL = 976;
constexpr UINT IDC_SYSMSG_NICK = 799;
constexpr UINT IDC_SYSMSG_TEXT_LABEL = 973;
constexpr UINT IDC_SYSMSG_VIEW = 782;
constexpr UINT IDC_SYSMSG_ACCEPT = 898;
constexpr UINT IDC_SYSMSG_REFUSE = 899;
constexpr UINT IDC_SYSMSG_REFUSE_ALWAYS = 1334;
constexpr UINT IDC_SYSMSG_ADD = 621;
constexpr UINT IDC_SYSMSG_PANEL = 767;
constexpr UINT IDC_SYSMSG_REQUEST = 900;
constexpr UINT IDC_SYSMSG_SEND_REQUEST = 938;
constexpr UINT TIMER_ADD_FRIEND = 1001;
constexpr UINT ADD_FRIEND_TICK_MS = 400;
constexpr int FACE_IMAGE_COUNT = 84;

constexpr UINT IDS_ADD_FRIEND_DONE = 230;
constexpr UINT IDS_ADD_FRIEND_SENDING = 231;
constexpr UINT IDS_ADD_FRIEND_REFUSED = 232;
constexpr UINT IDS_ADD_FRIEND_VERIFY = 238;
constexpr UINT IDS_CONTACTS_FULL_CAPTION = 267;
constexpr UINT IDS_CONTACTS_FULL = 268;
constexpr UINT IDS_SYSMSG_SENT = 313;
constexpr UINT IDS_REFUSE_HINT = 348;
constexpr UINT IDS_SYSMSG_TIMEOUT = 447;

// The message types the window answers with.
constexpr BYTE SYSMSG_ACCEPTED = 2;
constexpr BYTE SYSMSG_REQUEST = 3;
constexpr BYTE SYSMSG_REFUSED = 4;
constexpr BYTE SYSMSG_ADDED_YOU = 5;
constexpr BYTE SYSMSG_BROADCAST = 16;

class CSysMsgDlg : public talvo::CMyDlg, public NuqWindow {
 public:
  // The user it shows goes (sign-off, a removed contact): the window closes.
  void onUserGone() override;
  enum State { kNothingSent = 0, kAnswerSent = 1, kRequestSent = 2 };

  // A window showing `msg` (not null), registered as type 6.
  CSysMsgDlg(NuqMsg* msg, bool ownsMsg, CWnd* parent);
  // The add-friend form for `uin`, registered as type 9; it sends at once.
  CSysMsgDlg(DWORD uin, CWnd* parent);
  ~CSysMsgDlg() override;

  // The templates and strings of the three system-message windows.
  static void RegisterResources();
  // Puts the openers of the three windows and the add-friend reply's
  // hand-over into the main window's table (which must outlive them); the
  // avatar button uses the table's profile opener.
  static void InstallOpeners(MainRoomOpeners& openers);
  // The profile opener of the avatar button; may be empty.
  static std::function<void(DWORD uin, CWnd* parent)> s_viewPerson;

  // The server's answer to this window's add-friend request.
  void ShowAddFriendResult(BYTE result);

  // NuqWindow.
  void onAck(DWORD seq) override;
  void onSendError(DWORD seq) override;

  // What the tests look at.
  int GetState() const { return m_nState; }
  bool IsExpanded() const { return m_bExpanded; }
  int FullWidth() const { return m_nFullWidth; }
  int FullHeight() const { return m_nFullHeight; }
  int PanelHeight() const { return m_nPanelHeight; }
  int AvatarFace() const { return m_nAvatarFace; }
  bool IsCycling() const { return m_bCycling; }
  CRichEditCtrlEx& View() { return m_view; }

  // Commands (also reached through the controls).
  void OnAccept();
  void OnRefuse();
  void OnRefuseAlways();
  void OnAddFriend();
  void OnSendRequest();
  void OnViewPerson();

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override {}
  void PostNcDestroy() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;

 private:
  void Construct();
  void SetViewText(const char* text);
  void SetViewString(UINT id);
  void SetFace(int face);
  void EnableButtons(std::initializer_list<UINT> ids, bool enable);
  void ShowButtons(std::initializer_list<UINT> ids, bool show);
  // Shrinks the window to its full height less the panel, or grows it back.
  void ShowPanel(bool show);
  void SendAnswer(BYTE type, const char* text);

  NuqMsg* m_pMsg = nullptr;
  bool m_bOwnsMsg = false;
  bool m_bExpanded = true;
  int m_nFullWidth = 0;
  int m_nFullHeight = 0;
  int m_nPanelHeight = 0;
  int m_nState = kNothingSent;
  // Each window cycles the faces on its own, so that two pending requests do
  // not skip faces of each other.
  int m_nFaceCounter = 0;
  int m_nAvatarFace = 0;
  bool m_bCycling = false;
  bool m_bInDestructor = false;

  CQVButtonST m_btFace;
  CTransparentStatic m_uinLabel;
  CTransparentStatic m_uin;
  CTransparentStatic m_nickLabel;
  CTransparentStatic m_nick;
  CTransparentStatic m_textLabel;
  CRichEditCtrlEx m_view;
};
