/*
 * Runs the pop-up that shows one player's video enlarged. OnInitDialog loads the frame pieces and
 * buttons, and SetPosition derives the whole layout from their sizes and m_nScale. OnEraseBkgnd
 * composes the frame and the name from that layout, while the video itself goes to the child
 * window m_wndVideo, which Show and Hide attach to and detach from the session manager. Zooming
 * runs SetPosition again and then moves both windows. The player, the game window and m_bSelf come
 * from outside and have to be in place before Show for a video to be attached.
 */
#include "game/tablebase/PlayerAVDlg.h"

#include <QPainter>
#include <mutex>

#include "avengine/session/MevoLibApi.h"
#include "game/tablebase/AVShow.h"
#include "game/tablebase/BaseGameDlg.h"
#include "game/tablebase/SkinIni.h"
#include "platform/core/GbkText.h"
#include "platform/ui/Dc.h"
#include "platform/ui/NonClient.h"
#include "platform/ui/Snapshot.h"

#ifndef SWP_FRAMECHANGED
#define SWP_FRAMECHANGED 0x0020
#endif

namespace {

// The values index both kPieceFiles and m_pFrame, so the three have to keep the same order.
enum Piece { kCenter, kTop, kBottom, kLeft, kLeftTop, kLeftBottom, kRight, kRightTop, kRightBottom };
const char* const kPieceFiles[] = {"Center.png", "Top.png",   "Bottom.png",   "Left.png",       "LeftTop.png",
                                   "LeftBottom.png", "Right.png", "RightTop.png", "RightBottom.png"};
const char kSharedPictures[] = "Share/image/BaseGame/Share/AVDlg/";
constexpr int kMinScale = 1;
constexpr int kMaxScale = 6;
// The name's line lies this far below the video area.
constexpr int kNameLineOffset = 20;

void RegisterTemplate() {
  static std::once_flag once;
  // Several of these dialogs can be constructed, but the template needs registering once. Its size
  // is provisional: OnInitDialog moves the window to m_rcWnd.
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_PLAYER_AV_DLG;
    t.cx = 160;
    t.cy = 120;
    t.style = WS_POPUP;
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

// A piece that is absent or failed to load counts as 0 wide, so the layout closes up instead of
// failing.
int WidthOf(const QImage* img) { return img ? img->width() : 0; }
int HeightOf(const QImage* img) { return img ? img->height() : 0; }

}  // namespace

CPlayerAVDlg::CPlayerAVDlg(CWnd* parent) : CDialog(IDD_PLAYER_AV_DLG, parent) {
  RegisterTemplate();
  // The four button IDs are consecutive, which lets one loop bind them all. The ID is captured by
  // value because the loop variable is gone when a click arrives.
  for (UINT id = IDC_PLAYERAV_CLOSE; id <= IDC_PLAYERAV_CAPTURE; ++id)
    OnCommand(id, std::function<void()>([this, id] { OnClickedBtn(id); }));
  // The video area's text stands light on the black of a missing video.
  OnMessage(WM_CTLCOLORSTATIC, [](WPARAM w, LPARAM) -> LRESULT {
    if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(w))) {
      dc->SetTextColor(RGB(200, 200, 200));
      dc->SetBkColor(RGB(0, 0, 0));
    }
    // A stock brush belongs to the system, so nobody has to delete it.
    return reinterpret_cast<LRESULT>(::GetStockObject(BLACK_BRUSH));
  });
  // The kit's paint does not erase by itself; the frame is composed on erase.
  OnMessage(WM_ERASEBKGND, [this](WPARAM w, LPARAM) -> LRESULT {
    return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(w)));
  });
}

CPlayerAVDlg::~CPlayerAVDlg() {
  // The window goes first, while the pictures, buttons and video child that its handlers use still
  // exist.
  if (GetSafeHwnd()) DestroyWindow();
  for (QImage*& img : m_pFrame) {
    delete img;
    img = nullptr;
  }
}

BOOL CPlayerAVDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ModifyStyle(WS_CAPTION, 0, SWP_FRAMECHANGED);
  m_strPicPath = kSharedPictures;
  if (m_pGameDlg) {
    const std::string skin = static_cast<std::string>(m_pGameDlg->GetSkinPath());
    // A value that is not empty selects the skin's own folder, so even UseSingleSkin=0 does;
    // without one the shared pictures are used.
    if (!tablekit::SkinString(skin + "skin.ini", "AVDlg", "UseSingleSkin", "").empty())
      m_strPicPath = CString((skin + "AVDlg/").c_str());
  }
  // The order matters: SetPosition measures the pieces and moves the buttons, so both have to be
  // loaded before it, and the video child and the window take the rectangles it fills in.
  LoadPic();
  CreateBtn();
  // The scale is a public member and may hold anything by now; a value outside 1 to 6 falls back
  // to 3.
  if (m_nScale < kMinScale || m_nScale > kMaxScale) m_nScale = 3;
  SetPosition(m_nScale);
  m_wndVideo.Create(nullptr, "当前玩家没有开启视频...", WS_CHILD, m_rcVideo, this, 0xFFFF);
  m_wndVideo.ShowWindow(SW_SHOW);
  MoveWindow(&m_rcWnd);
  m_bHidden = true;
  m_strPhotoDir = tablekit::PhotoFolder();
  return TRUE;
}

