// Keyboard and mouse input as window messages, the frame's commands, and the
// state that goes with them (key states, capture, mouse tracking, the caret,
// hot keys, frame drags).
#include "platform/ui/Input.h"
#include "platform/ui/MessagePos.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>

#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/Menu.h"
#include "platform/ui/NonClient.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Wnd.h"

namespace plat::ui::detail {

// ---------------------------------------------------------------- keys

UINT VirtualKey(int key, bool keypad) {
  if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>(VK_NUMPAD0 + (key - Qt::Key_0));
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<UINT>(VK_F1 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return VK_TAB;
    case Qt::Key_Backspace:
      return VK_BACK;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Insert:
      return VK_INSERT;
    case Qt::Key_Delete:
      return VK_DELETE;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_PageUp:
      return VK_PRIOR;
    case Qt::Key_PageDown:
      return VK_NEXT;
    case Qt::Key_Shift:
      return VK_SHIFT;
    case Qt::Key_Control:
      return VK_CONTROL;
    case Qt::Key_Alt:
      return VK_MENU;
    case Qt::Key_Pause:
      return VK_PAUSE;
    case Qt::Key_CapsLock:
      return VK_CAPITAL;
    case Qt::Key_NumLock:
      return VK_NUMLOCK;
    case Qt::Key_ScrollLock:
      return VK_SCROLL;
    case Qt::Key_Meta:
      return VK_LWIN;
    case Qt::Key_Menu:
      return VK_APPS;
    case Qt::Key_Asterisk:
      return keypad ? VK_MULTIPLY : '8';
    case Qt::Key_Plus:
      return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Equal:
      return VK_OEM_PLUS;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
      return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Slash:
    case Qt::Key_Question:
      return keypad ? VK_DIVIDE : VK_OEM_2;
    case Qt::Key_Period:
    case Qt::Key_Greater:
      return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
    case Qt::Key_Comma:
    case Qt::Key_Less:
      return VK_OEM_COMMA;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
      return VK_OEM_1;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
      return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
      return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
      return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
      return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
      return VK_OEM_7;
    default:
      return 0;
  }
}

namespace {

// Keys seen down through the kit's windows; bit 0x80 down, bit 0x01 toggled.
std::array<std::atomic<uint8_t>, 256>& KeyStates() {
  static auto* states = new std::array<std::atomic<uint8_t>, 256>();  // process lifetime; read from any thread
  return *states;
}

void NoteKey(UINT vk, bool down) {
  if (vk == 0 || vk > 255) return;
  std::atomic<uint8_t>& k = KeyStates()[vk];
  const uint8_t old = k.load();
  uint8_t now = down ? static_cast<uint8_t>(old | 0x80) : static_cast<uint8_t>(old & ~0x80);
  if (down && !(old & 0x80)) now ^= 0x01;  // each new press flips the toggle
  k.store(now);
}

// A key (or context menu request) a child window did not take travels on to
// its parent widgets; the parents' windows must not take it for their own.
struct HandledKey {
  const QEvent* event = nullptr;
  QPointer<QObject> by;
  QPoint menuAt;  // a context menu request travels as a new event per parent
};
HandledKey& LastHandledKey() {
  static HandledKey k;
  return k;
}

// The last mouse event given to a window, to know its copies passed on to
// the parent widgets. UI thread.
struct MouseDelivery {
  QEvent::Type type = QEvent::None;
  quint64 time = 0;
  QPointF global;
  QPointer<QObject> by;
  bool passOn = false;  // the window that had it passes the mouse on
};

bool PassesMouseOn(CWnd* w) { return dynamic_cast<CStatic*>(w) && !(w->GetStyle() & SS_NOTIFY); }

MouseDelivery& LastMouseDelivery() {
  static MouseDelivery last;
  return last;
}

bool PropagatedFromChild(QObject* o, const QEvent* e) {
  HandledKey& k = LastHandledKey();
  const bool same = e->type() == QEvent::ContextMenu
                        ? static_cast<const QContextMenuEvent*>(e)->globalPos() == k.menuAt && k.event
                        : k.event == e;
  if (!same || !k.by || k.by == o || !o->isWidgetType() || !k.by->isWidgetType()) return false;
  return static_cast<QWidget*>(o)->isAncestorOf(static_cast<QWidget*>(k.by.data()));
}

// The lParam of a key message: repeat count, scan code, context and
// transition bits.
LPARAM KeyParam(const QKeyEvent* ke, bool up, bool alt) {
  DWORD l = 1 | ((ke->nativeScanCode() & 0xFF) << 16);
  if (alt) l |= 1u << 29;
  if (up) l |= (1u << 30) | (1u << 31);
  if (!up && ke->isAutoRepeat()) l |= 1u << 30;
  return static_cast<LPARAM>(l);
}

// ---------------------------------------------------------------- mouse

WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  WPARAM k = 0;
  if (buttons & Qt::LeftButton) k |= MK_LBUTTON;
  if (buttons & Qt::RightButton) k |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) k |= MK_MBUTTON;
  if (mods & Qt::ShiftModifier) k |= MK_SHIFT;
  if (mods & Qt::ControlModifier) k |= MK_CONTROL;
  return k;
}

LPARAM PointParam(const QPoint& p) {
  return MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(p.x())), static_cast<WORD>(static_cast<int16_t>(p.y())));
}

