/*
 * Copies a desk state into an unnamed shared mapping and launches a game host that is told the
 * mapping's descriptor, its size and the module to load. The mapping belongs to the object until
 * the destructor closes it.
 */
#include "testing/deskhost/HostStart.h"

#include <unistd.h>

#include <cstring>

#include "include/tavolex/GameHostHandOver.h"
#include "platform/sys/FileMapping.h"

namespace deskhost {

HostStart::~HostStart() {
  if (m_mapping) plat::CloseFileMapping(m_mapping);
}

int HostStart::Mapping() const { return m_mapping ? plat::FileMappingDescriptor(m_mapping) : -1; }

bool HostStart::Start(const std::string& program, const std::string& state, const std::string& module, bool debug,
                      int announcedSize) {
  // Once a mapping exists, even from a start that failed later, further calls return false.
  if (m_mapping || state.empty()) return false;
  m_mapping = ::CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                  static_cast<DWORD>(state.size()), nullptr);
  if (!m_mapping) return false;
  void* view = ::MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, state.size());
  if (!view) return false;
  std::memcpy(view, state.data(), state.size());
  ::UnmapViewOfFile(view);
  tavolex::GameHostHandOver h;
  h.mapping = Mapping();
  // Zero is announced as it is; a negative value selects the real size.
  h.size = announcedSize < 0 ? static_cast<int>(state.size()) : announcedSize;
  h.module = module;
  h.lobbyPid = static_cast<int>(::getpid());
  h.debug = debug;
  return tavolex::StartGameHost(program, h, m_folder, m_environment, &m_pid);
}

}  // namespace deskhost
