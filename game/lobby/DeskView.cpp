/*
 * Draws the desks of a game room, with their chairs and players, into an off-screen picture that
 * OnDraw copies to the window. InitDeskView loads the game's module, whose exported functions draw
 * the desks and give the chair rectangles, and starts a worker that fetches show pictures.
 * RecalcLayout and DrawAllDesks build the whole picture; DrawDesk later repaints single desks in
 * it, at once or when a suspended redraw resumes. The worker reports back by a posted message and
 * shares a state object with the view, whose stop flag and lock order its last post against the
 * window's destruction.
 */
#include "game/lobby/DeskView.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/DeskViewShows.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/PlayerRecords.h"
#include "game/skinui/BaseHallDialog.h"
#include "include/tavolex/MessageIds.h"
#include "platform/core/GbkText.h"
#include "platform/sys/Module.h"
#include "platform/sys/Path.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/sys/Thread.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinApp.h"

IMPLEMENT_DYNCREATE(CDeskView, CObject)

namespace {

constexpr UINT_PTR kCountdownTimer = 4;
constexpr int kCountdownStart = 30;
constexpr DWORD kProfileBuffer = 1024;

// The waiting screen hid the ready button: the next real paint shows it again.
bool g_readyHiddenByWait = false;

// `format` may take one string and nothing else. A result longer than 511 characters is cut off,
// so a long game name shortens the notice instead of overrunning the buffer.
std::string Fmt(const char* format, const std::string& text) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, text.c_str());
  return buffer;
}

// A missing file, section or key gives an empty string, the same as an empty value, so callers
// test for empty and keep their defaults. At most 1023 characters are returned.
std::string Profile(const char* section, const char* key, const std::string& file) {
  char value[kProfileBuffer] = {};
  GetPrivateProfileStringA(section, key, "", value, kProfileBuffer, file.c_str());
  return value;
}

// Without a loaded skin the bare name comes back unchanged.
std::string SkinFile(const char* name) { return g_pHallSkin ? g_pHallSkin->GetSkinFilePath(name) : name; }

// The view's two bitmaps live in the program folder's res/ludora/ by number.
void RegisterDeskBitmaps() {
  // Runs once per process, however many views are set up. The early return below also counts as
  // done, so a folder name that can't be converted to GBK is not tried again.
  static std::once_flag once;
  std::call_once(once, [] {
    std::string folder;
    if (!plat::Utf8ToGbk(plat::ProgramFolder() + "/res/ludora/", folder)) return;
    for (UINT id : {IDB_DESK_READY, IDB_DESK_LOCK})
      plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Bitmap, id, folder + std::to_string(id) + ".bmp");
  });
}

bool IsVipKind(BYTE kind) { return kind == 2 || kind == 12 || kind == 22 || kind == 32; }

}  // namespace

// The cell size comes from the skin's desk picture, with 5 pixels more height as a gap between
// rows. The anti-cheating room replaces it with fixed sizes, which RecalcLayout in turn replaces
// with the client area.
CDeskView::CDeskView() {
  if (g_pHallSkin && !g_pHallSkin->GetDeskPicture().isNull()) {
    m_cellWidth = g_pHallSkin->GetDeskPicture().width();
    m_cellHeight = g_pHallSkin->GetDeskPicture().height() + 5;
  }
  if (CHallRoomInfo* room = Room(); room && room->m_roomKind == kAntiCheatRoomKind) {
    m_cellWidth = kAntiCheatCellWidth;
    m_cellHeight = kAntiCheatCellHeight;
  }
  OnMessage(WM_DESKVIEW_SHOWS_UPDATED, &CDeskView::OnShowsUpdated);
  OnMessage(WM_DESKVIEW_SUSPEND_REDRAW, &CDeskView::OnSuspendRedraw);
  OnMessage(WM_DESKVIEW_RESUME_REDRAW, &CDeskView::OnResumeRedraw);
  OnMessage(WM_DESKVIEW_IGNORED, [](WPARAM, LPARAM) -> LRESULT { return 0; });
  OnMessage(OCM_NOTIFY, &CDeskView::OnCoolScrollBarDraw);
  OnMessage(WM_MEASUREITEM, [this](WPARAM, LPARAM l) { return CDeskPlayerMenu::OnMeasureItem(this, l); });
  OnMessage(WM_DRAWITEM, [this](WPARAM, LPARAM l) { return CDeskPlayerMenu::OnDrawItem(this, l); });
  OnCommand(IDC_DESK_READY, &CDeskView::OnReadyButton);
  OnCommand(IDC_DESK_JOIN, &CDeskView::OnJoinButton);
  // The lambda copies `command`, so each menu id keeps its own value after the loop has moved on.
  for (UINT command : CDeskPlayerMenu::Commands()) OnCommand(command, [this, command] { m_playerMenu.Run(command); });
}

CDeskView::~CDeskView() {
  // The window goes first, while this object is still a desk view.
  if (GetSafeHwnd()) DestroyWindow();
  m_scrollSkin.reset();
  m_waitPicture.reset();
  // OnDestroy sets this too, but runs only for a view that had a window.
  m_worker->stop = true;
  // Released after the window is gone: the drawing functions called while painting lie in this
  // module.
  if (m_module) ::FreeLibrary(m_module);
  m_module = nullptr;
}

