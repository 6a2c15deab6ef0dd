// The host services of the plug-in framework: what the client offers to its
// plug-ins and to the suite's libraries (the UDP channel library, the device
// library). The client's main window implements it and registers itself with
// SetIMInstance before the first plug-in loads; every user reaches it through
// GetIMInstance, which is null while no host is registered.
//
// Slot 0 is the virtual destructor; the other operations keep the host
// interface's slot order. Only the slots the suite's code calls so far are
// declared; each has a default body (nothing, 0, null) so that a partial host
// builds. Threads: the UDP channel library calls slots 14-17 from the
// endpoint's thread, the UI thread and the channel's own threads; the host
// takes no lock of its own.
//
// The framework also keeps the list of plug-in windows (IMWindow): every
// plug-in window lists itself under its class name and id while it lives.
// The list is process-wide and guarded by its own lock.
#pragma once

#include <string>
#include <vector>

#include "include/hostadd/IMContact.h"
#include "platform/wintypes.h"

class CBitmap;
class HostAddin;
class IMWindow;

// One entry of the plug-in window list, as a walker sees it.
struct PluginWindowEntry {
  std::string name;  // the plug-in's own naming, such as "IMPTPCHAT"
  DWORD id = 0;      // for room windows the room id
  HWND hwnd = nullptr;
};

class IMBase {
 public:
  // Slot 0.
  virtual ~IMBase();

  // Slot 14: sends `text` as an IM message of `type` to `uin`; the sequence
  // number of the sent packet, 0 when nothing was sent.
  virtual WORD SendTextMessage(BYTE type, DWORD uin, const char* text);
  // Slot 15: the dotted address of the IM server the session uses; "" without
  // a session. Valid until the next call.
  virtual const char* GetServerAddress();
  // Slot 16: the 16-bit field of the last login reply, as decoded big-endian:
  // the IM server's NAT-help port.
  virtual WORD GetLoginInfoWord();
  // Slot 17: fills `out` and marks it valid when `uin` is a contact; else
  // leaves it untouched.
  virtual void GetContactInfo(DWORD uin, IMContact* out);

  // Slot 25: `plugin` hears host messages of `type` from now on, once per
  // registration (a plug-in registered twice is called twice).
  virtual void RegisterMessageHandler(WORD type, HostAddin* plugin);
  // Slot 26: appends an item to the contact menu; its index i is command
  // 64000 + i. Without a bitmap the host's default picture is used.
  virtual void AddPluginMenuItem(const char* caption, HostAddin* plugin, BYTE flag, CBitmap* bitmap,
                                 COLORREF transparent);

  // Slot 81: the first loaded plug-in whose class name equals `className`
  // (same bytes), in load order; null when none does.
  virtual HostAddin* FindPluginByClass(const char* className);

  // The registered host object, or null.
  static IMBase* GetIMInstance();
  // Registers (or, with null, withdraws) the host object. The caller keeps
  // ownership and withdraws it before destroying it.
  static void SetIMInstance(IMBase* host);

  // The plug-in windows listed now, in the order they listed themselves.
  // A copy: a window may take itself off while the caller walks it.
  static std::vector<PluginWindowEntry> GetPluginWindowList();

 private:
  friend class IMWindow;
  static void ListPluginWindow(IMWindow* window);
  static void UnlistPluginWindow(IMWindow* window);
};
