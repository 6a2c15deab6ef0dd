/*
 * Runs an owner-drawn button from message to pixels. Handlers registered in the constructor turn
 * mouse, focus and style messages into state flags and ask for a repaint; DrawItem then reads the
 * flags and paints background, border, picture and caption in that order, the picture step
 * narrowing the rectangle left to the caption. A finished press calls Click, and the reflected
 * BN_CLICKED ends in OnClicked, which toggles the check state, opens the menu or opens the link.
 * Icons and bitmaps share one release path, so setting one kind drops the other. CQVButtonST
 * reuses this with other flags and its own click and caption steps.
 */
#include "client/chatui/controls/ButtonST.h"

#include <QImage>

#include "client/chatui/controls/ButtonIcons.h"
#include "platform/media/PlaySound.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/Input.h"
#include "platform/ui/ParentPixels.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Shell.h"
#include "platform/ui/SystemMetrics.h"

namespace {

void ResetColours(COLORREF* colours) {
  for (int i = 0; i < CButtonST::kColorCount; ++i) {
    colours[i] = GetSysColor(i % 2 == 0 ? COLOR_BTNFACE : COLOR_BTNTEXT);
  }
}

}  // namespace

CButtonST::CButtonST() {
  ResetColours(m_crColors);
  OnMessage(WM_MOUSEMOVE, [this](WPARAM w, LPARAM l) -> LRESULT {
    // The halves are cast to short because a captured mouse can be left of or above the button: a
    // low word of 0xFFFB is x = -5, not 65531.
    const CPoint point(static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)));
    if ((w & MK_LBUTTON) && !m_bMouseOnButton) return Default();
    if (!m_bIsFlat) return Default();
    CRect client;
    GetClientRect(&client);
    const bool over = client.PtInRect(point) && (m_bAlwaysTrack || ::GetActiveWindow() != nullptr);
    if (over && !m_bMouseOnButton) {
      m_bMouseOnButton = true;
      Invalidate();
      if (!m_hoverSound.empty()) PlaySound(m_hoverSound.c_str(), nullptr, SND_ASYNC | SND_NODEFAULT | SND_FILENAME);
      TRACKMOUSEEVENT track;
      // Outside the button no move arrives without capture, so WM_MOUSELEAVE has to end the hover.
      // One leave uses the request up, and the next entry makes a new one.
      track.dwFlags = TME_LEAVE;
      track.hwndTrack = GetSafeHwnd();
      TrackMouseEvent(&track);
    } else if (!over && m_bMouseOnButton) {
      LeaveHover();
    }
    return Default();
  });
  auto leave = [this](WPARAM, LPARAM) -> LRESULT {
    LeaveHover();
    return Default();
  };
  OnMessage(WM_MOUSELEAVE, leave);
  OnMessage(WM_KILLFOCUS, leave);
  OnMessage(WM_CANCELMODE, leave);
  OnMessage(WM_ACTIVATE, [this](WPARAM w, LPARAM) -> LRESULT {
    if (LOWORD(w) == WA_INACTIVE) LeaveHover();
    return Default();
  });
  OnMessage(WM_ENABLE, [this](WPARAM w, LPARAM) -> LRESULT {
    if (!w) {
      if (CWnd* parent = GetParent()) {
        CWnd* next = parent->GetNextDlgTabItem(this);
        (next ? next : parent)->SetFocus();
      }
      LeaveHover();
    }
    return Default();
  });
  OnMessage(WM_SETCURSOR, [this](WPARAM, LPARAM) -> LRESULT {
    if (!m_hCursor) return Default();
    ::SetCursor(m_hCursor);
    return TRUE;
  });
  OnMessage(WM_GETDLGCODE, [this](WPARAM, LPARAM) -> LRESULT {
    return Default() | (m_bIsDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
  });
  OnMessage(BM_SETSTYLE, [this](WPARAM w, LPARAM l) -> LRESULT {
    // The default-button state lives in m_bIsDefault, since the type bits must go on saying
    // BS_OWNERDRAW. BS_DEFPUSHBUTTON (1) sets the flag and is passed on as 1 | 0x0B = 0x0B;
    // otherwise the button would lose its own drawing.
    const UINT type = static_cast<UINT>(w) & BS_TYPEMASK;
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) m_bIsDefault = type == BS_DEFPUSHBUTTON;
    return CButton::DefWindowProc(BM_SETSTYLE, (w & ~static_cast<WPARAM>(0x14)) | BS_OWNERDRAW, l);
  });
  OnMessage(BM_SETCHECK, [this](WPARAM w, LPARAM) -> LRESULT {
    if (m_bIsCheckBox) {
      m_nCheck = w == 1 || w == 2;
      Invalidate();
    }
    return 0;
  });
  OnMessage(BM_GETCHECK, [this](WPARAM, LPARAM) -> LRESULT { return m_nCheck ? 1 : 0; });
  OnMessage(OCM_CTLCOLORBTN, [](WPARAM, LPARAM) -> LRESULT {
    return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
  });
  OnMessage(WM_SYSCOLORCHANGE, [this](WPARAM, LPARAM) -> LRESULT {
    m_bBkCached = false;
    ResetColours(m_crColors);
    Invalidate();
    return Default();
  });
  // The button's own mouse handling, so that clicks are the same whether they
  // come from the desktop or are posted; a double click is a second press.
  auto press = [this](WPARAM, LPARAM) -> LRESULT {
    if (!IsWindowEnabled()) return 0;
    m_bLButtonDown = true;
    // Capture brings the button-up here even when the mouse is let go outside, so that
    // m_bLButtonDown is cleared.
    SetCapture();
    Invalidate();
    return 0;
  };
  OnMessage(WM_LBUTTONDOWN, press);
  OnMessage(WM_LBUTTONDBLCLK, press);
  OnMessage(WM_LBUTTONUP, [this](WPARAM, LPARAM l) -> LRESULT {
    if (!m_bLButtonDown) return 0;
    m_bLButtonDown = false;
    ReleaseCapture();
    Invalidate();
    CRect client;
    GetClientRect(&client);
    // Letting go outside cancels the click. Click comes last because what it sets off may destroy
    // the button, and this handler reads no member after it.
    if (client.PtInRect(CPoint(static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))))) Click();
    return 0;
  });
  OnReflect(BN_CLICKED, [this]() -> BOOL {
    OnClicked();
    return FALSE;  // the parent hears of the click too
  });
}