// Asked anew at each use instead of being kept, as the connection or its room may be gone. Callers
// must expect null.
CHallRoomInfo* CDeskView::Room() {
  return g_pCharServerConnection ? g_pCharServerConnection->GetRoomConnection() : nullptr;
}

bool CDeskView::IsHallMainWindow() { return dynamic_cast<CBaseHallDialog*>(AfxGetMainWnd()) != nullptr; }

// The range test comes before GetDesk, so an index from a message or from the dirty list can be
// passed unchecked. A desk slot inside the range may still be null.
bool CDeskView::DeskUsable(CHallRoomInfo* room, int index) const {
  return room && index >= 0 && index < room->GetDeskCount() && room->GetDesk(index) != nullptr;
}

// ---------------------------------------------------------------- set-up

void CDeskView::InitDeskView() {
  // Without the module's functions nothing can be drawn. The cleared flag makes DrawAllDesks and
  // DrawDesk return at once, and neither the worker nor the buttons are started.
  if (!LoadGameModule()) {
    m_moduleBound = false;
    return;
  }
  m_worker->stop = false;
  m_worker->view = GetSafeHwnd();
  {
    CHallRoomInfo* entered = Room();
    plat::Thread worker;
    // The thread is detached and may outlive the view, so it gets its own shared references to the
    // state and the show numbers and no pointer to the view. If it can't start, the view works on
    // without the picture update.
    if (worker.Start([state = m_worker, shows = entered ? entered->SharedShowNumbers() : nullptr] {
          ShowUpdateThread(state, shows);
        }))
      worker.Detach();
  }

  const std::string skinPath = g_pHallSkin ? g_pHallSkin->GetSkinPath() : std::string();
  m_scrollSkin = std::make_unique<CSkinScrollBar>();
  m_scrollSkin->Initialize(skinPath.c_str());
  if (CSkinMaker::m_spSkinMaker) CSkinMaker::m_spSkinMaker->SetupCoolScrollBar(this, nullptr);

  CHallRoomInfo* room = Room();
  // The button's window marks the first set-up: a repeated call skips this block and so doesn't
  // create the button or register for the room's messages twice.
  if (!m_readyButton.GetSafeHwnd()) {
    m_readyButton.LoadBMP(SkinFile(kReadyButtonPicture).c_str());
    m_readyButton.CreateBtn(this, IDC_DESK_READY);
    m_readyButton.ShowWindow(SW_HIDE);
    m_handCursor = LoadCursor(nullptr, IDC_HAND);
    if (room) {
      for (WORD id : {MSG_RS_PLAYER_SIT, MSG_RS_KICKED_FROM_DESK, MSG_RS_PLAYER_READY, MSG_RS_ANTICHEAT_STATE,
                      MSG_LOCAL_LOCATE_PLAYER, MSG_LOCAL_DESK_PLAYER_CHANGED, MSG_LOCAL_DESK_CHANGED,
                      MSG_LOCAL_DESK_ITEM_CHANGED})
        RegisterMessage(id, room->GetNotifierRegistry());
    }
    // Must come before the two LoadBitmap calls, which find their files by the numbers registered
    // here.
    RegisterDeskBitmaps();
    m_readyIcon.LoadBitmap(IDB_DESK_READY);
    m_lockIcon.LoadBitmap(IDB_DESK_LOCK);
    if (!m_framePen.GetSafeHandle()) m_framePen.CreatePen(PS_SOLID, 2, RGB(255, 255, 0));
  }

  if (!room || !g_pCharServerConnection) return;
  const std::string gameIni = g_pCharServerConnection->GetGameIniPath(room->GetRoom()->gameId);

  // Only a big-desk room has the join button. Its picture is named by the game's own ini file, and
  // DrawAllDesks moves it to the position that the module returns.
  if (room->m_bigDesk && !m_joinButton.GetSafeHwnd()) {
    m_joinButton.LoadBMP(Profile("Skin", "HallJoinBtnPic", gameIni).c_str());
    m_joinButton.CreateBtn(this, IDC_DESK_JOIN);
    m_joinButton.ShowWindow(SW_SHOW);
  }

  if (g_pHallSkin) {
    const std::string colour = Profile("DeskView", "BKColor", g_pHallSkin->GetSkinIniPath());
    int r = 0, g = 0, b = 0;
    // Expects text such as "RGB(10,20,30)". Unless all three numbers are read, the background
    // colour stays as it was.
    if (!colour.empty() && std::sscanf(colour.c_str(), "RGB(%d,%d,%d)", &r, &g, &b) == 3) m_background = RGB(r, g, b);
  }
  const std::string lockPos = Profile("TABLE", "LockPos", SkinFile(kTableIni));
  int x = 0, y = 0;
  // Two numbers such as "12,8", an offset from the desk's origin at which DrawDesk puts the lock
  // icon. Other text leaves the position alone.
  if (!lockPos.empty() && std::sscanf(lockPos.c_str(), "%d,%d", &x, &y) == 2) {
    m_lockX = x;
    m_lockY = y;
  }

  if (!m_textFont.GetSafeHandle())
    m_textFont.CreateFont(14, 0, 0, 0, 400, FALSE, FALSE, FALSE, 0, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          DEFAULT_QUALITY, 0x20, "Verdana");
  if (!m_numberFont.GetSafeHandle())
    m_numberFont.CreateFont(18, 0, 0, 0, 700, FALSE, FALSE, FALSE, 0, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                            DEFAULT_QUALITY, 0x20, "Verdana");

  // Dropped first, so a failed load leaves no picture and OnDraw shows the plain waiting
  // background.
  m_waitPicture.reset();
  std::string native;
  if (plat::NativePath(SkinFile(kWaitPicture), native)) {
    auto picture = std::make_unique<QImage>();
    if (picture->load(QString::fromUtf8(native.c_str()))) m_waitPicture = std::move(picture);
  }
}

