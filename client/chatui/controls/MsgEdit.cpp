/*
 * Runs the message input box: text format, emoticons, pictures and quick replies. Commands,
 * toolbar notifications and window messages registered in the constructor lead to the handlers;
 * those for pictures ask the parent, through IMsgEditOwner, whether the contact is online and how
 * many pictures are waiting. A picture goes to the owner and into the text under one key, and
 * OnTextChange has the owner drop it once no sendable picture remains in the text. The same
 * handler turns a typed emoticon code into its emoticon.
 */
#include "client/chatui/controls/MsgEdit.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "client/chatui/controls/Emotions.h"
#include "client/chatui/controls/ExpressManaDlg.h"
#include "client/chatui/controls/FormatBar.h"
#include "client/chatui/controls/QVImageSelector.h"
#include "client/core/NuqOption.h"
#include "client/core/ReplyList.h"
#include "client/core/UserDB.h"
#include "platform/image/CutImage.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Dib.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resources.h"

const char* const kMsgOfflineCustomFace =
    "\xD3\xC3\xBB\xA7\xB2\xBB\xD4\xDA\xCF\xDF\xA3\xAC\xB2\xBB\xC4\xDC\xB7\xA2\xCB\xCD\xD7\xD4\xB6\xA8\xD2\xE5\xB1\xED"
    "\xC7\xE9!";
const char* const kMsgOfflineScreenshot =
    "\xD3\xC3\xBB\xA7\xB2\xBB\xD4\xDA\xCF\xDF\xA3\xAC\xB2\xBB\xC4\xDC\xB7\xA2\xCB\xCD\xBD\xD8\xCD\xBC!";
const char* const kMsgTooManyPictures = "\xB4\xAB\xCB\xCD\xB5\xC4\xCD\xBC\xC6\xAC\xCA\xFD\xC1\xBF\xCC\xAB\xB6\xE0!";
const char* const kMsgOneScreenshot = "\xD2\xBB\xB4\xCE\xD6\xBB\xC4\xDC\xB4\xAB\xCB\xCD\xD2\xBB\xD5\xC5\xBD\xD8\xCD\xBC!";

namespace {
constexpr COLORREF kNoticeColor = 0x0000FF;
// Overlaps the text colour commands 1000 to 1016. The reply menu returns its choice through
// TPM_RETURNCMD instead of sending a command, so picking a reply does not run OnTextColor.
constexpr UINT kFirstReplyId = 1000;
constexpr size_t kReplyLabelBytes = 20;

// a * b / c rounded to the nearest, as the system's MulDiv.
int MulDivRound(int a, int b, int c) {
  if (c == 0) return -1;
  // The 64-bit product cannot overflow, and half the divisor is added to the magnitude, so ties
  // move away from zero: 7 * 1 / 2 gives (7 + 1) / 2 = 4, and -7 gives -4.
  long long product = static_cast<long long>(a) * b;
  long long half = (c < 0 ? -c : c) / 2;
  bool negative = (product < 0) != (c < 0);
  long long magnitude = ((product < 0 ? -product : product) + half) / (c < 0 ? -c : c);
  return static_cast<int>(negative ? -magnitude : magnitude);
}
}  // namespace

CMsgEdit::CMsgEdit() {
  OnCommand(ID_FORMAT_FONT, [this] { OnFontDialog(); });
  OnCommand(ID_FORMAT_SCREENSHOT, [this] { OnScreenshot(); });
  OnCommand(ID_FORMAT_EMOTION, [this] { OnEmotionPicker(); });
  OnCommand(ID_MSGEDIT_QUICKREPLY, [this] { OnQuickReply(); });
  for (UINT id = 1000; id <= 1016; ++id) OnCommand(id, [this, id] { OnTextColor(id); });
  // The emoticon's index is the command's distance from 10000, so 10003 inserts emoticon 3.
  for (UINT id = 10000; id <= 10090; ++id) OnCommand(id, [this, id] { InsertEmotion(static_cast<int>(id - 10000)); });
  OnNotify(AFX_IDW_TOOLBAR, FBN_GETFORMAT, [this](NMHDR* h, LRESULT* r) {
    GetSelectionCharFormat(reinterpret_cast<NMCHARFORMAT*>(h)->cf);
    *r = 1;
  });
  OnNotify(AFX_IDW_TOOLBAR, FBN_SETFORMAT, [this](NMHDR* h, LRESULT* r) {
    SetDefaultCharFormat(reinterpret_cast<NMCHARFORMAT*>(h)->cf);
    *r = 1;
  });
  OnNotify(AFX_IDW_TOOLBAR, NM_RETURN, [this](NMHDR*, LRESULT*) { SetFocus(); });
  OnReflect(EN_CHANGE, [this] {
    OnTextChange();
    return TRUE;
  });
  OnMessage(WM_IM_INSERTCUSTOMFACE, [this](WPARAM w, LPARAM l) { return OnInsertCustomEmotion(w, l); });
  OnMessage(WM_IM_OPENFACEMANAGER, [this](WPARAM w, LPARAM l) { return OnOpenEmotionManager(w, l); });
  OnMessage(WM_IM_PICKERRESERVED1, [](WPARAM, LPARAM) -> LRESULT { return 0; });
  OnMessage(WM_IM_PICKERRESERVED2, [](WPARAM, LPARAM) -> LRESULT { return 0; });
}

