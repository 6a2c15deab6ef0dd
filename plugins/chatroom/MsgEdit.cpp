/*
 * Keeps pictures in the text as objects that carry a number, and turns each number back into a tag
 * when the message is read out. Emoticons carry their index in the host's list, custom emoticons
 * their id plus 2000, so the code that inserts a picture and GetContentText() must agree on these
 * numbers. Font and colour changes start from the room's stored format, go to the editor and are
 * then saved for the room. Handlers that need the chat target or the pending picture ask the
 * parent pane, and do nothing when the parent is not such a pane.
 */
#include "plugins/chatroom/MsgEdit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <vector>

#include "client/chatui/controls/Emotions.h"
#include "client/chatui/controls/FormatBar.h"
#include "client/chatui/controls/MsgEdit.h"
#include "client/chatui/controls/QVImageSelector.h"
#include "client/core/Records.h"
#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMContact.h"
#include "platform/image/CutImage.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Dib.h"
#include "platform/ui/MessageBox.h"
#include "plugins/chatroom/BroadMsgSendDlg.h"
#include "plugins/chatroom/ColorPickerCB.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/RoomFormatBar.h"
#include "plugins/chatroom/RoomPicker.h"
#include "plugins/chatroom/TextChatDlg.h"

namespace IMPTPChat {

const char* const kTooManyPictures = "传送的图片数量太多";
const char* const kOneScreenshot = "一次只能传送一张截图!";

namespace {

// Built on the first call, so a dialog may install itself during static start-up whatever the
// order of the source files. It stays an empty function until then, which OnSendMedia() tests for.
RoomMediaDialogRunner& MediaRunner() {
  static RoomMediaDialogRunner runner;
  return runner;
}

constexpr int kOwnImageSize = 20;
constexpr DWORD kFontMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
constexpr int kMinAddress = 6;
constexpr int kMaxAddress = 120;

// a * b / c rounded to the nearest, as the system's MulDiv.
int MulDivRound(int a, int b, int c) {
  if (c == 0) return -1;
  const long long product = static_cast<long long>(a) * b;
  // Half the divisor is added to the absolute value before dividing, so ties round away from zero.
  // The product is 64 bits wide to keep large factors from overflowing. 200 * 96 / 72 is (19200 +
  // 36) / 72 = 267.
  const long long magnitude = ((product < 0 ? -product : product) + (c < 0 ? -c : c) / 2) / (c < 0 ? -c : c);
  return static_cast<int>(((product < 0) != (c < 0)) ? -magnitude : magnitude);
}

// The extension stored with custom emoticon `id`, "gif" when the host has
// no entry for it (or there is no host).
std::string CustomExtension(DWORD id) {
  std::string extension = "gif";
  IMBase* host = IMBase::GetIMInstance();
  if (!host) return extension;
  // The host hands out new records; they are ours to delete.
  for (NuqUserExpress* record : host->GetCustomEmotionList()) {
    // The first match with an extension other than "gif" wins. The loop still runs to the end
    // because each record has to be deleted.
    if (record && record->id == id && !record->shortcut.empty() && extension == "gif") extension = record->shortcut;
    delete record;
  }
  return extension;
}

}  // namespace

void SetRoomMediaDialogRunner(RoomMediaDialogRunner runner) { MediaRunner() = std::move(runner); }

CString BuildMediaSnippet(int kind, const CString& address) {
  // The address goes in without quotes, so a blank would end it; OnSendMedia() removes blanks
  // first.
  const std::string a = address.str();
  switch (kind) {
    case 0:
      return CString("<EMBED SRC=" + a +
                     " AUTOSTART=TRUE LOOP=FALSE WIDTH=320 HEIGHT=60 CONTROLS=TRUE ALIGN=\"ABSBOTTOM\"></EMBED>");
    case 1:
      return CString("<EMBED SRC=" + a + " AUTOSTART=TRUE LOOP=FALSE CONTROLS=FALSE ALIGN=\"ABSBOTTOM\"></EMBED>");
    case 2:
      // A stream player takes two elements on the same address: the picture window, and below it a
      // control bar 20 high.
      return CString("<EMBED SRC=" + a +
                     " WiDth='240' heIght='210' consOle=vIDeo1 CONtrOls=ImageWindow "
                     "TYPE=\"audio/x-pn-realaudio-plugin\"></embed><br><embed src=" +
                     a +
                     " width='240' height='20' nojava='true' controls='ControlPanel' autostart='True' "
                     "console='video1' type='audio/x-pn-realaudio-plugin'></embed>");
    default:
      return CString("<IMG SRC=" + a + "></IMG>");
  }
}

CMsgEdit::CMsgEdit() {
  OnCommand(ID_ROOMBAR_EMOTION, [this] { OnEmotionButton(); });
  OnCommand(ID_ROOMBAR_FONT, [this] { OnFont(); });
  // The font item of the rich edit's own context menu.
  OnCommand(ID_FORMAT_FONT, [this] { OnFont(); });
  OnCommand(ID_ROOMBAR_MEDIA, [this] { OnSendMedia(); });
  OnCommand(ID_ROOMBAR_SCREENCOPY, [this] { OnScreenCopy(); });
  OnCommand(ID_ROOMBAR_TRUMPET, [this] { OnSendTrumpet(); });
  OnCommand(ID_ROOMBAR_CONTACTINFO, [this] { OnContactInfo(); });
  OnCommand(ID_ROOMBAR_LOCKUSER, [this] { OnLockUser(); });
  OnCommand(ID_ROOMBAR_ADDFRIEND, [this] { OnAddFriend(); });
  OnCommand(ID_ROOMBAR_KICKOUT, [this] { OnKickOut(); });
  OnNotify(AFX_IDW_TOOLBAR, ROOMBAR_GETFORMAT, [this](NMHDR* h, LRESULT* r) { OnGetFormat(h, r); });
  OnNotify(AFX_IDW_TOOLBAR, ROOMBAR_SETFORMAT, [this](NMHDR* h, LRESULT* r) { OnSetFormat(h, r); });
  OnNotify(AFX_IDW_TOOLBAR, NM_RETURN, [this](NMHDR*, LRESULT*) { SetFocus(); });
  for (UINT id = ID_COLOR_FIRST; id <= ID_COLOR_WINDOWTEXT; ++id) OnCommand(id, [this, id] { OnColor(id); });
  // Command 10000 is emoticon 0 and 10090 is emoticon 90. The id is captured by value, since each
  // handler runs long after the loop.
  for (UINT id = 10000; id <= 10090; ++id)
    OnCommand(id, [this, id] { InsertRoomEmotion(static_cast<int>(id - 10000)); });
  OnReflect(EN_CHANGE, [this] {
    OnChange();
    return TRUE;
  });
  OnMessage(WM_ROOM_INSERTCUSTOMFACE, [this](WPARAM w, LPARAM l) { return OnInsertCustomPicture(w, l); });
  OnMessage(WM_ROOM_OPENFACEMANAGER, [this](WPARAM w, LPARAM l) { return OnOpenEmotionManager(w, l); });
  OnMessage(WM_ROOM_PICKERRESERVED1, [](WPARAM, LPARAM) -> LRESULT { return 0; });
  OnMessage(WM_ROOM_PICKERRESERVED2, [](WPARAM, LPARAM) -> LRESULT { return 0; });
}

CMsgEdit::~CMsgEdit() {
  // The broadcast dialog was given this room's window by OnSendTrumpet(), so it is not left open
  // after the editor.
  CBroadMsgSendDlg::DestroyInstance();
  m_ownImages.DeleteImageList();
}

void CMsgEdit::InitEmotionImages() {
  m_ownImages.DeleteImageList();
  m_ownImages.Create(kOwnImageSize, kOwnImageSize, ILC_COLOR24, 50, 10);
}

int CMsgEdit::LoadEmotionBitmaps(const std::string& folder) {
  // The folder is walked by its name: the process's current folder belongs
  // to the whole client and is never changed here.
  std::error_code error;
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty walk instead of an exception, and the result is
  // 0.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // Eleven characters is the shortest name that fits, "Emotion.bmp". The prefix must match in
    // case, the extension need not: "Emotion1.BMP" is taken, "emotion1.bmp" is not.
    if (name.size() < 11 || name.rfind("Emotion", 0) != 0) continue;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    if (tail == ".bmp") names.push_back(name);
  }
  // The walk has no fixed order, so sorting decides the picture indexes. The order is by text:
  // "Emotion10.bmp" comes before "Emotion2.bmp".
  std::sort(names.begin(), names.end());
  if (!m_ownImages.GetSafeHandle()) InitEmotionImages();
  int added = 0;
  for (const std::string& name : names) {
    CCutImage picture;
    // An unreadable picture is skipped and takes no index, so later ones move up.
    if (!picture.Load((folder + "/" + name).c_str())) continue;
    CBitmap bitmap;
    bitmap.Attach(picture.MakeBitmap());
    if (m_ownImages.Add(&bitmap, static_cast<CBitmap*>(nullptr)) >= 0) ++added;
  }
  return added;
}