// What the module must export depends on the room: a big desk needs one function, a room of
// nonzero kind only the library itself, and an ordinary room the desk drawing function plus those
// of LoadDeskExports. A special-desk room needs DrawUnNormalDesk as well. The first one missing is
// reported to the user and ends the loading.
BOOL CDeskView::LoadGameModule() {
  CHallRoomInfo* room = Room();
  if (!g_pCharServerConnection || !AfxGetMainWnd() || !room) return FALSE;
  const BYTE gameId = room->GetRoom()->gameId;
  const std::string name = g_pCharServerConnection->GetGameName(gameId);
  m_modulePath = g_pCharServerConnection->GetGameModulePath(gameId);
  // A repeated set-up gives up its earlier reference here, so the view holds one library reference
  // at a time.
  if (m_module) ::FreeLibrary(m_module);
  m_module = ::LoadLibrary(m_modulePath.c_str());
  if (!m_module) {
    AfxMessageBox((std::string(kLoadGameFailed) + Fmt(kNamedFailed, name)).c_str(), 0);
    return FALSE;
  }
  if (room->m_bigDesk) {
    m_drawLobbyDesk = reinterpret_cast<tavolex::DrawLobbyDeskFn>(::GetProcAddress(m_module, tavolex::kDrawLobbyDesk));
    if (!m_drawLobbyDesk) {
      AfxMessageBox((std::string(kNoDrawLobbyDesk) + Fmt(kNamedFailed, name)).c_str(), 0);
      return FALSE;
    }
    return TRUE;
  }
  if (room->m_roomKind != 0) return TRUE;
  m_drawLobbyAllDesk =
      reinterpret_cast<tavolex::DrawLobbyAllDeskFn>(::GetProcAddress(m_module, tavolex::kDrawLobbyAllDesk));
  if (!m_drawLobbyAllDesk) {
    AfxMessageBox((std::string(kNoDrawLobbyAllDesk) + Fmt(kNamedFailed, name)).c_str(), 0);
    return FALSE;
  }
  if (room->m_specialDesk) {
    m_drawUnNormalDesk =
        reinterpret_cast<tavolex::DrawUnNormalDeskFn>(::GetProcAddress(m_module, tavolex::kDrawUnNormalDesk));
    if (!m_drawUnNormalDesk) {
      AfxMessageBox(Fmt(kNoDrawUnNormalDesk, name).c_str(), 0);
      return FALSE;
    }
  }
  if (!LoadDeskExports(room, m_module)) {
    AfxMessageBox(Fmt(kNoDeskExports, name).c_str(), 0);
    return FALSE;
  }
  return TRUE;
}

// Stops at the first missing function, names it in a message box and returns false. LoadGameModule
// then shows its own general notice, so the user sees two boxes for one missing export.
bool CDeskView::LoadDeskExports(CHallRoomInfo* room, HMODULE module) {
  const std::string name = g_pCharServerConnection && room ? g_pCharServerConnection->GetGameName(room->GetRoom()->gameId)
                                                           : std::string();
  auto missing = [&](const char* text) {
    AfxMessageBox(Fmt(text, name).c_str(), 0);
    return false;
  };
  m_drawChair = reinterpret_cast<tavolex::DrawChairFn>(::GetProcAddress(module, tavolex::kDrawChair));
  if (!m_drawChair) return missing(kNoDrawChair);
  m_getChairRect = reinterpret_cast<tavolex::GetChairRectFn>(::GetProcAddress(module, tavolex::kGetChairRect));
  if (!m_getChairRect) return missing(kNoGetChairRect);
  m_getGameDeskRect =
      reinterpret_cast<tavolex::GetGameDeskRectFn>(::GetProcAddress(module, tavolex::kGetGameDeskRect));
  if (!m_getGameDeskRect) return missing(kNoGetGameDeskRect);
  m_drawDeskPlayerInfo =
      reinterpret_cast<tavolex::DrawDeskPlayerInfoFn>(::GetProcAddress(module, tavolex::kDrawDeskPlayerInfo));
  if (!m_drawDeskPlayerInfo) return missing(kNoDrawDeskPlayerInfo);
  return true;
}

// ---------------------------------------------------------------- geometry

