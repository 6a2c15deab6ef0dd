#include "libs/chatroom/MediaServerProbe.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <cstring>

#include "libs/chatroom/ChatRoomCodes.h"
#include "platform/core/Tick.h"
#include "platform/net/Net.h"
#include "platform/sys/Sync.h"
#include "platform/ui/Wnd.h"

namespace net = plat::net;

namespace {

// Stop must end a probe soon (a dialog closes on it), so no wait of the probe
// threads is longer than these slices between looks at the running flags.
constexpr DWORD kJoinSlice = 50;  // ms between looks at the probe's running flag
constexpr DWORD kWaitSlice = 50;  // ms of an answer wait between looks at the server's flag
constexpr int kAnswerOffset = 16;

// Waits up to `ms` for the socket to become readable, giving up early once
// `running` is cleared. The result of the last WaitReadable (0: nothing).
int WaitAnswer(net::SOCKET s, DWORD ms, const std::atomic<bool>& running) {
  DWORD waited = 0;
  while (waited < ms && running.load()) {
    const DWORD slice = std::min(kWaitSlice, ms - waited);
    const int ready = net::WaitReadable(s, slice);
    if (ready != 0) return ready;
    waited += slice;
  }
  return 0;
}

}  // namespace

// What the probe thread works on. Shared with the thread, so a thread that
// outlives Stop's wait never reaches into a probe that is gone.
struct MediaServerProbe::State {
  std::atomic<bool> running{false};
  std::map<DWORD, WORD> servers;
  CDetectInterface* callback = nullptr;
  HWND hwnd = nullptr;
  DWORD window = PROBE_WINDOW;
};

bool CompareProbeResults(const ProbeResult* a, const ProbeResult* b) {
  if (!a || !b || a->probesSent == 0 || b->probesSent == 0) return false;
  if (a->answers == 0) return false;
  if (b->answers == 0) return true;
  const DWORD d = a->lastAnswerTick - b->startTick;
  return d / a->answers < d / b->answers;
}

MediaServerProbe::MediaServerProbe() = default;

MediaServerProbe::~MediaServerProbe() { Stop(); }

void MediaServerProbe::AddServer(DWORD address, WORD port) { m_servers[address] = port; }

void MediaServerProbe::ClearServers() { m_servers.clear(); }

bool MediaServerProbe::IsRunning() const { return m_state && m_state->running.load(); }

void MediaServerProbe::Start() {
  if (m_servers.empty()) return;
  Stop();
  auto state = std::make_shared<State>();
  state->running.store(true);
  state->servers = m_servers;
  state->callback = m_callback;
  state->hwnd = m_hwnd;
  state->window = m_window;
  m_state = state;
  m_thread = std::make_unique<plat::Thread>();
  if (!m_thread->Start([state] { Run(state); })) {
    state->running.store(false);
    m_thread.reset();
  }
}

void MediaServerProbe::Stop() {
  if (m_state) m_state->running.store(false);
  if (m_thread) {
    // The candidates' waits are short, so the thread normally ends well within
    // the wait; one that does not (a window handler that never returns) is let
    // go with its own state rather than killed.
    if (!m_thread->Join(STOP_WAIT)) m_thread->Detach();
    m_thread.reset();
  }
  m_state.reset();
}

void MediaServerProbe::BuildProbe(DWORD n, BYTE (&datagram)[PROBE_LENGTH], char (&text)[PROBE_LENGTH - 16]) {
  std::memset(datagram, 0, sizeof(datagram));
  datagram[14] = static_cast<BYTE>(CHAT_CMD_SERVER_PROBE >> 8);
  datagram[15] = static_cast<BYTE>(CHAT_CMD_SERVER_PROBE);
  // Eight bytes from byte 16 hold "imq", four digits and the NUL; a larger
  // number is cut rather than written past the datagram.
  std::string digits = "imq" + std::to_string(n);
  digits.resize(std::min(digits.size(), sizeof(text) - 1));
  std::memcpy(text, digits.c_str(), digits.size() + 1);
  std::memcpy(datagram + kAnswerOffset, text, digits.size());
}

