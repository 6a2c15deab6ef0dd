// The invitations a user receives: into the video chat of a chat room
// (CConfInviteDlg), into a ten-person or entertainment room (CRoomInviteDlg)
// and into a game room (CGameInvitedDlg). Each shows who invites where and
// offers to accept or refuse; the last two also refuse the inviter for ever,
// and tell the main window when they go so that the inviter may invite again.
//
// Modeless, on the desktop, made in the constructor; each object deletes
// itself once its window is gone. Enter and Escape do nothing here (nor
// Space where "永远拒绝" is offered): an invitation is answered by a button
// only. UI thread only.
#pragma once

#include "client/chatui/controls/TransparentStatic.h"
#include "client/dialogs/MyDlg.h"
#include "libs/uicontrols/BitmapButton.h"

class CMainRoomEx;
struct MainRoomOpeners;

constexpr UINT IDD_CONF_INVITE = 541;
constexpr UINT IDD_ROOM_INVITE = 545;
constexpr UINT IDD_GAME_INVITED = 130;
constexpr UINT IDC_INVITE_TEXT = 1172;
constexpr UINT IDC_INVITE_REJECT_ALWAYS = 1360;

class CConfInviteDlg : public talvo::CMyDlg {
 public:
  CConfInviteDlg(DWORD inviter, DWORD roomId, CWnd* mainWindow);

  static void RegisterTemplate();

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;

 private:
  DWORD m_inviter;
  DWORD m_roomId;
  HWND m_main;  // a handle: posting to a main window that went is harmless

  CTransparentStatic m_text;
  CNormalBitmapButtonEx m_btOK;
  CNormalBitmapButtonEx m_btCancel;
};

// What the room and game invitations share: the text, three buttons, the
// rejected-inviter list and the main window's record of open invitations.
class CInvitedDlg : public talvo::CMyDlg {
 public:
  DWORD Inviter() const { return m_inviter; }
  // How many of these dialogs exist (their objects), for the tests of their
  // self-deletion.
  static int LiveCount();

 protected:
  CInvitedDlg(UINT templateId, DWORD inviter, CMainRoomEx* main);
  ~CInvitedDlg() override;

  virtual CString Text() const = 0;
  // "接受": what accepting does before the window goes.
  virtual void Accept() = 0;
  // The main window while it still exists, else null.
  CMainRoomEx* Main() const;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnOK() override;
  void OnCancel() override;
  void OnRejectAlways();
  void PostNcDestroy() override;

  DWORD m_inviter;
  CMainRoomEx* m_main;

 private:
  CTransparentStatic m_text;
  CNormalBitmapButtonEx m_btOK;
  CNormalBitmapButtonEx m_btCancel;
  CNormalBitmapButtonEx m_btRejectAlways;
};

class CRoomInviteDlg : public CInvitedDlg {
 public:
  // `roomType` 1 is a ten-person video room, 2 an entertainment room; any
  // other kind shows nothing and accepting it only closes. `unused` is 0.
  CRoomInviteDlg(DWORD inviter, DWORD roomId, int roomType, int unused, CMainRoomEx* main);

  static void RegisterTemplate();

 protected:
  CString Text() const override;
  void Accept() override;

 private:
  DWORD m_roomId;
  int m_roomType;
};

class CGameInvitedDlg : public CInvitedDlg {
 public:
  CGameInvitedDlg(DWORD inviter, CMainRoomEx* main);

  static void RegisterTemplate();

 protected:
  CString Text() const override;
  void Accept() override;
};

// Makes the main window open the three dialogs.
void InstallInvitationOpeners(MainRoomOpeners& openers);