CMsgEdit::~CMsgEdit() = default;

LRESULT CMsgEdit::OnOpenEmotionManager(WPARAM, LPARAM) {
  lastManager = new CExpressManaDlg(this);
  return 0;
}

IMsgEditOwner* CMsgEdit::Owner() const { return dynamic_cast<IMsgEditOwner*>(GetParent()); }

void CMsgEdit::Notice(const char* text) {
  if (IMsgEditOwner* owner = Owner()) owner->ShowMessage(text, kNoticeColor, 1);
}

// `cf` is both read and written. Without a face name it is overwritten with the control's default
// format. Otherwise the font is applied, then the font with its colour, then each effect; cbSize
// and dwMask come back changed, dwEffects as given.
void CMsgEdit::ApplyCharFormat(CHARFORMAT& cf) {
  if (cf.szFaceName[0] == '\0') {
    GetDefaultCharFormat(cf);
    cf.cbSize = sizeof(CHARFORMAT);
    cf.dwMask = CFM_SIZE | CFM_FACE | CFM_CHARSET;
    SetDefaultCharFormat(cf);
    return;
  }
  DWORD effects = cf.dwEffects;
  cf.cbSize = sizeof(CHARFORMAT);
  cf.dwMask = CFM_SIZE | CFM_FACE | CFM_CHARSET;
  SetDefaultCharFormat(cf);
  cf.dwMask = CFM_SIZE | CFM_FACE | CFM_CHARSET | CFM_COLOR;
  SetDefaultCharFormat(cf);
  // Only the effects present are switched on; absent ones are left alone.
  for (DWORD bit : {DWORD{CFE_BOLD}, DWORD{CFE_ITALIC}, DWORD{CFE_UNDERLINE}}) {
    if (!(effects & bit)) continue;
    cf.dwMask = CFM_SIZE | CFM_FACE | CFM_CHARSET | CFM_COLOR | bit;
    cf.dwEffects = bit;
    SetDefaultCharFormat(cf);
  }
  cf.dwEffects = effects;
}

void CMsgEdit::OnTextColor(UINT id) {
  CHARFORMAT cf;
  cf.cbSize = sizeof(CHARFORMAT);
  cf.dwMask = CFM_COLOR;
  cf.dwEffects = 0;
  cf.crTextColor = GetPaletteColor(id);
  SetDefaultCharFormat(cf);
}

