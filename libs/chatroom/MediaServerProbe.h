// MediaServerProbe: picks the best of a room's media servers. Every candidate
// gets short echo datagrams ("imq" and the probe number, command 3) from a
// socket of its own on a thread of its own for a 4000 ms window; the servers
// are then ranked by their answers and the ranked list goes to the callback
// (the media channel) or, without one, to a window as WM_DETECT_RESULT (the
// media-server choice dialog).
//
// The owner (a media channel or a dialog) fills the server map, calls Start
// and Stop on its own thread and deletes the probe after Stop. The probe
// thread runs the candidates' threads, and calls the callback or sends the
// window message; the ranked list and its results live only during that call.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "platform/sys/Thread.h"
#include "platform/wintypes.h"

// The ranked probe results: wParam is the address of a ProbeResultList,
// valid only while the message is handled.
constexpr UINT WM_DETECT_RESULT = 2024;

// What probing one server gave. Ticks are GetTickCount() values.
struct ProbeResult {
  DWORD address = 0;  // IPv4, host order
  WORD port = 0;      // host order
  DWORD startTick = 0;
  DWORD answers = 0;
  DWORD lastAnswerTick = 0;
  DWORD probesSent = 0;
  DWORD answerLength = 0;
  std::atomic<bool> running{false};
};

typedef std::vector<ProbeResult*> ProbeResultList;

// Receives the ranked results, best first, on the probe thread.
class CDetectInterface {
 public:
  virtual ~CDetectInterface() = default;
  virtual void OnDetectResult(ProbeResultList& results) = 0;
};

// True when `a` ranks before `b`: a server that answered beats one that did
// not; between two that answered, the one with more answers over the time
// from b's start to a's last answer.
bool CompareProbeResults(const ProbeResult* a, const ProbeResult* b);

class MediaServerProbe {
 public:
  static constexpr DWORD PROBE_LENGTH = 24;
  static constexpr DWORD PROBE_WINDOW = 4000;   // ms per server
  static constexpr DWORD ANSWER_WAIT = 500;     // ms after each probe
  static constexpr DWORD ANSWER_PAUSE = 100;    // ms after each datagram received
  static constexpr DWORD STOP_WAIT = 5000;      // ms

  MediaServerProbe();
  ~MediaServerProbe();
  MediaServerProbe(const MediaServerProbe&) = delete;
  MediaServerProbe& operator=(const MediaServerProbe&) = delete;

  // One port per address (host order): a later entry replaces an earlier one.
  void AddServer(DWORD address, WORD port);
  void ClearServers();
  const std::map<DWORD, WORD>& GetServers() const { return m_servers; }
  void SetCallback(CDetectInterface* callback) { m_callback = callback; }
  void SetWnd(HWND hwnd) { m_hwnd = hwnd; }

  // Probes every server of the map at once; an empty map does nothing. A
  // probe still running is stopped first.
  void Start();
  // Ends the probing (no result is reported after it) and waits for the
  // probe thread.
  void Stop();
  bool IsRunning() const;

  // The probe datagram number `n` (24 bytes) and the text an answer must
  // carry from byte 16.
  static void BuildProbe(DWORD n, BYTE (&datagram)[PROBE_LENGTH], char (&text)[PROBE_LENGTH - 16]);
  // True when a received datagram answers the probe that carried `text`.
  static bool AnswerMatches(const BYTE* answer, int length, const char* text);

 private:
  struct State;
  static void Run(const std::shared_ptr<State>& state);
  static void ProbeServer(ProbeResult* result, DWORD window);

  std::map<DWORD, WORD> m_servers;
  CDetectInterface* m_callback = nullptr;
  HWND m_hwnd = nullptr;
  DWORD m_window = PROBE_WINDOW;
  std::shared_ptr<State> m_state;
  std::unique_ptr<plat::Thread> m_thread;
};
