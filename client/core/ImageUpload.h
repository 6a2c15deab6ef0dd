// Picture upload: room pictures and avatar pictures go to a web host as a
// multipart POST on a worker thread of their own, so the UI thread never
// waits for the network. The outcome reaches a window as WM_IM_UPLOADRESULT
// with a small XML document, sent (not posted) so that the document only has
// to live during the call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "client/core/ImageUrl.h"
#include "platform/wintypes.h"

// wParam 0, lParam = const char* to the result document, valid during the
// call only: the receiver copies what it needs.
constexpr UINT WM_IM_UPLOADRESULT = 2033;

// The avatar host the upload of type 16 goes to. Tests point it at a double.
constexpr const char* kDefaultAvatarUploadHost = "127.0.0.1";
void SetAvatarUploadHost(const std::string& host);
std::string AvatarUploadHost();

// How long an upload may take to connect, and how long it may go without any
// progress, before it ends in failure. Tests shorten both.
constexpr long kUploadConnectTimeoutMs = 15000;
constexpr long kUploadStallSeconds = 60;
void SetUploadTimeouts(long connectMs, long stallSeconds);

// The main window's record of an upload it is about to start.
struct ImageUploadJob {
  uint32_t unused = 0;
  uint32_t uin = 0;
  uint32_t roomId = 0;
  uint8_t type = 0;
  std::string filePath;
};

// One upload, owned by its worker thread.
struct UploadTask {
  uint32_t roomId = 0;
  uint32_t uin = 0;
  uint32_t type = 0;
  char key[260] = {};
  char file[260] = {};
  char url[260] = {};
  HWND notifyWindow = nullptr;
};

// Checks the request and starts its worker thread. Always true: a refused
// request (no host, no such file, an unknown type) is answered with MSGCODE 1
// on the calling thread before this returns; otherwise the worker answers.
bool StartImageUpload(DWORD uin, DWORD roomId, int type, const char* host, const char* filePath, HWND notifyWindow,
                      const char* key);

// The thread function: posts the file, reads the reply, reports, frees the task.
unsigned ImageUploadWorker(UploadTask* task);

// Sends the result document to the window; nothing for types other than
// 0, 1, 2 and 16, and nothing (without harm) to a window that is gone.
void PostUploadResult(DWORD uin, DWORD roomId, int type, int msgCode, const char* imageUrl, HWND notifyWindow);

// The result document as sent with WM_IM_UPLOADRESULT.
std::string BuildUploadResult(DWORD uin, DWORD roomId, int type, int msgCode, const char* imageUrl);

// Workers still running, for waiting on them before the process ends.
int RunningImageUploads();
