// Arbitrary bytes as a user's "RoomSet.db": the reload must take only whole
// records, each under its own room id, and a save afterwards must write a
// file that reads back to the same rooms.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "include/hostadd/IMContact.h"
#include "platform/sys/Path.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "testing/pluginhost/RecordingHost.h"

namespace {

constexpr DWORD kUin = 70001;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "room settings file: %s\n", what);
  std::abort();
}

std::vector<DWORD> Rooms(const IMPTPChat::IMPTPChatPlugin& plugin) {
  std::vector<DWORD> rooms;
  for (const auto& entry : plugin.m_RoomSettings) rooms.push_back(entry.first);
  return rooms;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "roomset-fuzz-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) Fail("no scratch folder");
    std::filesystem::create_directories(templ + "/" + std::to_string(kUin));
    plat::SetDataRoot(templ);
    return templ;
  }();
  static RecordingHost* host = [] {
    auto* h = new RecordingHost;
    h->SetRootDir(root + "\\");
    IMContact me;
    me.number = kUin;
    h->SetMyInfo(me);
    return h;
  }();
  (void)host;
  const std::string file = root + "/" + std::to_string(kUin) + "/RoomSet.db";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  IMPTPChat::IMPTPChatPlugin plugin;
  plugin.LoadRoomSettings();
  for (const auto& [id, record] : plugin.m_RoomSettings) {
    if (record.roomId != id) Fail("a record under another room's id");
  }
  // Every record takes at least one byte behind the 8-byte header.
  if (!plugin.m_RoomSettings.empty() && size < 8 + plugin.m_RoomSettings.size()) Fail("more rooms than bytes");

  // Whatever was taken survives a save and a fresh reload unchanged.
  const std::vector<DWORD> rooms = Rooms(plugin);
  if (!rooms.empty()) {
    IMPTPChat::RoomSettingsRecord first;
    plugin.GetRoomSettings(rooms.front(), &first);
    plugin.m_MyUin = kUin;
    plugin.SaveRoomSettings(rooms.front(), first);
    IMPTPChat::IMPTPChatPlugin again;
    again.LoadRoomSettings();
    if (Rooms(again) != rooms) Fail("a saved file reads back to other rooms");
  }
  return 0;
}
