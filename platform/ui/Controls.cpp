#include "platform/ui/Controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTextBlock>
#include <algorithm>
#include <cstring>

#include "platform/ui/Dialog.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/ListViews.h"

using plat::ui::detail::FromQ;
using plat::ui::detail::ToQ;

namespace {

// Edits keep "\r\n" line ends in their text, Qt keeps "\n".
QString ToWidgetLines(const QString& s) { return QString(s).replace(QLatin1String("\r\n"), QLatin1String("\n")); }
QString FromWidgetLines(const QString& s) { return QString(s).replace(QLatin1Char('\n'), QLatin1String("\r\n")); }

bool SameNoCase(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Case-insensitive search with wrap-around, as list and combo boxes do.
int FindIn(const QStringList& items, int startAfter, const QString& what, bool exact) {
  const int n = static_cast<int>(items.size());
  if (n == 0) return -1;
  const int first = (startAfter < -1 || startAfter >= n) ? 0 : startAfter + 1;
  for (int k = 0; k < n; ++k) {
    const int i = (first + k) % n;
    const QString& s = items[i];
    if (exact ? SameNoCase(s, what) : s.startsWith(what, Qt::CaseInsensitive)) return i;
  }
  return -1;
}

}  // namespace

CWnd* plat::ui::NewControlForClass(const char* className) {
  const QString c = QString::fromLatin1(className ? className : "").toLower();
  if (c == QLatin1String("button")) return new CButton;
  if (c == QLatin1String("edit")) return new CEdit;
  if (c == QLatin1String("static")) return new CStatic;
  if (c == QLatin1String("combobox") || c == QLatin1String("comboboxex32")) return new CComboBox;
  if (c == QLatin1String("listbox")) return new CListBox;
  if (c == QLatin1String("msctls_progress32")) return new CProgressCtrl;
  if (c == QLatin1String("msctls_trackbar32")) return new CSliderCtrl;
  if (c == QLatin1String("systreeview32")) return new CTreeCtrl;
  if (c == QLatin1String("syslistview32")) return new CListCtrl;
  if (c == QLatin1String("systabcontrol32")) return new CTabCtrl;
  if (c.startsWith(QLatin1String("richedit"))) return new CEdit;
  return new CWnd;
}

// ---------------------------------------------------------------- CStatic

QWidget* CStatic::CreateWidget(QWidget* parent) {
  auto* l = new QLabel(parent);
  const DWORD type = m_dwStyle & SS_TYPEMASK;
  if (type == SS_CENTER) l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  if (type == SS_RIGHT) l->setAlignment(Qt::AlignRight | Qt::AlignTop);
  if (type == SS_LEFT) l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  if (m_dwStyle & SS_CENTERIMAGE) l->setAlignment((l->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
  l->setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
  l->setTextFormat(Qt::PlainText);
  return l;
}

QLabel* CStatic::Label() const { return static_cast<QLabel*>(GetWidget()); }

void CStatic::SetWidgetText(const QString& text) {
  CWnd::SetWidgetText(text);
  // "&x" marks a mnemonic in a static's text; it is not shown.
  QString shown;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && !(m_dwStyle & 0x80)) {
      if (i + 1 < text.size()) shown += text[++i];
    } else {
      shown += text[i];
    }
  }
  const DWORD type = m_dwStyle & SS_TYPEMASK;
  if (type != SS_ICON && type != SS_BITMAP) Label()->setText(shown);
}

QString CStatic::WidgetText() const { return CWnd::WidgetText(); }

HICON CStatic::SetIcon(HICON hIcon) {
  HICON old = m_icon;
  m_icon = hIcon;
  if (GetWidget()) Label()->setPixmap(hIcon ? QPixmap::fromImage(plat::ui::QImageOf(hIcon)) : QPixmap());
  return old;
}

HBITMAP CStatic::SetBitmap(HBITMAP hBitmap) {
  HBITMAP old = m_bitmap;
  m_bitmap = hBitmap;
  if (GetWidget()) Label()->setPixmap(hBitmap ? QPixmap::fromImage(hBitmap->image) : QPixmap());
  return old;
}

LRESULT CStatic::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if ((m_dwStyle & SS_NOTIFY) && (message == WM_LBUTTONUP || message == WM_LBUTTONDBLCLK)) {
    CWnd::DefWindowProc(message, wParam, lParam);
    NotifyParentCommand(message == WM_LBUTTONUP ? STN_CLICKED : STN_DBLCLK);
    return 0;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------- CButton

QWidget* CButton::CreateWidget(QWidget* parent) {
  const UINT type = m_dwStyle & BS_TYPEMASK;
  QAbstractButton* b = nullptr;
  switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
      auto* c = new QCheckBox(parent);
      c->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
      b = c;
      break;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      b = new QRadioButton(parent);
      break;
    case BS_GROUPBOX:
      return new QGroupBox(parent);
    default: {
      auto* p = new QPushButton(parent);
      p->setAutoDefault(false);
      p->setDefault(type == BS_DEFPUSHBUTTON);
      b = p;
      break;
    }
  }
  QObject::connect(b, &QAbstractButton::clicked, b, [this] { NotifyParentCommand(BN_CLICKED); });
  return b;
}

QAbstractButton* CButton::Button() const { return qobject_cast<QAbstractButton*>(GetWidget()); }

void CButton::SetWidgetText(const QString& text) {
  CWnd::SetWidgetText(text);
  if (QAbstractButton* b = Button()) {
    b->setText(text);
  } else if (auto* g = qobject_cast<QGroupBox*>(GetWidget())) {
    g->setTitle(QString(text).remove(QLatin1Char('&')));
  }
}

QString CButton::WidgetText() const { return CWnd::WidgetText(); }

int CButton::GetCheck() const {
  auto* c = qobject_cast<QCheckBox*>(GetWidget());
  if (c) return c->checkState() == Qt::Checked ? BST_CHECKED : (c->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE : BST_UNCHECKED);
  QAbstractButton* b = Button();
  return b && b->isCheckable() && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int nCheck) {
  if (auto* c = qobject_cast<QCheckBox*>(GetWidget())) {
    c->setCheckState(nCheck == BST_CHECKED ? Qt::Checked : (nCheck == BST_INDETERMINATE && c->isTristate() ? Qt::PartiallyChecked : Qt::Unchecked));
    return;
  }
  QAbstractButton* b = Button();
  if (!b || !b->isCheckable()) return;
  // Several radio groups may share one parent here: unchecking is explicit.
  const bool exclusive = b->autoExclusive();
  if (nCheck != BST_CHECKED) b->setAutoExclusive(false);
  b->setChecked(nCheck == BST_CHECKED);
  b->setAutoExclusive(exclusive);
}

UINT CButton::GetState() const {
  QAbstractButton* b = Button();
  UINT s = static_cast<UINT>(GetCheck());
  if (b && b->isDown()) s |= 0x0004;  // BST_PUSHED
  if (b && b->hasFocus()) s |= 0x0008;  // BST_FOCUS
  return s;
}

void CButton::SetButtonStyle(UINT nStyle, BOOL bRedraw) {
  ModifyStyle(0xFF, nStyle & 0xFF);
  if (auto* p = qobject_cast<QPushButton*>(GetWidget())) p->setDefault((nStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
  if (bRedraw) Invalidate();
}

HICON CButton::SetIcon(HICON hIcon) {
  HICON old = m_icon;
  m_icon = hIcon;
  if (QAbstractButton* b = Button()) b->setIcon(hIcon ? QIcon(QPixmap::fromImage(plat::ui::QImageOf(hIcon))) : QIcon());
  return old;
}

HBITMAP CButton::SetBitmap(HBITMAP hBitmap) {
  HBITMAP old = m_bitmap;
  m_bitmap = hBitmap;
  if (QAbstractButton* b = Button()) {
    b->setIcon(hBitmap ? QIcon(QPixmap::fromImage(hBitmap->image)) : QIcon());
    if (hBitmap) b->setIconSize(hBitmap->image.size());
  }
  return old;
}

void CButton::Click() {
  if (QAbstractButton* b = Button(); b && b->isEnabled()) b->click();
}

LRESULT CButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case BM_GETCHECK:
      return GetCheck();
    case BM_SETCHECK:
      SetCheck(static_cast<int>(wParam));
      return 0;
    case BM_CLICK:
      Click();
      return 0;
    case BM_SETSTYLE:
      SetButtonStyle(static_cast<UINT>(wParam), static_cast<BOOL>(lParam));
      return 0;
    default:
      return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

void CButton::OnPaint() {
  if ((m_dwStyle & BS_TYPEMASK) != BS_OWNERDRAW) {
    Default();
    return;
  }
  CPaintDC dc(this);
  DRAWITEMSTRUCT dis;
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = m_nID;
  dis.itemAction = ODA_DRAWENTIRE;
  QAbstractButton* b = Button();
  if (b && b->isDown()) dis.itemState |= ODS_SELECTED;
  if (!IsWindowEnabled()) dis.itemState |= ODS_DISABLED;
  if (b && b->hasFocus()) dis.itemState |= ODS_FOCUS;
  if (GetCheck() == BST_CHECKED) dis.itemState |= ODS_CHECKED;
  dis.hwndItem = m_hWnd;
  dis.hDC = dc.GetSafeHdc();
  GetClientRect(&dis.rcItem);
  DrawItem(&dis);
}

void CButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_DRAWITEM, m_nID, reinterpret_cast<LPARAM>(lpDrawItemStruct));
}

// ---------------------------------------------------------------- CEdit

QWidget* CEdit::CreateWidget(QWidget* parent) {
  if (m_dwStyle & ES_MULTILINE) {
    auto* e = new QPlainTextEdit(parent);
    e->setReadOnly(m_dwStyle & ES_READONLY);
    e->setLineWrapMode((m_dwStyle & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    QObject::connect(e, &QPlainTextEdit::textChanged, e, [this] { NotifyParentCommand(EN_CHANGE); });
    return e;
  }
  auto* e = new QLineEdit(parent);
  e->setFrame((m_dwExStyle & WS_EX_CLIENTEDGE) || (m_dwStyle & WS_BORDER));
  if (m_dwStyle & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
  e->setReadOnly(m_dwStyle & ES_READONLY);
  if (m_dwStyle & ES_NUMBER) e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
  if (m_dwStyle & ES_CENTER) e->setAlignment(Qt::AlignHCenter);
  if (m_dwStyle & ES_RIGHT) e->setAlignment(Qt::AlignRight);
  QObject::connect(e, &QLineEdit::textChanged, e, [this] { NotifyParentCommand(EN_CHANGE); });
  return e;
}

QLineEdit* CEdit::Line() const { return qobject_cast<QLineEdit*>(GetWidget()); }
QPlainTextEdit* CEdit::Multi() const { return qobject_cast<QPlainTextEdit*>(GetWidget()); }

void CEdit::SetWidgetText(const QString& text) {
  if (QLineEdit* l = Line()) {
    l->setText(text);
  } else if (QPlainTextEdit* m = Multi()) {
    m->setPlainText(ToWidgetLines(text));
  }
}

QString CEdit::WidgetText() const {
  if (QLineEdit* l = Line()) return l->text();
  if (QPlainTextEdit* m = Multi()) return FromWidgetLines(m->toPlainText());
  return QString();
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL) {
  // Positions count bytes of the GBK text; a character of two bytes is one
  // Qt character.
  auto toChars = [this](int bytes) {
    if (bytes < 0) return -1;
    CString t;
    GetWindowText(t);
    bytes = std::min(bytes, t.GetLength());
    return static_cast<int>(ToQ(t.Left(bytes)).size());
  };
  const int s = toChars(nStartChar);
  const int e = nEndChar < 0 ? static_cast<int>(WidgetText().size()) : toChars(nEndChar);
  if (QLineEdit* l = Line()) {
    if (s < 0) {
      l->deselect();
    } else {
      l->setSelection(s, e - s);
    }
  } else if (QPlainTextEdit* m = Multi()) {
    QTextCursor c = m->textCursor();
    c.setPosition(std::max(0, s));
    c.setPosition(std::max(0, e), QTextCursor::KeepAnchor);
    m->setTextCursor(c);
  }
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
  int s = 0, e = 0;
  if (QLineEdit* l = Line()) {
    s = l->hasSelectedText() ? l->selectionStart() : l->cursorPosition();
    e = l->hasSelectedText() ? l->selectionEnd() : s;
  } else if (QPlainTextEdit* m = Multi()) {
    s = m->textCursor().selectionStart();
    e = m->textCursor().selectionEnd();
  }
  const QString text = WidgetText();
  nStartChar = FromQ(text.left(s)).GetLength();
  nEndChar = FromQ(text.left(e)).GetLength();
}

void CEdit::ReplaceSel(LPCTSTR lpszNewText, BOOL) {
  const QString t = ToWidgetLines(ToQ(lpszNewText));
  if (QLineEdit* l = Line()) l->insert(t);
  if (QPlainTextEdit* m = Multi()) m->insertPlainText(t);
}

void CEdit::SetLimitText(UINT nMax) {
  if (QLineEdit* l = Line()) l->setMaxLength(nMax == 0 ? 32767 : static_cast<int>(std::min<UINT>(nMax, 32767)));
}

UINT CEdit::GetLimitText() const { return Line() ? static_cast<UINT>(Line()->maxLength()) : 32767u; }

BOOL CEdit::SetReadOnly(BOOL bReadOnly) {
  if (QLineEdit* l = Line()) l->setReadOnly(bReadOnly);
  if (QPlainTextEdit* m = Multi()) m->setReadOnly(bReadOnly);
  ModifyStyle(bReadOnly ? 0 : ES_READONLY, bReadOnly ? ES_READONLY : 0);
  return GetWidget() != nullptr;
}

int CEdit::GetLineCount() const {
  if (QPlainTextEdit* m = Multi()) return std::max(1, m->document()->blockCount());
  return GetWidget() ? 1 : 0;
}

void CEdit::SetPasswordChar(char ch) {
  if (QLineEdit* l = Line()) l->setEchoMode(ch ? QLineEdit::Password : QLineEdit::Normal);
  ModifyStyle(ch ? 0 : ES_PASSWORD, ch ? ES_PASSWORD : 0);
}

void CEdit::Clear() { ReplaceSel(""); }

LRESULT CEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CHAR: {
      // A typed key: the edit widget types it itself.
      if (auto* d = plat::ui::detail::Dispatch::Current(); d && d->wnd == this && d->fromInput) return 0;
      if (wParam == VK_RETURN) {
        if (Multi()) ReplaceSel("\r\n");
      } else if (wParam == VK_BACK) {
        if (QLineEdit* l = Line()) l->backspace();
        if (QPlainTextEdit* m = Multi()) m->textCursor().deletePreviousChar();
      } else if (wParam >= 0x20 && wParam < 0x7F) {
        const char s[2] = {static_cast<char>(wParam), '\0'};
        ReplaceSel(s);
      }
      return 0;
    }
    case EM_SETSEL:
      SetSel(static_cast<int>(wParam), static_cast<int>(lParam));
      return 0;
    case EM_REPLACESEL:
      ReplaceSel(reinterpret_cast<LPCTSTR>(lParam));
      return 0;
    case EM_LIMITTEXT:
      SetLimitText(static_cast<UINT>(wParam));
      return 0;
    case EM_SETREADONLY:
      return SetReadOnly(static_cast<BOOL>(wParam));
    default:
      return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

// ---------------------------------------------------------------- CComboBox

namespace {
constexpr int kDataRole = Qt::UserRole + 7;
}

QWidget* CComboBox::CreateWidget(QWidget* parent) {
  auto* c = new QComboBox(parent);
  const DWORD kind = m_dwStyle & 0x3;
  c->setEditable(kind == CBS_DROPDOWN || kind == CBS_SIMPLE);
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setMaxVisibleItems(12);
  // A template gives a combo box the height of its open list; the closed box
  // keeps the height of one line.
  if (kind != CBS_SIMPLE) c->setFixedHeight(c->sizeHint().height());
  QObject::connect(c, &QComboBox::activated, c, [this](int) { NotifyParentCommand(CBN_SELCHANGE); });
  if (c->lineEdit()) {
    QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [this](const QString&) { NotifyParentCommand(CBN_EDITCHANGE); });
  }
  return c;
}

QComboBox* CComboBox::Combo() const { return qobject_cast<QComboBox*>(GetWidget()); }

void CComboBox::SetWidgetText(const QString& text) {
  QComboBox* c = Combo();
  if (c->isEditable()) {
    c->setEditText(text);
  } else {
    const int i = c->findText(text, Qt::MatchFixedString);
    if (i >= 0) c->setCurrentIndex(i);
  }
}

QString CComboBox::WidgetText() const { return Combo()->currentText(); }

int CComboBox::AddString(LPCTSTR lpszString) {
  QComboBox* c = Combo();
  if (!c || !lpszString) return CB_ERR;
  const QString s = ToQ(lpszString);
  int at = c->count();
  if (m_dwStyle & CBS_SORT) {
    at = 0;
    while (at < c->count() && c->itemText(at).compare(s, Qt::CaseInsensitive) <= 0) ++at;
  }
  const QString edit = c->isEditable() ? c->currentText() : QString();
  const int cur = c->currentIndex();
  c->insertItem(at, s);
  // Adding an item selects nothing new: an empty box stays without selection.
  if (cur < 0) {
    c->setCurrentIndex(-1);
    if (c->isEditable()) c->setEditText(edit);
  }
  return at;
}

int CComboBox::InsertString(int nIndex, LPCTSTR lpszString) {
  QComboBox* c = Combo();
  if (!c || !lpszString || nIndex > c->count()) return CB_ERR;
  const int at = nIndex < 0 ? c->count() : nIndex;
  const QString edit = c->isEditable() ? c->currentText() : QString();
  const int cur = c->currentIndex();
  c->insertItem(at, ToQ(lpszString));
  if (cur < 0) {
    c->setCurrentIndex(-1);
    if (c->isEditable()) c->setEditText(edit);
  }
  return at;
}

int CComboBox::DeleteString(UINT nIndex) {
  QComboBox* c = Combo();
  if (!c || static_cast<int>(nIndex) >= c->count()) return CB_ERR;
  c->removeItem(static_cast<int>(nIndex));
  return c->count();
}

void CComboBox::ResetContent() {
  if (QComboBox* c = Combo()) c->clear();
}

int CComboBox::GetCount() const { return Combo() ? Combo()->count() : CB_ERR; }
int CComboBox::GetCurSel() const { return Combo() ? Combo()->currentIndex() : CB_ERR; }

int CComboBox::SetCurSel(int nSelect) {
  QComboBox* c = Combo();
  if (!c) return CB_ERR;
  if (nSelect < 0 || nSelect >= c->count()) {
    c->setCurrentIndex(-1);
    if (c->isEditable()) c->setEditText(QString());
    return CB_ERR;
  }
  c->setCurrentIndex(nSelect);
  return nSelect;
}

int CComboBox::GetLBText(int nIndex, CString& rString) const {
  QComboBox* c = Combo();
  if (!c || nIndex < 0 || nIndex >= c->count()) {
    rString.Empty();
    return CB_ERR;
  }
  rString = FromQ(c->itemText(nIndex));
  return rString.GetLength();
}

int CComboBox::GetLBTextLen(int nIndex) const {
  CString s;
  return GetLBText(nIndex, s);
}

int CComboBox::FindString(int nStartAfter, LPCTSTR lpszString) const {
  QComboBox* c = Combo();
  if (!c || !lpszString) return CB_ERR;
  QStringList items;
  for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
  return FindIn(items, nStartAfter, ToQ(lpszString), false);
}

int CComboBox::FindStringExact(int nIndexStart, LPCTSTR lpszFind) const {
  QComboBox* c = Combo();
  if (!c || !lpszFind) return CB_ERR;
  QStringList items;
  for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
  return FindIn(items, nIndexStart, ToQ(lpszFind), true);
}

int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
  QComboBox* c = Combo();
  if (!c || nIndex < 0 || nIndex >= c->count()) return CB_ERR;
  c->setItemData(nIndex, QVariant::fromValue<quint64>(dwItemData), kDataRole);
  return 0;
}

DWORD_PTR CComboBox::GetItemData(int nIndex) const {
  QComboBox* c = Combo();
  if (!c || nIndex < 0 || nIndex >= c->count()) return static_cast<DWORD_PTR>(CB_ERR);
  return static_cast<DWORD_PTR>(c->itemData(nIndex, kDataRole).value<quint64>());
}

BOOL CComboBox::LimitText(int nMaxChars) {
  QComboBox* c = Combo();
  if (!c || !c->lineEdit()) return FALSE;
  c->lineEdit()->setMaxLength(nMaxChars <= 0 ? 32767 : nMaxChars);
  return TRUE;
}

BOOL CComboBox::SetEditSel(int nStartChar, int nEndChar) {
  QComboBox* c = Combo();
  if (!c || !c->lineEdit()) return FALSE;
  if (nStartChar < 0) {
    c->lineEdit()->deselect();
  } else {
    const int end = nEndChar < 0 ? static_cast<int>(c->lineEdit()->text().size()) : nEndChar;
    c->lineEdit()->setSelection(nStartChar, end - nStartChar);
  }
  return TRUE;
}

void CComboBox::ShowDropDown(BOOL bShowIt) {
  if (QComboBox* c = Combo()) {
    if (bShowIt) {
      c->showPopup();
    } else {
      c->hidePopup();
    }
  }
}

LRESULT CComboBox::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case CB_ADDSTRING:
      return AddString(reinterpret_cast<LPCTSTR>(lParam));
    case CB_INSERTSTRING:
      return InsertString(static_cast<int>(wParam), reinterpret_cast<LPCTSTR>(lParam));
    case CB_DELETESTRING:
      return DeleteString(static_cast<UINT>(wParam));
    case CB_RESETCONTENT:
      ResetContent();
      return 0;
    case CB_GETCOUNT:
      return GetCount();
    case CB_GETCURSEL:
      return GetCurSel();
    case CB_SETCURSEL:
      return SetCurSel(static_cast<int>(wParam));
    case CB_GETLBTEXTLEN:
      return GetLBTextLen(static_cast<int>(wParam));
    case CB_GETLBTEXT: {
      CString s;
      const int n = GetLBText(static_cast<int>(wParam), s);
      if (n != CB_ERR && lParam) std::memcpy(reinterpret_cast<char*>(lParam), s.GetString(), static_cast<size_t>(n) + 1);
      return n;
    }
    case CB_FINDSTRING:
      return FindString(static_cast<int>(wParam), reinterpret_cast<LPCTSTR>(lParam));
    case CB_FINDSTRINGEXACT:
      return FindStringExact(static_cast<int>(wParam), reinterpret_cast<LPCTSTR>(lParam));
    case CB_SETITEMDATA:
      return SetItemData(static_cast<int>(wParam), static_cast<DWORD_PTR>(lParam));
    case CB_GETITEMDATA:
      return static_cast<LRESULT>(GetItemData(static_cast<int>(wParam)));
    case CB_LIMITTEXT:
      return LimitText(static_cast<int>(wParam));
    case CB_SETEDITSEL:
      return SetEditSel(static_cast<int16_t>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                        static_cast<int16_t>(HIWORD(static_cast<DWORD_PTR>(lParam))));
    default:
      return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

// ---------------------------------------------------------------- CListBox

QWidget* CListBox::CreateWidget(QWidget* parent) {
  auto* l = new QListWidget(parent);
  l->setSelectionMode((m_dwStyle & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) ? QAbstractItemView::ExtendedSelection
                                                                         : QAbstractItemView::SingleSelection);
  QObject::connect(l, &QListWidget::itemClicked, l, [this](QListWidgetItem*) {
    if (m_dwStyle & LBS_NOTIFY) NotifyParentCommand(LBN_SELCHANGE);
  });
  QObject::connect(l, &QListWidget::itemDoubleClicked, l, [this](QListWidgetItem*) {
    if (m_dwStyle & LBS_NOTIFY) NotifyParentCommand(LBN_DBLCLK);
  });
  return l;
}

QListWidget* CListBox::List() const { return qobject_cast<QListWidget*>(GetWidget()); }

int CListBox::AddString(LPCTSTR lpszItem) {
  QListWidget* l = List();
  if (!l || !lpszItem) return LB_ERR;
  const QString s = ToQ(lpszItem);
  int at = l->count();
  if (m_dwStyle & LBS_SORT) {
    at = 0;
    while (at < l->count() && l->item(at)->text().compare(s, Qt::CaseInsensitive) <= 0) ++at;
  }
  l->insertItem(at, s);
  return at;
}

int CListBox::InsertString(int nIndex, LPCTSTR lpszItem) {
  QListWidget* l = List();
  if (!l || !lpszItem || nIndex > l->count()) return LB_ERR;
  const int at = nIndex < 0 ? l->count() : nIndex;
  l->insertItem(at, ToQ(lpszItem));
  return at;
}

int CListBox::DeleteString(UINT nIndex) {
  QListWidget* l = List();
  if (!l || static_cast<int>(nIndex) >= l->count()) return LB_ERR;
  delete l->takeItem(static_cast<int>(nIndex));
  return l->count();
}

void CListBox::ResetContent() {
  if (QListWidget* l = List()) l->clear();
}

int CListBox::GetCount() const { return List() ? List()->count() : LB_ERR; }

int CListBox::GetCurSel() const {
  QListWidget* l = List();
  if (!l) return LB_ERR;
  const auto sel = l->selectedItems();
  return sel.isEmpty() ? LB_ERR : l->row(sel.first());
}

int CListBox::SetCurSel(int nSelect) {
  QListWidget* l = List();
  if (!l) return LB_ERR;
  l->clearSelection();
  if (nSelect < 0 || nSelect >= l->count()) return LB_ERR;
  l->setCurrentRow(nSelect);
  l->item(nSelect)->setSelected(true);
  return nSelect;
}

int CListBox::GetText(int nIndex, CString& rString) const {
  QListWidget* l = List();
  if (!l || nIndex < 0 || nIndex >= l->count()) {
    rString.Empty();
    return LB_ERR;
  }
  rString = FromQ(l->item(nIndex)->text());
  return rString.GetLength();
}

int CListBox::GetTextLen(int nIndex) const {
  CString s;
  return GetText(nIndex, s);
}

int CListBox::FindString(int nStartAfter, LPCTSTR lpszItem) const {
  QListWidget* l = List();
  if (!l || !lpszItem) return LB_ERR;
  QStringList items;
  for (int i = 0; i < l->count(); ++i) items << l->item(i)->text();
  return FindIn(items, nStartAfter, ToQ(lpszItem), false);
}

int CListBox::FindStringExact(int nIndexStart, LPCTSTR lpszFind) const {
  QListWidget* l = List();
  if (!l || !lpszFind) return LB_ERR;
  QStringList items;
  for (int i = 0; i < l->count(); ++i) items << l->item(i)->text();
  return FindIn(items, nIndexStart, ToQ(lpszFind), true);
}

int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
  QListWidget* l = List();
  if (!l || nIndex < 0 || nIndex >= l->count()) return LB_ERR;
  l->item(nIndex)->setData(kDataRole, QVariant::fromValue<quint64>(dwItemData));
  return 0;
}

DWORD_PTR CListBox::GetItemData(int nIndex) const {
  QListWidget* l = List();
  if (!l || nIndex < 0 || nIndex >= l->count()) return static_cast<DWORD_PTR>(LB_ERR);
  return static_cast<DWORD_PTR>(l->item(nIndex)->data(kDataRole).value<quint64>());
}

int CListBox::GetSel(int nIndex) const {
  QListWidget* l = List();
  if (!l || nIndex < 0 || nIndex >= l->count()) return LB_ERR;
  return l->item(nIndex)->isSelected() ? 1 : 0;
}

int CListBox::SetSel(int nIndex, BOOL bSelect) {
  QListWidget* l = List();
  if (!l || nIndex >= l->count()) return LB_ERR;
  if (nIndex < 0) {
    for (int i = 0; i < l->count(); ++i) l->item(i)->setSelected(bSelect);
  } else {
    l->item(nIndex)->setSelected(bSelect);
  }
  return 0;
}

int CListBox::GetSelCount() const { return List() ? static_cast<int>(List()->selectedItems().size()) : LB_ERR; }

int CListBox::GetTopIndex() const {
  QListWidget* l = List();
  if (!l) return LB_ERR;
  QListWidgetItem* i = l->itemAt(1, 1);
  return i ? l->row(i) : 0;
}

int CListBox::SetTopIndex(int nIndex) {
  QListWidget* l = List();
  if (!l || nIndex < 0 || nIndex >= l->count()) return LB_ERR;
  l->scrollToItem(l->item(nIndex), QAbstractItemView::PositionAtTop);
  return 0;
}

LRESULT CListBox::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == LB_FINDSTRINGEXACT) return FindStringExact(static_cast<int>(wParam), reinterpret_cast<LPCTSTR>(lParam));
  return CWnd::DefWindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------- CProgressCtrl

