// The plug-in object's interface of the plug-in framework. A plug-in module
// hands one out from its getPlugin entry point (PluginEntry.h); the host keeps
// it in load order, talks to it through these slots and deletes it through the
// virtual destructor when it unloads its plug-ins.
//
// The 27 virtual operations keep the framework's slot order (0 is the
// destructor); a plug-in overrides what it serves and keeps the defaults for
// the rest: nothing done, 0 / null / "" answered, except
// GetPluginsAudioStatus (1) and GetIMOptionDlg (stores null).
//
// Threads: the host calls every slot on its UI thread except the room media
// slots 22 to 24, which come from the chat-room library's media thread.
#pragma once

#include <string>

#include "platform/wintypes.h"

class IMMessage;
class IMOptionDlg;
class MediaPacket;
class NuqMsg;

class HostAddin {
 public:
  HostAddin();
  HostAddin(const HostAddin&) = delete;
  HostAddin& operator=(const HostAddin&) = delete;

  // Slot 0.
  virtual ~HostAddin();
  // Slot 1: the display name.
  virtual std::string GetPluginName();
  // Slot 2: the class name by which the host and other plug-ins find this
  // plug-in; stable, compared byte for byte.
  virtual std::string GetPluginClassName();
  // Slot 3: shows the plug-in's about box.
  virtual void ShowAbout();
  // Slot 4: called once, right after loading; the host services work from here.
  virtual void InitPlugin();
  // Slot 5.
  virtual void ExitPlugin();
  // Slot 6: closes what the plug-in shows for caller id `fid`.
  virtual DWORD Destroyfid(DWORD fid);
  // Slot 7: a document for this plug-in; the text is valid during the call only.
  virtual void OnRcvXMLMessage(const char* xml);
  // Slot 8: the plug-in's main-menu item was chosen.
  virtual void OnMenuCommand();
  // Slot 9: the plug-in's contact-menu item was chosen on contact `uin`.
  virtual void OnContactMenuCommand(DWORD uin);
  // Slot 10: start the plug-in's work with contact `uin`.
  virtual void OnStartPlugin(DWORD uin);
  // Slots 11 and 12: message mode and media flag of a room.
  virtual unsigned PluginMsgMode(unsigned roomId);
  virtual unsigned PluginMsgMedia(unsigned roomId);
  // Slot 13: an invitation addressed to this plug-in; the record is a copy
  // that the caller keeps.
  virtual void OnRcvInvite(NuqMsg* msg);
  // Slot 14: a small binary message for the plug-in.
  virtual void onRecvVsMessage(const char* data, int length);
  // Slot 15: the plug-in's mode byte.
  virtual BYTE GetPluginsMode();
  // Slot 16.
  virtual int GetPluginsAudioStatus();
  // Slot 17: a host message of a type the plug-in registered for. The
  // message belongs to the host and lives only during the call.
  virtual void OnHostMessage(IMMessage* msg);
  // Slot 18: reload the display texts.
  virtual void ReloadStrings(int language);
  // Slot 19: stores a new option page (the host deletes it) or null in `page`.
  virtual void GetIMOptionDlg(IMOptionDlg** page);
  // Slots 20 and 21: other plug-ins ask for the plug-in's control window.
  virtual HWND InvokeFromPlugin(HWND caller);
  virtual HWND InvokeFromFidPlugin(HWND caller, DWORD fid);
  // Slots 22 and 23: room audio and video, on the media thread; `data` is
  // valid during the call only.
  virtual void OnRcvChatAudio(DWORD roomId, DWORD uin, const char* data, unsigned length);
  virtual void OnRcvChatVideo(DWORD roomId, DWORD uin, const char* data, unsigned length);
  // Slot 24: a room media packet; a plug-in that keeps it sets `packet` to
  // null and deletes it later.
  virtual void OnRcvMediaData(MediaPacket*& packet);
  // Slots 25 and 26.
  virtual void OnUpdateMoneyJF(ULONGLONG money, ULONGLONG received);
  virtual void OnUpdateSystemMessage(const char* text);

  // The module the plug-in came from, set by the host before InitPlugin; the
  // plug-in finds its resources by it.
  void SetModulHandle(HINSTANCE module) { m_hModule = module; }
  HINSTANCE GetModuleHandleA() const { return m_hModule; }

 private:
  HINSTANCE m_hModule = nullptr;
};
