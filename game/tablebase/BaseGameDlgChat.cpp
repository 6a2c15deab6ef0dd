// The table window's chat: the lines it writes into its chat pane and the
// chat input with its quick phrases and faces.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/tablebase/BaseGameDlg.h"
#include "game/tablebase/ChatOutputDlg.h"
#include "game/tablebase/FaceCodes.h"
#include "game/tablebase/SkinIni.h"
#include "include/tavolex/GameMessage.h"
#include "include/tavolex/HelperMisc.h"
#include "include/tavolex/ImageDataObject.h"
#include "platform/core/Tick.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ServerRtf.h"

namespace {

constexpr COLORREF kPrefixColour = RGB(255, 0, 0);
constexpr COLORREF kNameColour = RGB(128, 128, 255);
constexpr COLORREF kNoticeColour = RGB(255, 0, 255);
constexpr COLORREF kNoticeNameColour = RGB(0, 128, 0);
// A formatted line is cut to this many bytes, at a character's end.
constexpr size_t kFormattedMax = 8190;
// Twips are twentieths of a point, so 300 gives 15-point text.
constexpr int kBigFontTwips = 300;
constexpr char kBigFontFace[] = "华文彩云";
constexpr char kSection[] = "GameChat";
constexpr char kWelcomePictures[] = "lobby/Skins/Skin2/Gif/";
// The last field read is four bytes at offset 92, and 92 + 4 = 96.
constexpr int kRankRecordSize = 96;
// One byte of kind and four of user id. The name takes whatever follows and may be empty.
constexpr int kVipRecordMin = 5;

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The first `max` bytes of a GBK text or fewer, never half a character.
std::string CutWhole(const std::string& s, size_t max) {
  // The walk starts at the front because a trail byte can have the same value as a lead byte, so a
  // cut can't be judged from the bytes around it. With two double-byte characters and a max of 3,
  // i stops at 2 and two bytes are returned. A lead byte that ends the text counts as a single
  // byte.
  if (s.size() <= max) return s;
  size_t i = 0;
  while (i < s.size()) {
    const size_t step = IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
    if (i + step > max) break;
    i += step;
  }
  return s.substr(0, i);
}

// Prints twice: the first pass only measures, the second fills a buffer of exactly that length
// plus the closing zero. A null format, a failed conversion and an empty result all give an empty
// string. The caller keeps ownership of `args` and must call va_end itself.
std::string FormatV(const char* format, va_list args) {
  if (!format) return std::string();
  va_list copy;
  // The measuring pass uses up the list it is given, so it works on a copy and leaves `args` for
  // the real print.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, args);
  return CutWhole(std::string(buf.data(), static_cast<size_t>(n)), kFormattedMax);
}

// Builds the text form of a face number. The welcome lines pass it to InsetGifMove, which turns it
// back into a picture, and OnSelectFace sends it as chat text.
std::string FaceCode(int n) { return std::string(kFaceCodeStart) + std::to_string(n) + kFaceCodeEnd; }

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = FormatV(format, args);
  va_end(args);
  return s;
}

}  // namespace

// ---- the chat pane ----