CRect CDeskView::GetDeskRect(int deskIndex) {
  CRect client;
  GetClientRect(&client);
  const int width = client.Width();
  // The anti-cheating room has a single cell, the whole client area, whatever the index.
  if (CHallRoomInfo* room = Room(); room && room->m_roomKind == kAntiCheatRoomKind) return client;
  m_desksPerRow = m_cellWidth > 0 ? width / m_cellWidth : 0;
  // A window narrower than one cell still gets one column, which also keeps the divisions below
  // from dividing by zero.
  if (m_desksPerRow <= 0) m_desksPerRow = 1;
  // The width is shared out evenly, so columns may be wider than m_cellWidth. With a width of 1000
  // and cells of 300 there are 3 columns of 333; desk 5 falls in column 2, row 1 and starts at x =
  // 666.
  const int columnWidth = static_cast<int>(static_cast<unsigned>(width) / static_cast<unsigned>(m_desksPerRow));
  const int column = deskIndex % m_desksPerRow;
  const int row = deskIndex / m_desksPerRow;
  CRect cell;
  cell.left = columnWidth * column;
  cell.top = m_cellHeight * row;
  cell.bottom = cell.top + m_cellHeight;
  // The last column takes the pixels lost in the division: in that example it ends at 1000, not
  // 999.
  cell.right = (m_desksPerRow > 1 && column == m_desksPerRow - 1) ? width : cell.left + columnWidth;
  return cell;
}

int CDeskView::GetTotalHeight(int clientWidth) {
  CHallRoomInfo* room = Room();
  if (!room) return 0;
  // Must count desks per row as GetDeskRect does, or the scroll range won't match the drawn rows.
  const int perRow = std::max(1, m_cellWidth > 0 ? clientWidth / m_cellWidth : 0);
  const int count = room->GetDeskCount();
  // Rounds up to whole rows: 10 desks at 3 per row give (10 + 2) / 3 = 4 rows. A room without
  // desks has height 0.
  return (count + perRow - 1) / perRow * m_cellHeight;
}

void CDeskView::OnSize(UINT nType, int cx, int cy) {
  if (cx != 0 && cy != 0) {
    int width = cx;
    int height = GetTotalHeight(width);
    if (height > cy) {
      // A vertical bar will take its width from the grid.
      width -= GetSystemMetrics(SM_CXVSCROLL);
      height = GetTotalHeight(width);
    }
    CHallRoomInfo* room = Room();
    if (!room) return;
    // The single desk fills the client area, so there is nothing to scroll.
    if (room->m_roomKind == kAntiCheatRoomKind)
      SetScrollSizes(MM_TEXT, CSize(0, 0));
    else
      SetScrollSizes(MM_TEXT, CSize(width, height));
  } else if (!Room()) {
    return;
  }
  SetFocus();
  CScrollView::OnSize(nType, cx, cy);
}

BOOL CDeskView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
  // With Shift or Ctrl held the wheel doesn't scroll the view, and FALSE reports it as not
  // handled.
  if (nFlags & (MK_SHIFT | MK_CONTROL)) return FALSE;
  return DoMouseWheel(nFlags, zDelta, pt);
}

LRESULT CDeskView::OnCoolScrollBarDraw(WPARAM, LPARAM lParam) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (!hdr || hdr->code != NM_COOLSB_CUSTOMDRAW) return Default();
  // The view's own skin, made in InitDeskView, goes before the shared skin maker.
  if (m_scrollSkin) return m_scrollSkin->OnCoolSBCustromDraw(hdr, this);
  return CSkinMaker::m_spSkinMaker ? CSkinMaker::m_spSkinMaker->OnCoolSBCustromDraw(hdr, this) : 0;
}

void CDeskView::RecalcLayout() {
  DeletePicture();
  CHallRoomInfo* room = Room();
  if (room && room->m_roomKind == kAntiCheatRoomKind) {
    CRect client;
    GetClientRect(&client);
    // The one desk of this room is as large as the window, so its cell must follow each change of
    // size before the drawing below.
    m_cellWidth = client.Width();
    m_cellHeight = client.Height();
  }
  DrawAllDesks();
  // What the window showed came from the old picture.
  Invalidate(FALSE);
}

// RestoreDC takes the font and the pen out of the DC, and deleting the DC frees the bitmap. GDI
// doesn't delete a bitmap that is still selected, so the bitmap goes last. Without a picture the
// call does nothing.
void CDeskView::DeletePicture() {
  if (!m_picture.GetSafeHdc()) return;
  m_picture.RestoreDC(m_savedState);
  m_picture.DeleteDC();
  m_pictureBitmap.DeleteObject();
  m_savedState = 0;
}

void CDeskView::OnDestroy() {
  // The stop flag first: a worker still downloading ends at its next step
  // instead of posting.
  m_worker->stop = true;
  {
    // The worker posts under this lock after a last look at the flag. Once the lock is held here,
    // it has either posted already or will see the flag, so no post follows the window's end. This
    // may wait for a running fetch of show pictures, which holds the same lock.
    plat::ScopedLock<plat::CriticalSection> hold(m_worker->pictureLock);
    DeletePicture();
  }
  CScrollView::OnDestroy();
}

void CDeskView::OnTimer(UINT_PTR nIDEvent) {
  // The tick that brings the counter to 0 stops the timer and puts 30 back for the next run. Other
  // timers don't touch the counter, because the id is tested first.
  if (nIDEvent == kCountdownTimer && --m_timerCountdown <= 0) {
    m_timerCountdown = kCountdownStart;
    KillTimer(kCountdownTimer);
  }
  CScrollView::OnTimer(nIDEvent);
}


// ---------------------------------------------------------------- drawing

