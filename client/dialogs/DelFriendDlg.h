// CDelFriendDlg: sends the request that takes one contact off the own list on
// the IM server, at once when it opens and again on "删除", and waits,
// modally, until the server acknowledges it (IDOK). "返回" ends it with
// IDCANCEL; the caller then keeps the contact even if the server goes on to
// delete it, which the next contact-list download corrects.
//
// The dialog reaches the link through a registration of its own (window
// type 10, the contact's number): the dialog runs on its caller's stack, so
// the link, which deletes the registered windows at sign-off, may only ever
// delete the registration, which then lets go of the dialog. UI thread only.
#pragma once

#include "client/chatui/controls/ButtonST.h"
#include "client/chatui/controls/TransparentStatic.h"
#include "client/core/NuqWindow.h"
#include "client/dialogs/MyDlg.h"
#include "libs/uicontrols/BitmapButton.h"

struct MainRoomOpeners;

constexpr UINT IDD_DEL_FRIEND = 136;
constexpr UINT IDC_DEL_UIN_LABEL = 705;
constexpr UINT IDC_DEL_UIN = 991;
constexpr UINT IDC_DEL_NICK_LABEL = 706;
constexpr UINT IDC_DEL_NICK = 799;
constexpr UINT IDC_DEL_FACE_LABEL = 704;
constexpr UINT IDC_DEL_FACE = 715;
constexpr UINT IDC_DEL_STATUS_LABEL = 703;
constexpr UINT IDC_DEL_STATUS = 782;
constexpr UINT IDC_DEL_SEND = 809;
constexpr UINT TIMER_DEL_WAIT = 1001;
constexpr UINT DEL_WAIT_TICK_MS = 400;

constexpr UINT IDS_DEL_SENDING = 264;  // "正在向服务器提交删除请求，请等待"

class CDelFriendDlg : public talvo::CMyDlg {
 public:
  class Registration : public NuqWindow {
   public:
    Registration(CDelFriendDlg* dialog, DWORD uin) : NuqWindow(NW_DEL_FRIEND, uin), m_pDialog(dialog) {}
    ~Registration() override;
    void onAck(DWORD sequence) override;
    void onSendError(DWORD sequence) override;
    CDelFriendDlg* m_pDialog;  // null once the dialog has gone
  };

  CDelFriendDlg(DWORD uin, CWnd* pParentWnd);
  ~CDelFriendDlg() override;

  static void RegisterResources();
  // Makes the main window run this dialog for a contact it removes.
  static void InstallOpener(MainRoomOpeners& openers);

  // The delete request (again).
  void Send();
  // The server took the request / gave no answer after the resends.
  void OnAcknowledged();
  void OnSendFailed();
  void OnFace();

  DWORD Uin() const { return m_dwUin; }
  Registration* GetRegistration() const { return m_pRegistration; }
  bool Waiting() const { return m_bWaiting; }
  // The face the waiting animation shows next, shared by every delete dialog.
  static int FaceCounter();

 protected:
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;

 private:
  void SetStatus(const char* text);
  void StopWaiting();

  DWORD m_dwUin;
  Registration* m_pRegistration;  // owned by the link while it lives
  bool m_bWaiting = false;
  CQVButtonST m_btFace;
  CTransparentStatic m_uinLabel, m_uin, m_nickLabel, m_nick, m_faceLabel, m_statusLabel;
  CNormalBitmapButtonEx m_btSend, m_btCancel;
};
