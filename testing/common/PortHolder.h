// Who holds a UDP port on this machine, for the message of a test that needs
// the port free or held and finds it otherwise: read from /proc (the socket's
// inode in /proc/net/udp and udp6, then the process with that socket open).
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

inline std::string UdpPortHolder(unsigned port) {
  std::vector<std::string> inodes;
  for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      const size_t colon = local.rfind(':');
      if (colon == std::string::npos) continue;
      if (std::stoul(local.substr(colon + 1), nullptr, 16) == port) inodes.push_back(inode);
    }
  }
  if (inodes.empty()) return "UDP port " + std::to_string(port) + ": nobody holds it";
  std::string out;
  if (DIR* procs = ::opendir("/proc")) {
    while (dirent* p = ::readdir(procs)) {
      const std::string pid = p->d_name;
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string fdDir = "/proc/" + pid + "/fd";
      DIR* fds = ::opendir(fdDir.c_str());
      if (!fds) continue;
      while (dirent* f = ::readdir(fds)) {
        char target[64] = {};
        const std::string link = fdDir + "/" + f->d_name;
        if (::readlink(link.c_str(), target, sizeof target - 1) <= 0) continue;
        for (const std::string& inode : inodes) {
          if (std::string(target) != "socket:[" + inode + "]") continue;
          std::ifstream comm("/proc/" + pid + "/comm");
          std::string name;
          std::getline(comm, name);
          out += (out.empty() ? "" : ", ") + std::string("process ") + pid + " (" + name + ")";
        }
      }
      ::closedir(fds);
    }
    ::closedir(procs);
  }
  return "UDP port " + std::to_string(port) + " is held by " +
         (out.empty() ? std::string("a process this test cannot see") : out);
}

}  // namespace testing_support