CSize CDeskView::PictureSize() {
  CRect client;
  GetClientRect(&client);
  const CSize total = GetTotalSize();
  // At least as large as the client area, so that a few desks in a big window still leave no part
  // of it without picture.
  return CSize(std::max<LONG>(total.cx, client.Width()), std::max<LONG>(total.cy, client.Height()));
}

// The point from which the module's chair rectangles are measured: set from the middle of the
// cell, so a desk stays centred when its column is wider than the cell size.
CPoint CDeskView::DeskOrigin(const CRect& cell) const {
  return CPoint(cell.left + cell.Width() / 2 - kDeskOriginLeft, cell.top + kDeskOriginTop);
}

// Gives the rectangle relative to the desk's origin, and callers must shift it. The module returns
// a pointer, so the value is copied at once; a missing function or a null result gives an empty
// rectangle.
CRect CDeskView::ModuleChairRect(int chair) {
  if (!m_getChairRect) return CRect();
  DWORD c = static_cast<DWORD>(chair);
  const RECT* r = m_getChairRect(&c, 0);
  return r ? CRect(*r) : CRect();
}

int CDeskView::GameDeskHeight() {
  if (!m_getGameDeskRect) return 0;
  const RECT r = m_getGameDeskRect(RECT{0, 0, 0, 0}, 0);
  return r.bottom - r.top;
}

void CDeskView::DrawAllDesks() {
  // Builds the picture from nothing: new DC, new bitmap, then all desks. The font, pen, hollow
  // brush and text mode chosen here stay in the DC, and DrawDesk relies on them later.
  if (!m_moduleBound) return;
  DeletePicture();
  if (!m_picture.CreateCompatibleDC(nullptr)) {
    PostQuitMessage(0);
    return;
  }
  const CSize size = PictureSize();
  {
    CClientDC client(this);
    // Made to match the window's DC, since a new memory DC is monochrome and a bitmap made to
    // match it would be too. The lower bound of 1 covers an empty client area.
    m_pictureBitmap.CreateCompatibleBitmap(&client, std::max<LONG>(1, size.cx), std::max<LONG>(1, size.cy));
  }
  m_picture.SelectObject(&m_pictureBitmap);
  // Saved after the bitmap is selected and before the font and pen are, so that DeletePicture can
  // take those two out by restoring.
  m_savedState = m_picture.SaveDC();
  if (m_numberFont.GetSafeHandle()) m_picture.SelectObject(&m_numberFont);
  m_picture.SetTextColor(RGB(255, 255, 255));
  if (m_framePen.GetSafeHandle()) m_picture.SelectObject(&m_framePen);
  m_picture.SelectStockObject(NULL_BRUSH);
  m_picture.SetBkMode(TRANSPARENT);

  CHallRoomInfo* room = Room();
  if (!room) return;
  if (room->m_bigDesk) {
    CRect client;
    GetClientRect(&client);
    int x = 0, y = 0;
    if (m_drawLobbyDesk) m_drawLobbyDesk(&m_picture, client, &x, &y);
    if (m_joinButton.GetSafeHwnd()) m_joinButton.MoveTo(x, y);
  } else if (room->m_roomKind == 0) {
    m_picture.FillSolidRect(0, 0, size.cx, size.cy, m_background);
    // DrawDeskChairs numbers the recorded layouts with this counter and raises it before use, so
    // the first desk drawn is stored under 1. A null desk takes no number.
    m_layoutCounter = 0;
    const CRect picture(0, 0, size.cx, size.cy);
    for (int d = 0; d < room->GetDeskCount(); ++d) {
      CHallDeskInfo* desk = room->GetDesk(d);
      if (!desk) continue;
      const CRect cell = GetDeskRect(d);
      const CPoint origin = DeskOrigin(cell);
      int x = origin.x, y = origin.y;
      BYTE index = static_cast<BYTE>(d);
      // A view whose module was never bound has no desk to draw.
      if (m_drawLobbyAllDesk) m_drawLobbyAllDesk(&m_picture, cell, static_cast<int>(desk->m_playing), picture, &index);
      DrawDeskChairs(&cell, &x, &y, &m_picture, room, desk);
      if (room->m_specialDesk) DrawUnNormal(&m_picture, desk, cell);
    }
    CRect client;
    GetClientRect(&client);
    // A first desk narrower than the window means several columns, which GetDeskRect fits to the
    // width; a wider scroll range would only bring up a useless horizontal bar.
    if (room->GetDeskCount() > 0 && GetDeskRect(0).Width() < client.Width() && GetTotalSize().cx > client.Width())
      SetScrollSizes(MM_TEXT, CSize(client.Width(), GetTotalSize().cy));  // no horizontal bar
  }
  // Ends the waiting screen: from here on OnDraw copies the picture, and DrawDeskChairs no longer
  // records positions.
  m_layoutPending = false;
}