void CBaseGameDlg::InitChatAreaOutput() {
  // Any earlier pane goes first, so this can be called again. If Create fails the pointer returns
  // to null, the state in which the methods below write nothing.
  delete m_pChatOutputDlg;
  m_pChatOutputDlg = new CChatOutputDlg(this);
  m_pChatOutputDlg->m_pGameDlg = this;
  m_pChatOutputDlg->m_bPopup = m_bChatOutputPopup;
  if (!m_pChatOutputDlg->Create(IDD_CHAT_OUTPUT, this)) {
    delete m_pChatOutputDlg;
    m_pChatOutputDlg = nullptr;
    return;
  }
  const RECT& rc = m_pChatOutputDlg->m_rcOutput;
  m_pChatOutputDlg->MoveWindow(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  if (m_bDispChatOutput) {
    SetLayerTransp(m_pChatOutputDlg->GetSafeHwnd(), m_nChatOutputAlpha);
    // A popup pane gets its transparency here but isn't shown yet; ShowChatOutput does that when a
    // chat line arrives.
    if (!m_bChatOutputPopup) m_pChatOutputDlg->ShowWindow(SW_SHOWNOACTIVATE);
  } else {
    m_pChatOutputDlg->ShowWindow(SW_HIDE);
  }
}

// The gate for writing to the pane: null until both the pane and its edit control have windows.
// Once it has returned a control, m_pChatOutputDlg is known to be set, and callers use it without
// another test.
CRichEditCtrl* CBaseGameDlg::ChatEdit() const {
  if (!m_pChatOutputDlg || !m_pChatOutputDlg->m_richTalk.GetSafeHwnd()) return nullptr;
  return &m_pChatOutputDlg->m_richTalk;
}

void CBaseGameDlg::AppendColoured(const std::string& text, COLORREF colour) {
  CRichEditCtrl* edit = ChatEdit();
  if (!edit) return;
  // Moves to the end in the default format first, so that the colour applies to the new text alone
  // and the previous piece's font or size doesn't carry over.
  m_pChatOutputDlg->SelectEndInDefaultFormat();
  CHARFORMAT2 cf;
  cf.dwMask = CFM_COLOR;
  cf.dwEffects = 0;
  cf.crTextColor = colour;
  edit->SetSelectionCharFormat(cf);
  edit->ReplaceSel(text.c_str());
}

void CBaseGameDlg::AppendCurrent(const std::string& text) {
  if (m_pChatOutputDlg) m_pChatOutputDlg->InsertNormalText(text.c_str(), 0);
}

void CBaseGameDlg::ScrollChatToBottom() {
  if (CRichEditCtrl* edit = ChatEdit()) edit->SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
}

// Posts instead of sending, so the handler runs from the message loop after the current method has
// finished its line.
void CBaseGameDlg::PostToSelf(UINT message) {
  if (GetSafeHwnd()) PostMessage(message);
}

void CBaseGameDlg::ShowChatOutput() {
  if (m_pChatOutputDlg && m_pChatOutputDlg->GetSafeHwnd()) m_pChatOutputDlg->ShowWindow(SW_SHOWNOACTIVATE);
}

void CBaseGameDlg::SetAutoUrlDetect(BOOL on) {
  if (CRichEditCtrl* edit = ChatEdit()) edit->SetAutoURLDetect(on);
}

void CBaseGameDlg::StreamRtfAtEnd(const char* text, int length) {
  CRichEditCtrl* edit = ChatEdit();
  if (!edit || !text || length <= 0) return;
  // SFF_SELECTION streams into the selection, so the caret has to stand at the end; otherwise the
  // text would land inside earlier lines or replace marked ones.
  edit->SetSel(-1, -1);
  // Server text: only its text, fonts, colours and bold come through.
  CHelperMisc::StreamRichEditBufferIn(edit, text, length, SF_RTF | SFF_SELECTION | SFF_SERVERTEXT);
  edit->SetSel(-1, -1);
  ScrollChatToBottom();
}

// ---- lines ----

void CBaseGameDlg::InsertSysMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  if (!ChatEdit()) return;
  AppendColoured("系统消息：", kPrefixColour);
  AppendCurrent(text);
  ScrollChatToBottom();
  PostToSelf(WM_GAME_SYSMSG_ADDED);
}

// Works like InsertSysMessage with another prefix and another posted message; here too the caller
// supplies the line break.
void CBaseGameDlg::InsertGameMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  if (!ChatEdit()) return;
  AppendColoured("游戏提示：", kPrefixColour);
  AppendCurrent(text);
  ScrollChatToBottom();
  PostToSelf(WM_GAME_GAMEMSG_ADDED);
}

// Needs a speaker and an existing pane, both tested by the caller. The line break is added here,
// so chat text comes without one.
void CBaseGameDlg::AppendFaceLine(CGamePlayerInfo* speaker, const std::string& text) {
  AppendColoured(speaker->GetPlayerName(), kNameColour);
  AppendCurrent(" 说：");
  const std::string line = text + "\n";
  // When the face insertion reports failure, the same line goes in as plain text so that it isn't
  // lost.
  if (!m_pChatOutputDlg->InsertOthersFaceText(line.c_str(), 0)) AppendCurrent(line);
  ScrollChatToBottom();
}

