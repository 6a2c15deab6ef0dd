// Arbitrary datagrams through the transfer packet decoder and into the
// handlers of a sending and a receiving engine, driven here without their
// threads: each input is a run of records (one byte choosing the target, a
// u16 length, the datagram), played against a fresh pair of engines.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/sys/Thread.h"
#include "plugins/filetransfer/FTPPacket.h"
#include "plugins/filetransfer/IMFTP.h"
#include "fuzz/TransferFuzzSinks.h"

struct IMFTPTestPeer {
  static void Begin(IMFTP& e) { e.m_state = IMFTP::STATE_RUNNING; }
  static void SendFileInfo(IMFTP& e) { e.SendFileInfo(); }
  static void Handle(IMFTP& e, UINT message, WPARAM wParam, LPARAM lParam) {
    plat::ThreadMessage msg;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    e.Handle(msg);
  }
};

namespace {

using transfer_fuzz::Quiet;
using transfer_fuzz::Sink;

struct Scratch {
  std::string dir;
  Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ferrovo-fuzz-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) dir = tmpl;
    std::ofstream(dir + "/source.bin", std::ios::binary) << std::string(3000, 's');
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Scratch& scratch = TheScratch();
  Sink sink;
  Quiet quiet;
  // Receivers with and without a resume offset, with and without a path.
  const uint8_t mode = size > 0 ? data[0] : 0;
  const std::string target = (mode & 1) ? std::string() : scratch.dir + "/got.bin";
  auto sender = std::make_shared<IMFTP>(scratch.dir + "/source.bin", IMFTP::ROLE_SENDER, &quiet, 0);
  auto receiver = std::make_shared<IMFTP>(target, IMFTP::ROLE_RECEIVER, &quiet, (mode & 2) ? 100 : 0);
  sender->SetLowerReceiver(&sink);
  receiver->SetLowerReceiver(&sink);
  IMFTPTestPeer::Begin(*sender);
  IMFTPTestPeer::Begin(*receiver);
  IMFTPTestPeer::SendFileInfo(*sender);

  size_t pos = size > 0 ? 1 : 0;
  while (pos + 3 <= size) {
    const uint8_t choice = data[pos];
    size_t length = data[pos + 1] | static_cast<size_t>(data[pos + 2]) << 8;
    pos += 3;
    if (length > size - pos) length = size - pos;
    const char* datagram = reinterpret_cast<const char*>(data + pos);
    pos += length;
    IMFTP& engine = (choice & 1) ? *receiver : *sender;
    switch ((choice >> 1) % 4) {
      case 0:
      case 1: {
        std::unique_ptr<FTPPacket> packet = FTPPacket::Decode(datagram, static_cast<unsigned>(length));
        if (packet) IMFTPTestPeer::Handle(engine, WM_FTP_PACKET, 0, reinterpret_cast<LPARAM>(packet.release()));
        break;
      }
      case 2:
        // Posts to a thread that is not there: the packet must be let go.
        engine.Receive(datagram, static_cast<unsigned>(length));
        IMFTPTestPeer::Handle(engine, WM_FTP_RESEND, 0, 0);
        break;
      default:
        IMFTPTestPeer::Handle(engine, (choice & 0x10) ? WM_FTP_TIMEOUT : WM_FTP_STOP, choice, 0);
        break;
    }
  }
  return 0;
}