void CMsgEdit::OnFontDialog() {
  CHARFORMAT cf;
  cf.cbSize = sizeof(CHARFORMAT);
  cf.dwMask = 0xE0000007;
  GetDefaultCharFormat(cf);
  LOGFONT lf{};
  lf.lfWeight = (cf.dwEffects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (cf.dwEffects & CFE_ITALIC) ? 1 : 0;
  lf.lfUnderline = (cf.dwEffects & CFE_UNDERLINE) ? 1 : 0;
  std::snprintf(lf.lfFaceName, sizeof(lf.lfFaceName), "%.*s", static_cast<int>(sizeof(lf.lfFaceName) - 1), cf.szFaceName);
  CClientDC dc(this);
  // Twips to pixels, negative so that it means character height rather than cell height: 180 twips
  // (9 points) at 96 dots per inch is 180 * 96 / 72 = 240, and 240 / 20 = 12, giving -12.
  lf.lfHeight = -(MulDivRound(cf.yHeight, dc.GetDeviceCaps(LOGPIXELSY), 72) / 20);
  CFontDialog dialog(&lf, CF_SCREENFONTS | CF_EFFECTS, nullptr, this);
  dialog.m_color = cf.crTextColor;
  if (dialog.DoModal() != IDOK) return;
  LOGFONT chosen{};
  dialog.GetCurrentFont(&chosen);
  CHARFORMAT out;
  out.cbSize = sizeof(CHARFORMAT);
  out.dwMask = 0xE0000007;
  std::snprintf(out.szFaceName, sizeof(out.szFaceName), "%s", dialog.GetFaceName().GetString());
  out.crTextColor = dialog.GetColor();
  // The dialog counts in tenths of a point and yHeight in twentieths: 9 points come as 90 and
  // become 180.
  out.yHeight = dialog.GetSize() * 2;
  out.dwEffects = 0;
  // Semi-bold and heavier weights other than bold stay plain: only 700 is bold.
  if (chosen.lfWeight == FW_BOLD) out.dwEffects |= CFE_BOLD;
  if (dialog.IsItalic()) out.dwEffects |= CFE_ITALIC;
  if (dialog.IsUnderline()) out.dwEffects |= CFE_UNDERLINE;
  SetDefaultCharFormat(out);
  Invalidate();
}

void CMsgEdit::OnEmotionPicker() {
  IChatEmotionSource* source = GetChatEmotionSource();
  CImageList* images = source ? source->GetEmotionImageList() : nullptr;
  // Without the host's emoticon pictures there is nothing to pick from.
  if (!images) return;
  CRect button;
  if (formatBar && formatBar->m_hWnd) {
    formatBar->GetItemRect(formatBar->CommandToIndex(ID_FORMAT_EMOTION), &button);
    formatBar->ClientToScreen(&button);
  } else {
    GetWindowRect(&button);
    button.bottom = button.top;
  }
  // The picker shows itself and deletes itself when it closes.
  new QVImageSelector(images, EmotionNames, button.left, button.bottom, 15, this);
}

void CMsgEdit::OnScreenshot() {
  IMsgEditOwner* owner = Owner();
  if (!owner) return;
  if (!owner->IsContactOnline()) {
    Notice(kMsgOfflineScreenshot);
    return;
  }
  if (owner->GetPictureCount() > 0) {
    Notice(kMsgOneScreenshot);
    return;
  }
  owner->StartScreenshot();
}

BOOL CMsgEdit::OnPastePicture(HBITMAP bitmap) {
  IMsgEditOwner* owner = Owner();
  if (!owner) return TRUE;
  if (!owner->IsContactOnline()) {
    Notice(kMsgOfflineScreenshot);
    return TRUE;
  }
  if (owner->GetPictureCount() > 0) {
    Notice(kMsgOneScreenshot);
    return TRUE;
  }
  CCutImage picture;
  if (!picture.CreateFromBitmap(bitmap)) return TRUE;
  // The time in seconds is the key; the owner and the text must get the same one, as it ties the
  // bitmap in the input to the owner's picture.
  const DWORD key = static_cast<DWORD>(std::time(nullptr));
  owner->AddPicture(key, ChatPictureKind::Screenshot, picture);
  InsertBitmap(picture.MakeBitmap(), key, ChatPictureKind::Screenshot);
  return TRUE;
}

// `path` carries a pointer to the file name, which must stay valid during the call. A refused
// picture or a file that does not load leaves the owner and the text unchanged.
LRESULT CMsgEdit::OnInsertCustomEmotion(WPARAM number, LPARAM path) {
  IMsgEditOwner* owner = Owner();
  if (!owner) return 0;
  if (!owner->IsContactOnline()) {
    Notice(kMsgOfflineCustomFace);
    return 0;
  }
  if (owner->GetPictureCount() > 0) {
    Notice(kMsgTooManyPictures);
    return 0;
  }
  CCutImage picture;
  if (!picture.Load(reinterpret_cast<LPCTSTR>(path))) return 0;
  // Derived from the emoticon's number, so the same emoticon gets the same key each time: number 5
  // gives 2005.
  DWORD key = 2000 + static_cast<DWORD>(number);
  owner->AddPicture(key, ChatPictureKind::CustomEmotion, picture);
  InsertBitmap(PictureToBitmap(picture.Image()), key, ChatPictureKind::CustomEmotion);
  return 0;
}

// Keeps a reply of up to 20 bytes whole and shortens a longer one without splitting a double-byte
// character. With 19 ASCII bytes followed by such a character, the next step would reach 21, so
// the cut stays at 19 and the label has 22 bytes with its dots.
std::string CMsgEdit::QuickReplyLabel(const std::string& reply) {
  if (reply.size() <= kReplyLabelBytes) return reply;
  size_t cut = 0;
  while (cut < kReplyLabelBytes) {
    size_t step = static_cast<unsigned char>(reply[cut]) >= 0x81 ? 2 : 1;
    if (cut + step > kReplyLabelBytes) break;
    cut += step;
  }
  return reply.substr(0, cut) + "...";
}

void CMsgEdit::OnQuickReply() {
  std::vector<std::string> replies;
  LoadQuickReplies(replies);
  IMsgEditOwner* owner = Owner();
  NuqOption* options = owner ? owner->GetOptions() : nullptr;
  CMenu menu;
  menu.CreatePopupMenu();
  UINT id = kFirstReplyId;
  for (const std::string& reply : replies) {
    std::string label = QuickReplyLabel(reply);
    UINT flags = MF_STRING;
    if (options && label == options->quickReplyText) flags |= MF_CHECKED;
    menu.AppendMenu(flags, id++, label.c_str());
  }
  std::string settings;
  if (!plat::ui::LoadStringResource(nullptr, IDS_QUICKREPLY_SETTINGS, settings))
    settings = "\xBD\xF8\xD0\xD0\xBF\xEC\xBD\xDD\xBB\xD8\xB8\xB4\xC9\xE8\xD6\xC3...";
  // Taken after the last reply, so it also marks the end of the reply ids: three replies use 1000
  // to 1002 and this line gets 1003.
  const UINT settingsId = id;
  menu.AppendMenu(MF_STRING, settingsId, settings.c_str());
  // The menu opens at the bar's bottom-left corner (the bar has no button of
  // its own for it).
  CRect anchor;
  if (formatBar && formatBar->m_hWnd) {
    formatBar->GetWindowRect(&anchor);
  } else {
    GetWindowRect(&anchor);
    anchor.bottom = anchor.top;
  }
  UINT chosen = static_cast<UINT>(
      menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, anchor.left, anchor.bottom, this));
  // A dismissed menu returns 0, which falls below the first id. Past this test the subtraction
  // gives a valid index: 1001 picks replies[1].
  if (chosen < kFirstReplyId || chosen >= settingsId) return;
  const std::string& reply = replies[chosen - kFirstReplyId];
  // Without the owner's options nothing is remembered, but the reply is still inserted.
  if (options) {
    options->quickReplyText = reply;
    SaveOptionRecord(*options);
  }
  InsertTextWithEmotions(reply.c_str());
}

