// The plug-in object's per-room settings: the map, the shared font and option
// byte, and the user's "RoomSet.db" behind them. UI thread only.
//
// The file: an 8-byte header (record size, u32, then "IM", 0, 0) followed by
// one record per room in ascending room id. A file written by another build
// may name another record size; its records are read at that size and the
// first 360 bytes of each kept.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMContact.h"
#include "platform/sys/Path.h"
#include "platform/ui/Archive.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"

namespace IMPTPChat {

namespace {

constexpr size_t kHeaderSize = 8;
// A record size beyond this cannot come from any build of the plug-in: such a
// file is not read at all rather than allocating for a damaged header.
constexpr DWORD kMaxRecordSize = 65536;

FILE* OpenSettingsFile(const std::string& path, const char* mode) {
  std::string native;
  if (path.empty() || !plat::NativePath(path, native)) return nullptr;
  return std::fopen(native.c_str(), mode);
}

DWORD GetDword(const BYTE* p) {
  CMemFile file(p, 4);
  CArchive ar(&file, CArchive::load);
  DWORD v = 0;
  ar >> v;
  return v;
}

}  // namespace

std::string IMPTPChatPlugin::RoomSettingsPath(DWORD uin) const {
  IMBase* host = IMBase::GetIMInstance();
  std::string root;
  if (host == nullptr || !host->GetConfigString("ROOTDIR", &root)) return "";
  if (!root.empty() && root.back() != '\\' && root.back() != '/') root += '\\';
  // Unsigned: the user's folder is named by the full 32-bit number.
  char name[32];
  std::snprintf(name, sizeof name, "%u\\RoomSet.db", static_cast<unsigned>(uin));
  return root + name;
}

void IMPTPChatPlugin::GetRoomSettings(DWORD roomId, RoomSettingsRecord* out) {
  if (out == nullptr) return;
  auto it = m_RoomSettings.find(roomId);
  *out = it != m_RoomSettings.end() ? it->second : RoomSettingsRecord::MakeNew(roomId, m_MyFace);
  if (m_CurFont.szFaceName[0] != '\0') out->font = m_CurFont;
  if (out->sharedOption == 0) out->sharedOption = m_SharedOption;
}

void IMPTPChatPlugin::SaveRoomSettings(DWORD roomId, RoomSettingsRecord record) {
  m_CurFont = record.font;
  if (record.sharedOption != 0) m_SharedOption = record.sharedOption;
  m_RoomSettings[roomId] = record;

  // The map belongs to the user it was last loaded for; before any reload it
  // is the own user's. Without a user there is no file to write.
  if (m_SettingsUin == 0) m_SettingsUin = m_MyUin;
  if (m_SettingsUin == 0) return;
  std::string path;
  if (!plat::NativePath(RoomSettingsPath(m_SettingsUin), path) || path.empty()) return;

  CMemFile bytes;
  CArchive ar(&bytes, CArchive::store);
  ar << static_cast<DWORD>(RoomSettingsRecord::kSize) << static_cast<BYTE>('I')
     << static_cast<BYTE>('M') << static_cast<BYTE>(0) << static_cast<BYTE>(0);
  for (const auto& [id, stored] : m_RoomSettings) {
    RoomSettingsRecord written = stored;
    written.font = m_CurFont;
    written.sharedOption = m_SharedOption;
    written.Store(ar);
  }
  const std::vector<BYTE>& data = bytes.Bytes();
  // A user without a folder yet gets one; the file is written beside itself
  // and renamed over the old one, so a failed write never leaves the user
  // with a cut or empty file.
  const std::string folder = path.substr(0, path.find_last_of('/') + 1);
  if (!folder.empty() && !plat::CreateNativeDirectories(folder)) return;
  const std::string temporary = path + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (f == nullptr) return;
  const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) std::remove(temporary.c_str());
}

void IMPTPChatPlugin::LoadRoomSettings() {
  IMBase* host = IMBase::GetIMInstance();
  if (host == nullptr) return;
  IMContact me;
  host->GetMyInfo(&me);
  const DWORD uin = me.number;
  if (uin == 0) return;
  if (m_SettingsUin != 0 && m_SettingsUin != uin) {
    // Another user signed in: nothing of the previous user's rooms may show
    // in, or be written to, this user's settings.
    m_RoomSettings.clear();
    m_CurFont = CHARFORMAT{};
    m_SharedOption = 0;
  }
  m_SettingsUin = uin;

  FILE* f = OpenSettingsFile(RoomSettingsPath(uin), "a+b");
  if (f == nullptr) return;
  std::fseek(f, 0, SEEK_SET);
  BYTE header[kHeaderSize] = {0x68, 0x01, 0x00, 0x00, 'I', 'M', 0x00, 0x00};
  std::fread(header, 1, sizeof header, f);
  const bool tagged = header[4] == 'I' && header[5] == 'M' && header[6] == 0;
  const DWORD recordSize = GetDword(header);
  if (std::ferror(f) || !tagged || recordSize == 0 || recordSize > kMaxRecordSize) {
    std::fclose(f);
    return;
  }
  std::vector<BYTE> buffer(recordSize);
  // A record shorter than ours leaves the rest of it zero.
  std::vector<BYTE> record(RoomSettingsRecord::kSize, 0);
  const size_t kept = std::min<size_t>(recordSize, RoomSettingsRecord::kSize);
  // A record cut short at the end of the file is not taken.
  while (std::fread(buffer.data(), 1, recordSize, f) == recordSize) {
    std::memcpy(record.data(), buffer.data(), kept);
    const RoomSettingsRecord loaded = RoomSettingsRecord::Load(record.data());
    m_RoomSettings.try_emplace(loaded.roomId, loaded);
    if (loaded.sharedOption != 0) m_SharedOption = loaded.sharedOption;
    m_CurFont = loaded.font;
  }
  std::fclose(f);
}

unsigned IMPTPChatPlugin::PluginMsgMode(unsigned roomId) {
  auto it = m_RoomSettings.find(roomId);
  return it == m_RoomSettings.end() ? 0 : it->second.msgMode;
}

unsigned IMPTPChatPlugin::PluginMsgMedia(unsigned roomId) {
  auto it = m_RoomSettings.find(roomId);
  return it == m_RoomSettings.end() ? 1 : it->second.mediaNotice;
}

}  // namespace IMPTPChat