QWidget* CProgressCtrl::CreateWidget(QWidget* parent) {
  auto* b = new QProgressBar(parent);
  b->setRange(0, 100);
  b->setValue(0);
  b->setTextVisible(false);
  if (m_dwStyle & PBS_VERTICAL) b->setOrientation(Qt::Vertical);
  return b;
}

QProgressBar* CProgressCtrl::Bar() const { return qobject_cast<QProgressBar*>(GetWidget()); }

void CProgressCtrl::SetRange32(int nLower, int nUpper) {
  if (QProgressBar* b = Bar()) b->setRange(nLower, std::max(nLower, nUpper));
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
  nLower = Bar() ? Bar()->minimum() : 0;
  nUpper = Bar() ? Bar()->maximum() : 0;
}

int CProgressCtrl::SetPos(int nPos) {
  QProgressBar* b = Bar();
  if (!b) return 0;
  const int old = b->value() < b->minimum() ? b->minimum() : b->value();
  b->setValue(std::clamp(nPos, b->minimum(), b->maximum()));
  return old;
}

int CProgressCtrl::GetPos() const {
  QProgressBar* b = Bar();
  return b ? std::max(b->value(), b->minimum()) : 0;
}

int CProgressCtrl::OffsetPos(int nPos) { return SetPos(GetPos() + nPos); }

