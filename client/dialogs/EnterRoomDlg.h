// The progress dialogs shown while the client logs on to a chat room: a bar
// that counts 30 seconds, registered with the link as window type 22 (big
// room, CEnterBigRoomDlg) or 21 (ten-person room, CEnterMiniRoomDlg) under the
// room id, so the main window finds the dialog of a room and closes it with
// WM_CLOSE when the log-on ends. After 30 seconds the dialog gives up itself:
// the room is closed and the user told it is busy. Escape gives up at once.
//
// Modeless, on the desktop, made in the constructor; each object deletes
// itself once its window is gone. UI thread only.
#pragma once

#include "client/chatui/controls/TransparentStatic.h"
#include "client/core/NuqWindow.h"
#include "libs/uicontrols/IMFaceGo.h"
#include "platform/ui/Controls.h"

class IMBase;
struct MainRoomOpeners;

constexpr UINT IDD_ENTER_BIG_ROOM = 1283;
constexpr UINT IDC_ENTER_BIG_TEXT = 1277;
constexpr UINT IDC_ENTER_BIG_PROGRESS = 1278;
constexpr UINT IDD_ENTER_MINI_ROOM = 604;
constexpr UINT IDC_ENTER_MINI_TEXT = 1156;
constexpr UINT IDC_ENTER_MINI_PROGRESS = 1244;

// The shared half of both dialogs.
class CEnterRoomProgressDlg : public CIMFaceGo, public NuqWindow {
 public:
  // The user it shows goes (sign-off, a removed contact): the window closes.
  void onUserGone() override;
  static constexpr UINT_PTR kTimer = 1;
  static constexpr int kRangeEnd = 30;
  static constexpr int kStep = 1;

  DWORD RoomId() const { return m_roomId; }
  int Position() const { return m_position; }
  // How many progress dialogs exist (their objects), for the tests of their
  // self-deletion.
  static int LiveCount();

 protected:
  // `main` is the main window's host side; CloseRoom/ExitRoom go to it.
  CEnterRoomProgressDlg(UINT templateId, UINT textId, UINT progressId, DWORD type, DWORD roomId, IMBase* main);
  ~CEnterRoomProgressDlg() override;

  virtual CString Text() const = 0;
  // Escape: the room is given up in the way each kind of room needs.
  virtual void GiveUp() = 0;

  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnCancel() override;
  void OnOK() override {}
  void OnClose() override;
  void OnPaint() override;
  void PostNcDestroy() override;

  DWORD m_roomId;
  IMBase* m_main;
  int m_position = 0;

 private:
  UINT m_textId;
  UINT m_progressId;
  CTransparentStatic m_text;
  CProgressCtrl m_progress;
};

class CEnterBigRoomDlg : public CEnterRoomProgressDlg {
 public:
  static constexpr int kBigRoom = 2;
  // `kind` 2 is a big (entertainment) room; anything else a ten-person room
  // logging on through a room connection.
  CEnterBigRoomDlg(DWORD roomId, int kind, IMBase* main);

  static void RegisterTemplate();

 protected:
  CString Text() const override;
  void GiveUp() override;

 private:
  int m_kind;
};

class CEnterMiniRoomDlg : public CEnterRoomProgressDlg {
 public:
  CEnterMiniRoomDlg(DWORD roomId, IMBase* main);

  static void RegisterTemplate();

 protected:
  CString Text() const override;
  void GiveUp() override;
};

// Makes the main window open these dialogs, close them, and ask for a room's
// password with CRoomPassDlg.
void InstallRoomEntryOpeners(MainRoomOpeners& openers);
