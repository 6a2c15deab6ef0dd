// A headless host of the engine, for tests and for trying the engine by hand.
// Loads "MevoDll.dll" and its two exports by name, then reads one command per
// line from standard input and prints one flushed line per answer and per
// callback. It keeps a kit window per remote player (320 x 240, or 160 x 120
// for "small"), one for the local preview (320 x 240) and two volume windows
// that print what the engine posts to them.
//
// Commands (UIN a remote player; 0|1 a flag):
//   get | free                    -> get <pointer> | free <result>
//   init STUNHOST STUNPORT RELAYHOST RELAYPORT   ("-" for an empty host)
//                                 -> init <result>
//   offer UIN [small]             -> offer true|false   (CreateChannel, no signal)
//   signal FROMUIN HEX            -> signal true|false [create true|false]
//                                    (OnIncomingSignal, on false CreateChannel)
//   close UIN | attach UIN 0|1 | idle UIN
//   startaudio | stopaudio | startvideo [small] | stopvideo | capturing
//   mutechan UIN 0|1 | mutemic 0|1 | muteall 0|1 | muted [UIN]
//   micvol | unmicvol | setmic N | spkvol | unspkvol | setspk N
//   play NAME LOOP | playex NAME VOLUME LOOP | stopsound NAME
//   micsource | devices mic|speaker|camera | select mic|speaker|camera N
//   spktest | stopspktest | mictest | stopmictest | videotest | stopvideotest | props
//   png preview|UIN FILE          -> png true|false (the window rendered to FILE)
//   quit (or end of input)        -> frees the manager, unloads, exit code 0
// Callbacks: "signal TOUIN HEX" and, once per uin, "draw UIN LEFT TOP RIGHT
// BOTTOM" (the draw callback fills the rect with RGB(0, 128, 255)); volume
// windows print "volume 2024|2025 LEVEL COUNT". A command it does not know
// gives "error <text>".
#include <QApplication>
#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "avengine/session/MevoLibApi.h"
#include "platform/sys/Module.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Wnd.h"