CButtonST::~CButtonST() {
  // The cached bitmap is selected out first, because it cannot be deleted while a device context
  // still holds it.
  if (m_pbmpOldBk) m_dcBk.SelectObject(m_pbmpOldBk);
  FreeImages();
  if (m_hCursor) DestroyCursor(m_hCursor);
  if (m_hMenu) DestroyMenu(m_hMenu);
  if (m_ToolTip.GetSafeHwnd()) m_ToolTip.DestroyWindow();
}

void CButtonST::PreSubclassWindow() {
  // The style is read before ModifyStyle, which overwrites the type bits with BS_OWNERDRAW;
  // afterwards a default or check-box button could no longer be told from a plain one.
  const DWORD style = GetStyle();
  m_nTypeStyle = style & 0x1F;
  // Bit 1 of the type means a check box; BS_OWNERDRAW has it too.
  if (style & BS_CHECKBOX) m_bIsCheckBox = true;
  if ((m_nTypeStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON) m_bIsDefault = true;
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
  CButton::PreSubclassWindow();
}

BOOL CButtonST::PreTranslateMessage(MSG* msg) {
  InitToolTip();
  m_ToolTip.RelayEvent(msg);
  // A double click is two clicks.
  if (msg->message == WM_LBUTTONDBLCLK) msg->message = WM_LBUTTONDOWN;
  return CButton::PreTranslateMessage(msg);
}

void CButtonST::LeaveHover() {
  if (m_bIsFlat && m_bMouseOnButton) {
    m_bMouseOnButton = false;
    Invalidate();
  }
}

void CButtonST::FreeImages() {
  // Icons are destroyed only when owned, and once when both handles are the same. Bitmaps are the
  // split copies made by SetBitmaps and go regardless. Clearing the handles and sizes lets this
  // run twice in a row without freeing anything again.
  if (m_bOwnsIcons) {
    if (m_iconIn) DestroyIcon(m_iconIn);
    if (m_iconOut && m_iconOut != m_iconIn) DestroyIcon(m_iconOut);
  }
  m_iconIn = m_iconOut = nullptr;
  m_iconW = m_iconH = 0;
  for (BitmapSlot* slot : {&m_bmpIn, &m_bmpOut}) {
    if (slot->bitmap) ::DeleteObject(slot->bitmap);
    if (slot->mask) ::DeleteObject(slot->mask);
    *slot = BitmapSlot{};
  }
  m_bmpW = m_bmpH = 0;
}

DWORD CButtonST::SetIconsFromResources(UINT inId, INT_PTR outOrMode) {
  HINSTANCE module = AfxGetResourceHandle();
  HICON in = inId ? static_cast<HICON>(LoadImage(module, MAKEINTRESOURCE(inId), IMAGE_ICON, 0, 0, 0)) : nullptr;
  INT_PTR out = outOrMode;
  // A positive value is a resource id and is swapped for the loaded icon; zero and the negative
  // modes pass through. If that load fails, out is 0, which SetIcons takes as no idle icon.
  if (outOrMode > 0) {
    out = reinterpret_cast<INT_PTR>(LoadImage(module, MAKEINTRESOURCE(outOrMode), IMAGE_ICON, 0, 0, 0));
  }
  if (inId && !in) {
    if (outOrMode > 0 && out) DestroyIcon(reinterpret_cast<HICON>(out));
    FreeImages();
    Invalidate();
    return 1;
  }
  return SetIcons(in, out);
}

namespace {

// The picture with its key-coloured pixels made black (so it can be ORed onto
// a ground cut out by the mask) and the mask, white where transparent.
bool SplitBitmap(HBITMAP source, COLORREF key, HBITMAP* picture, HBITMAP* mask) {
  if (!source || source->image.isNull()) return false;
  QImage image = source->image.convertToFormat(QImage::Format_RGB32);
  QImage cut(image.size(), QImage::Format_RGB32);
  // COLORREF and QRgb order the bytes differently: RGB(255, 0, 0) is 0x0000FF in the one and
  // 0xFF0000 in the other, so the key is rebuilt before comparing.
  const QRgb keyRgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    auto* m = reinterpret_cast<QRgb*>(cut.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const bool clear = (row[x] & 0xFFFFFFu) == (keyRgb & 0xFFFFFFu);
      m[x] = clear ? 0xFFFFFFFFu : 0xFF000000u;
      if (clear) row[x] = 0xFF000000u;
    }
  }
  *picture = plat::ui::BitmapFromImage(image);
  *mask = plat::ui::BitmapFromImage(cut);
  return true;
}

}  // namespace