void CBaseGameDlg::InsertChatMessage(CGamePlayerInfo* speaker, const char* format, ...) {
  // Tested before va_start, so this return needs no va_end. OnBnClickedSendChat relies on it when
  // there is no desk or no own player.
  if (!speaker) return;
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  if (!ChatEdit()) return;
  AppendFaceLine(speaker, text);
  ShowChatOutput();
  PostToSelf(WM_GAME_CHATMSG_ADDED);
}

// Takes the speaker as a bare name, so no player object is needed. Unlike InsertChatMessage it
// neither shows the pane nor posts a message.
void CBaseGameDlg::InsertBigSpeakerMessage(DWORD, const char* name, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  if (!ChatEdit()) return;
  AppendColoured("【大喇叭】", kNoticeColour);
  AppendColoured(name ? name : "", kNameColour);
  AppendCurrent(" 说：");
  const std::string line = text + "\n";
  if (!m_pChatOutputDlg->InsertOthersFaceText(line.c_str(), 0)) AppendCurrent(line);
  ScrollChatToBottom();
}

void CBaseGameDlg::InsertNormalText(const char* text, bool big, DWORD colour) {
  CRichEditCtrl* edit = ChatEdit();
  if (!edit || !text) return;
  m_pChatOutputDlg->SelectEndInDefaultFormat();
  CHARFORMAT2 cf;
  // CFM_LINK is in the mask while dwEffects stays 0, which switches link formatting off for this
  // text.
  cf.dwMask = CFM_COLOR | CFM_LINK;
  cf.dwEffects = 0;
  cf.crTextColor = colour;
  if (big) {
    // Face and size join the mask only for big text; otherwise the default format just selected
    // keeps its own.
    cf.dwMask |= CFM_FACE | CFM_SIZE;
    std::snprintf(cf.szFaceName, sizeof cf.szFaceName, "%s", kBigFontFace);
    cf.yHeight = kBigFontTwips;
  }
  edit->SetSelectionCharFormat(cf);
  edit->ReplaceSel(text);
}

// Applies the caller's format without returning to the default one first, so attributes outside
// its mask stay as they are at the caret. It doesn't scroll.
void CBaseGameDlg::AppendTextWithFormat(const char* text, CHARFORMAT2& format) {
  CRichEditCtrl* edit = ChatEdit();
  if (!edit || !text) return;
  edit->SetSel(-1, -1);
  edit->SetSelectionCharFormat(format);
  edit->ReplaceSel(text);
}

void CBaseGameDlg::InsetGifMove(CString text, DWORD colour) {
  CRichEditCtrl* edit = ChatEdit();
  if (!edit) return;
  // The walk hands over text runs and face numbers in turn: a run is written big in `colour`, a
  // number becomes a picture. Code 60, for example, inserts 60.gif from the welcome picture
  // folder.
  const bool walked = tablekit::WalkFaceCodes(
      static_cast<std::string>(text), [&](const std::string& run) { InsertNormalText(run.c_str(), true, colour); },
      [&](int n) {
        edit->SetSel(-1, -1);
        const std::string path = std::string(kWelcomePictures) + std::to_string(n) + ".gif";
        CImageDataObject::InsertGif(edit, path.c_str(), static_cast<DWORD>(n));
      });
  if (!walked) return;
  ScrollChatToBottom();
  PostToSelf(WM_GAME_SYSMSG_ADDED);
  // Repaints at once instead of waiting for the next paint message.
  edit->UpdateWindow();
}

