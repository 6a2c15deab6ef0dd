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

// The ids of this user's running processes whose executable is the file
// `programPath` (native): the instances of one installation's program. Another
// user's, and a program of the same name elsewhere, are not among them. A
// process whose file was replaced or removed since it started still counts by
// the path it was started from. Empty when the file is not there.
std::vector<int> ProcessIdsOfProgram(const std::string& programPath);

// The native path of the running program's own file ("/proc/self/exe").
std::string OwnProgramPath();

// Starts `program` (a native path) with `args` after its own name, in the
// current folder and environment; nothing but the standard streams is handed
// down. False when it cannot be started.
bool StartProcess(const std::string& program, const std::vector<std::string>& args, int* pid);

// How a process is started beyond its arguments.
struct ProcessStart {
  // The folder it starts in (native); empty = ours.
  std::string folder;
  // "NAME=value" entries added to our environment, replacing ours of the same
  // name. Texts that reach the child this way stay out of its command line,
  // which every local user can read.
  std::vector<std::string> environment;
  // Stopped before its program runs, until ResumeProcess.
  bool suspended = false;
};

bool StartProcess(const std::string& program, const std::vector<std::string>& args, const ProcessStart& how,
                  int* pid);

// Lets a process started suspended run. False when `pid` is not a child of
// ours that is still there.
bool ResumeProcess(int pid);

// Ends a child of ours at once (it gets no chance to clean up). False when it
// is not a child of ours or has ended already.
bool TerminateProcess(int pid);

// Reaps a started child in the background once it ends, so no zombie stays
// behind whoever forgets it; its exit code stays readable through
// GetProcessExitCode and WaitForProcess. False when `pid` is not a child of
// ours that is still there.
bool ReapWhenEnded(int pid);

// Asks a child of ours to end (SIGTERM) and, when it is still there
// `graceMs` later, ends it at once (SIGKILL); reaped in the background as
// ReapWhenEnded does. False when it is not a child of ours or has ended.
bool EndProcess(int pid, int graceMs);

// The exit code of a started process without waiting: 259 (STILL_ACTIVE)
// while it runs. False when `pid` is not a child of ours.
bool GetProcessExitCode(int pid, int* exitCode);

// Waits for a started process to end (no time limit); its exit code, or 128
// plus the signal that ended it. False when `pid` is not a child of ours.
bool WaitForProcess(int pid, int* exitCode);

}  // namespace plat
