// The framework's one process-wide registration of the host object, the
// default bodies of the host slots (a partial host, such as a test host or a
// tool, serves what it needs and answers the rest with nothing done) and the
// plug-in window list.
#include "include/hostadd/IMBase.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "include/hostadd/IMWindow.h"
#include "outside/hostadd/PluginWindowLock.h"

// A function-local static is built on the first call, and C++ makes that first call thread-safe,
// so a window created during static initialisation already finds a working lock.
// IMWindow::SetPlugWinId takes this same mutex, which is why it is reachable from outside this
// file.
std::mutex& hostadd_internal::PluginWindowListLock() {
  static std::mutex lock;
  return lock;
}

namespace {

// Atomic because the host may be registered on one thread and looked up on another. Null means
// that no host is registered.
std::atomic<IMBase*> g_host{nullptr};

std::mutex& WindowListLock() { return hostadd_internal::PluginWindowListLock(); }

// In listing order; the windows own themselves.
std::vector<IMWindow*>& WindowList() {
  // Holds bare pointers, so an entry must leave before its window's memory goes; IMWindow's
  // destructor sees to that. Touch the list only while holding WindowListLock().
  static std::vector<IMWindow*> list;
  return list;
}

}  // namespace

IMBase::~IMBase() = default;

// Does not walk the window list: a host that keeps this default answers null even for a window
// that is listed. A real lookup has to be written in the override, for instance over
// GetPluginWindowList().
HWND IMBase::FindPluginWindow(std::string, DWORD) { return nullptr; }
void IMBase::CloseAllPluginWindows() {}
// Returns false and leaves the output string as it was, so a caller sets its fallback value
// beforehand or checks the result. GetConfigInt and GetOptionFlag behave the same way.
bool IMBase::GetConfigString(std::string, std::string*) { return false; }
bool IMBase::GetConfigInt(std::string, int*) { return false; }
int IMBase::GetGroupImageIndex(int) { return 0; }
int IMBase::GetFaceImageIndex(int, int) { return 0; }
HICON IMBase::GetContactFaceIcon(DWORD, int, int) { return nullptr; }
HICON IMBase::GetFaceIcon(int, int) { return nullptr; }
bool IMBase::FillFaceImageList(CImageList*) { return false; }
HBITMAP IMBase::GetContactFaceBitmap(DWORD, bool, int) { return nullptr; }
CCustomFace* IMBase::FindContactItem(DWORD) { return nullptr; }
void IMBase::OpenChatWindow(DWORD) {}
void IMBase::ShowContactInfo(DWORD) {}
WORD IMBase::SendTextMessage(BYTE, DWORD, const char*) { return 0; }
// An empty literal rather than null, so the result can be read as a C string and stays valid for
// the life of the program.
const char* IMBase::GetServerAddress() { return ""; }
WORD IMBase::GetLoginInfoWord() { return 0; }
// The contact is left as the caller built it, and no result reports that nothing was filled in.
// GetMyInfo and GetMainWndRect leave their arguments alone in the same manner.
void IMBase::GetContactInfo(DWORD, IMContact*) {}
void IMBase::GetUserDir(std::string*, DWORD) {}
void IMBase::UploadImage(DWORD, CString, int) {}
void IMBase::OnUploadImageResult(DWORD, int, CString, int) {}
HWND IMBase::GetMainWnd() { return nullptr; }
void IMBase::ShowMainWindow() {}
CString IMBase::GetMainWndHandleText() { return CString(); }
void IMBase::HideMainWindow() {}
void IMBase::RegisterMessageHandler(WORD, HostAddin*) {}
void IMBase::AddPluginMenuItem(const char*, HostAddin*, BYTE, CBitmap*, COLORREF) {}
void IMBase::GetMainWndRect(RECT*) {}
int IMBase::GetGroupCount() { return 0; }
void IMBase::GetGroupName(int, CString*) {}
int IMBase::GetCurrentGroup() { return 0; }
int IMBase::GetGroupContactCount(int) { return 0; }
// None of the outputs is written. A loop bounded by GetGroupCount() and GetGroupContactCount()
// does not get here on a default host, as both answer 0.
void IMBase::GetGroupContact(int, int, DWORD*, DWORD*, CString*, bool*) {}
void IMBase::GetMyInfo(IMContact*) {}
void IMBase::UpdateMyInfo(IMContact*) {}
bool IMBase::IsLoggedIn() { return false; }
bool IMBase::IsContactOnline(DWORD) { return false; }
void IMBase::AddFriend(DWORD, int) {}
void IMBase::ShowPhotoDialog(void*) {}
void IMBase::ExitRoom(DWORD) {}
void IMBase::CloseRoom(DWORD) {}
void IMBase::AddFavoriteRoom(DWORD, int, CString) {}
void IMBase::SendLongTextMessage(const char*, const char*, int, std::vector<DWORD>*, const char*) {}
void IMBase::SendLongTextMessage2(HostAddin*, int, const NuqMsg*, std::vector<DWORD>*) {}
void IMBase::SendLongTextMessage3(HostAddin*, int, std::vector<DWORD>*, const char*) {}
ParterInfo* IMBase::GetPartnerInfo() { return nullptr; }
int IMBase::GetAppSizeValue() { return 0; }
CDC* IMBase::GetAppDC() { return nullptr; }
CImageList* IMBase::GetEmotionImageList() { return nullptr; }
CImageList* IMBase::GetGiftImageList(int) { return nullptr; }
CImageList* IMBase::GetSmallLogoImageList() { return nullptr; }
CImageList* IMBase::GetLargeLogoImageList() { return nullptr; }
void IMBase::FillListCombo(CComboBox*, CString) {}
void IMBase::FillCityCombo(CComboBox*, CString) {}
void IMBase::FillSubFuncyCombo(CComboBox*, CString) {}
CString IMBase::GetServiceHost(CString) { return CString(); }
void IMBase::OnRoomChatSent(DWORD, DWORD, DWORD, int, DWORD, CString) {}
void IMBase::Reserved57(DWORD) {}
void IMBase::ReplayRoomCalls() {}
void IMBase::AddCustomEmotion(DWORD, CString, CString, CString) {}
DWORD IMBase::FindCustomEmotion(CString) { return 0; }
void IMBase::DeleteCustomEmotion(DWORD) {}
std::list<NuqUserExpress*> IMBase::GetCustomEmotionList() { return {}; }
void IMBase::AddMediaFavorite(DWORD, DWORD, CString, CString) {}
void IMBase::DeleteMediaFavorite(DWORD) {}
std::list<NuqUserMedia*> IMBase::GetMediaFavoriteList() { return {}; }
void IMBase::AddPlayListItem(DWORD, DWORD, CString) {}
void IMBase::DeletePlayListItem(DWORD) {}
std::list<NuqMediaList*> IMBase::GetPlayList() { return {}; }
void IMBase::ShowContactInfoLater(DWORD) {}
void IMBase::OpenChatWindowLater(DWORD) {}
CString IMBase::GetSessionKey() { return CString(); }
void IMBase::ShowSendMoneyDialog(DWORD, CString) {}
ULONGLONG IMBase::GetMyMoney() { return 0; }
void IMBase::AdjustMyMoney(ULONGLONG, bool) {}
void IMBase::SetMyMoney(ULONGLONG) {}
void IMBase::SetMyReceived(ULONGLONG) {}
ULONGLONG IMBase::GetMyReceived() { return 0; }
void IMBase::AdjustMyReceived(ULONGLONG, bool) {}
void IMBase::DetectRoomServer(DWORD, int, CWnd*) {}
void IMBase::EnterRoomLater(DWORD, int) {}
HostAddin* IMBase::FindPluginByClass(const char*) { return nullptr; }
void IMBase::SetOptionFlag(BYTE, bool) {}
bool IMBase::GetOptionFlag(BYTE, bool*) { return false; }
bool IMBase::OpenUserWebPage(int) { return false; }
bool IMBase::OpenURL(CString) { return false; }
void IMBase::RequestWebKey(DWORD) {}
void IMBase::CloseCallWindow() {}
WORD IMBase::GetRoomType(DWORD) { return 0; }
void IMBase::NotifyServerAddress(DWORD) {}
void IMBase::InviteToRoom(const char*, const char*, std::vector<DWORD>, const char*, const char*) {}
CString IMBase::GetListItemText(int) { return CString(); }

