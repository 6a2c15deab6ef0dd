/*
 * Shows chat HTML in a browser view and offers menus for copying text and for saving its pictures
 * or adding them as custom emoticons. Text from SetHtml is written into the page once the view has
 * reported a complete document. A right click on a picture stores its address in m_pictureSource,
 * and the save and add commands work from that member. Local pictures are copied as files; web
 * pictures go through DownloadFile, where libcurl feeds a Transfer that checks the answer, buffers
 * the body and keeps the reason for a failure.
 */
#include "client/chatui/controls/HTMLCtrl.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <mutex>
#include <random>
#include <system_error>

#include "client/chatui/controls/HtmlText.h"
#include "client/core/Records.h"
#include "include/hostadd/IMBase.h"
#include "platform/core/Tick.h"
#include "platform/sys/Path.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WinApp.h"

namespace {

constexpr UINT kProgressSetPos = 0x0402;  // PBM_SETPOS
// The body is written to the file, and progress is reported, in steps of this many bytes.
constexpr size_t kBlock = 16384;

// Texts of the control.
const char kHint[] = "点击右键添加表情或图片收藏";
const char kTip[] = "提示";
const char kNote[] = "注意";
const char kSaved[] = "图片保存完成!";
const char kNotSaved[] = "图片保存不成功!";
const char kNotDownloaded[] = "下载图片不成功!";
const char kTooMany[] = "表情个数超过最大限定";
const char kAlreadyAdded[] = "已经添加过此表情!";
const char kAddFailed[] = "添加表情失败!";
const char kAddNotDone[] = "添加表情不成功!";
const char kTooLarge[] = "所要添加的表情文件太大,添加不成功!";
const char kAdded[] = "添加表情完成!";

// Runs from every control's constructor, and call_once keeps the templates from being registered
// again. The items sit inside one nameless popup because the Show* methods fetch them with
// GetSubMenu(0).
void RegisterMenus() {
  static std::once_flag once;
  std::call_once(once, [] {
    plat::ui::RegisterMenuTemplate(nullptr, IDR_HTML_MENU,
                                   {{0, "",
                                     MF_POPUP,
                                     {{ID_HTML_SELECTALL, "全选", 0, {}},
                                      {ID_HTML_COPY, "复制", 0, {}},
                                      {ID_HTML_SAVEPICTURE, "图片另存为", 0, {}},
                                      {ID_HTML_ADDEMOTION, "添加为自定义表情", 0, {}}}}});
    plat::ui::RegisterMenuTemplate(nullptr, IDR_HTML_HINT_MENU, {{0, "", MF_POPUP, {{ID_HTML_HINT, kHint, 0, {}}}}});
  });
}

// Changes ASCII letters only, byte by byte. The second byte of a GBK character can also fall
// between A and Z, so the result serves for searching, while paths and addresses are taken from
// the unchanged string.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// `word` found in `s` at a position above 0.
bool ContainsAfterStart(const std::string& s, const char* word) {
  const size_t at = s.find(word);
  return at != std::string::npos && at > 0;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A path as the system writes it (a local picture's address without its
// "file:///" is taken from the root) (GBK, either separator) on this machine.
bool ToNative(const std::string& winPath, std::filesystem::path& out) {
  std::string native;
  if (!plat::NativePath(winPath, native)) return false;
  out = std::filesystem::path(native);
  return true;
}

// Decides both what DownloadFile accepts and, together with mailto:, what a click hands to the
// system. The scheme may be in either case.
bool IsWebAddress(const std::string& url) {
  const std::string lower = Lower(url);
  return StartsWith(lower, "http://") || StartsWith(lower, "https://");
}

size_t WriteBlock(char* data, size_t size, size_t count, void* user);

// One transfer of DownloadFile, fed by libcurl's callbacks.
struct Transfer {
  // Null when no progress is to be shown, as for both picture commands.
  CWnd* dialog = nullptr;
  UINT textId = 0;
  UINT progressId = 0;
  std::string localPath;
  CURL* easy = nullptr;
  // Stays null until Begin opens it, so it also tells whether the answer's head has been dealt
  // with.
  FILE* file = nullptr;
  // Stays -1 while no callback has decided; DownloadFile takes a value of 0 or more as the final
  // result.
  int verdict = -1;  // a result decided inside a callback
  curl_off_t length = -1;
  // Counts bytes handed to the file; those still in `pending` are not included.
  curl_off_t done = 0;
  curl_off_t limit = 0;  // 0: none
  DWORD startTick = 0;
  std::string pending;  // bytes not yet written, up to a block

  // The answer's head is in: its status and length decide whether the body
  // goes to the file.
  bool Begin() {
    // Called at the first body bytes, or after the transfer if there were none, when libcurl
    // already knows the final status. An error page is refused here, before a local file is
    // created.
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
      verdict = HTML_DOWNLOAD_OPEN_FAILED;
      return false;
    }
    std::filesystem::path path;
    if (!ToNative(localPath, path) || !(file = std::fopen(path.c_str(), "wb"))) {
      verdict = HTML_DOWNLOAD_NO_FILE;
      return false;
    }
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length < 0) {
      verdict = HTML_DOWNLOAD_NO_FILE;
      return false;
    }
    // An announced length over the limit ends the transfer before a byte of the body is stored.
    // WriteBlock checks again with the bytes that really arrive.
    if (limit > 0 && length > limit) {
      verdict = HTML_DOWNLOAD_TOO_LARGE;
      return false;
    }
    // The speed is measured from here, so connecting and redirects do not count.
    startTick = GetTickCount();
    return true;
  }

  // Requires an open file unless `pending` is empty. `pending` is cleared only after a full write;
  // a short write sets the verdict and the transfer ends.
  bool Flush() {
    if (pending.empty()) return true;
    if (std::fwrite(pending.data(), 1, pending.size(), file) != pending.size()) {
      verdict = HTML_DOWNLOAD_READ_FAILED;
      return false;
    }
    done += static_cast<curl_off_t>(pending.size());
    pending.clear();
    Report();
    return true;
  }

  void Report() {
    if (!dialog || !dialog->GetSafeHwnd()) return;
    // The length test also prevents a division by zero. With 16384 of 65536 bytes written the bar
    // is set to 25.
    if (length > 0) dialog->SendDlgItemMessage(progressId, kProgressSetPos, static_cast<WPARAM>(done * 100 / length));
    // Unsigned subtraction stays right when the tick counter wraps. Waiting for more than 10 ms
    // keeps the division below away from zero: 524288 bytes in 2000 ms show as 256.0 KB/s.
    const DWORD elapsed = GetTickCount() - startTick;
    if (elapsed > 10) {
      CString text;
      text.Format("字节：  %d KB / %d KB \n下载速度：  %1.1f KB/s", static_cast<int>(done / 1024),
                  static_cast<int>(length / 1024), static_cast<double>(done) / (elapsed / 1000.0) / 1024.0);
      dialog->SetDlgItemText(textId, text);
      dialog->UpdateWindow();
    }
  }
};

// libcurl's write callback. Returning anything other than the number of bytes offered makes
// libcurl abort, so each failure returns 0 after a verdict has been set.
size_t WriteBlock(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!t->file && !t->Begin()) return 0;
  // Counts written, buffered and new bytes together. With a limit of 20000, 16384 written, 3000
  // pending and 1000 new bytes make 20384, and the transfer stops before they are buffered.
  if (t->limit > 0 && t->done + static_cast<curl_off_t>(t->pending.size() + n) > t->limit) {
    t->verdict = HTML_DOWNLOAD_TOO_LARGE;
    return 0;
  }
  size_t used = 0;
  while (used < n) {
    // Fills the buffer exactly to one block. With 16000 bytes pending and 1000 new ones, 384
    // complete the block, it is flushed, and the other 616 start the next. A full buffer is
    // flushed at once, so `take` is never 0 here.
    const size_t take = std::min(n - used, kBlock - t->pending.size());
    t->pending.append(data + used, take);
    used += take;
    if (t->pending.size() == kBlock && !t->Flush()) return 0;
  }
  return n;
}

