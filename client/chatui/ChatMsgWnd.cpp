/*
 * Keeps the conversation as HTML and mirrors it into the page. AddMessage formats a record, adds
 * it to the transcript and then to the page if there is a document; otherwise the transcript holds
 * it until WritePage restores everything. Two members steer this: m_bReplace tells whether the
 * conversation block is rewritten whole or appended to, and m_nextImage is the first emoticon
 * whose file the page has not been given.
 */
#include "client/chatui/ChatMsgWnd.h"

#include <cstdio>
#include <string>

#include "platform/sys/Path.h"

namespace {

// The conversation page: a scrolling block holding a table whose cell holds
// the conversation block OUR_CHAT.
const char kPageHead[] =
    "<HEAD><STYLE type=text/css>font{LINE-HEIGHT: 150%}.scroll_t{FONT-FAMILY: \"宋体\";FONT-SIZE: 12px;"
    "SCROLLBAR-HIGHLIGHT-COLOR: #D2D2FF;SCROLLBAR-SHADOW-COLOR: #3C3CFF;SCROLLBAR-3DLIGHT-COLOR: #A3AEBD;"
    "SCROLLBAR-TRACK-COLOR: #CACAFF;SCROLLBAR-DARKSHADOW-COLOR: #C1C1FF;scrollbar-Base-Color: #46A9F3;"
    "Color:#0000D9}</STYLE><SCRIPT>function scroll_b(){ scroll_text.scrollTop = scroll_text.scrollHeight;}"
    "</SCRIPT></HEAD><BODY class=scroll_t id=bg_d bgColor=#ffffff onresize=re_size() bottomMargin=0 "
    "leftMargin=0  rightMargin=0 scroll=no topMargin=0><DIV class=scroll_t id=scroll_text style=\"HEIGHT: "
    "229px; LEFT: 0px; MARGIN-LEFT: 0px; MARGIN-RIGHT: 0px; MARGIN-TOP: 0px; OVERFLOW-X: hidden; OVERFLOW-Y: "
    "auto; POSITION: absolute; RIGHT: 0px; WIDTH: 100%; Z-INDEX: 10\"><TABLE border=0 cellPadding=10 "
    "cellSpacing=0 id=\"msg_t\" WIDTH=100%><TBODY><TR><TD><SCRIPT> function re_size(){ if "
    "(scroll_text.clientWidth > 110) { msg_t.width = scroll_text.clientWidth - 110; } if(bg_d.clientHeight > "
    "1) { scroll_text.style.height=bg_d.clientHeight-1;} }</SCRIPT>";
// Used as a printf format, hence the doubled "%"; the head is not, so its "%" signs stand single.
const char kPageTail[] =
    "<DIV class=scroll_t id=OUR_CHAT align=left style=\"BOTTOM: 100px; HEIGHT: 50%%; WIDTH: %d;WORD-WRAP: "
    "break-word\" Z-INDEX: 9;></DIV><br></TD></TR></TBODY></TABLE></DIV></BODY>";

// The page's own scripts do not run: these are its re_size and scroll_b, run
// by the control.
const char kFit[] =
    "(function(){var s=document.getElementById('scroll_text'),t=document.getElementById('msg_t'),"
    "b=document.getElementById('bg_d');if(!s||!t||!b)return;"
    "if(s.clientWidth>110){t.width=s.clientWidth-110;}"
    "if(b.clientHeight>1){s.style.height=(b.clientHeight-1)+'px';}})();";
const char kScroll[] =
    "(function(){var s=document.getElementById('scroll_text');if(s)s.scrollTop=s.scrollHeight;})();";

}  // namespace

CChatMsgWnd::CChatMsgWnd() {
  m_context.emotionFolder = GetEmotionFolder();
  // The record is read while the handler runs and no pointer to it is kept.
  OnMessage(WM_IM_ADDCHATMSG, &CChatMsgWnd::OnAddChatMsg);
}

CChatMsgWnd::~CChatMsgWnd() = default;

