/*
 * Shows one player's figure and information text on a skinned panel. OnInitDialog reads the
 * panel's rectangle, figure position and text colour from skin.ini into the game window's members,
 * and OnPaint reads them back from there. The player is looked up again at each paint through the
 * game window's m_dwInfoPlayerId, so the panel holds no player pointer that could outlive the
 * player.
 */
#include "game/tablebase/PlayerInfoDlg.h"

#include <mutex>
#include <string>

#include "game/tablebase/BaseGameDlg.h"
#include "game/tablebase/PictureDialogShape.h"
#include "game/tablebase/SkinIni.h"

namespace {

// This exact spelling is the section name looked up in skin.ini.
constexpr char kSection[] = "UesrInfo";
// The figure's box beside the text.
constexpr int kClothWidth = 95;
constexpr int kClothHeight = 125;

void RegisterTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_PLAYER_INFO;
    t.cx = 100;
    t.cy = 100;
    t.style = WS_CHILD | WS_CLIPCHILDREN;
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

}  // namespace

CPlayerInfoDlg::CPlayerInfoDlg(CWnd* parent) : CDialog(IDD_PLAYER_INFO, parent) {
  RegisterTemplate();
  // Null when the parent is no game window; the methods below then return early and the panel
  // stays without picture or text.
  m_pGameDlg = dynamic_cast<CBaseGameDlg*>(parent);
  // The kit's paint does not erase by itself; the picture is drawn on erase.
  OnMessage(WM_ERASEBKGND, [this](WPARAM w, LPARAM) -> LRESULT {
    return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(w)));
  });
}

CPlayerInfoDlg::~CPlayerInfoDlg() {
  if (GetSafeHwnd()) DestroyWindow();
  delete m_pBkImage;
}

void CPlayerInfoDlg::SetParentPoint() {
  if (!m_pGameDlg) return;
  m_pGameDesk = m_pGameDlg->GetGameDesk();
  m_strSkinPath = m_pGameDlg->GetSkinPath();
}

BOOL CPlayerInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetParentPoint();
  if (!m_pGameDlg) return TRUE;
  const std::string skin = static_cast<std::string>(m_strSkinPath);
  const std::string ini = skin + "skin.ini";
  tablekit::SkinRect(ini, kSection, "UserInfoRect", &m_pGameDlg->m_rcPlayerInfo);
  // Negative coordinates mean that no figure is drawn, see OnPaint; they have to be set before the
  // skin's entry is read over them.
  m_pGameDlg->m_ptCloth = POINT{-1, -1};
  tablekit::SkinPoint(ini, kSection, "ClothPos", &m_pGameDlg->m_ptCloth);
  m_pGameDlg->m_clrUserInfoText = RGB(0, 0, 0);
  tablekit::SkinColor(ini, kSection, "TextColor", &m_pGameDlg->m_clrUserInfoText);
  delete m_pBkImage;
  m_pBkImage = tablekit::LoadSkinPicture(skin + tablekit::SkinString(ini, kSection, "PicName", "PlayerInfo.bmp"));
  const RECT& rc = m_pGameDlg->m_rcPlayerInfo;
  m_nWidth = rc.right - rc.left;
  m_nHeight = rc.bottom - rc.top;
  MoveWindow(0, 0, m_nWidth, m_nHeight);
  return TRUE;
}

BOOL CPlayerInfoDlg::OnEraseBkgnd(CDC* pDC) {
  if (m_pBkImage) tablekit::DrawPictureBackground(pDC, *m_pBkImage);
  return TRUE;
}

// Not a pure query: when the chosen player is not found, the fallback is written to the game
// window's m_dwInfoPlayerId, so later paints start from the own player, or from 0 when there is
// none.
CGamePlayerInfo* CPlayerInfoDlg::ShownPlayer() {
  if (!m_pGameDesk || !m_pGameDlg) return nullptr;
  CGamePlayerInfo* p = m_pGameDesk->GetPlayerInfoById(m_pGameDlg->m_dwInfoPlayerId);
  if (p) return p;
  // The chosen player has left (or none was chosen): the own player.
  p = m_pGameDesk->GetSelfInfo();
  m_pGameDlg->m_dwInfoPlayerId = p ? p->GetUserId() : 0;
  return p;
}

void CPlayerInfoDlg::OnPaint() {
  CPaintDC dc(this);
  CGamePlayerInfo* player = ShownPlayer();
  if (!player || !m_pGameDlg) return;
  const POINT cloth = m_pGameDlg->m_ptCloth;
  if (cloth.x >= 0 && cloth.y >= 0) {
    // The engine's threads paint video with the same show object.
    std::lock_guard<std::recursive_mutex> lock(m_pGameDlg->m_PlayerShowLock);
    m_pGameDlg->m_PlayerShow.SetClipRect(0);
    m_pGameDlg->m_PlayerShow.DrawPlayerShow(
        &dc, CRect(cloth.x, cloth.y, cloth.x + kClothWidth, cloth.y + kClothHeight), player->m_UserInfo);
  }
  // Font, colour and background mode are put back before dc ends, so the game window's font is not
  // left selected.
  const int saved = dc.SaveDC();
  dc.SetBkMode(TRANSPARENT);
  if (m_pGameDlg->m_fontUserInfo.GetSafeHandle()) dc.SelectObject(&m_pGameDlg->m_fontUserInfo);
  dc.SetTextColor(m_pGameDlg->m_clrUserInfoText);
  m_pGameDlg->DrawPlayerInfo(&dc, player);
  dc.RestoreDC(saved);
}