void CDeskView::DrawDeskChairs(const CRect* cell, int* originX, int* originY, CDC* dc, CHallRoomInfo* room,
                               CHallDeskInfo* desk) {
  if (!desk || !dc) return;
  // While the layout is pending, the chair rectangles are also stored in m_layouts, in picture
  // coordinates. Later repaints only draw.
  const bool recording = m_layoutPending;
  DeskLayout layout;
  if (recording) {
    ++m_layoutCounter;
    if (cell) layout.desk = *cell;
    layout.originX = *originX;
    layout.originY = *originY;
  }
  // The limit keeps the index inside the seat array even if a desk reports more chairs.
  const int chairs = static_cast<int>(std::min<DWORD>(desk->m_chairs, CHallDeskInfo::kMaxChairs));
  for (int c = 0; c < chairs; ++c) {
    CRect chair = ModuleChairRect(c);
    chair.OffsetRect(*originX, *originY);
    CRoomPlayer* player = desk->m_seated[c];
    if (recording) layout.chairs[c] = chair;
    if (!player) {
      BYTE index = static_cast<BYTE>(c);
      if (m_drawChair) m_drawChair(dc, originX, originY, &index, 0);
      continue;
    }
    if (AfxGetMainWnd()) {
      CRect figure = chair;
      figure.InflateRect(5, 5);
      DrawFigure(player, dc, figure);
    }
    const BYTE ready = player->m_info.ready;
    if (ready && !desk->m_playing) {
      // Even chairs have the mark 5 pixels to their right, odd ones 10 pixels to their left. With
      // an icon 20 wide and an odd chair starting at 100, x is 70 and the icon ends at 90.
      const int x = c % 2 == 0 ? chair.right + 5 : chair.left - m_readyIcon.GetWidth() - 10;
      m_readyIcon.DrawTransparent(dc, x, chair.top + 2);
    }
    DrawPlayerInfo(player, dc, room, c, *originX, *originY);
  }
  if (recording) m_layouts[m_layoutCounter] = layout;
}

void CDeskView::DrawFigure(CRoomPlayer* player, CDC* dc, const CRect& figure) {
  DrawPlayerShowFigure(player, dc, figure);
}

void CDeskView::DrawPlayerInfo(CRoomPlayer* player, CDC* dc, CHallRoomInfo* room, int chair, int originX,
                               int originY) {
  if (!player || !dc || !room || !m_drawDeskPlayerInfo) return;
  const std::string name = GetPlayerName(player);
  const std::string value = PlayerValueText(*room, *player);
  const bool own = player == room->GetOwnPlayer();
  const BYTE kind = player->m_info.userKind;
  COLORREF colour;
  // These kinds get orange for the user himself and red for others; the remaining kinds get green
  // and white.
  if (IsVipKind(kind))
    colour = own ? RGB(255, 128, 0) : RGB(255, 0, 0);
  else
    colour = own ? RGB(0, 255, 0) : RGB(255, 255, 255);
  // The picture's DC normally holds the number font, so the text font is selected only for this
  // call and the earlier one put back.
  CFont* previous = m_textFont.GetSafeHandle() ? dc->SelectObject(&m_textFont) : nullptr;
  dc->SetTextColor(colour);
  // Left unshifted, unlike the figure's rectangle, because the origin is passed to the module
  // separately.
  CRect rect = ModuleChairRect(chair);
  m_drawDeskPlayerInfo(dc, &rect, chair, originX, originY, CString(value.c_str()), CString(name.c_str()), colour, 0);
  if (previous) dc->SelectObject(previous);
}

void CDeskView::DrawUnNormal(CDC* dc, CHallDeskInfo* desk, const CRect& cell) {
  if (!m_drawUnNormalDesk) return;
  // Only a private desk passes its figures and name; for others the module gets zeros and an empty
  // name. A chip value of 20 is passed as 1000. The module receives pointers to these local
  // copies, not to the desk's fields.
  const bool priv = desk->m_private != 0;
  int flag = static_cast<int>(desk->m_private);
  RECT rect = cell;
  DWORD minRounds = priv ? desk->m_minRounds : 0;
  DWORD chips = priv ? desk->m_chipValue * 50 : 0;
  CString name(priv ? desk->m_privateName.c_str() : "");
  SIZE cellSize{m_cellWidth, m_cellHeight};
  m_drawUnNormalDesk(dc, &flag, &rect, &minRounds, &chips, &name, &cellSize);
}

void CDeskView::DrawDesk(int deskIndex) {
  CHallRoomInfo* room = Room();
  // Changes the picture only, so the caller must invalidate the window. m_drawLobbyAllDesk is
  // looked up only for ordinary rooms, hence its test here.
  if (!room || room->m_bigDesk || !m_moduleBound || !m_picture.GetSafeHdc() || !m_drawLobbyAllDesk) return;
  CHallDeskInfo* desk = room->GetDesk(deskIndex);
  if (!desk) return;
  const CRect cell = GetDeskRect(deskIndex);
  const CPoint origin = DeskOrigin(cell);
  int x = origin.x, y = origin.y;
  const CSize size = PictureSize();
  BYTE index = static_cast<BYTE>(deskIndex);
  m_drawLobbyAllDesk(&m_picture, cell, static_cast<int>(desk->m_playing), CRect(0, 0, size.cx, size.cy), &index);
  if (desk->m_password) m_lockIcon.DrawTransparent(&m_picture, x + m_lockX, y + m_lockY);
  // No cell is passed, as it is needed only for recording a layout.
  DrawDeskChairs(nullptr, &x, &y, &m_picture, room, desk);
  if (deskIndex == m_currentDesk && g_pHallSkin) {
    const QImage& table = g_pHallSkin->GetDeskPicture();
    // The pen and hollow brush from DrawAllDesks draw a frame without filling it. For a table 200
    // wide at x = 50 it runs from 52 to 246.
    m_picture.Rectangle(x + 2, y + 2, x + table.width() - 4, y + table.height() - 4);
  }
  if (room->m_specialDesk) DrawUnNormal(&m_picture, desk, cell);
}

