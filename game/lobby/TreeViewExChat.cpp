// The room chat of the right pane: the output's lines and the input's send.
#include <cstdio>
#include <ctime>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/LudoraDlg.h"
#include "game/lobby/RoomChatText.h"
#include "game/lobby/TreeViewEx.h"
#include "game/tablebase/FaceCodes.h"
#include "include/tavolex/ImageDataObject.h"
#include "include/tavolex/MessageIds.h"
#include "platform/core/Tick.h"
#include "platform/ui/RichEditConst.h"
#include "platform/ui/ServerRtf.h"

namespace {

// Writes the lines of the room chat's output and sends what the player types. Incoming messages
// enter through OnRecievedMessage, which unpacks them by id and hands the fields to an Insert or
// Welcome method; the player's own text comes in through OnBnClickedBtnChatSend, which shows it
// locally and then passes it to the room. A line is built from several small appends, with the
// selection moved to the end of the output before an append, so the order of the calls is the
// order on screen. Methods that need room data ask CurrentRoom() and do nothing when it gives
// none. The face chooser and the input's hint share the input control with the send step.
DWORD g_lastSent = 0;  // the tick of the last line this process sent

// The leading space lets the time follow a name directly, as in "name(5) 09:05:07". That text
// takes 9 bytes and a terminator, well within the 16.
std::string TimeText() {
  const std::time_t now = plat::Now();
  std::tm local{};
  localtime_r(&now, &local);
  char buf[16];
  std::snprintf(buf, sizeof(buf), " %02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

// Calls `text` for the runs between the "//fs" N "//fd" codes and `face` for
// each number; false when the text lacks either mark. Only digits between
// the marks make a code, so a line never names a picture file of its own.
template <class TextFn, class FaceFn>
bool WalkCodes(const std::string& s, TextFn text, FaceFn face) {
  return tablekit::WalkFaceCodes(s, text, face);
}

// Wraps a picture number so that InsertGifMove can take it: Code(61) is "//fs61//fd", which ends
// up as 61.gif.
std::string Code(int n) { return "//fs" + std::to_string(n) + "//fd"; }

// The read position for one StreamIn call. It points to the text without owning it, so the string
// must outlive the streaming.
struct StringSource {
  const std::string* text;
  size_t at = 0;
};

// Rich edit calls this repeatedly until it reports 0 bytes read. For a text of 10 bytes and a
// buffer of 4 it delivers 4, 4, 2 and then 0. The return value is an error code, so 0 means go on.
DWORD ReadString(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG* read) {
  auto* src = reinterpret_cast<StringSource*>(cookie);
  const size_t n = std::min<size_t>(static_cast<size_t>(count), src->text->size() - src->at);
  std::memcpy(buffer, src->text->data() + src->at, n);
  src->at += n;
  *read = static_cast<LONG>(n);
  return 0;
}

// A brace or backslash in a name would otherwise be read as RTF syntax and could close a group
// early: "a{b" becomes "a\{b".
std::string RtfSafe(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '{' || c == '}') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// Puts the insertion point at the end with nothing selected. Without it the next insert would land
// where the user last clicked, or replace the text they had marked.
void CTreeViewEx::SelectEnd() { m_chatOut.SetSel(-1, -1); }

// Posted, not sent, so the scroll is handled from the message loop after the current handler has
// finished adding its pieces.
void CTreeViewEx::ScrollOutputToBottom() {
  if (m_chatOut.GetSafeHwnd()) m_chatOut.PostMessage(WM_VSCROLL, SB_BOTTOM, 0);
}

// The basic append for coloured text. With decorative off, size and face stay out of the mask and
// are left as they are at the insertion point.
void CTreeViewEx::InsertNormalText(const char* text, bool decorative, COLORREF colour) {
  if (!m_chatOut.GetSafeHwnd() || !text) return;
  SelectEnd();
  CHARFORMAT2 cf;
  // CFM_LINK in the mask with no link effect switches the link style off. Otherwise text appended
  // after a linked number could carry the link on.
  cf.dwMask = CFM_COLOR | CFM_LINK;
  cf.dwEffects = 0;
  cf.crTextColor = colour;
  if (decorative) {
    cf.dwMask |= CFM_SIZE | CFM_FACE;
    // Heights are in twips, a twentieth of a point, so 300 is 15 points.
    cf.yHeight = 300;
    std::snprintf(cf.szFaceName, sizeof(cf.szFaceName), "%s", "华文彩云");
  }
  m_chatOut.SetSelectionCharFormat(cf);
  m_chatOut.ReplaceSel(text);
}

void CTreeViewEx::AppendTextWithFormat(const char* text, CHARFORMAT2& format) {
  if (!m_chatOut.GetSafeHwnd() || !text) return;
  SelectEnd();
  // The format has to be set on the empty selection before ReplaceSel, because the inserted text
  // takes the format of the insertion point.
  m_chatOut.SetSelectionCharFormat(format);
  m_chatOut.ReplaceSel(text);
}

// The mask holds just the link bit, so colour and font are left untouched. A click is reported to
// the parent because SettingRoomChatModule turns on ENM_LINK.
void CTreeViewEx::InsertLinkedText(const char* text) {
  CHARFORMAT2 cf;
  cf.dwMask = CFM_LINK;
  cf.dwEffects = CFE_LINK;
  AppendTextWithFormat(text, cf);
}

// For the lobby's own pictures, where the code number is the file name. The result of WalkCodes is
// dropped, so there is no plain-text fallback as the chat methods have; callers must pass text
// with codes.
void CTreeViewEx::InsertGifMove(const char* text, COLORREF colour) {
  if (!text) return;
  WalkCodes(
      text, [&](const std::string& run) { InsertNormalText(run.c_str(), true, colour); },
      [&](int n) {
        SelectEnd();
        CImageDataObject::InsertGif(&m_chatOut, ("lobby/Skins/Skin2/Gif/" + std::to_string(n) + ".gif").c_str());
      });
  m_chatOut.Invalidate();
}

// Returns 1 when the text had face codes and was inserted here, and 0 when the caller must insert
// it as plain text itself.
int CTreeViewEx::InsertOthersFaceText(const char* text, COLORREF colour) {
  if (!text) return 0;
  return WalkCodes(
             text, [&](const std::string& run) { InsertNormalText(run.c_str(), false, colour); },
             [&](int n) {
               SelectEnd();
               // Face codes are offset from the file numbers: code 28210 loads 1.gif. The full
               // code goes along as the last argument.
               CImageDataObject::InsertGif(&m_chatOut,
                                           ("Share/image/Face/" + std::to_string(n - 28209) + ".gif").c_str(), n);
             })
             ? 1
             : 0;
}

// With a nonzero selection the RTF goes in at the end of the output; with 0 the stream replaces
// the whole content. The local copy is enough as the source, since StreamIn has read it by the
// time it returns.
void CTreeViewEx::InsertRawOutputMessage(int selection, const char* rtf) {
  if (!m_chatOut.GetSafeHwnd() || !rtf) return;
  SelectEnd();
  const std::string text = rtf;
  StringSource src{&text};
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&src);
  es.pfnCallback = ReadString;
  m_chatOut.StreamIn(SF_RTF | (selection ? SFF_SELECTION : 0), es);
}

void CTreeViewEx::InsertSysFormatMessage(COLORREF colour, int, const char* text) {
  // Empty text is refused before the picture goes in, so no picture stands without a message.
  if (!text || !*text || !m_chatOut.GetSafeHwnd()) return;
  SelectEnd();
  CImageDataObject::InsertGif(&m_chatOut, "lobby/Skins/Skin2/PublicMessage/1.gif");
  CHARFORMAT2 cf;
  cf.dwMask = CFM_COLOR | CFM_BOLD | CFM_LINK;
  cf.dwEffects = CFE_BOLD;
  cf.crTextColor = colour;
  AppendTextWithFormat((roomchat::CutWhole(text, roomchat::kSystemTextMax) + "\n").c_str(), cf);
  ScrollOutputToBottom();
}

// Takes either RTF or plain text from the server; plain text goes on to InsertSysFormatMessage,
// which adds the picture and the bold format.
void CTreeViewEx::InsertSystemMessage(const std::string& text, COLORREF colour) {
  if (!m_chatOut.GetSafeHwnd()) return;
  // URL detection is on just while this message is inserted, so addresses in it become links. It
  // must be switched off again below, or later chat lines would be scanned as well.
  m_chatOut.SetAutoURLDetect(TRUE);
  if (roomchat::IsServerRtf(text)) {
    // Server text: only its text, fonts, colours and bold come through.
    SelectEnd();
    const std::string rtf = text;
    StringSource src{&rtf};
    EDITSTREAM es;
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&src);
    es.pfnCallback = ReadString;
    m_chatOut.StreamIn(SF_RTF | SFF_SELECTION | SFF_SERVERTEXT, es);
  } else {
    InsertSysFormatMessage(colour, 1, text.c_str());
  }
  m_chatOut.SetAutoURLDetect(FALSE);
  // EM_SCROLLCARET scrolls to the caret, so the caret has to be moved to the end first.
  SelectEnd();
  m_chatOut.SendMessage(EM_SCROLLCARET, 0, 0);
}

// Like the plain branch of InsertSystemMessage but with its own picture and length limit. RTF is
// not interpreted here: the text is inserted as it stands.
void CTreeViewEx::InsertGmMessage(const std::string& text, COLORREF colour) {
  if (!m_chatOut.GetSafeHwnd() || text.empty()) return;
  m_chatOut.SetAutoURLDetect(TRUE);
  SelectEnd();
  CImageDataObject::InsertGif(&m_chatOut, "lobby/Skins/Skin2/PublicMessage/2.gif");
  CHARFORMAT2 cf;
  cf.dwMask = CFM_COLOR | CFM_BOLD | CFM_LINK;
  cf.dwEffects = CFE_BOLD;
  cf.crTextColor = colour;
  AppendTextWithFormat((roomchat::CutWhole(text, roomchat::kGmTextMax) + "\n").c_str(), cf);
  m_chatOut.SetAutoURLDetect(FALSE);
  SelectEnd();
  m_chatOut.SendMessage(EM_SCROLLCARET, 0, 0);
}

// Writes the default welcome line with the player's name, game, room and id; it needs both a room
// and an own player.
void CTreeViewEx::InsertWelcomMessage() {
  CHallRoomInfo* room = CurrentRoom();
  if (!room || !room->GetOwnPlayer()) return;
  const CRoomPlayer* own = room->GetOwnPlayer();
  char line[2048];
  // The \' escapes are bytes of code page 936, as the header declares. Entry 1 of the colour table
  // is green and entry 2 black, so \b with \cf1 sets the inserted values in bold green. The names
  // go through RtfSafe because they land inside the RTF group.
  std::snprintf(line, sizeof(line),
                "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fprq2\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}{\\f1\\fmodern\\fprq6 "
                "\\'09\\'09et134 \\'cb\\'ce\\'cc\\'e5;}}{\\colortbl ;\\red0\\green128\\blue0;\\red0\\green0\\blue0;}{\\*\\generator "
                "Msftedit 5.41.21.2500;}\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs20\\'bb\\'b6\\'d3\\'ad\\b  \\cf1 %s "
                "\\cf0\\b0\\'c0\\'b4\\'b5\\'bd\\'d3\\'ce\\'cf\\'b7\\b  \\cf1 %s \\cf2\\b0\\'b5\\'c4\\'b7\\'bf\\'bc\\'e4\\b  \\cf1 "
                "%s\\cf0\\b0 , \\'c4\\'fa\\'b5\\'c4\\'d3\\'ce\\'cf\\'b7Id:\\b  \\cf1 %d\\cf0\\b0 .\\f1\\par}",
                RtfSafe(GetPlayerName(own)).c_str(), RtfSafe(room->GetGameName()).c_str(),
                RtfSafe(room->GetRoomName()).c_str(), static_cast<int>(own->m_info.uin));
  InsertRawOutputMessage(1, line);
}

// Builds one line from a picture for own or other player, the picture of the kind, the name with
// its number, and a closing picture. Kinds other than 12, 22 and 32 write nothing.
void CTreeViewEx::WelcomeVipMember(BYTE kind, const std::string& nickname, uint32_t uin, bool own) {
  int picture = 0;
  COLORREF colour = 0;
  switch (kind) {
    // COLORREF is stored as blue, green, red: 0x0E67FF is red 255, green 103, blue 14, an orange.
    case 12: picture = 50; colour = 0x0E67FF; break;
    case 22: picture = 52; colour = 0x0096FF; break;
    case 32: picture = 53; colour = 0xFF50BC; break;
    default: return;
  }
  InsertGifMove(Code(own ? 61 : 60).c_str(), 0);
  InsertGifMove(Code(picture).c_str(), colour);
  char text[64];
  std::snprintf(text, sizeof(text), "%s(%u)", roomchat::CutWhole(nickname, roomchat::kNicknameMax).c_str(), uin);
  InsertNormalText(text, true, colour);
  InsertGifMove(Code(54).c_str(), 0);
  InsertNormalText("\r\n", false, kChatBlack);
  ScrollOutputToBottom();
}

// Writes the line for a player from rank list 1 or 2; other lists are ignored. With here set, a
// picture stands in for the game and room name.
void CTreeViewEx::WelcomeRichCharmPlayer(const Rank_Info* info, bool own, bool here) {
  if (!info || (info->rankList != 1 && info->rankList != 2)) return;
  // The fields are fixed arrays that may be full to the last byte with no terminator, so their
  // length is bounded by the array size.
  const std::string nickname(info->nickname, strnlen(info->nickname, sizeof(info->nickname)));
  const std::string roomName(info->roomName, strnlen(info->roomName, sizeof(info->roomName)));
  char text[96];
  std::snprintf(text, sizeof(text), "%s(%u)", nickname.c_str(), info->uin);
  const std::string game = g_pCharServerConnection ? g_pCharServerConnection->GetGameName(info->gameId) : std::string();
  char where[96];
  std::snprintf(where, sizeof(where), "%s(%s)", game.c_str(), roomName.c_str());
  if (info->rankList == 1) {
    const int place = static_cast<int>(info->rank);
    if (place > 0) {
      // Places 1 to 3 have pictures of their own and later places share one: place 2 gives 63
      // before the name and 71 after it, place 7 gives 65 and 73. A place of 0 or less skips the
      // name and both pictures.
      InsertGifMove(Code(place <= 3 ? 61 + place : 65).c_str(), 0);
      InsertNormalText(text, true, kChatMagenta);
      InsertGifMove(Code(place <= 3 ? 69 + place : 73).c_str(), 0);
    }
    if (here) {
      InsertGifMove(Code(56).c_str(), 0);
    } else {
      InsertGifMove(Code(57).c_str(), 0);
      InsertNormalText(where, true, kChatMagenta);
    }
  } else {
    InsertGifMove(Code(own ? 61 : 60).c_str(), 0);
    InsertGifMove(Code(info->welcomeFlag == 0 ? 66 : 67).c_str(), 0);
    InsertNormalText(text, true, kChatMagenta);
    if (here) {
      InsertGifMove(Code(55).c_str(), 0);
    } else {
      InsertGifMove(Code(59).c_str(), 0);
      InsertNormalText(where, true, kChatMagenta);
    }
  }
  InsertNormalText("\r\n", false, kChatBlack);
}

// Prepares both chat controls for a room and writes the opening lines: one welcome, chosen in the
// order special kind, rank list, default, followed by the room's system text.
void CTreeViewEx::SettingRoomChatModule() {
  CHallRoomInfo* room = CurrentRoom();
  if (!room || !m_chatOut.GetSafeHwnd()) return;
  m_chatOut.SetAutoURLDetect(FALSE);
  // The current mask is read and extended, so notifications that were already switched on stay on.
  m_chatOut.SetEventMask(m_chatOut.GetEventMask() | ENM_LINK);
  m_chatIn.SetEventMask(m_chatIn.GetEventMask() | ENM_CHANGE | ENM_SELCHANGE);
  CRoomPlayer* own = room->GetOwnPlayer();
  const BYTE kind = own ? own->m_info.userKind : 0;
  if (own && (kind == 12 || kind == 22 || kind == 32)) {
    WelcomeVipMember(kind, GetPlayerName(own), own->m_info.uin, true);
  } else if (own && own->m_rankList != 0) {
    // Fills the same record that a rank welcome from the server is unpacked into, so one method
    // draws both.
    Rank_Info info{};
    info.uin = own->m_info.uin;
    info.gameId = room->GetRoom() ? room->GetRoom()->gameId : 0;
    info.welcomeFlag = own->m_info.welcomeFlag;
    const std::string name = GetPlayerName(own);
    // The record starts zeroed, so a shorter name is terminated. A name that fills the array is
    // not, which WelcomeRichCharmPlayer allows for.
    std::memcpy(info.nickname, name.data(), std::min(name.size(), sizeof(info.nickname)));
    const std::string roomName = room->GetRoomName();
    std::memcpy(info.roomName, roomName.data(), std::min(roomName.size(), sizeof(info.roomName)));
    info.rankList = own->m_rankList;
    info.rank = own->m_rank;
    WelcomeRichCharmPlayer(&info, true, true);
  } else {
    InsertWelcomMessage();
  }
  InsertSystemMessage(room->m_systemText, 0);
}

void CTreeViewEx::InsertSelfRoomChat(const std::string& text) {
  CHallRoomInfo* room = CurrentRoom();
  if (!room || !room->GetOwnPlayer()) return;
  const CRoomPlayer* own = room->GetOwnPlayer();
  char head[64];
  std::snprintf(head, sizeof(head), "%s(%u)", GetPlayerName(own).c_str(), own->m_info.uin);
  InsertNormalText(head, false, kChatGreen);
  InsertNormalText(TimeText().c_str(), false, kChatGreen);
  InsertNormalText(" : ", false, kChatBlack);
  // InsertOthersFaceText gives 0 for text without face codes, and the line is then inserted as
  // plain text.
  if (!InsertOthersFaceText(text.c_str(), kChatBlack)) InsertNormalText(text.c_str(), false, kChatBlack);
  InsertNormalText("\r\n", false, kChatBlack);
  ScrollOutputToBottom();
}

// Drops the line when the sender is not among the room's players. The number is inserted as a
// link, apart from the brackets around it. Unlike InsertSelfRoomChat, it posts no scroll to the
// bottom.
void CTreeViewEx::InsertOtherPlayerRoomChat(uint32_t uin, const std::string& nickname, const char* text) {
  CHallRoomInfo* room = CurrentRoom();
  if (!room || !room->FindPlayer(uin) || !text) return;
  InsertNormalText((nickname + "(").c_str(), false, kChatBlue);
  InsertLinkedText(std::to_string(uin).c_str());
  InsertNormalText(")", false, kChatBlue);
  InsertNormalText(TimeText().c_str(), false, kChatBlack);
  InsertNormalText(" : ", false, kChatBlack);
  if (!InsertOthersFaceText(text, kChatBlack)) InsertNormalText(text, false, kChatBlack);
  InsertNormalText("\r\n", false, kChatBlack);
}

// The speaker need not be in this room, so there is no FindPlayer check. The player's own call is
// shown in green without a link, another player's in blue with the number linked.
void CTreeViewEx::InsertBigSpeakerChat(uint32_t uin, const std::string& nickname, const char* text) {
  CHallRoomInfo* room = CurrentRoom();
  if (!room || !text) return;
  InsertNormalText("[大喇叭]", false, kChatMagenta);
  const uint32_t ownUin = room->GetOwnPlayer() ? room->GetOwnPlayer()->m_info.uin : 0;
  if (uin == ownUin) {
    char head[64];
    std::snprintf(head, sizeof(head), "%s(%u)", nickname.c_str(), uin);
    InsertNormalText(head, false, kChatGreen);
    InsertNormalText(TimeText().c_str(), false, kChatGreen);
  } else {
    InsertNormalText((nickname + "(").c_str(), false, kChatBlue);
    InsertLinkedText(std::to_string(uin).c_str());
    InsertNormalText(")", false, kChatBlue);
    InsertNormalText(TimeText().c_str(), false, kChatBlack);
  }
  InsertNormalText(" : ", false, kChatBlack);
  if (!InsertOthersFaceText(text, kChatNavy)) InsertNormalText(text, false, kChatNavy);
  InsertNormalText("\r\n", false, kChatBlack);
  ScrollOutputToBottom();
}

// Kind 4 is roses and kind 5 eggs. Another kind writes no line but still scrolls and refreshes the
// receiver's entry.
void CTreeViewEx::InsertPresentRoseOrEgg(int kind, uint32_t count, uint32_t giver, const std::string& giverName,
                                         uint32_t receiver, const std::string& receiverName) {
  if (giver == 0 || !CurrentRoom()) return;
  const std::string giverShown = " " + giverName + " ";
  const std::string receiverShown = " " + receiverName + " ";
  char tail[160];
  if (kind == 4) {
    // The template for this count marks the giver with A and the receiver with B; an empty one
    // selects the general sentence with the number in it.
    const std::string pattern = roomchat::RoseTemplate(count);
    InsertNormalText("【系统广播】：", false, kChatMagenta);
    if (!pattern.empty()) {
      std::string run;
      for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // A byte from 0x81 up starts a two-byte character whose second byte may equal 'A' (0x41)
        // or 'B' (0x42). The pair is copied whole, so 0x81 0x41 is not taken for the giver's mark.
        if (static_cast<unsigned char>(c) >= 0x81 && i + 1 < pattern.size()) {
          run += c;
          run += pattern[++i];
          continue;
        }
        if (c == 'A' || c == 'B') {
          // The text collected so far must go out before the name to keep the order and the
          // colours apart: "AxB" gives the giver in green, "x" in magenta, the receiver in green.
          if (!run.empty()) InsertNormalText(run.c_str(), false, kChatMagenta);
          run.clear();
          InsertNormalText((c == 'A' ? giverShown : receiverShown).c_str(), false, kChatGreen);
          continue;
        }
        run += c;
      }
      InsertNormalText((run + "\r\n").c_str(), false, kChatMagenta);
    } else {
      InsertNormalText(giverShown.c_str(), false, kChatGreen);
      InsertNormalText("深情款款地为", false, kChatMagenta);
      InsertNormalText(receiverShown.c_str(), false, kChatGreen);
      std::snprintf(tail, sizeof(tail), "送上了%u朵玫瑰花，好羡慕哦~~\r\n", count);
      InsertNormalText(tail, false, kChatMagenta);
    }
  } else if (kind == 5) {
    InsertNormalText("【系统广播】：", false, kChatMagenta);
    InsertNormalText(receiverShown.c_str(), false, kChatGreen);
    InsertNormalText("不幸被", false, kChatMagenta);
    InsertNormalText(giverShown.c_str(), false, kChatGreen);
    std::snprintf(tail, sizeof(tail), "的 %u 个臭鸡蛋击中，糗死了！\r\n", count);
    InsertNormalText(tail, false, kChatMagenta);
  }
  ScrollOutputToBottom();
  CHallRoomInfo* room = CurrentRoom();
  if (room) {
    // A receiver outside this room has no entry here to refresh. The main window is found by
    // walking up the parents until one is a CLudoraDlg.
    if (CRoomPlayer* player = room->FindPlayer(receiver)) {
      for (CWnd* w = GetParent(); w; w = w->GetParent())
        if (auto* main = dynamic_cast<CLudoraDlg*>(w)) {
          main->UpdatePlayerItem(player);
          break;
        }
    }
  }
}