DWORD CButtonST::SetBitmaps(HBITMAP in, COLORREF transparentIn, HBITMAP out, COLORREF transparentOut) {
  FreeImages();
  if (!in) {
    if (out) ::DeleteObject(out);
    Invalidate();
    return 0;
  }
  // The chain stops at the first failure, which can leave the first pair already made; FreeImages
  // below then removes it.
  const bool ok = SplitBitmap(in, transparentIn, &m_bmpIn.bitmap, &m_bmpIn.mask) &&
                  (!out || SplitBitmap(out, transparentOut, &m_bmpOut.bitmap, &m_bmpOut.mask));
  if (ok) {
    m_bmpW = in->image.width();
    m_bmpH = in->image.height();
  }
  // The given bitmaps are the button's: their split copies replace them.
  ::DeleteObject(in);
  if (out) ::DeleteObject(out);
  if (!ok) FreeImages();
  Invalidate();
  return ok ? 0 : 1;
}

void CButtonST::InitToolTip() {
  if (m_ToolTip.GetSafeHwnd()) return;
  m_ToolTip.Create(this, m_dwToolStyle);
  m_ToolTip.Activate(FALSE);
  m_ToolTip.SetMaxTipWidth(400);
}

void CButtonST::SetTooltipText(const CString& text, bool activate) {
  if (text.IsEmpty()) return;
  InitToolTip();
  if (m_ToolTip.GetToolCount() == 0) {
    CRect r;
    GetClientRect(&r);
    m_ToolTip.AddTool(this, text, &r, 1);
  } else {
    m_ToolTip.UpdateTipText(text, this, 1);
  }
  m_ToolTip.Activate(activate);
}

