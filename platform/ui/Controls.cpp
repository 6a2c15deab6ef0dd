/*
 * Implements window-style controls on top of Qt widgets. Each CreateWidget picks and sets up a
 * widget from the window's style bits, and the methods then read and write that widget, which
 * holds the text, items, selection and values. DefWindowProc turns window messages into calls of
 * the same methods, so both routes give one result. In the other direction Qt signals look up the
 * control object behind the widget at that moment and notify its parent. Colours are asked for
 * just before a widget paints, and owner-drawn items are passed to their owner through a drawing
 * context wrapped around the Qt painter.
 */
#include "platform/ui/Controls.h"
#include "platform/ui/ScrollBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTextBlock>
#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/ExtraControls.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/RuntimeClass.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/SliderNotify.h"

#ifndef BM_SETSTATE
// Shows a button pushed in (wParam TRUE) or released; no click is reported.
#define BM_SETSTATE 0x00F3
#endif
#include "platform/ui/RichEdit.h"

using plat::ui::detail::FromQ;
using plat::ui::detail::ToQ;

namespace {

// WM_COPY and EM_SCROLLCARET, as edit fields answer them.
constexpr UINT kEditCopy = 0x0301;
constexpr UINT kEditScrollCaret = 0x00B7;

// Edits keep "\r\n" line ends in their text, Qt keeps "\n".
QString ToWidgetLines(const QString& s) { return QString(s).replace(QLatin1String("\r\n"), QLatin1String("\n")); }
// Expects bare "\n" ends, as QPlainTextEdit returns them: "a\nb" becomes "a\r\nb". Text that
// already had "\r\n" would come out with "\r\r\n", so never run it twice on the same string.
QString FromWidgetLines(const QString& s) { return QString(s).replace(QLatin1Char('\n'), QLatin1String("\r\n")); }

bool SameNoCase(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Case-insensitive search with wrap-around, as list and combo boxes do.
int FindIn(const QStringList& items, int startAfter, const QString& what, bool exact) {
  // Works on a plain string list so that list boxes and combo boxes share one search. The result
  // is an index into that list, or -1, which is also the value of LB_ERR and CB_ERR, so callers
  // return it unchanged.
  const int n = static_cast<int>(items.size());
  if (n == 0) return -1;
  // The item at startAfter itself is tried last. With 3 items and startAfter 1, first is 2 and the
  // order is 2, 0, 1. With startAfter 2, first is 3 and the modulo below brings it back to 0. An
  // index outside the list starts at the top, as -1 does.
  const int first = (startAfter < -1 || startAfter >= n) ? 0 : startAfter + 1;
  for (int k = 0; k < n; ++k) {
    const int i = (first + k) % n;
    const QString& s = items[i];
    if (exact ? SameNoCase(s, what) : s.startsWith(what, Qt::CaseInsensitive)) return i;
  }
  return -1;
}

// Runs from the hooks that fire before each paint. Setting a palette schedules another paint, so
// without the comparison a coloured control would keep repainting itself without end.
void SetRoleColour(QWidget* w, QPalette::ColorRole role, const QColor& c) {
  if (w->palette().color(role) == c) return;  // setting it again would paint again
  QPalette pal = w->palette();
  pal.setColor(role, c);
  w->setPalette(pal);
}

// A widget coloured by an answer goes back to its inherited look when the
// next paint gets none.
const char kColoured[] = "talvoColoured";

// The property is the only record that the palette was set here. A widget that was never coloured
// keeps whatever palette it has; a coloured one gets an empty palette, which makes Qt resolve the
// colours from its parents again.
void ForgetColours(QWidget* w) {
  if (!w->property(kColoured).toBool()) return;
  w->setProperty(kColoured, false);
  w->setPalette(QPalette());
}

// Asks the colours of `ctl` on a scratch context that starts with the
// widget's own, and gives them to the widget's palette: the brush as the
// `background` role (transparent for a hollow or missing answer), the text
// colour as `text`.
bool ApplyPaletteColours(CWnd* ctl, QWidget* w, UINT kind, QPalette::ColorRole background, QPalette::ColorRole text) {
  // The context is seeded so that a handler which returns a brush but sets no text colour leaves
  // the text as it was, since the text colour is read back from this context afterwards.
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SetTextColor(plat::ui::ColorRefOf(w->palette().color(text)));
  dc.SetBkColor(plat::ui::ColorRefOf(w->palette().color(background)));
  HBRUSH brush = nullptr;
  if (!plat::ui::QueryCtlColor(ctl, kind, &dc, &brush)) {
    ForgetColours(w);
    return false;
  }
  // The mark goes on before the colours change, so that the first paint without an answer finds it
  // and undoes them.
  w->setProperty(kColoured, true);
  // The background comes from the brush alone; a background colour the handler set on the context
  // is not read back here. A null or hollow brush gives a colour with alpha 0, which the callers
  // test before they fill anything.
  SetRoleColour(w, background, brush && !brush->hollow ? brush->color : QColor(Qt::transparent));
  SetRoleColour(w, text, plat::ui::QColorOf(dc.GetTextColor()));
  return true;
}

// The control object behind a widget now, found afresh on every signal: a
// program's object may have taken the window over (SubclassDlgItem) and the
// kit's first object is gone then.
template <class T>
T* Now(const QWidget* w) {
  // Gives null when the window behind the widget is of another class, so each caller tests the
  // result before using it.
  return dynamic_cast<T*>(plat::ui::detail::WndFromWidget(w));
}

// Paints the items of an owner-drawn list through a callback.
class OwnerDelegate : public QStyledItemDelegate {
 public:
  using PaintFn = std::function<void(QPainter*, const QStyleOptionViewItem&, const QModelIndex&)>;
  // The delegate is a child of the object passed in, so Qt deletes it with that widget and the
  // widget pointer captured by the callback does not outlive its use.
  OwnerDelegate(QObject* parent, PaintFn paint) : QStyledItemDelegate(parent), m_paint(std::move(paint)) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    m_paint(painter, option, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The row heights that Measure and SetItemHeight store under Qt::SizeHintRole win over the
    // height Qt would work out from the text. A row without a stored hint falls back to Qt's own
    // size.
    const QVariant h = index.data(Qt::SizeHintRole);
    if (h.isValid()) return h.toSize();
    return QStyledItemDelegate::sizeHint(option, index);
  }

 private:
  PaintFn m_paint;
};

// Qt flags what is enabled while the item state flags what is disabled, hence the inverted last
// test. A combo box adds further bits for the item under the mouse and for its closed field.
UINT StateOf(const QStyleOptionViewItem& option) {
  UINT s = 0;
  if (option.state & QStyle::State_Selected) s |= ODS_SELECTED;
  if (option.state & QStyle::State_HasFocus) s |= ODS_FOCUS;
  if (!(option.state & QStyle::State_Enabled)) s |= ODS_DISABLED;
  return s;
}

HFONT FontHandle(const CWnd* w) {
  CFont* f = w->GetFont();
  return f ? static_cast<HFONT>(f->GetSafeHandle()) : nullptr;
}

}  // namespace

// Matches the class name without regard to case and always returns a new object, which passes to
// the caller. A null name counts as an empty one, and a name nobody knows ends as a plain CWnd, so
// the result needs no null test.
CWnd* plat::ui::NewControlForClass(const char* className) {
  const QString c = QString::fromLatin1(className ? className : "").toLower();
  if (c == QLatin1String("button")) return new CButton;
  if (c == QLatin1String("edit")) return new CEdit;
  if (c == QLatin1String("static")) return new CStatic;
  if (c == QLatin1String("combobox")) return new CComboBox;
  if (c == QLatin1String("comboboxex32")) return new CComboBoxEx;
  if (c == QLatin1String("msctls_hotkey32")) return new CHotKeyCtrl;
  if (c == QLatin1String("listbox")) return new CListBox;
  if (c == QLatin1String("msctls_progress32")) return new CProgressCtrl;
  if (c == QLatin1String("msctls_trackbar32")) return new CSliderCtrl;
  if (c == QLatin1String("systreeview32")) return new CTreeCtrl;
  if (c == QLatin1String("syslistview32")) return new CListCtrl;
  if (c == QLatin1String("systabcontrol32")) return new CTabCtrl;
  if (c == QLatin1String("scrollbar")) return new CScrollBar;
  if (plat::ui::IsRichEditClass(className)) return new CRichEditCtrl;
  // A window class of the program's own, made by its run-time class.
  if (CRuntimeClass* rc = CRuntimeClass::FromName(className ? className : "")) {
    // The run-time class is looked up by the name as written, not the lower-case copy. It may
    // create something that is no window; that object is deleted here and the plain CWnd below is
    // used instead.
    if (CObject* object = rc->CreateObject()) {
      if (auto* wnd = dynamic_cast<CWnd*>(object)) return wnd;
      delete object;
    }
  }
  return new CWnd;
}

// ---------------------------------------------------------------- CStatic

QWidget* CStatic::CreateWidget(QWidget* parent) {
  auto* l = new QLabel(parent);
  const DWORD type = m_dwStyle & SS_TYPEMASK;
  if (type == SS_CENTER) l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  if (type == SS_RIGHT) l->setAlignment(Qt::AlignRight | Qt::AlignTop);
  if (type == SS_LEFT) l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Replaces only the vertical part of the alignment, so it has to come after the lines that
  // choose the horizontal one: SS_RIGHT with SS_CENTERIMAGE ends as right-aligned and vertically
  // centred.
  if (m_dwStyle & SS_CENTERIMAGE) l->setAlignment((l->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
  l->setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
  // Without this QLabel guesses the format, and a text that looks like markup, such as "<b>x</b>",
  // would be shown formatted instead of as typed.
  l->setTextFormat(Qt::PlainText);
  return l;
}

QLabel* CStatic::Label() const { return static_cast<QLabel*>(GetWidget()); }

// The base class keeps the full text with its ampersands, which WidgetText returns and OnPaint
// draws from; only the label gets the stripped copy.
void CStatic::SetWidgetText(const QString& text) {
  CWnd::SetWidgetText(text);
  // "&x" marks a mnemonic in a static's text; it is not shown.
  QString shown;
  for (int i = 0; i < text.size(); ++i) {
    // An ampersand is dropped and the character after it is copied unseen, so "&Open" shows as
    // "Open" and "A && B" as "A & B". A single ampersand at the very end vanishes. With style bit
    // 0x80 the text is taken literally, just as OnPaint then draws with DT_NOPREFIX.
    if (text[i] == QLatin1Char('&') && !(m_dwStyle & 0x80)) {
      if (i + 1 < text.size()) shown += text[++i];
    } else {
      shown += text[i];
    }
  }
  const DWORD type = m_dwStyle & SS_TYPEMASK;
  // QLabel shows either text or a pixmap, and setting text discards the picture. For the icon and
  // bitmap types the text is therefore only remembered by the base class.
  if (type != SS_ICON && type != SS_BITMAP) Label()->setText(shown);
}

QString CStatic::WidgetText() const { return CWnd::WidgetText(); }

// Returns the handle that was set before, null the first time. Neither handle is freed here; the
// label keeps a pixmap made from the image.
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

// Draws the text itself only if someone answers the colour query; otherwise the label's normal
// painting is used. The text types are handled here, while pictures and other types go straight to
// the default.
void CStatic::OnPaint() {
  const DWORD type = m_dwStyle & SS_TYPEMASK;
  const bool text = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == 0x0B || type == 0x0C;
  QLabel* label = Label();
  // Qt allows a painter on a widget only while that widget is in its paint event, so a WM_PAINT
  // that arrives by another way takes the default path.
  if (!text || !label || !label->testAttribute(Qt::WA_WState_InPaintEvent)) {
    Default();
    return;
  }
  QPainter painter(label);
  plat::ui::PainterDC dc(&painter, FontHandle(this));
  dc.SetTextColor(plat::ui::ColorRefOf(label->palette().color(QPalette::WindowText)));
  dc.SetBkColor(plat::ui::ColorRefOf(label->palette().color(QPalette::Window)));
  HBRUSH brush = nullptr;
  if (!plat::ui::QueryCtlColor(this, WM_CTLCOLORSTATIC, &dc, &brush)) {
    // Nobody chose colours: the label paints as usual once this painter is gone.
    plat::ui::detail::Dispatch* d = plat::ui::detail::Dispatch::Current();
    // The default painting is requested through this flag instead of a call to Default(), because
    // the painter opened above is still active on the label. The test on wnd makes sure that the
    // running dispatch belongs to this control.
    if (d && d->wnd == this) d->defaulted = true;
    return;
  }
  CRect client;
  GetClientRect(&client);
  if (brush && !brush->hollow) {
    dc.FillRect(&client, CBrush::FromHandle(brush));
  } else {
    dc.SetBkMode(TRANSPARENT);  // no brush: nothing behind the text either
  }
  // The flags are built up from the style. SS_CENTER gives DT_EXPANDTABS, DT_CENTER and
  // DT_WORDBREAK; adding SS_CENTERIMAGE takes DT_WORDBREAK away again and adds DT_SINGLELINE and
  // DT_VCENTER, since DrawText centres vertically only for a single line.
  UINT format = DT_EXPANDTABS;
  if (type == SS_CENTER) format |= DT_CENTER;
  if (type == SS_RIGHT) format |= DT_RIGHT;
  if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) format |= DT_WORDBREAK;
  if (type == 0x0B) format |= DT_SINGLELINE;
  if (m_dwStyle & SS_CENTERIMAGE) format = (format & ~static_cast<UINT>(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
  if (m_dwStyle & 0x80) format |= DT_NOPREFIX;
  // Takes the text with its ampersands, not the label's stripped copy, because DrawText interprets
  // them itself unless DT_NOPREFIX is set.
  const CString t = FromQ(CWnd::WidgetText());
  CRect r = client;
  dc.DrawText(t, &r, format);
}

// A click is reported on release, and only with SS_NOTIFY. The base class handles the message
// first and nothing touches the object after the notification, so a parent that destroys the
// control in its handler does no harm here.
LRESULT CStatic::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if ((m_dwStyle & SS_NOTIFY) && (message == WM_LBUTTONUP || message == WM_LBUTTONDBLCLK)) {
    CWnd::DefWindowProc(message, wParam, lParam);
    NotifyParentCommand(message == WM_LBUTTONUP ? STN_CLICKED : STN_DBLCLK);
    return 0;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------- CButton

namespace {

// A push button is two-state once a window gives it a check (BM_SETCHECK):
// it shows the check, and a click leaves the check to the window.
class KitPushButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  // Qt calls this on each click and by default flips a checkable button. Empty, it leaves the
  // check as the last SetCheck put it, while the clicked signal is still sent.
  void nextCheckState() override {}
};

// Check boxes and radio buttons take a click anywhere on their window, as on
// the desktop, not only on the mark and its text.
class KitCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
  // A three-state box goes clear, ticked, undetermined and round again, as
  // the desktop's does (the toolkit puts undetermined before ticked).
  void nextCheckState() override {
    if (!isTristate()) {
      QCheckBox::nextCheckState();
      return;
    }
    const Qt::CheckState now = checkState();
    setCheckState(now == Qt::Unchecked ? Qt::Checked : now == Qt::Checked ? Qt::PartiallyChecked : Qt::Unchecked);
  }
};

// A check box that leaves its check to its window (BS_CHECKBOX, BS_3STATE):
// a click tells the window, which ticks it or not.
class KitOwnerCheckBox : public KitCheckBox {
 public:
  using KitCheckBox::KitCheckBox;

 protected:
  void nextCheckState() override {}
};

class KitRadioButton : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A radio button that leaves its check to its window (BS_RADIOBUTTON): a
// click tells the window, which checks it or not.
class KitOwnerRadioButton : public KitRadioButton {
 public:
  using KitRadioButton::KitRadioButton;

 protected:
  void nextCheckState() override {}
};

// The low style bits mean different things for other window classes, so the bits alone do not
// prove a radio button; the cast confirms that the window is a button at all.
bool IsRadio(CWnd* w) {
  const UINT type = w->GetStyle() & BS_TYPEMASK;
  return dynamic_cast<CButton*>(w) && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
}

// A clicked radio button is checked and the other radio buttons of its group
// are not. The group runs from the nearest control at or before it marked
// WS_GROUP to the next control so marked, as the desktop's dialogs group
// them; several groups may share one parent.
void CheckInGroup(CWnd* self, QAbstractButton* button) {
  // Needs automatic exclusivity switched off on the radio buttons, as CreateWidget does: Qt
  // refuses to uncheck the checked button of an exclusive group, and it would group by parent,
  // joining groups that must stay apart.
  button->setChecked(true);
  CWnd* parent = self->GetParent();
  if (!parent) return;
  const std::vector<CWnd*> siblings = parent->GetChildren();
  // Suppose the children are A (WS_GROUP), B, C (WS_GROUP), D and B is clicked. The first loop
  // stops at B, the second walks back to A, and the last loop unchecks A, skips B and breaks at C,
  // so D keeps its check. Without any WS_GROUP before the button the group starts at the first
  // child.
  size_t start = 0;
  while (start < siblings.size() && siblings[start] != self) ++start;
  if (start == siblings.size()) return;
  while (start > 0 && !(siblings[start]->GetStyle() & WS_GROUP)) --start;
  for (size_t i = start; i < siblings.size(); ++i) {
    CWnd* c = siblings[i];
    if (i > start && (c->GetStyle() & WS_GROUP)) break;
    if (c == self || !IsRadio(c)) continue;
    // setChecked does not emit clicked, so the buttons that lose their check send no BN_CLICKED;
    // the parent hears only of the one that was pressed.
    if (auto* other = qobject_cast<QAbstractButton*>(c->GetWidget())) other->setChecked(false);
  }
}

}  // namespace

QWidget* CButton::CreateWidget(QWidget* parent) {
  const UINT type = m_dwStyle & BS_TYPEMASK;
  QAbstractButton* b = nullptr;
  switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
      // The automatic types change their own check on a click. The others use a widget whose
      // nextCheckState is empty, so the window has to answer BN_CLICKED with SetCheck.
      const bool automatic = type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE;
      auto* c = automatic ? new KitCheckBox(parent) : new KitOwnerCheckBox(parent);
      c->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
      b = c;
      break;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      b = type == BS_RADIOBUTTON ? new KitOwnerRadioButton(parent) : new KitRadioButton(parent);
      // The kit groups them (CheckInGroup), not the toolkit by parent.
      b->setAutoExclusive(false);
      break;
    case BS_GROUPBOX: {
      auto* g = new QGroupBox(parent);
      // A group box is no QAbstractButton and reports no clicks, so it gets just the colour hook
      // and returns before the shared connection code below.
      plat::ui::BeforePaint(g, [g] {
        if (CButton* self = Now<CButton>(g)) self->ApplyColours();
      });
      return g;
    }
    default: {
      auto* p = new KitPushButton(parent);
      // Inside a QDialog Qt makes push buttons automatic default buttons, and the one with the
      // focus would take over the Enter key. Here the default button is chosen by BS_DEFPUSHBUTTON
      // alone. Owner-drawn buttons come this way too; OnPaint replaces their look.
      p->setAutoDefault(false);
      p->setDefault(type == BS_DEFPUSHBUTTON);
      b = p;
      break;
    }
  }
  const bool autoRadio = type == BS_AUTORADIOBUTTON;
  // The group is updated before the parent is told, so a BN_CLICKED handler that calls GetCheck
  // sees the new state. The control is not used after the notification, because the handler may
  // destroy it.
  QObject::connect(b, &QAbstractButton::clicked, b, [b, autoRadio] {
    CButton* self = Now<CButton>(b);
    if (!self) return;
    if (autoRadio) CheckInGroup(self, b);
    self->NotifyParentCommand(BN_CLICKED);
  });
  // Push buttons and owner-drawn buttons do not ask for colours. The types that remain, check
  // boxes and radio buttons among them, ask each time before they paint.
  if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_OWNERDRAW) {
    plat::ui::BeforePaint(b, [b] {
      if (CButton* self = Now<CButton>(b)) self->ApplyColours();
    });
  }
  return b;
}

// Differs from ApplyPaletteColours in what it does with the brush: just the text colour goes into
// the palette, and the background is painted directly. The query is the one for static text, for
// group boxes as well as for check boxes and radio buttons.
void CButton::ApplyColours() {
  QWidget* w = GetWidget();
  if (!w) return;
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SetTextColor(plat::ui::ColorRefOf(w->palette().color(QPalette::WindowText)));
  dc.SetBkColor(plat::ui::ColorRefOf(w->palette().color(QPalette::Window)));
  HBRUSH brush = nullptr;
  if (!plat::ui::QueryCtlColor(this, WM_CTLCOLORSTATIC, &dc, &brush)) {
    ForgetColours(w);
    return;
  }
  w->setProperty(kColoured, true);
  SetRoleColour(w, QPalette::WindowText, plat::ui::QColorOf(dc.GetTextColor()));
  // The box paints no background of its own: the brush is laid here, under
  // what the box paints next.
  if (brush && !brush->hollow && w->testAttribute(Qt::WA_WState_InPaintEvent)) {
    QPainter p(w);
    p.fillRect(w->rect(), brush->color);
  }
}

QAbstractButton* CButton::Button() const { return qobject_cast<QAbstractButton*>(GetWidget()); }

// Button texts keep their ampersands, as Qt uses the same mark for mnemonics. A group box title
// has them removed. The base class stores the unchanged text in both cases, and that is what
// WidgetText returns.
void CButton::SetWidgetText(const QString& text) {
  CWnd::SetWidgetText(text);
  if (QAbstractButton* b = Button()) {
    b->setText(text);
  } else if (auto* g = qobject_cast<QGroupBox*>(GetWidget())) {
    g->setTitle(QString(text).remove(QLatin1Char('&')));
  }
}

QString CButton::WidgetText() const { return CWnd::WidgetText(); }

// The check box is tested first because it alone has a third state. A push button counts as
// unchecked until SetCheck has made it checkable.
int CButton::GetCheck() const {
  auto* c = qobject_cast<QCheckBox*>(GetWidget());
  if (c) return c->checkState() == Qt::Checked ? BST_CHECKED : (c->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE : BST_UNCHECKED);
  QAbstractButton* b = Button();
  return b && b->isCheckable() && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int nCheck) {
  if (auto* c = qobject_cast<QCheckBox*>(GetWidget())) {
    // BST_INDETERMINATE is accepted only by a three-state box; a two-state box becomes unchecked
    // instead.
    c->setCheckState(nCheck == BST_CHECKED ? Qt::Checked : (nCheck == BST_INDETERMINATE && c->isTristate() ? Qt::PartiallyChecked : Qt::Unchecked));
    return;
  }
  QAbstractButton* b = Button();
  if (!b) return;
  // A push button turns checkable with the first SetCheck, even one that sets BST_UNCHECKED, and
  // stays so. KitPushButton keeps later clicks from flipping it.
  if (qobject_cast<QPushButton*>(b)) b->setCheckable(true);
  if (!b->isCheckable()) return;
  // As on the desktop, setting a check leaves the other buttons alone.
  b->setChecked(nCheck == BST_CHECKED);
}

// Combines the check value with the two flag bits: a checked button that is held down and has the
// focus gives 1 | 4 | 8 = 13.
UINT CButton::GetState() const {
  QAbstractButton* b = Button();
  UINT s = static_cast<UINT>(GetCheck());
  if (b && b->isDown()) s |= 0x0004;  // BST_PUSHED
  if (b && b->hasFocus()) s |= 0x0008;  // BST_FOCUS
  return s;
}

// Changes the low style byte and the default mark only. The widget made by CreateWidget stays, so
// a push button does not become a check box this way, whereas OnPaint reads the style anew and
// follows a switch to or from owner drawing.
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
    // Qt scales icons down to the style's small default size; setting the size of the image shows
    // the bitmap at its full size.
    if (hBitmap) b->setIconSize(hBitmap->image.size());
  }
  return old;
}