// Two waits apply: 1500 ms counted on the own player's record and 1000 ms across the process,
// which also holds when the player record is a new one. A refused send leaves the typed text in
// the input.
void CTreeViewEx::OnBnClickedBtnChatSend() {
  CHallRoomInfo* room = CurrentRoom();
  if (!room || !room->GetOwnPlayer()) return;
  CRoomPlayer* own = room->GetOwnPlayer();
  const DWORD now = ::GetTickCount();
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x00000200 is
  // 0x300, or 768 ms, and still too soon.
  if (now - own->m_lastChat < 1500) return;
  // Set before the text is looked at, so a click on an empty input starts the 1500 ms wait too;
  // g_lastSent changes just for a line that goes out.
  own->m_lastChat = now;
  CString typed;
  m_chatIn.GetWindowText(typed);
  m_inputText = std::string(typed);
  const bool faces = !m_chatIn.m_faces.empty();
  // Faces are stored by their position in the text. Trimming leading blanks would shift the text
  // against those positions, so text with faces is left untrimmed.
  if (!faces) {
    const size_t first = m_inputText.find_first_not_of(" \t\r\n");
    const size_t last = m_inputText.find_last_not_of(" \t\r\n");
    m_inputText = first == std::string::npos ? std::string() : m_inputText.substr(first, last - first + 1);
  }
  // The hint is real text in the control, so it has to be kept from being sent as a message.
  if (m_inputText.empty() || m_inputText == kChatInputHint) return;
  if (now - g_lastSent < 1000) return;
  g_lastSent = now;
  if (faces) {
    std::map<long, int> map;
    for (const auto& [at, face] : m_chatIn.m_faces) map[static_cast<long>(at)] = face;
    // Turns the positions into codes within the text, limited by kChatInputMax. From here on the
    // local line and the sent line are the same string.
    m_inputText = roomchat::InsertFaceCodes(m_inputText, map, roomchat::kChatInputMax);
    m_chatIn.m_faces.clear();
  }
  InsertSelfRoomChat(m_inputText);
  ScrollOutputToBottom();
  room->SendChat(m_inputText);
  m_inputText.clear();
  m_chatIn.SetWindowText("");
}

