// What the window kit does not support, said out loud: a control class it
// cannot make, a style bit its table for that class lacks, a control message
// nobody answers. Each distinct report is written once to stderr and kept, so
// a test (or a developer reading the log) sees which part of a window the kit
// left out instead of a silently different window. Any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

class CWnd;

namespace plat::ui {

// Records a report (printf-style, ASCII); repeats of the same text are dropped.
void KitDiagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Every distinct report so far, oldest first.
std::vector<std::string> KitDiagnostics();
// Forgets the reports (tests), so the next one is recorded and printed again.
void ClearKitDiagnostics();

// The style bits of its own (the low word) that the kit implements for a
// control class; true for classes without a table. `unsupported` gets the
// bits outside the table.
bool IsControlStyleSupported(const char* className, DWORD style, DWORD* unsupported = nullptr);
// Reports the class-specific style bits of a control the kit does not implement.
void CheckControlStyle(const char* className, int id, DWORD style);
// Reports a message that reached the kit's default handling unanswered, when
// it is a control's message (its class should have answered it).
void CheckUnhandledMessage(const char* className, UINT message);
// The control class of a kit control made in code without a class name, by
// its kit class ("Button", "SysListView32" ...); "" for other windows.
const char* ControlClassOf(const CWnd* wnd);

}  // namespace plat::ui