void CDeskView::HighlightChair(CHallDeskInfo* desk, int hoveredChair, const DeskLayout& layout) {
  CHallRoomInfo* room = Room();
  if (!desk || !room || !m_picture.GetSafeHdc()) return;
  CRoomPlayer* own = room->GetOwnPlayer();
  const bool ownAtDesk = own && own->m_pDesk != nullptr;
  // The saved state takes the local pen out of the DC again before the pen is destroyed at the end
  // of the method.
  const int saved = m_picture.SaveDC();
  CPen white(PS_SOLID, 1, RGB(255, 255, 255));
  m_picture.SelectObject(&white);
  m_picture.SelectStockObject(NULL_BRUSH);
  int x = layout.originX, y = layout.originY;
  const int chairs = static_cast<int>(std::min<DWORD>(desk->m_chairs, CHallDeskInfo::kMaxChairs));
  for (int c = 0; c < chairs; ++c) {
    const CRect r(layout.chairs[c]);
    CRoomPlayer* player = desk->m_seated[c];
    // Only a user not yet at a desk sees an empty chair framed. The other empty chairs are drawn
    // anew, which paints over the frame of a chair the mouse has left.
    if (c == hoveredChair && !ownAtDesk) {
      if (!player) m_picture.Rectangle(&r);
    } else if (!player) {
      BYTE index = static_cast<BYTE>(c);
      if (m_drawChair) m_drawChair(&m_picture, &x, &y, &index, 0);
    } else if (AfxGetMainWnd()) {
      CRect figure = r;
      figure.InflateRect(5, 5);
      DrawFigure(player, &m_picture, figure);
    }
  }
  m_picture.RestoreDC(saved);
}

CPoint CDeskView::GetReadyButtonPos(int deskIndex) {
  CHallRoomInfo* room = Room();
  // (0, 0) stands for "no place": an unusable desk, a room kind without this button, or a chair
  // count not listed below.
  if (!DeskUsable(room, deskIndex) || room->m_bigDesk || room->m_roomKind == kAntiCheatRoomKind) return CPoint(0, 0);
  int dx = 0, dy = 0;
  switch (room->GetDesk(deskIndex)->m_chairs) {
    case 2:
    case 3:
      dx = 2, dy = -15;
      break;
    case 4:
      dx = -2, dy = -2;
      break;
    case 5:
      break;
    case 6:
      dy = -15;
      break;
    default:
      return CPoint(0, 0);
  }
  const CRect cell = GetDeskRect(deskIndex);
  const CRect button = m_readyButton.GetRect();
  const int dh = GameDeskHeight();
  // Centres the button on the cell, then lowers it by half the desk's height. With a 300 by 200
  // cell at (0, 0), an 80 by 30 button, a desk 60 high and 4 chairs, x is 150 - 40 - 2 = 108 and y
  // is 100 - 15 + 30 - 2 = 113.
  return CPoint(cell.left + cell.Width() / 2 - button.Width() / 2 + dx,
                cell.top + cell.Height() / 2 - button.Height() / 2 + dh / 2 + dy);
}

void CDeskView::PlaceReadyButton() {
  CHallRoomInfo* room = Room();
  // A hidden button isn't moved, so it must be shown before this call, as OnDraw does.
  if (!room || !m_readyButton.GetSafeHwnd() || !m_readyButton.IsWindowVisible()) return;
  const int desk = GetPlayerDeskIndex(room->GetOwnPlayer());
  if (desk < 0) return;
  CPoint pos = GetReadyButtonPos(desk);
  CClientDC dc(this);
  OnPrepareDC(&dc);
  // Desk positions are in scrolled picture coordinates, a child window's in client ones. With the
  // view scrolled down by 200, y = 500 becomes 300.
  dc.LPtoDP(&pos);
  CRect rect;
  m_readyButton.GetWindowRect(&rect);
  m_readyButton.MoveWindow(pos.x, pos.y, rect.Width(), rect.Height());
}

void CDeskView::ShowDesk(int deskIndex) {
  CHallRoomInfo* room = Room();
  if (!room || deskIndex < 0 || deskIndex >= room->GetDeskCount()) return;
  m_currentDesk = deskIndex;
  const CRect cell = GetDeskRect(deskIndex);
  CRect visible;
  GetClientRect(&visible);
  visible.OffsetRect(GetScrollPosition());
  CRect common;
  // Scrolls only when no part of the cell is in sight; a partly visible desk stays where it is.
  if (!common.IntersectRect(cell, visible)) ScrollToPosition(cell.TopLeft());
}