// Null when the parent is another kind of window or there is none; callers test for it.
CTextChatDlg* CMsgEdit::Pane() const { return dynamic_cast<CTextChatDlg*>(GetParent()); }

DWORD CMsgEdit::RoomId() const {
  if (m_dwRoomId != 0) return m_dwRoomId;
  CTextChatDlg* pane = Pane();
  return pane ? pane->m_dwRoomId : 0;
}

int CMsgEdit::RoomType() const {
  CTextChatDlg* pane = Pane();
  IRoomWindow* room = pane ? pane->RoomWindow() : nullptr;
  return room ? static_cast<int>(room->GetRoomType()) : -1;
}

// ---------------------------------------------------------------------------
// Content

CString CMsgEdit::GetContentText() {
  // The window text and the objects' positions count the same units (bytes
  // of the GBK text, one for a picture), so each picture keeps its place.
  CString windowText;
  GetWindowText(windowText);
  const std::string text = windowText.str();
  IRichEditOle* ole = GetIRichEditOle();
  const LONG count = ole ? ole->GetObjectCount() : 0;
  std::string out;
  size_t previous = 0;
  for (LONG i = 0; i < count; ++i) {
    REOBJECT object;
    if (FAILED(ole->GetObject(i, &object, REO_GETOBJ_POLEOBJ))) continue;
    const ChatPictureKind kind = PictureKind(object);
    // GetObject() added a reference for the caller; the kind has been read by now, so it can go.
    if (object.poleobj) object.poleobj->Release();
    const size_t cp = std::min(static_cast<size_t>(std::max<LONG>(object.cp, 0)), text.size());
    // Copies the typed text between the last picture and this one. With "ab", emoticon 0 and "cd",
    // the picture sits at position 2: "ab" is copied, then "#<001>#" (tags count from 1), and the
    // rest starts at 3.
    if (cp >= previous) out.append(text, previous, cp - previous);
    char tag[64];
    switch (kind) {
      case ChatPictureKind::Emotion:
        std::snprintf(tag, sizeof tag, "#<%03lu>#", static_cast<unsigned long>(object.dwUser + 1));
        out += tag;
        break;
      case ChatPictureKind::CustomEmotion: {
        // Takes off the 2000 that OnInsertCustomPicture() added: 2005 gives id 5 and, by default,
        // "5.gif".
        const DWORD id = object.dwUser - 2000;
        std::snprintf(tag, sizeof tag, "%lu.", static_cast<unsigned long>(id));
        out += std::string("<USE SRC=http://") + tag + CustomExtension(id) + "></IMG>";
        break;
      }
      case ChatPictureKind::Screenshot:
        std::snprintf(tag, sizeof tag, "%03lu.jpg", static_cast<unsigned long>(object.dwUser));
        out += std::string("<USE SRC=http://") + tag + "></IMG>";
        break;
    }
    previous = cp + 1;
  }
  if (previous < text.size()) out.append(text, previous, std::string::npos);
  return CString(out);
}

