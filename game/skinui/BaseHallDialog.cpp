/*
 * Draws a frameless dialog from skin pictures and handles its own caption buttons, dragging,
 * resizing and maximising. OnInitDialog prepares an off-screen DC and bitmap, creates the buttons,
 * loads the frame pieces and sizes the window. Each paint is preceded by an erase that composes
 * the background off screen or copies a single picture, and the first such erase also cuts the
 * window's corners. Size changes and system commands meet in Arrange, which places the buttons for
 * a window state of 0 (maximised), 1 (minimised) or 2 (normal). Mouse handlers share a press zone
 * and the window rectangle saved at button-down, so that rectangle must be saved before any move
 * is worked out.
 */
#include "game/skinui/BaseHallDialog.h"

#include <cstdio>

#include "game/skinui/TableskinResources.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinApp.h"

namespace {

#ifndef IDC_SIZENWSE
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#endif
#ifndef IDC_SIZENESW
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#endif

constexpr const char* kButtonFolder = "Lobby/Skins/Skin2/";
constexpr const char* kSkinIni = "Lobby/Skins/Skin2/Skin.ini";

// The colours a corner pixel is cut for: magenta and two near-magentas.
constexpr COLORREF kPink[3] = {0xFF00FF, 0xFF4DFF, 0xFF4AFF};

// A piece without a bitmap is skipped, so a picture that did not load leaves a gap instead of
// stopping the paint. The old bitmap is selected back before the local DC goes, which frees the
// piece for use in another DC.
void DrawPiece(CDC* dc, CBitmap& piece, int x, int y) {
  if (!piece.GetSafeHandle()) return;
  CDC src;
  if (!src.CreateCompatibleDC(dc)) return;
  CBitmap* old = src.SelectObject(&piece);
  const CSize s = piece.GetSize();
  dc->BitBlt(x, y, s.cx, s.cy, &src, 0, 0, SRCCOPY);
  src.SelectObject(old);
}

// Right and bottom are exclusive edges, not a width and height. An empty or inverted range draws
// nothing, as happens in a window narrower than its two corner pieces; without that test a
// negative extent would make StretchBlt mirror the picture.
void StretchPiece(CDC* dc, CBitmap& piece, int l, int t, int r, int b) {
  if (!piece.GetSafeHandle() || r <= l || b <= t) return;
  CDC src;
  if (!src.CreateCompatibleDC(dc)) return;
  CBitmap* old = src.SelectObject(&piece);
  const CSize s = piece.GetSize();
  dc->StretchBlt(l, t, r - l, b - t, &src, 0, 0, s.cx, s.cy, SRCCOPY);
  src.SelectObject(old);
}

}  // namespace

CBaseHallDialog::CBaseHallDialog() : CDialog(tableskin::IDD_BASE_HALL_DIALOG, nullptr) { Defaults(); }

CBaseHallDialog::CBaseHallDialog(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent) { Defaults(); }

// Only an integer resource id passes through here; a real string name becomes template id 0.
CBaseHallDialog::CBaseHallDialog(LPCTSTR lpszTemplateName, CWnd* pParent)
    : CDialog(IS_INTRESOURCE(lpszTemplateName) ? static_cast<UINT>(reinterpret_cast<uintptr_t>(lpszTemplateName)) : 0,
              pParent) {
  Defaults();
}

CBaseHallDialog::~CBaseHallDialog() = default;

// The constructors share this, so the click handlers and the button offsets are ready before
// OnInitDialog creates the buttons.
void CBaseHallDialog::Defaults() {
  tableskin::RegisterResources();
  // The buttons' clicks carry the low 16 bits of their ids.
  OnCommand(IDC_BASE_BTN_CLOSE & 0xFFFF, &CBaseHallDialog::OnBnClickedBtnClose);
  OnCommand(IDC_BASE_BTN_MIN & 0xFFFF, &CBaseHallDialog::OnBnClickedBtnMin);
  OnCommand(IDC_BASE_BTN_MAX & 0xFFFF, &CBaseHallDialog::OnBnClickedBtnMax);
  OnCommand(IDC_BASE_BTN_MAXRESTORE & 0xFFFF, &CBaseHallDialog::OnBnClickedBtnMaxRestore);
  OnCommand(IDC_BASE_BTN_OK & 0xFFFF, &CBaseHallDialog::OnBnClickedBtnBaseOk);
  OnCommand(IDC_BASE_BTN_CANCLE & 0xFFFF, &CBaseHallDialog::OnBnClickedBtnBaseCancle);
  // The kit's paint does not erase first; the background of this family is
  // composed on erase (WindowProc sends it before each paint).
  OnMessage(WM_ERASEBKGND, [this](WPARAM w, LPARAM) -> LRESULT {
    return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(w)));
  });
  ReadCtrlPos();
}