std::string CChatMsgWnd::GetEmotionFolder() { return plat::ProgramFolder() + "\\face\\Emotion"; }

LRESULT CChatMsgWnd::OnAddChatMsg(WPARAM wParam, LPARAM) {
  AddMessage(reinterpret_cast<NuqMsg*>(wParam));
  return 0;
}

void CChatMsgWnd::AddMessage(NuqMsg* message) {
  if (!message) return;
  const std::string html = FormatMessageHtml(message);
  // Stored before the page is touched, so a message that comes before the document exists is not
  // lost.
  m_transcript += html;
  m_bReplace = false;
  AppendHtml(html);
}

// The three go together: with an empty file list the next emoticon is image0 again, and
// m_nextImage must point at it.
void CChatMsgWnd::ResetTranscript() {
  m_transcript.clear();
  m_context.imageFiles.clear();
  m_nextImage = 0;
}

// Not a pure conversion: each emoticon adds a file to the context and uses up an id, and the
// record's text may be rewritten. The link setting is read anew on each call.
std::string CChatMsgWnd::FormatMessageHtml(NuqMsg* message) {
  m_context.makeLinks = m_bMakeLinks;
  return FormatChatMessageHtml(*message, m_context);
}

std::string CChatMsgWnd::ConvertText(const std::string& text) {
  m_context.makeLinks = m_bMakeLinks;
  return ConvertChatText(text, m_context);
}

void CChatMsgWnd::OnDocumentComplete(LPCTSTR lpszURL) {
  CHTMLCtrl::OnDocumentComplete(lpszURL);
  CRect client;
  GetClientRect(&client);
  // The 16 spare bytes leave room for the number. A client width of 400 gives a block width of
  // 370.
  char tail[sizeof kPageTail + 16];
  std::snprintf(tail, sizeof tail, kPageTail, client.Width() - 30);
  WritePage(std::string(kPageHead) + tail);
}

void CChatMsgWnd::WritePage(const std::string& page) {
  // The new page has new picture elements, so every file has to be set again, from image0 on.
  m_nextImage = 0;
  SetHtml(CString(page));
  UpdateWindow();
  m_bReplace = true;
  AppendHtml(m_transcript);
}

void CChatMsgWnd::AppendHtml(const std::string& html) {
  if (!GetHtmlDocument()) return;
  // The HTML goes in first, because an IMG element must be in the document before its file can be
  // set. With 3 files and m_nextImage at 2, only image2 is set. Without a document the early
  // return leaves m_nextImage alone, so the files wait for the next page.
  SetElementContent("DIV", "OUR_CHAT", html);
  while (m_nextImage < m_context.imageFiles.size()) {
    const std::string id = "image" + std::to_string(m_nextImage);
    SetElementContent("IMG", id.c_str(), m_context.imageFiles[m_nextImage]);
    ++m_nextImage;
  }
  if (m_bReady) ScrollToEnd();
}

void CChatMsgWnd::SetElementContent(const char* tag, const char* id, const std::string& value) {
  CHtmlDocument* doc = GetHtmlDocument();
  if (!doc) return;
  CHtmlElement element = doc->FindElement(tag, id);
  if (std::string(tag) == "IMG") {
    element.SetAttribute("src", value.c_str());
  } else if (m_bReplace) {
    // While replacing, `value` is not used: the block gets the whole transcript, which overwrites
    // what stood there.
    element.SetInnerHTML(m_transcript.c_str());
  } else {
    element.InsertAdjacentHTML("BeforeEnd", value.c_str());
  }
}

void CChatMsgWnd::ScrollToEnd() {
  // Fitting comes first, as it changes the block's height and with it the place of the end.
  if (CHtmlDocument* doc = GetHtmlDocument()) doc->ExecScript((std::string(kFit) + kScroll).c_str(), "javascript");
}

// Only refits; it does not jump to the end of the conversation.
void CChatMsgWnd::OnResized() {
  // What the page's onresize would do.
  if (CHtmlDocument* doc = GetHtmlDocument()) doc->ExecScript(kFit, "javascript");
}
