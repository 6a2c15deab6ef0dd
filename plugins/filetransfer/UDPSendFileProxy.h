// The endpoint of one file transfer on a channel of the service
// "UDPSendFile": it writes the CALL and ACCEPT documents and reads the
// peer's, hands every channel event to the transfer window (message 1424,
// found through the host by ("UDPSendFile", peer uin)), makes and wires the
// windowed layer and the engine once the channel is established, carries
// their packets to and from the channel, and posts their progress (1425).
//
// Threads: signalling reports on the thread that hands IM messages to the
// channel manager (the UI thread); OnEstablished and OnReceiverData on the
// channel's receive thread; the link time-out's OnDisconnect on its timer
// thread; progress and completion from the layer on the receive thread (the
// receiving side's completion on the engine thread), an abort on the engine
// thread. Reports from other threads than the UI thread wait for the window,
// unless the endpoint is being deleted.
//
// A channel that ends on the receiving side once the layer holds every block
// of the file does not stop the transfer: the engine writes the rest, and the
// window hears of the completion (or of the engine's abort) instead of the
// end of the channel.
//
// Ownership: the transfer window owns the endpoint and deletes it on the UI
// thread, never from inside one of its reports. The endpoint owns the layer;
// the engine is shared with its own thread, which ends it. An offer for a
// peer whose window exists already goes to that window, which takes the new
// endpoint as its own. An endpoint that nobody will own deletes itself inside
// OnCall: after "NOTFRIEND", when the peer's window did not take it, and when
// no window could be made. Deleting the endpoint ends its channel.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "include/hostadd/IMContact.h"
#include "libs/udpchannel/ChannelCustom.h"
#include "platform/wintypes.h"
#include "plugins/filetransfer/FTPObserver.h"
#include "plugins/filetransfer/Receiver.h"

class CMarkup;
class FTPReceiver;
class IMFTP;

// Channel events (wParam of WM_AVIO_CHANNELEVENT, 1424) and the progress
// message (wParam percent, lParam bytes) the endpoint sends its window.
constexpr UINT WM_TRANSFER_PROGRESS = 1425;
enum TransferChannelEvent : WPARAM {
  TRANSFER_EVENT_CALL = 1,
  TRANSFER_EVENT_CANCELCALL = 2,
  TRANSFER_EVENT_REFUSE = 3,
  TRANSFER_EVENT_ACCEPT = 4,
  TRANSFER_EVENT_ESTABLISHED = 5,
  TRANSFER_EVENT_DISCONNECT = 6,
  TRANSFER_EVENT_STATUS = 7,
  TRANSFER_EVENT_FATALSTATUS = 8,
  TRANSFER_EVENT_ABORT = 101,
  TRANSFER_EVENT_COMPLETE = 102,
};

class CUDPSendFileProxy : public CChannelCustom, public Receiver, public FTPObserver {
 public:
  static constexpr const char* kServiceName = "UDPSendFile";
  // The version this endpoint announces; a peer below it is never sent a
  // transfer packet.
  static constexpr int kVersion = 3;

  // Makes the receiving transfer window for `endpoint` (which the window
  // then owns) and registers it with the host under "UDPSendFile"; null when
  // none was made. UI thread, from inside OnCall.
  using IncomingWindowHook = std::function<HWND(CUDPSendFileProxy* endpoint, const IMContact& contact)>;
  static void SetIncomingWindowHook(IncomingWindowHook hook);

  explicit CUDPSendFileProxy(unsigned int peerUin);
  ~CUDPSendFileProxy() override;

  // The sending window's file: path, size and note; the name is the file's
  // bare name, taken only when the file opens.
  void SetSendFile(const std::string& path, DWORD size, const std::string& note);
  // The receiving window's file to write, and the bytes of it already held.
  void SetSaveFile(const std::string& path, DWORD resumeOffset);
  // Signalling, from the window; `error` gets the IM message's sequence.
  void StartCall(DWORD& error);
  void Accept(DWORD& error);
  // The window's cancel: nothing more reaches it, and the layer and the
  // engine stop.
  void Cancel();