void CDeskView::RedrawDesks(const std::vector<int>& desks) {
  CHallRoomInfo* room = Room();
  if (!room) return;
  bool drawn = false;
  for (int index : desks) {
    if (room->m_roomKind == kAntiCheatRoomKind || !DeskUsable(room, index)) continue;
    if (m_redrawSuspended) {
      // Drawing is put off until OnResumeRedraw. The map holds a desk once, however often it
      // changes meanwhile.
      m_dirtyDesks[index] = true;
    } else if (IsHallMainWindow()) {
      DrawDesk(index);
      drawn = true;
    }
  }
  if (drawn) Invalidate(TRUE);
}

void CDeskView::OnDraw(CDC* pDC) {
  if (!m_picture.GetSafeHdc() || !pDC) return;
  CRect client;
  GetClientRect(&client);
  // Turns the client area into picture coordinates, so the same numbers serve as source and target
  // of the copies below.
  pDC->DPtoLP(&client);
  if (m_layoutPending) {
    if (m_readyButton.GetSafeHwnd() && m_readyButton.IsWindowVisible()) {
      m_readyButton.ShowWindow(SW_HIDE);
      g_readyHiddenByWait = true;
    }
    const CSize size = PictureSize();
    CDC mem;
    // As large as the whole picture, because the drawing uses scrolled coordinates: a view
    // scrolled to 400 paints its waiting screen at y = 400.
    CBitmap bitmap;
    if (!mem.CreateCompatibleDC(pDC) || !bitmap.CreateCompatibleBitmap(pDC, std::max<LONG>(1, size.cx),
                                                                         std::max<LONG>(1, size.cy)))
      return;
    CBitmap* old = mem.SelectObject(&bitmap);
    mem.FillSolidRect(&client, kDeskViewWaitBackground);
    if (m_waitPicture && !m_waitPicture->isNull()) {
      const int x = client.left + client.Width() / 2 - m_waitPicture->width() / 2;
      const int y = client.top + client.Height() / 2;
      if (QPainter* painter = mem.Painter()) painter->drawImage(QPoint(x, y), *m_waitPicture);
    }
    pDC->BitBlt(client.left, client.top, client.Width(), client.Height(), &mem, client.left, client.top, SRCCOPY);
    // The local bitmap is destroyed before its DC, so it must be taken out of the DC first.
    mem.SelectObject(old);
    return;
  }
  if (g_readyHiddenByWait) {
    g_readyHiddenByWait = false;
    // Shown before it is placed, since PlaceReadyButton ignores a hidden button.
    if (m_readyButton.GetSafeHwnd()) m_readyButton.ShowWindow(SW_SHOW);
    PlaceReadyButton();
  }
  pDC->BitBlt(client.left, client.top, client.Width(), client.Height(), &m_picture, client.left, client.top, SRCCOPY);
}

// Handles the worker's message on the window's own thread, so the desks are repainted there and
// not by the worker.
LRESULT CDeskView::OnShowsUpdated(WPARAM, LPARAM) {
  CHallRoomInfo* room = Room();
  if (!room) return 0;
  for (int d = 0; d < room->GetDeskCount(); ++d)
    if (room->GetDesk(d)) DrawDesk(d);
  Invalidate(TRUE);
  return 0;
}

LRESULT CDeskView::OnSuspendRedraw(WPARAM, LPARAM) {
  if (Room()) m_redrawSuspended = true;
  return 0;
}

LRESULT CDeskView::OnResumeRedraw(WPARAM, LPARAM) {
  // Cleared first, so that later changes are drawn directly again.
  m_redrawSuspended = false;
  CHallRoomInfo* room = Room();
  if (!room || room->m_roomKind == kAntiCheatRoomKind || m_dirtyDesks.empty()) return 0;
  for (const auto& [index, dirty] : m_dirtyDesks)
    if (DeskUsable(room, index) && IsHallMainWindow()) DrawDesk(index);
  Invalidate(TRUE);
  m_dirtyDesks.clear();
  return 0;
}

// ---------------------------------------------------------------- the worker

void CDeskView::ShowUpdateThread(std::shared_ptr<DeskViewWorkerState> state, std::shared_ptr<RoomShowNumbers> shows) {
  // Each step first looks at the stop flag; the updater goes at every end.
  if (state->stop) return;
  ShowUpdaterRef updater = NewDeskShowUpdater();
  if (!updater) return;
  // The updater isn't released by itself, so every return after this point must go through
  // `finish`.
  auto finish = [&updater] { DeleteDeskShowUpdater(updater); };
  if (state->stop || !updater.LoadServerList()) return finish();
  if (state->stop || !updater.FetchFileInfo()) return finish();
  if (state->stop) return finish();
  {
    plat::ScopedLock<plat::CriticalSection> hold(state->pictureLock);
    // Without an open set of show numbers there is nothing to fetch, and the thread ends without
    // posting. Past this line `shows` isn't null, which the last test relies on.
    if (!shows || !shows->IsOpen() || !updater.FetchShowPictures(shows->Get())) return finish();
  }
  if (state->stop || !updater.FetchUpdateList()) return finish();
  if (state->stop || !updater.Run()) return finish();
  finish();
  if (state->stop) return;
  plat::ScopedLock<plat::CriticalSection> hold(state->pictureLock);
  // The flag is read again under the lock, since OnDestroy may have set it while this thread
  // waited. The window handle is used only if it is still clear.
  if (!state->stop && shows->IsOpen()) ::PostMessage(state->view, WM_DESKVIEW_SHOWS_UPDATED, 0, 0);
}