// Index i is the button order used throughout the class: close, minimise, maximise, restore. Each
// value is a distance from the right edge and one from the top.
void CBaseHallDialog::ReadCtrlPos() {
  const char* keys[4] = {"BtnClosePos", "BtnMinPos", "BtnMaxPos", "BtnMaxRestorePos"};
  for (int i = 0; i < 4; ++i) {
    char buf[1024] = {};
    GetPrivateProfileStringA("BaseDialog", keys[i], "", buf, sizeof buf, kSkinIni);
    int x = 0, y = 0;
    // Both numbers must parse, or the offset keeps its earlier value: "40,5" gives (40, 5), while
    // "40" or a missing key changes nothing.
    if (std::sscanf(buf, "%d,%d", &x, &y) == 2) m_btnOffset[i] = CPoint(x, y);
  }
}

LRESULT CBaseHallDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    // The scope ends this paint context before the base class handles the same message. The
    // background is therefore already on the window when the base paints.
    CPaintDC dc(this);
    SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

// The window draws its whole frame itself: the desktop adds none.
QWidget* CBaseHallDialog::CreateWidget(QWidget* parent) {
  QWidget* w = CDialog::CreateWidget(parent);
  // Only a top-level widget loses its frame; one embedded in a parent keeps its flags.
  if (w && w->isWindow()) w->setWindowFlag(Qt::FramelessWindowHint, true);
  return w;
}

// ---- initialisation ----

BOOL CBaseHallDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // The default folder must not replace one chosen before the dialog was initialised.
  if (!m_skinPathSet) m_skinFolder = "Lobby/Skins/Skin2/";
  Initilize();
  InitDCAndBitMap();
  // The buttons are placed from m_rcDlg, so a background picture that sets the dialog's size has
  // to be loaded before this point.
  OnCreateBtns();
  if (m_standardFrame)
    LoadDlgPic();
  else
    LoadDlgAnotherPic();
  ModifyStyle(WS_CAPTION, WS_MINIMIZEBOX | WS_MAXIMIZEBOX, SWP_FRAMECHANGED);
  // Sizing and centring happen once; a later initialisation leaves the window where it is.
  if (!m_placed) {
    MoveWindow(m_rcDlg.left, m_rcDlg.top, m_rcDlg.Width(), m_rcDlg.Height());
    CenterWindow();
    m_placed = 1;
    // A hidden window hears of its size only when shown; the buttons are
    // arranged for it now, as the size message would on the desktop.
    OnSize(SIZE_RESTORED, m_rcDlg.Width(), m_rcDlg.Height());
  }
  return TRUE;
}

void CBaseHallDialog::Initilize() {
  // The font is made once and kept, so a repeated call does not create a second one.
  if (!m_captionFont.GetSafeHandle())
    m_captionFont.CreateFont(12, 0, 0, 0, 500, 0, 0, 0, 0, 0, 0, 0, 0x20, "宋体");
  m_captionColour = RGB(255, 255, 255);
}