  // The CALL document of this side.
  CMarkup BuildCallXml();

  // The window that owns this endpoint (the sending window sets itself).
  void SetOwnerWindow(HWND window) { m_owner = window; }
  HWND GetOwnerWindow() const { return m_owner.load(); }

  std::string GetFileName() const;
  std::string GetFilePath() const;
  std::string GetNote() const;
  // The peer's last CALL document as it came, for handing the offer to a
  // channel of its own.
  std::string GetCallDocument() const;
  DWORD GetFileSize() const { return m_size.load(); }
  DWORD GetResumeOffset() const { return m_resumeOffset.load(); }
  int GetPeerVersion() const { return m_peerVersion.load(); }
  unsigned int GetFromUin() const { return m_eventPeer.load(); }
  WORD GetAbortReason() const { return m_abortReason.load(); }
  unsigned GetProgressBytes() const { return m_progressBytes.load(); }
  unsigned GetProgressPercent() const { return m_progressPercent.load(); }
  bool IsSender() const { return m_role.load() == 1; }
  bool IsLive() const { return m_live.load(); }

  // Listener.
  void OnCall(unsigned int peerUin, CMarkup& xml) override;
  void OnCancelCall(unsigned int peerUin) override;
  void OnRefuse(unsigned int peerUin) override;
  void OnAccept(unsigned int peerUin, CMarkup& xml) override;
  void OnEstablished(unsigned int peerUin) override;
  void OnReceiverData(unsigned int peerUin, char* data, unsigned int len) override;
  void OnDisconnect(unsigned int peerUin) override;
  void OnStatus(unsigned int peerUin, CMarkup& xml) override;
  void OnFatalStatus(unsigned int peerUin, const char* info) override;

  // The layer's packets to the peer: one channel datagram each.
  void Receive(const char* data, unsigned length) override;

  // The layer's reports.
  void OnProgress(unsigned bytesDone, unsigned percent) override;
  void OnAbort(WORD reason) override;
  void OnComplete() override;

 protected:
  // The transfer window of the peer, through the host; null when none.
  virtual HWND ReportWindow();
  // The layer and the engine of an established transfer; tests make them
  // with a finer timer.
  virtual std::unique_ptr<FTPReceiver> MakeLayer(int role, DWORD resumeOffset);
  virtual std::shared_ptr<IMFTP> MakeEngine(const std::string& path, int role, FTPObserver* observer,
                                            DWORD resumeOffset);

 private:
  // Sends `code` to the window (synchronously).
  void Tell(WPARAM code);
  // Stops the layer and the engine.
  void StopTransfer();
  void ReadCall(CMarkup& xml);
  // Deletes this endpoint; the caller returns at once.
  void DeleteSelf();

  std::atomic<HWND> m_owner{nullptr};
  std::atomic<unsigned int> m_eventPeer{0};
  std::atomic<int> m_peerVersion{1};
  std::atomic<int> m_role{0};
  std::atomic<bool> m_live{true};
  std::atomic<bool> m_stopping{false};
  std::atomic<DWORD> m_size{0};
  std::atomic<DWORD> m_resumeOffset{0};
  std::atomic<WORD> m_abortReason{0};
  std::atomic<unsigned> m_progressBytes{0};
  std::atomic<unsigned> m_progressPercent{0};

  mutable std::mutex m_textLock;
  std::string m_path;
  std::string m_name;
  std::string m_note;
  std::string m_callDoc;

  // Held while the channel's end is handled, and while the transfer is made
  // or stopped.
  std::mutex m_lock;
  std::unique_ptr<FTPReceiver> m_layer;
  std::shared_ptr<IMFTP> m_engine;
  // The layer of a running transfer, for the receive thread.
  std::atomic<FTPReceiver*> m_activeLayer{nullptr};
};