// Reads a packed record: user id at 0, picture switch at 4, game id at 5, name at 6 (12 bytes),
// two place texts at 18 (40 bytes) and 58 (30 bytes), kind at 88 and rank at 92. The size test
// covers all of these reads.
void CBaseGameDlg::WelcomeRichCharmPlayerJoinRoom(const void* record, int size) {
  if (!record || size < kRankRecordSize || !ChatEdit()) return;
  const auto* b = static_cast<const uint8_t*>(record);
  // Joins four bytes, lowest first, so neither the record's alignment nor the machine's byte order
  // matters. Bytes 1, 2, 0, 0 give 513.
  auto u32 = [b](int at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(b[at + 3]) << 24;
  };
  const DWORD userId = u32(0);
  const uint8_t pictureSwitch = b[4];
  const int gameId = b[5];
  const std::string name = CHelperMisc::ConvertArrayToString(b + 6, 12);
  const std::string placeA = CHelperMisc::ConvertArrayToString(b + 18, 40);
  const std::string placeB = CHelperMisc::ConvertArrayToString(b + 58, 30);
  const int kind = static_cast<int>(u32(88));
  const int rank = static_cast<int>(u32(92));
  // Without a desk this is false, and the line then names the place.
  const bool same = m_pGameDesk && gameId == static_cast<int>(m_pGameDesk->GetGameId());

  auto picture = [this](int n) { InsetGifMove(FaceCode(n).c_str(), 0); };
  auto nameText = [&] { InsertNormalText(Printf("%s(%d)", name.c_str(), static_cast<int>(userId)).c_str(), true, kNoticeColour); };
  auto place = [&] { InsertNormalText(Printf("%s(%s)", placeB.c_str(), placeA.c_str()).c_str(), true, kNoticeColour); };
  if (kind == 1) {
    if (rank > 0) {
      // Ranks past 4 share the pictures of rank 4. Rank 1 gives step 0 and pictures 62 and 70;
      // rank 7 gives step 3 and pictures 65 and 73. A rank of 0 or less leaves out the name as
      // well.
      const int step = std::min(rank, 4) - 1;
      picture(62 + step);
      nameText();
      picture(70 + step);
    }
    if (same) {
      picture(56);
    } else {
      picture(57);
      place();
    }
  } else if (kind == 2) {
    picture(60);
    picture(pictureSwitch == 0 ? 66 : 67);
    nameText();
    if (same) {
      picture(55);
    } else {
      picture(59);
      place();
    }
  } else {
    // An unknown kind has written nothing so far, so it leaves without adding an empty line.
    return;
  }
  InsertNormalText("\r\n", false, 0);
}

void CBaseGameDlg::WelcomeVipPlayerJoinRoom(const void* record, int size) {
  if (!record || size < kVipRecordMin || !ChatEdit()) return;
  const auto* b = static_cast<const uint8_t*>(record);
  const int kind = b[0];
  const DWORD userId = static_cast<uint32_t>(b[1]) | static_cast<uint32_t>(b[2]) << 8 |
                       static_cast<uint32_t>(b[3]) << 16 | static_cast<uint32_t>(b[4]) << 24;
  // The name is the rest of the record; with the minimum size of 5 its length is 0.
  const std::string name = CHelperMisc::ConvertArrayToString(b + 5, size - 5);
  InsetGifMove(FaceCode(60).c_str(), 0);
  // Kinds without a badge write the name in the notices' magenta.
  COLORREF colour = kNoticeColour;
  int badge = 0;
  // The kind chooses the picture before the name and the name's colour. Kind 12 writes picture 60,
  // picture 50, the name, then picture 54; a kind not listed goes straight from 60 to the name.
  switch (kind) {
    case 12: badge = 50; colour = RGB(255, 103, 14); break;
    case 22: badge = 52; colour = RGB(255, 150, 0); break;
    case 32: badge = 53; colour = RGB(188, 80, 255); break;
    default: break;
  }
  if (badge) InsetGifMove(FaceCode(badge).c_str(), 0);
  InsertNormalText(Printf("%s(%d)", name.c_str(), static_cast<int>(userId)).c_str(), true, colour);
  InsetGifMove(FaceCode(54).c_str(), 0);
  InsertNormalText("\r\n", false, 0);
  ScrollChatToBottom();
}