// libcurl's global setup has to come before the first easy handle; call_once lets several threads
// reach this point together.
void CurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// ---------------------------------------------------------------- internet

BOOL ChatInternetGetConnectedState(DWORD* flags) {
  // Reports a LAN connection without asking the system; `flags` may be null.
  if (flags) *flags = INTERNET_CONNECTION_LAN;
  return TRUE;
}

HCHATINTERNET ChatInternetOpen(const char* agent, DWORD accessType) {
  // A missing or empty agent name gives no session. Otherwise the caller owns the result and
  // returns it through ChatInternetClose, which also accepts null.
  if (!agent || !*agent) return nullptr;
  return new ChatInternetSession{agent, accessType};
}

void ChatInternetClose(HCHATINTERNET session) { delete session; }

// ---------------------------------------------------------------- free texts

void UrlDecodeInPlace(char* text) {
  // Decoding in place works because three characters become one and nothing grows, so the write
  // position never passes the read position. A percent sign with fewer than two characters after
  // it is kept as it is.
  if (!text) return;
  // Maps a hex digit to its value: '7' gives 7, and both 'c' and 'C' give 67 - 55 = 12, since the
  // mask drops the case bit. "%4a" therefore becomes the byte 0x4A.
  auto value = [](unsigned char c) { return c < 'A' ? c - '0' : (c & 0xDF) - 55; };
  char* out = text;
  for (const char* in = text; *in; ++in) {
    if (*in == '%' && in[1] && in[2]) {
      *out++ = static_cast<char>((value(static_cast<unsigned char>(in[1])) << 4) + value(static_cast<unsigned char>(in[2])));
      in += 2;
    } else if (*in == '+') {
      *out++ = ' ';
    } else {
      *out++ = *in;
    }
  }
  *out = '\0';
}