void CButtonST::ActivateTooltip(bool activate) {
  if (m_ToolTip.GetToolCount() == 0) return;
  m_ToolTip.Activate(activate);
}

bool CButtonST::SetBtnCursor(UINT cursorId, bool repaint) {
  // The old cursor goes before the new one is loaded. After a failed load the handle stays null,
  // WM_SETCURSOR falls back to its default handling, and the result is false.
  if (m_hCursor) DestroyCursor(m_hCursor);
  m_hCursor = nullptr;
  if (cursorId) {
    m_hCursor = static_cast<HCURSOR>(LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(cursorId), IMAGE_CURSOR, 0, 0, 0));
  }
  if (repaint) Invalidate();
  return cursorId == 0 || m_hCursor != nullptr;
}

void CButtonST::SetMenuCallback(HWND wnd, UINT message, LPARAM lParam) {
  m_callbackWnd = wnd;
  m_callbackMessage = message;
  m_callbackLParam = lParam;
}

// The second argument is tried as a mode first: -2 and -3 derive an icon, 0 leaves none, and other
// values are cast to HICON. A null first icon clears the button's images and counts as success.
DWORD CButtonST::SetIcons(HICON in, INT_PTR outOrMode) {
  FreeImages();
  if (!in) {
    Invalidate();
    return 0;
  }
  const QImage image = plat::ui::QImageOf(in);
  if (image.isNull()) {
    Invalidate();
    return 1;
  }
  m_iconIn = in;
  m_iconW = image.width();
  m_iconH = image.height();
  HICON out = nullptr;
  if (outOrMode == kGreyOut) {
    out = chatcontrols::MakeGreyIcon(in);
  } else if (outOrMode == kDarkOut) {
    out = chatcontrols::MakeDarkIcon(in);
  } else if (outOrMode != 0) {
    out = reinterpret_cast<HICON>(outOrMode);
    if (plat::ui::QImageOf(out).isNull()) {
      FreeImages();
      Invalidate();
      return 1;
    }
  }
  m_iconOut = out;
  Invalidate();
  return 0;
}

void CButtonST::SetDrawValue(bool drawBorder, bool repaint) {
  m_bDrawBorder = drawBorder;
  if (repaint) Invalidate();
}

// Turns the transparent look on and drops the copy of the parent's pixels, so the next paint takes
// a fresh one. Callers use it again after changing what lies under the button.
void CButtonST::FreeBackground(bool repaint) {
  m_bDrawTransparent = true;
  m_bBkCached = false;
  if (repaint) Invalidate();
}

void CButtonST::SetFlat(bool flat, bool repaint) {
  m_bIsFlat = flat;
  if (repaint) Invalidate();
}

void CButtonST::SetAlign(int align, bool repaint) {
  m_byAlign = align;
  if (repaint) Invalidate();
}

// Takes the menu over: it is destroyed when another is set or the button goes, so the caller must
// not destroy it. A null menu removes the current one and returns false.
bool CButtonST::SetMenu(HMENU menu, HWND owner) {
  if (m_hMenu) DestroyMenu(m_hMenu);
  m_hMenu = menu;
  m_hParentWndMenu = owner;
  return menu != nullptr;
}

void CButtonST::SetSound(const std::string& name, bool hover) { (hover ? m_hoverSound : m_clickSound) = name; }

void CButtonST::SetColor(int index, COLORREF colour, bool repaint) {
  if (index < 0 || index >= kColorCount) return;
  m_crColors[index] = colour;
  if (repaint) Invalidate();
}

