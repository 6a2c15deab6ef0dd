// CRichEditCtrl: the rich edit control (window classes "RichEdit20A",
// "RichEdit20W", "RICHEDIT50W"), a QTextEdit underneath. Text with character
// formats (face, size, colour, effects), paragraph alignment, and pictures
// embedded as objects that each carry a 32-bit user value; a GIF of several
// frames plays while the control is shown. Addresses in the text can be
// detected and reported (EN_LINK). Positions are byte positions of the GBK
// window text (RichEditConst.h).
//
// Notifications go to the parent, each only when the event mask asks for it:
// EN_CHANGE as WM_COMMAND for every change of the text, whoever made it (not
// again for changes made while the parent handles one); EN_SELCHANGE,
// EN_MSGFILTER (keys and mouse before the control acts on them) and EN_LINK as
// WM_NOTIFY. A derived control can take them first with OnReflectNotify.
//
// The text limit (LimitText, default 32767 positions) holds for what the user
// types or pastes, which is cut to fit (EN_MAXTEXT tells the parent); once
// set explicitly it also holds for ReplaceSel, SetWindowText and pictures
// inserted at the selection. StreamIn is not limited.
// Pasting a picture (Ctrl+V, WM_PASTE) embeds it as an object with user value 0.
// Every class name takes the kit's GBK text. UI thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/RichEditConst.h"
#include "platform/ui/Wnd.h"

class QTextEdit;
class QTextCharFormat;

namespace plat::ui::detail {
class RichTextWidget;
struct RichPicture;
}  // namespace plat::ui::detail

// An embedded picture: a still bitmap or the frames of an animated GIF with
// their delays. Counted references; the control holds one per embedding.
class IOleObject {
 public:
  // A still picture from a copy of the bitmap; null for a null bitmap.
  static IOleObject* CreateStatic(HBITMAP hBitmap);
  static IOleObject* CreateStatic(const QImage& image);
  // A picture file (GBK path): every frame of a GIF with its delay, or a still
  // picture of another format; null when it cannot be read.
  static IOleObject* CreateFromFile(LPCTSTR path);
  static IOleObject* CreateFromBytes(const QByteArray& bytes);
  ULONG AddRef();
  ULONG Release();
  int GetFrameCount() const;
  QImage GetFrame(int index) const;
  int GetFrameDelay(int index) const;  // ms
  QSize GetSize() const;
  // A number no other picture of the process has.
  quint64 GetId() const;
  // The GIF file an animated picture was read from (empty for a still one).
  const QByteArray& GetAnimationBytes() const;

 private:
  friend struct plat::ui::detail::RichPicture;
  IOleObject();
  ~IOleObject();
  std::unique_ptr<plat::ui::detail::RichPicture> m_p;
  ULONG m_refs = 1;
};

class IRichEditOle;

// Messages it answers: WM_CHAR, WM_VSCROLL, WM_HSCROLL, WM_CUT, WM_COPY,
// WM_PASTE, WM_CLEAR, WM_UNDO, EM_UNDO, EM_CANUNDO, EM_EMPTYUNDOBUFFER,
// EM_GETSEL, EM_SETSEL, EM_EXGETSEL, EM_EXSETSEL, EM_REPLACESEL, EM_GETSELTEXT,
// EM_SELECTIONTYPE, EM_HIDESELECTION, EM_SCROLLCARET, EM_LINEFROMCHAR,
// EM_EXLINEFROMCHAR, EM_LINEINDEX, EM_LINELENGTH, EM_GETLINECOUNT, EM_GETLINE,
// EM_GETTEXTRANGE, EM_LIMITTEXT, EM_EXLIMITTEXT, EM_GETLIMITTEXT,
// EM_SETREADONLY, EM_SETBKGNDCOLOR, EM_SETEVENTMASK, EM_GETEVENTMASK,
// EM_AUTOURLDETECT, EM_GETAUTOURLDETECT, EM_CANPASTE, EM_GETOLEINTERFACE,
// EM_SETCHARFORMAT, EM_GETCHARFORMAT, EM_SETPARAFORMAT, EM_GETPARAFORMAT,
// EM_STREAMIN, EM_STREAMOUT, and those of every window. Any other control
// message is reported as unsupported (Diagnostics.h); the methods are the way
// in.
class CRichEditCtrl : public CWnd {
 public:
  CRichEditCtrl();
  ~CRichEditCtrl() override;

  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