bool MediaServerProbe::AnswerMatches(const BYTE* answer, int length, const char* text) {
  if (!answer || !text || length < 1 || length > static_cast<int>(PROBE_LENGTH)) return false;
  const size_t n = std::strlen(text);
  if (static_cast<size_t>(length) < kAnswerOffset + n) return false;
  return std::memcmp(answer + kAnswerOffset, text, n) == 0;
}

void MediaServerProbe::ProbeServer(ProbeResult* result, DWORD window) {
  const net::SOCKET s = net::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == net::INVALID_SOCKET) return;
  BOOL reportUnreachable = FALSE;
  DWORD returned = 0;
  if (net::WSAIoctl(s, net::SIO_UDP_CONNRESET, &reportUnreachable, sizeof(reportUnreachable), nullptr, 0, &returned,
                    nullptr, nullptr) != 0) {
    net::closesocket(s);
    return;
  }
  const sockaddr_in server = net::MakeAddr(htonl(result->address), result->port);

  result->startTick = GetTickCount();
  DWORD n = 0;
  while (plat::TickElapsed(result->startTick, GetTickCount()) < window && result->running.load()) {
    BYTE probe[PROBE_LENGTH];
    char text[PROBE_LENGTH - 16];
    BuildProbe(n, probe, text);
    result->probesSent = ++n;
    const int sent = net::sendto(s, reinterpret_cast<const char*>(probe), sizeof(probe), 0,
                                 reinterpret_cast<const sockaddr*>(&server), sizeof(server));
    if (sent == 0) continue;
    if (WaitAnswer(s, ANSWER_WAIT, result->running) <= 0) continue;
    // Room for more than an answer may hold: a longer datagram is no answer.
    char answer[PROBE_LENGTH * 2];
    sockaddr_in from{};
    int fromLength = sizeof(from);
    const int got = net::recvfrom(s, answer, sizeof(answer), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0) continue;
    // Only the probed server's own answer counts.
    const bool fromServer = from.sin_addr.s_addr == server.sin_addr.s_addr && from.sin_port == server.sin_port;
    if (fromServer && AnswerMatches(reinterpret_cast<const BYTE*>(answer), got, text)) {
      ++result->answers;
      result->lastAnswerTick = GetTickCount();
      result->answerLength = PROBE_LENGTH;
    }
    plat::Sleep(ANSWER_PAUSE);
  }
  // The pauses after the answers are not the server's time.
  if (result->answers > 1) result->startTick += (result->answers - 1) * ANSWER_PAUSE;
  net::closesocket(s);
}

void MediaServerProbe::Run(const std::shared_ptr<State>& state) {
  std::vector<std::unique_ptr<ProbeResult>> results;
  std::vector<std::unique_ptr<plat::Thread>> threads;
  for (const auto& [address, port] : state->servers) {
    auto result = std::make_unique<ProbeResult>();
    result->address = address;
    result->port = port;
    result->answerLength = PROBE_LENGTH;
    result->running.store(true);
    auto thread = std::make_unique<plat::Thread>();
    ProbeResult* raw = result.get();
    const DWORD window = state->window;
    if (thread->Start([raw, window] { ProbeServer(raw, window); })) threads.push_back(std::move(thread));
    results.push_back(std::move(result));
  }

  for (;;) {
    const bool running = state->running.load();
    for (auto& result : results) result->running.store(running);
    auto pending = std::find_if(threads.begin(), threads.end(), [](const auto& t) { return t->Running(); });
    if (pending == threads.end()) break;
    (*pending)->Join(kJoinSlice);
  }
  threads.clear();

  if (!state->running.load()) return;
  ProbeResultList ranked;
  for (auto& result : results) ranked.push_back(result.get());
  // Merge-based, so a ranking that is not a strict order cannot lead the
  // sort outside the list.
  std::stable_sort(ranked.begin(), ranked.end(), CompareProbeResults);
  if (state->callback) {
    state->callback->OnDetectResult(ranked);
  } else if (state->hwnd) {
    // Sent, not posted: the list is freed as soon as the handler returns.
    ::SendMessage(state->hwnd, WM_DETECT_RESULT, reinterpret_cast<WPARAM>(&ranked), 0);
  }
}