CString ColorToHtmlHex(COLORREF color) { return CString(HtmlColorHex(color)); }

namespace Sallivo {

CHTMLCtrl::CHTMLCtrl() {
  // The templates must exist before a click loads one of the menus by its id.
  RegisterMenus();
  // The page is the owner's text and peers' words: nothing in it runs.
  SetScriptsEnabled(FALSE);
  // These ids are the ones used in the menu template, so a chosen item arrives at its handler
  // here.
  OnCommand(ID_HTML_SELECTALL, &CHTMLCtrl::OnSelectAll);
  OnCommand(ID_HTML_COPY, &CHTMLCtrl::OnCopy);
  OnCommand(ID_HTML_SAVEPICTURE, &CHTMLCtrl::OnSavePicture);
  OnCommand(ID_HTML_ADDEMOTION, &CHTMLCtrl::OnAddCustomEmotion);
}

CHTMLCtrl::~CHTMLCtrl() = default;

// Puts the control in the place of a dialog's static placeholder, with the same id, style and
// rectangle. Returns FALSE without touching the dialog when the parent or the placeholder is
// missing.
BOOL CHTMLCtrl::CreateFromStatic(UINT nID, CWnd* pParent) {
  if (!pParent) return FALSE;
  CWnd* placeholder = pParent->GetDlgItem(static_cast<int>(nID));
  if (!placeholder) return FALSE;
  // Style and rectangle have to be read before the placeholder is destroyed. GetWindowRect gives
  // screen coordinates, while a child window is created in its parent's client coordinates.
  const DWORD style = placeholder->GetStyle();
  CRect rect;
  placeholder->GetWindowRect(&rect);
  pParent->ScreenToClient(&rect);
  placeholder->DestroyWindow();
  const BOOL created = Create(nullptr, nullptr, style, rect, pParent, nID);
  m_pParent = pParent;
  LoadResourcePage();
  return created;
}

BOOL CHTMLCtrl::SetHtml(const CString& html) {
  // Each call replaces the stored text, so the latest one counts.
  m_pendingHtml = html;
  if (m_bReady) return WriteHtml();
  return TRUE;
}

BOOL CHTMLCtrl::WriteHtml() {
  CHtmlDocument* doc = GetHtmlDocument();
  if (!doc) return FALSE;
  // Close ends the document that Write opened; without it the page would keep waiting for more
  // text.
  doc->Write(m_pendingHtml);
  doc->Close();
  return FALSE;
}

void CHTMLCtrl::OnDocumentComplete(LPCTSTR lpszURL) {
  CMoreHtmlView::OnDocumentComplete(lpszURL);
  // From here on SetHtml writes straight into the page and OnSize passes size changes on to
  // OnResized.
  m_bReady = 1;
}

void CHTMLCtrl::OnBeforeNavigate2(LPCTSTR lpszURL, BOOL* pbCancel) {
  // A null address is treated as an empty one, which is cancelled like every address but the
  // control's own page.
  const std::string url = lpszURL ? lpszURL : "";
  // The control's own empty page is the only place it goes.
  if (!m_resourceUrl.IsEmpty() && url == std::string(m_resourceUrl)) return;
  *pbCancel = TRUE;
  const std::string lower = Lower(url);
  // Web and mail addresses open in the system's own program. Other schemes, such as file:, are
  // cancelled and nothing is opened.
  if (IsWebAddress(url) || StartsWith(lower, "mailto:"))
    ShellExecute(GetSafeHwnd(), "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CHTMLCtrl::OnDestroy() {
  m_pDocument = nullptr;
  CMoreHtmlView::OnDestroy();
}

void CHTMLCtrl::OnSize(UINT nType, int cx, int cy) {
  CMoreHtmlView::OnSize(nType, cx, cy);
  if (m_bReady) OnResized();
}

CString CHTMLCtrl::ColorToHtml(COLORREF color) { return CString(HtmlColorHex(color)); }

CString CHTMLCtrl::MakeUrlLinks(const CString& text, const CString& prefix) {
  return CString(HtmlUrlLinks(std::string(text), std::string(prefix)));
}

CString CHTMLCtrl::MakeMailLinks(const CString& text) { return CString(HtmlMailLinks(std::string(text))); }

const char* CHTMLCtrl::MakeGuidString() {
  // One buffer serves all callers, and the next call overwrites it, so copy the text before asking
  // for another GUID.
  static char buffer[64];
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  unsigned char b[16];
  try {
    std::random_device device;
    for (unsigned char& c : b) c = static_cast<unsigned char>(device());
  } catch (const std::exception&) {
    return buffer;  // no new GUID: the last one stays
  }
  // Sets the version (4, random) and variant bits of a random GUID. For example, 0xA7 in byte 6
  // becomes 0x47, and 0xF3 in byte 8 becomes 0xB3.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  const unsigned long data1 = (static_cast<unsigned long>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
  std::snprintf(buffer, sizeof buffer, "{%08lX-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1,
                (b[4] << 8) | b[5], (b[6] << 8) | b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return buffer;
}

// Fetches one web address into a local file and returns an HTML_DOWNLOAD_ code. Blocks the calling
// thread until the transfer ends. `maxBytes` 0 means no limit, and a null `pDialog` means no
// progress display.
int CHTMLCtrl::DownloadFile(HCHATINTERNET session, LPCTSTR url, LPCTSTR localPath, CWnd* pDialog, UINT textId,
                            UINT progressId, unsigned long long maxBytes) {
  if (!session || !url || !localPath || !IsWebAddress(url)) return HTML_DOWNLOAD_OPEN_FAILED;
  CurlOnce();
  CURL* easy = curl_easy_init();
  if (!easy) return HTML_DOWNLOAD_OPEN_FAILED;
  Transfer t;
  t.dialog = pDialog;
  t.textId = textId;
  t.progressId = progressId;
  t.localPath = localPath;
  t.easy = easy;
  t.limit = static_cast<curl_off_t>(maxBytes);
  // The list must outlive the transfer, since libcurl keeps the pointer; it is freed after
  // curl_easy_perform has returned.
  curl_slist* headers = curl_slist_append(nullptr, "Accept: */*");
  headers = curl_slist_append(headers, "Pragma: no-cache");
  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  curl_easy_setopt(easy, CURLOPT_URL, url);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, session->agent.c_str());
  // Holds both the first address and any redirect to the web schemes. IsWebAddress sees only the
  // first address, so a redirect to another scheme has to be stopped here.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  // Keeps libcurl from using signals for its timeouts, which would affect the whole process when
  // several threads run.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
  // A host that falls silent ends the transfer rather than the window.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Together with the limit above: less than 1 byte per second for 60 seconds ends the transfer.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBlock);
  // `t` lives on this stack frame, which is enough because curl_easy_perform makes its callbacks
  // before it returns.
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  const CURLcode code = curl_easy_perform(easy);
  int result = HTML_DOWNLOAD_DONE;
  // A verdict comes first: after a callback stops the transfer, `code` reports just a write error
  // and not the reason.
  if (t.verdict >= 0) {
    result = t.verdict;
  } else if (code == CURLE_OK) {
    // An empty body never reached the writer.
    if (!t.file && !t.Begin()) result = t.verdict;
    else if (!t.Flush()) result = t.verdict;
  } else if (!t.file) {
    result = HTML_DOWNLOAD_OPEN_FAILED;
  } else {
    // Broken off, or ended before the length the host announced.
    result = HTML_DOWNLOAD_READ_FAILED;
  }
  if (t.file) {
    // The C library buffers writes too, so a full disk may show up only at this flush.
    if (result == HTML_DOWNLOAD_DONE && std::fflush(t.file) != 0) result = HTML_DOWNLOAD_READ_FAILED;
    // Closed before the removal below, because some systems refuse to delete an open file.
    std::fclose(t.file);
    std::filesystem::path partial;
    std::error_code ec;
    if (result == HTML_DOWNLOAD_TOO_LARGE && ToNative(t.localPath, partial)) std::filesystem::remove(partial, ec);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  return result;
}

// ---------------------------------------------------------------- mouse

bool CHTMLCtrl::PictureAt(MSG* pMsg, CHtmlElement& element, CString& outerHtml) {
  CHtmlDocument* doc = GetHtmlDocument();
  if (!doc) return false;
  // The message carries screen coordinates, but ElementFromPoint is asked in client coordinates.
  CPoint pt(pMsg->pt);
  ScreenToClient(&pt);
  element = doc->ElementFromPoint(pt.x, pt.y);
  if (!element || element.GetTagName() != CString("IMG")) return false;
  element.SetStyle("border-width", "thin");
  element.SetStyle("border-style", "groove");
  // The engine writes its own outer HTML; the picture's address is what
  // counts, in the form the menu reads it from.
  outerHtml = "<IMG src=\"" + element.GetAttribute("src") + "\">";
  return true;
}

BOOL CHTMLCtrl::PreTranslateMessage(MSG* pMsg) {
  switch (pMsg->message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      CHtmlElement element;
      CString outer;
      if (PictureAt(pMsg, element, outer)) {
        // The menu call returns once the menu is closed, so the border marks the picture for as
        // long as the hint is open. The click then still goes on to the base class.
        ShowPictureHint();
        element.SetStyle("border-style", "none");
      }
      break;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: {
      CHtmlElement element;
      CString outer;
      if (PictureAt(pMsg, element, outer)) {
        ShowPictureMenu(outer);
        element.SetStyle("border-style", "none");
      } else {
        ShowTextMenu();
      }
      // Right clicks end here and do not reach the base class, so no other context menu opens on
      // top of these.
      return TRUE;
    }
    default:
      break;
  }
  return CMoreHtmlView::PreTranslateMessage(pMsg);
}

// Stores the picture's address for the commands, then opens the full menu. The address is emptied
// first, so a failed parse cannot leave the previous picture's address behind.
void CHTMLCtrl::ShowPictureMenu(const CString& outerHtml) {
  m_pictureSource.Empty();
  const std::string html(outerHtml);
  const size_t open = html.find("src=\"");
  const size_t close = html.find("\">");
  // The address lies between the opening src=" (5 characters) and the closing quote. In <IMG
  // src="a.gif"> `open` is 5 and `close` is 15, so 5 characters from position 10 give a.gif. An
  // empty address leaves the member empty.
  if (open != std::string::npos && open >= 1 && close != std::string::npos && close >= 1 && close > open + 5)
    m_pictureSource = html.substr(open + 5, close - open - 5);
  CMenu menu;
  if (!menu.LoadMenu(IDR_HTML_MENU)) return;
  CPoint pt;
  GetCursorPos(&pt);
  if (CMenu* popup = menu.GetSubMenu(0)) popup->TrackPopupMenu(TPM_RIGHTBUTTON, pt.x, pt.y, this);
}

void CHTMLCtrl::ShowTextMenu() {
  CMenu menu;
  if (!menu.LoadMenu(IDR_HTML_MENU)) return;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  // Away from a picture the two picture commands have nothing to work on. They are removed by
  // command id, so their place in the template does not matter.
  popup->RemoveMenu(ID_HTML_SAVEPICTURE, MF_BYCOMMAND);
  popup->RemoveMenu(ID_HTML_ADDEMOTION, MF_BYCOMMAND);
  CPoint pt;
  GetCursorPos(&pt);
  popup->TrackPopupMenu(TPM_RIGHTBUTTON, pt.x, pt.y, this);
}

void CHTMLCtrl::ShowPictureHint() {
  CMenu menu;
  if (!menu.LoadMenu(IDR_HTML_HINT_MENU)) return;
  CPoint pt;
  GetCursorPos(&pt);
  if (CMenu* popup = menu.GetSubMenu(0)) popup->TrackPopupMenu(TPM_LEFTALIGN, pt.x, pt.y, this);
}

// ---------------------------------------------------------------- commands

void CHTMLCtrl::OnSelectAll() {
  if (CHtmlDocument* doc = GetHtmlDocument()) doc->ExecCommand("Selectall", FALSE, nullptr);
}

void CHTMLCtrl::OnCopy() {
  if (CHtmlDocument* doc = GetHtmlDocument()) doc->ExecCommand("Copy", FALSE, nullptr);
}

void CHTMLCtrl::PictureMessage(const char* text, const char* caption) { MessageBox(text, caption, MB_OK); }

// Saves the clicked picture under a name the user picks: a file copy for a local picture, a
// download for a web one. Cancelling the dialog ends the command without a message.
void CHTMLCtrl::OnSavePicture() {
  std::string source(m_pictureSource);
  bool local = false;
  if (StartsWith(source, "file:///")) {
    source.erase(0, 8);
    local = true;
  }
  const char* ext = "gif";
  const char* filter = "Image File (*.gif)|*.gif||";
  // Any address without .jpg in it is offered as a gif.
  if (ContainsAfterStart(Lower(source), ".jpg")) {
    ext = "jpg";
    filter = "Image File (*.jpg)|*.jpg||";
  }
  CString name;
  // The GUID only proposes a name that is unlikely to exist yet; the user may change it.
  name.Format("%s.%s", MakeGuidString(), ext);
  CFileDialog dialog(FALSE, ext, name, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, filter, nullptr);
  if (dialog.DoModal() != IDOK) return;
  const std::string target(dialog.GetPathName());
  if (local) {
    std::filesystem::path from, to;
    std::error_code ec;
    // The steps run from left to right and stop at the first failure, so nothing is copied unless
    // both paths could be converted.
    const bool copied = ToNative("/" + source, from) && ToNative(target, to) &&
                        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    PictureMessage(copied ? kSaved : kNotSaved, kTip);
    return;
  }
  DWORD flags = 0;
  ChatInternetGetConnectedState(&flags);
  if (flags & INTERNET_CONNECTION_MODEM_BUSY) {
    PictureMessage(kNotDownloaded, kTip);
    return;
  }
  CString agent;
  agent.Format("Agent%ld", static_cast<long>(GetTickCount()));
  HCHATINTERNET session = ChatInternetOpen(
      agent, (flags & INTERNET_CONNECTION_PROXY) ? INTERNET_OPEN_TYPE_PRECONFIG : INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY);
  if (!session) {
    PictureMessage(kNotSaved, kTip);
    return;
  }
  const int result = DownloadFile(session, m_pictureSource, target.c_str(), nullptr, 0, 0);
  ChatInternetClose(session);
  PictureMessage(result == HTML_DOWNLOAD_DONE ? kSaved : kNotSaved, kTip);
}

// Adds the clicked picture to the user's custom emoticons. It checks the count limit, then whether
// the picture is already known, then the file type; after that it brings the file into the user's
// folder and registers it with the host last.
void CHTMLCtrl::OnAddCustomEmotion() {
  IMBase* host = IMBase::GetIMInstance();
  if (!host) return;
  {
    // The records in the list belong to the caller, so they are deleted here before any return;
    // only their number is needed.
    std::list<NuqUserExpress*> list = host->GetCustomEmotionList();
    const size_t count = list.size();
    for (NuqUserExpress* record : list) delete record;
    if (count >= CUSTOM_EMOTION_MAX_COUNT) {
      CWinApp* app = AfxGetApp();
      PictureMessage(kTooMany, app ? static_cast<const char*>(app->m_pszAppName) : "");
      return;
    }
  }
  const std::string lower = Lower(std::string(m_pictureSource));
  // Pictures that already lie in a UserFace folder or among the face/emotion files are refused.
  // The search uses the lowercased address with both separators, so it also matches files stored
  // by this method.
  if (m_pictureSource.IsEmpty() || ContainsAfterStart(lower, "userface/") || ContainsAfterStart(lower, "userface\\") ||
      ContainsAfterStart(lower, "face\\emotion\\emotion") || ContainsAfterStart(lower, "face/emotion/emotion")) {
    PictureMessage(kAlreadyAdded, kNote);
    return;
  }
  // 0 is taken to mean that the picture is already there; any other value becomes the new
  // emoticon's number and file name.
  const DWORD number = host->FindCustomEmotion(m_pictureSource);
  if (number == 0) {
    PictureMessage(kAlreadyAdded, kNote);
    return;
  }
  std::string root;
  host->GetConfigString("ROOTDIR", &root);
  IMContact me;
  host->GetMyInfo(&me);
  CString folder;
  // With root C:\app and user number 12345 this is C:\app\12345\UserFace\, so each account has its
  // own folder.
  folder.Format("%s\\%lu\\UserFace\\", root.c_str(), static_cast<unsigned long>(me.number));
  std::string source(m_pictureSource);
  bool local = false;
  if (StartsWith(source, "file:///")) {
    source.erase(0, 8);
    local = true;
  }
  const std::string lowerSource = Lower(source);
  const char* ext = nullptr;
  // The type is judged by the address alone. Both .jpg and .jpeg are stored as jpg, and an address
  // with none of these endings is refused.
  if (ContainsAfterStart(lowerSource, ".jpg") || ContainsAfterStart(lowerSource, ".jpeg")) ext = "jpg";
  else if (ContainsAfterStart(lowerSource, ".gif")) ext = "gif";
  else if (ContainsAfterStart(lowerSource, ".bmp")) ext = "bmp";
  if (!ext) {
    PictureMessage(kAddFailed, kNote);
    return;
  }
  CString target;
  target.Format("%s%lu.%s", static_cast<const char*>(folder), static_cast<unsigned long>(number), ext);
  // The folder has to exist before the copy or the download, neither of which creates it.
  plat::CreateDirectories(std::string(folder));
  std::filesystem::path targetPath;
  const bool targetOk = ToNative(std::string(target), targetPath);
  std::error_code ec;
  if (local) {
    // The decoder writes into its argument, so it gets a writable, null-terminated copy of the
    // address.
    std::vector<char> buffer(source.begin(), source.end());
    buffer.push_back('\0');
    UrlDecodeInPlace(buffer.data());
    source = buffer.data();
    std::filesystem::path from;
    if (!ToNative("/" + source, from) || !std::filesystem::is_regular_file(from, ec)) {
      PictureMessage(kAddFailed, kNote);
      return;
    }
    // Checked before the copy, so a local file that is too large never reaches the user's folder.
    if (std::filesystem::file_size(from, ec) > CUSTOM_EMOTION_MAX_BYTES) {
      PictureMessage(kTooLarge, kNote);
      return;
    }
    if (!targetOk || !std::filesystem::copy_file(from, targetPath, std::filesystem::copy_options::overwrite_existing, ec)) {
      PictureMessage(kAddFailed, kNote);
      return;
    }
    // Registered only after the copy succeeded, so the host is not told of a file that was not
    // stored. The decoded local path is passed as the source.
    host->AddCustomEmotion(number, target, CString(source), ext);
    PictureMessage(kAdded, kNote);
    return;
  }
  DWORD flags = 0;
  ChatInternetGetConnectedState(&flags);
  if (flags & INTERNET_CONNECTION_MODEM_BUSY) {
    PictureMessage(kAddFailed, kNote);
    return;
  }
  CString agent;
  agent.Format("Agent%ld", static_cast<long>(GetTickCount()));
  HCHATINTERNET session = ChatInternetOpen(
      agent, (flags & INTERNET_CONNECTION_PROXY) ? INTERNET_OPEN_TYPE_PRECONFIG : INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY);
  if (!session) {
    PictureMessage(kAddNotDone, kNote);
    return;
  }
  const int result = DownloadFile(session, m_pictureSource, target, nullptr, 0, 0);
  ChatInternetClose(session);
  if (result != HTML_DOWNLOAD_DONE) {
    PictureMessage(kAddNotDone, kNote);
    return;
  }
  const auto size = targetOk ? std::filesystem::file_size(targetPath, ec) : 0;
  if (!ec && size > CUSTOM_EMOTION_MAX_BYTES) {
    PictureMessage(kTooLarge, kNote);
    return;
  }
  // Here the source is the picture's web address, unlike the local branch, which passes a path.
  host->AddCustomEmotion(number, target, m_pictureSource, ext);
  PictureMessage(kAdded, kNote);
}

}  // namespace Sallivo