void CBaseHallDialog::InitDCAndBitMap() {
  // The DC is deleted before the bitmap because GDI does not delete a bitmap that is still
  // selected into a DC, and DrawAnotherBkGround leaves this one selected.
  m_memDC.DeleteDC();
  if (!m_memDC.CreateCompatibleDC(nullptr)) PostQuitMessage(0);
  m_screenBitmap.DeleteObject();
  // The bitmap is as large as the screen, so a window up to that size can be composed at any time
  // without making a new one.
  m_screenBitmap.CreateCompatibleBitmap(&m_memDC, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

void CBaseHallDialog::OnCreateBtns() {
  struct Def {
    CBmpButton* button;
    const char* picture;
    UINT id;
  };
  // The first four rows must stay in the order of m_btnOffset and m_btnPos, since the loop uses
  // the row number as their index.
  const Def defs[6] = {{&m_btnClose, "BtnNewClose.bmp", IDC_BASE_BTN_CLOSE},
                       {&m_btnMin, "BtnNewMin.bmp", IDC_BASE_BTN_MIN},
                       {&m_btnMax, "BtnNewMax.bmp", IDC_BASE_BTN_MAX},
                       {&m_btnRestore, "BtnNewMaxRestore.bmp", IDC_BASE_BTN_MAXRESTORE},
                       {&m_btnOk, "Btn_Ok.bmp", IDC_BASE_BTN_OK},
                       {&m_btnCancle, "Btn_Cancle.bmp", IDC_BASE_BTN_CANCLE}};
  for (int i = 0; i < 6; ++i) {
    const Def& d = defs[i];
    d.button->LoadBMP(tableskin::GivenFile(std::string(kButtonFolder) + d.picture).c_str());
    d.button->CreateBtn(this, d.id);
    if (i < 4) {
      // The x offset counts leftwards from the dialog's right edge: with right at 800 and an
      // offset of 40, the button's left side is at 760.
      const CPoint at(m_rcDlg.right - m_btnOffset[i].x, m_rcDlg.top + m_btnOffset[i].y);
      d.button->MoveTo(at.x, at.y);
      m_btnPos[i] = at;
    }
    // Restore, OK and cancel start hidden. ProcessBtnState shows restore when the window is
    // maximised; the other two wait for SetBtnOkInfo and SetBtnCancleInfo.
    if (i >= 3) d.button->ShowWindow(SW_HIDE);
  }
}

void CBaseHallDialog::LoadDlgPic() {
  // The order of this table is the layout Compose expects: top left, top, top right, left, centre,
  // right, bottom left, bottom, bottom right. The ids themselves are not in that order, so sorting
  // them would scramble the frame.
  const UINT ids[9] = {2005, 2009, 2008, 2003, 2002, 2006, 2004, 2001, 2007};
  for (int i = 0; i < 9; ++i) {
    LoadSkinBitmap(m_pieces[i], ids[i]);
    SetImageSize(&m_pieces[i], m_pieceSize[i]);
  }
}

void CBaseHallDialog::LoadDlgAnotherPic() {
  // Slots 0 to 8 have the same layout as in LoadDlgPic, and slots 9 to 11 hold the band below the
  // top edge.
  const UINT ids[12] = {2014, 2018, 2017, 2012, 2011, 2015, 2013, 2010, 2016, 2056, 2055, 2057};
  for (int i = 0; i < 12; ++i) {
    LoadSkinBitmap(m_pieces[i], ids[i]);
    SetImageSize(&m_pieces[i], m_pieceSize[i]);
  }
}

// ---- pictures ----

int CBaseHallDialog::LoadPicForBK(const CString& path, int absolute) {
  // An empty path goes back to the nine-piece frame and leaves the dialog's size alone. Otherwise
  // the picture decides the size, and the path is taken below the skin folder unless the caller
  // marks it absolute.
  if (path.IsEmpty()) {
    LoadDlgPic();
    m_singlePicture = false;
    return 0;
  }
  const std::string full = absolute ? std::string(path) : std::string(m_skinFolder) + std::string(path);
  CBitmap loaded;
  // Loading goes into a local bitmap first, so a failure returns -1 with the previous background
  // still in use.
  if (!loaded.LoadFromFile(tableskin::GivenFile(full).c_str())) return -1;
  m_background.DeleteObject();
  // Detach hands the handle over; without it the local bitmap's destructor would delete the
  // picture just attached.
  m_background.Attach(loaded.Detach());
  m_singlePicture = true;
  const CSize s = m_background.GetSize();
  m_rcDlg = CRect(0, 0, s.cx, s.cy);
  m_rcTitle = CRect(0, 0, s.cx, 20);
  return 0;
}

// The resource counterpart of LoadPicForBK, with the same effect on size and title strip; a failed
// load changes nothing.
bool CBaseHallDialog::LoadBitMapByID(UINT id) {
  CBitmap loaded;
  if (!tableskin::LoadBitmapResource(loaded, id)) return false;
  m_background.DeleteObject();
  m_background.Attach(loaded.Detach());
  m_singlePicture = true;
  const CSize s = m_background.GetSize();
  m_rcDlg = CRect(0, 0, s.cx, s.cy);
  m_rcTitle = CRect(0, 0, s.cx, 20);
  return true;
}

// Slots are filled in the same top-left to bottom-right order as the frame pieces. Each slot
// receives a new bitmap object whether or not its file loaded, so users have to test the handle
// and not just the pointer.
void CBaseHallDialog::LoadDlgPicture() {
  const char* names[9] = {"dlg_LeftTop.png", "dlg_top.png",        "dlg_RightTop.png",
                          "dlg_Left.png",    "dlg_Center.png",     "dlg_Right.png",
                          "dlg_LeftBottom.png", "dlg_Bottom.png", "dlg_RightBottom.png"};
  for (int i = 0; i < 9; ++i) {
    auto image = std::make_unique<CBitmap>();
    image->LoadFromFile(tableskin::GivenFile(std::string(m_skinFolder) + names[i]).c_str());
    m_png[i] = std::move(image);
  }
}

void CBaseHallDialog::LoadSkinBitmap(CBitmap& bitmap, UINT id) { tableskin::LoadBitmapResource(bitmap, id); }

// Besides measuring the bitmap, this resets the title strip to 20 pixels high, as wide as the
// single picture or else the client area. A missing bitmap measures 0 by 0, which lets
// neighbouring pieces in Compose stretch over its place.
void CBaseHallDialog::SetImageSize(CBitmap* bitmap, CSize& size) {
  size = bitmap && bitmap->GetSafeHandle() ? bitmap->GetSize() : CSize(0, 0);
  CRect client(0, 0, 0, 0);
  if (m_hWnd) GetClientRect(&client);
  if (m_singlePicture && m_background.GetSafeHandle()) {
    m_rcTitle.left = 0;
    m_rcTitle.right = m_background.GetSize().cx;
    m_rcTitle.top = 0;
  } else {
    m_rcTitle.left = client.left;
    m_rcTitle.right = client.right;
    m_rcTitle.top = client.top;
  }
  m_rcTitle.bottom = 20;
}

CSize& CBaseHallDialog::GetBitmapSize(CBitmap& bitmap, CSize& size) {
  size = bitmap.GetSafeHandle() ? bitmap.GetSize() : CSize(0, 0);
  return size;
}

void CBaseHallDialog::DrawPosImage(CBitmap* bitmap, CDC* pDC, CPoint point) {
  if (bitmap && pDC) DrawPiece(pDC, *bitmap, point.x, point.y);
}

void CBaseHallDialog::DrawRangeOneImage(CBitmap* bitmap, CDC* pDC, CRect rect) {
  if (bitmap && pDC) StretchPiece(pDC, *bitmap, rect.left, rect.top, rect.right, rect.bottom);
}

// Repeats the bitmap at its own size and clips the last column and row: a 30-pixel picture across
// 100 pixels lands at 0, 30, 60 and 90, the last copy 10 wide.
void CBaseHallDialog::DrawRangeImage(CBitmap* bitmap, CDC* pDC, CRect rect) {
  if (!bitmap || !pDC || !bitmap->GetSafeHandle()) return;
  const CSize s = bitmap->GetSize();
  // A zero step would keep the loops below from ever ending.
  if (s.cx <= 0 || s.cy <= 0) return;
  CDC src;
  if (!src.CreateCompatibleDC(pDC)) return;
  CBitmap* old = src.SelectObject(bitmap);
  for (int y = rect.top; y < rect.bottom; y += s.cy)
    for (int x = rect.left; x < rect.right; x += s.cx)
      pDC->BitBlt(x, y, std::min<int>(s.cx, rect.right - x), std::min<int>(s.cy, rect.bottom - y), &src, 0, 0,
                  SRCCOPY);
  src.SelectObject(old);
}

// The DC's text mode, font and colour are put back afterwards, so callers can draw on with their
// own settings.
void CBaseHallDialog::DrawCaptionText(CDC* pDC, int x, int y, const CString& text) {
  if (!pDC) return;
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  CFont* oldFont = pDC->SelectObject(&m_captionFont);
  const COLORREF oldColour = pDC->SetTextColor(m_captionColour);
  pDC->TextOut(x, y, text);
  pDC->SetTextColor(oldColour);
  if (oldFont) pDC->SelectObject(oldFont);
  pDC->SetBkMode(oldMode);
}

void CBaseHallDialog::ShowMessageDlg(const CString& text, CRect&) { MessageBox(text, "", MB_OK); }

// ---- composition and region ----

void CBaseHallDialog::Compose(CDC* dc, int w, int h) {
  // Corners keep their size and the edges stretch between them. With w = 300, a left corner 40
  // wide and a right corner 60 wide, the top edge runs from 40 to 240. The band comes last because
  // it lies over the stretched centre and sides.
  CSize* s = m_pieceSize;
  DrawPiece(dc, m_pieces[0], 0, 0);
  StretchPiece(dc, m_pieces[1], s[0].cx, 0, w - s[2].cx, s[2].cy);
  DrawPiece(dc, m_pieces[2], w - s[2].cx, 0);
  StretchPiece(dc, m_pieces[3], 0, s[0].cy, s[0].cx, h - s[6].cy);
  StretchPiece(dc, m_pieces[4], s[0].cx, s[0].cy, w - s[8].cx, h - s[8].cy);
  StretchPiece(dc, m_pieces[5], w - s[2].cx, s[2].cy, w, h - s[8].cy);
  DrawPiece(dc, m_pieces[6], 0, h - s[6].cy);
  StretchPiece(dc, m_pieces[7], s[6].cx, h - s[6].cy, w - s[8].cx, h);
  DrawPiece(dc, m_pieces[8], w - s[8].cx, h - s[8].cy);
  if (!m_standardFrame) {
    // The band: its left piece, then its right piece stretched along and
    // once more at the right end. The wide picture 2055 is kept, not drawn.
    DrawPiece(dc, m_pieces[9], 0, s[0].cy);
    StretchPiece(dc, m_pieces[11], s[9].cx, s[0].cy, w - s[11].cx, s[0].cy + s[11].cy);
    DrawPiece(dc, m_pieces[11], w - s[11].cx, s[0].cy);
  }
}

// The target's earlier content is not copied in first: the frame pieces or
// the picture cover the whole client area.
bool CBaseHallDialog::DrawAnotherBkGround(CDC* pDC) {
  if (!pDC) return false;
  CRect client;
  GetClientRect(&client);
  const int w = client.Width(), h = client.Height();
  if (m_singlePicture) {
    CBitmap* old = m_memDC.SelectObject(&m_background);
    pDC->BitBlt(0, 0, w, h, &m_memDC, 0, 0, SRCCOPY);
    // Selecting the old bitmap back releases the picture, so LoadPicForBK can delete and replace
    // it later.
    m_memDC.SelectObject(old);
    return true;
  }
  // The screen bitmap stays selected on purpose: OnErasePink reads the composed pixels from this
  // DC after the function returns.
  m_memDC.SelectObject(&m_screenBitmap);
  Compose(&m_memDC, w, h);
  pDC->BitBlt(0, 0, w, h, &m_memDC, 0, 0, SRCCOPY);
  return true;
}

BOOL CBaseHallDialog::OnEraseBkgnd(CDC* pDC) {
  // Until InitDCAndBitMap has run there is nothing to compose with, so the base class erases.
  if (!pDC || !m_memDC.GetSafeHdc()) return CDialog::OnEraseBkgnd(pDC);
  if (!DrawAnotherBkGround(pDC)) return CDialog::OnEraseBkgnd(pDC);
  if (m_regionPending) {
    // The region comes from the composed pixels the target was given (a
    // window's paint context cannot be read back).
    CRect client;
    GetClientRect(&client);
    if (m_singlePicture) {
      // In picture mode m_memDC no longer holds the picture at this point, so it is selected into
      // a DC of its own for reading.
      CDC src;
      if (src.CreateCompatibleDC(&m_memDC)) {
        CBitmap* old = src.SelectObject(&m_background);
        OnErasePink(&src, client);
        src.SelectObject(old);
      }
    } else {
      OnErasePink(&m_memDC, client);
    }
    m_regionPending = false;
  }
  return TRUE;
}

// Starts from the full rectangle and subtracts single pixels of the key colours near the four
// corners, which makes those pixels no part of the window. Pink elsewhere in the picture stays
// visible. Only the rectangle's size counts, as pixels are read from (0, 0).
void CBaseHallDialog::OnErasePink(CDC* pDC, CRect rect) {
  if (!pDC) return;
  const int w = rect.Width(), h = rect.Height();
  CRgn region;
  region.CreateRectRgn(0, 0, w, h);
  CRgn dot;
  dot.CreateRectRgn(0, 0, 1, 1);
  auto cut = [&](int x, int y) {
    // The mask drops the high byte, so only the three colour bytes are compared.
    const COLORREF c = pDC->GetPixel(x, y) & 0xFFFFFF;
    if (c != kPink[0] && c != kPink[1] && c != kPink[2]) return;
    dot.SetRectRgn(x, y, x + 1, y + 1);
    region.CombineRgn(&region, &dot, RGN_DIFF);
  };
  auto row = [&](int y) {
    for (int x = 0; x <= 10; ++x) cut(x, y);
    // For w = 200 this tests 190 to 200. Column 200 is already outside the region, so subtracting
    // it changes nothing; the same holds for row h below.
    for (int x = w - 10; x <= w; ++x) cut(x, y);
  };
  for (int y = 0; y <= 10; ++y) row(y);
  for (int y = h - 10; y <= h; ++y) row(y);
  // The system owns the region once it is set, hence the Detach: the local object must not delete
  // it.
  SetWindowRgn(static_cast<HRGN>(region.Detach()), TRUE);
}

// Composes the frame again at the present window size and cuts the corners anew, since a region
// made for the old size would clip the window wrongly. A single picture has a fixed size and needs
// neither. The window is only invalidated when m_freshAll is set.
void CBaseHallDialog::ReFresh() {
  if (!m_memDC.GetSafeHdc()) return;
  CRect window;
  GetWindowRect(&window);
  if (!m_singlePicture) {
    m_memDC.SelectObject(&m_screenBitmap);
    Compose(&m_memDC, window.Width(), window.Height());
    OnErasePink(&m_memDC, CRect(0, 0, window.Width(), window.Height()));
  }
  if (m_freshAll) Invalidate();
}

// ---- paint and destroy ----

void CBaseHallDialog::OnPaint() { CPaintDC dc(this); }

// As in InitDCAndBitMap, the DC goes first so that the bitmap is no longer selected when deleted.
void CBaseHallDialog::OnDestroy() {
  m_memDC.DeleteDC();
  m_screenBitmap.DeleteObject();
  CDialog::OnDestroy();
}

int CBaseHallDialog::OnCreate() { return CDialog::OnCreate(); }

// ---- buttons ----

void CBaseHallDialog::OnBnClickedBtnClose() { PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }
// These commands are posted, not sent, so the button's click handling ends before the window
// changes. They arrive in OnSysCommand like commands from the system.
void CBaseHallDialog::OnBnClickedBtnMin() { PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0); }
void CBaseHallDialog::OnBnClickedBtnMax() { PostMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0); }
void CBaseHallDialog::OnBnClickedBtnMaxRestore() { PostMessage(WM_SYSCOMMAND, SC_RESTORE, 0); }
void CBaseHallDialog::OnBnClickedBtnBaseOk() { ProcessBtnOk(); }
void CBaseHallDialog::OnBnClickedBtnBaseCancle() { ProcessBtnCancle(); }