  // Selection and caret. An end of -1 (or past the end) selects to the end;
  // (0, -1) selects everything; a start of -1 removes the selection and puts
  // the caret at the end of the text (SetSel(-1, -1) then ReplaceSel appends).
  void SetSel(long nStartChar, long nEndChar);
  void SetSel(CHARRANGE& cr) { SetSel(cr.cpMin, cr.cpMax); }
  void GetSel(long& nStartChar, long& nEndChar) const;
  void GetSel(CHARRANGE& cr) const;
  CString GetSelText() const;
  WORD GetSelectionType() const;
  void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);
  void HideSelection(BOOL bHide, BOOL bPerm);

  // Text.
  long GetTextLength() const;
  int GetTextRange(int nFirst, int nLast, CString& refString) const;
  long LineFromChar(long nIndex) const;  // -1: the caret's line
  int LineIndex(int nLine = -1) const;
  int LineLength(int nLine = -1) const;
  // Copies line `nIndex` (without its break) into the buffer; no NUL is added.
  int GetLine(int nIndex, LPTSTR lpszBuffer, int nMaxLength) const;
  int GetLineCount() const;
  void Clear();
  void Cut();
  void Copy();
  void Paste();
  // 0: anything the control takes; CF_TEXT: text; CF_BITMAP, CF_DIB: a picture.
  BOOL CanPaste(UINT nFormat = 0) const;
  BOOL Undo();

  // Limits, state, colours.
  void LimitText(long nChars = 0);
  long GetLimitText() const;
  BOOL SetReadOnly(BOOL bReadOnly = TRUE);
  // Returns the previous colour; bSysColor: the system's window colour.
  COLORREF SetBackgroundColor(BOOL bSysColor, COLORREF cr);
  DWORD SetEventMask(DWORD dwEventMask);
  DWORD GetEventMask() const;
  // EM_AUTOURLDETECT: TRUE on success.
  BOOL SetAutoURLDetect(BOOL bEnable = TRUE);
  BOOL GetAutoURLDetect() const;

  // Character formats. Only the attributes named in dwMask change; the
  // getters answer in dwMask the attributes that are the same across the
  // selection. The default format is that of new text in an empty control and
  // of text the format was never set for.
  DWORD GetDefaultCharFormat(CHARFORMAT& cf) const;
  DWORD GetDefaultCharFormat(CHARFORMAT2& cf) const;
  DWORD GetSelectionCharFormat(CHARFORMAT& cf) const;
  DWORD GetSelectionCharFormat(CHARFORMAT2& cf) const;
  BOOL SetDefaultCharFormat(CHARFORMAT& cf);
  BOOL SetDefaultCharFormat(CHARFORMAT2& cf);
  BOOL SetSelectionCharFormat(CHARFORMAT& cf);
  BOOL SetSelectionCharFormat(CHARFORMAT2& cf);
  BOOL SetWordCharFormat(CHARFORMAT& cf);
  // Alignment of the paragraphs of the selection.
  DWORD GetParaFormat(PARAFORMAT& pf) const;
  BOOL SetParaFormat(PARAFORMAT& pf);

  // Streams: SF_TEXT (GBK bytes, "\r\n" breaks, a picture as one blank) or
  // SF_RTF (text, fonts, colours, effects, alignment and pictures with their
  // user values), with SFF_SELECTION for the selection only. StreamIn
  // replaces the whole text (or the selection) and returns the positions it
  // added; StreamOut returns the bytes written.
  long StreamIn(int nFormat, EDITSTREAM& es);
  long StreamOut(int nFormat, EDITSTREAM& es);

  // Embedded pictures.
  // Null before the window exists.
  IRichEditOle* GetIRichEditOle() const;
  // Embeds a copy of the bitmap (or a picture file; GIF frames play) at the
  // selection with the user value.
  BOOL InsertPicture(HBITMAP hBitmap, DWORD dwUser);
  BOOL InsertPicture(const QImage& image, DWORD dwUser);
  BOOL InsertPictureFile(LPCTSTR path, DWORD dwUser);

  // Takes a notification this control sends (EN_LINK, EN_MSGFILTER,
  // EN_SELCHANGE) before its parent does; TRUE keeps it from the parent, with
  // *pResult as the answer.
  void OnReflectNotify(UINT code, std::function<BOOL(NMHDR*, LRESULT*)> handler) {
    m_reflectNotify[code] = std::move(handler);
  }

  QTextEdit* TextEdit() const;

  // Inside the kit only: the control's state, which lives with its window.
  struct Impl;
  Impl* D() const;

 protected:
  // A picture arrives from outside the control (pasted from the clipboard or
  // dropped): a control that keeps its own record of what its pictures are
  // takes it over by returning TRUE, and the kit then inserts nothing. The
  // bitmap is the kit's, valid for the call. By default (FALSE) the picture
  // is embedded at the selection with user value 0.
  virtual BOOL OnPastePicture(HBITMAP bitmap);

  QWidget* CreateWidget(QWidget* parent) override;
  void SetWidgetText(const QString& text) override;
  QString WidgetText() const override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnWindowReleased() override;

 private:
  friend class IRichEditOle;
  friend class plat::ui::detail::RichTextWidget;

  LRESULT SendNotify(UINT code, NMHDR* hdr);
  void NotifyChange();
  void NotifySelChange();
  BOOL SetCharFormat(DWORD scope, const CHARFORMAT2& cf);
  DWORD GetCharFormat(bool selection, CHARFORMAT2& cf) const;

  std::map<UINT, std::function<BOOL(NMHDR*, LRESULT*)>> m_reflectNotify;
};

// The control's object interface (EM_GETOLEINTERFACE); it belongs to the
// control's window and lives as long as it. Objects are numbered by position.
class IRichEditOle {
 public:
  explicit IRichEditOle(CRichEditCtrl::Impl* d) : m_d(d) {}
  ULONG AddRef() { return 1; }
  ULONG Release() { return 1; }
  LONG GetObjectCount();
  // Object `iob` (0-based, by position; REO_IOB_USE_CP: the one at
  // lpreobject->cp; REO_IOB_SELECTION: the one selected). Fills cp, sizel,
  // dvaspect, dwFlags and dwUser; with REO_GETOBJ_POLEOBJ also poleobj
  // (with a reference the caller releases).
  HRESULT GetObject(LONG iob, REOBJECT* lpreobject, DWORD dwFlags);
  // Embeds lpreobject->poleobj at lpreobject->cp (REO_CP_SELECTION: replacing
  // the selection) with lpreobject->dwUser; the control takes its own
  // reference. The caret goes after the object.
  HRESULT InsertObject(REOBJECT* lpreobject);

 private:
  CRichEditCtrl::Impl* m_d;
};

namespace plat::ui {
// Whether a template class names the rich edit ("RichEdit20A" ...).
bool IsRichEditClass(const char* className);
}  // namespace plat::ui
