/*
 * Keeps a chat room's log as an HTML page inside a browser view. Callers hand ChatLogItem objects
 * to PostChatLogLine; OnAddLine turns them into fragments of markup, and StoreLine records a
 * fragment and appends it to the page's OUR_CHAT element. The retained text, the overflow text,
 * the line count and the picture index must change together, because the page is written again
 * from them when it finishes loading and when the log reaches twice its keep limit. Clicked links
 * are cancelled in the view and go to the shell or, as a posted action, to the owner window. The
 * context menu works on the picture last right-clicked, saving it or adding it as a custom
 * emoticon.
 */
#include "plugins/chatroom/HTMLCtrl.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "client/chatui/controls/ChatInternet.h"
#include "client/chatui/controls/HTMLCtrl.h"
#include "client/core/Records.h"
#include "include/hostadd/IMBase.h"
#include "platform/core/Tick.h"
#include "platform/sys/Path.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Shell.h"
#include "plugins/chatroom/ChatLineFormatter.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"

#ifndef E_FAIL
// Stands in where the platform headers leave it out; OnAddLine returns it for a message that
// carries no item.
#define E_FAIL static_cast<HRESULT>(0x80004005u)
#endif

namespace IMPTPChat {

namespace {

// Lines posted to a log and not yet taken by it, with the log they went to.
std::mutex g_postedLinesLock;
// An entry means the item is still owned by the message queue. Whoever removes the entry takes
// over the duty to free the item, so access goes through g_postedLinesLock.
std::map<ChatLogItem*, HWND> g_postedLines;

// Takes a line off the posted list; true when it was there.
bool TakePostedLine(ChatLogItem* item) {
  std::lock_guard<std::mutex> hold(g_postedLinesLock);
  // The erase count is 0 or 1, so of two callers racing for one item just one gets true.
  return g_postedLines.erase(item) != 0;
}

// Frees the lines posted to a log that is going and will never take them.
void FreeLinesPostedTo(HWND log) {
  // The items are gathered under the lock and deleted after it is released, so no item destructor
  // runs while the mutex is held.
  std::vector<ChatLogItem*> lost;
  {
    std::lock_guard<std::mutex> hold(g_postedLinesLock);
    for (auto it = g_postedLines.begin(); it != g_postedLines.end();) {
      if (it->second == log) {
        lost.push_back(it->first);
        // erase returns the next valid iterator; stepping the erased one instead would be
        // undefined.
        it = g_postedLines.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (ChatLogItem* item : lost) delete item;
}

// A thin strip that sets a line off from the one above. The gift line and the gift link line are
// built without it.
const char kSpacer[] = "<div style='line-height:2pt'>&nbsp;</div>";

// The markup stops inside an open table cell, so it is complete only with kLinesContainer after
// it. The body itself does not scroll: the scroll_text element does, re_size fits its height to
// the window and scroll_b moves it to the end. ScrollToEnd calls both scripts by name.
const char kSkeletonWhite[] =
    "<HEAD><STYLE type=text/css>font{LINE-HEIGHT: 150%}.scroll_t{FONT-FAMILY: \"宋体\";FONT-SIZE: "
    "12px;SCROLLBAR-HIGHLIGHT-COLOR: #D2D2FF;SCROLLBAR-SHADOW-COLOR: #3C3CFF;SCROLLBAR-3DLIGHT-COLOR: "
    "#A3AEBD;SCROLLBAR-TRACK-COLOR: #CACAFF;SCROLLBAR-DARKSHADOW-COLOR: #C1C1FF;scrollbar-Base-Color: "
    "#46A9F3;Color:#0000D9}</STYLE><SCRIPT>function scroll_b(){ scroll_text.scrollTop = "
    "scroll_text.scrollHeight;}</SCRIPT></HEAD><BODY class=scroll_t id=bg_d bgColor=#ffffff onresize=re_size() "
    "bottomMargin=0 leftMargin=0  rightMargin=0 scroll=no topMargin=0><DIV class=scroll_t id=scroll_text "
    "style=\"HEIGHT: 229px; LEFT: 0px; MARGIN-LEFT: 0px; MARGIN-RIGHT: 0px; MARGIN-TOP: 0px; OVERFLOW-X: hidden; "
    "OVERFLOW-Y: auto; POSITION: absolute; RIGHT: 0px; WIDTH: 100%; Z-INDEX: 10\"><TABLE border=0 cellPadding=10 "
    "cellSpacing=0 id=\"msg_t\" WIDTH=100%><TBODY><TR><TD><SCRIPT> function re_size(){ if(bg_d.clientHeight > 1) "
    "{ scroll_text.style.height=bg_d.clientHeight-1;} }</SCRIPT>";

// Goes before the picture address, with kSkeletonBackgroundTail after it; the address lands inside
// the url() of the body style.
const char kSkeletonBackgroundHead[] = "<HEAD><STYLE type=text/css> body{background:url(";
const char kSkeletonBackgroundTail[] =
    ") #ffffff repeat scroll!important;}font{LINE-HEIGHT: 150%}.scroll_t{FONT-FAMILY: \"宋体\";FONT-SIZE: "
    "12px;SCROLLBAR-HIGHLIGHT-COLOR: #D2D2FF;SCROLLBAR-SHADOW-COLOR: #3C3CFF;SCROLLBAR-3DLIGHT-COLOR: "
    "#A3AEBD;SCROLLBAR-TRACK-COLOR: #CACAFF;SCROLLBAR-DARKSHADOW-COLOR: #C1C1FF;scrollbar-Base-Color: "
    "#46A9F3;Color:#0000D9}</STYLE><SCRIPT>function scroll_b(){ scroll_text.scrollTop = "
    "scroll_text.scrollHeight;}</SCRIPT></HEAD><BODY class=scroll_t id=bg_d onresize=re_size() bottomMargin=0 "
    "leftMargin=0  rightMargin=0 scroll=no topMargin=0><DIV class=scroll_t id=scroll_text style=\"HEIGHT: 229px; "
    "LEFT: 0px; MARGIN-LEFT: 0px; MARGIN-RIGHT: 0px; MARGIN-TOP: 0px; OVERFLOW-X: hidden; OVERFLOW-Y: auto; "
    "POSITION: absolute; RIGHT: 0px; WIDTH: 100%; Z-INDEX: 10\"><TABLE border=0 cellPadding=10 cellSpacing=0 "
    "id=\"msg_t\" WIDTH=100%><TBODY><TR><TD><SCRIPT> function re_size(){if(bg_d.clientHeight > 1) { "
    "scroll_text.style.height=bg_d.clientHeight-1;} }</SCRIPT>";

// OUR_CHAT is the element that receives the lines and that GetLinesText and GetLinesHtml read. The
// closing tags here match those the skeletons leave open.
const char kLinesContainer[] =
    "<DIV class=scroll_t id=OUR_CHAT align=left style=\"BOTTOM: 100px; HEIGHT: 50%; "
    "WIDTH:100%;white-space:normal;word-break:break-all;\" Z-INDEX: 9;></DIV><br></TD></TR></TBODY></TABLE></DIV>"
    "</BODY>";

// Opens a div without closing it, so a line that begins with this has to end with the closing tag.
const char kRed15[] = "<div style=\"font:15.0pt '宋体';color:#ff0000\">";

// Reports of the picture actions.
const char kNote[] = "注意";
// This report and the two after it appear as system lines in the log, while those for emoticons
// appear in message boxes.
const char kSaved[] = "图片保存完成!";
const char kNotSaved[] = "图片保存不成功!";
const char kNotDownloaded[] = "下载图片不成功!";
// A saved picture comes from whatever address a peer put in the log: it is
// bounded like an added emoticon, and a larger file is not kept.
constexpr DWORD kSavedPictureMaxBytes = CUSTOM_EMOTION_MAX_BYTES;
const char kTooMany[] = "表情个数超过最大限定";
const char kAlreadyAdded[] = "已经添加过此表情!";
const char kAddFailed[] = "添加表情失败!";
const char kAddNotDone[] = "添加表情不成功!";
const char kTooLarge[] = "所要添加的表情文件太大,添加不成功!";
const char kAdded[] = "添加表情完成!";

// Copies by length, so a zero byte inside the text does not cut it short.
std::string Str(const CString& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }

// Changes only the letters A to Z, whatever the locale, and keeps the length, so a position found
// in the result also fits the original string.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// With a start position of 0, rfind can match at the very beginning only and does not search the
// rest of the string.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A first hit at position 0 does not count: "a.jpg" contains ".jpg" by this test, a bare ".jpg"
// does not.
bool ContainsAfterStart(const std::string& s, const char* word) {
  const size_t at = s.find(word);
  return at != std::string::npos && at > 0;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would find a match at each
// position without end.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}

// A name inside a link address: everything but unreserved ASCII as %XX, so a
// name can neither end the address nor the attribute.
std::string PercentEncode(const std::string& s) {
  // Slashes and equal signs are encoded too, which lets PostUserAction split a link at them
  // without cutting a name.
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : s) {
    // The unsigned copy keeps the table index within 0 to 15 for bytes above 127. Byte 0xE5 gives
    // 14 and 5, so it is written as %E5.
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// An empty result means the path could not be mapped; callers test for that before they touch the
// disk.
std::string ToNative(const std::string& winPath) {
  std::string native;
  if (!plat::NativePath(winPath, native)) return {};
  return native;
}

// A picture address of the page as a path of this machine ("" when it is no
// local file). The engine reports mapped pictures as "file:///<native>".
std::string LocalPictureFile(const std::string& source) {
  if (!StartsWith(source, "file:///")) return {};
  return ToNative("/" + source.substr(8));
}

// The subfolder is joined to the root as it stands, with no separator added. Without a configured
// root the result is empty rather than a relative folder.
CString FolderOf(const char* sub) {
  const CString root = ChatLogRootDir();
  if (root.IsEmpty()) return CString();
  return root + sub;
}

}  // namespace

// Each log control calls this from its constructor; the once flag keeps the templates from being
// registered again.
void RegisterChatLogMenus() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The commands sit in a popup at position 0, which is why the menu functions ask for
    // GetSubMenu(0).
    plat::ui::RegisterMenuTemplate(nullptr, IDR_CHATLOG_MENU,
                                   {{0, "HtmlCtrl",
                                     MF_POPUP,
                                     {{ID_CHATLOG_SELECTALL, "全选", 0, {}},
                                      {ID_CHATLOG_COPY, "复制", 0, {}},
                                      {ID_CHATLOG_CLEAR, "清空", 0, {}},
                                      {ID_CHATLOG_SAVEPICTURE, "图片另存为", 0, {}},
                                      {ID_CHATLOG_ADDEMOTION, "添加为自定义表情", 0, {}}}}});
    plat::ui::RegisterMenuTemplate(nullptr, IDR_CHATLOG_HINT_MENU,
                                   {{0, "", MF_POPUP, {{ID_CHATLOG_HINT, "点击右键添加表情或图片收藏", 0, {}}}}});
  });
}

// Gives the local time as "09:05:07", or an empty string when the clock value cannot be converted.
CString ChatLogTime() {
  const time_t now = std::time(nullptr);
  struct tm local {};
  char buffer[16] = "";
  if (localtime_r(&now, &local)) std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
  return CString(buffer);
}

// Handles angle brackets only; quotes and ampersands pass unchanged. It is therefore for text
// between tags, while names that go into a link address use PercentEncode.
CString EscapeLogText(const CString& text) {
  std::string s = Str(text);
  ReplaceAll(s, "<", "&lt;");
  ReplaceAll(s, ">", "&gt;");
  return CString(s);
}

// Reads as 0 while there is no plugin object, so callers need no check of their own.
DWORD ChatLogOwnUin() { return g_pPlugin ? g_pPlugin->m_MyUin : 0; }

CString ChatLogRootDir() {
  IMBase* host = IMBase::GetIMInstance();
  std::string root;
  if (!host || !host->GetConfigString("ROOTDIR", &root)) return CString();
  return CString(root);
}

// The menu templates have to be registered before a click tries to load them. The two log messages
// arrive from outside the control, the commands from its own popup menus.
CHTMLCtrl::CHTMLCtrl() {
  RegisterChatLogMenus();
  OnMessage(WM_CHATLOG_ADDLINE, &CHTMLCtrl::OnAddLine);
  OnMessage(WM_CHATLOG_CLEAR, &CHTMLCtrl::OnClearLines);
  OnCommand(ID_CHATLOG_CLEAR, &CHTMLCtrl::OnClearCommand);
  OnCommand(ID_CHATLOG_SELECTALL, &CHTMLCtrl::OnSelectAll);
  OnCommand(ID_CHATLOG_COPY, &CHTMLCtrl::OnCopy);
  OnCommand(ID_CHATLOG_SAVEPICTURE, &CHTMLCtrl::OnSavePicture);
  OnCommand(ID_CHATLOG_ADDEMOTION, &CHTMLCtrl::OnAddCustomEmotion);
}

CHTMLCtrl::~CHTMLCtrl() = default;

// ---------------------------------------------------------------- document

void CHTMLCtrl::SetDocumentText(const CString& text) {
  // Text set before the page has loaded is only held here; OnDocumentComplete sets the ready flag
  // and then has the page written.
  m_strPendingDocument = text;
  if (m_bDocumentReady) WriteDocument();
}

// Replaces the whole page with the pending text. Lines and picture addresses set on the old page
// are gone afterwards, so the caller has to insert them again.
void CHTMLCtrl::WriteDocument() {
  CHtmlDocument* doc = m_pDocument;
  if (!doc) return;
  doc->Clear();
  doc->Close();
  doc->Write(m_strPendingDocument);
  doc->Close();
}

// For an IMG the value becomes its address; for other tags it is added behind the present content,
// not put in its place. Without a document the call does nothing.
void CHTMLCtrl::SetElementContent(LPCTSTR tag, LPCTSTR id, const CString& value) {
  if (!m_pDocument) return;
  CHtmlElement element = m_pDocument->FindElement(tag, id);
  if (std::string(tag) == "IMG") element.SetAttribute("src", value);
  else element.InsertAdjacentHTML("BeforeEnd", value);
}

// The height is fitted before scrolling because the end position depends on it. With m_nScroll at
// 0 the view stays where the reader left it.
void CHTMLCtrl::ScrollToEnd() {
  if (m_nScroll != 0 && m_pDocument) m_pDocument->ExecScript("re_size();scroll_b();", "javascript");
}

void CHTMLCtrl::OnWindowReady(void*) {}

// Writes an empty page with the white or the picture background. The picture index goes back to 0,
// so a caller that wants to resume at another picture must set the index after this call.
void CHTMLCtrl::ResetDocument() {
  m_nNextPicture = 0;
  CString text;
  if (m_nBackground != 0) text = CString(kSkeletonBackgroundHead) + m_strBackgroundUrl + kSkeletonBackgroundTail;
  else text = kSkeletonWhite;
  SetDocumentText(text + kLinesContainer);
}

// Entry N of m_pictureSources belongs to the IMG element with the id "imageN". The index remembers
// how far this has got, so a new line sets only the pictures added since the last call.
void CHTMLCtrl::ApplyPictures() {
  for (; m_nNextPicture < static_cast<int>(m_pictureSources.size()); ++m_nNextPicture) {
    char id[24];
    std::snprintf(id, sizeof id, "image%d", m_nNextPicture);
    SetElementContent("IMG", id, m_pictureSources[static_cast<size_t>(m_nNextPicture)]);
  }
}

// Sets the addresses again from the first picture on, for pictures whose elements are already in
// the page.
void CHTMLCtrl::RefreshPictures() {
  m_nNextPicture = 0;
  ApplyPictures();
  if (m_bDocumentReady) ScrollToEnd();
}

// Shows the line StoreLine has just recorded. Normally that appends one fragment; at twice the
// keep limit the page is rebuilt from the overflow text, which bounds its growth.
void CHTMLCtrl::ShowNewText() {
  // OnAddLine counts a line after storing it, so the count here leaves out the current one. With a
  // limit of 10, the 21st line arrives at count 20 and causes the rebuild.
  if (m_nLineCount < 2 * m_nKeepLimit) {
    SetElementContent("DIV", "OUR_CHAT", m_strLastPiece);
  } else {
    ResetDocument();
    SetElementContent("DIV", "OUR_CHAT", m_strOverflow);
    // Must follow ResetDocument, which zeroes the index. The rebuilt page starts with later lines,
    // so the pictures resume at the first one that belongs to them.
    m_nNextPicture = m_nFirstKeptPicture;
    // The retained text has to match what the page now shows, because OnDocumentComplete restores
    // the log from it.
    m_strRetained = m_strOverflow;
    m_strOverflow.Empty();
    // OnAddLine then raises this to 11 for a limit of 10, so the next line starts filling the
    // overflow text again.
    m_nLineCount = m_nKeepLimit;
  }
  ApplyPictures();
  if (m_bDocumentReady) ScrollToEnd();
  // Overflow collection begins with the line after this one, so the next picture to be set is the
  // first that the next rebuild will need. It must be read after ApplyPictures has moved the
  // index.
  if (m_nLineCount == m_nKeepLimit) m_nFirstKeptPicture = m_nNextPicture;
}

// Records a fragment before showing it, so lines that arrive while no page is loaded are still
// there for OnDocumentComplete.
void CHTMLCtrl::StoreLine(const CString& fragment) {
  m_strRetained += fragment;
  // The overflow text is the start of the next page. With a limit of 10 it begins with the line
  // stored at count 11, the twelfth.
  if (m_nLineCount > m_nKeepLimit) m_strOverflow += fragment;
  m_strLastPiece = fragment;
  ShowNewText();
}

// Brings a freshly loaded page up to date: skeleton first, then the retained lines, then their
// pictures, since each step needs the elements made by the one before.
void CHTMLCtrl::OnDocumentComplete(LPCTSTR lpszURL) {
  CMoreHtmlView::OnDocumentComplete(lpszURL);
  if (!m_pDocument) return;
  // Must be set before ResetDocument, because SetDocumentText writes to the page only when this
  // flag is on.
  m_bDocumentReady = 1;
  ResetDocument();
  SetElementContent("DIV", "OUR_CHAT", m_strRetained);
  // Lines that came before the page show their pictures with it.
  ApplyPictures();
  ScrollToEnd();
}

void CHTMLCtrl::OnDestroy() {
  // Has to run while the window handle is still known, as the handle is what marks the lines
  // posted to this log.
  FreeLinesPostedTo(GetSafeHwnd());
  // The functions that use the document test this pointer, so calls that come after this point do
  // nothing.
  m_pDocument = nullptr;
  CMoreHtmlView::OnDestroy();
}

CString CHTMLCtrl::GetLinesText() {
  if (!m_pDocument) return CString();
  return m_pDocument->FindElement("DIV", "OUR_CHAT").GetInnerText();
}

CString CHTMLCtrl::GetLinesHtml() {
  if (!m_pDocument) return CString();
  return m_pDocument->FindElement("DIV", "OUR_CHAT").GetInnerHTML();
}

// ---------------------------------------------------------------- lines

LRESULT CHTMLCtrl::OnAddLine(WPARAM wParam, LPARAM) {
  // Without an item there is nothing to free or to count.
  if (wParam == 0) return static_cast<LRESULT>(E_FAIL);
  // The result is not needed: the item is owned here either way, and off the list it can no longer
  // be freed by OnDestroy.
  TakePostedLine(reinterpret_cast<ChatLogItem*>(wParam));
  // Frees the item on each way out, including the kinds that are not shown.
  std::unique_ptr<ChatLogItem> item(reinterpret_cast<ChatLogItem*>(wParam));
  const CString faceFolder = FolderOf("face\\");
  const CString vipFolder = FolderOf("face\\vipgif\\");
  CString line;
  switch (item->kind) {
    case CHATLOG_CHAT:
    case CHATLOG_STAGE_CHAT:
      AppendChatLine(*item, item->kind == CHATLOG_STAGE_CHAT);
      break;
    case CHATLOG_SYSTEM:
      AppendSystemLine(item->time, item->text);
      break;
    case CHATLOG_IMPORTANT:
      line.Format("%s<div style=\"font:9.0pt '宋体';color:#008040\">【重要消息(%s):%s】</div>", kSpacer,
                  item->time.GetString(), EscapeLogText(item->text).GetString());
      StoreLine(line);
      break;
    case CHATLOG_STAR:
      // The link holds the number and a slash only, so PostUserAction reports room 0 and an empty
      // nickname for it.
      line.Format(
          "%s<div style=\"font:9.0pt '宋体';color:#282828\">★<a style=\"text-decoration:none;color:#00a8\" "
          "href=\"immchat://%d/\">[%s]</a>%s★</div>",
          kSpacer, item->userId, EscapeLogText(item->name).GetString(), EscapeLogText(item->text).GetString());
      StoreLine(line);
      break;
    case CHATLOG_PLAYER_DOWNLOAD: {
      CString host;
      if (IMBase* im = IMBase::GetIMInstance()) host = im->GetServiceHost("www");
      CString text, link;
      text.Format("%s下载请点击", EscapeLogText(item->text).GetString());
      // The web address is wrapped in the immchat scheme. OnBeforeNavigate2 removes that prefix,
      // sees a web address and opens it through the shell.
      link.Format("<a href=\"immchat://http://%s/Player_download.asp\">这里</a>",
                  PercentEncode(Str(host)).c_str());
      line.Format("%s<div style=\"font:9.0pt '宋体';color:#DD0000\">【提示消息】%s%s</div>", kSpacer,
                  text.GetString(), link.GetString());
      StoreLine(line);
      break;
    }
    case CHATLOG_GIFT:
      AppendGiftLine(*item);
      break;
    case CHATLOG_GIFT_PICTURES:
      AppendGiftPictureLine(*item);
      break;
    case CHATLOG_NOTICE:
      line.Format("%s<div style=\"font:9.0pt '宋体';color:#0080FF\">【提示信息(%s)%s】</div>", kSpacer,
                  item->time.GetString(), EscapeLogText(item->text).GetString());
      StoreLine(line);
      break;
    case CHATLOG_BROADCAST: {
      // The time shown is this machine's clock when the line is added, not item->time. The three
      // values stay at -1 if the conversion fails.
      int h = -1, m = -1, s = -1;
      const time_t now = std::time(nullptr);
      struct tm local {};
      if (localtime_r(&now, &local)) {
        h = local.tm_hour;
        m = local.tm_min;
        s = local.tm_sec;
      }
      line.Format("%s%s <img src=\"%s\\Notify.gif\">:【广播消息(%d:%d:%d):%s】</div>", kSpacer, kRed15,
                  faceFolder.GetString(), h, m, s, EscapeLogText(item->text).GetString());
      StoreLine(line);
      break;
    }
    case CHATLOG_VIP: {
      CString picture;
      // A non-zero richLevel takes precedence over vipLevel and is capped at 4: level 6 shows
      // richer_4.gif.
      if (item->richLevel != 0) picture.Format(" <img src=\"%sricher_%d.gif\">", vipFolder.GetString(),
                                               item->richLevel > 4 ? 4 : item->richLevel);
      else picture.Format("<img src=\"%svip_%d.gif\">", vipFolder.GetString(), item->vipLevel);
      line.Format("%s%s%s%s</div>", kSpacer, kRed15, picture.GetString(), EscapeLogText(item->text).GetString());
      StoreLine(line);
      break;
    }
    case CHATLOG_PRIZE:
      line.Format("%s%s <img src=\"%s\\winprize.gif\">%s</div>", kSpacer, kRed15, vipFolder.GetString(),
                  EscapeLogText(item->text).GetString());
      StoreLine(line);
      break;
    case CHATLOG_GIFT_LINK:
      AppendGiftLinkLine(*item);
      break;
    default:
      return 0;  // not a line: freed, not counted
  }
  // Raised only after the line is stored, since StoreLine and ShowNewText compare the number of
  // lines before the current one with the keep limit.
  ++m_nLineCount;
  return 0;
}

// Serves posted system items and also the picture saving command, which reports its outcome
// straight into the log.
void CHTMLCtrl::AppendSystemLine(const CString& time, const CString& text) {
  CString line;
  line.Format("%s<div style=\"font:9.0pt '宋体';color:#0080FF\">【系统消息(%s)%s】</div>", kSpacer, time.GetString(),
              EscapeLogText(text).GetString());
  StoreLine(line);
}

void CHTMLCtrl::AppendChatLine(const ChatLogItem& item, bool stage) {
  // The formatter is given m_pictureSources because the pictures of a line get their addresses
  // later, when ShowNewText calls ApplyPictures.
  ChatLineFormatter formatter(ChatLogOwnUin(), ChatLogRootDir(), m_pictureSources);
  // Room settings are applied only when both a plugin object and a room number exist; otherwise
  // the formatter works without them.
  if (g_pPlugin && m_dwRoomId != 0) {
    RoomSettingsRecord settings;
    g_pPlugin->GetRoomSettings(m_dwRoomId, &settings);
    formatter.SetRoomSettings(settings);
  }
  const CString line = stage ? formatter.FormatStageChatLine(item.format, item.time)
                             : formatter.FormatChatLine(item.format, item.time, item.sourceRoomId);
  // A message that formats to nothing adds no fragment to the log.
  if (!line.IsEmpty()) StoreLine(line);
}

// Builds the end of a gift line, shared by the plain and the linked form. A count of 5 gives the
// total with the gift's name, a count of 0 just two dashes and the name.
CString CHTMLCtrl::GiftCountPart(const ChatLogItem& item) const {
  const char* other = m_nLightScheme ? "0080C0" : "FFFFFF";
  const CString gift = EscapeLogText(item.giftName);
  CString part;
  if (item.giftCount != 0)
    part.Format("<a style=\"text-decoration:none;color:%s\"\t\t\t\t\t\t/>    总共%d个%s</a>", other, item.giftCount,
                gift.GetString());
  else
    part.Format("<a style=\"text-decoration:none;color:%s\"\t\t\t\t\t\t/>--%s</a>", other, gift.GetString());
  return part;
}

void CHTMLCtrl::AppendGiftLine(const ChatLogItem& item) {
  // The colours follow the scheme: darker names for the light scheme, yellow names and white text
  // for the other.
  const char* nameColour = m_nLightScheme ? "#C60063" : "#F2F200";
  const char* other = m_nLightScheme ? "0080C0" : "FFFFFF";
  CString line;
  line.Format(
      "<div style=\"font:12.0pt '宋体';color:#282828\"> "
      "<a style=\"text-decoration:none;color:%s\"\t\t\t\t   \t\t\t\t\t/>[%s]</a>"
      "<a style=\"text-decoration:none;color:%s\"\t\t\t\t   />送给</a>"
      "<a style=\"text-decoration:none;color:%s\"\t\t\t\t   />[%s]</a>%s</div>",
      nameColour, EscapeLogText(item.name).GetString(), other, nameColour,
      EscapeLogText(item.targetName).GetString(), GiftCountPart(item).GetString());
  StoreLine(line);
}

// Draws one row of the gift's pictures followed by the running total. In this kind of item userId
// carries the gift's number and format.sender the total.
void CHTMLCtrl::AppendGiftPictureLine(const ChatLogItem& item) {
  const char* nameColour = m_nLightScheme ? "#C60063" : "#F2F200";
  std::string codes;
  char code[32];
  for (int i = 0; i < item.pictureCount; ++i) {
    // One code is written per picture: gift 7 gives 007 and gift 12 gives 012 between the marks.
    // The angle brackets are already in escaped form, and ReplaceGiftCodes then turns the codes
    // into the row's pictures.
    std::snprintf(code, sizeof code, item.userId > 9 ? "#&lt;0%d&gt;#" : "#&lt;00%d&gt;#", item.userId);
    codes += code;
  }
  ChatLineFormatter formatter(ChatLogOwnUin(), ChatLogRootDir(), m_pictureSources);
  const CString row = formatter.ReplaceGiftCodes(CString(codes));
  CString line;
  line.Format("%s<div style=\"font:12.0pt '宋体';color:%s\">&nbsp&nbsp%s&nbsp共%d个</div>", kSpacer, nameColour,
              row.GetString(), static_cast<int>(item.format.sender));
  StoreLine(line);
}

// Like AppendGiftLine, but with both names as user links that OnBeforeNavigate2 passes to
// PostUserAction.
void CHTMLCtrl::AppendGiftLinkLine(const ChatLogItem& item) {
  const char* nameColour = m_nLightScheme ? "#C60063" : "#F2F200";
  const char* other = m_nLightScheme ? "0080C0" : "FFFFFF";
  const std::string name = Str(EscapeLogText(item.name));
  const std::string target = Str(EscapeLogText(item.targetName));
  CString senderHref, receiverHref, sender, receiver;
  // The address takes the raw name, percent-encoded, while the visible text uses the escaped one.
  // Encoding the escaped name would put "&lt;" into the nickname the owner receives.
  senderHref.Format("href=\"immchat://%d/srcroomid=%d/nickname=%s/\"", item.userId, 0,
                    PercentEncode(Str(item.name)).c_str());
  receiverHref.Format("href=\"immchat://%d/srcroomid=%d/nickname=%s/\"", item.targetId, 0,
                      PercentEncode(Str(item.targetName)).c_str());
  sender.Format("<a style=\"text-decoration:none;color:%s\" %s\t\t\t\t   />[%s(%d)]</a>", nameColour,
                senderHref.GetString(), name.c_str(), item.userId);
  // When the gift is for the local user, the line says "you" instead of the name.
  if (static_cast<DWORD>(item.targetId) == ChatLogOwnUin())
    receiver.Format("<a style=\"text-decoration:none;color:%s\" %s\t\t\t\t\t\t/>[你]</a>", nameColour,
                    receiverHref.GetString());
  else
    receiver.Format("<a style=\"text-decoration:none;color:%s\" %s\t\t\t\t\t\t/>[%s]</a>", nameColour,
                    receiverHref.GetString(), target.c_str());
  CString line;
  line.Format(
      "<div style=\"font:12.0pt '宋体';color:#282828\"> %s<a style=\"text-decoration:none;color:%s\"\t\t\t\t\t/>送给</a>"
      "%s%s</div>",
      sender.GetString(), other, receiver.GetString(), GiftCountPart(item).GetString());
  StoreLine(line);
}

// Drops the kept text along with the page. If either text or the picture list stayed, a later
// rebuild or page load would bring old lines or pictures back.
LRESULT CHTMLCtrl::OnClearLines(WPARAM, LPARAM) {
  m_strRetained.Empty();
  m_strOverflow.Empty();
  m_pictureSources.clear();
  m_nNextPicture = 0;
  ResetDocument();
  m_strLastPiece.Empty();
  m_nLineCount = 0;
  m_nFirstKeptPicture = 0;
  return 0;
}

// ---------------------------------------------------------------- links

void CHTMLCtrl::OnNewWindow2(BOOL* pbCancel) { *pbCancel = TRUE; }

// Decides where a clicked link goes. Returning early leaves the navigation to the view; past the
// two address checks it is cancelled, and the link is opened by the shell, turned into a user
// action or dropped.
void CHTMLCtrl::OnBeforeNavigate2(LPCTSTR lpszURL, BOOL* pbCancel) {
  if (!GetSafeHwnd()) return;
  std::string url = lpszURL ? lpszURL : "";
  // This address is compared without regard to case, the blank page's address below exactly.
  if (Lower(url) == Lower(Str(m_strIgnoredUrl))) return;
  // The view's own blank page is the one place it loads.
  if (!m_resourceUrl.IsEmpty() && url == Str(m_resourceUrl)) return;
  *pbCancel = TRUE;
  const bool userLink = StartsWith(Lower(url), "immchat://");
  // Removes the 10 characters of the scheme. What is left is either a full web address or a user
  // number with its fields.
  if (userLink) url.erase(0, 10);
  ReplaceAll(url, "&nbsptarget=_blank", "");
  // The schemes are tested on a lower-case copy so that the shell gets the address with its case
  // unchanged, which matters for paths on many servers.
  const std::string lower = Lower(url);
  if (StartsWith(lower, "http://") || StartsWith(lower, "https://") || StartsWith(lower, "mms://") ||
      StartsWith(lower, "rtsp://")) {
    m_strLastOpenedLink = url;
    ShellExecute(GetSafeHwnd(), "open", url.c_str(), nullptr, nullptr, SW_SHOW);
    return;
  }
  // An unknown scheme without the immchat prefix ends here with nothing opened.
  if (userLink) PostUserAction(lower);
}

// Takes apart the text of a user link. "1001/srcroomid=7/nickname=ab/" gives user 1001, room 7 and
// nickname "ab". The fields are found by position, as the values after the first and second equal
// sign; their names are not compared.
void CHTMLCtrl::PostUserAction(const std::string& text) {
  const size_t slash = text.find('/');
  // Without a slash the whole text is the number, and the room stays 0 and the nickname empty.
  const std::string number = text.substr(0, slash);
  // Only a user number makes a user link; anything else is not ours to act on.
  if (number.empty() || number.size() > 10 || number.find_first_not_of("0123456789") != std::string::npos) return;
  int room = 0;
  std::string nickname;
  if (slash != std::string::npos) {
    const std::string rest = text.substr(slash + 1);
    const size_t eq = rest.find('=');
    if (eq != std::string::npos) {
      const size_t end = rest.find('/', eq);
      // The value ends at the next slash or, when there is none, at the end of the text.
      room = std::atoi(rest.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1).c_str());
      if (end != std::string::npos) {
        const std::string rest2 = rest.substr(end + 1);
        const size_t eq2 = rest2.find('=');
        if (eq2 != std::string::npos) {
          const size_t end2 = rest2.find('/', eq2);
          nickname = rest2.substr(eq2 + 1, end2 == std::string::npos ? std::string::npos : end2 - eq2 - 1);
        }
      }
    }
  }
  // Decoding works in place on a C string, so it needs a writable copy with its own terminator;
  // the terminator also makes an empty nickname valid.
  std::vector<char> decoded(nickname.begin(), nickname.end());
  decoded.push_back('\0');
  UrlDecodeInPlace(decoded.data());
  // Belongs to the receiver of WM_CHATLOG_ACTION once the message is posted, so the receiver must
  // delete it.
  auto* param = new UserActionParam;
  param->uin = static_cast<int>(std::strtoul(number.c_str(), nullptr, 10));
  param->sourceRoomId = room;
  param->nickname = decoded.data();
  CWnd* owner = m_pOwner ? m_pOwner : GetParent();
  // With no owner window, or when posting fails, nobody else will see the object, so it is deleted
  // here.
  if (!owner || !owner->PostMessage(WM_CHATLOG_ACTION, 0, reinterpret_cast<LPARAM>(param))) delete param;
}

// ---------------------------------------------------------------- mouse

bool CHTMLCtrl::ElementAt(MSG* pMsg, CHtmlElement& element) {
  if (!m_pDocument) return false;
  // The message carries screen coordinates, while ElementFromPoint is asked in those of the view.
  CPoint pt(pMsg->pt);
  ScreenToClient(&pt);
  element = m_pDocument->ElementFromPoint(pt.x, pt.y);
  // True for pictures only. The element is filled in even when the result is false, so callers
  // should rely on the result.
  return element && element.GetTagName() == CString("IMG");
}

// Left clicks on a picture show a hint and then go on to the view; right clicks are consumed, so
// the log's own menu appears and not the browser's.
BOOL CHTMLCtrl::PreTranslateMessage(MSG* pMsg) {
  switch (pMsg->message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      CHtmlElement element;
      // The scheme is tested first, so outside the light scheme a left click does not look up the
      // element at all.
      if (m_nLightScheme && ElementAt(pMsg, element)) {
        element.SetStyle("border-width", "thin");
        element.SetStyle("border-style", "groove");
        ShowPictureHint();
        // The menu call returns when the menu closes, so the frame marks the picture for as long
        // as the menu is open.
        element.SetStyle("border-style", "none");
      }
      break;
    }
    case WM_RBUTTONDOWN: {
      CHtmlElement element;
      if (ElementAt(pMsg, element)) {
        element.SetStyle("border-width", "thin");
        element.SetStyle("border-style", "groove");
        // The engine writes its own outer HTML; the address is what counts.
        ShowPictureMenu("<IMG src=\"" + element.GetAttribute("src") + "\">");
        element.SetStyle("border-style", "none");
      } else {
        ShowTextMenu();
      }
      return TRUE;
    }
    case WM_RBUTTONUP:
      return TRUE;  // the menu opened on the press: one menu per click
    default:
      break;
  }
  return CMoreHtmlView::PreTranslateMessage(pMsg);
}

// Notes the picture's address for the save and add commands, then opens the menu whose choice runs
// them. Outside the light scheme no menu opens for pictures.
void CHTMLCtrl::ShowPictureMenu(const CString& outerHtml) {
  if (!m_nLightScheme) return;
  m_strPictureSource.Empty();
  const std::string html = Str(outerHtml);
  // In <IMG src="a.gif"> the address mark is at 5 and the end mark at 15, so 5 characters are
  // taken from position 10. If the marks are not found in order, the source stays empty.
  const size_t open = html.find("src=\"");
  const size_t close = html.find("\">");
  if (open != std::string::npos && open > 0 && close != std::string::npos && close > 0 && close > open + 5)
    m_strPictureSource = html.substr(open + 5, close - open - 5);
  CMenu menu;
  if (!menu.LoadMenu(IDR_CHATLOG_MENU)) return;
  CPoint pt;
  GetCursorPos(&pt);
  if (CMenu* popup = menu.GetSubMenu(0)) popup->TrackPopupMenu(TPM_RIGHTBUTTON, pt.x, pt.y, this);
}

void CHTMLCtrl::ShowTextMenu() {
  CMenu menu;
  if (!menu.LoadMenu(IDR_CHATLOG_MENU)) return;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  // Both commands work on m_strPictureSource, which a click outside a picture does not set, so
  // they are taken out of the menu.
  popup->RemoveMenu(ID_CHATLOG_SAVEPICTURE, MF_BYCOMMAND);
  popup->RemoveMenu(ID_CHATLOG_ADDEMOTION, MF_BYCOMMAND);
  CPoint pt;
  GetCursorPos(&pt);
  popup->TrackPopupMenu(TPM_RIGHTBUTTON, pt.x, pt.y, this);
}

void CHTMLCtrl::ShowPictureHint() {
  CMenu menu;
  if (!menu.LoadMenu(IDR_CHATLOG_HINT_MENU)) return;
  CPoint pt;
  GetCursorPos(&pt);
  if (CMenu* popup = menu.GetSubMenu(0)) popup->TrackPopupMenu(TPM_LEFTALIGN, pt.x, pt.y, this);
}

void CHTMLCtrl::OnSelectAll() {
  if (m_pDocument) m_pDocument->ExecCommand("Selectall", FALSE, nullptr);
}

void CHTMLCtrl::OnCopy() {
  if (m_pDocument) m_pDocument->ExecCommand("Copy", FALSE, nullptr);
}

// ---------------------------------------------------------------- pictures

void CHTMLCtrl::OnSavePicture() {
  const std::string source = Str(m_strPictureSource);
  const bool local = StartsWith(source, "file:///");
  // The extension only names the file and sets the dialog's filter; the bytes are stored as they
  // come, without conversion.
  const char* ext = "gif";
  const char* filter = "Image File (*.gif)|*.gif||";
  if (ContainsAfterStart(Lower(source), ".jpg")) {
    ext = "jpg";
    filter = "Image File (*.jpg)|*.jpg||";
  }
  CString name;
  // A GUID as the proposed name makes a clash with an earlier saved picture unlikely.
  name.Format("%s.%s", Sallivo::CHTMLCtrl::MakeGuidString(), ext);
  CFileDialog dialog(FALSE, ext, name, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, filter, nullptr);
  if (dialog.DoModal() != IDOK) return;
  const std::string target = Str(dialog.GetPathName());
  if (local) {
    std::error_code ec;
    const std::string from = LocalPictureFile(source), to = ToNative(target);
    // An empty path means the address could not be mapped, so no copy is tried. The error-code
    // form of copy_file returns false on failure instead of throwing.
    const bool copied = !from.empty() && !to.empty() &&
                        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    AppendSystemLine(ChatLogTime(), copied ? kSaved : kNotSaved);
    return;
  }
  DWORD flags = 0;
  ChatInternetGetConnectedState(&flags);
  if (flags & INTERNET_CONNECTION_MODEM_BUSY) {
    AppendSystemLine(ChatLogTime(), kNotDownloaded);
    return;
  }
  CString agent;
  agent.Format("Agent%ld", static_cast<long>(GetTickCount()));
  // The configured proxy settings are used either way; without the proxy flag, automatic proxy
  // scripts are left out.
  HCHATINTERNET session = ChatInternetOpen(agent, (flags & INTERNET_CONNECTION_PROXY)
                                                      ? INTERNET_OPEN_TYPE_PRECONFIG
                                                      : INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY);
  if (!session) {
    AppendSystemLine(ChatLogTime(), kNotSaved);
    return;
  }
  const int result =
      Sallivo::CHTMLCtrl::DownloadFile(session, source.c_str(), target.c_str(), nullptr, 0, 0, kSavedPictureMaxBytes);
  // The session is closed before the result is looked at, so success and failure both release it.
  ChatInternetClose(session);
  AppendSystemLine(ChatLogTime(), result == HTML_DOWNLOAD_DONE ? kSaved : kNotSaved);
}

// Adds the chosen picture to the user's emoticons. The checks go from cheap to costly: count,
// known origin, known address and file type come before anything is written to disk.
void CHTMLCtrl::OnAddCustomEmotion() {
  IMBase* host = IMBase::GetIMInstance();
  if (!host) return;
  {
    // The records in the returned list are owned by the caller, so they are deleted here once the
    // count has been taken.
    std::list<NuqUserExpress*> list = host->GetCustomEmotionList();
    const size_t count = list.size();
    for (NuqUserExpress* record : list) delete record;
    if (count >= CUSTOM_EMOTION_MAX_COUNT) {
      MessageBox(kTooMany, nullptr, MB_OK);
      return;
    }
  }
  const std::string lower = Lower(Str(m_strPictureSource));
  // Pictures from the user's own emoticon folder or the stock emoticon folder are refused as
  // already present, with either kind of slash. An empty source ends here as well.
  if (m_strPictureSource.IsEmpty() || ContainsAfterStart(lower, "userface/") ||
      ContainsAfterStart(lower, "userface\\") || ContainsAfterStart(lower, "face\\emotion\\emotion") ||
      ContainsAfterStart(lower, "face/emotion/emotion")) {
    MessageBox(kAlreadyAdded, kNote, MB_OK);
    return;
  }
  // A non-zero result is the number for the new emoticon and becomes its file name; 0 means the
  // address is already known.
  const DWORD number = host->FindCustomEmotion(m_strPictureSource);
  if (number == 0) {
    MessageBox(kAlreadyAdded, kNote, MB_OK);
    return;
  }
  const std::string root = Str(ChatLogRootDir());
  IMContact me;
  host->GetMyInfo(&me);
  CString folder;
  // For user 1001 and emoticon number 7 with a gif, the file ends up as 1001\UserFace\7.gif below
  // the root.
  folder.Format("%s\\%lu\\UserFace\\", root.c_str(), static_cast<unsigned long>(me.number));
  std::string source = Str(m_strPictureSource);
  const bool local = StartsWith(source, "file:///");
  const std::string lowerSource = Lower(local ? source.substr(8) : source);
  // Names ending in .jpeg are stored as jpg. The types are tested in turn, so a name with both
  // .jpg and .gif counts as jpg; a source with none of these is refused.
  const char* ext = nullptr;
  if (ContainsAfterStart(lowerSource, ".jpg") || ContainsAfterStart(lowerSource, ".jpeg")) ext = "jpg";
  else if (ContainsAfterStart(lowerSource, ".gif")) ext = "gif";
  else if (ContainsAfterStart(lowerSource, ".bmp")) ext = "bmp";
  if (!ext) {
    MessageBox(kAddFailed, kNote, MB_OK);
    return;
  }
  CString target;
  target.Format("%s%lu.%s", folder.GetString(), static_cast<unsigned long>(number), ext);
  // The result is not looked at here; if the folder cannot be made, the copy or download below
  // fails and is reported.
  plat::CreateDirectories(Str(folder));
  const std::string targetPath = ToNative(Str(target));
  std::error_code ec;
  if (local) {
    // The address is decoded before it is mapped, so the folder test and the copy work on the same
    // path.
    std::vector<char> buffer(source.begin(), source.end());
    buffer.push_back('\0');
    UrlDecodeInPlace(buffer.data());
    source = buffer.data();
    const std::string from = LocalPictureFile(source);
    // Only the room's own screenshots are taken from the disk: a page
    // address cannot make the view copy any other file of the user's.
    const std::string shots = ToNative(root + "ScreenBmp");
    // Resolves links and dot segments, so the comparison below is made on the real location and
    // not on the spelling of the path.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(from, ec);
    const std::string inside = ec ? std::string() : canonical.string();
    // The closing slash makes the comparison stop at a folder border: a neighbour named
    // ScreenBmpOld does not match.
    const std::string shotsCanonical = shots.empty() ? std::string()
                                                     : std::filesystem::weakly_canonical(shots, ec).string() + "/";
    // If the screenshot folder cannot be resolved, the string is empty or a lone slash, both
    // shorter than 2, and the picture is refused instead of matching everything.
    if (from.empty() || shotsCanonical.size() < 2 || inside.rfind(shotsCanonical, 0) != 0 ||
        !std::filesystem::is_regular_file(from, ec)) {
      MessageBox(kAddFailed, kNote, MB_OK);
      return;
    }
    // A file exactly at the limit is accepted. If the size cannot be read, file_size returns its
    // largest value, so that case is reported as too large.
    if (std::filesystem::file_size(from, ec) > CUSTOM_EMOTION_MAX_BYTES) {
      MessageBox(kTooLarge, kNote, MB_OK);
      return;
    }
    if (targetPath.empty() ||
        !std::filesystem::copy_file(from, targetPath, std::filesystem::copy_options::overwrite_existing, ec)) {
      MessageBox(kAddFailed, kNote, MB_OK);
      return;
    }
    // The host is told only once the file is in place, so its list gets no entry for a failed
    // copy.
    host->AddCustomEmotion(number, target, CString(source), ext);
    MessageBox(kAdded, kNote, MB_OK);
    return;
  }
  DWORD flags = 0;
  ChatInternetGetConnectedState(&flags);
  if (flags & INTERNET_CONNECTION_MODEM_BUSY) {
    MessageBox(kAddFailed, kNote, MB_OK);
    return;
  }
  CString agent;
  agent.Format("Agent%ld", static_cast<long>(GetTickCount()));
  HCHATINTERNET session = ChatInternetOpen(agent, (flags & INTERNET_CONNECTION_PROXY)
                                                      ? INTERNET_OPEN_TYPE_PRECONFIG
                                                      : INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY);
  if (!session) {
    MessageBox(kAddNotDone, kNote, MB_OK);
    return;
  }
  // A file past the largest emoticon is stopped at that size and removed.
  const int result = Sallivo::CHTMLCtrl::DownloadFile(session, m_strPictureSource, target, nullptr, 0, 0,
                                                      CUSTOM_EMOTION_MAX_BYTES);
  ChatInternetClose(session);
  // The size limit has its own report, so the user learns that the picture itself is the reason
  // and not the connection.
  if (result == HTML_DOWNLOAD_TOO_LARGE) {
    MessageBox(kTooLarge, kNote, MB_OK);
    return;
  }
  if (result != HTML_DOWNLOAD_DONE) {
    MessageBox(kAddNotDone, kNote, MB_OK);
    return;
  }
  host->AddCustomEmotion(number, target, m_strPictureSource, ext);
  MessageBox(kAdded, kNote, MB_OK);
}

// Takes over a non-null item whatever the outcome: it is freed by OnAddLine, by the log's
// OnDestroy or right here. The caller must not use the item after the call, even when the result
// is false.
bool PostChatLogLine(::CWnd* log, ChatLogItem* item) {
  if (item == nullptr) return false;
  const HWND target = log ? log->GetSafeHwnd() : nullptr;
  if (target == nullptr) {
    delete item;
    return false;
  }
  {
    std::lock_guard<std::mutex> hold(g_postedLinesLock);
    // Must be listed before it is posted: the log may run on another thread and handle the message
    // before PostMessage returns. The lock is released first, since OnAddLine takes it too.
    g_postedLines[item] = target;
  }
  if (::PostMessage(target, WM_CHATLOG_ADDLINE, reinterpret_cast<WPARAM>(item), 0)) return true;
  // If the log was destroyed in the meantime, FreeLinesPostedTo may already have freed the item;
  // deleting it only when it was still listed prevents a second delete.
  if (TakePostedLine(item)) delete item;
  return false;
}

}  // namespace IMPTPChat