CPoint ParamPoint(LPARAM l) {
  return CPoint(static_cast<int16_t>(LOWORD(static_cast<DWORD_PTR>(l))),
                static_cast<int16_t>(HIWORD(static_cast<DWORD_PTR>(l))));
}

struct InputState {
  std::mutex mu;  // GetCapture and the key states may be read from other threads
  HWND capture = nullptr;
  // A move or resize of a top-level window by the mouse.
  HWND dragWnd = nullptr;
  UINT dragEdge = 0;  // 0: move; WMSZ_ edge: resize
  QPoint dragStart;
  QPoint dragFramePos;  // where the frame was (move() places the frame)
  QRect dragGeometry;
  // Where the mouse was at the last mouse event the kit saw (the platform's
  // cursor position may lag behind, or not be known at all).
  std::optional<QPoint> lastMouse;
  // The caret.
  HWND caretOwner = nullptr;
  QPointer<QWidget> caret;
  QSize caretSize;
  QImage caretImage;
  QPoint caretPos;
  int caretHide = 1;  // ShowCaret and HideCaret nest, starting hidden
  QTimer* blink = nullptr;
  // Hot keys.
  struct HotKey {
    HWND hwnd;
    int id;
    UINT mods;
    UINT vk;
  };
  std::vector<HotKey> hotKeys;
  QObject* hotKeyFilter = nullptr;
  std::vector<HWND> flashed;
};

InputState& S() {
  static InputState* s = new InputState;  // process lifetime, like the handle table
  return *s;
}

// The top-level kit window of `w`.
CWnd* TopWnd(CWnd* w) {
  CWnd* top = w;
  while (top && top->GetWidget() && !top->GetWidget()->isWindow()) {
    CWnd* p = top->GetParent();
    if (!p) break;
    top = p;
  }
  return top;
}

void BeginDrag(CWnd* wnd, UINT edge) {
  CWnd* top = TopWnd(wnd);
  if (!top || !top->GetWidget() || !top->GetWidget()->isWindow()) return;
  QWidget* w = top->GetWidget();
  // A desktop with a window manager moves the window itself; elsewhere the
  // kit follows the mouse.
  if (QWindow* handle = w->windowHandle()) {
    const Qt::Edges edges[] = {{},
                               Qt::LeftEdge,
                               Qt::RightEdge,
                               Qt::TopEdge,
                               Qt::TopEdge | Qt::LeftEdge,
                               Qt::TopEdge | Qt::RightEdge,
                               Qt::BottomEdge,
                               Qt::BottomEdge | Qt::LeftEdge,
                               Qt::BottomEdge | Qt::RightEdge};
    const bool started = edge == 0 ? handle->startSystemMove() : (edge <= 8 && handle->startSystemResize(edges[edge]));
    if (started) return;
  }
  InputState& s = S();
  s.dragWnd = top->m_hWnd;
  s.dragEdge = edge;
  s.dragStart = s.lastMouse ? *s.lastMouse : QCursor::pos();
  s.dragGeometry = w->geometry();
  s.dragFramePos = w->pos();
  ::SendMessage(top->m_hWnd, WM_ENTERSIZEMOVE, 0, 0);
}

void EndDrag() {
  InputState& s = S();
  const HWND h = s.dragWnd;
  s.dragWnd = nullptr;
  if (h) ::SendMessage(h, WM_EXITSIZEMOVE, 0, 0);
}

void FollowDrag(const QPoint& global) {
  InputState& s = S();
  CWnd* top = LookupLocal(s.dragWnd);
  if (!top || !top->GetWidget()) {
    s.dragWnd = nullptr;
    return;
  }
  const QPoint d = global - s.dragStart;
  QRect g = s.dragGeometry;
  if (s.dragEdge == 0) {
    const QPoint to = s.dragFramePos + d;
    RECT r = CRect(to.x(), to.y(), to.x() + g.width(), to.y() + g.height());
    ::SendMessage(top->m_hWnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
    if (CWnd* again = LookupLocal(s.dragWnd); again && again->GetWidget()) again->GetWidget()->move(r.left, r.top);
    return;
  }
  const UINT e = s.dragEdge;
  const bool left = e == WMSZ_LEFT || e == WMSZ_TOPLEFT || e == WMSZ_BOTTOMLEFT;
  const bool right = e == WMSZ_RIGHT || e == WMSZ_TOPRIGHT || e == WMSZ_BOTTOMRIGHT;
  const bool topEdge = e == WMSZ_TOP || e == WMSZ_TOPLEFT || e == WMSZ_TOPRIGHT;
  const bool bottom = e == WMSZ_BOTTOM || e == WMSZ_BOTTOMLEFT || e == WMSZ_BOTTOMRIGHT;
  CRect r(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
  if (left) r.left += d.x();
  if (right) r.right += d.x();
  if (topEdge) r.top += d.y();
  if (bottom) r.bottom += d.y();
  // The window's limits first, then its own say on the rectangle.
  MINMAXINFO mmi{};
  mmi.ptMinTrackSize = CPoint(GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK));
  mmi.ptMaxTrackSize = CPoint(GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK));
  mmi.ptMaxSize = CPoint(GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED));
  ::SendMessage(top->m_hWnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  const LONG w = std::clamp<LONG>(r.Width(), mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
  const LONG h = std::clamp<LONG>(r.Height(), mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
  if (left) {
    r.left = r.right - w;
  } else {
    r.right = r.left + w;
  }
  if (topEdge) {
    r.top = r.bottom - h;
  } else {
    r.bottom = r.top + h;
  }
  RECT rr = r;
  ::SendMessage(top->m_hWnd, WM_SIZING, e, reinterpret_cast<LPARAM>(&rr));
  if (CWnd* again = LookupLocal(s.dragWnd); again && again->GetWidget()) {
    again->GetWidget()->setGeometry(rr.left, rr.top, std::max<LONG>(0, rr.right - rr.left),
                                    std::max<LONG>(0, rr.bottom - rr.top));
  }
}

// ---------------------------------------------------------------- caret

class CaretWidget : public QWidget {
 public:
  explicit CaretWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  bool on = true;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!on) return;
    QPainter p(this);
    InputState& s = S();
    if (!s.caretImage.isNull()) {
      p.drawImage(0, 0, s.caretImage);
    } else {
      // A solid caret inverts what lies under it; black on the usual white.
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      p.fillRect(rect(), Qt::white);
    }
  }
};