void CBaseGameDlg::InsertPresentRoseOrEgg(DWORD kind, DWORD count, DWORD, const char* giverName, DWORD,
                                          const char* receiverName) {
  if (!ChatEdit()) return;
  const std::string giver = std::string(" ") + (giverName ? giverName : "") + " ";
  const std::string receiver = std::string(" ") + (receiverName ? receiverName : "") + " ";
  if (kind == static_cast<DWORD>(kPresentRose)) {
    char tmpl[256] = {};
    // The count itself is the key, so 9 roses look up "9" in [rose_chat]. A missing or empty entry
    // leaves tmpl empty and selects the built-in sentence below.
    GetPrivateProfileStringA("rose_chat", std::to_string(count).c_str(), "", tmpl, 255, "lobby/chat.ini");
    if (tmpl[0]) {
      const std::string t = std::string("【系统广播】：") + tmpl;
      size_t start = 0, i = 0;
      // Splits the template at each single-byte A (giver) and B (receiver). "A送B" writes the
      // prefix, the giver, 送, the receiver and then the line break. Since every such letter is
      // replaced, a template can't show a literal capital A or B.
      while (i < t.size()) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (IsLeadByte(c) && i + 1 < t.size()) {
          i += 2;  // a trail byte is never a letter of the template
          continue;
        }
        if (c == 'A' || c == 'B') {
          // Writes the text gathered since the last letter; `start` then skips the letter itself.
          AppendColoured(t.substr(start, i - start), kNoticeColour);
          AppendColoured(c == 'A' ? giver : receiver, kNoticeNameColour);
          start = i + 1;
        }
        ++i;
      }
      AppendColoured(t.substr(start) + "\r\n", kNoticeColour);
    } else {
      AppendColoured("【系统广播】：", kNoticeColour);
      AppendColoured(giver, kNoticeNameColour);
      AppendColoured("深情款款地为", kNoticeColour);
      AppendColoured(receiver, kNoticeNameColour);
      AppendColoured(Printf("送上了%d朵玫瑰花，好羡慕哦~~\r\n", static_cast<int>(count)), kNoticeColour);
    }
  } else if (kind == static_cast<DWORD>(kPresentEgg)) {
    AppendColoured("【系统广播】：", kNoticeColour);
    AppendColoured(receiver, kNoticeNameColour);
    AppendColoured("不幸被", kNoticeColour);
    AppendColoured(giver, kNoticeNameColour);
    AppendColoured(Printf("的 %d 个臭鸡蛋击中，糗死了！\r\n", static_cast<int>(count)), kNoticeColour);
  }
  ScrollChatToBottom();
  PostToSelf(WM_GAME_SYSMSG_ADDED);
}

// ---- the chat input ----

void CBaseGameDlg::InitChatAreaInput() {
  const std::string ini = SkinFile("skin.ini");
  RECT input{};
  if (m_editChatInput.GetSafeHwnd()) {
    // The skin decides whether there is an input line: without InputRect the control is hidden.
    if (tablekit::SkinRect(ini, kSection, "InputRect", &input)) {
      m_editChatInput.MoveWindow(input.left, input.top, input.right - input.left, input.bottom - input.top);
      m_editChatInput.ShowWindow(SW_SHOW);
    } else {
      m_editChatInput.ShowWindow(SW_HIDE);
    }
    m_editChatInput.LimitText(kChatInputMaxBytes);
    m_editChatInput.SetFocus();
  }
  // The callback is a static method, so `this` travels along as the user pointer and
  // OnSaticSelectFace casts it back.
  m_SelectEmoteDlg.SetCallback(&CBaseGameDlg::OnSaticSelectFace, this);

  COLORREF back = RGB(12, 12, 64);
  tablekit::SkinColor(ini, kSection, "InputBkColor", &back);
  // The old brush is released before a new one is created, so the method can run again.
  m_brChatInputBk.DeleteObject();
  m_brChatInputBk.CreateSolidBrush(back);

  struct ChatButton {
    CBmpButton* button;
    const char* picKey;
    const char* picDefault;
    const char* posKey;
    UINT id;
    bool disabled;
  };
  const ChatButton buttons[] = {
      {&m_btnSelChat, "SelChatPicName", "ChatSelChat.bmp", "BtnSelChatPos", IDC_GAME_BTN_SEL_CHAT, false},
      {&m_btnSelFont, "SelFontPicName", "ChatSelFont.bmp", "BtnSelFontPos", IDC_GAME_BTN_SEL_FONT, true},
      {&m_btnSelColor, "SelColorPicName", "ChatSelColor.bmp", "BtnSelColorPos", IDC_GAME_BTN_SEL_COLOR, true},
      {&m_btnSelEmote, "SelEmotePicName", "ChatSelEmote.bmp", "BtnSelEmotePos", IDC_GAME_BTN_SEL_EMOTE, false},
      {&m_btnSendChat, "SendPicName", "ChatSend.bmp", "BtnSendChatPos", IDC_GAME_BTN_SEND_CHAT, false},
  };
  // Each picture name comes from the skin or falls back to the default in the table. A button
  // without a position in the skin is still created, but hidden.
  for (const ChatButton& b : buttons) {
    b.button->LoadBMP(SkinFile(tablekit::SkinString(ini, kSection, b.picKey, b.picDefault).c_str()).c_str());
    b.button->CreateBtn(this, b.id);
    POINT pt{};
    if (tablekit::SkinPoint(ini, kSection, b.posKey, &pt))
      b.button->MoveTo(pt.x, pt.y);
    else
      b.button->ShowWindow(SW_HIDE);
    if (b.disabled) b.button->EnableWindow(FALSE);
  }
}