// Outside a room InsertWelcomMessage returns early, and the output stays empty.
void CTreeViewEx::OnBnClickeBtnCLS() {
  m_chatOut.SetWindowText("");
  InsertWelcomMessage();
}

void CTreeViewEx::OnRecievedMessage(msg_header* msg, int size, void* p1, void* p2) {
  // Every message starts with a 4-byte header. The check also keeps size - 4 below from going
  // negative before it is cast to an unsigned type.
  if (!msg || size < 4) return;
  tavolex::MsgReader r(msg, size);
  switch (r.Id()) {
    case MSG_RS_BIG_SPEAKER: {
      roomchat::BigSpeaker big;
      if (!roomchat::ReadBigSpeaker(msg, size, big) || big.uin == 0 || !CurrentRoom()) return;
      InsertBigSpeakerChat(big.uin, big.nickname, roomchat::DeleteEnterChar(big.text).c_str());
      return;
    }
    case MSG_RS_RICH_WELCOME: {
      // The layout is fixed: number at 4, game at 8, flag at 9, 12 bytes of nickname from 10, 40
      // bytes of room name from 22, list at 62 and rank at 66, which ends at 70.
      if (size != 70) return;
      Rank_Info info{};
      info.uin = r.U32(4);
      info.gameId = r.U8(8);
      info.welcomeFlag = r.U8(9);
      r.Bytes(10, info.nickname, 12);
      r.Bytes(22, info.roomName, 40);
      info.rankList = r.U32(62);
      info.rank = r.U32(66);
      WelcomeRichCharmPlayer(&info, false, false);
      return;
    }
    case MSG_RS_SYSTEM_MESSAGE:
      // The body may come without a terminator, so it is first copied by its length; c_str() then
      // cuts the copy at the first zero byte.
      InsertSystemMessage(std::string(reinterpret_cast<const char*>(msg) + 4, static_cast<size_t>(size - 4)).c_str(), 0);
      return;
    case MSG_RS_SYSTEM_MESSAGE_EX: {
      CHallRoomInfo* room = CurrentRoom();
      // Shown just in rooms whose matchId is set; elsewhere the message is dropped.
      if (!room || !room->GetRoom() || room->GetRoom()->matchId == 0) return;
      InsertSystemMessage(std::string(reinterpret_cast<const char*>(msg) + 4, static_cast<size_t>(size - 4)).c_str(), 0);
      return;
    }
    case MSG_RS_PRESENT_ROSE_NOTICE: {
      roomchat::PresentNotice notice;
      if (!roomchat::ReadPresentNotice(msg, size, notice)) return;
      InsertPresentRoseOrEgg(static_cast<int>(notice.kind), notice.count, notice.giver, notice.giverName,
                             notice.receiver, notice.receiverName);
      return;
    }
    case MSG_LOCAL_CHAT_TEXT:
      // p1 is the text, while p2 is merely a flag: non-null gives black, null grey.
      if (p1) InsertNormalText(static_cast<const char*>(p1), false, p2 ? kChatBlack : kChatGrey);
      return;
    case MSG_LOCAL_CHAT_LINK:
      if (p1) InsertLinkedText(static_cast<const char*>(p1));
      return;
    default:
      return;
  }
}

