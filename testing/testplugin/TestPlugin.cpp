// A plug-in module for the host's tests. Each build variant answers its own
// version text and class name (TESTPLUGIN_VERSION, TESTPLUGIN_CLASS); one
// variant exports no getPluginVer (TESTPLUGIN_NO_VERSION), one hands out no
// object (TESTPLUGIN_NO_OBJECT). Every HostAddin call is written to the call
// log with the file name the module was loaded from.
#include <dlfcn.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "include/hostadd/HostAddin.h"
#include "include/hostadd/IMContact.h"
#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMMessage.h"
#include "include/hostadd/MediaPacket.h"
#include "include/hostadd/PluginEntry.h"
#include "testing/testplugin/PluginCallLog.h"

namespace {

// The file this copy of the module was loaded from, without its folder.
std::string ModuleFile() {
  // The function's own address lies inside the copy that runs this, since a name in an unnamed
  // namespace is private to its module, so each loaded copy finds its own file. A path such as
  // "/tmp/a/plug.so" gives "plug.so", a path without a slash is used whole, and "?" stands in when
  // the loader knows no file.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&ModuleFile), &info) == 0 || !info.dli_fname) return "?";
  const std::string path = info.dli_fname;
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Puts the module file in front of the call. All copies write to one log, so this prefix is what
// tells their lines apart.
void Log(const std::string& call) { testplugin::Record(ModuleFile() + " " + call); }

class TestPlugin : public HostAddin {
 public:
  ~TestPlugin() override;
  std::string GetPluginName() override { return "TestPlugin"; }
  std::string GetPluginClassName() override { return TESTPLUGIN_CLASS; }
  void ShowAbout() override { Log("ShowAbout"); }
  void InitPlugin() override {
    // Whether the host had set the module handle before this call.
    Dl_info info{};
    ::dladdr(reinterpret_cast<void*>(&ModuleFile), &info);
    // RTLD_NOLOAD yields the handle of the already loaded module without loading it anew, and it
    // is the same value for every dlopen of that module. It still adds a reference, which the
    // dlclose below gives back.
    void* self = info.dli_fname ? ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD) : nullptr;
    // A failed lookup of the module's own handle is also logged as "unset".
    const bool handleSet = self != nullptr && static_cast<void*>(GetModuleHandleA()) == self;
    if (self) ::dlclose(self);
    Log(std::string("InitPlugin handle=") + (handleSet ? "set" : "unset"));
    IMBase* host = IMBase::GetIMInstance();
    if (!host) return;
    for (const std::string& action : testplugin::InitActions()) {
      // rfind with position 0 matches only at the start of the text, so it is a plain prefix test.
      if (action.rfind("register ", 0) == 0) {
        // The prefix is nine characters: "register 14" leaves "14" and registers type 14. Text
        // that is no number makes stoul throw.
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
    // A null message is logged as type 0.
    Log("OnHostMessage " + std::to_string(msg ? msg->GetType() : 0u));
    // A plug-in that registers while it hears a message: the host must not
    // lose its place in the list it is walking.
    if (msg && msg->GetType() == 14 && !m_registeredAgain) {
      // The flag goes up before the host is called, so a type 14 message delivered during that
      // call does not register again.
      m_registeredAgain = true;
      if (IMBase* host = IMBase::GetIMInstance()) host->RegisterMessageHandler(14, this);
    }
  }
  // The parameter is a reference to the caller's pointer. Taking a packet means nulling that
  // pointer, after which this object owns the packet and frees it in FreeKeptPackets. The log line
  // is written first, while the pointer can still be read.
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
    // The text brings its own leading space, so a null packet adds nothing to the log line. Room
    // 5, uin 7, kind 1 and data "abc" give " 5 7 1 abc".
    if (!packet) return "";
    return " " + std::to_string(packet->roomId) + " " + std::to_string(packet->uin) + " " +
           std::to_string(packet->kind) + " " + std::string(packet->data ? packet->data : "", packet->length);
  }
  // Logs each packet's content just before deleting it, so a test can check that the kept bytes
  // were still intact. Clearing the list makes a second call do nothing.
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

// The latest object getPlugin made in this copy of the module, for host calls that need the
// plug-in itself. It is not owned here; the destructor takes it back.
TestPlugin* g_object = nullptr;

TestPlugin::~TestPlugin() {
  Log("~HostAddin");
  FreeKeptPackets();
  // After two getPlugin calls, deleting the older object must not wipe the pointer to the newer
  // one.
  if (g_object == this) g_object = nullptr;
}

}  // namespace

namespace {

std::string Hex(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

// "3301,3302" becomes {3301, 3302}, and an empty text an empty list. An empty item, as in "1,,2",
// makes stoul throw.
std::vector<DWORD> Numbers(const std::string& list) {
  std::vector<DWORD> out;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(static_cast<DWORD>(std::stoul(item)));
  return out;
}

}  // namespace

// One host service called from inside the module, as a plug-in calls it:
// "<slot name> <arguments>" in, the answer as text out ("no host" without
// one). Arguments are single words; lists of numbers are comma-separated.
HOSTADD_EXPORT std::string hostCall(const std::string& action) {
  IMBase* host = IMBase::GetIMInstance();
  if (!host) return "no host";
  std::stringstream in(action);
  std::string name;
  in >> name;
  if (name == "GetConfigString") {
    // The preset text comes back unchanged if the host writes nothing, so the answer shows both
    // the result and whether the value was touched. GetConfigInt does the same with -7.
    std::string key, value = "untouched";
    in >> key;
    const bool known = host->GetConfigString(key, &value);
    return std::to_string(known) + " " + value;
  }
  if (name == "GetConfigInt") {
    std::string key;
    int value = -7;
    in >> key;
    const bool known = host->GetConfigInt(key, &value);
    return std::to_string(known) + " " + std::to_string(value);
  }
  if (name == "UpdateMyInfo") {
    // Numeric arguments start at 0 here and below, so one left out of the action text counts as 0.
    DWORD uin = 0;
    int face = 0;
    in >> uin >> face;
    IMContact me;
    // Begins with the host's current record so that only number and face change in it. The face is
    // cut to a byte (300 becomes 44), and the second read reports what the host kept.
    host->GetMyInfo(&me);
    me.number = uin;
    me.face = static_cast<BYTE>(face);
    host->UpdateMyInfo(&me);
    IMContact after;
    host->GetMyInfo(&after);
    return std::to_string(after.face);
  }
  if (name == "SendLongTextMessage" || name == "SendLongTextMessage3") {
    int type = 0;
    std::string receivers;
    in >> type >> receivers;
    std::vector<DWORD> to = Numbers(receivers);
    // The two calls differ in how the sender is named: by class and display name, or by the
    // plug-in object, which is null before getPlugin or after the object's deletion.
    if (name == "SendLongTextMessage")
      host->SendLongTextMessage("CLASS", "名称", type, &to, "<OPENROOM/>");
    else
      host->SendLongTextMessage3(g_object, type, &to, "<OPENROOM/>");
    return "sent";
  }
  if (name == "GetGiftImageList") {
    int cls = 0;
    in >> cls;
    return Hex(host->GetGiftImageList(cls));
  }
  if (name == "GetListItemText") {
    int code = 0;
    in >> code;
    return host->GetListItemText(code).str();
  }
  if (name == "SetOptionFlag") {
    int bit = 0, on = 0;
    in >> bit >> on;
    host->SetOptionFlag(static_cast<BYTE>(bit), on != 0);
    return "set";
  }
  if (name == "GetOptionFlag") {
    int bit = 0;
    in >> bit;
    bool on = false;
    const bool known = host->GetOptionFlag(static_cast<BYTE>(bit), &on);
    return std::to_string(known) + " " + std::to_string(on);
  }
  if (name == "FindPluginWindow") {
    std::string cls;
    DWORD id = 0;
    in >> cls >> id;
    return Hex(host->FindPluginWindow(cls, id));
  }
  if (name == "CloseAllPluginWindows") {
    host->CloseAllPluginWindows();
    return "closed";
  }
  if (name == "GetContactFaceIcon") {
    DWORD uin = 0;
    int face = 0, state = 0;
    in >> uin >> face >> state;
    return Hex(host->GetContactFaceIcon(uin, face, state));
  }
  if (name == "GetFaceIcon") {
    int face = 0, state = 0;
    in >> face >> state;
    return Hex(host->GetFaceIcon(face, state));
  }
  if (name == "GetContactFaceBitmap") {
    DWORD uin = 0;
    in >> uin;
    return Hex(host->GetContactFaceBitmap(uin, true, 0));
  }
  if (name == "GetRoomType") {
    DWORD room = 0;
    in >> room;
    return std::to_string(host->GetRoomType(room));
  }
  if (name == "AdjustMyMoney") {
    unsigned long long amount = 0;
    int add = 0;
    in >> amount >> add;
    host->AdjustMyMoney(amount, add != 0);
    // Answers with the balance read back after the change, not with the amount passed in.
    return std::to_string(host->GetMyMoney());
  }
  if (name == "OpenURL") {
    std::string address;
    in >> address;
    return std::to_string(host->OpenURL(address.c_str()));
  }
  if (name == "AddFavoriteRoom") {
    DWORD room = 0;
    int type = 0;
    std::string title;
    in >> room >> type >> title;
    host->AddFavoriteRoom(room, type, title.c_str());
    return "asked";
  }
  return "unknown " + name;
}

HOSTADD_EXPORT HostAddin* getPlugin() {
#ifdef TESTPLUGIN_NO_OBJECT
  Log("getPlugin null");
  return nullptr;
#else
  Log("getPlugin");
  // Every call makes a new object, and nothing in this module deletes it: that is left to the
  // caller.
  g_object = new TestPlugin;
  return g_object;
#endif
}

#ifndef TESTPLUGIN_NO_VERSION
HOSTADD_EXPORT std::string getPluginVer() {
  Log("getPluginVer");
  return TESTPLUGIN_VERSION;
}
#endif