void PlaceCaret() {
  InputState& s = S();
  if (!s.caret) return;
  s.caret->setGeometry(QRect(s.caretPos, s.caretSize));
  const bool shown = s.caretHide <= 0;
  s.caret->setVisible(shown);
  if (shown) s.caret->raise();
}

// ---------------------------------------------------------------- hot keys

class HotKeyFilter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* ke = static_cast<QKeyEvent*>(e);
    const UINT vk = VirtualKey(ke->key(), (ke->modifiers() & Qt::KeypadModifier) != 0);
    if (vk == 0) return false;
    UINT mods = 0;
    if (ke->modifiers() & Qt::AltModifier) mods |= MOD_ALT;
    if (ke->modifiers() & Qt::ControlModifier) mods |= MOD_CONTROL;
    if (ke->modifiers() & Qt::ShiftModifier) mods |= MOD_SHIFT;
    if (ke->modifiers() & Qt::MetaModifier) mods |= MOD_WIN;
    for (const auto& k : S().hotKeys) {
      if (k.vk == vk && k.mods == mods) {
        ::PostMessage(k.hwnd, WM_HOTKEY, static_cast<WPARAM>(k.id), MAKELPARAM(static_cast<WORD>(mods), static_cast<WORD>(vk)));
        return true;  // the combination is the hot key's, not a key of the focused window
      }
    }
    return false;
  }
};

}  // namespace

void ForgetInputState(HWND h) {
  InputState& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (s.capture == h) s.capture = nullptr;
  }
  if (s.dragWnd == h) s.dragWnd = nullptr;
  if (s.caretOwner == h) ::DestroyCaret();
  s.hotKeys.erase(std::remove_if(s.hotKeys.begin(), s.hotKeys.end(), [h](const auto& k) { return k.hwnd == h; }),
                  s.hotKeys.end());
}