namespace {

constexpr UINT kSpeakerVolumeMessage = 2024;
constexpr UINT kMicVolumeMessage = 2025;

std::mutex g_out;

void Say(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_out);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string Bool(bool value) { return value ? "true" : "false"; }

std::string Hex(const char* data, int length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (int i = 0; i < length; ++i) {
    const unsigned char b = static_cast<unsigned char>(data[i]);
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

bool Unhex(const std::string& hex, std::string& bytes) {
  if (hex.size() % 2) return false;
  bytes.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int v = 0;
    for (size_t k = i; k < i + 2; ++k) {
      const char c = hex[k];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                   : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    bytes += static_cast<char>(v);
  }
  return true;
}

void OnSignal(uint32_t uin, const char* data, int length) { Say("signal " + std::to_string(uin) + " " + Hex(data, length)); }

std::mutex g_drawLock;
std::set<uint32_t> g_drawn;

// The host's own picture of an idle player: a plain blue field. Runs on the
// engine's media threads; said once per player so the output stays short.
void OnDraw(uint32_t uin, HDC dc, CRect& rect) {
  if (CDC* cdc = CDC::FromHandle(dc)) cdc->FillSolidRect(&rect, RGB(0, 128, 255));
  {
    std::lock_guard<std::mutex> lock(g_drawLock);
    if (!g_drawn.insert(uin).second) return;
  }
  std::ostringstream s;
  s << "draw " << uin << " " << rect.left << " " << rect.top << " " << rect.right << " " << rect.bottom;
  Say(s.str());
}

// Prints every volume message it gets, with how many it got.
class VolumeWindow : public CWnd {
 public:
  explicit VolumeWindow(UINT message) {
    OnMessage(message, [this, message](WPARAM level, LPARAM) -> LRESULT {
      Say("volume " + std::to_string(message) + " " + std::to_string(static_cast<int>(level)) + " " +
          std::to_string(++m_count));
      return 0;
    });
  }

 private:
  int m_count = 0;
};

class Host {
 public:
  Host(GetMevoSessionManagerFunc get, FreeMevoSessionManagerFunc release)
      : m_get(get), m_free(release), m_mic(kMicVolumeMessage), m_speaker(kSpeakerVolumeMessage) {
    MakeWindow(m_preview, 320, 240, "preview");
    m_mic.CreateEx(0, nullptr, "mic volume", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0);
    m_speaker.CreateEx(0, nullptr, "speaker volume", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0);
  }
  ~Host() {
    m_free();
    // What the engine's teardown posted or left for deletion goes now, while
    // the application still runs.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // false for quit.
  bool Run(const std::string& line);

 private:
  static void MakeWindow(CWnd& wnd, int w, int h, const char* title) {
    wnd.CreateEx(0, nullptr, title, WS_POPUP | WS_VISIBLE, CRect(0, 0, w, h), nullptr, 0);
  }
  MevoLibApiImpl* Manager() {
    if (!m_manager) m_manager = m_get();
    return m_manager;
  }
  // The player's window, made on first use.
  HWND PlayerWindow(uint32_t uin, bool small) {
    auto& wnd = m_players[uin];
    if (!wnd) {
      wnd = std::make_unique<CWnd>();
      MakeWindow(*wnd, small ? 160 : 320, small ? 120 : 240, "player");
    }
    return wnd->GetSafeHwnd();
  }
  bool Create(uint32_t uin, bool small, const char* signal, int length) {
    ChannelCreateInfo info;
    info.uin = uin;
    info.videoWindow = PlayerWindow(uin, small);
    info.smallVideo = small ? 1 : 0;
    return Manager()->CreateChannel(&info, signal, length);
  }
  static int DeviceKind(const std::string& name) {
    return name == "mic" ? 3 : name == "speaker" ? 2 : name == "camera" ? 1 : 0;
  }

  GetMevoSessionManagerFunc m_get;
  FreeMevoSessionManagerFunc m_free;
  MevoLibApiImpl* m_manager = nullptr;
  CWnd m_preview;
  VolumeWindow m_mic;
  VolumeWindow m_speaker;
  std::map<uint32_t, std::unique_ptr<CWnd>> m_players;
};

bool Host::Run(const std::string& line) {
  std::istringstream in(line);
  std::string command;
  if (!(in >> command)) return true;
  if (command == "quit") return false;
  if (command == "get") {
    m_manager = m_get();
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<void*>(m_manager));
    Say(std::string("get ") + text);
    return true;
  }
  if (command == "free") {
    const int result = m_free();
    m_manager = nullptr;
    Say("free " + std::to_string(result));
    return true;
  }
  if (!Manager()) {
    Say("error no session manager");
    return true;
  }
  MevoLibApiImpl* engine = m_manager;
  uint32_t uin = 0;
  int value = 0;
  std::string word;
  if (command == "init") {
    AVServerAddress stun, relay;
    unsigned stunPort = 0, relayPort = 0;
    if (!(in >> stun.host >> stunPort >> relay.host >> relayPort) || stunPort > 65535 || relayPort > 65535) {
      Say("error usage: init <stun host> <stun port> <relay host> <relay port>");
      return true;
    }
    if (stun.host == "-") stun.host.clear();
    if (relay.host == "-") relay.host.clear();
    stun.port = static_cast<uint16_t>(stunPort);
    relay.port = static_cast<uint16_t>(relayPort);
    Say("init " + std::to_string(engine->Initialize(&stun, &relay, OnDraw, OnSignal)));
  } else if (command == "offer") {
    if (!(in >> uin)) {
      Say("error usage: offer <uin> [small]");
      return true;
    }
    in >> word;
    Say("offer " + Bool(Create(uin, word == "small", nullptr, 0)));
  } else if (command == "signal") {
    std::string hex, bytes;
    if (!(in >> uin >> hex) || !Unhex(hex, bytes)) {
      Say("error usage: signal <from uin> <hex>");
      return true;
    }
    const int length = static_cast<int>(bytes.size());
    if (engine->OnIncomingSignal(uin, bytes.data(), length)) {
      Say("signal true");
    } else {
      Say("signal false create " + Bool(Create(uin, false, bytes.data(), length)));
    }
  } else if (command == "close" && in >> uin) {
    engine->CloseChannel(uin);
    Say("close");
  } else if (command == "attach" && in >> uin >> value) {
    HWND window = uin == 0 ? m_preview.GetSafeHwnd() : PlayerWindow(uin, false);
    Say("attach " + Bool(engine->AttachVideoWindow(uin, window, value != 0)));
  } else if (command == "idle" && in >> uin) {
    Say("idle " + Bool(engine->IsVideoIdle(uin)));
  } else if (command == "startaudio") {
    Say("startaudio " + Bool(engine->StartAudioCapture(m_preview.GetSafeHwnd())));
  } else if (command == "stopaudio") {
    Say("stopaudio " + std::to_string(engine->StopAudioCapture()));
  } else if (command == "startvideo") {
    in >> word;
    Say("startvideo " + Bool(engine->StartVideoCapture(m_preview.GetSafeHwnd(), word == "small")));
  } else if (command == "stopvideo") {
    Say("stopvideo " + Bool(engine->StopVideoCapture()));
  } else if (command == "capturing") {
    Say("capturing " + Bool(engine->IsAudioCapturing()) + " " + Bool(engine->IsVideoCapturing()));
  } else if (command == "mutechan" && in >> uin >> value) {
    Say("mutechan " + std::to_string(engine->MuteChannel(uin, value != 0)));
  } else if (command == "mutemic" && in >> value) {
    Say("mutemic " + std::to_string(engine->MuteMic(value != 0)));
  } else if (command == "muteall" && in >> value) {
    Say("muteall " + std::to_string(engine->MuteAll(value != 0)));
  } else if (command == "muted") {
    if (in >> uin) {
      Say("muted " + Bool(engine->IsChannelMuted(uin)));
    } else {
      Say("muted " + Bool(engine->IsMicMuted()) + " " + Bool(engine->IsAllMuted()));
    }
  } else if (command == "micvol" || command == "spkvol") {
    const VolumeRange* range = command == "micvol" ? engine->RegisterMicVolumeWindow(m_mic.GetSafeHwnd())
                                                   : engine->RegisterSpeakerVolumeWindow(m_speaker.GetSafeHwnd());
    Say(command + " " + std::to_string(range->max) + " " + std::to_string(range->min) + " " +
        std::to_string(range->current) + " " + std::to_string(range->reserved));
  } else if (command == "unmicvol") {
    engine->UnregisterMicVolumeWindow(m_mic.GetSafeHwnd());
    Say("unmicvol");
  } else if (command == "unspkvol") {
    engine->UnregisterSpeakerVolumeWindow(m_speaker.GetSafeHwnd());
    Say("unspkvol");
  } else if (command == "setmic" && in >> value) {
    Say("setmic " + std::to_string(engine->SetMicVolume(value)));
  } else if (command == "setspk" && in >> value) {
    Say("setspk " + std::to_string(engine->SetSpeakerVolume(value)));
  } else if (command == "play" && in >> word >> value) {
    engine->PlaySound(m_preview.GetSafeHwnd(), word.c_str(), value);
    Say("play");
  } else if (command == "playex" && in >> word) {
    int loop = 0;
    in >> value >> loop;
    engine->PlaySoundEx(m_preview.GetSafeHwnd(), word.c_str(), value, loop);
    Say("playex");
  } else if (command == "stopsound" && in >> word) {
    engine->StopSound(word.c_str());
    Say("stopsound");
  } else if (command == "micsource") {
    Say("micsource " + Bool(engine->SelectMicRecordSource()));
  } else if (command == "devices" && in >> word && DeviceKind(word)) {
    const int kind = DeviceKind(word);
    const AVDeviceList* list = kind == 3 ? engine->GetMicDevices()
                               : kind == 2 ? engine->GetSpeakerDevices()
                                           : engine->GetVideoDevices();
    std::string text = "devices " + word + " " + std::to_string(list->size());
    for (const AVDeviceInfo& device : *list)
      text += " " + std::to_string(device.index) + (device.isDefault ? "*" : "") + ":" + device.name;
    Say(text);
  } else if (command == "select" && in >> word >> value && DeviceKind(word)) {
    const int kind = DeviceKind(word);
    const int result = kind == 3 ? engine->SelectMicDevice(value)
                       : kind == 2 ? engine->SelectSpeakerDevice(value)
                                   : engine->SelectVideoDevice(value);
    Say("select " + std::to_string(result));
  } else if (command == "spktest") {
    Say("spktest " + Bool(engine->StartSpeakerTest(m_speaker.GetSafeHwnd())));
  } else if (command == "stopspktest") {
    Say("stopspktest " + Bool(engine->StopSpeakerTest()));
  } else if (command == "mictest") {
    Say("mictest " + Bool(engine->StartMicTest(m_mic.GetSafeHwnd())));
  } else if (command == "stopmictest") {
    Say("stopmictest " + Bool(engine->StopMicTest()));
  } else if (command == "videotest") {
    Say("videotest " + Bool(engine->StartVideoTest(m_preview.GetSafeHwnd(), nullptr)));
  } else if (command == "stopvideotest") {
    Say("stopvideotest " + Bool(engine->StopVideoTest()));
  } else if (command == "props") {
    Say("props " + Bool(engine->ShowVideoDeviceProperties(m_preview.GetSafeHwnd())));
  } else if (command == "png" && in >> word) {
    std::string file;
    in >> file;
    CWnd* wnd = nullptr;
    if (word == "preview") {
      wnd = &m_preview;
    } else {
      auto it = m_players.find(static_cast<uint32_t>(std::strtoul(word.c_str(), nullptr, 10)));
      if (it != m_players.end()) wnd = it->second.get();
    }
    Say("png " + Bool(wnd && !file.empty() && plat::ui::RenderToPng(wnd, file.c_str())));
  } else {
    Say("error unknown command " + command);
  }
  return true;
}

}  // namespace

int main(int, char** argv) {
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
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
  // The engine keeps some process-wide objects for its whole life.
  plat::KeepMappedAfterFree(engine);
  {
    Host host(getManager, freeManager);
    // Lines are read on a thread of their own and run on this one, so the
    // windows keep getting their messages and pictures between commands.
    std::thread reader([&app, &host] {
      std::string line;
      bool more = true;
      while (more && std::getline(std::cin, line)) {
        QMetaObject::invokeMethod(
            &app, [&host, &app, &more, line] {
              if (more && !host.Run(line)) {
                more = false;
                app.quit();
              }
            },
            Qt::BlockingQueuedConnection);
      }
      QMetaObject::invokeMethod(&app, [&app] { app.quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    // The reader reads nothing after "quit" or the end of input: it has
    // ended or is about to.
    reader.join();
  }
  FreeLibrary(engine);
  return 0;
}