int CProgressCtrl::SetStep(int nStep) {
  const int old = m_step;
  m_step = nStep;
  return old;
}

int CProgressCtrl::StepIt() {
  QProgressBar* b = Bar();
  if (!b) return 0;
  const int old = GetPos();
  int next = old + m_step;
  if (next > b->maximum()) next = b->minimum() + (next - b->maximum());  // wraps as the control does
  b->setValue(next);
  return old;
}

// ---------------------------------------------------------------- CSliderCtrl

QWidget* CSliderCtrl::CreateWidget(QWidget* parent) {
  auto* s = new QSlider((m_dwStyle & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
  s->setRange(0, 100);
  if (!(m_dwStyle & TBS_NOTICKS)) s->setTickPosition(QSlider::TicksBelow);
  const UINT scroll = (m_dwStyle & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  auto notify = [this, scroll](int code) {
    CWnd* parent = GetParent();
    if (!parent) return;
    parent->SendMessage(scroll, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(GetPos())),
                        reinterpret_cast<LPARAM>(m_hWnd));
  };
  QObject::connect(s, &QSlider::sliderMoved, s, [notify](int) { notify(TB_THUMBTRACK); });
  QObject::connect(s, &QSlider::sliderReleased, s, [notify] { notify(TB_ENDTRACK); });
  QObject::connect(s, &QSlider::actionTriggered, s, [notify, s](int action) {
    if (action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderPageStepAdd) {
      QMetaObject::invokeMethod(s, [notify] { notify(TB_LINEDOWN); }, Qt::QueuedConnection);
    } else if (action == QAbstractSlider::SliderSingleStepSub || action == QAbstractSlider::SliderPageStepSub) {
      QMetaObject::invokeMethod(s, [notify] { notify(TB_LINEUP); }, Qt::QueuedConnection);
    }
  });
  return s;
}

QSlider* CSliderCtrl::Slider() const { return qobject_cast<QSlider*>(GetWidget()); }

void CSliderCtrl::SetRange(int nMin, int nMax, BOOL) {
  if (QSlider* s = Slider()) s->setRange(nMin, std::max(nMin, nMax));
}
void CSliderCtrl::SetRangeMin(int nMin, BOOL) {
  if (QSlider* s = Slider()) s->setMinimum(nMin);
}
void CSliderCtrl::SetRangeMax(int nMax, BOOL) {
  if (QSlider* s = Slider()) s->setMaximum(nMax);
}
int CSliderCtrl::GetRangeMin() const { return Slider() ? Slider()->minimum() : 0; }
int CSliderCtrl::GetRangeMax() const { return Slider() ? Slider()->maximum() : 0; }
void CSliderCtrl::SetPos(int nPos) {
  if (QSlider* s = Slider()) s->setValue(nPos);
}
int CSliderCtrl::GetPos() const { return Slider() ? Slider()->value() : 0; }
void CSliderCtrl::SetTicFreq(int nFreq) {
  if (QSlider* s = Slider()) s->setTickInterval(nFreq);
}
int CSliderCtrl::SetPageSize(int nSize) {
  QSlider* s = Slider();
  if (!s) return 0;
  const int old = s->pageStep();
  s->setPageStep(nSize);
  return old;
}
int CSliderCtrl::SetLineSize(int nSize) {
  QSlider* s = Slider();
  if (!s) return 0;
  const int old = s->singleStep();
  s->setSingleStep(nSize);
  return old;
}