void CMsgEdit::InsertRoomEmotion(int index) {
  IMBase* host = IMBase::GetIMInstance();
  CImageList* images = host ? host->GetEmotionImageList() : nullptr;
  HBITMAP bitmap = ImageToBitmap(images, index);
  if (!bitmap) return;
  InsertBitmap(bitmap, static_cast<DWORD>(index), ChatPictureKind::Emotion);
}

// ---------------------------------------------------------------------------
// Typing

void CMsgEdit::OnChange() {
  // Replacing a shortcut below changes the text and would bring this handler in again; the flag
  // stops that.
  if (m_bInChange) return;
  m_bInChange = true;
  CTextChatDlg* pane = Pane();
  // The picture was deleted from the text: the pane forgets it.
  if (pane && pane->HasPendingPicture() && CountSendablePictures() == 0) pane->ClearPendingPictures();

  long selStart = 0, selEnd = 0;
  GetSel(selStart, selEnd);
  const int line = static_cast<int>(LineFromChar(-1));
  const int lineStart = LineIndex(line);
  std::vector<char> buffer(4096, '\0');
  const int length = GetLine(line, buffer.data(), static_cast<int>(buffer.size()));
  // Positions are bytes of the GBK text; a trail byte is never a slash or a
  // blank, so the scan cannot stop inside a Chinese character.
  const int caret = static_cast<int>(selStart) - lineStart;
  int candidate = -1;
  // Looks back for a slash without crossing a blank. The character just before the caret is passed
  // over, since a slash there has no code after it yet. In "hi /wx" with the caret at 6 the scan
  // starts at 4 and stops at 3; a start beyond the line's text ends it at once.
  for (int i = caret - 2; i >= 0 && i < length; --i) {
    if (buffer[static_cast<size_t>(i)] == ' ') break;
    if (buffer[static_cast<size_t>(i)] == '/') {
      candidate = i;
      break;
    }
  }
  if (candidate >= 0) {
    // Text after the caret is left out of the comparison: in the example 6 - 3 = 3 bytes are
    // offered.
    const int index = FindEmotionCode(buffer.data() + candidate, std::min(length, caret) - candidate);
    if (index >= 0) {
      const int codeLength = static_cast<int>(std::strlen(EmotionCodes[index]));
      // Selects just the code, so the picture replaces it and the text around it stays.
      SetSel(lineStart + candidate, lineStart + candidate + codeLength);
      InsertRoomEmotion(index);
    }
  }
  m_bInChange = false;
}