// Uses the widget's own click, so a click from code changes the check, updates the radio group and
// notifies the parent exactly as a click by mouse does. A disabled button ignores it.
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
    case BM_SETSTATE:
      if (QAbstractButton* b = Button()) b->setDown(wParam != 0);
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
  // The owner gets the state as it is at this paint: held down, disabled, focused and checked are
  // read from the widget each time, not remembered. Other button types have already left through
  // Default().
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
  if (dis.itemState & ODS_FOCUS) dis.itemAction |= ODA_FOCUS;
  dis.hDC = dc.GetSafeHdc();
  GetClientRect(&dis.rcItem);
  plat::ui::OwnerDrawItem(this, &dis, [this](DRAWITEMSTRUCT* d) { DrawItem(d); });
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// ---------------------------------------------------------------- CEdit

QWidget* CEdit::CreateWidget(QWidget* parent) {
  if (m_dwStyle & ES_MULTILINE) {
    auto* e = new QPlainTextEdit(parent);
    e->setReadOnly(m_dwStyle & ES_READONLY);
    // Without ES_AUTOHSCROLL long lines wrap at the width of the field; with it they run on and
    // the view scrolls sideways.
    e->setLineWrapMode((m_dwStyle & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    // textChanged is emitted for changes made by code as well as by typing, so setting the text
    // also sends EN_CHANGE. A handler that writes to the same field must guard against calling
    // itself again.
    QObject::connect(e, &QPlainTextEdit::textChanged, e, [e] {
      if (CEdit* self = Now<CEdit>(e)) self->NotifyParentCommand(EN_CHANGE);
    });
    // A multi-line edit paints on its viewport, a child widget, so the hook has to sit there; a
    // one-line field paints on itself and takes the hook directly.
    plat::ui::BeforePaint(e->viewport(), [e] {
      if (auto* self = dynamic_cast<CEdit*>(plat::ui::detail::WndFromWidget(e))) self->ApplyColours();
    });
    return e;
  }
  auto* e = new QLineEdit(parent);
  e->setFrame((m_dwExStyle & WS_EX_CLIENTEDGE) || (m_dwStyle & WS_BORDER));
  if (m_dwStyle & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
  e->setReadOnly(m_dwStyle & ES_READONLY);
  // Filters typing and ReplaceSel, which go through Qt's checked insertion. Text set as a whole
  // through SetWidgetText is not validated, so a numeric field can still be given other characters
  // that way. The pattern accepts an empty field.
  if (m_dwStyle & ES_NUMBER) e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
  if (m_dwStyle & ES_CENTER) e->setAlignment(Qt::AlignHCenter);
  if (m_dwStyle & ES_RIGHT) e->setAlignment(Qt::AlignRight);
  QObject::connect(e, &QLineEdit::textChanged, e, [e] {
    if (CEdit* self = Now<CEdit>(e)) self->NotifyParentCommand(EN_CHANGE);
  });
  plat::ui::BeforePaint(e, [e] {
    if (auto* self = dynamic_cast<CEdit*>(plat::ui::detail::WndFromWidget(e))) self->ApplyColours();
  });
  return e;
}

QLineEdit* CEdit::Line() const { return qobject_cast<QLineEdit*>(GetWidget()); }

void CEdit::ApplyColours() {
  QWidget* w = GetWidget();
  if (!w) return;
  // A read-only or disabled field asks for the colours of static text, so a handler for edit
  // colours is not called for it. The style bit is read here, which is why SetReadOnly has to keep
  // it up to date.
  const bool grey = (m_dwStyle & ES_READONLY) || !w->isEnabled();
  // Has to be read before the query, which clears the mark when nobody answers. The paint right
  // after the colours were dropped must still lay the inherited background once, over the area
  // filled with the old colour.
  const bool before = w->property(kColoured).toBool();
  const bool now = ApplyPaletteColours(this, w, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, QPalette::Base, QPalette::Text);
  // A multi-line edit's inner area was filled before this paint: lay the
  // colour now (its palette is the edit's).
  QPlainTextEdit* m = Multi();
  if (m && (now || before) && m->viewport()->testAttribute(Qt::WA_WState_InPaintEvent)) {
    const QColor back = w->palette().color(QPalette::Base);
    // Alpha 0 stands for a missing or hollow brush; there is nothing to lay then.
    if (back.alpha() != 0) {
      QPainter p(m->viewport());
      p.fillRect(m->viewport()->rect(), back);
    }
  }
}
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
    // Converts a byte position by taking that many bytes of the text and counting the characters
    // they make. For a one-line text of "a", a two-byte character and "b", SetSel(1, 3) turns into
    // characters 1 to 2 and selects just the middle one. Positions past the end are cut to the
    // length.
    if (bytes < 0) return -1;
    CString t;
    GetWindowText(t);
    bytes = std::min(bytes, t.GetLength());
    return static_cast<int>(ToQ(t.Left(bytes)).size());
  };
  const int s = toChars(nStartChar);
  // A negative end means the end of the text, so SetSel(0, -1) selects everything.
  const int e = nEndChar < 0 ? static_cast<int>(WidgetText().size()) : toChars(nEndChar);
  if (QLineEdit* l = Line()) {
    if (s < 0) {
      l->deselect();
    } else {
      // Qt wants a start and a length here, not a start and an end. A negative start removes the
      // selection instead.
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
    // Without a selection both values are the caret position, so equal results mean that nothing
    // is selected.
    s = l->hasSelectedText() ? l->selectionStart() : l->cursorPosition();
    e = l->hasSelectedText() ? l->selectionEnd() : s;
  } else if (QPlainTextEdit* m = Multi()) {
    s = m->textCursor().selectionStart();
    e = m->textCursor().selectionEnd();
  }
  const QString text = WidgetText();
  // The reverse of the conversion in SetSel: the characters in front of the position are turned
  // into the byte text and its length is returned, so a two-byte character in front counts twice.
  nStartChar = FromQ(text.left(s)).GetLength();
  nEndChar = FromQ(text.left(e)).GetLength();
}

// Qt's insert functions replace the selection, or insert at the caret if there is none. Clear
// depends on this: an empty text just deletes what is selected.
void CEdit::ReplaceSel(LPCTSTR lpszNewText, BOOL) {
  const QString t = ToWidgetLines(ToQ(lpszNewText));
  if (QLineEdit* l = Line()) l->insert(t);
  if (QPlainTextEdit* m = Multi()) m->insertPlainText(t);
}

void CEdit::SetLimitText(UINT nMax) {
  // Zero means no limit of its own and gives 32767, the largest length used here; larger values
  // are cut to it. A multi-line field takes no limit, and GetLimitText reports 32767 for it.
  if (QLineEdit* l = Line()) l->setMaxLength(nMax == 0 ? 32767 : static_cast<int>(std::min<UINT>(nMax, 32767)));
}

UINT CEdit::GetLimitText() const { return Line() ? static_cast<UINT>(Line()->maxLength()) : 32767u; }

BOOL CEdit::SetReadOnly(BOOL bReadOnly) {
  if (QLineEdit* l = Line()) l->setReadOnly(bReadOnly);
  if (QPlainTextEdit* m = Multi()) m->setReadOnly(bReadOnly);
  // Keeps the style in step with the widget, because ApplyColours reads ES_READONLY from the style
  // to choose which colours to ask for.
  ModifyStyle(bReadOnly ? 0 : ES_READONLY, bReadOnly ? ES_READONLY : 0);
  return GetWidget() != nullptr;
}

int CEdit::GetLineCount() const {
  // Counts paragraphs, not rows on the screen: a long paragraph wrapped over three rows is one
  // line. An empty field has one line.
  if (QPlainTextEdit* m = Multi()) return std::max(1, m->document()->blockCount());
  return GetWidget() ? 1 : 0;
}

void CEdit::SetPasswordChar(char ch) {
  // Only whether the character is zero matters; the sign shown for each letter is the one the Qt
  // style uses.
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
    case kEditCopy:
      // The selection to the clipboard (a read-only field copies too).
      if (QLineEdit* line = Line()) line->copy();
      if (QPlainTextEdit* multi = Multi()) multi->copy();
      return 0;
    case kEditScrollCaret:
      // A one-line field keeps its caret in view by itself.
      if (QPlainTextEdit* multi = Multi()) multi->ensureCursorVisible();
      return TRUE;
    default:
      return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

namespace {
// The control behind a list widget, found afresh each time (a subclassing
// object may have taken over the window).
CListBox* ListBoxOf(QWidget* w) { return dynamic_cast<CListBox*>(plat::ui::detail::WndFromWidget(w)); }
CComboBox* ComboOf(QWidget* w) { return dynamic_cast<CComboBox*>(plat::ui::detail::WndFromWidget(w)); }
}  // namespace

// The owner-draw hooks of list and combo boxes (friends of the controls).
class ListOwnerDraw {
 public:
  static void Paint(QWidget* list, QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
    CListBox* box = ListBoxOf(list);
    if (!box) return;
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_LISTBOX;
    dis.itemID = static_cast<UINT>(index.row());
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = StateOf(option);
    // QRect::right() and bottom() name the last pixel inside, while a RECT ends one past it: a row
    // at left 0 with width 10 has right() 9 and needs 10 here.
    dis.rcItem = CRect(option.rect.left(), option.rect.top(), option.rect.right() + 1, option.rect.bottom() + 1);
    dis.itemData = box->GetItemData(index.row());
    plat::ui::PainterDC dc(painter, FontHandle(box));
    dis.hDC = dc.GetSafeHdc();
    plat::ui::OwnerDrawItem(box, &dis, [box](DRAWITEMSTRUCT* d) { box->DrawItem(d); });
  }
  static void Colours(QWidget* list) {
    if (CListBox* box = ListBoxOf(list)) box->ApplyColours();
  }
};

class ComboOwnerDraw {
 public:
  static void Paint(QWidget* combo, QPainter* painter, const QRect& rect, int index, UINT state) {
    if (CComboBox* box = ComboOf(combo)) box->DrawOne(painter, rect, index, state);
  }
};

// ---------------------------------------------------------------- CComboBox

namespace {
// Role under which list boxes and combo boxes keep the value set by SetItemData. It lies above
// Qt::UserRole, where Qt stores nothing itself, so the text and the size hint of the item stay
// untouched.
constexpr int kDataRole = Qt::UserRole + 7;
}

namespace {
// A combo box whose selection field is drawn by its owner.
class OwnerCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // Text and icon are emptied so that the style draws just the frame and the arrow; the owner
    // then paints the selected item into the edit field area.
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    UINT state = ODS_COMBOBOXEDIT;
    // The closed field counts as selected while the box has the focus. ODS_COMBOBOXEDIT lets the
    // owner tell this field from a row of the open list, since both arrive through DrawOne.
    if (hasFocus()) state |= ODS_FOCUS | ODS_SELECTED;
    if (!isEnabled()) state |= ODS_DISABLED;
    ComboOwnerDraw::Paint(this, &painter, field, currentIndex(), state);
  }
};
}  // namespace

void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

void CComboBox::DrawOne(QPainter* painter, const QRect& rect, int nIndex, UINT state) {
  DRAWITEMSTRUCT dis;
  dis.CtlType = ODT_COMBOBOX;
  dis.itemID = static_cast<UINT>(nIndex);  // -1 (as unsigned) for an empty selection
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = state;
  dis.rcItem = CRect(rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1);
  // With nothing selected the index is -1 and there is no item to take a value from, so the data
  // is 0.
  dis.itemData = nIndex >= 0 ? GetItemData(nIndex) : 0;
  plat::ui::PainterDC dc(painter, FontHandle(this));
  dis.hDC = dc.GetSafeHdc();
  plat::ui::OwnerDrawItem(this, &dis, [this](DRAWITEMSTRUCT* d) { DrawItem(d); });
}

void CComboBox::Measure(int nIndex) {
  QComboBox* c = Combo();
  if (!c || !OwnerDrawn()) return;
  // With fixed heights the owner is asked once for item 0 and the answer serves each row; with
  // CBS_OWNERDRAWVARIABLE it is asked for the row given. The closed field is asked for separately,
  // as item -1. A negative stored height means not asked yet.
  const bool variable = (m_dwStyle & CBS_OWNERDRAWVARIABLE) != 0;
  auto ask = [this, c](int item) {
    MEASUREITEMSTRUCT mis;
    mis.CtlType = ODT_COMBOBOX;
    mis.itemID = static_cast<UINT>(item);
    mis.itemWidth = static_cast<UINT>(c->width());
    mis.itemHeight = static_cast<UINT>(QFontMetrics(c->font()).height());
    // Declared outside the condition because itemData may point into it: the string must live
    // until the owner's answer is in. An owner must not keep that pointer.
    CString text;
    if (item >= 0) {
      GetLBText(item, text);
      mis.itemData = (m_dwStyle & CBS_HASSTRINGS) ? reinterpret_cast<ULONG_PTR>(text.GetString()) : GetItemData(item);
    }
    plat::ui::OwnerMeasureItem(this, &mis, [this](MEASUREITEMSTRUCT* m) { MeasureItem(m); });
    // Holds the answer between 1 and 255 pixels: 0 becomes 1 and 300 becomes 255.
    return std::clamp(static_cast<int>(mis.itemHeight), 1, 255);
  };
  const HWND self = m_hWnd;
  if (m_fieldHeight < 0) {
    m_fieldHeight = ask(-1);
    if (!plat::ui::detail::IsLive(self)) return;
  }
  if (!variable && m_fixedHeight < 0) {
    m_fixedHeight = ask(0);
    if (!plat::ui::detail::IsLive(self)) return;
  }
  if (nIndex < 0 || nIndex >= c->count()) return;
  const int h = variable ? ask(nIndex) : m_fixedHeight;
  if (plat::ui::detail::IsLive(self)) c->setItemData(nIndex, QSize(1, h), Qt::SizeHintRole);
}

int CComboBox::GetItemHeight(int nIndex) const {
  QComboBox* c = Combo();
  if (!c) return CB_ERR;
  // A negative index asks for the closed field, whose height is the stored one if there is any,
  // else that of the widget.
  if (nIndex < 0) return m_fieldHeight >= 0 ? m_fieldHeight : c->height();
  if ((m_dwStyle & CBS_OWNERDRAWVARIABLE) && nIndex < c->count()) return c->itemData(nIndex, Qt::SizeHintRole).toSize().height();
  if (m_fixedHeight >= 0) return m_fixedHeight;
  return QFontMetrics(c->font()).height();
}

int CComboBox::SetItemHeight(int nIndex, UINT cyItemHeight) {
  QComboBox* c = Combo();
  if (!c || cyItemHeight == 0 || cyItemHeight > 255) return CB_ERR;
  const int h = static_cast<int>(cyItemHeight);
  if (nIndex < 0) {
    m_fieldHeight = h;
    return 0;
  }
  if (m_dwStyle & CBS_OWNERDRAWVARIABLE) {
    if (nIndex >= c->count()) return CB_ERR;
    c->setItemData(nIndex, QSize(1, h), Qt::SizeHintRole);
    return 0;
  }
  // With fixed heights the index does not matter, as long as it is not negative: the height goes
  // to the rows present, and as the stored value it also spares Measure the question to the owner
  // for rows added later.
  m_fixedHeight = h;
  for (int i = 0; i < c->count(); ++i) c->setItemData(i, QSize(1, h), Qt::SizeHintRole);
  return 0;
}

QWidget* CComboBox::CreateWidget(QWidget* parent) {
  QComboBox* c = OwnerDrawn() ? new OwnerCombo(parent) : new QComboBox(parent);
  if (OwnerDrawn()) {
    c->setItemDelegate(new OwnerDelegate(c, [c](QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) {
      UINT state = StateOf(o);
      if (o.state & QStyle::State_MouseOver) state |= ODS_SELECTED;  // the item under the mouse in the open list
      ComboOwnerDraw::Paint(c, p, o.rect, i.row(), state);
    }));
  }
  const DWORD kind = m_dwStyle & 0x3;
  c->setEditable(kind == CBS_DROPDOWN || kind == CBS_SIMPLE);
  c->setInsertPolicy(QComboBox::NoInsert);
  // An edit combo keeps exactly what was typed: no completion from the list,
  // and no list entry that differs only in case taking its place once the
  // focus leaves.
  if (c->isEditable()) c->setCompleter(nullptr);
  c->setMaxVisibleItems(12);
  // A template gives a combo box the height of its open list; the closed box
  // keeps the height of one line.
  if (kind != CBS_SIMPLE) c->setFixedHeight(c->sizeHint().height());
  // activated is sent only for a choice made by the person, not for setCurrentIndex, so SetCurSel
  // causes no CBN_SELCHANGE. textEdited below makes the same distinction for CBN_EDITCHANGE.
  QObject::connect(c, &QComboBox::activated, c, [c](int) {
    if (CComboBox* self = Now<CComboBox>(c)) self->NotifyParentCommand(CBN_SELCHANGE);
  });
  if (c->lineEdit()) {
    QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [c](const QString&) {
      if (CComboBox* self = Now<CComboBox>(c)) self->NotifyParentCommand(CBN_EDITCHANGE);
    });
  }
  return c;
}

