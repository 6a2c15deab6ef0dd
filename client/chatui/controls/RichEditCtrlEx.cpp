/*
 * Puts pictures into a rich edit control as embedded objects and turns the content back into
 * message text. Insertion goes from an image to a bitmap, then through CQVImageDataObject into a
 * static OLE object that carries a number in dwUser; m_kinds remembers by object id what that
 * number means. GetMessageText walks the objects in the other direction and writes a code or an
 * image tag in place of each. The emoticon images and the custom records come from one shared
 * source, which has to be set before emoticons can be inserted. The control also handles its own
 * context menu and link clicks.
 */
#include "client/chatui/controls/RichEditCtrlEx.h"

#include <QPainter>
#include <cstdio>
#include <cstring>

#include "client/chatui/controls/Emotions.h"
#include "client/core/NuqMsg.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Shell.h"

#ifndef E_POINTER
#define E_POINTER static_cast<HRESULT>(0x80004003L)
#endif
#ifndef E_HANDLE
#define E_HANDLE static_cast<HRESULT>(0x80070006L)
#endif

namespace {

// Not owned here and null until SetChatEmotionSource is called, so users test it first; whoever
// sets it must keep it alive or set null again.
IChatEmotionSource* g_emotionSource = nullptr;

// The edit menu's items must carry these ids, because the constructor binds its command handlers
// to them.
constexpr UINT ID_EDIT_COPY_CMD = 57634;
constexpr UINT ID_EDIT_CUT_CMD = 57635;
constexpr UINT ID_EDIT_PASTE_CMD = 57637;
constexpr UINT ID_FONT_CMD = 32813;

// Fallback by number range: 1000 is an emoticon, 1001 to 2999 custom, 3000 and up a screenshot.
ChatPictureKind KindOfValue(DWORD user) {
  if (user < 1001) return ChatPictureKind::Emotion;
  if (user >= 3000) return ChatPictureKind::Screenshot;
  return ChatPictureKind::CustomEmotion;
}

// Only the text is lowered, so the prefix must be given in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

void SetChatEmotionSource(IChatEmotionSource* source) { g_emotionSource = source; }
IChatEmotionSource* GetChatEmotionSource() { return g_emotionSource; }

std::string SafeLinkTarget(const std::string& linkText) {
  // Links come from any text shown, peers' messages included: only addresses
  // that the desktop hands to a browser or a mail program are opened, never
  // files, programs or scripts.
  for (const char* scheme : {"http://", "https://", "ftp://", "mailto:"})
    if (StartsWithNoCase(linkText, scheme) && linkText.size() > std::strlen(scheme)) return linkText;
  if (StartsWithNoCase(linkText, "www.") && linkText.size() > 4) return "http://" + linkText;
  return std::string();
}

// ---- CQVImageDataObject ----

ULONG CQVImageDataObject::Release() {
  // The count is copied first, since m_refs is gone after the delete.
  ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

// Keeps the handle itself, not a copy, so the bitmap must stay valid until the last GetData.
HRESULT CQVImageDataObject::SetData(HBITMAP bitmap) {
  m_bitmap = bitmap;
  return S_OK;
}

// Each success makes a new bitmap that the caller must delete. On E_HANDLE the output is already
// null.
HRESULT CQVImageDataObject::GetData(HBITMAP* copy) const {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  if (!m_bitmap) return E_HANDLE;
  QImage image = m_bitmap->image;
  if (image.isNull()) return E_HANDLE;
  *copy = plat::ui::BitmapFromImage(image);
  return *copy ? S_OK : E_HANDLE;
}

// Inserts at the selection and leaves `bitmap` with the caller. `objectId` is written only when
// the insertion succeeds.
bool CQVImageDataObject::InsertBitmap(IRichEditOle* ole, HBITMAP bitmap, DWORD user, quint64* objectId) {
  if (!ole || !bitmap) return false;
  auto* data = new CQVImageDataObject;
  data->AddRef();
  data->SetData(bitmap);
  HBITMAP copy = nullptr;
  bool ok = false;
  if (SUCCEEDED(data->GetData(&copy))) {
    IOleObject* object = IOleObject::CreateStatic(copy);
    // The copy is deleted whether or not the object could be made from it.
    DeleteObject(copy);
    if (object) {
      REOBJECT reobject;
      reobject.cp = REO_CP_SELECTION;
      reobject.dvaspect = DVASPECT_CONTENT;
      reobject.poleobj = object;
      reobject.dwUser = user;
      ok = SUCCEEDED(ole->InsertObject(&reobject));
      // The id is read while our own reference still holds the object.
      if (ok && objectId) *objectId = object->GetId();
      object->Release();
    }
  }
  data->Release();
  return ok;
}

// ---- CRichEditCtrlEx ----

CRichEditCtrlEx::CRichEditCtrlEx() {
  OnReflectNotify(EN_MSGFILTER, [this](NMHDR* h, LRESULT* r) { return OnMsgFilter(h, r); });
  OnReflectNotify(EN_LINK, [this](NMHDR* h, LRESULT* r) { return OnLinkClick(h, r); });
  OnCommand(ID_EDIT_CUT_CMD, [this] { SendMessage(WM_CUT, 0, 0); });
  OnCommand(ID_EDIT_COPY_CMD, [this] { SendMessage(WM_COPY, 0, 0); });
  OnCommand(ID_EDIT_PASTE_CMD, [this] { SendMessage(WM_PASTE, 0, 0); });
}

CRichEditCtrlEx::~CRichEditCtrlEx() = default;

bool CRichEditCtrlEx::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CRichEditCtrl::Create(dwStyle, rect, pParentWnd, nID) != FALSE;
}

bool CRichEditCtrlEx::SetAutoUrlDetect(bool on) {
  if (!SetAutoURLDetect(on ? TRUE : FALSE)) return false;
  // Without ENM_LINK in the event mask the control sends no EN_LINK, and OnLinkClick would not
  // run. The other mask bits are kept.
  if (on) SetEventMask(GetEventMask() | ENM_LINK);
  return true;
}

// Paints the picture over the editor's background colour, so transparent pixels show that colour.
// The caller deletes the returned bitmap.
HBITMAP CRichEditCtrlEx::PictureToBitmap(const QImage& picture) {
  if (picture.isNull()) return nullptr;
  // The editor's background: setting the system colour answers the one in
  // use, which is put back at once.
  COLORREF background = SetBackgroundColor(TRUE, 0);
  SetBackgroundColor(FALSE, background);
  QImage canvas(picture.size(), QImage::Format_ARGB32_Premultiplied);
  canvas.fill(plat::ui::QColorOf(background));
  QPainter painter(&canvas);
  painter.drawImage(0, 0, picture);
  painter.end();
  return plat::ui::BitmapFromImage(canvas);
}

HBITMAP CRichEditCtrlEx::ImageToBitmap(CImageList* images, int index) {
  if (!images || index < 0 || index >= images->GetImageCount()) return nullptr;
  return PictureToBitmap(images->Image(index));
}

// The index is stored as the object's number, and GetMessageText later uses it to look up the code
// in EmotionCodes.
void CRichEditCtrlEx::InsertEmotion(int index) {
  CImageList* images = g_emotionSource ? g_emotionSource->GetEmotionImageList() : nullptr;
  HBITMAP bitmap = ImageToBitmap(images, index);
  if (!bitmap) return;
  quint64 id = 0;
  if (CQVImageDataObject::InsertBitmap(GetIRichEditOle(), bitmap, static_cast<DWORD>(index), &id))
    m_kinds[id] = ChatPictureKind::Emotion;
  DeleteObject(bitmap);
}

// Takes over `bitmap` and deletes it even when the insertion fails, unlike
// CQVImageDataObject::InsertBitmap. The given kind is recorded because the number alone can be
// ambiguous.
void CRichEditCtrlEx::InsertBitmap(HBITMAP bitmap, DWORD user, ChatPictureKind kind) {
  if (!bitmap) return;
  quint64 id = 0;
  if (CQVImageDataObject::InsertBitmap(GetIRichEditOle(), bitmap, user, &id)) m_kinds[id] = kind;
  DeleteObject(bitmap);
}

// `segment` marks the start of text not yet inserted. With two letters, a three-byte code and more
// text, the scan stops at i = 2, inserts the letters, then the picture, and goes on with i and
// segment at 5.
void CRichEditCtrlEx::InsertTextWithEmotions(const char* text) {
  if (!text) return;
  std::string all(text);
  if (all.find('/') == std::string::npos) {
    ReplaceSel(all.c_str(), FALSE);
    return;
  }
  size_t segment = 0;
  size_t i = 0;
  while (i < all.size()) {
    unsigned char c = static_cast<unsigned char>(all[i]);
    if (c >= 0x81 && i + 1 < all.size()) {  // a double-byte character never holds a code
      i += 2;
      continue;
    }
    if (c == '/') {
      int index = FindEmotionCode(all.c_str() + i, static_cast<int>(all.size() - i));
      if (index >= 0) {
        // Pending text goes in before the picture to keep the order.
        if (i > segment) ReplaceSel(all.substr(segment, i - segment).c_str(), FALSE);
        InsertEmotion(index);
        i += std::strlen(EmotionCodes[index]);
        segment = i;
        continue;
      }
    }
    // A slash that starts no known code stays in the segment as plain text.
    ++i;
  }
  if (segment < all.size()) ReplaceSel(all.substr(segment).c_str(), FALSE);
}

// Inserts at the current selection, then formats from there to the end of the content, so text
// after the insertion point would be reformatted too.
void CRichEditCtrlEx::AppendMessage(const NuqMsg& message) {
  BOOL wasReadOnly = (GetStyle() & ES_READONLY) != 0;
  SetReadOnly(FALSE);
  long start = 0, end = 0;
  GetSel(start, end);
  InsertTextWithEmotions(message.text.c_str());
  // Without a size or a face name the text keeps the format the control gives it.
  if (message.fontSize != 0 && !message.fontFace.empty()) {
    CHARFORMAT cf;
    cf.cbSize = sizeof(CHARFORMAT);
    cf.dwMask = 0xE0000007;  // size, colour, face, bold, italic, underline
    std::snprintf(cf.szFaceName, sizeof(cf.szFaceName), "%s", message.fontFace.c_str());
    // Heights are in twips, 20 to a point: size 10 becomes 200.
    cf.yHeight = static_cast<LONG>(message.fontSize) * 20;
    cf.crTextColor = message.fontColor;
    // Starting from zero turns off the masked styles that the message does not ask for.
    cf.dwEffects = 0;
    if (message.fontStyle & 1) cf.dwEffects |= CFE_BOLD;
    if (message.fontStyle & 2) cf.dwEffects |= CFE_ITALIC;
    if (message.fontStyle & 4) cf.dwEffects |= CFE_UNDERLINE;
    SetSel(start, -1);
    SetSelectionCharFormat(cf);
  }
  // Drops the formatting selection; otherwise the next insertion would replace this message.
  SetSel(-1, -1);
  SetReadOnly(wasReadOnly);
}

// The recorded kind wins over the number range. Custom emoticon 1005 is stored as 3005, which
// KindOfValue alone would take for a screenshot.
ChatPictureKind CRichEditCtrlEx::PictureKind(const REOBJECT& object) const {
  if (object.poleobj) {
    auto it = m_kinds.find(object.poleobj->GetId());
    if (it != m_kinds.end()) return it->second;
  }
  return KindOfValue(object.dwUser);
}

int CRichEditCtrlEx::CountSendablePictures() {
  IRichEditOle* ole = GetIRichEditOle();
  if (!ole) return 0;
  int pictures = 0;
  LONG count = ole->GetObjectCount();
  for (LONG i = 0; i < count; ++i) {
    REOBJECT object;
    if (FAILED(ole->GetObject(i, &object, REO_GETOBJ_POLEOBJ))) continue;
    if (PictureKind(object) != ChatPictureKind::Emotion) ++pictures;
    // GetObject with REO_GETOBJ_POLEOBJ adds a reference that must be given back.
    if (object.poleobj) object.poleobj->Release();
  }
  return pictures;
}

BOOL CRichEditCtrlEx::OnPastePicture(HBITMAP) { return TRUE; }

// For "ab", a picture and "cd", the picture sits at position 2: "ab" is copied, its code or tag is
// added, `previous` becomes 3 and "cd" follows as the tail.
CString CRichEditCtrlEx::GetMessageText() {
  // The window text and the objects' positions count the same units (bytes
  // of the GBK text, two for a line break, one for a picture), so a picture
  // keeps its place after Chinese text and after line breaks.
  CString windowText;
  GetWindowText(windowText);
  std::string text = windowText.GetString();
  IRichEditOle* ole = GetIRichEditOle();
  LONG count = ole ? ole->GetObjectCount() : 0;
  std::vector<CustomEmotionInfo> customs;
  bool customsRead = false;
  std::string out;
  size_t previous = 0;
  for (LONG i = 0; i < count; ++i) {
    REOBJECT object;
    if (FAILED(ole->GetObject(i, &object, REO_GETOBJ_POLEOBJ))) continue;
    ChatPictureKind kind = PictureKind(object);
    if (object.poleobj) object.poleobj->Release();
    // Clamped to the text, so a position outside it cannot break the copy.
    size_t cp = std::min(static_cast<size_t>(std::max<LONG>(object.cp, 0)), text.size());
    if (cp >= previous) out.append(text, previous, cp - previous);
    char name[64];
    switch (kind) {
      case ChatPictureKind::Emotion:
        // A number outside the code table adds nothing, and the picture's place is still skipped.
        if (object.dwUser < static_cast<DWORD>(EMOTION_COUNT)) out += EmotionCodes[object.dwUser];
        break;
      case ChatPictureKind::Screenshot:
        std::snprintf(name, sizeof name, "%03lu.jpg", static_cast<unsigned long>(object.dwUser));
        out += std::string("<USE SRC=http://") + name + "></IMG>";
        break;
      case ChatPictureKind::CustomEmotion: {
        // Custom emoticons are stored as 2000 plus their number, so 2005 gives "5." and the
        // extension.
        DWORD number = object.dwUser - 2000;
        // The list is fetched at the first custom picture and reused for the rest; a number not
        // found in it keeps "gif".
        if (!customsRead && g_emotionSource) customs = g_emotionSource->GetCustomEmotionList();
        customsRead = true;
        std::string extension = "gif";
        for (const CustomEmotionInfo& info : customs)
          if (info.number == number) {
            extension = info.extension;
            break;
          }
        std::snprintf(name, sizeof name, "%lu.", static_cast<unsigned long>(number));
        out += std::string("<USE SRC=http://") + name + extension + "></IMG>";
        break;
      }
    }
    // Steps over the one unit that stands for the picture in the window text.
    previous = cp + 1;
  }
  if (previous < text.size()) out.append(text, previous, std::string::npos);
  return CString(out);
}

// Only a right button press is taken over; FALSE leaves other messages to the control.
BOOL CRichEditCtrlEx::OnMsgFilter(NMHDR* hdr, LRESULT* result) {
  auto* filter = reinterpret_cast<MSGFILTER*>(hdr);
  if (filter->msg != WM_RBUTTONDOWN) return FALSE;
  CMenu menu;
  if (!menu.LoadMenu(IDR_EDIT_MENU)) {
    // Built in when the resource is not registered.
    menu.CreatePopupMenu();
    CMenu popup;
    popup.CreatePopupMenu();
    popup.AppendMenu(MF_STRING, ID_EDIT_CUT_CMD, "\xBC\xF4\xC7\xD0(&T)");
    popup.AppendMenu(MF_STRING, ID_EDIT_COPY_CMD, "\xB8\xB4\xD6\xC6(&C)");
    popup.AppendMenu(MF_STRING, ID_EDIT_PASTE_CMD, "\xD5\xB3\xCC\xF9(&P)");
    popup.AppendMenu(MF_SEPARATOR);
    popup.AppendMenu(MF_STRING, ID_FONT_CMD, "\xD7\xD6\xCC\xE5(&F)...");
    // Detach hands the popup to `menu`; otherwise its destructor would destroy it before use.
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), "\xB1\xE0\xBC\xAD");
  }
  // Both the resource and the built-in menu keep the items in their first submenu.
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return FALSE;
  long start = 0, end = 0;
  GetSel(start, end);
  if (start == end) {
    popup->EnableMenuItem(ID_EDIT_CUT_CMD, MF_BYCOMMAND | MF_GRAYED);
    popup->EnableMenuItem(ID_EDIT_COPY_CMD, MF_BYCOMMAND | MF_GRAYED);
  }
  if (!CanPaste(CF_TEXT)) popup->EnableMenuItem(ID_EDIT_PASTE_CMD, MF_BYCOMMAND | MF_GRAYED);
  POINT pt;
  GetCursorPos(&pt);
  // With this control as owner, the chosen command reaches the handlers bound in the constructor.
  popup->TrackPopupMenu(0, pt.x, pt.y, this);
  *result = 0;
  return TRUE;
}

// Acts on the left button press only. A refused link opens nothing but still counts as handled.
BOOL CRichEditCtrlEx::OnLinkClick(NMHDR* hdr, LRESULT* result) {
  auto* link = reinterpret_cast<ENLINK*>(hdr);
  if (link->msg != WM_LBUTTONDOWN) return FALSE;
  CString text;
  GetTextRange(link->chrg.cpMin, link->chrg.cpMax, text);
  std::string target = SafeLinkTarget(text.GetString());
  if (!target.empty()) ShellExecute(m_hWnd, "open", target.c_str(), nullptr, nullptr, SW_SHOW);
  *result = 1;
  return TRUE;
}
