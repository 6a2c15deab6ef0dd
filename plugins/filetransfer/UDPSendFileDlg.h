// The window of one file transfer, on either side. The sender picks a file
// (browse, drop or type its path), adds a note and sends the offer; the
// receiver sees the offer, accepts it (choosing where to save, resuming an
// existing file on request) or refuses it. During the transfer it shows the
// status, the sizes and a progress bar; it rings while an offer is pending;
// at the end the receiver can open the file or its folder.
//
// The window learns everything from its endpoint through two messages:
// WM_AVIO_CHANNELEVENT (1424), sent from the channel's and the transfer's
// threads, and WM_TRANSFER_PROGRESS (1425), posted. The host finds it by
// ("UDPSendFile", the contact's uin): at most one per contact.
//
// Lives on the UI thread; made modeless on the desktop by its constructor.
// It owns its endpoint, which it deletes after the window is gone, and then
// deletes itself: callers never delete it, they close it.
#pragma once

#include <mutex>
#include <string>

#include "include/hostadd/IMContact.h"
#include "include/hostadd/IMWindow.h"
#include "libs/uicontrols/BitmapButton.h"
#include "libs/uicontrols/IMTransparentStatic.h"
#include "libs/uicontrols/MyDlg.h"
#include "platform/ui/Controls.h"

class CUDPSendFileProxy;

// Dialog 5000 and its controls.
constexpr UINT IDD_UDPSENDFILE = 5000;
constexpr UINT IDC_FT_NOTE = 5500;
constexpr UINT IDC_FT_UIN = 5501;
constexpr UINT IDC_FT_NICK = 5502;
constexpr UINT IDC_FT_FACE = 5503;
constexpr UINT IDC_FT_PROGRESS = 5504;
constexpr UINT IDC_FT_STATUS = 5505;
constexpr UINT IDC_FT_UIN_LABEL = 5506;
constexpr UINT IDC_FT_NICK_LABEL = 5507;
constexpr UINT IDC_FT_NOTE_LABEL = 5508;
constexpr UINT IDC_FT_PATH_LABEL = 5509;
constexpr UINT IDC_FT_PATH = 5510;
constexpr UINT IDC_FT_BROWSE = 5511;
constexpr UINT IDC_FT_FILESIZE = 5514;
constexpr UINT IDC_FT_DONESIZE = 5515;
constexpr UINT IDC_FT_OPENFILE = 34000;
constexpr UINT IDC_FT_OPENFOLDER = 34001;

// The ring timer (an offer pending) and the face's blink (offer sent).
constexpr UINT_PTR kFtRingTimer = 1;
constexpr UINT kFtRingMs = 3000;
constexpr UINT_PTR kFtBlinkTimer = 2;
constexpr UINT kFtBlinkMs = 500;

class CUDPSendFileDlg : public CMyDlg, public IMWindow {
 public:
  enum State {
    STATE_CHOOSING = 0,     // sender, choosing a file
    STATE_OFFERED = 1,      // receiver, offer pending
    STATE_REQUESTING = 2,   // sender, offer sent
    STATE_WITHDRAWN = 3,    // the peer withdrew its offer
    STATE_REFUSED = 4,      // the peer refused
    STATE_CONNECTING = 5,
    STATE_CONNECT_FAILED = 6,
    STATE_TRANSFERRING = 7,
    STATE_COMPLETE = 8,
    STATE_BROKEN = 9,
  };
  static constexpr int kReceiverRingLimit = 20;
  static constexpr int kSenderRingLimit = 25;

  // Makes the window at once. `endpoint` becomes the window's; when no window
  // could be made (GetSafeHwnd() null) it stays the caller's, who then
  // deletes this object.
  CUDPSendFileDlg(std::string windowName, const IMContact& contact, CUDPSendFileProxy* endpoint, bool receiving);
  ~CUDPSendFileDlg() override;

  int GetState() const;
  bool IsReceiver() const { return m_bReceiver; }
  CUDPSendFileProxy* Endpoint() const { return m_pEndpoint; }
  int RingCount() const { return m_nRingCount; }
  int RingLimit() const { return m_nRingLimit; }
  DWORD ShownFileSize() const { return m_dwFileSize; }

  // The channel events, in the order the window adds them; each called from
  // OnChannelEvent under the window's lock.
  virtual void ShowOffer(unsigned int peerUin, const std::string& name, DWORD size, const std::string& note);
  virtual void OnPeerCancel(unsigned int peerUin);
  virtual void OnPeerRefuse(unsigned int peerUin);
  virtual void OnPeerAccept(unsigned int peerUin);
  virtual void OnConnected(unsigned int peerUin);
  virtual void OnPeerDisconnect(unsigned int peerUin);
  virtual void OnTransferAbort(WORD reason);
  virtual void OnTransferComplete();

 protected:
  BOOL OnInitDialog() override;
  int OnCreate() override;
  void OnOK() override;
  void OnCancel() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnPaint() override;
  void OnDestroy() override;
  void PostNcDestroy() override;

 private:
  LRESULT OnChannelEvent(WPARAM code, LPARAM endpoint);
  LRESULT OnTransferProgress(WPARAM percent, LPARAM bytes);
  LRESULT OnDropFiles(WPARAM drop, LPARAM);
  LRESULT OnVersionNotice(WPARAM, LPARAM);
  LRESULT OnReoffer(WPARAM, LPARAM endpoint);
  // Makes `endpoint`, which brought an offer, the window's own; the one it
  // had goes.
  void TakeEndpoint(CUDPSendFileProxy* endpoint);
  void OnBrowse();
  void OnOpenFile();
  void OnOpenFolder();

  // Moves to `state` with the texts and effects of the state table.
  void SetState(int state);
  void Send();
  void AcceptOffer();
  void SetItemText(UINT id, const std::string& text);
  std::string ItemText(UINT id);
  void ShowItem(UINT id, bool show);
  void EnableItem(UINT id, bool enable);
  void StartTimer(UINT_PTR id, UINT ms);
  void StopTimers();
  void FindSounds();
  void Play(const std::string& sound);
  void ShowFace(int look);
  int Box(UINT textId, UINT type, const std::string& caption = std::string());

  IMContact m_contact;
  std::string m_strNick;
  std::string m_strUin;
  CUDPSendFileProxy* m_pEndpoint;
  bool m_bReceiver;
  int m_nState = STATE_CHOOSING;
  mutable std::recursive_mutex m_lock;
  int m_nRingCount = 0;
  int m_nRingLimit = kSenderRingLimit;
  std::string m_strDialSound;
  std::string m_strRingInSound;
  std::string m_strRingOutSound;
  DWORD m_dwFileSize = 0;
  std::string m_strOfferedName;
  bool m_bBlink = false;
  int m_nLastPercent = -1;
  bool m_bPlaying = false;
  bool m_bRinging = false;
  bool m_bBlinking = false;

  CIMTransparentStatic m_labels[5];
  CIMTransparentStatic m_texts[4];
  CStatic m_face;
  CEdit m_note;
  CEdit m_path;
  CProgressCtrl m_progress;
  CNormalBitmapButtonEx m_btOK;
  CNormalBitmapButtonEx m_btCancel;
  CNormalBitmapButtonEx m_btBrowse;
  CNormalBitmapButtonEx m_btOpenFile;
  CNormalBitmapButtonEx m_btOpenFolder;
};