BOOL CBaseGameDlg::PreTranslateMessage(MSG* pMsg) {
  // Enter sends only when the key press is aimed at the chat input. The message still goes on to
  // the base class afterwards.
  if (pMsg && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && m_editChatInput.GetSafeHwnd() &&
      pMsg->hwnd == m_editChatInput.GetSafeHwnd())
    OnBnClickedSendChat();
  return CDialog::PreTranslateMessage(pMsg);
}

void CBaseGameDlg::OnBnClickedSelChat() {
  CMenu menu;
  if (!menu.LoadMenu(IDR_GAME_CHAT_MENU)) return;
  // The submenu belongs to `menu`, which therefore has to live until TrackPopupMenu is done.
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup || !m_btnSelChat.GetSafeHwnd()) return;
  CRect r;
  m_btnSelChat.GetWindowRect(&r);
  popup->TrackPopupMenu(TPM_RIGHTBUTTON, r.right, r.top, this);
}

void CBaseGameDlg::OnMenuSelChat(UINT id) {
  // The menu shown by OnBnClickedSelChat was local to it, so it is loaded again to find the phrase
  // by its command id.
  CMenu menu;
  if (!menu.LoadMenu(IDR_GAME_CHAT_MENU)) return;
  CString phrase;
  menu.GetMenuString(id, phrase, MF_BYCOMMAND);
  m_strChatInput = phrase;
  // Needed before sending: OnBnClickedSendChat reads the control back into m_strChatInput and
  // would otherwise replace the phrase with what stood there.
  if (m_editChatInput.GetSafeHwnd()) m_editChatInput.SetWindowText(m_strChatInput);
  OnBnClickedSendChat();
}

void CBaseGameDlg::SendChatText(const std::string& text) {
  if (!m_pGameDesk) return;
  // The message is a header followed by the text bytes, without a closing zero; the receiver gets
  // the length from the total size. The header's bytes start as zero.
  std::vector<uint8_t> out(tavolex::kMsgHeaderSize + text.size());
  std::memcpy(out.data() + tavolex::kMsgHeaderSize, text.data(), text.size());
  m_pGameDesk->SendMsg(reinterpret_cast<msg_header*>(out.data()), MSG_RS_GAME_CHAT, static_cast<int>(out.size()));
}

