// The second base of a plug-in window: while it is listed, the host finds the
// window by its class name and id (IMBase's plug-in window list, walked by the
// host services that look windows up or close them all). The window lists
// itself once it has a handle and takes itself off when it is destroyed.
// UI thread; the list itself is guarded, so the order of windows of several
// threads is still kept.
#pragma once

#include <string>

#include "platform/wintypes.h"

class IMWindow {
 public:
  IMWindow(std::string name, DWORD id);
  // Takes the window off the list when it is still on it.
  virtual ~IMWindow();
  IMWindow(const IMWindow&) = delete;
  IMWindow& operator=(const IMWindow&) = delete;

  // Lists the window with its handle; a window listed already keeps its
  // place and takes the new handle.
  void AddToPlugWinList(HWND hwnd);
  // Takes the window off the list; nothing when it is not on it.
  void RemoveFromPlugWinList();

  // The window is found under `id` from now on (a window made for one
  // contact may go on to call another).
  void SetPlugWinId(DWORD id);

  const std::string& GetPlugWinName() const { return m_name; }
  DWORD GetPlugWinId() const { return m_id; }
  HWND GetPlugWinHandle() const { return m_hwnd; }

  // The IM sequence number of the window's last signalling message; the
  // endpoint's signalling operations write it here.
  DWORD m_dwSequence = 0;

 private:
  friend class IMBase;
  std::string m_name;
  DWORD m_id;
  HWND m_hwnd = nullptr;
};