QComboBox* CComboBox::Combo() const { return qobject_cast<QComboBox*>(GetWidget()); }

void CComboBox::SetWidgetText(const QString& text) {
  QComboBox* c = Combo();
  if (c->isEditable()) {
    c->setEditText(text);
  } else {
    // A box without an edit field can only show one of its entries. The text is looked up as a
    // whole, without regard to case, and if no entry matches the selection stays as it is.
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
  // Relies on the items being in order already and puts the new one after its equals: adding "Bee"
  // to "ant", "bee" gives index 2. InsertString does not sort, so mixing the two calls can break
  // that order.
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
  // Comes after the insertion because the height is stored on the item, which must exist. It does
  // nothing unless the box is owner-drawn.
  Measure(at);
  return at;
}

int CComboBox::InsertString(int nIndex, LPCTSTR lpszString) {
  QComboBox* c = Combo();
  if (!c || !lpszString || nIndex > c->count()) return CB_ERR;
  // A negative index appends; an index equal to the count does so too, and anything larger was
  // refused above.
  const int at = nIndex < 0 ? c->count() : nIndex;
  const QString edit = c->isEditable() ? c->currentText() : QString();
  const int cur = c->currentIndex();
  c->insertItem(at, ToQ(lpszString));
  if (cur < 0) {
    c->setCurrentIndex(-1);
    if (c->isEditable()) c->setEditText(edit);
  }
  Measure(at);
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
  // Passing -1 is the normal way to clear the selection, and it returns CB_ERR like an index that
  // is too large. In an editable box the typed text goes as well.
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

// Builds the converted string to measure it, because the length is in bytes of that text and Qt's
// character count would be too small for two-byte characters.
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
  // An item that was never given a value reads as 0. A bad index gives CB_ERR cast to unsigned,
  // which cannot be told from a stored value of -1.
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
    // A negative end reaches to the end of the text. The selection takes a length, so
    // SetEditSel(2, 5) selects three characters from position 2.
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
      // Copies the closing zero as well, so the caller's buffer needs one byte more than
      // CB_GETLBTEXTLEN returns. After an error the buffer is left untouched.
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
    case CB_GETITEMHEIGHT:
      return GetItemHeight(static_cast<int>(wParam));
    case CB_SETITEMHEIGHT:
      return SetItemHeight(static_cast<int>(wParam), static_cast<UINT>(lParam));
    case CB_SETEDITSEL:
      // Both positions are packed into one value as 16-bit halves. The cast to a signed type turns
      // 0xFFFF back into -1, which SetEditSel reads as no selection at the start and as the end of
      // the text at the end.
      return SetEditSel(static_cast<int16_t>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                        static_cast<int16_t>(HIWORD(static_cast<DWORD_PTR>(lParam))));
    default:
      return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

// ---------------------------------------------------------------- CListBox

void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

void CListBox::ApplyColours() {
  QListWidget* l = List();
  if (!l) return;
  const bool before = l->property(kColoured).toBool();
  // Carries on without an answer if the list was coloured until now, so that the old colour in the
  // inner area is painted over once with the inherited one. The earlier state had to be read
  // first, as the query clears the mark.
  if (!ApplyPaletteColours(this, l, WM_CTLCOLORLISTBOX, QPalette::Base, QPalette::Text) && !before) return;
  // The inner area was filled with the old colour before this paint; the
  // palette holds for the paints after it.
  const QColor back = l->palette().color(QPalette::Base);
  if (back.alpha() != 0 && l->viewport()->testAttribute(Qt::WA_WState_InPaintEvent)) {
    QPainter p(l->viewport());
    p.fillRect(l->viewport()->rect(), back);
  }
}

namespace {
// A row of a list of strings at `height`, as wide as its text needs (the
// list draws the text within the row's hint).
void PlainRowHeight(QListWidget* l, QListWidgetItem* it, int height) {
  // The text width plus 8 pixels, so a text of 40 pixels gets a row hint of 48. A hint of width 1,
  // as owner-drawn rows have, would cut plain text off.
  const int width = QFontMetrics(l->font()).horizontalAdvance(it->text()) + 8;
  it->setSizeHint(QSize(width, height));
}
}  // namespace

void CListBox::Measure(int nIndex) {
  QListWidget* l = List();
  if (!l) return;
  if (!OwnerDrawn()) {
    // A list of plain strings given one row height keeps it for rows added later.
    if (m_fixedHeight >= 0 && nIndex >= 0 && nIndex < l->count()) PlainRowHeight(l, l->item(nIndex), m_fixedHeight);
    return;
  }
  const bool variable = (m_dwStyle & LBS_OWNERDRAWVARIABLE) != 0;
  // Once a fixed height is known, from the owner or from SetItemHeight, new rows take it and the
  // owner is not asked again.
  if (!variable && m_fixedHeight >= 0) {
    if (nIndex >= 0 && nIndex < l->count()) l->item(nIndex)->setSizeHint(QSize(1, m_fixedHeight));
    return;
  }
  MEASUREITEMSTRUCT mis;
  mis.CtlType = ODT_LISTBOX;
  mis.itemID = variable ? static_cast<UINT>(nIndex) : 0;
  mis.itemWidth = static_cast<UINT>(l->viewport()->width());
  mis.itemHeight = static_cast<UINT>(QFontMetrics(l->font()).height());
  // The text for lists of strings, else the item's value, as the list was given it.
  CString text;
  if (variable && nIndex >= 0 && nIndex < l->count()) {
    GetText(nIndex, text);
    // With LBS_HASSTRINGS the owner gets a pointer into the local string, which is valid during
    // this call only; otherwise it gets the value from SetItemData.
    mis.itemData = (m_dwStyle & LBS_HASSTRINGS) ? reinterpret_cast<ULONG_PTR>(text.GetString()) : GetItemData(nIndex);
  }
  // The owner's handler may destroy the list. The handle is copied to the stack beforehand so that
  // the check after the call does not have to read a member of an object that may be gone.
  const HWND self = m_hWnd;
  plat::ui::OwnerMeasureItem(this, &mis, [this](MEASUREITEMSTRUCT* m) { MeasureItem(m); });
  if (!plat::ui::detail::IsLive(self)) return;
  const int h = std::clamp(static_cast<int>(mis.itemHeight), 1, 255);  // list rows are at most 255 pixels
  if (variable) {
    if (nIndex >= 0 && nIndex < l->count()) l->item(nIndex)->setSizeHint(QSize(1, h));
  } else {
    // The single answer is applied to the rows already in the list as well, and keeping it ends
    // the questions for later ones.
    m_fixedHeight = h;
    for (int i = 0; i < l->count(); ++i) l->item(i)->setSizeHint(QSize(1, h));
  }
}

int CListBox::GetItemHeight(int nIndex) const {
  QListWidget* l = List();
  if (!l) return LB_ERR;
  if ((m_dwStyle & LBS_OWNERDRAWVARIABLE) && nIndex >= 0 && nIndex < l->count()) {
    return l->item(nIndex)->sizeHint().height();
  }
  if (m_fixedHeight >= 0) return m_fixedHeight;
  // No height was set, so the laid-out height of the first row is taken; an empty list falls back
  // to the height of the font.
  if (l->count() > 0) return l->visualItemRect(l->item(0)).height();
  return QFontMetrics(l->font()).height();
}

int CListBox::SetItemHeight(int nIndex, UINT cyItemHeight) {
  QListWidget* l = List();
  if (!l || cyItemHeight == 0 || cyItemHeight > 255) return LB_ERR;
  const int h = static_cast<int>(cyItemHeight);
  if (m_dwStyle & LBS_OWNERDRAWVARIABLE) {
    if (nIndex < 0 || nIndex >= l->count()) return LB_ERR;
    l->item(nIndex)->setSizeHint(QSize(1, h));
    return 0;
  }
  m_fixedHeight = h;
  // Without LBS_OWNERDRAWVARIABLE the index is ignored and all rows change. Plain rows go through
  // PlainRowHeight, which also keeps their text width in the hint.
  for (int i = 0; i < l->count(); ++i) {
    if (OwnerDrawn()) {
      l->item(i)->setSizeHint(QSize(1, h));
    } else {
      PlainRowHeight(l, l->item(i), h);
    }
  }
  return 0;
}

int CListBox::GetItemRect(int nIndex, LPRECT lpRect) const {
  QListWidget* l = List();
  if (!l || !lpRect || nIndex < 0 || nIndex >= l->count()) return LB_ERR;
  // Qt lays out rows lazily, so right after an insertion the rectangles could still be the old
  // ones; this brings them up to date. ItemFromPoint needs it for the same reason.
  l->doItemsLayout();
  const QRect r = l->visualItemRect(l->item(nIndex));
  // Rows span the client width, as the list's own rows do.
  *lpRect = CRect(0, r.top(), l->viewport()->width(), r.bottom() + 1);
  return 1;
}

UINT CListBox::ItemFromPoint(CPoint pt, BOOL& bOutside) const {
  QListWidget* l = List();
  bOutside = TRUE;
  if (!l || l->count() == 0) return 0xFFFF;
  l->doItemsLayout();
  const int width = l->viewport()->width();
  int nearest = 0;
  // Take three rows of 20 pixels from the top. At y 45 row 2 is hit and only x decides whether the
  // point is outside. At y 80 no row is hit, the last one passed is row 2, and it is returned with
  // bOutside TRUE. A point above the rows gives row 0, and an empty list 0xFFFF.
  for (int i = 0; i < l->count(); ++i) {
    const QRect r = l->visualItemRect(l->item(i));
    if (pt.y >= r.top() && pt.y <= r.bottom()) {
      nearest = i;
      bOutside = (pt.x < 0 || pt.x >= width) ? TRUE : FALSE;
      return static_cast<UINT>(i);
    }
    if (pt.y > r.bottom()) nearest = i;
  }
  return static_cast<UINT>(nearest);
}

QWidget* CListBox::CreateWidget(QWidget* parent) {
  auto* l = new QListWidget(parent);
  l->setUniformItemSizes(false);
  if (OwnerDrawn()) {
    l->setItemDelegate(new OwnerDelegate(l, [l](QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) {
      ListOwnerDraw::Paint(l, p, o, i);
    }));
  }
  plat::ui::BeforePaint(l->viewport(), [l] { ListOwnerDraw::Colours(l); });
  // LBS_MULTIPLESEL is tested first and wins if both styles are set.
  l->setSelectionMode((m_dwStyle & LBS_MULTIPLESEL)   ? QAbstractItemView::MultiSelection
                          : (m_dwStyle & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                                                                         : QAbstractItemView::SingleSelection);
  // LBS_NOTIFY is read when the signal arrives, from the object that holds the window then.
  // Selections made by code send nothing, because itemClicked comes from the mouse.
  QObject::connect(l, &QListWidget::itemClicked, l, [l](QListWidgetItem*) {
    CListBox* self = Now<CListBox>(l);
    if (self && (self->m_dwStyle & LBS_NOTIFY)) self->NotifyParentCommand(LBN_SELCHANGE);
  });
  QObject::connect(l, &QListWidget::itemDoubleClicked, l, [l](QListWidgetItem*) {
    CListBox* self = Now<CListBox>(l);
    if (self && (self->m_dwStyle & LBS_NOTIFY)) self->NotifyParentCommand(LBN_DBLCLK);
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
  Measure(at);
  return at;
}

int CListBox::InsertString(int nIndex, LPCTSTR lpszItem) {
  QListWidget* l = List();
  if (!l || !lpszItem || nIndex > l->count()) return LB_ERR;
  const int at = nIndex < 0 ? l->count() : nIndex;
  l->insertItem(at, ToQ(lpszItem));
  Measure(at);
  return at;
}

int CListBox::DeleteString(UINT nIndex) {
  QListWidget* l = List();
  if (!l || static_cast<int>(nIndex) >= l->count()) return LB_ERR;
  // takeItem removes the item from the list and passes its ownership to the caller, so it has to
  // be deleted here.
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
  // Asks for the selected rows, not for Qt's current row, because a row can be current without
  // being selected.
  const auto sel = l->selectedItems();
  return sel.isEmpty() ? LB_ERR : l->row(sel.first());
}

int CListBox::SetCurSel(int nSelect) {
  QListWidget* l = List();
  if (!l) return LB_ERR;
  // Clearing comes before the range check, so an index of -1 empties the selection even though it
  // returns LB_ERR.
  l->clearSelection();
  if (nSelect < 0 || nSelect >= l->count()) return LB_ERR;
  l->setCurrentRow(nSelect);
  // Selected explicitly, so the result does not depend on what a change of the current row does in
  // the list's selection mode.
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
  // A negative index addresses all rows at once, as in SetSel(-1, TRUE) to select everything.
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
  // Looks one pixel inside the corner of the visible area; the row found there is the topmost one,
  // even if it is partly scrolled away. An empty list gives 0.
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
  switch (message) {
    case LB_FINDSTRINGEXACT:
      return FindStringExact(static_cast<int>(wParam), reinterpret_cast<LPCTSTR>(lParam));
    case LB_GETITEMHEIGHT:
      return GetItemHeight(static_cast<int>(wParam));
    case LB_SETITEMHEIGHT:
      return SetItemHeight(static_cast<int>(wParam), LOWORD(static_cast<DWORD_PTR>(lParam)));
    case LB_GETITEMRECT:
      return GetItemRect(static_cast<int>(wParam), reinterpret_cast<LPRECT>(lParam));
    case LB_ITEMFROMPOINT: {
      BOOL outside = FALSE;
      const CPoint pt(static_cast<int16_t>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                      static_cast<int16_t>(HIWORD(static_cast<DWORD_PTR>(lParam))));
      const UINT i = ItemFromPoint(pt, outside);
      // The row goes into the low word and the outside flag into the high word: row 3 with the
      // point outside gives 0x00010003.
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(i), static_cast<WORD>(outside ? 1 : 0)));
    }
    case WM_SETREDRAW:
      if (QWidget* w = GetWidget()) w->setUpdatesEnabled(wParam != 0);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      // The right button selects nothing in a list box: the window's menu for
      // the row acts on the selection the person made, and the toolkit's list
      // would select the row pressed and scroll a row cut by the foot into view.
      if (plat::ui::detail::Dispatch* d = plat::ui::detail::Dispatch::Current(); d && d->wnd == this) {
        // Cleared, the flag keeps the press from going on to the Qt list. CStatic::OnPaint sets
        // the same flag to get the opposite, the widget's own handling.
        d->defaulted = false;
      }
      return 0;
    default:
      return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

// ---------------------------------------------------------------- CProgressCtrl

QWidget* CProgressCtrl::CreateWidget(QWidget* parent) {
  auto* b = new QProgressBar(parent);
  b->setRange(0, 100);
  // A new QProgressBar holds a value below its minimum until one is set; this starts it at a real
  // position.
  b->setValue(0);
  b->setTextVisible(false);
  if (m_dwStyle & PBS_VERTICAL) b->setOrientation(Qt::Vertical);
  return b;
}

QProgressBar* CProgressCtrl::Bar() const { return qobject_cast<QProgressBar*>(GetWidget()); }

void CProgressCtrl::SetRange32(int nLower, int nUpper) {
  // An upper bound below the lower one is raised to it, so (10, 5) becomes the range 10 to 10.
  if (QProgressBar* b = Bar()) b->setRange(nLower, std::max(nLower, nUpper));
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
  nLower = Bar() ? Bar()->minimum() : 0;
  nUpper = Bar() ? Bar()->maximum() : 0;
}

int CProgressCtrl::SetPos(int nPos) {
  QProgressBar* b = Bar();
  if (!b) return 0;
  // Qt resets the bar to one below its minimum when a new range leaves the old value outside. That
  // is reported as the minimum, here and in GetPos.
  const int old = b->value() < b->minimum() ? b->minimum() : b->value();
  // QProgressBar ignores a value outside its range instead of limiting it, so without the clamp a
  // position past the end would leave the bar where it was.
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
  // In a range of 0 to 100, a step of 10 from 95 gives 105 and lands on 5. Hitting 100 exactly
  // does not wrap; the next step does.
  if (next > b->maximum()) next = b->minimum() + (next - b->maximum());  // wraps as the control does
  b->setValue(next);
  return old;
}

// ---------------------------------------------------------------- CSliderCtrl

namespace {

// A slider that paints its parts one by one, offering each to custom draw.
class KitSlider : public QSlider {
 public:
  KitSlider(Qt::Orientation o, QWidget* parent) : QSlider(o, parent) {}
  // Tells the parent a scroll code (WM_HSCROLL / WM_VSCROLL).
  std::function<void(int)> report;

 protected:
  // The keys of a lying slider step as on the desktop: Left and Up towards
  // the least value, Right and Down towards the greatest, Page Up and Page
  // Down by a page the same ways (the toolkit takes Up and Page Up the other
  // way). A standing one keeps the toolkit's keys, which follow the way it
  // is drawn here.
  void keyPressEvent(QKeyEvent* e) override {
    if (orientation() != Qt::Horizontal) {
      QSlider::keyPressEvent(e);
      return;
    }
    SliderAction action = SliderNoAction;
    switch (e->key()) {
      case Qt::Key_Left:
      case Qt::Key_Up: action = SliderSingleStepSub; break;
      case Qt::Key_Right:
      case Qt::Key_Down: action = SliderSingleStepAdd; break;
      case Qt::Key_PageUp: action = SliderPageStepSub; break;
      case Qt::Key_PageDown: action = SliderPageStepAdd; break;
      default: QSlider::keyPressEvent(e); return;
    }
    // Only the plain keys are remapped; the same keys with Shift, Ctrl or Alt go to Qt. The keypad
    // flag is let through because arrow keys can carry it.
    if (e->modifiers() & ~Qt::KeypadModifier) {
      QSlider::keyPressEvent(e);
      return;
    }
    // Goes through Qt's action, which emits actionTriggered, so the parent hears of the step by
    // the same connection that serves clicks on the channel.
    triggerAction(action);
    e->accept();
  }
  // A key that moved the slider, let go, ends the move as the mouse's
  // release does: TB_ENDTRACK after the step it reported.
  void keyReleaseEvent(QKeyEvent* e) override {
    QSlider::keyReleaseEvent(e);
    static const int kMoves[] = {Qt::Key_Left,   Qt::Key_Right,    Qt::Key_Up,   Qt::Key_Down,
                                 Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
    // A held key produces automatic releases between its repeats. They are skipped, so a long
    // press ends with a single TB_ENDTRACK.
    if (e->isAutoRepeat() || !report || std::find(std::begin(kMoves), std::end(kMoves), e->key()) == std::end(kMoves))
      return;
    // Queued because the step itself is reported by a queued call; sent directly, the end would
    // arrive before the last step. The callback is copied into the call, and Qt drops the call if
    // the slider is destroyed first.
    QMetaObject::invokeMethod(this, [r = report] { r(TB_ENDTRACK); }, Qt::QueuedConnection);
  }
  // The mouse let go of the slider (after a drag or a click on the channel):
  // NM_RELEASEDCAPTURE, to the control's own handler first, then the parent.
  // A click on the channel ends its move with TB_ENDTRACK, as a drag of the
  // thumb does when it is let go.
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Has to be read before the base class runs, which resets it. A drag reports its end through
    // sliderReleased, so only the other case sends TB_ENDTRACK below and neither sends it twice.
    const bool dragged = isSliderDown();
    QSlider::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton) return;
    if (!dragged && report) QMetaObject::invokeMethod(this, [r = report] { r(TB_ENDTRACK); }, Qt::QueuedConnection);
    CSliderCtrl* ctl = Now<CSliderCtrl>(this);
    if (!ctl) return;
    NMHDR hdr{};
    plat::ui::NotifyWithReflection(ctl, NM_RELEASEDCAPTURE, &hdr);
  }
  void paintEvent(QPaintEvent* e) override {
    CSliderCtrl* ctl = Now<CSliderCtrl>(this);
    if (!ctl) {
      QSlider::paintEvent(e);
      return;
    }
    // Each custom draw notification runs code of the program, which may destroy the control. The
    // copied handle allows a check after a call without touching the control, and painting stops
    // at once if it is gone.
    const HWND self = ctl->m_hWnd;
    QPainter painter(this);
    plat::ui::PainterDC dc(&painter, nullptr);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    UINT state = 0;
    if (!isEnabled()) state |= CDIS_DISABLED;
    if (hasFocus()) state |= CDIS_FOCUS;
    auto stage = [&](DWORD drawStage, DWORD_PTR part, const QRect& r) -> DWORD {
      NMCUSTOMDRAW nm;
      nm.dwDrawStage = drawStage;
      nm.hdc = dc.GetSafeHdc();
      nm.rc = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
      nm.dwItemSpec = part;
      nm.uItemState = state;
      return static_cast<DWORD>(plat::ui::NotifyWithReflection(ctl, NM_CUSTOMDRAW, &nm.hdr));
    };
    // The first answer governs the rest: CDRF_SKIPDEFAULT drops all parts, CDRF_NOTIFYITEMDRAW
    // asks for a call per part, and CDRF_NOTIFYPOSTPAINT for one more at the end, even when the
    // parts were skipped.
    const DWORD pre = stage(CDDS_PREPAINT, 0, rect());
    if (!plat::ui::detail::IsLive(self)) return;
    if (!(pre & CDRF_SKIPDEFAULT)) {
      struct Part {
        DWORD_PTR itemSpec;
        QStyle::SubControl sc;
      };
      // The order is the painting order, from back to front: the thumb comes last so that it lies
      // over the channel.
      std::vector<Part> parts;
      if (tickPosition() != QSlider::NoTicks) parts.push_back({TBCD_TICS, QStyle::SC_SliderTickmarks});
      parts.push_back({TBCD_CHANNEL, QStyle::SC_SliderGroove});
      parts.push_back({TBCD_THUMB, QStyle::SC_SliderHandle});
      for (const Part& part : parts) {
        QRect r = style()->subControlRect(QStyle::CC_Slider, &opt, part.sc, this);
        if (part.sc == QStyle::SC_SliderTickmarks) r = rect();  // the style draws them beside the groove
        DWORD answer = CDRF_DODEFAULT;
        if (pre & CDRF_NOTIFYITEMDRAW) {
          answer = stage(CDDS_ITEMPREPAINT, part.itemSpec, r);
          if (!plat::ui::detail::IsLive(self)) return;
        }
        if (!(answer & CDRF_SKIPDEFAULT)) {
          QStyleOptionSlider one = opt;
          // Restricts the style to a single part, so that a part the owner has drawn itself is not
          // painted over along with the others.
          one.subControls = part.sc;
          painter.save();
          style()->drawComplexControl(QStyle::CC_Slider, &one, &painter, this);
          painter.restore();
        }
        if ((pre & CDRF_NOTIFYITEMDRAW) && (answer & CDRF_NOTIFYPOSTPAINT)) {
          stage(CDDS_ITEMPOSTPAINT, part.itemSpec, r);
          if (!plat::ui::detail::IsLive(self)) return;
        }
      }
    }
    if (pre & CDRF_NOTIFYPOSTPAINT) stage(CDDS_POSTPAINT, 0, rect());
  }
};

}  // namespace

QWidget* CSliderCtrl::CreateWidget(QWidget* parent) {
  auto* s = new KitSlider((m_dwStyle & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
  s->setRange(0, 100);
  if (!(m_dwStyle & TBS_NOTICKS)) s->setTickPosition(QSlider::TicksBelow);
  // Fixed when the widget is created, together with its orientation, so a later change of TBS_VERT
  // affects neither.
  const UINT scroll = (m_dwStyle & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  // The object that holds the window when the slider reports: a program's
  // class may have taken it over (SubclassDlgItem) after the kit's first
  // object was deleted.
  auto notify = [s, scroll](int code) {
    CSliderCtrl* self = Now<CSliderCtrl>(s);
    if (!self) return;
    CWnd* parent = self->GetParent();
    if (!parent) return;
    // The code is in the low word and the position in the high word, cut to 16 bits. A handler
    // that works with larger positions has to call GetPos; lParam carries the slider's window
    // handle for telling several sliders apart.
    parent->SendMessage(scroll, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(self->GetPos())),
                        reinterpret_cast<LPARAM>(self->m_hWnd));
  };
  s->report = notify;
  // sliderMoved is sent while the thumb is dragged, not when code sets the value, so SetPos does
  // not echo back to the parent as a scroll message.
  QObject::connect(s, &QSlider::sliderMoved, s, [notify](int) { notify(TB_THUMBTRACK); });
  QObject::connect(s, &QSlider::sliderReleased, s, [notify] { notify(TB_ENDTRACK); });
  // Steps by key or by a click on the channel, told once the value moved.
  QObject::connect(s, &QSlider::actionTriggered, s, [notify, s](int action) {
    int code = -1;
    // Towards the minimum is up and top, towards the maximum is down and bottom. A drag also
    // triggers an action, which falls to the default here because sliderMoved already reports it.
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: code = TB_LINEDOWN; break;
      case QAbstractSlider::SliderSingleStepSub: code = TB_LINEUP; break;
      case QAbstractSlider::SliderPageStepAdd: code = TB_PAGEDOWN; break;
      case QAbstractSlider::SliderPageStepSub: code = TB_PAGEUP; break;
      case QAbstractSlider::SliderToMinimum: code = TB_TOP; break;
      case QAbstractSlider::SliderToMaximum: code = TB_BOTTOM; break;
      default: return;
    }
    // Qt emits actionTriggered before the value changes. Queued, the report runs afterwards, so
    // the position it packs is the new one.
    QMetaObject::invokeMethod(s, [notify, code] { notify(code); }, Qt::QueuedConnection);
  });
  return s;
}

QSlider* CSliderCtrl::Slider() const { return qobject_cast<QSlider*>(GetWidget()); }

void CSliderCtrl::SetRange(int nMin, int nMax, BOOL) {
  // An upper bound below the lower one is raised to it. Qt moves the position into the new range
  // by itself, without a message to the parent.
  if (QSlider* s = Slider()) s->setRange(nMin, std::max(nMin, nMax));
}
void CSliderCtrl::SetRangeMin(int nMin, BOOL) {
  // Qt keeps the range valid: a minimum above the present maximum raises the maximum with it, and
  // SetRangeMax lowers the minimum in the same way. The order of the two calls can therefore
  // matter.
  if (QSlider* s = Slider()) s->setMinimum(nMin);
}
void CSliderCtrl::SetRangeMax(int nMax, BOOL) {
  if (QSlider* s = Slider()) s->setMaximum(nMax);
}
int CSliderCtrl::GetRangeMin() const { return Slider() ? Slider()->minimum() : 0; }
int CSliderCtrl::GetRangeMax() const { return Slider() ? Slider()->maximum() : 0; }
void CSliderCtrl::SetPos(int nPos) {
  // Qt limits the value to the range, so the range has to be set first: position 150 set while the
  // range is still 0 to 100 ends at 100 and stays there when the range grows.
  if (QSlider* s = Slider()) s->setValue(nPos);
}
int CSliderCtrl::GetPos() const { return Slider() ? Slider()->value() : 0; }
void CSliderCtrl::SetTicFreq(int nFreq) {
  // The interval is in units of the value, not in pixels: 10 in a range of 0 to 100 gives a mark
  // at each tenth step. With 0 Qt chooses the spacing from the step sizes.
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
