/*
 * Loops a media pipeline back on itself. Run creates the players, starts a receiver thread and
 * then creates the capture senders; SendPacket tags their packets with a kind byte and writes them
 * to one loopback UDP socket, and the thread reads the other socket and feeds the matching player.
 * The send socket and the sent counts are globals, so two runs must not overlap. The thread uses
 * the players through plain pointers without a lock, which works because they are set before it
 * starts and released after it is joined.
 */
#include "testing/mevopipe/MevoPipe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <thread>

#include <QCoreApplication>

#include "avengine/devices/ChannelAVShow.h"
#include "avengine/pipeline/AVIOManager.h"
#include "platform/registry/WinReg.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Wnd.h"

namespace mevopipe {
namespace {

namespace fs = std::filesystem;

// The largest packet a sender makes, plus the kind byte.
constexpr size_t kDatagramBytes = 2048;

// The send callback has no user pointer: the one run of the process.
std::atomic<int> g_sendSocket{-1};
// Packets the socket took whole. Run zeroes both counts before it publishes the socket, and later
// compares them with the received counts to see whether packets are still on their way.
std::atomic<int> g_audioSent{0};
std::atomic<int> g_videoSent{0};

// The channel's painter, counting what it paints.
class CountingShow : public mevo::ChannelAVShow {
 public:
  CountingShow(HWND window, int width, int height) : ChannelAVShow(window, width, height, nullptr, 1) {}
  // The count rises after the base call, so a picture still being painted is not yet included.
  void ShowVideoFrame(const void* bits, int byteCount) override {
    ChannelAVShow::ShowVideoFrame(bits, byteCount);
    ++shown;
  }
  std::atomic<int> shown{0};
};

// Lets the window kit work while the pipeline runs.
void Wait(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Drops what it cannot send without reporting it. The length is checked for being positive before
// the cast, since a negative int would become a huge size_t; with the kind byte in front, at most
// 2047 data bytes fit.
void SendPacket(int mediaKind, int, const char* data, int length) {
  const int fd = g_sendSocket.load(std::memory_order_acquire);
  if (fd < 0 || data == nullptr || length <= 0 || static_cast<size_t>(length) + 1 > kDatagramBytes) return;
  char datagram[kDatagramBytes];
  datagram[0] = static_cast<char>(mediaKind);
  std::copy(data, data + length, datagram + 1);
  // A packet that did not go out whole is not counted, or Run would wait for an arrival that
  // cannot come.
  if (::send(fd, datagram, static_cast<size_t>(length) + 1, 0) != length + 1) return;
  if (mediaKind == 2) ++g_audioSent;
  if (mediaKind == 3) ++g_videoSent;
}

// Linux lists one entry per live thread here, the calling one included. If the folder cannot be
// read the result is what was counted so far, possibly 0.
int ThreadCount() {
  int n = 0;
  std::error_code ec;
  for (fs::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

// Two UDP sockets on 127.0.0.1, each connected to the other.
bool MakeSocketPair(int fds[2]) {
  // On failure the descriptors opened so far stay in `fds` for the caller to close. Entries not
  // reached keep the caller's value, so the caller must fill them with -1 first.
  sockaddr_in addr[2] = {};
  for (int i = 0; i < 2; ++i) {
    fds[i] = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fds[i] < 0) return false;
    // The port stays 0 from the initialiser, so the system picks a free one at bind; getsockname
    // then reads it back into `addr` for the other socket's connect.
    addr[i].sin_family = AF_INET;
    addr[i].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr[i];
    if (::bind(fds[i], reinterpret_cast<sockaddr*>(&addr[i]), len) != 0) return false;
    if (::getsockname(fds[i], reinterpret_cast<sockaddr*>(&addr[i]), &len) != 0) return false;
  }
  // Needs both ports, hence a second loop. Once connected, a UDP socket takes datagrams from its
  // peer alone, so other local traffic does not reach the counts.
  for (int i = 0; i < 2; ++i) {
    if (::connect(fds[i], reinterpret_cast<sockaddr*>(&addr[1 - i]), sizeof addr[1 - i]) != 0) return false;
  }
  return true;
}

// Tests the condition before the deadline, so one that already holds succeeds even with 0 ms.
// Unlike Wait it does not run Qt events.
bool WaitUntil(const std::function<bool()>& done, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

// Writes each option as it is met: a repeated one takes the last value, and after a refusal
// `options` may be partly changed.
bool ParseArguments(const std::vector<std::string>& args, Options* options, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A value option standing last falls through to the final branch and is reported as
    // incomplete.
    const bool hasValue = i + 1 < args.size();
    if (a == "--seconds" && hasValue) {
      char* end = nullptr;
      const long value = std::strtol(args[++i].c_str(), &end, 10);
      // "2x" leaves `end` on the x. An empty value parses as 0 and an overflowing one is clamped
      // to the limits of long, so the range check refuses both.
      if (*end != '\0' || value < 1 || value > 3600) {
        *error = "--seconds wants a whole number from 1 to 3600";
        return false;
      }
      options->seconds = static_cast<int>(value);
    } else if (a == "--out" && hasValue) {
      options->out = args[++i];
    } else if (a == "--no-audio") {
      options->audio = false;
    } else if (a == "--no-video") {
      options->video = false;
    } else if (a == "--size" && hasValue) {
      const std::string& size = args[++i];
      if (size != "small" && size != "large") {
        *error = "--size wants small or large";
        return false;
      }
      options->large = size == "large";
    } else {
      *error = "unknown or incomplete argument: " + a;
      return false;
    }
  }
  if (options->out.empty()) {
    *error = "--out DIR is needed";
    return false;
  }
  return true;
}

Result Run(const Options& options, std::ostream& err) {
  Result result;
  const int threadsBefore = ThreadCount();
  std::error_code ec;
  fs::create_directories(options.out, ec);
  // The device settings of the run stay in its own folder.
  plat::SetRegistryRoot(options.out);

  // Preset to -1 so the failure path closes just the descriptors that were opened.
  int fds[2] = {-1, -1};
  if (!MakeSocketPair(fds)) {
    err << "loopback socket pair\n";
    result.missing.push_back("sockets");
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
    return result;
  }
  g_audioSent = 0;
  g_videoSent = 0;
  g_sendSocket.store(fds[0], std::memory_order_release);
  mevo::AVIOSetSendCallback(&SendPacket);

  mevo::CDecodePlay* audioPlay = nullptr;
  mevo::CCaptureEnc* audioSender = nullptr;
  if (options.audio) {
    audioPlay = mevo::AVIOCreateDecodePlay(2, 1, 1, 0, nullptr);
    if (audioPlay == nullptr) {
      err << "audio decode-play\n";
      result.missing.push_back("audio-decode-play");
    }
  }
  const int width = options.large ? 320 : 160;
  const int height = options.large ? 240 : 120;
  const int sizeFlag = options.large ? 1 : 0;
  CWnd window;
  std::unique_ptr<CountingShow> show;
  mevo::CDecodePlay* videoPlay = nullptr;
  mevo::CCaptureEnc* videoSender = nullptr;
  if (options.video) {
    // Without a window `show` stays null, yet the player is still created: packets are then
    // received and counted while the shown count stays 0.
    if (QCoreApplication::instance() != nullptr &&
        window.CreateEx(0, nullptr, "mevopipe", WS_POPUP, CRect(0, 0, width, height), nullptr, 0)) {
      show = std::make_unique<CountingShow>(window.GetSafeHwnd(), width, height);
      show->SetAudioMode(false);
      show->SetVideoSize(width, height);
    } else {
      err << "video window\n";
      result.missing.push_back("video-window");
    }
    videoPlay = mevo::AVIOCreateDecodePlay(3, 2, 1, sizeFlag, show.get());
    if (videoPlay == nullptr) {
      err << "video decode-play\n";
      result.missing.push_back("video-decode-play");
    }
  }

  std::atomic<bool> receiving{true};
  std::atomic<int> audioReceived{0};
  std::atomic<int> videoReceived{0};
  std::thread receiver([&] {
    uint8_t datagram[kDatagramBytes];
    while (receiving.load(std::memory_order_acquire)) {
      pollfd p{fds[1], POLLIN, 0};
      // The 20 ms limit lets the thread notice that `receiving` was cleared; a plain blocking recv
      // could keep join waiting forever.
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(fds[1], datagram, sizeof datagram, 0);
      if (n <= 1) continue;
      if (datagram[0] == 2) {
        // Counted even without a player, so the wait for outstanding packets can still finish.
        ++audioReceived;
        if (audioPlay != nullptr) audioPlay->OnReceivedData(datagram + 1, static_cast<int>(n - 1));
      }
      if (datagram[0] == 3) {
        ++videoReceived;
        if (videoPlay != nullptr) videoPlay->OnReceivedData(datagram + 1, static_cast<int>(n - 1));
      }
      // The rest is not media.
    }
  });

  if (options.audio) {
    audioSender = mevo::CAVIOManager::Instance()->CreateCaptureSender(2, 1, 1, 0);
    if (audioSender == nullptr) {
      err << "audio sender\n";
      result.missing.push_back("audio-sender");
    }
  }

  // The run's time counts from here: the microphone runs, and the video
  // sender's first picture goes out at once.
  const auto started = std::chrono::steady_clock::now();
  if (options.video) {
    videoSender = mevo::CAVIOManager::Instance()->CreateCaptureSender(3, 2, 1, sizeFlag);
    if (videoSender == nullptr) {
      err << "video sender\n";
      result.missing.push_back("video-sender");
    }
  }

  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  // Time spent creating the video sender is part of the run: with 3 seconds asked and 400 ms used,
  // 2600 ms remain.
  Wait(std::max(0, options.seconds * 1000 - static_cast<int>(elapsed)));

  mevo::AVIOReleaseSender(videoSender);
  mevo::AVIOReleaseSender(audioSender);
  // What is on its way still arrives.
  WaitUntil([&] {
    return audioReceived.load() >= g_audioSent.load() && videoReceived.load() >= g_videoSent.load();
  }, 1000);
  receiving = false;
  receiver.join();
  mevo::AVIOReleaseDecodePlay(audioPlay);
  // Nothing is painted once the release returned.
  mevo::AVIOReleaseDecodePlay(videoPlay);
  if (show) {
    Wait(20);
    const std::string png = (fs::path(options.out) / "show.png").string();
    if (!plat::ui::RenderToPng(&window, png.c_str())) err << "show.png\n";
  }
  mevo::AVIOSetSendCallback(nullptr);
  // Cleared before the close, so a later SendPacket returns at its descriptor check instead of
  // writing to a number the system may have reused.
  g_sendSocket.store(-1, std::memory_order_release);
  ::close(fds[0]);
  ::close(fds[1]);
  mevo::TeardownPipeline();

  result.audioPacketsSent = g_audioSent.load();
  result.audioPacketsReceived = audioReceived.load();
  result.videoPacketsSent = g_videoSent.load();
  result.videoPacketsReceived = videoReceived.load();
  result.videoPicturesShown = show ? show->shown.load() : 0;
  // The painter was given the window's handle, so it goes before the window; its count has been
  // read by now.
  show.reset();
  if (window.IsWindow()) window.DestroyWindow();
  // Threads may need a moment to vanish from the task list after teardown, so they get up to 3 s
  // before they count as left over.
  WaitUntil([&] { return ThreadCount() <= threadsBefore; }, 3000);
  result.threadsLeft = std::max(0, ThreadCount() - threadsBefore);

  std::ofstream summary(fs::path(options.out) / "summary.txt");
  summary << Summary(result);
  return result;
}

// One key, a space and a number per line; keys must stay free of spaces for readers that split on
// whitespace. `missing` is not printed.
std::string Summary(const Result& result) {
  std::ostringstream out;
  out << "audio-packets-sent " << result.audioPacketsSent << "\n";
  out << "audio-packets-received " << result.audioPacketsReceived << "\n";
  out << "video-packets-sent " << result.videoPacketsSent << "\n";
  out << "video-packets-received " << result.videoPacketsReceived << "\n";
  out << "video-pictures-shown " << result.videoPicturesShown << "\n";
  out << "threads-left " << result.threadsLeft << "\n";
  return out.str();
}

}  // namespace mevopipe
