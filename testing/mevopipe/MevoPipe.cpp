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
#include <ostream>
#include <sstream>
#include <thread>

#include "avengine/pipeline/AVIOManager.h"
#include "platform/registry/WinReg.h"

namespace mevopipe {
namespace {

namespace fs = std::filesystem;

// The largest packet a sender makes, plus the kind byte.
constexpr size_t kDatagramBytes = 2048;

// The send callback has no user pointer: the one run of the process.
std::atomic<int> g_sendSocket{-1};
std::atomic<int> g_audioSent{0};

void SendPacket(int mediaKind, int, const char* data, int length) {
  const int fd = g_sendSocket.load(std::memory_order_acquire);
  if (fd < 0 || data == nullptr || length <= 0 || static_cast<size_t>(length) + 1 > kDatagramBytes) return;
  char datagram[kDatagramBytes];
  datagram[0] = static_cast<char>(mediaKind);
  std::copy(data, data + length, datagram + 1);
  if (::send(fd, datagram, static_cast<size_t>(length) + 1, 0) == length + 1 && mediaKind == 2) ++g_audioSent;
}

int ThreadCount() {
  int n = 0;
  std::error_code ec;
  for (fs::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

// Two UDP sockets on 127.0.0.1, each connected to the other.
bool MakeSocketPair(int fds[2]) {
  sockaddr_in addr[2] = {};
  for (int i = 0; i < 2; ++i) {
    fds[i] = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fds[i] < 0) return false;
    addr[i].sin_family = AF_INET;
    addr[i].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr[i];
    if (::bind(fds[i], reinterpret_cast<sockaddr*>(&addr[i]), len) != 0) return false;
    if (::getsockname(fds[i], reinterpret_cast<sockaddr*>(&addr[i]), &len) != 0) return false;
  }
  for (int i = 0; i < 2; ++i) {
    if (::connect(fds[i], reinterpret_cast<sockaddr*>(&addr[1 - i]), sizeof addr[1 - i]) != 0) return false;
  }
  return true;
}

bool WaitUntil(const std::function<bool()>& done, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, Options* options, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--seconds" && hasValue) {
      char* end = nullptr;
      const long value = std::strtol(args[++i].c_str(), &end, 10);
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
  if (options.video) {
    // This engine build has no video pipeline yet.
    err << "video decode-play\nvideo sender\n";
    result.missing.push_back("video-decode-play");
    result.missing.push_back("video-sender");
  }

  std::atomic<bool> receiving{true};
  std::atomic<int> audioReceived{0};
  std::thread receiver([&] {
    uint8_t datagram[kDatagramBytes];
    while (receiving.load(std::memory_order_acquire)) {
      pollfd p{fds[1], POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(fds[1], datagram, sizeof datagram, 0);
      if (n <= 1) continue;
      if (datagram[0] == 2) {
        ++audioReceived;
        if (audioPlay != nullptr) audioPlay->OnReceivedData(datagram + 1, static_cast<int>(n - 1));
      }
      // Kind 3 goes to the video decode-play once there is one; the rest is
      // not media.
    }
  });

  if (options.audio) {
    audioSender = mevo::CAVIOManager::Instance()->CreateCaptureSender(2, 1, 1, 0);
    if (audioSender == nullptr) {
      err << "audio sender\n";
      result.missing.push_back("audio-sender");
    }
  }

  std::this_thread::sleep_for(std::chrono::seconds(options.seconds));

  mevo::AVIOReleaseSender(audioSender);
  // What is on its way still arrives.
  WaitUntil([&] { return audioReceived.load() >= g_audioSent.load(); }, 1000);
  receiving = false;
  receiver.join();
  mevo::AVIOReleaseDecodePlay(audioPlay);
  mevo::AVIOSetSendCallback(nullptr);
  g_sendSocket.store(-1, std::memory_order_release);
  ::close(fds[0]);
  ::close(fds[1]);
  mevo::TeardownPipeline();

  result.audioPacketsSent = g_audioSent.load();
  result.audioPacketsReceived = audioReceived.load();
  WaitUntil([&] { return ThreadCount() <= threadsBefore; }, 3000);
  result.threadsLeft = std::max(0, ThreadCount() - threadsBefore);

  std::ofstream summary(fs::path(options.out) / "summary.txt");
  summary << Summary(result);
  return result;
}

std::string Summary(const Result& result) {
  std::ostringstream out;
  out << "audio-packets-sent " << result.audioPacketsSent << "\n";
  out << "audio-packets-received " << result.audioPacketsReceived << "\n";
  out << "threads-left " << result.threadsLeft << "\n";
  return out.str();
}

}  // namespace mevopipe