// The pairs are offsets from the right and top edges, as in Skin.ini. They are stored even when
// the buttons do not exist yet. m_btnOffset is not changed, so the next rearrangement by
// ProcessBtnState places the buttons from the ini offsets again.
void CBaseHallDialog::SetBtnPos(int closeX, int closeY, int minX, int minY, int maxX, int maxY, int restoreX,
                                int restoreY) {
  m_setPos[0] = CPoint(closeX, closeY);
  m_setPos[1] = CPoint(minX, minY);
  m_setPos[2] = CPoint(maxX, maxY);
  m_setPos[3] = CPoint(restoreX, restoreY);
  if (!m_btnClose.m_hWnd || !m_btnMin.m_hWnd || (!m_btnMax.m_hWnd && !m_btnRestore.m_hWnd)) return;
  const int right = m_rcDlg.right, top = m_rcDlg.top;
  m_btnPos[0] = CPoint(right - closeX, top + closeY);
  m_btnPos[1] = CPoint(right - minX, top + minY);
  m_btnPos[2] = CPoint(right - maxX, top + maxY);
  // Restore belongs to the maximised window, so its x counts from the screen's right edge: 1920
  // minus 70 gives 1850.
  m_btnPos[3] = CPoint(GetSystemMetrics(SM_CXSCREEN) - restoreX, m_btnOffset[3].y);
  m_btnClose.MoveTo(m_btnPos[0].x, m_btnPos[0].y);
  m_btnMin.MoveTo(m_btnPos[1].x, m_btnPos[1].y);
  if (m_btnMax.m_hWnd) m_btnMax.MoveTo(m_btnPos[2].x, m_btnPos[2].y);
  if (m_btnRestore.m_hWnd) m_btnRestore.MoveTo(m_btnPos[3].x, m_btnPos[3].y);
}