void CBaseGameDlg::OnBnClickedSendChat() {
  if (m_editChatInput.GetSafeHwnd()) m_editChatInput.GetWindowText(m_strChatInput);
  // Keeps the text as typed for the network, while m_strChatInput is changed below for display.
  // For "50%" the pane gets the format "50%%", which prints "50%", and "50%" is sent.
  const std::string typed = static_cast<std::string>(m_strChatInput);
  if (typed.empty()) return;
  const DWORD now = GetTickCount();
  if (plat::TickElapsed(m_dwLastChatTick, now) < kChatInterval) return;
  // Set before the length and repeat tests, so a line refused by those also starts a new interval.
  // The early returns leave the input's text in place.
  m_dwLastChatTick = now;
  if (typed.size() > static_cast<size_t>(kChatInputMaxBytes)) return;
  m_strChatInput.Replace("%", "%%");
  // The same line again, a part of it or a line holding it is not sent. No
  // line was sent yet while the last one is empty.
  if (!m_strLastChat.IsEmpty() && (m_strChatInput.Find(m_strLastChat) >= 0 || m_strLastChat.Find(m_strChatInput) >= 0)) {
    InsertSysMessage("请勿发送重复的聊天内容！\n");
    return;
  }
  CGamePlayerInfo* self = m_pGameDesk ? m_pGameDesk->GetSelfInfo() : nullptr;
  // The doubled text is the format: each "%%" prints one percent sign.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
  InsertChatMessage(self, m_strChatInput.GetString());
#pragma GCC diagnostic pop
  // Stored only once a line has passed all tests, so a refused line doesn't become the one
  // compared against.
  m_strLastChat = m_strChatInput;
  m_strChatInput.Empty();
  if (m_editChatInput.GetSafeHwnd()) m_editChatInput.SetWindowText(m_strChatInput);
  SendChatText(typed);
}

void CBaseGameDlg::OnBnClickedBtnFace() {
  // The face window is created and placed on the first click, then reused where it stands.
  if (!m_SelectEmoteDlg.GetSafeHwnd()) {
    if (!m_SelectEmoteDlg.Create(this)) return;
    CRect button;
    m_btnSelEmote.GetWindowRect(&button);
    const int w = m_SelectEmoteDlg.GetWidth(), h = m_SelectEmoteDlg.GetHeight();
    // Kept from going past the left edge of the screen by narrowing the window. With a width of
    // 240, a button at 500 gives x = 260 and the full width; one at 100 gives x = 0 and a width of
    // 100.
    const int x = std::max<int>(0, button.left - w);
    const int y = button.top - h;
    // Above the button, its right edge at the button's left edge.
    m_SelectEmoteDlg.MoveWindow(x, y, button.left - x, h, FALSE);
  }
  m_SelectEmoteDlg.ShowWindow(SW_SHOW);
}

void CBaseGameDlg::OnSaticSelectFace(void* user, const char* face) {
  if (user) static_cast<CBaseGameDlg*>(user)->OnSelectFace(face);
}

void CBaseGameDlg::OnSelectFace(const char* face) {
  if (!face || !m_pGameDesk) return;
  CGamePlayerInfo* self = m_pGameDesk->GetSelfInfo();
  if (!self) return;
  // Text that doesn't start with a number gives 0.
  const int n = std::atoi(face);
  if (CRichEditCtrl* edit = ChatEdit()) {
    AppendColoured(self->GetPlayerName(), kNameColour);
    AppendCurrent(" 说：");
    edit->SetSel(-1, -1);
    CImageDataObject::InsertGif(edit, FacePictureOf(n).c_str(), static_cast<DWORD>(n));
    edit->UpdateWindow();
    AppendCurrent("\r\n");
    ScrollChatToBottom();
    ShowChatOutput();
    PostToSelf(WM_GAME_CHATMSG_ADDED);
  }
  // Outside the pane test, so the face is sent even when there is no pane to show it in.
  SendChatText(FaceCode(n));
}

// Positions count bytes in the original text, where one byte stands for each picture. The map
// yields them in ascending order, which is what lets a single running shift correct the later
// ones.
void CBaseGameDlg::InsertFaceBeforeSend(CString* text, std::map<DWORD, DWORD>* faces) {
  if (!text || !faces) return;
  std::string s = static_cast<std::string>(*text);
  size_t shift = 0;
  for (const auto& [position, face] : *faces) {
    const std::string code = FaceCode(static_cast<int>(face));
    // A position beyond the end is taken as the end, so the code is appended.
    const size_t at = std::min(s.size(), position + shift);
    s.insert(at, code);
    // The placeholder that stood for the picture.
    if (at + code.size() < s.size()) s.erase(at + code.size(), 1);
    // Each code replaces one byte, so later text moves by its length less one. With 4-byte codes
    // at 2 and 5, the second goes in at 5 + 3 = 8.
    shift += code.size() - 1;
  }
  *text = s.c_str();
}