bool WndHook::InputEvent(QObject* o, QEvent* e, bool* filtered) {
  *filtered = false;
  const QEvent::Type type = e->type();
  // A disabled window (or one inside a window a modal loop holds) takes no
  // keys and no mouse; the toolkit passes them on as its disabled state has
  // it, the window never sees them.
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      if (o->isWidgetType() && !static_cast<QWidget*>(o)->isEnabled()) return true;
      break;
    default:
      break;
  }
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      // Keys go to the window under focus, also from inner widgets of a
      // control: PreTranslateMessage of it and its parents first, then
      // WM_KEYDOWN and the characters the key types as WM_CHAR. The widget
      // acts on the key only when the window left it to the default.
      CWnd* target = NearestWnd(static_cast<QWidget*>(o));
      if (!target || target != wnd || PropagatedFromChild(o, e)) return true;
      LastHandledKey() = {e, o, QPoint()};
      auto* ke = static_cast<QKeyEvent*>(e);
      const bool up = type == QEvent::KeyRelease;
      const bool alt = (ke->modifiers() & Qt::AltModifier) && !(ke->modifiers() & Qt::ControlModifier);
      const UINT vk = VirtualKey(ke->key(), (ke->modifiers() & Qt::KeypadModifier) != 0);
      NoteKey(vk, !up);
      const HWND h = target->m_hWnd;
      bool handled = false;
      if (vk) {
        MSG msg;
        msg.hwnd = h;
        msg.message = up ? (alt ? WM_SYSKEYUP : WM_KEYUP) : (alt ? WM_SYSKEYDOWN : WM_KEYDOWN);
        msg.wParam = vk;
        msg.lParam = KeyParam(ke, up, alt);
        if (PreTranslateInput(target, msg)) {
          *filtered = true;
          return true;
        }
        bool defaulted = true;
        DeliverInputMessage(target, msg.message, msg.wParam, msg.lParam, &defaulted);
        handled = !defaulted;
        if (!IsLive(h)) {
          *filtered = true;
          return true;
        }
      }
      if (up || ke->text().isEmpty()) {
        *filtered = handled;
        return true;
      }
      // The typed text, byte by byte as a narrow window reads it (a Chinese
      // character comes as its two GBK bytes).
      const CString typed = FromQ(ke->text());
      bool charHandled = false;
      for (int i = 0; i < typed.GetLength(); ++i) {
        CWnd* now = LookupLocal(h);
        if (!now) break;
        MSG msg;
        msg.hwnd = h;
        msg.message = alt ? WM_SYSCHAR : WM_CHAR;
        msg.wParam = static_cast<unsigned char>(typed.GetString()[i]);
        msg.lParam = KeyParam(ke, false, alt);
        if (PreTranslateInput(now, msg)) {
          charHandled = true;
          continue;
        }
        bool defaulted = true;
        DeliverInputMessage(now, msg.message, msg.wParam, msg.lParam, &defaulted);
        charHandled = charHandled || !defaulted;
      }
      *filtered = charHandled || !IsLive(h);
      return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
      auto* source = static_cast<QWidget*>(o);
      if (NearestWnd(source) != wnd) return true;  // an inner kit window handles its own
      // While a window inside this one holds the capture, the toolkit hands
      // the mouse to it first and passes on to its parents what it leaves:
      // the capturing window had this one already.
      if (QWidget* grabber = QWidget::mouseGrabber(); grabber && grabber != source && source->isAncestorOf(grabber)) {
        return true;
      }
      auto* me = static_cast<QMouseEvent*>(e);
      // A mouse event a widget leaves unaccepted travels on to its parent
      // widgets as a copy (same kind, time and place). On the desktop a
      // mouse message goes to one window only: the copy is dropped where a
      // window below already had the event, unless that window passes the
      // mouse on. Inside one window its widgets still see the copy, the
      // window does not hear it twice.
      MouseDelivery& last = LastMouseDelivery();
      if (last.type == type && last.time != 0 && last.time == me->timestamp() && last.global == me->globalPosition() &&
          last.by && last.by != o && source->isAncestorOf(static_cast<QWidget*>(last.by.data()))) {
        if (NearestWnd(static_cast<QWidget*>(last.by.data())) == wnd) return true;
        if (!last.passOn) {
          *filtered = true;
          return true;
        }
      }
      const QPoint global = me->globalPosition().toPoint();
      InputState& s = S();
      s.lastMouse = global;
      // A frame drag in progress takes the mouse until the button comes up.
      if (s.dragWnd) {
        if (type == QEvent::MouseMove && (me->buttons() & Qt::LeftButton)) {
          FollowDrag(global);
          *filtered = true;
          return true;
        }
        if (type == QEvent::MouseButtonRelease || !(me->buttons() & Qt::LeftButton)) {
          EndDrag();
          *filtered = true;
          return true;
        }
      }
      // The capturing window gets the mouse wherever it is.
      CWnd* target = wnd;
      HWND captured = nullptr;
      {
        std::lock_guard<std::mutex> lock(s.mu);
        captured = s.capture;
      }
      if (captured && captured != wnd->m_hWnd) {
        if (CWnd* c = LookupLocal(captured)) target = c;
      }
      // A static that does not notify is transparent to the mouse on the
      // desktop: the window under it hears the mouse too. (The static still
      // hears it itself, as controls made on it expect here.)
      last = {type, me->timestamp(), me->globalPosition(), o, !captured && PassesMouseOn(target)};
      const HWND h = target->m_hWnd;
      QWidget* tw = target->GetWidget();
      if (!tw) return true;
      const QPoint client = tw->mapFromGlobal(global) - ClientOrigin(tw);
      const bool right = me->button() == Qt::RightButton;
      const bool middle = me->button() == Qt::MiddleButton;
      // Where the mouse is in window terms: the client, or the frame the
      // window draws itself (a caption to drag, an edge to size).
      LRESULT hit = HTCLIENT;
      if (!captured) {
        hit = DeliverMessage(target, WM_NCHITTEST, 0, PointParam(global));
        if (!IsLive(h)) return true;
        if (hit == HTNOWHERE || hit == HTTRANSPARENT || hit == HTERROR) hit = HTCLIENT;
      }
      UINT message = WM_MOUSEMOVE;
      if (type == QEvent::MouseButtonPress) message = right ? WM_RBUTTONDOWN : (middle ? WM_MBUTTONDOWN : WM_LBUTTONDOWN);
      if (type == QEvent::MouseButtonRelease) message = right ? WM_RBUTTONUP : (middle ? WM_MBUTTONUP : WM_LBUTTONUP);
      if (type == QEvent::MouseButtonDblClick) message = right ? WM_RBUTTONDBLCLK : WM_LBUTTONDBLCLK;
      if (!captured && (type == QEvent::MouseMove || type == QEvent::MouseButtonPress)) {
        DeliverMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(h),
                       MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(message)));
        if (!IsLive(h)) return true;
      }
      MSG msg;
      msg.hwnd = h;
      msg.pt = CPoint(global.x(), global.y());
      SetMessagePos(global.x(), global.y());
      if (hit != HTCLIENT) {
        switch (message) {
          case WM_MOUSEMOVE:
            message = WM_NCMOUSEMOVE;
            break;
          case WM_LBUTTONDOWN:
            message = WM_NCLBUTTONDOWN;
            break;
          case WM_LBUTTONUP:
            message = WM_NCLBUTTONUP;
            break;
          case WM_LBUTTONDBLCLK:
            message = WM_NCLBUTTONDBLCLK;
            break;
          case WM_RBUTTONDOWN:
            message = WM_NCRBUTTONDOWN;
            break;
          case WM_RBUTTONUP:
            message = WM_NCRBUTTONUP;
            break;
          default:
            break;
        }
        msg.wParam = static_cast<WPARAM>(hit);
        msg.lParam = PointParam(global);
      } else {
        msg.wParam = MouseKeys(me->buttons(), me->modifiers());
        msg.lParam = PointParam(client);
      }
      msg.message = message;
      if (PreTranslateInput(target, msg)) {
        *filtered = true;
        return true;
      }
      bool defaulted = true;
      DeliverMessage(target, msg.message, msg.wParam, msg.lParam, &defaulted);
      // Moves always reach the widget too (hover effects); a handled click
      // does not.
      *filtered = !IsLive(h) || (!defaulted && type != QEvent::MouseMove) || hit != HTCLIENT || S().dragWnd;
      return true;
    }
    case QEvent::Wheel: {
      if (NearestWnd(static_cast<QWidget*>(o)) != wnd) return true;
      auto* we = static_cast<QWheelEvent*>(e);
      const QPoint global = we->globalPosition().toPoint();
      const int delta = we->angleDelta().y();
      if (delta == 0) return true;
      MSG msg;
      msg.hwnd = wnd->m_hWnd;
      msg.message = WM_MOUSEWHEEL;
      msg.wParam = MAKEWPARAM(static_cast<WORD>(MouseKeys(we->buttons(), we->modifiers())),
                              static_cast<WORD>(static_cast<int16_t>(delta)));
      msg.lParam = PointParam(global);
      msg.pt = CPoint(global.x(), global.y());
      if (PreTranslateInput(wnd, msg)) {
        *filtered = true;
        return true;
      }
      bool defaulted = true;
      DeliverMessage(wnd, msg.message, msg.wParam, msg.lParam, &defaulted);
      *filtered = !defaulted;
      return true;
    }
    case QEvent::ContextMenu: {
      // Unhandled, it travels on to the parent widgets as a key does; the
      // window's default has passed it to its parent window already.
      if (NearestWnd(static_cast<QWidget*>(o)) != wnd || PropagatedFromChild(o, e)) return true;
      auto* ce = static_cast<QContextMenuEvent*>(e);
      LastHandledKey() = {e, o, ce->globalPos()};
      // From the keyboard the point is (-1, -1), as the window expects.
      const LPARAM pt = ce->reason() == QContextMenuEvent::Keyboard ? MAKELPARAM(0xFFFF, 0xFFFF)
                                                                     : PointParam(ce->globalPos());
      bool defaulted = true;
      DeliverMessage(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd->m_hWnd), pt, &defaulted);
      *filtered = !defaulted;
      return true;
    }
    case QEvent::Leave:
      if (o != widget) return true;
      if (trackLeave) {
        trackLeave = false;
        DeliverMessage(wnd, WM_MOUSELEAVE, 0, 0);
      }
      return true;
    case QEvent::Close:
      if (o != widget) return false;
      // The frame's close box: the window decides; the default closes it.
      e->ignore();
      DeliverMessage(wnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      *filtered = true;
      return true;
    case QEvent::WindowStateChange: {
      if (o != widget) return false;
      auto* se = static_cast<QWindowStateChangeEvent*>(e);
      const Qt::WindowStates old = se->oldState();
      const Qt::WindowStates now = widget->windowState();
      if (e->spontaneous() && widget->isWindow() && old != now) {
        // The frame's buttons ask; only the default handling of the command
        // acts, so the window is put back until then.
        UINT command = SC_RESTORE;
        if ((now & Qt::WindowMinimized) && !(old & Qt::WindowMinimized)) {
          command = SC_MINIMIZE;
        } else if ((now & Qt::WindowMaximized) && !(old & Qt::WindowMaximized)) {
          command = SC_MAXIMIZE;
        }
        const HWND h = wnd->m_hWnd;
        QPointer<QWidget> keep = widget;
        QTimer::singleShot(0, widget, [h, keep, old, command] {
          if (!keep || !IsLive(h)) return;
          keep->setWindowState(old);
          if (CWnd* w = LookupLocal(h)) DeliverMessage(w, WM_SYSCOMMAND, command, 0);
        });
        *filtered = true;
        return true;
      }
      if (widget->isMinimized()) {
        DeliverMessage(wnd, WM_SIZE, SIZE_MINIMIZED, 0);
      } else if (old & Qt::WindowMinimized) {
        // Back from the task bar the window keeps its size, so the toolkit
        // tells of no resize; the window heard 0 x 0 when it went and must
        // hear its size again, as windows do when they are restored.
        CRect client;
        wnd->GetClientRect(&client);
        DeliverMessage(wnd, WM_SIZE, widget->isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED,
                       MAKELPARAM(static_cast<WORD>(client.Width()), static_cast<WORD>(client.Height())));
      }
      return true;
    }
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate: {
      if (o != widget || !widget->isWindow()) return false;
      const bool active = type == QEvent::WindowActivate;
      const HWND h = wnd->m_hWnd;
      DeliverMessage(wnd, WM_NCACTIVATE, active, 0);
      if (CWnd* w = LookupLocal(h)) DeliverMessage(w, WM_ACTIVATE, MAKEWPARAM(active ? WA_ACTIVE : WA_INACTIVE, 0), 0);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace plat::ui::detail

using namespace plat::ui::detail;

// ---------------------------------------------------------------- CWnd

LRESULT CWnd::DispatchInput(UINT message, WPARAM wParam, LPARAM lParam) {
  const CPoint pt = ParamPoint(lParam);
  const UINT key = static_cast<UINT>(wParam);
  const UINT rep = LOWORD(static_cast<DWORD_PTR>(lParam));
  const UINT flags = HIWORD(static_cast<DWORD_PTR>(lParam));
  switch (message) {
    case WM_KEYDOWN:
      OnKeyDown(key, rep, flags);
      return 0;
    case WM_KEYUP:
      OnKeyUp(key, rep, flags);
      return 0;
    case WM_CHAR:
      OnChar(key, rep, flags);
      return 0;
    case WM_SYSKEYDOWN:
      OnSysKeyDown(key, rep, flags);
      return 0;
    case WM_RBUTTONDBLCLK:
      OnRButtonDblClk(key, pt);
      return 0;
    case WM_MOUSEWHEEL:
      return OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), pt);
    case WM_CONTEXTMENU:
      OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), pt);
      return 0;
    case WM_SETCURSOR:
      return OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(static_cast<DWORD_PTR>(lParam)),
                         HIWORD(static_cast<DWORD_PTR>(lParam)));
    case WM_NCHITTEST:
      return OnNcHitTest(pt);
    case WM_NCLBUTTONDOWN:
      OnNcLButtonDown(key, pt);
      return 0;
    case WM_NCLBUTTONDBLCLK:
      OnNcLButtonDblClk(key, pt);
      return 0;
    case WM_SYSCOMMAND:
      OnSysCommand(key, lParam);
      return 0;
    case WM_NCACTIVATE:
      return OnNcActivate(static_cast<BOOL>(wParam));
    case WM_ACTIVATE:
      OnActivate(LOWORD(wParam), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), HIWORD(wParam));
      return 0;
    case WM_GETMINMAXINFO:
      OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
      return 0;
    case WM_SIZING:
      OnSizing(key, reinterpret_cast<LPRECT>(lParam));
      return TRUE;
    case WM_MOVE:
      OnMove(pt.x, pt.y);
      return 0;
    case WM_SETFOCUS:
      OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)));
      return 0;
    case WM_KILLFOCUS:
      OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)));
      return 0;
    case WM_CAPTURECHANGED:
      OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)));
      return 0;
    case WM_HOTKEY:
      OnHotKey(key, LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam)));
      return 0;
    case WM_INITMENUPOPUP:
      OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(static_cast<DWORD_PTR>(lParam)),
                      HIWORD(static_cast<DWORD_PTR>(lParam)));
      return 0;
    case WM_MENUSELECT:
      OnMenuSelect(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
      return 0;
    default:
      return DefWindowProc(message, wParam, lParam);
  }
}