// ---------------------------------------------------------------------------
// Pictures

LRESULT CMsgEdit::OnInsertCustomPicture(WPARAM id, LPARAM path) {
  CTextChatDlg* pane = Pane();
  if (!pane) return 0;
  if (pane->HasPendingPicture()) {
    pane->AddSystemLine(kTooManyPictures, TRUE);
    return 0;
  }
  const char* file = reinterpret_cast<const char*>(path);
  CCutImage picture;
  if (!file || !picture.Load(file)) return 0;
  // The pane and the text object get the same value; GetContentText() subtracts the 2000 again.
  const DWORD value = static_cast<DWORD>(id) + 2000;
  pane->AddPendingPicture(value, picture.Image(), ChatPictureKind::CustomEmotion);
  InsertBitmap(PictureToBitmap(picture.Image()), value, ChatPictureKind::CustomEmotion);
  return 0;
}

void CMsgEdit::OnScreenCopy() {
  CTextChatDlg* pane = Pane();
  if (!pane) return;
  if (pane->HasPendingPicture()) {
    AfxMessageBox(kOneScreenshot, MB_OK);
    return;
  }
  pane->StartScreenCapture();
}

// ---------------------------------------------------------------------------
// Font and colour

CHARFORMAT CMsgEdit::RoomFormat() const {
  RoomSettingsRecord record;
  if (g_pPlugin) {
    g_pPlugin->GetRoomSettings(RoomId(), &record);
  } else {
    record.font = RoomSettingsRecord::DefaultFont();
  }
  CHARFORMAT cf = record.font;
  // The stored record may carry another size, and the control goes by this field to tell the
  // structure's version.
  cf.cbSize = sizeof(CHARFORMAT);
  return cf;
}