void CMsgEdit::OnTextChange() {
  // InsertEmotion changes the text and can bring this handler in again; the flag makes the inner
  // call return at once. A return added further down has to clear it first, or later changes are
  // ignored.
  if (m_inTextChange) return;
  m_inTextChange = true;
  IMsgEditOwner* owner = Owner();
  // The user deleted the picture from the input: the window forgets it.
  if (owner && CountSendablePictures() == 0 && owner->GetPictureCount() > 0) owner->DiscardPictures();

  long selStart = 0, selEnd = 0;
  GetSel(selStart, selEnd);
  int line = static_cast<int>(LineFromChar(-1));
  int lineStart = LineIndex(line);
  std::vector<char> buffer(4096, '\0');
  int length = GetLine(line, buffer.data(), static_cast<int>(buffer.size()));
  // Positions are bytes of the GBK text; a GBK trail byte is never a slash
  // or a blank, so the scan cannot stop inside a Chinese character.
  int caret = static_cast<int>(selStart) - lineStart;
  // Starts two bytes before the caret, so a slash just typed is no candidate until something
  // follows it. With "ab/cd" and the caret at 5, the scan starts at 3 and finds the slash at 2; a
  // caret below 2 scans nothing.
  int i = caret - 2;
  int candidate = -1;
  for (; i >= 0 && i < length; --i) {
    if (buffer[static_cast<size_t>(i)] == ' ') break;
    if (buffer[static_cast<size_t>(i)] == '/') {
      candidate = i;
      break;
    }
  }
  if (candidate >= 0) {
    int index = FindEmotionCode(buffer.data() + candidate, std::min(length, caret) - candidate);
    if (index >= 0) {
      int codeLength = static_cast<int>(std::strlen(EmotionCodes[index]));
      // The selection's length comes from the table entry, not from what was scanned: line start
      // 100, slash at 2 and a code of 3 bytes select 102 to 105.
      SetSel(lineStart + candidate, lineStart + candidate + codeLength);
      InsertEmotion(index);
    }
  }
  m_inTextChange = false;
}
