// CPlaceSelectDlg: where the user tells the client through which network
// line it should reach the service. OK stores the chosen line's kind (0 for
// none) in the link's options and saves the option record; Cancel leaves
// them alone, but only once the line probe has finished (a dialog without a
// probe has nothing to wait for).
//
// The probe, when one runs, is a thread that shares only its state record
// with the dialog (stop flag and finished flag under one lock); the dialog
// asks it to stop and waits for it a bounded time, and never ends it by
// force. Should it not end in time it is left to finish on its own: the
// state record outlives the dialog.
//
// Modeless, on the desktop; the object deletes itself once its window is
// gone. UI thread, except the probe.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "client/chatui/controls/TransparentStatic.h"
#include "client/dialogs/MyDlg.h"
#include "client/dialogs/PlaceListCtrl.h"
#include "libs/uicontrols/BitmapButton.h"

class IMServerInfo;
class NuqLink;
struct MainRoomOpeners;

constexpr UINT IDD_PLACE_SELECT = 488;
constexpr UINT IDC_PLACE_TREE = 1076;
constexpr UINT IDC_PLACE_NOTE = 1280;

class CPlaceSelectDlg : public talvo::CMyDlg {
 public:
  // What the probe thread and the dialog share.
  struct ProbeState {
    std::mutex lock;
    std::condition_variable ended;
    bool stop = false;      // the dialog asks the probe to end
    bool finished = false;  // the probe has ended
  };
  static constexpr int kStopWaits = 4;
  static constexpr int kStopWaitMs = 2000;

  CPlaceSelectDlg(NuqLink* link, BYTE currentLine, CWnd* pParentWnd = nullptr);
  ~CPlaceSelectDlg() override;

  static void RegisterTemplate();
  // Makes the main window open this dialog for the process's link.
  static void InstallOpener(MainRoomOpeners& openers);

  // Runs `probe` on a thread of its own; it should return soon after the
  // state's stop flag is set. One probe per dialog.
  void StartProbe(std::function<void(ProbeState&)> probe);
  // Asks the probe to stop and waits for it, at most kStopWaits times
  // kStopWaitMs; true when no probe is left running.
  bool StopProbe();
  bool ProbeFinished() const;
  BYTE ChosenLine() const { return m_chosenLine; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;

 private:
  void OnSelChanged(NMHDR*, LRESULT* result);
  void OnDoubleClick(NMHDR*, LRESULT* result);
  void ReleaseLines();

  NuqLink* m_link;
  BYTE m_currentLine;
  std::vector<IMServerInfo*> m_lines;  // owned; the tree items point to them
  BYTE m_chosenLine = 0;
  CString m_chosenTextA, m_chosenTextB, m_chosenTextC;
  DWORD m_chosenNumberB = 0, m_chosenNumberC = 0;

  std::shared_ptr<ProbeState> m_probe = std::make_shared<ProbeState>();
  std::thread m_probeThread;

  CPlaceListCtrl m_tree;
  CTransparentStatic m_note;
  CNormalBitmapButtonEx m_btOK;
  CNormalBitmapButtonEx m_btCancel;
};
