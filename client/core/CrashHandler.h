// The crash handler that the client, the updater and the web-link handler
// install: on a fatal signal it freezes the other threads, writes a crash dump
// into a file of its own under the user's data root ("<program without
// extension>.<process id>.dmp", made new: a link or file planted at that name
// is neither followed nor overwritten) and starts the uploader with
//   -f <dump> -t <program> -v <a.b.c.d> -a <tag> <process id>
// then hands the signal to the handler that was there before (or lets the
// default action end the process).
//
// The dump is text: the signal, each thread's registers, stack words that
// point into code and the raw top of its stack, the tag, and the loaded modules
// (the process's memory map). Everything done on a crash is async-signal-safe:
// no allocation, no locks, only system calls, on an alternate signal stack for
// the installing thread.
//
// Process-wide state, set up by InstallCrashHandler on the UI thread at start-up
// and never removed. SetCrashReportTag may be called at any time.
#pragma once

#include <csignal>

// Keeps the uploader path (native, or Windows-style as platform/sys maps it;
// empty = start nothing) and the tag, each when not null; the tag is cut to 259
// bytes. The first call with a known program path also installs the handler;
// later calls only replace the texts.
void InstallCrashHandler(const char* uploaderPath, const char* tag);

// Replaces the tag (cut to 259 bytes); the next crash reports it.
void SetCrashReportTag(const char* tag);

// The fatal-signal handler itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
// SIGSYS).
void CrashFilter(int sig, siginfo_t* info, void* context);
