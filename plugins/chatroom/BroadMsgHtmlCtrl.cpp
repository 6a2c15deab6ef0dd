/*
 * Shows broadcasts as HTML blocks inside a page that this control writes itself, and turns clicks
 * on room links into messages to its owner. AppendBroadcast formats a block, and
 * InsertBroadcastHtml adds it to the page or, at every tenth block, writes the page anew. Blocks
 * are also gathered in m_strRetained, from which OnDocumentComplete fills a freshly loaded page. A
 * click runs the other way: OnBeforeNavigate2 cancels the navigation and HandleRoomUrl posts the
 * room's number and type. The id BROADMSG_CHAT and the script functions in the skeleton are used
 * by name further down, so they must change together.
 */
#include "plugins/chatroom/BroadMsgHtmlCtrl.h"

#include <cstdlib>

#include "client/chatui/controls/HTMLCtrl.h"  // ColorToHtmlHex
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"
#include "plugins/chatroom/ChatLogItem.h"
#include "plugins/chatroom/HTMLCtrl.h"

namespace IMPTPChat {

namespace {

// The white skeleton of the room logs, then the broadcasts' container.
const char kSkeleton[] =
    "<HEAD><STYLE type=text/css>font{LINE-HEIGHT: 150%}.scroll_t{FONT-FAMILY: \"宋体\";FONT-SIZE: "
    "12px;SCROLLBAR-HIGHLIGHT-COLOR: #D2D2FF;SCROLLBAR-SHADOW-COLOR: #3C3CFF;SCROLLBAR-3DLIGHT-COLOR: "
    "#A3AEBD;SCROLLBAR-TRACK-COLOR: #CACAFF;SCROLLBAR-DARKSHADOW-COLOR: #C1C1FF;scrollbar-Base-Color: "
    "#46A9F3;Color:#0000D9}</STYLE><SCRIPT>function scroll_b(){ scroll_text.scrollTop = "
    "scroll_text.scrollHeight;}</SCRIPT></HEAD><BODY class=scroll_t id=bg_d bgColor=#ffffff onresize=re_size() "
    "bottomMargin=0 leftMargin=0  rightMargin=0 scroll=no topMargin=0><DIV class=scroll_t id=scroll_text "
    "style=\"HEIGHT: 229px; LEFT: 0px; MARGIN-LEFT: 0px; MARGIN-RIGHT: 0px; MARGIN-TOP: 0px; OVERFLOW-X: hidden; "
    "OVERFLOW-Y: auto; POSITION: absolute; RIGHT: 0px; WIDTH: 100%; Z-INDEX: 10\"><TABLE border=0 cellPadding=10 "
    "cellSpacing=0 id=\"msg_t\" WIDTH=100%><TBODY><TR><TD><SCRIPT> function re_size(){ if(bg_d.clientHeight > 1) "
    "{ scroll_text.style.height=bg_d.clientHeight-1;} }</SCRIPT>"
    "<DIV class=scroll_t id=BROADMSG_CHAT align=left style=\"BOTTOM: 100px; HEIGHT: 50%; "
    "WIDTH:100%;white-space:normal;word-break:break-all;\" Z-INDEX: 9;></DIV><br></TD></TR></TBODY></TABLE></DIV>"
    "</BODY>";

std::string Str(const CString& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }

// Only the ASCII letters A to Z change, whatever the locale.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// An empty string passes too; ParseRoomLinkToken relies on this to accept a token with no type
// number.
bool AllDigits(const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; }

}  // namespace

// The popup in PreTranslateMessage names this window as its owner, so its clear and copy commands
// arrive at these handlers.
CBroadMsgHtmlCtrl::CBroadMsgHtmlCtrl() {
  RegisterChatLogMenus();
  OnMessage(WM_CHATLOG_CLEAR, &CBroadMsgHtmlCtrl::OnClear);
  OnCommand(ID_CHATLOG_CLEAR, &CBroadMsgHtmlCtrl::OnClearCommand);
  OnCommand(ID_CHATLOG_COPY, &CBroadMsgHtmlCtrl::OnCopy);
}

CBroadMsgHtmlCtrl::~CBroadMsgHtmlCtrl() = default;

// ---------------------------------------------------------------- blocks

bool CBroadMsgHtmlCtrl::ParseRoomLinkToken(const std::string& token, DWORD& roomId, int& type) {
  // Zeroed first, so a refused token leaves no earlier values with the caller.
  roomId = 0;
  type = 0;
  // The shortest token accepted is 17 characters, such as "[ROOM ID=5 TYPE=]": one id digit and no
  // type, which stays 0.
  if (token.size() < 17 || token.back() != ']') return false;
  const size_t p = token.find("TYPE=");
  if (p == std::string::npos || p <= 10) return false;
  // Cut by position. In "[ROOM ID=123 TYPE=4]" the id starts at 9 and "TYPE=" is at 13, so the id
  // has 13 - 1 - 9 = 3 characters and the type is the one character at 18.
  const std::string idPart = token.substr(9, p - 1 - 9);
  const std::string typePart = token.substr(p + 5, token.size() - 1 - (p + 5));
  // Nine digits reach 999999999 at most, so the type fits an int in atoi.
  if (!AllDigits(idPart) || !AllDigits(typePart) || idPart.size() > 10 || typePart.size() > 9) return false;
  // Every id converts, a single digit too.
  if (!idPart.empty()) roomId = static_cast<DWORD>(std::strtoul(idPart.c_str(), nullptr, 10));
  if (!typePart.empty()) type = std::atoi(typePart.c_str());
  return true;
}

// Cuts the text after each ']' and looks for a token at the end of each piece. Whatever is not a
// valid token passes through unchanged, and `rest` gets shorter on every turn, so the loop ends.
CString CBroadMsgHtmlCtrl::LinkRoomReferences(const CString& text) {
  std::string rest = Str(EscapeLogText(text));
  std::string out;
  for (;;) {
    const size_t close = rest.find(']');
    if (close == std::string::npos) {
      out += rest;
      break;
    }
    const std::string piece = rest.substr(0, close + 1);
    rest.erase(0, close + 1);
    // The last '[' counts: in "a[b[ROOM ID=7 TYPE=1]" the part "a[b" stays plain text and the
    // token after it becomes the link.
    const size_t open = piece.rfind('[');
    if (open == std::string::npos) {
      out += piece;
      continue;
    }
    const std::string token = piece.substr(open);
    out += piece.substr(0, open);
    DWORD room = 0;
    int type = 0;
    if (ParseRoomLinkToken(token, room, type)) {
      CString link;
      // The link is printed from the parsed numbers, not from the sender's characters.
      // HandleRoomUrl reads the same cmd, roomid and type names back.
      link.Format("<a href='roomurl://cmd=enterroom&roomid=%lu&type=%d'>进入该房间</a>",
                  static_cast<unsigned long>(room), type);
      out += Str(link);
    } else {
      out += token;
    }
  }
  return CString(out);
}

CString CBroadMsgHtmlCtrl::FormatBroadcast(DWORD sender, const CString& nickname, COLORREF colour, long heightTwips,
                                           const CString& text) {
  // Measured before escaping, which can make the text longer.
  if (text.GetLength() > kBroadcastMaxBytes) return CString();
  if (m_strFaceFolder.IsEmpty()) m_strFaceFolder = ChatLogRootDir() + "face\\";
  // There are 20 twips to a point: 240 gives 12 points, while 180 gives 9 and is raised to 10.
  // Anything above 24 is cut to 24.
  long points = heightTwips / 20;
  if (points < 10) points = 10;
  if (points > 24) points = 24;
  CString head, font;
  head.Format("%s(%lu)<img src=\"%sgloab_msg.bmp\"></img>", EscapeLogText(nickname).GetString(),
              static_cast<unsigned long>(sender), m_strFaceFolder.GetString());
  font.Format("<font style=\"font:%dpt '%s';color:#%s\">", static_cast<int>(points), "宋体",
              ColorToHtmlHex(colour).GetString());
  return CString("<div style='line-height:2pt'>&nbsp;</div>") + "<div style=\"font:10.0pt '宋体';color:#0000ff\"> " +
         head + "<br>&nbsp&nbsp&nbsp&nbsp" + font + LinkRoomReferences(text) + "</font>" + "</div>";
}

void CBroadMsgHtmlCtrl::AppendBroadcast(DWORD sender, const CString& nickname, COLORREF colour, long heightTwips,
                                        const CString& text) {
  // Kept apart from m_strRetained, which is empty right after a rebuild; OnDocumentComplete then
  // falls back on this block.
  m_strLastBlock = FormatBroadcast(sender, nickname, colour, heightTwips, text);
  InsertBroadcastHtml(m_strLastBlock);
}

void CBroadMsgHtmlCtrl::InsertBlocks(const CString& html) {
  if (!m_pDocument || html.IsEmpty()) return;
  m_pDocument->FindElement("DIV", "BROADMSG_CHAT").InsertAdjacentHTML("BeforeEnd", html);
}

// re_size runs first so that the scroll to the end uses the current height. Both functions come
// from the skeleton, so nothing runs before the page is ready, nor while m_nScroll is 0.
void CBroadMsgHtmlCtrl::Scroll() {
  if (m_bDocumentReady && m_nScroll != 0 && m_pDocument)
    m_pDocument->ExecScript("re_size();scroll_b();", "javascript");
}

// Keeps the page from growing without end. The tenth block rewrites the page with blocks 1 to 10
// and empties the store; 11 to 19 are then added below them, and the twentieth rewrites the page
// with 11 to 20 only. An empty block counts as well, though it shows nothing.
void CBroadMsgHtmlCtrl::InsertBroadcastHtml(const CString& block) {
  ++m_nBlockCount;
  m_strRetained += block;
  if (m_nBlockCount < m_nRebuildLimit) {
    InsertBlocks(block);
  } else {
    m_nBlockCount = 0;
    ResetDocument();
    InsertBlocks(m_strRetained);
    m_strRetained.Empty();
  }
  Scroll();
}

// Leaves an empty container behind, so a caller that wants blocks kept must insert them again
// afterwards.
void CBroadMsgHtmlCtrl::ResetDocument() {
  m_strPendingDocument = kSkeleton;
  if (!m_bDocumentReady || !m_pDocument) return;
  m_pDocument->Clear();
  m_pDocument->Write(m_strPendingDocument);
  m_pDocument->Close();
}

void CBroadMsgHtmlCtrl::OnDocumentComplete(LPCTSTR lpszURL) {
  CMoreHtmlView::OnDocumentComplete(lpszURL);
  if (!m_pDocument) return;
  // Must be set before ResetDocument, which otherwise returns without writing the page.
  m_bDocumentReady = 1;
  ResetDocument();
  // Broadcasts that came before the page show with it, in order.
  InsertBlocks(m_strRetained.IsEmpty() ? m_strLastBlock : m_strRetained);
  Scroll();
}

void CBroadMsgHtmlCtrl::OnDestroy() {
  // Dropped before the base class tears down; the other methods test this pointer and then do
  // nothing.
  m_pDocument = nullptr;
  CMoreHtmlView::OnDestroy();
}

LRESULT CBroadMsgHtmlCtrl::OnClear(WPARAM, LPARAM) {
  m_strRetained.Empty();
  m_strLastBlock.Empty();
  m_strPendingDocument.Empty();
  // The count starts again with the emptied store, so the next rebuild comes ten blocks after the
  // clear.
  m_nBlockCount = 0;
  ResetDocument();
  return 0;
}

void CBroadMsgHtmlCtrl::OnCopy() {
  if (m_pDocument) m_pDocument->ExecCommand("Copy", FALSE, nullptr);
}

CString CBroadMsgHtmlCtrl::GetBlocksText() {
  if (!m_pDocument) return CString();
  return m_pDocument->FindElement("DIV", "BROADMSG_CHAT").GetInnerText();
}

CString CBroadMsgHtmlCtrl::GetBlocksHtml() {
  if (!m_pDocument) return CString();
  return m_pDocument->FindElement("DIV", "BROADMSG_CHAT").GetInnerHTML();
}

// ---------------------------------------------------------------- links

void CBroadMsgHtmlCtrl::ParseUrlQuery(const std::string& text, std::map<std::string, std::string>& out) {
  // Splits at '&' and then at the first '='. "a=1&b=2" gives two entries and "a=" an empty value;
  // pieces without '=' or without a name are skipped, and a repeated name keeps its last value.
  // Values are stored as written, with no percent decoding.
  size_t start = 0;
  for (;;) {
    const size_t amp = text.find('&', start);
    const std::string piece = text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    const size_t eq = piece.find('=');
    if (piece.size() >= 2 && eq != std::string::npos && eq >= 1) out[piece.substr(0, eq)] = piece.substr(eq + 1);
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
}

void CBroadMsgHtmlCtrl::HandleRoomUrl(const CString& url) {
  const std::string full = Str(url);
  if (full.size() < 10) return;
  std::map<std::string, std::string> query;
  ParseUrlQuery(full.substr(10), query);
  if (query.empty()) return;
  const auto cmd = query.find("cmd");
  if (cmd == query.end() || Lower(cmd->second) != "enterroom") return;
  const auto id = query.find("roomid");
  const auto type = query.find("type");
  // A missing room id becomes 0 and a missing type -1, so the owner can tell no type from type 0.
  const DWORD room = id == query.end() ? 0 : static_cast<DWORD>(std::strtoul(id->second.c_str(), nullptr, 10));
  const long roomType = type == query.end() ? -1 : std::atol(type->second.c_str());
  CWnd* owner = m_pOwner ? m_pOwner : GetParent();
  // Posted rather than sent, so the browser's navigation callback returns before the owner acts on
  // it.
  if (owner) owner->PostMessage(WM_BROADCAST_ENTERROOM, room, static_cast<LPARAM>(roomType));
}

void CBroadMsgHtmlCtrl::OnNewWindow2(BOOL* pbCancel) { *pbCancel = TRUE; }

void CBroadMsgHtmlCtrl::OnBeforeNavigate2(LPCTSTR lpszURL, BOOL* pbCancel) {
  if (!GetSafeHwnd()) return;
  const std::string url = lpszURL ? lpszURL : "";
  // The blank page and the control's own resource page load normally; the first is compared
  // without regard to case, the second exactly.
  if (Lower(url) == Lower(Str(m_strIgnoredUrl))) return;
  if (!m_resourceUrl.IsEmpty() && url == Str(m_resourceUrl)) return;
  // The view shows its own page only; room links are the one thing it acts on.
  *pbCancel = TRUE;
  if (url.find("roomurl://") != std::string::npos) HandleRoomUrl(CString(url));
}

BOOL CBroadMsgHtmlCtrl::PreTranslateMessage(MSG* pMsg) {
  // Both halves of a right click are consumed, so the base class sees neither; the menu opens on
  // the press.
  if (pMsg->message == WM_RBUTTONDOWN || pMsg->message == WM_RBUTTONUP) {
    if (pMsg->message == WM_RBUTTONDOWN) {
      CMenu menu;
      if (menu.LoadMenu(IDR_CHATLOG_MENU)) {
        if (CMenu* popup = menu.GetSubMenu(0)) {
          popup->RemoveMenu(ID_CHATLOG_SAVEPICTURE, MF_BYCOMMAND);
          popup->RemoveMenu(ID_CHATLOG_ADDEMOTION, MF_BYCOMMAND);
          popup->RemoveMenu(ID_CHATLOG_SELECTALL, MF_BYCOMMAND);
          CPoint pt;
          GetCursorPos(&pt);
          popup->TrackPopupMenu(TPM_RIGHTBUTTON, pt.x, pt.y, this);
        }
      }
    }
    return TRUE;
  }
  return CMoreHtmlView::PreTranslateMessage(pMsg);
}

}  // namespace IMPTPChat