void CTreeViewEx::OnBnClickedBtnFace() {
  // The selection is stored before the chooser comes up, since OnSelectFace inserts the face at
  // this place later.
  m_chatIn.GetSel(m_savedSel);
  // The chooser is created on first use and shown again afterwards.
  if (!m_faceChooser.GetSafeHwnd()) {
    if (!m_faceChooser.Create(this)) return;
  }
  // Its bottom-right corner at the face button's top-left corner.
  CRect button;
  m_chatButtons[1].GetWindowRect(&button);
  m_faceChooser.MoveWindow(button.left - m_faceChooser.GetWidth(), button.top - m_faceChooser.GetHeight(),
                           m_faceChooser.GetWidth(), m_faceChooser.GetHeight());
  m_faceChooser.ShowWindow(SW_SHOWNORMAL);
}

// A static entry for a plain function pointer: the pane travels as the untyped first argument.
void CTreeViewEx::OnSaticSelectFace(void* pane, const char* code) {
  if (pane) static_cast<CTreeViewEx*>(pane)->OnSelectFace(code);
}

void CTreeViewEx::OnSelectFace(const char* code) {
  if (!code || !m_chatIn.GetSafeHwnd()) return;
  CString text;
  m_chatIn.GetWindowText(text);
  if (std::string(text) == kChatInputHint) {
    m_chatIn.SetWindowText("");
    m_chatIn.Invalidate();
    // The stored selection referred to the hint's text, which has just been removed, so it goes
    // back to the start.
    m_savedSel = CHARRANGE{0, 0};
  }
  m_chatIn.InsertPickedFace(m_savedSel, std::atoi(code));
  SetTimer(3, 20, nullptr);
}

void CChatInputEdit::OnSetFocus(CWnd* pOldWnd) {
  // The base class takes the focus change first, so the parent's handler finds the control already
  // up to date when it reads or rewrites the text.
  CFaceRichEditCtrl::OnSetFocus(pOldWnd);
  NotifyParentCommand(EN_SETFOCUS);
}

void CChatInputEdit::OnKillFocus(CWnd* pNewWnd) {
  CFaceRichEditCtrl::OnKillFocus(pNewWnd);
  NotifyParentCommand(EN_KILLFOCUS);
}

// Clears the input just when it holds exactly the hint, so a half-typed line survives a change of
// focus.
void CTreeViewEx::OnEnSetfocusEditPublicInput() {
  CString text;
  m_chatIn.GetWindowText(text);
  if (std::string(text) == kChatInputHint) m_chatIn.SetWindowText("");
}

// Puts the hint back into an empty input. The send, focus and face methods recognise it by
// comparing with the same constant.
void CTreeViewEx::OnEnKillfocusEditPublicInput() {
  if (m_chatIn.GetTextLength() == 0) m_chatIn.SetWindowText(kChatInputHint);
}
