/*
 * Builds the HTML for one chat line from a peer's message. Body cuts the text, splits it at the
 * first "<" and lets CheckTag rebuild an accepted picture or stream tag, while the rest passes
 * through TextPiece, which escapes it, swaps emoticon codes for pictures and links addresses. The
 * two line formatters add the names, the font and the closing tags. Pictures inside text leave the
 * markers "</FONT1>" and "<FONT>", which the formatters later replace by the line's real closing
 * and opening tags. The picture list belongs to the view and grows with each code replaced.
 */
#include "plugins/chatroom/ChatLineFormatter.h"

#include <string>
#include <string_view>
#include <utility>

#include "client/chatui/controls/HTMLCtrl.h"  // ColorToHtmlHex
#include "plugins/chatroom/ChatTextStrings.h"
#include "plugins/chatroom/CompareNoCaseN.h"

namespace IMPTPChat {

namespace {

// Media tails a sender's client writes after the stream address.
const char kTail1[] = "AUTOSTART=TRUE LOOP=FALSE CONTROLS=FALSE ALIGN=\"ABSBOTTOM\"></EMBED>";
const char kTail2[] =
    "AUTOSTART=TRUE LOOP=FALSE WIDTH=320 HEIGHT=60 CONTROLS=TRUE ALIGN=\"ABSBOTTOM\"></EMBED>";
const char kTail3[] =
    "WiDth='240' heIght='210' consOle=vIDeo1 CONtrOls=ImageWindow "
    "TYPE=\"audio/x-pn-realaudio-plugin\"></embed>";

const char kLineGap[] = "<div style='line-height:2pt'>&nbsp;</div>";
const char kLineStart[] = "<div style=\"font:10.0pt '宋体';color:#282828\"> ";
const char kStageLineStart[] = "<div style=\"font:10.0pt '宋体';color:#FFFFFF\"> ";
const char kContinued[] = "<div style=\"font:10.0pt '宋体';color:#282828\"> <br>&nbsp&nbsp&nbsp&nbsp%s%s";

// Green user links (the own conversation) and blue ones (everyone else's).
const char kLinkG[] =
    "<a style=\"text-decoration:none;color:#008000\"\t\t\t\t\t\t\t"
    "href=\"immchat://%u/srcroomid=%d/nickname=%s/\">[%s]</a>";
// Differs from kLinkG only in the two blanks before href.
const char kLinkG2[] =
    "<a style=\"text-decoration:none;color:#008000\"\t\t\t\t\t\t\t  "
    "href=\"immchat://%u/srcroomid=%d/nickname=%s/\">[%s]</a>";
const char kLinkB[] =
    "<a style=\"text-decoration:none;color:#0000a8\"\t\t"
    "href=\"immchat://%u/srcroomid=%d/nickname=%s/\">[%s]</a>";

// Copies by length, so a zero byte inside the string does not end the copy.
std::string Str(const CString& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }

bool StartsNoCase(const std::string& s, const char* prefix) {
  const size_t n = std::char_traits<char>::length(prefix);
  return s.size() >= n && CompareNoCaseN(s.c_str(), prefix, n) == 0;
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains the pattern cannot
  // loop. The pattern must not be empty.
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
}

// A GBK double-byte character starts at `i`.
bool DoubleByteAt(const std::string& s, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(s[i]);
  // A lead byte at the very end has no partner and counts as a single byte.
  if (lead < 0x81 || lead > 0xFE || i + 1 >= s.size()) return false;
  const unsigned char trail = static_cast<unsigned char>(s[i + 1]);
  return trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

// The first `limit` bytes at most, never ending inside a double-byte character.
std::string CutGbk(const std::string& s, size_t limit) {
  if (s.size() <= limit) return s;
  size_t i = 0;
  while (i < limit) {
    const size_t step = DoubleByteAt(s, i) ? 2 : 1;
    // With a limit of 200 and a double-byte character starting at byte 199, the step would reach
    // 201, so the cut falls at 199.
    if (i + step > limit) break;
    i += step;
  }
  return s.substr(0, i);
}

// "<" and ">" as text; "&" stays, so a sender's own "&lt;" still shows "<".
std::string EscapeAngles(std::string s) {
  // Working byte by byte is correct for GBK, because trail bytes start at 0x40, above both "<"
  // (0x3C) and ">" (0x3E).
  ReplaceAll(s, "<", "&lt;");
  ReplaceAll(s, ">", "&gt;");
  return s;
}

// A name inside a link address: everything but unreserved ASCII as %XX.
std::string PercentEncode(const std::string& s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      // High half first, so a "/" (0x2F) becomes "%2F" and cannot end the nickname part of the
      // link address.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// An address that may stand between our own quotes: no blank, control byte,
// quote or angle bracket.
bool CleanAddress(const std::string& a) {
  if (a.empty()) return false;
  for (const char ch : a) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Bytes from 0x80 up pass, so a local path may contain Chinese characters.
    if (c <= 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`')
      return false;
  }
  return true;
}

// Only the face's harmless bytes reach the style attribute, at most 31.
std::string CleanFace(const CString& face) {
  std::string out;
  const std::string in = Str(face);
  for (size_t i = 0; i < in.size() && out.size() < 31;) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    // Pairs are taken whole before the filter below, since a trail byte can equal a filtered one
    // such as the backslash (0x5C), and dropping it would break the character.
    if (DoubleByteAt(in, i)) {
      if (out.size() + 2 > 31) break;
      out.append(in, i, 2);
      i += 2;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\'' && c != '\\' && c != ';' && c != '<' && c != '>' &&
        c != '{' && c != '}' && c != 0x7F)
      out += static_cast<char>(c);
    ++i;
  }
  return out;
}

// The format must take number, room, encoded name and shown name in that order. The name is
// percent-encoded for the address and angle-escaped for the visible text.
CString UserLink(const char* format, DWORD uin, int room, const CString& name) {
  const std::string n = Str(name);
  CString link;
  link.Format(format, static_cast<unsigned>(uin), room, PercentEncode(n).c_str(),
              EscapeAngles(n).c_str());
  return link;
}

CString StageLink(const char* format, DWORD uin, const CString& name) {
  CString link;
  link.Format(format, static_cast<unsigned>(uin), EscapeAngles(Str(name)).c_str());
  return link;
}

// FormatChatLine makes these part of its opening tag, so bold, italic and underline are restored
// after each picture and line break. Closing must test the same flags.
CString Effects(const ChatTextFormat& m) {
  CString s;
  if (m.bold) s += "<b>";
  if (m.italic) s += "<i>";
  if (m.underline) s += "<u>";
  return s;
}

CString Closing(const ChatTextFormat& m) {
  CString s = " ";
  if (m.bold) s += "</b>";
  if (m.italic) s += "</i>";
  if (m.underline) s += "</u>";
  s += "</font>";
  return s;
}

// Ends the line and resolves what is still open in it. Each "</FONT1>" left by a picture becomes
// the real closing tags, and each CR LF starts a new indented block that repeats the opening font
// tag. The caller must have replaced the "<FONT>" markers already.
void FinishLine(CString& line, const CString& open, const CString& close) {
  line += close;
  line += "</div>";
  line.Replace("</FONT1>", close);
  CString continued;
  continued.Format(kContinued, open.GetString(), "");
  line.Replace("\r\n", continued);
}

}  // namespace

ChatLineFormatter::ChatLineFormatter(DWORD ownUin, CString rootDir,
                                     std::vector<CString>& pictureSources)
    : m_ownUin(ownUin), m_rootDir(std::move(rootDir)), m_pictureSources(pictureSources) {
  // Until the room's own choice is known, media stay blocked in both chats.
  m_settings.blockPublicMedia = 1;
  m_settings.blockPrivateMedia = 1;
}

// The root is joined without a separator, so it has to end in a backslash itself: "C:\App\" gives
// "C:\App\face\Emotion".
CString ChatLineFormatter::EmotionFolder() const {
  return m_rootDir.GetLength() ? m_rootDir + "face\\Emotion" : CString();
}

CString ChatLineFormatter::GiftFolder() const {
  return m_rootDir.GetLength() ? m_rootDir + "face\\Gift" : CString();
}

bool ChatLineFormatter::OwnPictureFile(const ChatTextFormat& msg, const std::string& path) const {
  // An own number of 0 is refused, as a message with sender 0 would otherwise count as one's own.
  if (msg.sender != m_ownUin || m_ownUin == 0 || m_rootDir.GetLength() == 0) return false;
  // The test below compares only the start of the path, which a path climbing out through ".."
  // would still pass.
  if (path.find("..") != std::string::npos) return false;
  const std::string root = Str(m_rootDir);
  const std::string uin = std::to_string(m_ownUin);
  for (const std::string& folder :
       {root + "ScreenBmp\\", root + uin + "\\UserFace\\", root + "\\" + uin + "\\UserFace\\"}) {
    // The comparison is case-sensitive, and the bare folder without a file name does not pass.
    if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0) return true;
  }
  return false;
}

// Expects both outputs empty. On success markup holds a tag rebuilt from the checked address and
// after holds the remaining text; on refusal markup stays empty and after holds the message to
// show. The remaining text is not searched for further tags, so a second picture in it appears as
// plain text.
void ChatLineFormatter::CheckTag(const ChatTextFormat& msg, const std::string& content,
                                 std::string& markup, std::string& after) {
  static const char kClose[] = "></IMG>";
  if (StartsNoCase(content, "<IMG SRC=")) {
    std::string address;
    size_t end = std::string::npos;
    // "<IMG SRC=" is 9 bytes long, so index 9 is the first byte of the address or its opening
    // quote.
    if (content.size() > 9 && content[9] == '"') {
      // The own echo names a local file between quotes.
      const size_t quote = content.find('"', 10);
      if (quote != std::string::npos && content.compare(quote + 1, 7, kClose) == 0) {
        address = content.substr(10, quote - 10);
        if (StartsNoCase(address, "file:///") && CleanAddress(address) &&
            OwnPictureFile(msg, address.substr(8)))
          end = quote + 1 + 7;
      }
    } else {
      const size_t close = content.find(kClose, 9);
      if (close != std::string::npos) {
        address = content.substr(9, close - 9);
        if ((StartsNoCase(address, "http://") || StartsNoCase(address, "https://")) &&
            CleanAddress(address))
          end = close + 7;
      }
    }
    if (end != std::string::npos) {
      markup = "<img src=\"" + address + "\">";
      after = content.substr(end);
      return;
    }
    after = "Invalid Script";
    return;
  }
  const bool mms = StartsNoCase(content, "<EMBED SRC=mms://");
  if (mms || StartsNoCase(content, "<EMBED SRC=http://") || StartsNoCase(content, "<EMBED SRC=rtsp://")) {
    // Only the first blank is looked at: the address before it, a known
    // tail after it. The stream is offered as a link; nothing plays by itself.
    const size_t blank = content.find(' ', mms ? 17 : 18);
    if (blank != std::string::npos) {
      const std::string address = content.substr(11, blank - 11);
      const std::string tail = content.substr(blank + 1);
      const size_t t3 = sizeof kTail3 - 1;
      bool known = false;
      // The first two tails must be the whole rest of the message. The third need only start it,
      // and what follows is kept as text.
      if (tail == kTail1 || tail == kTail2) {
        known = true;
      } else if (tail.compare(0, t3, kTail3) == 0) {
        known = true;
        after = tail.substr(t3);
      }
      if (known && CleanAddress(address)) {
        markup = "<a href=\"" + address + "\">" + address + "</a>";
        return;
      }
    }
    // This also replaces any text kept after the third tail when the address itself was refused.
    after = "Invalid Address";
    return;
  }
  // Other content starting with "<" ends here as well, so "a < b" is shown as "a Invalid Script".
  after = "Invalid Script";
}

// The order matters. The code search expects the escaped form "#&lt;NNN&gt;#", and escaping later
// would turn the inserted tags into text. The blank replacement comes last and also runs over
// those tags, so they must not contain two blanks in a row.
CString ChatLineFormatter::TextPiece(const std::string& text) {
  if (text.empty()) return CString();
  CString piece = ReplaceEmotionCodes(CString(EscapeAngles(text)));
  piece.Replace("  ", "&nbsp");
  return piece;
}

CString ChatLineFormatter::Body(const ChatTextFormat& msg) {
  // The limit applies to the raw bytes, before escaping lengthens them. A tag that loses its end
  // here no longer matches in CheckTag and is refused.
  const std::string text = CutGbk(Str(msg.text), kChatLineMaxBytes);
  std::string prefix;
  std::string content = text;
  const size_t lt = text.find('<');
  if (lt != std::string::npos && lt > 0) {
    prefix = text.substr(0, lt);
    content = text.substr(lt);
  }
  bool picture = false;
  // A tag written as "<USE SRC" passes the same address check as "<IMG SRC", but the room's media
  // blocking does not hold it back.
  if (content.find("<USE SRC") != std::string::npos) {
    ReplaceAll(content, "<USE SRC", "<IMG SRC");
    picture = true;
  }
  const bool blocked = (msg.isPrivate ? m_settings.blockPrivateMedia : m_settings.blockPublicMedia) != 0;
  std::string markup;
  // Without any "<" the prefix is empty and the whole message goes through as this text.
  std::string after = content;
  if (!content.empty() && content[0] == '<') {
    after.clear();
    if (blocked && !picture)
      after = Str(ChatTextString(IDS_MEDIA_BLOCKED));
    else
      CheckTag(msg, content, markup, after);
  }
  // The markup is joined in as it is, because CheckTag wrote it; escaping it would show the tag
  // instead of the picture or link.
  return TextPiece(prefix) + CString(markup) + TextPiece(after);
}

// Without an action, the line reads sender, receiver and time. An action is a template that must
// start with its only "#1" and hold exactly one "#2"; anything else falls back to a fixed
// template. Action lines do not show the time.
CString ChatLineFormatter::NamesPart(const ChatTextFormat& msg, const CString& senderLink,
                                     const CString& receiverLink, const CString& time) {
  const std::string action = EscapeAngles(Str(msg.action));
  if (action.empty()) {
    CString part = senderLink + ChatTextString(IDS_CHAT_TO) + receiverLink + ChatTextString(IDS_CHAT_SAYS);
    part.AppendFormat("(%s)", time.GetString());
    part += ":  ";
    return part;
  }
  const size_t one = action.find("#1");
  const size_t two = action.find("#2");
  const bool valid = one == 0 && action.find("#1", 2) == std::string::npos &&
                     two != std::string::npos && action.find("#2", two + 2) == std::string::npos;
  const std::string templ = valid ? action : std::string("#1???: #2");
  // One pass, so a name that itself holds "#2" is not taken for the marker.
  const size_t p2 = templ.find("#2");
  // For "#1 waves to #2." p2 is 12, so " waves to " goes between the two links and "." after them.
  return senderLink + CString(templ.substr(2, p2 - 2)) + receiverLink + CString(templ.substr(p2 + 2));
}

CString ChatLineFormatter::FormatChatLine(const ChatTextFormat& msg, const CString& time,
                                          int sourceRoom) {
  CString body = Body(msg);
  const CString colour = ColorToHtmlHex(msg.colour);

  CString senderLink, receiverLink;
  // The source room goes into the other person's link, while one's own link carries 0. The
  // receiver is tested first, so a message to oneself takes this branch. Between two other people
  // both links carry the room.
  if (msg.receiver == m_ownUin) {
    senderLink = UserLink(kLinkG, msg.sender, sourceRoom, msg.senderName);
    receiverLink = UserLink(kLinkG2, msg.receiver, 0, msg.receiverName);
  } else if (msg.sender == m_ownUin) {
    senderLink = UserLink(kLinkG, msg.sender, 0, msg.senderName);
    receiverLink = UserLink(kLinkG2, msg.receiver, sourceRoom, msg.receiverName);
  } else {
    senderLink = UserLink(kLinkB, msg.sender, sourceRoom, msg.senderName);
    receiverLink = UserLink(kLinkB, msg.receiver, sourceRoom, msg.receiverName);
  }

  CString line = kLineGap;
  line += kLineStart;
  if (msg.isPrivate) line += "※" + ChatTextString(IDS_CHAT_WHISPER) + " ";
  line += NamesPart(msg, senderLink, receiverLink, time);

  // Keeps the size between 10 and 24 points: 8 becomes 10 and 30 becomes 24.
  const DWORD size = msg.size < 10 ? 10 : (msg.size > 24 ? 24 : msg.size);
  CString open;
  open.Format("<font style=\"font:%dpt '%s';color:#%s\">", static_cast<int>(size),
              CleanFace(msg.face).c_str(), colour.GetString());
  open += Effects(msg);
  line += "<br> ";
  line += "&nbsp&nbsp&nbsp&nbsp";
  // Restores the font behind each picture. A "<FONT>" typed by a peer is already escaped, so only
  // the markers from ReplaceCodes match.
  body.Replace("<FONT>", open);
  line += open + body;
  FinishLine(line, open, Closing(msg));
  return line;
}

// Uses the same Body as the ordinary line, so media blocking, tag checks and picture placeholders
// work alike. The message's own face, size and colour are ignored, and the links carry neither
// room nor nickname.
CString ChatLineFormatter::FormatStageChatLine(const ChatTextFormat& msg, const CString& time) {
  CString body = Body(msg);

  CString notify;
  notify.Format("<IMG SRC =\"file://%s\\face\\Notify.gif\"></IMG>", m_rootDir.GetString());
  CString senderLink;
  senderLink.Format("%s ", notify.GetString());
  senderLink += StageLink(
      "<a style=\"text-decoration:none;color:#FFFFFF\"\t\t\t\t\t\t\thref=\"immchat://%u/\">[%s]</a>",
      msg.sender, msg.senderName);
  // The two receiver links differ only in the number of blanks before href.
  const bool mine = msg.sender == m_ownUin || msg.receiver == m_ownUin;
  const CString receiverLink = StageLink(
      mine ? "<a style=\"text-decoration:none;color:#FFFFFF\"\t\t\t\t\t\t\t    href=\"immchat://%u/\">[%s]</a>"
           : "<a style=\"text-decoration:none;color:#FFFFFF\"\t\t\t\t\t\t\t  href=\"immchat://%u/\">[%s]</a>",
      msg.receiver, msg.receiverName);

  CString line = kLineGap;
  line += kStageLineStart;
  if (msg.isPrivate) line += "※" + ChatTextString(IDS_CHAT_WHISPER) + " ";
  line += NamesPart(msg, senderLink, receiverLink, time);

  const CString open = "<font style=\"font:10pt '宋体';color:#FFFFFF\">";
  body.Replace("<FONT>", open);
  line += open + body;
  FinishLine(line, open, Closing(msg));
  return line;
}

CString ChatLineFormatter::ReplaceEmotionCodes(const CString& text) {
  return ReplaceCodes(text, EmotionFolder(), "Emotion");
}

// Nothing is escaped on this path, so the caller must pass text whose angle brackets are already
// "&lt;" and "&gt;".
CString ChatLineFormatter::ReplaceGiftCodes(const CString& text) {
  return ReplaceCodes(text, GiftFolder(), "Gift");
}

// Replaces each "#&lt;NNN&gt;#" by a numbered image and records its file. With three files already
// listed, "#&lt;012&gt;#" in the Emotion folder becomes image3, and "Emotion012.gif" is added as
// the fourth entry.
CString ChatLineFormatter::ReplaceCodes(const CString& in, const CString& folder, const char* stem) {
  const std::string text = Str(in);
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t h = text.find("#&lt;", pos);
    // Checked before comparing at h + 8, since compare throws when its start lies beyond the end
    // of the string.
    if (h == std::string::npos || text.size() - h < 9) break;
    if (text.compare(h + 8, 5, "&gt;#") != 0 || text.size() - h < 13) break;
    const std::string code = text.substr(h + 5, 3);
    bool digits = true;
    for (const char c : code) digits = digits && c >= '0' && c <= '9';
    if (!digits) break;  // a malformed code ends the replacement
    out.append(text, pos, h - pos);
    // Taken before the push, so the number in the id is the entry's index. Removing or reordering
    // entries would make placeholders already written point to the wrong file.
    const size_t index = m_pictureSources.size();
    m_pictureSources.push_back(folder + "\\" + stem + CString(code) + ".gif");
    // The leading blank also ends a web address standing directly before the code; without it
    // LinkUrls would read the tag as part of the address.
    out += " </FONT1><img id=image" + std::to_string(index) + "><FONT>";
    pos = h + 13;
  }
  out.append(text, pos, std::string::npos);
  return LinkUrls(LinkUrls(CString(out), "http://"), "www");
}

CString ChatLineFormatter::LinkUrls(const CString& in, const CString& tokenText) {
  const std::string text = Str(in);
  const std::string token = Str(tokenText);
  const bool www = token == "www";
  std::string out;
  size_t pos = 0;
  for (;;) {
    // An empty token would match at every position, so it finds nothing instead.
    const size_t p = token.empty() ? std::string::npos : text.find(token, pos);
    if (p == std::string::npos) break;
    const unsigned char before = p > 0 ? static_cast<unsigned char>(text[p - 1]) : ' ';
    // An address is linked at the start of the text, after a blank or after a byte from 0x80 up,
    // so Chinese text may touch it. Otherwise one byte of the token is copied and the search moves
    // on.
    if (p > 0 && before != ' ' && before < 0x80) {
      out.append(text, pos, p + 1 - pos);
      pos = p + 1;
      continue;
    }
    size_t end = p;
    while (end < text.size()) {
      const unsigned char c = static_cast<unsigned char>(text[end]);
      // The address runs to the next blank, control byte or byte from 0x80 up, so Chinese text
      // written straight after it stays outside the link.
      if (c >= 0x80 || c <= 0x20) break;
      ++end;
    }
    const std::string url = text.substr(p, end - p);
    std::string href = url;
    // Quotes and angle brackets are encoded so the address cannot end the quoted attribute it is
    // placed in.
    ReplaceAll(href, "\"", "%22");
    ReplaceAll(href, "'", "%27");
    ReplaceAll(href, "<", "%3C");
    ReplaceAll(href, ">", "%3E");
    ReplaceAll(href, "`", "%60");
    std::string shown = url;
    ReplaceAll(shown, "\"", "&quot;");
    out.append(text, pos, p - pos);
    out += "<a style=\"color:#0000a8\" href=\"";
    // Without a scheme the browser would take the address as relative to the page.
    if (www) out += "http://";
    // One blank before target: the address is quoted, so nothing of the
    // line's blank handling may run into it.
    out += href + "\" target=_blank>" + shown + "</a>";
    pos = end;
  }
  out.append(text, pos, std::string::npos);
  return CString(out);
}

}  // namespace IMPTPChat
