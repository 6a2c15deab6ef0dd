#include "include/hostadd/IMWindow.h"

#include <mutex>
#include <utility>

#include "include/hostadd/IMBase.h"
#include "outside/hostadd/PluginWindowLock.h"

IMWindow::IMWindow(std::string name, DWORD id) : m_name(std::move(name)), m_id(id) {}

IMWindow::~IMWindow() { RemoveFromPlugWinList(); }

void IMWindow::AddToPlugWinList(HWND hwnd) {
  // The handle is written before the window is listed (or while it is, by
  // its own thread), so walkers never see a half-made entry.
  m_hwnd = hwnd;
  IMBase::ListPluginWindow(this);
}

void IMWindow::RemoveFromPlugWinList() { IMBase::UnlistPluginWindow(this); }

void IMWindow::SetPlugWinId(DWORD id) {
  // Host services on other threads read the id while they walk the list.
  std::lock_guard<std::mutex> hold(hostadd_internal::PluginWindowListLock());
  m_id = id;
}
