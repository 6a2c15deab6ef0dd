// How the lobby hands a desk state to the game host it starts, and how the
// host takes it: the state lies in an unnamed mapping of the lobby (a memory
// file closed on exec), the host is started from a given program file with
// one argument per field ("-h<mapping>", "-n<size>", "-s<module>",
// "-p<lobby pid>", "-d" last when asked), suspended and then resumed, and
// opens the mapping as /proc/<lobby pid>/fd/<mapping>. A path with blanks
// stays one argument; nothing is joined into a command line or split again.
//
// Plain functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavolex {

struct GameHostHandOver {
  int mapping = -1;  // the descriptor number of the lobby's mapping
  int size = 0;      // bytes of the desk state
  std::string module;
  int lobbyPid = 0;
  bool debug = false;
};

// The host's arguments after its own name, in order.
std::vector<std::string> GameHostArguments(const GameHostHandOver& h);
// Reads them back; false when -h, -n, -s or -p is missing or a number is not
// one. An empty -s is a module path of its own (none).
bool ParseGameHostArguments(const std::vector<std::string>& args, GameHostHandOver* out);

// The hand-over: starts `program` (a native path) with the arguments of `h`
// in the caller's folder and environment, suspended, then resumed; the
// started child is reaped in the background once it ends. False, and no
// process, when it cannot be started.
bool StartGameHost(const std::string& program, const GameHostHandOver& h, int* pid);
// The same in `folder` (empty: the caller's), with the "NAME=VALUE" entries of
// `environment` added to the caller's environment for the host alone.
bool StartGameHost(const std::string& program, const GameHostHandOver& h, const std::string& folder,
                   const std::vector<std::string>& environment, int* pid);

// The host's side: the desk state of the mapping `h` names. 1 when it cannot
// be opened or read, 2 when its size differs from h.size; 0 with the bytes.
int ReadHandedDeskState(const GameHostHandOver& h, std::vector<uint8_t>* out);

}  // namespace tavolex
