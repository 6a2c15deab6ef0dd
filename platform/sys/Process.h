// Processes of other programs: the running ones found by the name the system
// gives a program ("Talvo.exe" is the program "Talvo"), and programs started
// with their arguments one by one (no command line is made or split), waited
// for and their exit codes read. Any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The ids of the running processes whose program has that name, compared
// without regard to ASCII case; a name ending in ".exe" stands for the program
// without it. The name is the one the kernel keeps per process (at most 15
// bytes of the program's file name), so longer names compare on that part.
std::vector<int> ProcessIdsByName(std::string_view programName);

// Starts `program` (a native path) with `args` after its own name, in the
// current folder and environment; nothing but the standard streams is handed
// down. False when it cannot be started.
bool StartProcess(const std::string& program, const std::vector<std::string>& args, int* pid);

// Waits for a started process to end (no time limit); its exit code, or 128
// plus the signal that ended it. False when `pid` is not a child of ours.
bool WaitForProcess(int pid, int* exitCode);

}  // namespace plat