void CMsgEdit::SaveRoomFormat(const CHARFORMAT& cf) {
  if (!g_pPlugin) return;
  RoomSettingsRecord record;
  // The whole record is read first, so the room's other settings are written back unchanged.
  g_pPlugin->GetRoomSettings(RoomId(), &record);
  record.font = cf;
  g_pPlugin->SaveRoomSettings(RoomId(), record);
}

void CMsgEdit::OnFont() {
  CHARFORMAT cf;
  cf.cbSize = sizeof(CHARFORMAT);
  cf.dwMask = kFontMask;
  GetDefaultCharFormat(cf);
  LOGFONT lf{};
  lf.lfWeight = (cf.dwEffects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (cf.dwEffects & CFE_ITALIC) ? 1 : 0;
  lf.lfUnderline = (cf.dwEffects & CFE_UNDERLINE) ? 1 : 0;
  // The precision stops the read at the buffer's last usable byte even if the face name has no
  // ending NUL.
  std::snprintf(lf.lfFaceName, sizeof(lf.lfFaceName), "%.*s", static_cast<int>(sizeof(lf.lfFaceName) - 1),
                cf.szFaceName);
  CClientDC dc(this);
  // The height goes from twips to pixels, 20 twips to a point: 200 twips at 96 dots an inch give
  // 267 / 20 = 13. The minus sign asks for the height of the characters rather than of the cell.
  lf.lfHeight = -(MulDivRound(cf.yHeight, dc.GetDeviceCaps(LOGPIXELSY), 72) / 20);
  CFontDialog dialog(&lf, CF_SCREENFONTS | CF_EFFECTS, nullptr, this);
  dialog.m_color = cf.crTextColor;
  if (dialog.DoModal() != IDOK) return;
  LOGFONT chosen{};
  dialog.GetCurrentFont(&chosen);
  // Starting from the stored format keeps what the dialog does not give, such as the character
  // set.
  CHARFORMAT out = RoomFormat();
  out.cbSize = sizeof(CHARFORMAT);
  out.dwMask = kFontMask;
  std::snprintf(out.szFaceName, sizeof(out.szFaceName), "%s", dialog.GetFaceName().GetString());
  out.crTextColor = dialog.GetColor();
  // The dialog counts in tenths of a point, the format in twips: 10 points are 100 and become 200.
  out.yHeight = dialog.GetSize() * 2;
  out.dwEffects = 0;
  // Semi-bold and heavier weights stay plain: only 700 is bold.
  if (chosen.lfWeight == FW_BOLD) out.dwEffects |= CFE_BOLD;
  if (dialog.IsItalic()) out.dwEffects |= CFE_ITALIC;
  if (dialog.IsUnderline()) out.dwEffects |= CFE_UNDERLINE;
  SetDefaultCharFormat(out);
  SaveRoomFormat(out);
  Invalidate();
}

void CMsgEdit::OnColor(UINT id) {
  CHARFORMAT cf = RoomFormat();
  cf.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET | CFM_UNDERLINE;
  cf.crTextColor = CColorPickerCB::GetCommandColor(id);
  cf.dwEffects &= CFE_UNDERLINE;
  SetDefaultCharFormat(cf);
  SaveRoomFormat(cf);
}

BOOL CMsgEdit::OnGetFormat(NMHDR* hdr, LRESULT* result) {
  auto* notify = reinterpret_cast<NMCHARFORMAT*>(hdr);
  notify->cf = RoomFormat();
  *result = 1;
  return TRUE;
}

BOOL CMsgEdit::OnSetFormat(NMHDR* hdr, LRESULT* result) {
  const CHARFORMAT& in = reinterpret_cast<NMCHARFORMAT*>(hdr)->cf;
  CHARFORMAT cf = RoomFormat();
  // A face or character set change comes first: a notification that also has CFM_SIZE set changes
  // no size.
  if (in.dwMask & (CFM_FACE | CFM_CHARSET)) {
    cf.bCharSet = in.bCharSet;
    cf.bPitchAndFamily = in.bPitchAndFamily;
    std::memcpy(cf.szFaceName, in.szFaceName, sizeof(cf.szFaceName));
    cf.szFaceName[sizeof(cf.szFaceName) - 1] = '\0';
  } else if (in.dwMask & CFM_SIZE) {
    cf.yHeight = in.yHeight;
  }
  SetDefaultCharFormat(cf);
  SaveRoomFormat(cf);
  *result = 1;
  return TRUE;
}

// ---------------------------------------------------------------------------
// The other buttons

void CMsgEdit::OnEmotionButton() {
  IMBase* host = IMBase::GetIMInstance();
  CImageList* images = host ? host->GetEmotionImageList() : nullptr;
  // Without the host's emoticon pictures there is nothing to pick from.
  if (!images) return;
  CRect button;
  // The picker opens under its button; without a bar, at the editor's top edge.
  if (m_pFormatBar && m_pFormatBar->GetSafeHwnd()) {
    m_pFormatBar->GetItemRect(m_pFormatBar->CommandToIndex(ID_ROOMBAR_EMOTION), &button);
    m_pFormatBar->ClientToScreen(&button);
  } else {
    GetWindowRect(&button);
    button.bottom = button.top;
  }
  if (RoomType() == ROOM_TYPE_LARGE) button.OffsetRect(-100, 0);
  // The picker shows itself and deletes itself when it closes.
  m_pPicker = OpenRoomEmotionPicker(images, button.left, button.bottom, this);
}

LRESULT CMsgEdit::OnOpenEmotionManager(WPARAM, LPARAM) {
  m_pManager = OpenRoomEmotionManager(this);
  return 0;
}

void CMsgEdit::OnSendMedia() {
  CTextChatDlg* pane = Pane();
  if (!pane || !MediaRunner()) return;
  int kind = 0;
  CString address;
  if (!MediaRunner()(pane, &kind, &address)) return;
  // Checked as entered, before blanks are removed. The upper limit equals the size of a media
  // history record.
  if (address.GetLength() < kMinAddress || address.GetLength() > kMaxAddress) return;
  address.Replace(" ", "");
  pane->SendReadyText(BuildMediaSnippet(kind, address));
}

void CMsgEdit::OnSendTrumpet() {
  IMContact own;
  if (IMBase* host = IMBase::GetIMInstance()) host->GetMyInfo(&own);
  CTextChatDlg* pane = Pane();
  IRoomWindow* room = pane ? pane->RoomWindow() : nullptr;
  // Without a pane the dialog is still opened, with room type -1 and a null room.
  CBroadMsgSendDlg::OpenBroadcastDialog(own.number, RoomId(), own.nickname, RoomType(), room);
}

void CMsgEdit::OnContactInfo() {
  CTextChatDlg* pane = Pane();
  const DWORD uin = pane ? pane->GetSelectedTarget() : 0;
  if (uin == 0) return;
  if (IMBase* host = IMBase::GetIMInstance()) host->ShowContactInfo(uin);
}

void CMsgEdit::OnLockUser() {
  if (CTextChatDlg* pane = Pane()) pane->ShowTargetMenu();
}

void CMsgEdit::OnAddFriend() {
  // The pane knows the target, so the command is handed on to it; OnKickOut() does the same.
  if (CTextChatDlg* pane = Pane()) pane->OnTargetCommand(ID_TARGET_ADDFRIEND);
}

void CMsgEdit::OnKickOut() {
  if (CTextChatDlg* pane = Pane()) pane->OnTargetCommand(ID_TARGET_KICKOUT);
}

}  // namespace IMPTPChat