// The acquire load pairs with the release store in SetIMInstance: a thread that sees the pointer
// also sees what the registering thread wrote to the host before it. Callers must expect null, and
// the pointer does not keep the host alive.
IMBase* IMBase::GetIMInstance() { return g_host.load(std::memory_order_acquire); }

// Replaces any earlier registration without deleting it, and null withdraws the host. The caller
// keeps ownership, so it must withdraw the host before destroying it.
void IMBase::SetIMInstance(IMBase* host) { g_host.store(host, std::memory_order_release); }

// Returns copies made under the lock, so the caller can go through them without holding it. The
// result is a snapshot: a window may close right after, leaving its handle in the copy.
std::vector<PluginWindowEntry> IMBase::GetPluginWindowList() {
  std::lock_guard<std::mutex> hold(WindowListLock());
  std::vector<PluginWindowEntry> out;
  out.reserve(WindowList().size());
  // Each pointer stays valid during the loop, because a window being destroyed has to wait for
  // this lock in UnlistPluginWindow before its members go.
  for (const IMWindow* w : WindowList()) out.push_back({w->m_name, w->m_id, w->m_hwnd});
  return out;
}

// Listing a window twice keeps its first place and adds no second entry. With A and B listed,
// listing A again leaves A, B. The duplicate check and the insertion share one lock, so two
// threads cannot both find the window absent.
void IMBase::ListPluginWindow(IMWindow* window) {
  std::lock_guard<std::mutex> hold(WindowListLock());
  auto& list = WindowList();
  if (std::find(list.begin(), list.end(), window) == list.end()) list.push_back(window);
}

// Removes by address and keeps the order of the rest; a window that is not listed changes nothing.
// IMWindow's destructor relies on this, since it calls here whether or not the window was ever
// listed or has already left.
void IMBase::UnlistPluginWindow(IMWindow* window) {
  std::lock_guard<std::mutex> hold(WindowListLock());
  auto& list = WindowList();
  list.erase(std::remove(list.begin(), list.end(), window), list.end());
}