bool CWnd::DefaultInput(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  const bool child = m_widget && !m_widget->isWindow();
  switch (message) {
    case WM_NCHITTEST:
      *result = HTCLIENT;
      if (HasOwnFrame(m_widget)) {
        CRect window;
        GetWindowRect(&window);
        *result = plat::ui::DefaultNcHitTest(m_dwStyle, window, ParamPoint(lParam));
      }
      return true;
    case WM_NCCALCSIZE:
      // The band of the style; a window that draws its own frame may answer otherwise.
      if (lParam) {
        RECT* rc = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
        plat::ui::DefaultNcCalcSize(m_dwStyle, rc);
      }
      return true;
    case WM_NCPAINT:
      return true;
    case WM_NCACTIVATE:
      *result = TRUE;
      return true;
    case WM_SIZING:
      *result = TRUE;
      return true;
    case WM_SETCURSOR:
    case WM_MOUSEWHEEL:
      // The parent may take it first; unanswered, nothing happens.
      if (child) {
        if (CWnd* p = GetParent()) *result = p->SendMessage(message, wParam, lParam);
      }
      return true;
    case WM_CONTEXTMENU:
      if (child) {
        if (CWnd* p = GetParent()) p->SendMessage(message, wParam, lParam);
      }
      return true;
    case WM_NCLBUTTONDOWN: {
      const UINT hit = static_cast<UINT>(wParam);
      if (hit == HTCAPTION) {
        BeginDrag(this, 0);
      } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
        static const UINT kEdge[] = {WMSZ_LEFT, WMSZ_RIGHT, WMSZ_TOP, WMSZ_TOPLEFT, WMSZ_TOPRIGHT, WMSZ_BOTTOM,
                                     WMSZ_BOTTOMLEFT, WMSZ_BOTTOMRIGHT};
        BeginDrag(this, kEdge[hit - HTLEFT]);
      }
      return true;
    }
    case WM_NCLBUTTONDBLCLK:
      if (static_cast<UINT>(wParam) == HTCAPTION && (m_dwStyle & WS_MAXIMIZEBOX) && m_widget) {
        SendMessage(WM_SYSCOMMAND, m_widget->isMaximized() ? SC_RESTORE : SC_MAXIMIZE, lParam);
      }
      return true;
    case WM_SYSCOMMAND: {
      if (!m_widget) return true;
      const UINT cmd = static_cast<UINT>(wParam) & 0xFFF0;
      switch (cmd) {
        case SC_CLOSE:
          SendMessage(WM_CLOSE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(SW_SHOWMAXIMIZED);
          break;
        case SC_MINIMIZE:
          ShowWindow(SW_MINIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(SW_RESTORE);
          break;
        case SC_MOVE:
          BeginDrag(this, 0);
          break;
        case SC_SIZE:
          if ((wParam & 0xF) >= WMSZ_LEFT && (wParam & 0xF) <= WMSZ_BOTTOMRIGHT) BeginDrag(this, wParam & 0xF);
          break;
        default:
          break;
      }
      return true;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_GETMINMAXINFO:
    case WM_MOVE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ACTIVATE:
    case WM_CAPTURECHANGED:
    case WM_HOTKEY:
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT:
    case WM_MEASUREITEM:
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_ENTERSIZEMOVE:
    case WM_EXITSIZEMOVE:
    case WM_MOVING:
      return true;
    default:
      return false;
  }
}

void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
BOOL CWnd::OnNcActivate(BOOL) { return static_cast<BOOL>(Default()); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnSizing(UINT, LPRECT) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnHotKey(UINT, UINT, UINT) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnMenuSelect(UINT, UINT, HMENU) { Default(); }

CWnd* CWnd::SetCapture() { return CWnd::FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetCapture() { return CWnd::FromHandle(::GetCapture()); }
BOOL CWnd::FlashWindow(BOOL bInvert) { return ::FlashWindow(m_hWnd, bInvert); }
void CWnd::CreateSolidCaret(int nWidth, int nHeight) { ::CreateCaret(m_hWnd, nullptr, nWidth, nHeight); }
void CWnd::CreateCaret(CBitmap* pBitmap) {
  ::CreateCaret(m_hWnd, pBitmap ? static_cast<HBITMAP>(pBitmap->GetSafeHandle()) : nullptr, 0, 0);
}
void CWnd::ShowCaret() { ::ShowCaret(m_hWnd); }
void CWnd::HideCaret() { ::HideCaret(m_hWnd); }
void CWnd::SetCaretPos(POINT point) { ::SetCaretPos(point.x, point.y); }
CPoint CWnd::GetCaretPos() {
  POINT p{0, 0};
  ::GetCaretPos(&p);
  return CPoint(p.x, p.y);
}
CWnd* CWnd::GetActiveWindow() { return CWnd::FromHandle(::GetActiveWindow()); }

// ---------------------------------------------------------------- free functions

SHORT GetKeyState(int nVirtKey) {
  if (nVirtKey <= 0 || nVirtKey > 255) return 0;
  // Keys as the kit's windows saw them go down and up (Qt's modifier state
  // still holds a modifier during its own release); buttons from Qt.
  const uint8_t k = KeyStates()[static_cast<size_t>(nVirtKey)].load();
  bool down = (k & 0x80) != 0;
  if (QGuiApplication::instance() && IsUiThread()) {
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    if (nVirtKey == VK_LBUTTON) down = (buttons & Qt::LeftButton) != 0;
    if (nVirtKey == VK_RBUTTON) down = (buttons & Qt::RightButton) != 0;
    if (nVirtKey == VK_MBUTTON) down = (buttons & Qt::MiddleButton) != 0;
  }
  return static_cast<SHORT>((down ? 0x8000 : 0) | (k & 0x01));
}

SHORT GetAsyncKeyState(int vKey) {
  if (vKey <= 0 || vKey > 255) return 0;
  bool down = (KeyStates()[static_cast<size_t>(vKey)].load() & 0x80) != 0;
  if (QGuiApplication::instance() && IsUiThread()) {
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    if (vKey == VK_SHIFT) down = (mods & Qt::ShiftModifier) != 0;
    if (vKey == VK_CONTROL) down = (mods & Qt::ControlModifier) != 0;
    if (vKey == VK_MENU) down = (mods & Qt::AltModifier) != 0;
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    if (vKey == VK_LBUTTON) down = (buttons & Qt::LeftButton) != 0;
    if (vKey == VK_RBUTTON) down = (buttons & Qt::RightButton) != 0;
  }
  return static_cast<SHORT>(down ? 0x8000 : 0);
}

HWND SetCapture(HWND hWnd) {
  CWnd* w = CWnd::FromHandle(hWnd);
  InputState& s = S();
  HWND old = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    old = s.capture;
    if (w) s.capture = hWnd;
  }
  if (!w) return old;
  if (old != hWnd) {
    if (CWnd* o = CWnd::FromHandle(old)) {
      if (o->GetWidget()) o->GetWidget()->releaseMouse();
      o->SendMessage(WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    }
  }
  if (CWnd* again = CWnd::FromHandle(hWnd); again && again->GetWidget() && again->GetWidget()->isVisible()) {
    again->GetWidget()->grabMouse();
  }
  return old;
}

BOOL ReleaseCapture() {
  InputState& s = S();
  HWND old = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    old = s.capture;
    s.capture = nullptr;
  }
  if (CWnd* o = CWnd::FromHandle(old)) {
    if (o->GetWidget()) o->GetWidget()->releaseMouse();
    o->SendMessage(WM_CAPTURECHANGED, 0, 0);
  }
  return TRUE;
}

HWND GetCapture() {
  InputState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.capture;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT t) {
  if (!t) return FALSE;
  CWnd* w = CWnd::FromHandle(t->hwndTrack);
  if (!w || !w->GetWidget()) return FALSE;
  // The hook is one of the widget's direct children; the others are plain
  // widgets, so each is asked what it is (the hook class has no meta-object
  // of its own for findChild to tell it by).
  WndHook* hook = nullptr;
  for (QObject* child : w->GetWidget()->children()) {
    auto* candidate = dynamic_cast<WndHook*>(child);
    if (candidate && candidate->wnd == w) hook = candidate;
  }
  if (!hook) return FALSE;
  if (t->dwFlags & TME_CANCEL) {
    if (t->dwFlags & TME_LEAVE) hook->trackLeave = false;
    return TRUE;
  }
  if (t->dwFlags & TME_LEAVE) hook->trackLeave = true;
  return TRUE;
}

BOOL CreateCaret(HWND hWnd, HBITMAP hBitmap, int nWidth, int nHeight) {
  CWnd* w = CWnd::FromHandle(hWnd);
  if (!w || !w->GetWidget()) return FALSE;
  DestroyCaret();
  InputState& s = S();
  s.caretOwner = hWnd;
  s.caretImage = hBitmap ? hBitmap->image : QImage();
  s.caretSize = hBitmap ? hBitmap->image.size() : QSize(std::max(1, nWidth), std::max(1, nHeight));
  s.caretHide = 1;
  auto* c = new CaretWidget(w->GetWidget());
  s.caret = c;
  s.blink = new QTimer(c);
  QObject::connect(s.blink, &QTimer::timeout, c, [c] {
    c->on = !c->on;
    c->update();
  });
  s.blink->start(static_cast<int>(GetCaretBlinkTime()));
  PlaceCaret();
  return TRUE;
}

BOOL DestroyCaret() {
  InputState& s = S();
  if (!s.caretOwner) return FALSE;
  delete s.caret.data();  // the blink timer goes with it
  s.caret = nullptr;
  s.blink = nullptr;
  s.caretOwner = nullptr;
  s.caretImage = QImage();
  return TRUE;
}

BOOL ShowCaret(HWND hWnd) {
  InputState& s = S();
  if (!s.caretOwner || (hWnd && hWnd != s.caretOwner)) return FALSE;
  if (s.caretHide > 0) --s.caretHide;
  PlaceCaret();
  return TRUE;
}

BOOL HideCaret(HWND hWnd) {
  InputState& s = S();
  if (!s.caretOwner || (hWnd && hWnd != s.caretOwner)) return FALSE;
  ++s.caretHide;
  PlaceCaret();
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  InputState& s = S();
  if (!s.caretOwner) return FALSE;
  s.caretPos = QPoint(x, y);
  PlaceCaret();
  return TRUE;
}

BOOL GetCaretPos(LPPOINT p) {
  if (!p) return FALSE;
  InputState& s = S();
  p->x = s.caretPos.x();
  p->y = s.caretPos.y();
  return s.caretOwner != nullptr;
}

UINT GetCaretBlinkTime() { return 530; }

BOOL RegisterHotKey(HWND hWnd, int id, UINT fsModifiers, UINT vk) {
  if (!CWnd::FromHandle(hWnd) || vk == 0) return FALSE;
  InputState& s = S();
  const UINT mods = fsModifiers & (MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN);
  for (auto& k : s.hotKeys) {
    if (k.hwnd == hWnd && k.id == id) {
      k.mods = mods;
      k.vk = vk;
      return TRUE;
    }
    if (k.mods == mods && k.vk == vk) return FALSE;  // taken
  }
  s.hotKeys.push_back({hWnd, id, mods, vk});
  if (!s.hotKeyFilter && QCoreApplication::instance()) {
    s.hotKeyFilter = new HotKeyFilter;  // kept for the life of the process
    QCoreApplication::instance()->installEventFilter(s.hotKeyFilter);
  }
  return TRUE;
}

BOOL UnregisterHotKey(HWND hWnd, int id) {
  InputState& s = S();
  const auto before = s.hotKeys.size();
  s.hotKeys.erase(std::remove_if(s.hotKeys.begin(), s.hotKeys.end(),
                                 [&](const auto& k) { return k.hwnd == hWnd && k.id == id; }),
                  s.hotKeys.end());
  return s.hotKeys.size() != before;
}

BOOL FlashWindow(HWND hWnd, BOOL) {
  CWnd* w = CWnd::FromHandle(hWnd);
  if (!w || !w->GetWidget()) return FALSE;
  QWidget* top = w->GetWidget()->window();
  const BOOL wasActive = top->isActiveWindow();
  S().flashed.push_back(hWnd);
  QApplication::alert(top);
  return wasActive;
}

HWND GetActiveWindow() {
  CWnd* w = NearestWnd(QApplication::activeWindow());
  return w ? w->m_hWnd : nullptr;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

namespace {
std::atomic<DWORD> gMessagePos{0};
}  // namespace

void SetMessagePos(int x, int y) {
  gMessagePos = static_cast<DWORD>(static_cast<WORD>(x)) | (static_cast<DWORD>(static_cast<WORD>(y)) << 16);
}

DWORD GetMessagePos() { return gMessagePos; }

BOOL GetCursorPos(LPPOINT p) {
  if (!p) return FALSE;
  const QPoint q = QCursor::pos();
  p->x = q.x();
  p->y = q.y();
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  QCursor::setPos(x, y);
  return TRUE;
}

namespace plat::ui {
bool CaretShownForTests() {
  auto& s = detail::S();
  return s.caret && s.caret->isVisible();
}
std::vector<HWND> FlashedWindowsForTests() { return detail::S().flashed; }
}  // namespace plat::ui
