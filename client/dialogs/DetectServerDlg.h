// CDetectServerDlg: the media-server choice of a room. Lists the room's media
// servers, probes them all at once, shows each one's state and average
// answer time, and after IDOK names the server the user chose; the caller
// then switches the room to it. Modal; the caller owns the object. Lives on
// the UI thread; the probe's thread hands its ranked list over with a sent
// WM_DETECT_RESULT, which a closing dialog no longer takes.
#pragma once

#include <string>
#include <vector>

#include "client/dialogs/PlaceListCtrl.h"
#include "libs/chatroom/MediaServerProbe.h"
#include "libs/chatroom/RoomRecords.h"
#include "libs/uicontrols/BitmapButton.h"
#include "libs/uicontrols/MyDlg.h"

struct MainRoomOpeners;

constexpr UINT IDD_DETECT_SERVER = 131;
constexpr UINT IDC_DETECT_SERVER_TREE = 941;

class CDetectServerDlg : public ::CMyDlg {
 public:
  // `roomId` is not used; `currentServer` is the dotted text of the room's
  // current media server, whose item starts selected.
  CDetectServerDlg(DWORD roomId, const CString& currentServer, const std::vector<MediaServerItem>& servers,
                   CWnd* pParentWnd = nullptr);
  ~CDetectServerDlg() override;

  // The chosen server's address as dotted text ("" before a choice).
  CString FormatIpAddress() const;
  // The entry chosen with IDOK (all zero before a choice).
  const MediaServerItem& ChosenEntry() const { return m_chosen; }

  // The state shown for a server: "极其差" without answers, else by the
  // average answer time in ms.
  static const char* StatusText(DWORD answers, DWORD averageMs);
  // The average answer time of a probed server in ms (0 without answers).
  static DWORD AverageAnswerTime(const ProbeResult& result);
  // Puts template 131 into the program's table.
  static void RegisterTemplate();
  // Makes the main window run this dialog for a room's servers.
  static void InstallOpener(MainRoomOpeners& openers);

  // How many probe results the dialog took (tests watch that none arrives
  // once it closes).
  int ResultsHandled() const { return m_resultsHandled; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnDestroy() override;

 private:
  LRESULT OnDetectResult(WPARAM wParam, LPARAM lParam);

  CString m_currentServer;
  // The entries the tree items point to: filled once, never resized while
  // the items live.
  std::vector<MediaServerItem> m_servers;
  MediaServerItem m_chosen{};
  bool m_chosenSet = false;
  MediaServerProbe m_probe;
  // Cleared before the dialog waits for the probe to end: a result sent
  // meanwhile is not taken.
  bool m_takeResults = false;
  int m_resultsHandled = 0;

  CPlaceListCtrl m_tree;
  CNormalBitmapButtonEx m_btOK;
  CNormalBitmapButtonEx m_btCancel;
};
