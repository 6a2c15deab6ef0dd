// The lobby's crash handler: on a fatal signal it freezes the other threads,
// writes a crash dump into a file of its own under the user's data root
// ("<program without extension>.<process id>.dmp", the extension taken from
// the file name only; made new, never through a link), starts the lobby program once
// more with the lone argument "--crash-notice" to tell the user (no window can
// be shown inside a signal handler), then hands the signal to the handler that
// was there before (or lets the default action end the process). No report
// file, no uploader.
//
// Process-wide state, installed once on the UI thread at start-up.
#pragma once

#include <csignal>

// The two texts are kept for the same call as the client's handler has; the
// lobby passes none and nothing reads them. Installs nothing when the program's
// path cannot be read.
void InstallLobbyCrashHandler(const char* reporterPath, const char* tag);

// The fatal-signal handler itself.
void LobbyCrashFilter(int sig, siginfo_t* info, void* context);