// Here x and y are plain client coordinates, not offsets from the right edge. Before the button
// exists the call has no effect and is not remembered.
void CBaseHallDialog::SetBtnOkInfo(const int& x, const int& y, bool show) {
  if (!m_btnOk.m_hWnd) return;
  m_btnOk.MoveTo(x, y);
  m_btnOk.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CBaseHallDialog::SetBtnCancleInfo(const int& x, const int& y, bool show) {
  if (!m_btnCancle.m_hWnd) return;
  m_btnCancle.MoveTo(x, y);
  m_btnCancle.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CBaseHallDialog::HideMin() {
  if (m_btnMin.m_hWnd) m_btnMin.ShowWindow(SW_HIDE);
}
void CBaseHallDialog::HideClose() {
  if (m_btnClose.m_hWnd) m_btnClose.ShowWindow(SW_HIDE);
}
void CBaseHallDialog::HideMax() {
  if (m_btnMax.m_hWnd) m_btnMax.ShowWindow(SW_HIDE);
}

// The new place is recorded as well as applied, so m_btnPos keeps matching what is on screen.
void CBaseHallDialog::MoveBtnMinToBtnMax() {
  m_btnPos[1] = m_btnPos[2];
  m_btnMin.MoveTo(m_btnPos[1].x, m_btnPos[1].y);
}

// Takes the full button ids, not the 16-bit values used for clicks. Ids other than close, minimise
// and maximise are ignored.
void CBaseHallDialog::SetBtnEnable(DWORD id, BOOL enable) {
  CBmpButton* b = nullptr;
  switch (id) {
    case IDC_BASE_BTN_CLOSE:
      b = &m_btnClose;
      break;
    case IDC_BASE_BTN_MIN:
      b = &m_btnMin;
      break;
    case IDC_BASE_BTN_MAX:
      b = &m_btnMax;
      break;
    default:
      return;
  }
  if (b->m_hWnd) b->EnableWindow(enable);
}

// Close and minimise are placed first for every state, then the state decides what is visible. A
// position is recorded only for a button that exists.
void CBaseHallDialog::ProcessBtnState(const int& state, const CRect& r) {
  auto place = [&](CBmpButton& b, int i, CPoint at) {
    if (!b.m_hWnd) return;
    b.MoveTo(at.x, at.y);
    m_btnPos[i] = at;
  };
  auto show = [](CBmpButton& b, bool visible) {
    if (b.m_hWnd) b.ShowWindow(visible ? SW_SHOW : SW_HIDE);
  };
  place(m_btnClose, 0, CPoint(r.right - m_btnOffset[0].x, r.top + m_btnOffset[0].y));
  place(m_btnMin, 1, CPoint(r.right - m_btnOffset[1].x, r.top + m_btnOffset[1].y));
  const bool useMax = m_useMaxBtn && m_btnMax.m_hWnd;
  switch (state) {
    case 0:
      show(m_btnMax, false);
      // With no usable maximise button, minimise moves into the place recorded for it, so no hole
      // is left in the row.
      if (!useMax) place(m_btnMin, 1, m_btnPos[2]);
      show(m_btnClose, true);
      show(m_btnMin, true);
      place(m_btnRestore, 3, CPoint(r.right - m_btnOffset[3].x, m_btnOffset[3].y));
      show(m_btnRestore, true);
      break;
    case 1:
      show(m_btnMax, false);
      show(m_btnMin, false);
      show(m_btnClose, false);
      show(m_btnRestore, false);
      break;
    default:
      // The normal state offers maximise and hides restore, the reverse of state 0.
      if (useMax) {
        place(m_btnMax, 2, CPoint(r.right - m_btnOffset[2].x, r.top + m_btnOffset[2].y));
        show(m_btnMax, true);
        show(m_btnRestore, false);
      } else {
        show(m_btnMax, false);
        place(m_btnMin, 1, m_btnPos[2]);
      }
      show(m_btnClose, true);
      show(m_btnMin, true);
      break;
  }
}

void CBaseHallDialog::Arrange(int state, int cx, int cy) {
  m_windowState = state;
  // The same size told again (a hidden window's size reported when shown)
  // leaves the buttons as the owner may have set them since.
  const bool same = state == m_arranged[0] && cx == m_arranged[1] && cy == m_arranged[2];
  // The state is stored above even when this returns, but m_arranged is filled in only after the
  // buttons were really placed. A call made while there is no window therefore does not count as
  // done, and a later one with the same numbers still arranges them.
  if (m_hideBtns || same || !m_hWnd) return;
  ProcessBtnState(state, CRect(0, 0, cx, cy));
  m_arranged[0] = state;
  m_arranged[1] = cx;
  m_arranged[2] = cy;
}

void CBaseHallDialog::OnSize(UINT nType, int cx, int cy) {
  // During a drag the frame is composed again for each new size.
  if (m_buttonDown) ReFresh();
  // Minimised wins over maximised. m_maximised is consulted because this window maximises itself
  // through SetWindowPos, so the size message need not say SIZE_MAXIMIZED.
  Arrange(nType == SIZE_MINIMIZED ? 1 : (m_maximised || nType == SIZE_MAXIMIZED ? 0 : 2), cx, cy);
  CDialog::OnSize(nType, cx, cy);
}

// ---- mouse ----

bool CBaseHallDialog::IsMaximised() const { return m_maximised && !IsIconic(); }

// Zones are numbered in reading order: 1 to 3 along the top, 4 to 6 across the middle, 7 to 9
// along the bottom. 5 is the interior used for moving, and 0 means no zone. The corner grips lie
// inside the border: with a border of 4 and a corner of 10, zone 1 covers 4 to 13 both ways. They
// must be tested before 5 is returned, as the interior contains them.
int CBaseHallDialog::ZoneAt(CPoint p, bool forHover) const {
  CRect window;
  GetWindowRect(&window);
  const int w = window.Width(), h = window.Height();
  const int b = m_borderWidth, c = m_cornerSize;
  auto in = [&p](int l, int t, int r, int bt) { return p.x >= l && p.x < r && p.y >= t && p.y < bt; };
  if (in(b, 0, w - b, b)) return 2;
  if (in(0, b, b, h - b)) return 4;
  if (in(b, b, w - b, h - b)) {
    if (in(b, b, b + c, b + c)) return 1;
    if (in(w - b - c, b, w - b, b + c)) return 3;
    if (in(b, h - b - c, b + c, h - b)) return 7;
    if (in(w - b - c, h - b - c, w - b, h - b)) return 9;
    return 5;
  }
  // Hovering uses a strip 3 pixels narrower than pressing: with w = 400 and a border of 5, a press
  // counts from 395 but the resize cursor starts at 398.
  if (in(w - b + (forHover ? 3 : 0), b, w, h - b)) return 6;
  if (in(b, h - b, w - b, h)) return 8;
  return 0;
}

void CBaseHallDialog::OnLButtonDown(UINT nFlags, CPoint point) {
  m_buttonDown = 1;
  // Capture keeps the moves and the release coming here when the cursor leaves the window during a
  // drag.
  SetCapture();
  m_pressPoint = point;
  GetWindowRect(&m_rcPressWindow);
  const int zone = ZoneAt(point, false);
  if (zone == 0) {
    CDialog::OnLButtonDown(nFlags, point);
    return;
  }
  m_pressZone = zone;
  CDialog::OnLButtonDown(nFlags, point);
}

void CBaseHallDialog::OnMouseMove(UINT nFlags, CPoint point) {
  if (m_dlgProp == 1) m_hoverZone = ZoneAt(point, true);
  // With m_dlgProp at 0 the window can be moved but not resized, so only a press in zone 5 goes
  // on.
  if (!m_buttonDown || !m_pressZone || (m_dlgProp == 0 && m_pressZone != 5)) {
    CDialog::OnMouseMove(nFlags, point);
    return;
  }
  CPoint screen = point;
  ClientToScreen(&screen);
  // The distance is taken in screen coordinates because the window itself moves under the cursor.
  // Pressed at 20 in a window whose left was 100, with the cursor now at 150, dx is 30. Starting
  // from the saved rectangle each time keeps small errors from adding up.
  const int dx = screen.x - (m_rcPressWindow.left + m_pressPoint.x);
  const int dy = screen.y - (m_rcPressWindow.top + m_pressPoint.y);
  CRect r = m_rcPressWindow;
  bool apply = true;
  if (m_pressZone == 5) {
    r.OffsetRect(dx, dy);
  } else {
    const int z = m_pressZone;
    // A corner zone matches two of these tests, one horizontal and one vertical, and so moves two
    // edges.
    if (z == 1 || z == 4 || z == 7) r.left += dx;
    if (z == 3 || z == 6 || z == 9) r.right += dx;
    if (z == 1 || z == 2 || z == 3) r.top += dy;
    if (z == 7 || z == 8 || z == 9) r.bottom += dy;
    // The minimum is exclusive and the maximum inclusive: with a minimum width of 200, 200 is
    // refused and 201 accepted. A refused size leaves the window as it is for this move.
    apply = r.Width() > m_nMinTrackWidth && r.Height() > m_nMinTrackHeight && r.Width() <= m_nMaxTrackWidth &&
            r.Height() <= m_nMaxTrackHeight;
  }
  if (apply && !IsMaximised()) SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_SHOWWINDOW);
  CRect now;
  GetWindowRect(&now);
  // m_rcDlg is kept in client coordinates, the form SetBtnPos needs to place buttons from its
  // right and top.
  ScreenToClient(&now);
  m_rcDlg = now;
  CDialog::OnMouseMove(nFlags, point);
}

void CBaseHallDialog::OnLButtonUp(UINT nFlags, CPoint point) {
  m_buttonDown = 0;
  m_pressZone = 0;
  ReleaseCapture();
  CDialog::OnLButtonUp(nFlags, point);
}

// Relies on the zone last stored by OnMouseMove. Opposite corners and opposite edges share a
// shape, and returning TRUE stops further cursor handling.
BOOL CBaseHallDialog::OnSetCursor(CWnd*, UINT, UINT) {
  LPCTSTR shape = IDC_ARROW;
  if (!IsMaximised()) {
    switch (m_hoverZone) {
      case 1:
      case 9:
        shape = IDC_SIZENWSE;
        break;
      case 2:
      case 8:
        shape = IDC_SIZENS;
        break;
      case 3:
      case 7:
        shape = IDC_SIZENESW;
        break;
      case 4:
      case 6:
        shape = IDC_SIZEWE;
        break;
      default:
        break;
    }
  }
  ::SetCursor(LoadCursor(nullptr, shape));
  return TRUE;
}

void CBaseHallDialog::OnLButtonDblClk(UINT nFlags, CPoint point) {
  // Row 20, the strip's bottom, still counts as title, and only the height is checked.
  if (point.y <= m_rcTitle.bottom) {
    if (IsMaximised() && !IsIconic())
      PostMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    else if (!IsMaximised() && !IsIconic())
      PostMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  }
  CDialog::OnLButtonDblClk(nFlags, point);
}

// Maximising is this window's own rule (the work area's width, the height
// of the full screen without the task bar, at the top left), so the
// toolkit's maximised state is not used: the window keeps its state itself
// and the toolkit would place a maximised window by its rules instead.
void CBaseHallDialog::OnSysCommand(UINT nID, LPARAM lParam) {
  // The system uses the low four bits of a command itself, so 0xF012 has to be read as 0xF010
  // before comparing.
  const UINT cmd = nID & 0xFFF0;
  if (cmd == SC_MAXIMIZE) {
    // When the flag is set, this one maximise takes m_rcDlg as the rectangle to return to; later
    // ones take the window's actual position.
    if (m_directMax) {
      m_rcRestore = m_rcDlg;
      m_directMax = 0;
    } else {
      GetWindowRect(&m_rcRestore);
    }
  } else if (cmd == SC_MINIMIZE && !IsMaximised()) {
    GetWindowRect(&m_rcRestore);
  }
  if (cmd != SC_MAXIMIZE && cmd != SC_RESTORE) {
    CDialog::OnSysCommand(nID, lParam);
    return;
  }
  // A minimised window is first brought back by the toolkit, and only then given its size here.
  if (IsIconic()) CDialog::OnSysCommand(SC_RESTORE, lParam);
  if (!m_hWnd) return;
  // Set before SetWindowPos, because OnSize reads it to choose the button state when the new size
  // arrives.
  m_maximised = cmd == SC_MAXIMIZE;
  if (m_maximised) {
    // Preset to the whole screen, so the width is still usable if the work area cannot be read.
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    SetWindowPos(nullptr, 0, 0, work.right - work.left,
                 GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYCAPTION), SWP_NOZORDER);
  } else {
    SetWindowPos(nullptr, m_rcRestore.left, m_rcRestore.top, m_rcRestore.Width(), m_rcRestore.Height(), SWP_NOZORDER);
  }
  CRect client;
  GetClientRect(&client);
  // If the size message already arranged the buttons for this state and size, this changes
  // nothing; it matters when the state changed but the size did not.
  Arrange(m_maximised ? 0 : 2, client.Width(), client.Height());
  ReFresh();
}
