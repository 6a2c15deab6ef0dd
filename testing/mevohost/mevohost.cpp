// A headless host of the engine, for tests and for trying the engine by hand.
// Loads "MevoDll.dll" and its two exports by name, then reads one command per
// line from standard input and prints one flushed line per answer and per
// callback:
//   get                          -> get <session manager pointer>
//   free                         -> free <result>
//   init <stun host> <stun port> <relay host> <relay port>
//                                -> init <result>
//   offer <uin> [small]          -> offer true|false   (CreateChannel without a signal)
//   quit (or end of input)       -> frees the manager, unloads, exit code 0
// Callbacks: "signal <uin> <length> <hex bytes>" and "draw <uin> <left> <top>
// <right> <bottom>". A command it does not know gives "error <text>".
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "avengine/session/MevoLibApi.h"
#include "platform/sys/Module.h"

namespace {

std::mutex g_out;

void Say(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_out);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void OnSignal(uint32_t uin, const char* data, int length) {
  std::string hex;
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < length; ++i) {
    const unsigned char b = static_cast<unsigned char>(data[i]);
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  Say("signal " + std::to_string(uin) + " " + std::to_string(length) + " " + hex);
}

void OnDraw(uint32_t uin, HDC, CRect& rect) {
  std::ostringstream s;
  s << "draw " << uin << " " << rect.left << " " << rect.top << " " << rect.right << " " << rect.bottom;
  Say(s.str());
}

}  // namespace

int main() {
  HMODULE engine = LoadLibraryA("MevoDll.dll");
  if (!engine) {
    Say("error cannot load MevoDll.dll: " + plat::LastLoadError());
    return 1;
  }
  auto getManager = reinterpret_cast<GetMevoSessionManagerFunc>(GetProcAddress(engine, "GetMevoSessionManager"));
  auto freeManager = reinterpret_cast<FreeMevoSessionManagerFunc>(GetProcAddress(engine, "FreeMevoSessionManager"));
  if (!getManager || !freeManager) {
    Say("error MevoDll.dll lacks its exports");
    FreeLibrary(engine);
    return 1;
  }

  MevoLibApiImpl* manager = nullptr;
  auto current = [&] {
    if (!manager) manager = getManager();
    return manager;
  };

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    if (!(in >> command)) continue;
    if (command == "quit") break;
    if (command == "get") {
      manager = getManager();
      char text[32];
      std::snprintf(text, sizeof text, "%p", static_cast<void*>(manager));
      Say(std::string("get ") + text);
    } else if (command == "free") {
      const int result = freeManager();
      manager = nullptr;
      Say("free " + std::to_string(result));
    } else if (command == "init") {
      AVServerAddress stun, relay;
      unsigned stunPort = 0, relayPort = 0;
      if (!(in >> stun.host >> stunPort >> relay.host >> relayPort) || stunPort > 65535 || relayPort > 65535) {
        Say("error usage: init <stun host> <stun port> <relay host> <relay port>");
        continue;
      }
      stun.port = static_cast<uint16_t>(stunPort);
      relay.port = static_cast<uint16_t>(relayPort);
      if (!current()) {
        Say("error no session manager");
        continue;
      }
      Say("init " + std::to_string(manager->Initialize(&stun, &relay, OnDraw, OnSignal)));
    } else if (command == "offer") {
      uint32_t uin = 0;
      std::string size;
      if (!(in >> uin)) {
        Say("error usage: offer <uin> [small]");
        continue;
      }
      in >> size;
      if (!current()) {
        Say("error no session manager");
        continue;
      }
      ChannelCreateInfo info;
      info.uin = uin;
      info.smallVideo = size == "small" ? 1 : 0;
      Say(std::string("offer ") + (manager->CreateChannel(&info, nullptr, 0) ? "true" : "false"));
    } else {
      Say("error unknown command " + command);
    }
  }
  freeManager();
  FreeLibrary(engine);
  return 0;
}
