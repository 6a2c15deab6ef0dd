// 16 MiB moved by two windowed layers with their engines (file read, file
// written) over a loopback UDP socket pair, next to a bare loop in the same
// run that moves as many 1,032-byte datagrams over another pair with up to
// 128 unacknowledged and an 8-byte acknowledgement for each. The counter
// "ratio" is the transfer's rate / the bare loop's.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "plugins/filetransfer/FTPReceiver.h"
#include "plugins/filetransfer/IMFTP.h"

namespace {

// A whole number of 1 KiB blocks: 16,777,216 bytes / 1,024 gives 16,384 datagrams for the bare
// loop. The other 8 bytes of each 1,032-byte datagram are not counted as moved data.
constexpr size_t kFileBytes = 16u << 20;
constexpr long kDatagrams = kFileBytes / 1024;
constexpr long kWindow = 128;

// Two UDP sockets on 127.0.0.1 connected to each other.
struct SocketPair {
  int a = -1, b = -1;
  // Both sockets must be bound before either connects, because Connect asks the kernel which port
  // the other end was given.
  SocketPair() {
    a = Open();
    b = Open();
    Connect(a, b);
    Connect(b, a);
  }
  ~SocketPair() {
    ::close(a);
    ::close(b);
  }
  static int Open() {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Asks for 4 MiB each way, which the kernel may cap. A full window of the bare loop is 128 x
    // 1,032 = 132,096 bytes, so a burst has plenty of room when the request is granted.
    const int bytes = 4 << 20;
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    // The port stays zero, so bind picks a free one and several pairs can exist at once.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
    return s;
  }
  static void Connect(int from, int to) {
    sockaddr_in address{};
    socklen_t len = sizeof address;
    ::getsockname(to, reinterpret_cast<sockaddr*>(&address), &len);
    ::connect(from, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
};

// Sends each packet as one datagram on its socket.
struct SocketOut : Receiver {
  int socket = -1;
  void Receive(const char* data, unsigned length) override { ::send(socket, data, length, 0); }
};

// Feeds every datagram of `socket` to `layer` until told to stop.
struct SocketIn {
  // The thread starts inside the constructor and calls the layer from then on, so the layer must
  // be fully wired before this object is made.
  SocketIn(int socket, FTPReceiver* layer) : m_thread([this, socket, layer] {
    char buffer[2048];
    while (!stop.load()) {
      pollfd p = {socket, POLLIN, 0};
      // The 20 ms limit lets the loop look at the stop flag even when nothing arrives, so the
      // destructor's join is not held up by a silent socket.
      if (::poll(&p, 1, 20) != 1) continue;
      const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
      if (n > 0) layer->OnPeerData(buffer, static_cast<unsigned>(n));
    }
  }) {}
  ~SocketIn() {
    stop = true;
    m_thread.join();
  }
  // Must stay declared before m_thread: members are initialised in declaration order, and the
  // thread reads this flag as soon as it starts.
  std::atomic<bool> stop{false};

 private:
  std::thread m_thread;
};

// Atomic flags, because the layers are fed on the SocketIn threads while TransferOnce polls from
// its own.
struct Done : FTPObserver {
  std::atomic<bool> complete{false}, aborted{false};
  void OnProgress(unsigned, unsigned) override {}
  void OnAbort(WORD) override { aborted = true; }
  void OnComplete() override { complete = true; }
};

double TransferOnce(const std::string& source, const std::string& target) {
  SocketPair pair;
  Done sent, got;
  FTPReceiver sendLayer(FTPReceiver::ROLE_SENDER, &sent, 0), recvLayer(FTPReceiver::ROLE_RECEIVER, &got, 0);
  auto sender = std::make_shared<IMFTP>(source, IMFTP::ROLE_SENDER, &sendLayer, 0);
  auto receiver = std::make_shared<IMFTP>(target, IMFTP::ROLE_RECEIVER, &recvLayer, 0);
  SocketOut toReceiver, toSender;
  toReceiver.socket = pair.a;
  toSender.socket = pair.b;
  // Outgoing data goes from engine to its layer to a socket; incoming data goes from the SocketIn
  // thread to the layer and up to the engine.
  sender->SetLowerReceiver(&sendLayer);
  receiver->SetLowerReceiver(&recvLayer);
  sendLayer.SetUpperReceiver(sender.get());
  recvLayer.SetUpperReceiver(receiver.get());
  sendLayer.SetLowerReceiver(&toReceiver);
  recvLayer.SetLowerReceiver(&toSender);
  // Declared last so that they are destroyed first: both threads are joined before the layers they
  // call and the sockets they read go away.
  SocketIn intoReceiver(pair.b, &recvLayer), intoSender(pair.a, &sendLayer);
  // The receiver is started ahead of the sender and outside the timed span.
  receiver->Start();
  // Timed from the sender's start to the receiver's closed file, less the
  // engine's fixed pause before its first packet.
  const auto t0 = std::chrono::steady_clock::now();
  sender->Start();
  while (!(sent.complete && got.complete) && !sent.aborted && !got.aborted)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  const auto t1 = std::chrono::steady_clock::now();
  sender->Stop();
  receiver->Stop();
  sendLayer.Stop();
  // START_DELAY is in milliseconds, hence the division before it is taken off the seconds.
  return std::chrono::duration<double>(t1 - t0).count() - IMFTP::START_DELAY / 1000.0;
}

double BareOnce() {
  SocketPair pair;
  std::thread acker([&] {
    char buffer[2048];
    const char ack[8] = {4};
    // Answers exactly as many datagrams as the main loop sends, so the thread ends by itself after
    // the last acknowledgement.
    for (long i = 0; i < kDatagrams; ++i) {
      if (::recv(pair.b, buffer, sizeof buffer, 0) <= 0) break;
      ::send(pair.b, ack, sizeof ack, 0);
    }
  });
  char block[1032] = {3};
  char ack[64];
  const auto t0 = std::chrono::steady_clock::now();
  long sentCount = 0, acked = 0;
  while (acked < kDatagrams) {
    // The first pass sends 128 datagrams and then blocks in recv. Each acknowledgement opens one
    // place: with 128 sent and 1 acknowledged, 127 are open and one more goes out. Once all 16,384
    // are sent, the outer loop only collects the remaining acknowledgements.
    while (sentCount < kDatagrams && sentCount - acked < kWindow) {
      ::send(pair.a, block, sizeof block, 0);
      ++sentCount;
    }
    if (::recv(pair.a, ack, sizeof ack, 0) > 0) ++acked;
  }
  const auto t1 = std::chrono::steady_clock::now();
  // The thread uses `pair` by reference, so it must end before this function returns.
  acker.join();
  return std::chrono::duration<double>(t1 - t0).count();
}

void BM_WindowedTransferVsBareLoop(benchmark::State& state) {
  std::string dir = (std::filesystem::temp_directory_path() / "transferbench-XXXXXX").string();
  // mkdtemp replaces the X's in place, so from here on `dir` holds the real folder name.
  if (!::mkdtemp(dir.data())) {
    state.SkipWithError("no scratch folder");
    return;
  }
  {
    // Seven bytes over 16 MiB, so the file's length is not a multiple of 1,024. The rates below
    // leave these bytes out.
    std::string bytes(kFileBytes + 7, '\0');
    unsigned x = 1;
    // Repeatable noise from a fixed seed; unsigned overflow wraps by definition. The first step
    // gives x = 1103527590, shifted right by 16 it is 16838, and its low byte 0xC6 is the first
    // byte of the file.
    for (char& c : bytes) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
    // The temporary stream closes at the end of this statement, so the file is completely written
    // before a transfer opens it.
    std::ofstream(dir + "/source.bin", std::ios::binary) << bytes;
  }
  double transfer = 0, bare = 0;
  for (auto _ : state) {
    transfer += TransferOnce(dir + "/source.bin", dir + "/got.bin");
    bare += BareOnce();
  }
  const double bytes = static_cast<double>(state.iterations()) * kFileBytes;
  state.counters["transfer_MiB_s"] = bytes / transfer / (1 << 20);
  state.counters["bare_MiB_s"] = bytes / bare / (1 << 20);
  // Both sides are charged the same number of bytes, so the ratio of rates is the inverse ratio of
  // times: 0.1 s bare against 0.2 s for the transfer gives 0.5.
  state.counters["ratio"] = bare / transfer;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_WindowedTransferVsBareLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
