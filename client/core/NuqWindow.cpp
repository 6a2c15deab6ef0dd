/*
 * Ties a window's place in the link's list to its lifetime while theLink is set; default callbacks
 * do nothing.
 */
#include "client/core/NuqWindow.h"

#include "client/core/NuqLink.h"

NuqWindow::NuqWindow(DWORD type, DWORD uin) : type(type), uin(uin) {
  if (theLink) theLink->windows.push_back(this);
}

NuqWindow::~NuqWindow() {
  if (theLink) theLink->unregisterWindow(this);
}

void NuqWindow::onAck(DWORD) {}
void NuqWindow::onSendError(DWORD) {}
void NuqWindow::onUserGone() {}
