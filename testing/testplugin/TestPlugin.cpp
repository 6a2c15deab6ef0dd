// A plug-in module for the host's tests. Each build variant answers its own
// version text and class name (TESTPLUGIN_VERSION, TESTPLUGIN_CLASS); one
// variant exports no getPluginVer (TESTPLUGIN_NO_VERSION), one hands out no
// object (TESTPLUGIN_NO_OBJECT). Every HostAddin call is written to the call
// log with the file name the module was loaded from.
#include <dlfcn.h>

#include <string>
#include <vector>

#include "include/hostadd/HostAddin.h"
#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMMessage.h"
#include "include/hostadd/MediaPacket.h"
#include "include/hostadd/PluginEntry.h"
#include "testing/testplugin/PluginCallLog.h"

namespace {

// The file this copy of the module was loaded from, without its folder.
std::string ModuleFile() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&ModuleFile), &info) == 0 || !info.dli_fname) return "?";
  const std::string path = info.dli_fname;
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void Log(const std::string& call) { testplugin::Record(ModuleFile() + " " + call); }

class TestPlugin : public HostAddin {
 public:
  ~TestPlugin() override {
    Log("~HostAddin");
    FreeKeptPackets();
  }
  std::string GetPluginName() override { return "TestPlugin"; }
  std::string GetPluginClassName() override { return TESTPLUGIN_CLASS; }
  void ShowAbout() override { Log("ShowAbout"); }
  void InitPlugin() override {
    // Whether the host had set the module handle before this call.
    Dl_info info{};
    ::dladdr(reinterpret_cast<void*>(&ModuleFile), &info);
    void* self = info.dli_fname ? ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD) : nullptr;
    const bool handleSet = self != nullptr && static_cast<void*>(GetModuleHandleA()) == self;
    if (self) ::dlclose(self);
    Log(std::string("InitPlugin handle=") + (handleSet ? "set" : "unset"));
    IMBase* host = IMBase::GetIMInstance();
    if (!host) return;
    for (const std::string& action : testplugin::InitActions()) {
      if (action.rfind("register ", 0) == 0) {
        host->RegisterMessageHandler(static_cast<WORD>(std::stoul(action.substr(9))), this);
      } else if (action.rfind("menu ", 0) == 0) {
        host->AddPluginMenuItem(action.substr(5).c_str(), this, 1, nullptr, 0);
      }
    }
  }
  void OnRcvXMLMessage(const char* xml) override { Log(std::string("OnRcvXMLMessage ") + (xml ? xml : "(null)")); }
  void OnMenuCommand() override { Log("OnMenuCommand"); }
  void OnContactMenuCommand(DWORD uin) override { Log("OnContactMenuCommand " + std::to_string(uin)); }
  void OnStartPlugin(DWORD uin) override { Log("OnStartPlugin " + std::to_string(uin)); }
  void OnHostMessage(IMMessage* msg) override {
    Log("OnHostMessage " + std::to_string(msg ? msg->GetType() : 0u));
    // A plug-in that registers while it hears a message: the host must not
    // lose its place in the list it is walking.
    if (msg && msg->GetType() == 14 && !m_registeredAgain) {
      m_registeredAgain = true;
      if (IMBase* host = IMBase::GetIMInstance()) host->RegisterMessageHandler(14, this);
    }
  }
  void OnRcvMediaData(MediaPacket*& packet) override {
    Log("OnRcvMediaData " + std::to_string(packet ? packet->length : 0u) + Bytes(packet));
    if (packet && testplugin::KeepMediaPackets()) {
      m_keptPackets.push_back(packet);
      packet = nullptr;
    }
  }
  unsigned PluginMsgMode(unsigned roomId) override {
    Log("PluginMsgMode " + std::to_string(roomId));
    return testplugin::MsgMode();
  }
  void OnRcvChatAudio(DWORD roomId, DWORD uin, const char* data, unsigned length) override {
    testplugin::NoteMediaThread();
    Log("OnRcvChatAudio " + std::to_string(roomId) + " " + std::to_string(uin) + " " + std::string(data, length));
  }
  void OnRcvChatVideo(DWORD roomId, DWORD uin, const char* data, unsigned length) override {
    testplugin::NoteMediaThread();
    Log("OnRcvChatVideo " + std::to_string(roomId) + " " + std::to_string(uin) + " " + std::string(data, length));
  }

 private:
  // " room uin kind data" of a media packet, read through the packet's own copy.
  static std::string Bytes(const MediaPacket* packet) {
    if (!packet) return "";
    return " " + std::to_string(packet->roomId) + " " + std::to_string(packet->uin) + " " +
           std::to_string(packet->kind) + " " + std::string(packet->data ? packet->data : "", packet->length);
  }
  void FreeKeptPackets() {
    for (MediaPacket* packet : m_keptPackets) {
      Log("freed kept" + Bytes(packet));
      delete packet;
    }
    m_keptPackets.clear();
  }

  bool m_registeredAgain = false;
  std::vector<MediaPacket*> m_keptPackets;
};

}  // namespace

HOSTADD_EXPORT HostAddin* getPlugin() {
#ifdef TESTPLUGIN_NO_OBJECT
  Log("getPlugin null");
  return nullptr;
#else
  Log("getPlugin");
  return new TestPlugin;
#endif
}

#ifndef TESTPLUGIN_NO_VERSION
HOSTADD_EXPORT std::string getPluginVer() {
  Log("getPluginVer");
  return TESTPLUGIN_VERSION;
}
#endif