void CPlayerAVDlg::LoadPic() {
  const std::string folder = static_cast<std::string>(m_strPicPath);
  for (int i = 0; i < 9; ++i) {
    delete m_pFrame[i];
    // A failed load leaves a null image in the slot, which measures 0 by 0 and is skipped when
    // drawing.
    m_pFrame[i] = new QImage;
    m_pFrame[i]->load(plat::GbkToQString(folder + kPieceFiles[i]));
  }
}

void CPlayerAVDlg::CreateBtn() {
  const std::string folder = static_cast<std::string>(m_strPicPath);
  const struct {
    CBmpButton* button;
    const char* file;
    UINT id;
  } buttons[] = {{&m_btnClose, "BtnClose.png", IDC_PLAYERAV_CLOSE},
                 {&m_btnZoomIn, "BtnZoonIn.png", IDC_PLAYERAV_ZOOMIN},
                 {&m_btnZoomOut, "BtnZoonOut.png", IDC_PLAYERAV_ZOOMOUT},
                 {&m_btnCapture, "BtnCapturePhoto.png", IDC_PLAYERAV_CAPTURE}};
  for (const auto& b : buttons) {
    b.button->LoadBMP((folder + b.file).c_str());
    b.button->CreateBtn(this, b.id);
  }
}

void CPlayerAVDlg::SetPosition(int scale) {
  const int wLT = WidthOf(m_pFrame[kLeftTop]), hLT = HeightOf(m_pFrame[kLeftTop]);
  const int wRB = WidthOf(m_pFrame[kRightBottom]), hRB = HeightOf(m_pFrame[kRightBottom]);
  // The left-top piece sets the origin and the right-bottom piece the margin. With a 10 x 24
  // left-top piece, a 10 x 30 right-bottom piece and scale 3, the video is (10, 24, 250, 204) and
  // the window 260 x 234.
  m_rcVideo = RECT{wLT, hLT, wLT + 80 * scale, hLT + 60 * scale};
  m_rcWnd.right = m_rcWnd.left + m_rcVideo.right + wRB;
  m_rcWnd.bottom = m_rcWnd.top + m_rcVideo.bottom + hRB;
  m_nWidth = m_rcWnd.right - m_rcWnd.left;
  m_nHeight = m_rcWnd.bottom - m_rcWnd.top;
  const struct {
    CBmpButton* button;
    int fromRight;
  } buttons[] = {{&m_btnClose, 18}, {&m_btnZoomIn, 36}, {&m_btnZoomOut, 56}, {&m_btnCapture, 78}};
  // The distances count from the right edge to a button's left side, so the buttons keep to the
  // right-hand corner at any scale.
  for (const auto& b : buttons) b.button->MoveTo(m_nWidth - b.fromRight, 2);
}

BOOL CPlayerAVDlg::OnEraseBkgnd(CDC* pDC) {
  if (!pDC || m_nWidth <= 0 || m_nHeight <= 0) return TRUE;
  QImage canvas(m_nWidth, m_nHeight, QImage::Format_RGB32);
  // Black stays visible where a piece is missing.
  canvas.fill(Qt::black);
  {
    QPainter p(&canvas);
    const RECT& V = m_rcVideo;
    const int topH = HeightOf(m_pFrame[kTop]);
    const int bottomH = HeightOf(m_pFrame[kBottom]);
    auto draw = [&](Piece piece, int x, int y, int w, int h) {
      if (m_pFrame[piece] && !m_pFrame[piece]->isNull() && w > 0 && h > 0) p.drawImage(QRect(x, y, w, h), *m_pFrame[piece]);
    };
    // The edge pieces run one pixel past the video's right or bottom edge. The right and bottom
    // pieces are drawn later and cover that pixel, so no gap shows at the joints.
    draw(kLeftTop, 0, 0, WidthOf(m_pFrame[kLeftTop]), topH);
    draw(kTop, V.left, 0, V.right - V.left + 1, topH);
    draw(kRightTop, V.right, 0, WidthOf(m_pFrame[kRightTop]), topH);
    draw(kLeft, 0, V.top, WidthOf(m_pFrame[kLeft]), V.bottom - V.top + 1);
    draw(kCenter, V.left, V.top, V.right - V.left, V.bottom - V.top + 1);
    draw(kRight, V.right, V.top, WidthOf(m_pFrame[kRight]), V.bottom - V.top + 1);
    draw(kLeftBottom, 0, V.bottom, WidthOf(m_pFrame[kLeftBottom]), bottomH);
    draw(kBottom, V.left, V.bottom, V.right - V.left + 1, bottomH);
    draw(kRightBottom, V.right, V.bottom, WidthOf(m_pFrame[kRightBottom]), bottomH);
  }
  CRect clip;
  const int kind = pDC->GetClipBox(&clip);
  if (kind == ERROR || clip.IsRectEmpty()) return TRUE;
  if (m_pPlayer) {
    // Measured on the window's context, drawn on the composed picture.
    const CString name(m_pPlayer->GetPlayerName().c_str());
    const CSize extent = pDC->GetTextExtent(name);
    QPainter p(&canvas);
    p.setPen(QColor(47, 227, 255));
    if (QPainter* shown = pDC->Painter()) p.setFont(shown->font());
    // Centred across the window, and around the name line in height: a 60 x 14 text in the 260 x
    // 234 window above starts at x 100 and y 204 + 20 - 7 = 217.
    const int x = (m_nWidth - extent.cx) / 2;
    const int y = m_rcVideo.bottom + kNameLineOffset - extent.cy / 2;
    p.drawText(QRect(x, y, extent.cx + 2, extent.cy + 2), Qt::AlignLeft | Qt::AlignTop, plat::GbkToQString(name.GetString()));
  }
  if (QPainter* p = pDC->Painter()) {
    // The canvas has the window's coordinates, so the clip box serves as both source and target
    // and just the damaged part is copied.
    const QRect area(clip.left, clip.top, clip.Width(), clip.Height());
    p->drawImage(area.topLeft(), canvas, area);
  }
  return TRUE;
}

