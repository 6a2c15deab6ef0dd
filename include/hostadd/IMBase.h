// The host services of the plug-in framework: what the client offers to its
// plug-ins and to the suite's libraries (the UDP channel library, the device
// library). The client's main window implements it and registers itself with
// SetIMInstance before the first plug-in loads; every user reaches it through
// GetIMInstance, which is null while no host is registered.
//
// Slot 0 is the virtual destructor; the 91 operations keep the host
// interface's slot order. Each has a default body (nothing done; false, 0,
// null or "" answered) so that a partial host builds; the client's main
// window serves every one. Texts are GBK. Lists handed out by value hold new
// records the caller deletes.
//
// Threads: the host's UI thread, except that the UDP channel library calls
// slots 14-17 from the endpoint's thread and the channel's own threads too
// (holding a channel lock: the host never waits there), and the device
// library reads slot 4 from its threads.
//
// The framework also keeps the list of plug-in windows (IMWindow): every
// plug-in window lists itself under its class name and id while it lives.
// The list is process-wide and guarded by its own lock.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "include/hostadd/IMContact.h"
#include "platform/ui/String.h"
#include "platform/wintypes.h"

class CBitmap;
class CComboBox;
class CCustomFace;
class CDC;
class CImageList;
class CWnd;
class HostAddin;
class IMWindow;
class NuqMediaList;
class NuqMsg;
class NuqUserExpress;
class NuqUserMedia;
struct ParterInfo;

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

  // Slot 1: the first listed plug-in window of class `className` (same bytes)
  // and id `id` (0: any id); null when none.
  virtual HWND FindPluginWindow(std::string className, DWORD id);
  // Slot 2: sends WM_CLOSE to every listed plug-in window, in list order.
  virtual void CloseAllPluginWindows();
  // Slot 3: "ROOTDIR" gives the data root ending with a separator; any other
  // key answers false and leaves *value.
  virtual bool GetConfigString(std::string key, std::string* value);
  // Slot 4: one of the ten device and video settings, the settings file read
  // again first; any other key answers false and leaves *value.
  virtual bool GetConfigInt(std::string key, int* value);
  // Slot 5: kind + 252, a group icon of the face image list.
  virtual int GetGroupImageIndex(int kind);
  // Slot 6: face + state * 84.
  virtual int GetFaceImageIndex(int face, int state);
  // Slot 7: the contact's custom face icon of that state, else the stock face
  // icon face + state * 84.
  virtual HICON GetContactFaceIcon(DWORD uin, int face, int state);
  // Slot 8: the stock face icon face + state * 84.
  virtual HICON GetFaceIcon(int face, int state);
  // Slot 9: the 84 small faces into `list`, 16 x 16; false for a missing list.
  virtual bool FillFaceImageList(CImageList* list);
  // Slot 10: the contact's custom face picture (32 x 32 when large, else
  // 16 x 16) of that state, owned by the contact list; null when there is none.
  virtual HBITMAP GetContactFaceBitmap(DWORD uin, bool large, int state);
  // Slot 11: the contact's custom face object in the contact list, or null.
  virtual CCustomFace* FindContactItem(DWORD uin);
  // Slot 12: opens the contact's conversation with its unread messages.
  virtual void OpenChatWindow(DWORD uin);
  // Slot 13: the profile viewer of `uin`.
  virtual void ShowContactInfo(DWORD uin);
  // Slot 14: sends `text` as an IM message of `type` to `uin`; the sequence
  // number of the sent packet, 0 when nothing was sent (or, from another
  // thread, when the send was handed to the UI thread).
  virtual WORD SendTextMessage(BYTE type, DWORD uin, const char* text);
  // Slot 15: the dotted address of the IM server the session uses; "" without
  // a session. Valid until the calling thread's next call.
  virtual const char* GetServerAddress();
  // Slot 16: the 16-bit field of the last login reply, as decoded big-endian:
  // the IM server's NAT-help port.
  virtual WORD GetLoginInfoWord();
  // Slot 17: fills `out` and marks it valid when `uin` is a contact; else
  // leaves it untouched.
  virtual void GetContactInfo(DWORD uin, IMContact* out);
  // Slot 18: the user's data folder (made when missing), ending with a separator.
  virtual void GetUserDir(std::string* out, DWORD uin);
  // Slot 19: uploads a picture in the background; the result comes to slot 20.
  virtual void UploadImage(DWORD id, CString file, int type);
  // Slot 20: routes an upload's result by its type.
  virtual void OnUploadImageResult(DWORD id, int code, CString url, int type);
  // Slot 21: the main window.
  virtual HWND GetMainWnd();
  // Slot 22: shows the main window and tells the plug-ins.
  virtual void ShowMainWindow();
  // Slot 23: the session frame's handle as eight upper-case hex digits.
  virtual CString GetMainWndHandleText();
  // Slot 24: hides the main window and tells the plug-ins.
  virtual void HideMainWindow();
  // Slot 25: `plugin` hears host messages of `type` from now on, once per
  // registration (a plug-in registered twice is called twice).
  virtual void RegisterMessageHandler(WORD type, HostAddin* plugin);
  // Slot 26: appends an item to the contact menu; its index i is command
  // 64000 + i. Without a bitmap the host's default picture is used.
  virtual void AddPluginMenuItem(const char* caption, HostAddin* plugin, BYTE flag, CBitmap* bitmap,
                                 COLORREF transparent);
  // Slot 27: the main window's screen rectangle.
  virtual void GetMainWndRect(RECT* rect);
  // Slots 28-32: the contact list's folders and items. A folder or item that
  // does not exist gives 0 and leaves the outputs unchanged.
  virtual int GetGroupCount();
  virtual void GetGroupName(int group, CString* name);
  virtual int GetCurrentGroup();
  virtual int GetGroupContactCount(int group);
  virtual void GetGroupContact(int group, int index, DWORD* uin, DWORD* face, CString* nickname, bool* online);
  // Slot 33: the signed-in user's record.
  virtual void GetMyInfo(IMContact* out);
  // Slot 34: takes the profile of `in` when it is the own user's, sends and
  // stores it.
  virtual void UpdateMyInfo(IMContact* in);
  // Slot 35: the own status is not offline.
  virtual bool IsLoggedIn();
  // Slot 36: `uin` is a contact and not offline.
  virtual bool IsContactOnline(DWORD uin);
  // Slot 37: the add-friend step of the find-friend wizard for `uin`.
  virtual void AddFriend(DWORD uin, int flag);
  // Slot 38: the webcam photo dialog.
  virtual void ShowPhotoDialog(void* unused);
  // Slot 39: leaves an entered room.
  virtual void ExitRoom(DWORD roomId);
  // Slot 40: closes a ten-person room and forgets every ten-person room cache.
  virtual void CloseRoom(DWORD roomId);
  // Slot 41: adds a video room to the favourites (with a notice).
  virtual void AddFavoriteRoom(DWORD roomId, int roomType, CString name);
  // Slot 42: an invitation: type 17 stays 17, every other type is 15; the
  // text is line1, line2 and text joined by "\n".
  virtual void SendLongTextMessage(const char* line1, const char* line2, int type, std::vector<DWORD>* receivers,
                                   const char* text);
  // Slot 43: as slot 42 with the plug-in's class and display names and the
  // text and fields of `fields`.
  virtual void SendLongTextMessage2(HostAddin* plugin, int type, const NuqMsg* fields,
                                    std::vector<DWORD>* receivers);
  // Slot 44: as slot 42 with the plug-in's class and display names.
  virtual void SendLongTextMessage3(HostAddin* plugin, int type, std::vector<DWORD>* receivers, const char* text);
  // Slot 45: the partner settings, owned by the host.
  virtual ParterInfo* GetPartnerInfo();
  // Slot 46: 17.
  virtual int GetAppSizeValue();
  // Slots 47-51: the application's drawing objects, owned by the host.
  virtual CDC* GetAppDC();
  virtual CImageList* GetEmotionImageList();
  // 1 the first gift class, 2 the second, any other value the third.
  virtual CImageList* GetGiftImageList(int giftClass);
  virtual CImageList* GetSmallLogoImageList();
  virtual CImageList* GetLargeLogoImageList();
  // Slots 52-54: fill combo boxes from the data lists.
  virtual void FillListCombo(CComboBox* combo, CString key);
  virtual void FillCityCombo(CComboBox* combo, CString province);
  virtual void FillSubFuncyCombo(CComboBox* combo, CString funcy);
  // Slot 55: the service's web host name.
  virtual CString GetServiceHost(CString kind);
  // Slot 56: told after a room text was sent; nothing to do.
  virtual void OnRoomChatSent(DWORD roomId, DWORD sender, DWORD receiver, int flag, DWORD time, CString text);
  // Slot 57: nothing.
  virtual void Reserved57(DWORD value);
  // Slot 58: hands the kept room calls whose room window exists to the
  // channel library; they stay kept.
  virtual void ReplayRoomCalls();
  // Slots 59-62: the user's custom emoticons.
  virtual void AddCustomEmotion(DWORD id, CString file, CString source, CString extension);
  // 0 when `path` is already stored, else the id for a new one.
  virtual DWORD FindCustomEmotion(CString path);
  virtual void DeleteCustomEmotion(DWORD id);
  virtual std::list<NuqUserExpress*> GetCustomEmotionList();
  // Slots 63-65: media favourites.
  virtual void AddMediaFavorite(DWORD id, DWORD kind, CString name, CString address);
  virtual void DeleteMediaFavorite(DWORD id);
  virtual std::list<NuqUserMedia*> GetMediaFavoriteList();
  // Slots 66-68: the media player's play list.
  virtual void AddPlayListItem(DWORD index, DWORD value, CString path);
  virtual void DeletePlayListItem(DWORD index);
  virtual std::list<NuqMediaList*> GetPlayList();
  // Slot 69: the profile viewer of `uin`, later.
  virtual void ShowContactInfoLater(DWORD uin);
  // Slot 70: the contact's message window, later (no unread messages handed
  // over, flashing left alone).
  virtual void OpenChatWindowLater(DWORD uin);
  // Slot 71: the web session key.
  virtual CString GetSessionKey();
  // Slot 72: the give-money dialog.
  virtual void ShowSendMoneyDialog(DWORD uin, CString name);
  // Slots 73-78: the own money and received balances; a subtraction larger
  // than the balance leaves 0.
  virtual ULONGLONG GetMyMoney();
  virtual void AdjustMyMoney(ULONGLONG amount, bool add);
  virtual void SetMyMoney(ULONGLONG amount);
  virtual void SetMyReceived(ULONGLONG amount);
  virtual ULONGLONG GetMyReceived();
  virtual void AdjustMyReceived(ULONGLONG amount, bool add);
  // Slot 79: a room server detection for `requester`, later.
  virtual void DetectRoomServer(DWORD roomId, int roomType, CWnd* requester);
  // Slot 80: enters an entertainment room, later.
  virtual void EnterRoomLater(DWORD roomId, int roomType);
  // Slot 81: the first loaded plug-in whose class name equals `className`
  // (same bytes), in load order; null when none does.
  virtual HostAddin* FindPluginByClass(const char* className);
  // Slots 82-83: the plug-ins' option bits 0-18 (bit 6: Enter sends).
  virtual void SetOptionFlag(BYTE bit, bool on);
  virtual bool GetOptionFlag(BYTE bit, bool* on);
  // Slot 84: the user's member web page (target 1 room, 2 change).
  virtual bool OpenUserWebPage(int target);
  // Slot 85: opens a web address (http:// or https:// only), maximised.
  virtual bool OpenURL(CString address);
  // Slot 86: asks the IM server for a web key.
  virtual void RequestWebKey(DWORD unused);
  // Slot 87: tells the call plug-in its call window is gone.
  virtual void CloseCallWindow();
  // Slot 88: the room type of the link's room record, 0 without one.
  virtual WORD GetRoomType(DWORD roomId);
  // Slot 89: hands an IM server address to the session.
  virtual void NotifyServerAddress(DWORD address);
  // Slot 90: an invitation behind the verification dialog and its rate limit.
  virtual void InviteToRoom(const char* line1, const char* line2, std::vector<DWORD> receivers, const char* text,
                            const char* prompt);
  // Slot 91: the gift name of `code`; "" past the third class or the class's
  // entries.
  virtual CString GetListItemText(int code);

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