void CButtonST::OnClicked() {
  SetFocus();
  if (!m_clickSound.empty()) PlaySound(m_clickSound.c_str(), nullptr, SND_ASYNC | SND_NODEFAULT | SND_FILENAME);
  // The first mode that applies wins: a check box opens no menu, and a button with a menu ignores
  // its link.
  if (m_bIsCheckBox) {
    m_nCheck = !m_nCheck;
    Invalidate();
    return;
  }
  if (m_hMenu) {
    ShowMenu();
    return;
  }
  if (!m_link.empty()) ShellExecute(nullptr, "open", m_link.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

void CButtonST::ShowMenu() {
  // While this flag is set DrawItem shows the button pressed, so it is set before the menu's own
  // message loop starts and cleared after it.
  m_bMenuDisplayed = true;
  Invalidate();
  CMenu* sub = CMenu::FromHandle(m_hMenu) ? CMenu::FromHandle(m_hMenu)->GetSubMenu(0) : nullptr;
  UINT chosen = 0;
  if (sub) {
    if (m_callbackWnd) {
      ::SendMessage(m_callbackWnd, m_callbackMessage, reinterpret_cast<WPARAM>(sub->GetSafeHmenu()), m_callbackLParam);
    }
    CRect r;
    GetWindowRect(&r);
    // The handle and the flags are copied because the members are gone if the button is destroyed
    // while the menu is open.
    const HWND self = m_hWnd;
    const UINT flags = m_menuFlags;
    chosen = static_cast<UINT>(
        ::TrackPopupMenu(sub->GetSafeHmenu(), flags, r.left, r.bottom, 0, m_hParentWndMenu, nullptr));
    // The button goes with its window when that is destroyed while the menu runs.
    if (!::IsWindow(self)) return;
    // Without TPM_RETURNCMD the result is just success or failure, and a 1 for success would be
    // posted below as command 1.
    if (!(flags & TPM_RETURNCMD)) chosen = 0;  // the menu sent it itself
  }
  m_bMenuDisplayed = false;
  Invalidate();
  // Posted rather than sent, so the owner acts on the command after this method has returned. Zero
  // means there is no choice to report.
  if (chosen && m_hParentWndMenu) ::PostMessage(m_hParentWndMenu, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
}

// ------------------------------------------------------------------ drawing

void CButtonST::DrawItem(LPDRAWITEMSTRUCT dis) {
  CDC* dc = CDC::FromHandle(dis->hDC);
  // The press handler does not pass its message on, so ODS_SELECTED alone could miss a mouse
  // press.
  const bool selected = (dis->itemState & ODS_SELECTED) || m_bLButtonDown;
  m_bIsPressed = selected || (m_hMenu && m_bMenuDisplayed);
  if (m_bIsCheckBox) m_bIsPressed = selected || m_nCheck;
  m_bIsFocused = (dis->itemState & ODS_FOCUS) != 0;
  m_bIsDisabled = (dis->itemState & ODS_DISABLED) != 0;

  CRect item = dis->rcItem;
  dc->SetBkMode(TRANSPARENT);
  if (m_bDrawTransparent) {
    CopyParentBackground(dc);
  } else {
    DrawBackground(dc, &item);
  }
  DrawBorder(dc, &item);

  CString caption;
  GetWindowText(caption);
  CRect captionRect = dis->rcItem;
  if (m_iconIn) {
    DrawIconImage(dc, !caption.IsEmpty(), &dis->rcItem, &captionRect, m_bIsPressed, m_bIsDisabled);
  } else if (m_bmpIn.bitmap) {
    dc->SetBkColor(RGB(255, 255, 255));
    DrawBitmapImage(dc, !caption.IsEmpty(), &dis->rcItem, &captionRect, m_bIsPressed, m_bIsDisabled);
  }
  if (!caption.IsEmpty()) DrawCaption(dc, caption, &captionRect, m_bIsPressed, m_bIsDisabled);

  if (m_bFocusRect && m_bIsFocused && (!m_bIsFlat || m_bDrawFlatFocus)) {
    CRect focus = dis->rcItem;
    focus.DeflateRect(3, 3);
    dc->DrawFocusRect(&focus);
  }
}

DWORD CButtonST::DrawBackground(CDC* dc, CRect* rect) {
  if (!m_bIsFlat && (m_bIsFocused || m_bIsDefault)) {
    CBrush black(RGB(0, 0, 0));
    dc->FrameRect(rect, &black);
    rect->DeflateRect(1, 1);
  }
  COLORREF fill = m_crColors[kColorBkOut];
  if (m_bMouseOnButton || m_bIsPressed) {
    fill = m_crColors[kColorBkIn];
  } else if (m_bIsFocused) {
    fill = m_crColors[kColorBkFocus];
  }
  dc->FillSolidRect(rect, fill);
  return 0;
}

DWORD CButtonST::DrawBorder(CDC* dc, CRect* rect) {
  if (m_bIsPressed) {
    if (m_bIsFlat) {
      if (m_bDrawBorder) dc->Draw3dRect(rect, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHILIGHT));
    } else {
      CBrush shadow(GetSysColor(COLOR_BTNSHADOW));
      dc->FrameRect(rect, &shadow);
    }
    return 0;
  }
  if (!m_bIsFlat) {
    // LineTo leaves out its end point, hence ends one pixel past the edge. On a 20 by 10 rectangle
    // at the origin the dark line runs (0,9), (19,9), then to (19,-1), filling the column up to y
    // = 0. It also covers both ends of the highlight drawn before it, so the order of the four
    // calls decides the corners.
    auto line = [dc](COLORREF c, int x0, int y0, int x1, int y1, int x2, int y2) {
      CPen pen(PS_SOLID, 1, c);
      CPen* old = dc->SelectObject(&pen);
      dc->MoveTo(x0, y0);
      dc->LineTo(x1, y1);
      dc->LineTo(x2, y2);
      dc->SelectObject(old);
    };
    const CRect& r = *rect;
    line(GetSysColor(COLOR_BTNHILIGHT), r.left, r.bottom - 1, r.left, r.top, r.right, r.top);
    line(GetSysColor(COLOR_3DLIGHT), r.left + 1, r.bottom - 2, r.left + 1, r.top + 1, r.right - 1, r.top + 1);
    line(GetSysColor(COLOR_3DDKSHADOW), r.left, r.bottom - 1, r.right - 1, r.bottom - 1, r.right - 1, r.top - 1);
    line(GetSysColor(COLOR_BTNSHADOW), r.left + 1, r.bottom - 2, r.right - 2, r.bottom - 2, r.right - 2, r.top);
    return 0;
  }
  if (m_bMouseOnButton && m_bDrawBorder) {
    dc->Draw3dRect(rect, GetSysColor(COLOR_BTNHILIGHT), GetSysColor(COLOR_BTNSHADOW));
  }
  return 0;
}

// Only the left and top of the image rectangle matter afterwards. For a 100 by 30 button with a
// caption, a 16 by 16 picture and margins of 3, alignment 0 puts the picture at (3,7) and starts
// the caption at x = 19; 1 puts it at (42,3) and starts the caption at y = 16; 2 puts it at (81,7)
// and gives the caption x 3 to 81. Other values leave it at the top left corner.
void CButtonST::PlaceImage(bool hasCaption, const RECT* item, CRect* caption, bool pressed, int w, int h,
                           CRect* image) {
  const int width = item->right - item->left, height = item->bottom - item->top;
  *image = CRect(*item);
  switch (m_byAlign) {
    case 0:
      if (hasCaption) {
        image->left += m_marginX;
        caption->left += m_marginX + w;
      } else {
        image->left += (width - w) / 2;
      }
      image->top += (height - h) / 2;
      break;
    case 1:
      image->left += (width - w) / 2;
      if (hasCaption) {
        image->top = m_marginY;
        caption->top += h;
      } else {
        image->top += (height - h) / 2;
      }
      break;
    case 2:
      if (hasCaption) {
        caption->right -= m_marginX + caption->left + w;
        caption->left = m_marginX;
        image->left = width - m_marginX - w;
        image->top += (height - h) / 2;
      } else {
        image->left += (width - w) / 2;
        image->top += (height - h) / 2;
      }
      break;
    default:
      break;
  }
  // A check box looks pressed as long as it is checked, so it is not shifted. DrawCaption makes
  // the same test, and the two must agree for picture and text to move together.
  if (pressed && !m_bIsCheckBox) image->OffsetRect(m_pressedX, m_pressedY);
}

void CButtonST::DrawIconImage(CDC* dc, bool hasCaption, RECT* item, CRect* caption, bool pressed, bool disabled) {
  // A check box shows the idle icon whenever it is unchecked and not being pressed, hovered or
  // not; other buttons show it only while neither pressed nor hovered.
  const bool useOut = m_iconOut && ((m_bIsCheckBox && !pressed) || (!pressed && !m_bMouseOnButton));
  HICON icon = useOut ? m_iconOut : m_iconIn;
  CRect image;
  PlaceImage(hasCaption, item, caption, pressed, m_iconW, m_iconH, &image);
  if (disabled) {
    // The disabled look: the icon in grey.
    HICON grey = chatcontrols::MakeGreyIcon(icon);
    dc->DrawIconEx(image.left, image.top, grey, m_iconW, m_iconH, 0, nullptr, DI_NORMAL);
    DestroyIcon(grey);
    return;
  }
  dc->DrawIconEx(image.left, image.top, icon, m_iconW, m_iconH, 0, nullptr, DI_NORMAL);
}

void CButtonST::DrawBitmapImage(CDC* dc, bool hasCaption, RECT* item, CRect* caption, bool pressed, bool disabled) {
  const bool useOut = m_bmpOut.bitmap && ((m_bIsCheckBox && !pressed) || (!pressed && !m_bMouseOnButton));
  const BitmapSlot& slot = useOut ? m_bmpOut : m_bmpIn;
  CRect image;
  PlaceImage(hasCaption, item, caption, pressed, m_bmpW, m_bmpH, &image);
  CDC src;
  src.CreateCompatibleDC(dc);
  if (disabled && m_bDisabledBitmapGrey) {
    // Composed on white, then shown in grey: the disabled look.
    const QImage& picture = slot.bitmap->image;
    const QImage& mask = slot.mask->image;
    QImage composed(m_bmpW, m_bmpH, QImage::Format_ARGB32);
    for (int y = 0; y < m_bmpH; ++y)
      for (int x = 0; x < m_bmpW; ++x) {
        const QRgb p = (mask.pixel(x, y) & 0xFFFFFFu) ? 0xFFFFFFFFu : picture.pixel(x, y);
        const int g = static_cast<int>(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p));
        composed.setPixel(x, y, (mask.pixel(x, y) & 0xFFFFFFu) ? qRgba(0, 0, 0, 0) : qRgb(g, g, g));
      }
    HICON grey = plat::ui::IconFromImage(composed);
    dc->DrawIconEx(image.left, image.top, grey, m_bmpW, m_bmpH, 0, nullptr, DI_NORMAL);
    DestroyIcon(grey);
    return;
  }
  // The mask is ANDed first, then the picture ORed. On a ground of 0x808080 a transparent pixel
  // gives (0x808080 & 0xFFFFFF) | 0 = 0x808080, and an opaque red one gives (0x808080 & 0) |
  // 0xFF0000 = 0xFF0000. In the other order the mask would wipe out the picture.
  CBitmap* old = src.SelectObject(CBitmap::FromHandle(slot.mask));
  dc->BitBlt(image.left, image.top, m_bmpW, m_bmpH, &src, 0, 0, SRCAND);
  src.SelectObject(CBitmap::FromHandle(slot.bitmap));
  dc->BitBlt(image.left, image.top, m_bmpW, m_bmpH, &src, 0, 0, SRCPAINT);
  src.SelectObject(old);
}

void CButtonST::DrawCaption(CDC* dc, const CString& text, CRect* caption, bool pressed, bool disabled) {
  if (pressed && !m_bIsCheckBox) caption->OffsetRect(m_pressedX, m_pressedY);
  CRect centred = *caption;
  // DT_CALCRECT draws nothing and fits the rectangle to the wrapped text, which is then centred:
  // text of 40 by 14 in a rectangle of 80 by 30 moves by (20, 8).
  dc->DrawText(text, &centred, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
  centred.OffsetRect((caption->Width() - centred.Width()) / 2, (caption->Height() - centred.Height()) / 2);
  if (disabled) {
    // A light copy one pixel down and right beneath a dark one gives the engraved look, so the
    // light one must be drawn first.
    centred.OffsetRect(1, 1);
    dc->SetTextColor(GetSysColor(COLOR_3DHILIGHT));
    dc->DrawText(text, &centred, DT_WORDBREAK | DT_CENTER);
    centred.OffsetRect(-1, -1);
    dc->SetTextColor(GetSysColor(COLOR_3DSHADOW));
    dc->DrawText(text, &centred, DT_WORDBREAK | DT_CENTER);
    return;
  }
  int fg = kColorFgOut, bk = kColorBkOut;
  if (m_bMouseOnButton || pressed) {
    fg = kColorFgIn;
    bk = kColorBkIn;
  } else if (m_bIsFocused) {
    fg = kColorFgFocus;
    bk = kColorBkFocus;
  }
  dc->SetTextColor(m_crColors[fg]);
  dc->SetBkColor(m_crColors[bk]);
  dc->DrawText(text, &centred, DT_WORDBREAK | DT_CENTER);
}

void CButtonST::CopyParentBackground(CDC* dc) {
  CWnd* parent = GetParent();
  CRect client;
  GetClientRect(&client);
  // The copy is taken at the button's current size and kept until FreeBackground or a system
  // colour change clears m_bBkCached. If taking it fails, the flag stays false, nothing is copied
  // to the screen, and the next paint tries again.
  if (!m_bBkCached && parent) {
    if (m_pbmpOldBk) {
      m_dcBk.SelectObject(m_pbmpOldBk);
      m_pbmpOldBk = nullptr;
    }
    m_bmpBk.DeleteObject();
    m_dcBk.CreateCompatibleDC(dc);
    m_bmpBk.CreateCompatibleBitmap(dc, client.Width(), client.Height());
    m_pbmpOldBk = m_dcBk.SelectObject(&m_bmpBk);
    // The parent as it paints itself, without this button on it.
    m_bBkCached = plat::ui::DrawParentPixelsUnder(this, &m_dcBk, 0, 0) != FALSE;
  }
  if (m_bBkCached) dc->BitBlt(0, 0, client.Width(), client.Height(), &m_dcBk, 0, 0, SRCCOPY);
}

// ------------------------------------------------------------- CQVButtonST

CQVButtonST::CQVButtonST() {
  // FreeImages then leaves the icon handles alone, so the caller must keep them alive as long as
  // the button may draw them.
  m_bOwnsIcons = false;
  m_bFocusRect = false;
  m_bDisabledBitmapGrey = false;
  m_menuFlags = 0;
  // Check state and colours are the plain button's business here.
  OnMessage(BM_SETCHECK, [this](WPARAM w, LPARAM l) { return CButton::DefWindowProc(BM_SETCHECK, w, l); });
  OnMessage(BM_GETCHECK, [this](WPARAM w, LPARAM l) { return CButton::DefWindowProc(BM_GETCHECK, w, l); });
  OnMessage(WM_SYSCOLORCHANGE, [this](WPARAM, LPARAM) -> LRESULT {
    // New system colours make the cached parent pixels stale, but unlike in the base class the
    // colours set with SetColor stay.
    m_bBkCached = false;
    return Default();
  });
}

DWORD CQVButtonST::SetIcon(HICON in, HICON out) {
  return SetIcons(in, reinterpret_cast<INT_PTR>(out));
}

void CQVButtonST::DrawCaption(CDC* dc, const CString& text, CRect* caption, bool pressed, bool disabled) {
  // The text is measured as one line against the room the picture left: in a button 60 wide with a
  // 16 wide icon at the left, 60 - 19 = 41 remain, so a caption 45 wide is left out altogether.
  if (dc->GetTextExtent(text).cx > caption->Width()) return;
  CButtonST::DrawCaption(dc, text, caption, pressed, disabled);
}

void CQVButtonST::OnClicked() {
  if (m_bIsCheckBox) {
    m_nCheck = !m_nCheck;
    Invalidate();
    return;
  }
  if (m_hMenu) {
    ShowMenu();
    return;
  }
  if (!m_link.empty()) ShellExecute(nullptr, "open", m_link.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}