// Draws nothing itself; the whole look comes from OnEraseBkgnd.
void CPlayerAVDlg::OnPaint() { CPaintDC dc(this); }

QWidget* CPlayerAVDlg::CreateWidget(QWidget* parent) {
  QWidget* w = CDialog::CreateWidget(parent);
  plat::ui::UseOwnFrame(w, m_dwStyle);
  return w;
}

void CPlayerAVDlg::Show() {
  // User ID 0 stands for the own video. Hide passes the player and m_bSelf as they are at that
  // time, so changing either while the window is shown would detach a different user from the one
  // attached here.
  if (m_pPlayer && m_pGameDlg && m_pGameDlg->m_pSessionManager)
    m_pGameDlg->m_pSessionManager->AttachVideoWindow(m_bSelf ? 0 : m_pPlayer->GetUserId(), m_wndVideo.GetSafeHwnd(),
                                                     true);
  ShowWindow(SW_SHOWNOACTIVATE);
  m_bHidden = false;
}

void CPlayerAVDlg::Hide() {
  if (m_pPlayer && m_pGameDlg && m_pGameDlg->m_pSessionManager)
    m_pGameDlg->m_pSessionManager->AttachVideoWindow(m_bSelf ? 0 : m_pPlayer->GetUserId(), m_wndVideo.GetSafeHwnd(),
                                                     false);
  ShowWindow(SW_HIDE);
  m_bHidden = true;
}

void CPlayerAVDlg::OnClickedBtn(UINT id) {
  switch (id) {
    case IDC_PLAYERAV_CLOSE:
      Hide();
      break;
    case IDC_PLAYERAV_ZOOMIN:
    case IDC_PLAYERAV_ZOOMOUT: {
      const bool larger = id == IDC_PLAYERAV_ZOOMIN;
      if (larger ? m_nScale >= kMaxScale : m_nScale <= kMinScale) break;
      // The user may have dragged the window since the last layout. SetPosition keeps m_rcWnd's
      // left and top and recomputes the rest, so the current place has to be read first. From
      // scale 3 to 4 the video grows from 240 x 180 to 320 x 240 and the top left corner stays
      // put.
      GetWindowRect(&m_rcWnd);
      m_nScale += larger ? 1 : -1;
      SetPosition(m_nScale);
      MoveWindow(&m_rcWnd);
      m_wndVideo.MoveWindow(&m_rcVideo);
      Invalidate(TRUE);
      break;
    }
    case IDC_PLAYERAV_CAPTURE:
      OnCapturePhoto();
      break;
    default:
      break;
  }
}

void CPlayerAVDlg::OnCapturePhoto() {
  if (!GetSafeHwnd()) return;
  const QImage shown = plat::ui::RenderToImage(this);
  if (shown.isNull()) return;
  // Cuts the picture down to the video area, so the frame, name and buttons stay out of the photo.
  const QImage video = shown.copy(m_rcVideo.left, m_rcVideo.top, m_rcVideo.right - m_rcVideo.left,
                                  m_rcVideo.bottom - m_rcVideo.top);
  // A pop-up of an empty chair still names its photo.
  const CString text =
      tablekit::SavePhoto(video, m_strPhotoDir, m_pPlayer ? m_pPlayer->GetPlayerName() : std::string("未知"));
  // The text goes in as an argument, so a percent sign in it is not read as a format.
  if (m_pGameDlg) m_pGameDlg->InsertSysMessage("%s", static_cast<const char*>(text));
}

void CPlayerAVDlg::OnLButtonDown(UINT nFlags, CPoint point) {
  // Claims the press happened on a caption, which starts the usual window move although the window
  // has none.
  PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
  CDialog::OnLButtonDown(nFlags, point);
}
