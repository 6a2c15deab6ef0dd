/*
 * Runs the game's top-level window: it builds itself from a skin folder, paints title and desk,
 * hands mouse events to overridable desk hooks and turns buttons and menu items into requests sent
 * through the desk. The skin picks one of two modes. The fixed window paints from m_bmpBackground;
 * show mode can be resized and paints from m_dcMem, which OnSize has rebuilt out of pieces of the
 * background. OnInitDialog must load the skin before anything else, because the mode and the sizes
 * come from it. Window and desk point at each other, and whichever goes first has to clear the
 * other's pointer.
 */
#include "game/tablebase/BaseGameDlg.h"

#include <QPainter>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "game/tablebase/ChatOutputDlg.h"
#include "game/tablebase/ColorMenu.h"
#include "game/tablebase/GameAVSettingDlg.h"
#include "game/tablebase/PlayerInfoDlg.h"
#include "game/tablebase/PlayerListDlg.h"
#include "game/tablebase/PresentDialogs.h"
#include "game/tablebase/RequestExitDlg.h"
#include "game/tablebase/SkinIni.h"
#include "platform/ui/NonClient.h"
#include "include/tavolex/GameMessage.h"
#include "include/tavolex/HelperMisc.h"
#include "include/tavolex/LobbyConfig.h"
#include "include/tavolex/MessageIds.h"
#include "platform/core/GbkText.h"
#include "platform/core/Tick.h"
#include "platform/ui/Input.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinApp.h"

#ifndef IDC_SIZENWSE
// Defined only where the platform's headers lack them; the numbers are the Win32 ones.
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#endif
#ifndef IDC_SIZENESW
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#endif
#ifndef SWP_FRAMECHANGED
#define SWP_FRAMECHANGED 0x0020
#endif

namespace {

// Both are set by the constructor, so the window built last wins. A window clears an entry only
// while it is still its own, so an older window going away leaves a newer one's entry alone.
CBaseGameDlg* g_currentDlg = nullptr;
CBaseGameDesk* g_currentDesk = nullptr;

// Height of the top border band that sizes the window in show mode.
constexpr int kTopBorder = 8;
// The title text's gap to its pictures.
constexpr int kTitleTextGap = 10;
// Width the centre picture gets beyond the text: twice kTitleTextGap, so the text has 10 free on
// either side.
constexpr int kTitleCentreExtra = 20;
// Bound of the loops over the per-chair arrays; a desk with more players than this has only its
// first six chairs handled here.
constexpr int kMaxChairs = 6;

// Called from the constructor, so the templates exist before CreateDeskWindow asks for one. The
// once flag keeps a second window from registering them again.
void RegisterResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_GAME_DESK_WINDOW;
    t.cx = 538;
    t.cy = 346;
    t.style = WS_POPUP | WS_CLIPCHILDREN;
    // The chat input; the chat area places and shows it.
    DlgItemTemplate input{static_cast<int>(IDC_GAME_CHAT_INPUT), "Edit", "", 0, 0, 100, 12, ES_AUTOHSCROLL | WS_TABSTOP};
    input.hidden = true;
    t.items = {input};
    plat::ui::RegisterDialogTemplate(nullptr, t);

    // The outer entry only carries the list: OpenPlayerMenu shows its submenu, GetSubMenu(0), so
    // the items have to stay one level down.
    plat::ui::RegisterMenuTemplate(nullptr, IDR_GAME_PLAYER_MENU,
                                   {{0,
                                     "playerlist",
                                     MF_POPUP,
                                     {{ID_PLAYER_VIEW_INFO, "查看资料", 0, {}},
                                      {ID_PLAYER_CALL, "呼叫该玩家", 0, {}},
                                      {ID_PLAYER_ADD_FRIEND, "加为好友", 0, {}},
                                      {ID_PLAYER_ADD_BLACKLIST, "拖入黑名单", 0, {}},
                                      {0, "", MF_SEPARATOR, {}},
                                      {ID_PLAYER_KICK_SPECTATOR, "踢掉该旁观者", 0, {}},
                                      {0, "", MF_SEPARATOR, {}},
                                      {ID_PLAYER_PRESENT_ROSE, "赠送玫瑰", 0, {}},
                                      {ID_PLAYER_PRESENT_EGG, "扔鸡蛋", 0, {}}}}});
    // The list's order is the order shown, not the order of the ids. The constructor binds
    // ID_CHAT_PHRASE_FIRST to ID_CHAT_PHRASE_LAST to OnMenuSelChat, so a new phrase needs an id in
    // that range.
    plat::ui::RegisterMenuTemplate(nullptr, IDR_GAME_CHAT_MENU,
                                   {{0,
                                     "chat",
                                     MF_POPUP,
                                     {{32784, "快点吧，我等得花也谢了.", 0, {}},
                                      {32785, "钱这么多，胆这么小……", 0, {}},
                                      {32787, "帮帮忙，动作快点！", 0, {}},
                                      {32786, "快点吧，我等得花也谢了。", 0, {}},
                                      {32788, "我们交个朋友吧，能告诉我你的联系方法吗？", 0, {}},
                                      {32789, "各位，真不好意思，我要离开一会。", 0, {}},
                                      {32790, "不要吵了，有什么好吵的，开始玩游戏吧。", 0, {}}}}});
  });
}

// True only for a real overlap: 0-10 and 10-20 merely touch, and since 10 < 10 is false they do
// not meet. An empty rectangle meets nothing.
bool Meets(const RECT& a, const RECT& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// Magenta is the see-through colour. Returns null when the file can't be loaded, which DrawTitle
// allows for; otherwise the caller owns the picture and must delete it.
CMaskBitmap* LoadMask(const std::string& path) {
  auto* m = new CMaskBitmap;
  if (!m->LoadFromFile(path.c_str(), RGB(255, 0, 255))) {
    delete m;
    return nullptr;
  }
  return m;
}

// The player's member level.
int MemberLevel(const CGamePlayerInfo* p) { return p ? p->m_UserInfo[player_record::kUserKind] : 0; }

// The user id goes in at offset 4, behind the header's bytes, which stay zero here; message id and
// size reach SendMsg as arguments. The desk must not be null.
void SendUserRequest(CBaseGameDesk* desk, WORD id, DWORD userId) {
  uint8_t out[8] = {};
  tavolex::MsgWriter(out, sizeof out).U32(4, userId);
  desk->SendMsg(reinterpret_cast<msg_header*>(out), id, sizeof out);
}

}  // namespace

// Only binds handlers; no window exists until CreateDeskWindow. The desk is kept as a plain
// pointer and ends up deleted in PostNcDestroy if it is still bound then.
CBaseGameDlg::CBaseGameDlg(CBaseGameDesk* desk) : CDialog(IDD_GAME_DESK_WINDOW, nullptr), m_pGameDesk(desk) {
  RegisterResources();
  g_currentDlg = this;
  g_currentDesk = desk;
  OnCommand(IDC_GAME_BTN_CLOSE, &CBaseGameDlg::OnBtnClose);
  OnCommand(IDC_GAME_BTN_MINIMIZE, &CBaseGameDlg::OnBtnMinimize);
  OnCommand(IDC_GAME_BTN_MAXIMIZE, &CBaseGameDlg::OnBtnMaximize);
  OnCommand(IDC_GAME_BTN_MAXRESTORE, &CBaseGameDlg::OnBtnMaxRestore);
  OnCommand(IDC_GAME_BTN_HELP, &CBaseGameDlg::OnBtnHelp);
  OnCommand(IDC_GAME_BTN_BANK, &CBaseGameDlg::OnBtnBank);
  OnCommand(IDC_GAME_BTN_SETTING, std::function<void()>([this] { OnBnClickedBtnSetting(); }));
  OnCommand(ID_PLAYER_CALL, &CBaseGameDlg::OnMenuCall);
  OnCommand(ID_PLAYER_KICK_SPECTATOR, &CBaseGameDlg::OnMenuKick);
  OnCommand(ID_PLAYER_PRESENT_ROSE, &CBaseGameDlg::OnMenuRose);
  OnCommand(ID_PLAYER_PRESENT_EGG, &CBaseGameDlg::OnMenuEgg);
  // The chairs' audio/video controls and the engine's signals.
  for (UINT base : {IDC_AV_VIDEO_CHECK, IDC_AV_AUDIO_CHECK, IDC_AV_PHOTO_BTN, IDC_AV_ZOOM_BTN})
    for (int chair = 0; chair < kMaxChairs; ++chair) {
      // A control's id is its block's base plus the chair, so chair 2's photo button is
      // IDC_AV_PHOTO_BTN + 2. Each block needs six free ids, or two controls would share one.
      const UINT id = base + static_cast<UINT>(chair);
      OnCommand(id, std::function<void()>([this, id] { OnBnClickedAV(id); }));
    }
  OnMessage(WM_GAME_AV_SIGNAL, [this](WPARAM w, LPARAM l) -> LRESULT { return OnAVSignalMessage(w, l); });
  OnCommand(IDC_GAME_BTN_SEL_CHAT, &CBaseGameDlg::OnBnClickedSelChat);
  OnCommand(IDC_GAME_BTN_SEL_EMOTE, &CBaseGameDlg::OnBnClickedBtnFace);
  OnCommand(IDC_GAME_BTN_SEND_CHAT, &CBaseGameDlg::OnBnClickedSendChat);
  for (UINT id = ID_CHAT_PHRASE_FIRST; id <= ID_CHAT_PHRASE_LAST; ++id)
    OnCommand(id, std::function<void()>([this, id] { OnMenuSelChat(id); }));
  // The chat input's colours.
  OnMessage(WM_CTLCOLOREDIT, [this](WPARAM w, LPARAM l) -> LRESULT {
    // Other edit controls, and the time before the brush exists, get the default colours.
    if (reinterpret_cast<HWND>(l) != m_editChatInput.GetSafeHwnd() || !m_brChatInputBk.GetSafeHandle()) return Default();
    if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(w))) {
      dc->SetBkMode(TRANSPARENT);
      dc->SetTextColor(m_clrChatText);
    }
    // The edit paints its background with this brush, while the dialog goes on owning it; the
    // brush must outlive the control's painting.
    return reinterpret_cast<LRESULT>(m_brChatInputBk.GetSafeHandle());
  });
  // The player menu draws its own items.
  OnMessage(WM_MEASUREITEM, [this](WPARAM w, LPARAM l) -> LRESULT {
    auto* mis = reinterpret_cast<LPMEASUREITEMSTRUCT>(l);
    // OpenPlayerMenu sets m_pTrackedMenu for as long as its menu is up. With no menu tracked, or
    // for an item that is not a menu's, the default handling applies.
    if (m_pTrackedMenu && mis && mis->CtlType == ODT_MENU) {
      m_pTrackedMenu->MeasureItem(mis);
      return TRUE;
    }
    (void)w;
    return Default();
  });
  OnMessage(WM_DRAWITEM, [this](WPARAM w, LPARAM l) -> LRESULT {
    auto* dis = reinterpret_cast<LPDRAWITEMSTRUCT>(l);
    if (m_pTrackedMenu && dis && dis->CtlType == ODT_MENU) {
      m_pTrackedMenu->DrawItem(dis);
      return TRUE;
    }
    (void)w;
    return Default();
  });
}

CBaseGameDlg::~CBaseGameDlg() {
  // Deleted by its desk (which has let go of it already) or by the game
  // module: either way the desk stays with whoever deletes it.
  if (m_pGameDesk && m_pGameDesk->m_pGameDlg == this) m_pGameDesk->m_pGameDlg = nullptr;
  // Must be cleared before DestroyWindow: PostNcDestroy deletes any desk it still finds here,
  // which would delete it a second time when the desk is the one deleting this window.
  m_pGameDesk = nullptr;
  // By now a derived window's own part is gone, so virtual calls made during this destruction
  // reach this class's versions at most.
  if (GetSafeHwnd()) DestroyWindow();
  if (g_currentDlg == this) g_currentDlg = nullptr;
}

CBaseGameDlg* CBaseGameDlg::GetCurrentGameDlg() { return g_currentDlg; }
CBaseGameDesk* CBaseGameDlg::GetCurrentGameDesk() { return g_currentDesk; }

// Plain joining, so m_strSkinPath must end with its separator: "skin/" gives "skin/skin.ini",
// while "skin" would give "skinskin.ini".
std::string CBaseGameDlg::SkinFile(const char* name) const { return static_cast<std::string>(m_strSkinPath) + name; }

// ---- creation and skin ----

BOOL CBaseGameDlg::CreateDeskWindow(UINT templateId) { return Create(templateId, nullptr); }

// Ends in PostNcDestroy, which also deletes a desk still bound to the window; callers must not use
// that desk afterwards.
void CBaseGameDlg::DestroyDeskWindow() { DestroyWindow(); }

// The order matters: skin, then the show mode's pieces, then the controls, and the move to the
// final size last, so that in show mode OnSize finds the controls it has to place.
BOOL CBaseGameDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The system caption goes because DrawTitle paints one. SWP_FRAMECHANGED makes the system work
  // out the frame again with the new style.
  ModifyStyle(WS_CAPTION, WS_MINIMIZEBOX | WS_CLIPCHILDREN, SWP_FRAMECHANGED);
  SetIcon(m_hGameIcon, TRUE);
  SetIcon(m_hGameIcon, FALSE);
  m_ScrollBar.Initialize(m_strSkinPath);

  // Comes first since it sets m_bShowModle, tested all through the rest of this method, and the
  // window size used by MoveWindow below.
  LoadDlgBaseSkin();
  if (m_bShowModle) {
    ClipBkBitmap();
    InitMoveDlgInfo();
  }
  // Drops any stored background. In show mode OnPaint draws nothing until ReDrawGameDesk has made
  // a new one.
  RestMemoryDc();

  InitTitle();
  if (m_bShowModle)
    CreateAVWindow();
  else
    InitAVWindow();

  InitPlayerInfo();
  InitListPlayer();
  InitChatAreaOutput();
  InitChatAreaInput();
  SetIcon(m_hGameIcon, TRUE);
  SetIcon(m_hGameIcon, FALSE);

  CString text = m_strGameName;
  text += " >> ";
  if (m_pGameDesk && m_pGameDesk->GetSelfInfo()) text += m_pGameDesk->GetSelfInfo()->GetPlayerName().c_str();
  SetWindowText(text);

  // Show mode ignores the bitmap's size and starts over the screen less the taskbar: 1080 high
  // with a taskbar of 40 gives 1040.
  if (m_bShowModle) {
    UpdateTaskbar();
    m_nWndWidth = GetSystemMetrics(SM_CXSCREEN);
    m_nWndHeight = GetSystemMetrics(SM_CYSCREEN) - m_nTaskbarHeight;
  }
  MoveWindow(0, 0, m_nWndWidth, m_nWndHeight, TRUE);
  if (m_bShowModle) UpdateMoveRc();

  InitAVDlg();

  if (m_pGameDesk) {
    // The setting is stored the other way round: KeepSilence 0 means sound on. OnClose turns it
    // back when it writes the value.
    m_bSound = m_pGameDesk->ReadConfigFileInt("Game", "KeepSilence", 0) == 0 ? 1 : 0;
    m_nVolume = m_pGameDesk->ReadConfigFileInt("Game", "Volume", 0);
  }
  // No volume of the game's own yet: the sounds play as loud as the
  // speakers are set now.
  if (m_nVolume == 0) m_nVolume = CurrentSpeakerVolume(m_nVolume);
  RegisterSounds();
  return TRUE;
}

// Reads everything the window must know before its controls are made. If the background can't be
// loaded it returns at once, and all the fields, the mode included, keep the values they had.
void CBaseGameDlg::LoadDlgBaseSkin() {
  CBitmap bmp;
  if (!bmp.LoadFromFile(SkinFile("BackGround.bmp").c_str())) return;
  m_bmpBackground.DeleteObject();
  // The bitmap's handle moves over to the member; without Detach the local object would free it on
  // return.
  m_bmpBackground.Attach(bmp.Detach());
  const CSize size = m_bmpBackground.GetSize();
  m_nWndWidth = size.cx;
  m_nWndHeight = size.cy;

  const std::string ini = SkinFile("skin.ini");
  using tablekit::SkinColor;
  using tablekit::SkinInt;
  using tablekit::SkinString;
  tablekit::SkinRect(ini, "GameDesk", "DeskRect", &m_rcDesk);
  SkinColor(ini, "GameDesk", "TextColor", &m_clrDeskText);
  m_fontDesk.DeleteObject();
  // A negative height asks for the height of the characters, not of the whole line cell. The
  // earlier font was deleted above so that the object can take a new one.
  m_fontDesk.CreateFont(-SkinInt(ini, "GameDesk", "FontSize", 12), 0, 0, 0, SkinInt(ini, "GameDesk", "FontWeight", 0), 0,
                        0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, SkinString(ini, "GameDesk", "FontStyle", "Arial").c_str());
  // Decides the mode for the window's life: any value but 0 means show mode.
  m_bShowModle = SkinInt(ini, "GameDesk", "DeskShowModle", 0) != 0;
  m_fontUserInfo.DeleteObject();
  // The section is looked up as spelled here, so the skin file has to spell it the same way.
  m_fontUserInfo.CreateFont(-SkinInt(ini, "UesrInfo", "FontSize", 12), 0, 0, 0, SkinInt(ini, "UesrInfo", "FontWeight", 0),
                            0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                            SkinString(ini, "UesrInfo", "FontStyle", "Arial").c_str());
  m_bDispUserInfo = static_cast<BYTE>(SkinInt(ini, "UesrInfo", "DispDlg", 1));
  m_nUserInfoAlpha = SkinInt(ini, "UesrInfo", "Transparent", 255);
  m_bDispPlayerList = static_cast<BYTE>(SkinInt(ini, "PlayerList", "DispDlg", 1));
  m_nPlayerListAlpha = SkinInt(ini, "PlayerList", "Transparent", 255);
  m_bDispChatOutput = static_cast<BYTE>(SkinInt(ini, "GameChat", "DispOutputDlg", 1));
  m_nChatOutputAlpha = SkinInt(ini, "GameChat", "OutputTransparent", 255);
  m_clrHighLight = RGB(10, 36, 106);
  SkinColor(ini, "Color", "HighLight", &m_clrHighLight);
  m_clrHighLightText = RGB(255, 255, 255);
  SkinColor(ini, "Color", "HighLightText", &m_clrHighLightText);
  // Spans the whole width of the background. Its height also marks the strip in which clicks drag
  // the window and, in show mode, double clicks maximise or restore it.
  m_rcTitle = RECT{0, 0, static_cast<LONG>(size.cx), SkinInt(ini, "Title", "TitleHeight", 25)};
  tablekit::SkinPoint(ini, "Title", "IconPos", &m_ptIcon);
  tablekit::SkinPoint(ini, "Title", "TitleTextPos", &m_ptTitleText);
  SkinColor(ini, "Title", "TitleTextColor", &m_clrTitleText);
}

void CBaseGameDlg::InitTitle() {
  const std::string ini = SkinFile("skin.ini");
  using tablekit::SkinString;
  tablekit::SkinPoint(ini, "Title", "IconPos", &m_ptIcon);
  tablekit::SkinPoint(ini, "Title", "TitleTextPos", &m_ptTitleText);
  tablekit::SkinColor(ini, "Title", "TitleTextColor", &m_clrTitleText);
  // The old pictures go first, so calling this again for another skin leaks nothing.
  delete m_pTitleLeft;
  delete m_pTitleCenter;
  delete m_pTitleRight;
  m_pTitleLeft = LoadMask(SkinFile("TitleLeft.bmp"));
  m_pTitleCenter = LoadMask(SkinFile("TitleCenter.bmp"));
  m_pTitleRight = LoadMask(SkinFile("TitleRight.bmp"));

  struct TitleButton {
    CBmpButton* button;
    const char* picKey;
    const char* picDefault;
    const char* posKey;
    UINT id;
  };
  const TitleButton titleButtons[] = {
      {&m_btnClose, "ClosePicName", "BtnClose.bmp", "BtnClosePos", IDC_GAME_BTN_CLOSE},
      {&m_btnMaximize, "MaximizePicName", "BtnMaximize.bmp", "BtnMaximizePos", IDC_GAME_BTN_MAXIMIZE},
      {&m_btnMaxRestore, "MaxRestorePicName", "BtnMaxRestore.bmp", "BtnMaxRestorePos", IDC_GAME_BTN_MAXRESTORE},
      {&m_btnMinimize, "MinimizePicName", "BtnMinimize.bmp", "BtnMinimizePos", IDC_GAME_BTN_MINIMIZE},
      {&m_btnBank, "FriendsPicName", "BtnBank.bmp", "BtnFriendsPos", IDC_GAME_BTN_BANK},
      {&m_btnSetting, "SettingPicName", "BtnSetting.bmp", "BtnSettingPos", IDC_GAME_BTN_SETTING},
      {&m_btnHelp, "HelpPicName", "BtnHelp.bmp", "BtnHelpPos", IDC_GAME_BTN_HELP},
  };
  for (const TitleButton& s : titleButtons) {
    // A bank button left out here never gets a window, which is why later code tests GetSafeHwnd
    // before touching it.
    if (s.button == &m_btnBank && tablekit::SkinInt(ini, "Button", "ShowBank", 1) == 0) continue;
    s.button->LoadBMP(SkinFile(SkinString(ini, "Button", s.picKey, s.picDefault).c_str()).c_str());
    s.button->CreateBtn(this, s.id);
    POINT pt{};
    // A button the skin gives no position is created but hidden. m_placedButtons remembers the
    // others, so that OnSize does not make room in the title row for a hidden help, settings or
    // bank button.
    if (tablekit::SkinPoint(ini, "Button", s.posKey, &pt)) {
      s.button->MoveTo(pt.x, pt.y);
      m_placedButtons.insert(s.button);
    } else {
      s.button->ShowWindow(SW_HIDE);
    }
  }
  // Show mode starts out filling the screen, so it offers restore and hides maximise. The fixed
  // window shows maximise greyed and hides restore.
  if (m_btnMaximize.GetSafeHwnd()) {
    if (m_bShowModle)
      m_btnMaximize.ShowWindow(SW_HIDE);
    else
      m_btnMaximize.EnableWindow(FALSE);
  }
  if (m_btnMaxRestore.GetSafeHwnd() && !m_bShowModle) m_btnMaxRestore.ShowWindow(SW_HIDE);
  if (m_btnBank.GetSafeHwnd() && m_pGameDesk && m_pGameDesk->GetRoomType() == 0) m_btnBank.EnableWindow(FALSE);
}

// The DC goes before the bitmap, since a bitmap still selected into a DC can't be deleted.
// Afterwards show mode has no background until ReDrawGameDesk runs.
void CBaseGameDlg::RestMemoryDc() {
  if (m_dcMem.GetSafeHdc()) m_dcMem.DeleteDC();
  m_bmpMem.DeleteObject();
}

// ---- painting ----

void CBaseGameDlg::OnPaint() {
  // Constructing the paint DC marks the area as painted, so the early returns below do not bring
  // the same paint message back endlessly.
  CPaintDC dc(this);
  if (m_bShowModle) {
    if (!m_dcMem.GetSafeHdc()) return;
    CRect client;
    GetClientRect(&client);
    CDC mem;
    CBitmap bmp;
    if (!mem.CreateCompatibleDC(&dc) || !bmp.CreateCompatibleBitmap(&dc, client.Width(), client.Height())) return;
    CBitmap* old = mem.SelectObject(&bmp);
    // The desk is drawn on a copy: drawing into m_dcMem itself would leave old cards and texts in
    // the stored background. Copying to the screen in one go also avoids flicker.
    mem.BitBlt(0, 0, client.Width(), client.Height(), &m_dcMem, 0, 0, SRCCOPY);
    // The desk draws as in the fixed window: its font, its colour, no
    // background behind the text.
    CFont* oldFont = m_fontDesk.GetSafeHandle() ? mem.SelectObject(&m_fontDesk) : nullptr;
    mem.SetTextColor(m_clrDeskText);
    mem.SetBkMode(TRANSPARENT);
    DrawGameDesk(&mem);
    if (oldFont) mem.SelectObject(oldFont);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    // bmp is declared after mem and so destroyed before it; it must be selected out by then.
    mem.SelectObject(old);
    return;
  }

  CRect clip;
  // The fixed window rebuilds only the area that needs painting. The buffer's corner stands for
  // clip.left, clip.top, so everything copied into it is shifted by that much.
  if (dc.GetClipBox(&clip) == ERROR || clip.IsRectEmpty()) return;
  CDC bg;
  if (!bg.CreateCompatibleDC(&dc)) return;
  CBitmap* oldBg = bg.SelectObject(&m_bmpBackground);

  CDC mem;
  CBitmap bmp;
  if (!mem.CreateCompatibleDC(&dc) || !bmp.CreateCompatibleBitmap(&dc, clip.Width(), clip.Height())) {
    bg.SelectObject(oldBg);
    return;
  }
  CBitmap* oldMem = mem.SelectObject(&bmp);
  mem.BitBlt(0, 0, clip.Width(), clip.Height(), &bg, clip.left, clip.top, SRCCOPY);

  // One part (title or desk) drawn in its own coordinates over its background.
  auto layer = [&](const RECT& part, CFont* font, COLORREF* colour, auto draw) {
    const CRect r(part);
    // A part outside the area to paint is skipped, so a change in the title does not redraw the
    // desk.
    if (r.IsRectEmpty() || !Meets(clip, r)) return;
    CDC pdc;
    CBitmap pbmp;
    if (!pdc.CreateCompatibleDC(&dc) || !pbmp.CreateCompatibleBitmap(&dc, r.Width(), r.Height())) return;
    CBitmap* old = pdc.SelectObject(&pbmp);
    // The part gets its own piece of the background first, which lets draw() use transparent text
    // and count from the part's corner.
    pdc.BitBlt(0, 0, r.Width(), r.Height(), &bg, r.left, r.top, SRCCOPY);
    CFont* oldFont = font && font->GetSafeHandle() ? pdc.SelectObject(font) : nullptr;
    if (colour) pdc.SetTextColor(*colour);
    pdc.SetBkMode(TRANSPARENT);
    draw(&pdc);
    if (oldFont) pdc.SelectObject(oldFont);
    // Back to buffer coordinates: a part at 200 with the clip starting at 150 lands at 50. A part
    // starting left of the clip gets a negative position, and the copy cuts off what lies outside.
    mem.BitBlt(r.left - clip.left, r.top - clip.top, r.Width(), r.Height(), &pdc, 0, 0, SRCCOPY);
    pdc.SelectObject(old);
  };
  layer(m_rcTitle, &m_fontUserInfo, nullptr, [this](CDC* d) { DrawTitle(d); });
  layer(m_rcDesk, &m_fontDesk, &m_clrDeskText, [this](CDC* d) {
    // The arrows come after the game's own drawing, so they lie on top of it.
    DrawGameDesk(d);
    DrawArrowControlRect(d);
  });

  dc.BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &mem, 0, 0, SRCCOPY);
  mem.SelectObject(oldMem);
  bg.SelectObject(oldBg);
}

// The caller must have selected the title's font, because the text is measured here. OnPaint calls
// this for the fixed window, ReDrawGameDesk for show mode.
void CBaseGameDlg::DrawTitle(CDC* dc) {
  if (!dc) return;
  // A negative icon position in the skin leaves the icon out.
  if (m_hGameIcon && m_ptIcon.x >= 0 && m_ptIcon.y >= 0)
    dc->DrawIconEx(m_ptIcon.x, m_ptIcon.y, m_hGameIcon, m_nIconWidth, m_nIconHeight);

  CString text = "您当前的位置 >> ";
  CString where;
  if (m_pGameDesk)
    where.Format("%s [%s 第%d桌]", m_strGameName.GetString(), m_pGameDesk->GetRoomName().c_str(),
                 m_pGameDesk->GetDeskIndex() + 1);
  else
    where.Format("%s [%s 第%d桌]", m_strGameName.GetString(), "", 1);
  text += where;
  m_strTitleText = text;

  const CSize extent = dc->GetTextExtent(text);
  int leftWidth = 0, leftHeight = 0;
  // The left picture leads: without it neither centre nor right is drawn, and its zero height
  // centres the text on the title point itself.
  if (m_pTitleLeft) {
    leftWidth = m_pTitleLeft->GetWidth();
    leftHeight = m_pTitleLeft->GetHeight();
    m_pTitleLeft->DrawTransparent(dc, m_ptTitleText.x, m_ptTitleText.y);
    // With the title at x 100, a left picture 12 wide and text 200 wide, this is 332: the centre
    // covers 112 to 332 and the text runs from 122 to 322.
    const int centreRight = m_ptTitleText.x + leftWidth + extent.cx + kTitleCentreExtra;
    if (m_pTitleCenter)
      m_pTitleCenter->DrawStretch(
          dc, CRect(m_ptTitleText.x + leftWidth, m_ptTitleText.y, centreRight, m_ptTitleText.y + leftHeight), TRUE);
    if (m_pTitleRight) m_pTitleRight->DrawTransparent(dc, centreRight, m_ptTitleText.y);
  }
  const COLORREF old = dc->SetTextColor(m_clrTitleText);
  dc->TextOut(m_ptTitleText.x + leftWidth + kTitleTextGap, m_ptTitleText.y + (leftHeight - extent.cy) / 2, text);
  dc->SetTextColor(old);
}

void CBaseGameDlg::DrawPlayerInfo(CDC* dc, CGamePlayerInfo* player) {
  if (!dc || !player) return;
  const int x = 105;
  CString line;
  line.Format("昵称：%s", player->GetPlayerName().c_str());
  dc->TextOut(x, 8, line);
  line.Format("积分：%d", player->GetPoints());
  dc->TextOut(x, 30, line);
  line.Format("银两：%lld", static_cast<long long>(player->GetSilver()));
  dc->TextOut(x, 52, line);
  line.Format("等级：%s", player->GetMoneyLevelString().c_str());
  dc->TextOut(x, 74, line);
  // At least 1, so the division for the desk number never divides by zero.
  const int perDesk = m_pGameDesk ? std::max(1, m_pGameDesk->GetPlayerPerDesk()) : 1;
  // The chair is a 16-bit number, low byte first, counted through the whole room. With 4 players a
  // desk, seat 9 is at desk 9 / 4 + 1 = 3.
  uint16_t seat = static_cast<uint16_t>(player->m_UserInfo[player_record::kChair] |
                                        (player->m_UserInfo[player_record::kChair + 1] << 8));
  line.Format("桌号：%d", seat / perDesk + 1);
  dc->TextOut(x, 96, line);
  line.Format("胜率：%.2f%%", static_cast<double>(player->CalcWinRate()));
  dc->TextOut(x, 118, line);
}

// ---- chair arrows ----

CRect CBaseGameDlg::ArrowRect(int i) const {
  // Kind 1 uses images 0 (arrow) and 1 (panel back), kind 2 images 2 and 3. Any other kind, or a
  // missing arrow, gives an empty rectangle, which no click can hit.
  const int kind = m_byArrowKind[i];
  if (kind != 1 && kind != 2) return CRect(0, 0, 0, 0);
  const QImage* arrow = m_pArrowImages[kind == 1 ? 0 : 2];
  const QImage* back = m_pArrowImages[kind == 1 ? 1 : 3];
  if (!arrow) return CRect(0, 0, 0, 0);
  int left = m_ptArrow[i].x;
  // With the panel out, the arrow stands at its outer edge: from x 300 and a back 80 wide, kind 1
  // moves to 220 and kind 2 to 380.
  if (!m_bArrowExpanded[i] && back) left = kind == 1 ? left - back->width() : left + back->width();
  return CRect(left, m_ptArrow[i].y, left + arrow->width(), m_ptArrow[i].y + arrow->height());
}

BOOL CBaseGameDlg::CheckPointOnArrow(CPoint point) {
  const int chairs = m_pGameDesk ? std::min(m_pGameDesk->GetPlayerPerDesk(), kMaxChairs) : 0;
  for (int i = 0; i < chairs; ++i)
    if (ArrowRect(i).PtInRect(point)) return TRUE;
  return FALSE;
}

// Takes desk coordinates and returns TRUE when an arrow was hit, so that the caller repaints the
// arrow area. Only the first arrow under the point counts.
BOOL CBaseGameDlg::CheckClickArrow(CPoint point) {
  const int chairs = m_pGameDesk ? std::min(m_pGameDesk->GetPlayerPerDesk(), kMaxChairs) : 0;
  const CGamePlayerInfo* self = m_pGameDesk ? m_pGameDesk->GetSelfInfo() : nullptr;
  const int own = self ? self->GetChairInDesk() : 0;
  for (int i = 0; i < chairs; ++i) {
    if (!ArrowRect(i).PtInRect(point)) continue;
    // The arrows are numbered by place on the screen, with the player's own chair at place 0.
    // Sitting at chair 2 of 4, place 3 is chair (2 + 3) % 4 = 1. Without chairs the loop never
    // runs, so the modulus never sees zero.
    const int chair = (own + i) % chairs;
    // The flag is set while the controls are put away: a click then shows them, and a click with
    // it clear hides them. It must be read before it is flipped below.
    const int show = m_bArrowExpanded[i] ? SW_SHOW : SW_HIDE;
    for (CWnd* w : std::initializer_list<CWnd*>{m_pVideoCheck[chair], m_pPhotoBtn[chair], m_pZoomBtn[chair],
                                                m_pAudioCheck[chair]})
      if (w && w->GetSafeHwnd()) w->ShowWindow(show);
    m_bArrowExpanded[i] = !m_bArrowExpanded[i];
    return TRUE;
  }
  return FALSE;
}

void CBaseGameDlg::DrawArrowControlRect(CDC* dc) {
  if (!dc || !m_pGameDesk) return;
  // The arrows are drawn only when all four images are there, since either kind may need an arrow
  // and a back.
  for (QImage* img : m_pArrowImages)
    if (!img) return;
  QPainter* p = dc->Painter();
  if (!p) return;
  // Drawing goes straight to the painter, so the DC's own origin has to be added by hand.
  const CPoint origin = dc->GetViewportOrg();
  const int chairs = std::min(m_pGameDesk->GetPlayerPerDesk(), kMaxChairs);
  for (int i = 0; i < chairs; ++i) {
    const int kind = m_byArrowKind[i];
    if (kind != 1 && kind != 2) continue;
    const CRect r = ArrowRect(i);
    p->drawImage(origin.x + r.left, origin.y + r.top, *m_pArrowImages[kind == 1 ? 0 : 2]);
    if (!m_bArrowExpanded[i])
      p->drawImage(origin.x + m_ptListBack[i].x, origin.y + m_ptListBack[i].y, *m_pArrowImages[kind == 1 ? 1 : 3]);
  }
}

// ---- mouse ----

bool CBaseGameDlg::InDesk(CPoint point) const { return CRect(m_rcDesk).PtInRect(point) != FALSE; }

CPoint CBaseGameDlg::DeskPoint(CPoint point) const {
  // In show mode the desk draws on the whole client area from its corner
  // (OnPaint hands it a client-sized DC): it hears a click at the point it
  // drew there, not moved by the skin's desk rectangle.
  if (m_bShowModle) return point;
  return CPoint(point.x - m_rcDesk.left, point.y - m_rcDesk.top);
}

void CBaseGameDlg::OnLButtonDown(UINT flags, CPoint point) {
  const int titleHeight = m_rcTitle.bottom - m_rcTitle.top;
  if (point.y < titleHeight) {
    // The title is no real caption, so the click is passed on as a caption hit and the system does
    // the dragging. A zoomed or fixed window in show mode must stay where it is.
    if (!(m_bShowModle && (m_bZoomed || m_bFixedInShowMode)))
      PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
  } else if (InDesk(point)) {
    // The game's hook hears the click before the arrows do, and hears it even when an arrow is
    // hit.
    OnDeskLButtonDown(flags, DeskPoint(point));
    if (CheckClickArrow(DeskPoint(point))) InvalidateRect(&m_rcArrowArea, TRUE);
  }
  CDialog::OnLButtonDown(flags, point);
}

void CBaseGameDlg::OnRButtonDown(UINT flags, CPoint point) {
  if (InDesk(point)) OnDeskRButtonDown(flags, DeskPoint(point));
  CDialog::OnRButtonDown(flags, point);
}

void CBaseGameDlg::OnLButtonUp(UINT flags, CPoint point) {
  if (InDesk(point)) OnDeskLButtonUp(flags, DeskPoint(point));
  CDialog::OnLButtonUp(flags, point);
}

void CBaseGameDlg::OnLButtonDblClk(UINT flags, CPoint point) {
  if (InDesk(point)) OnDeskLButtonDblClk(flags, DeskPoint(point));
  // Posted, not called, so this click is finished before the window changes size; OnSysCommand
  // then handles the command for show mode.
  if (m_bShowModle && point.y < m_rcTitle.bottom - m_rcTitle.top)
    PostMessage(WM_SYSCOMMAND, (m_bZoomed || m_bFixedInShowMode) ? SC_RESTORE : SC_MAXIMIZE);
  CDialog::OnLButtonDblClk(flags, point);
}

void CBaseGameDlg::OnRButtonUp(UINT flags, CPoint point) {
  // This test is also what OpenPlayerMenu relies on, as it uses m_pGameDesk unchecked. The point
  // is passed in client coordinates, because m_rcChairInfo is tested against them.
  if (m_pGameDesk && m_pGameDesk->IsQuickStart()) OpenPlayerMenu(point);
  if (InDesk(point)) OnDeskRButtonUp(flags, DeskPoint(point));
  CDialog::OnRButtonUp(flags, point);
}

void CBaseGameDlg::OpenPlayerMenu(CPoint point) {
  const int chairs = std::min(m_pGameDesk->GetPlayerPerDesk(), kMaxChairs);
  int chosen = -1;
  for (int i = 0; i < chairs; ++i) {
    if (!CRect(m_rcChairInfo[i]).PtInRect(point)) continue;
    CGamePlayerInfo* p = m_pGameDesk->GetPlayerInfoByChair(static_cast<DWORD>(i));
    if (!p) break;
    chosen = i;
    // Kept as an id, not a pointer: the menu's command looks the player up again and finds nobody
    // if the player has left meanwhile.
    m_dwMenuPlayerId = p->GetUserId();
  }
  if (chosen < 0) return;
  CGamePlayerInfo* target = m_pGameDesk->GetPlayerInfoByChair(static_cast<DWORD>(chosen));
  if (!target) return;
  const CGamePlayerInfo* self = m_pGameDesk->GetSelfInfo();

  CMenu loaded;
  if (!loaded.LoadMenu(IDR_GAME_PLAYER_MENU) || !loaded.GetSubMenu(0)) return;
  // Read before the loaded menu lets go of the pop-up. If both menu objects kept it, each would
  // destroy it.
  const HMENU popup = loaded.GetSubMenu(0)->GetSafeHmenu();
  // The colour menu takes the pop-up over.
  loaded.m_hMenu->items[0].sub = nullptr;
  CColorMenu menu(this);
  menu.Attach(popup);
  const bool own = self && self->GetUserId() == target->GetUserId();
  if (own)
    for (UINT id : {ID_PLAYER_CALL, ID_PLAYER_PRESENT_EGG, ID_PLAYER_PRESENT_ROSE, ID_PLAYER_ADD_FRIEND})
      menu.EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
  menu.EnableMenuItem(ID_PLAYER_ADD_BLACKLIST, MF_BYCOMMAND | MF_GRAYED);
  // Kicking needs a chooser of at least kVipKickLevel and a target who is not seated, is somebody
  // else and is below that level. Without a self the level counts as 0.
  const bool mayKick = MemberLevel(self) >= kVipKickLevel && !target->IsSeated() && !own &&
                       MemberLevel(target) < kVipKickLevel;
  if (!mayKick) menu.EnableMenuItem(ID_PLAYER_KICK_SPECTATOR, MF_BYCOMMAND | MF_GRAYED);
  menu.ChangeToOwnerDraw();
  CPoint screen = point;
  ClientToScreen(&screen);
  // Copied because the menu runs its own message loop, in which this window may be destroyed and
  // deleted; afterwards only locals may be read until the handle has been tested.
  const HWND ownWnd = m_hWnd;
  // Points at a local object, so it has to be cleared before this method returns, or the draw
  // handlers would use a menu that is gone.
  m_pTrackedMenu = &menu;
  menu.TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
  if (!::IsWindow(ownWnd)) return;  // the window went while its menu ran
  m_pTrackedMenu = nullptr;
}

BOOL CBaseGameDlg::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
  CPoint pt;
  ::GetCursorPos(&pt);
  ScreenToClient(&pt);
  if (m_bShowModle) {
    if (m_bZoomed || m_bFixedInShowMode) return CDialog::OnSetCursor(wnd, hitTest, message);
    // Indexed like m_mapBorderRects: 0 is the top edge, then on to the left and round through the
    // bottom and the right to 7, the top right corner. Opposite places share a cursor.
    static const LPCTSTR kCursors[8] = {IDC_SIZENS, IDC_SIZENWSE, IDC_SIZEWE, IDC_SIZENESW,
                                        IDC_SIZENS, IDC_SIZENWSE, IDC_SIZEWE, IDC_SIZENESW};
    for (int k = 0; k < 8; ++k) {
      auto it = m_mapBorderRects.find(k);
      if (it != m_mapBorderRects.end() && CRect(it->second).PtInRect(pt)) {
        ::SetCursor(::LoadCursor(nullptr, kCursors[k]));
        return TRUE;
      }
    }
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    return TRUE;
  }
  if (!InDesk(pt)) return CDialog::OnSetCursor(wnd, hitTest, message);
  // The game chooses first; only if it declines does an arrow get the hand. Returning TRUE keeps
  // the default handling from setting another cursor over it.
  if (OnDeskSetCursor(DeskPoint(pt))) return TRUE;
  if (CheckPointOnArrow(DeskPoint(pt))) {
    ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
    return TRUE;
  }
  return CDialog::OnSetCursor(wnd, hitTest, message);
}

// Hooks for the games, called with desk coordinates. The mouse handlers call CDialog's version
// afterwards whatever a hook does; OnDeskSetCursor returns TRUE when it has set the cursor.
void CBaseGameDlg::OnDeskLButtonDown(UINT, CPoint) {}
void CBaseGameDlg::OnDeskRButtonDown(UINT, CPoint) {}
void CBaseGameDlg::OnDeskLButtonUp(UINT, CPoint) {}
void CBaseGameDlg::OnDeskRButtonUp(UINT, CPoint) {}
void CBaseGameDlg::OnDeskLButtonDblClk(UINT, CPoint) {}
BOOL CBaseGameDlg::OnDeskSetCursor(CPoint) { return FALSE; }

// ---- title-bar buttons and menu commands ----

void CBaseGameDlg::OnBtnClose() {
  CBaseGameDesk* d = m_pGameDesk;
  const CGamePlayerInfo* self = d ? d->GetSelfInfo() : nullptr;
  // In chip mode a seated player who has begun but not played the required rounds must ask to
  // leave. With 10 required, 3 played brings up the request, while 0 or 10 played closes as usual.
  if (d && d->IsChipMode() && d->GetMinRound() > d->GetRoundNum() && self && self->IsSeated() && d->GetRoundNum() > 0) {
    delete m_pRequestExitDlg;
    m_pRequestExitDlg = new CRequestExitDlg(this);
    m_pRequestExitDlg->DoModal();
    return;
  }
  // Posted, so the button's own handler has returned before OnClose can take the window down.
  PostMessage(WM_CLOSE);
}

void CBaseGameDlg::OnBtnMinimize() { PostMessage(WM_SYSCOMMAND, SC_MINIMIZE); }

void CBaseGameDlg::OnBtnMaximize() {
  PostMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
  m_btnMaximize.ShowWindow(SW_HIDE);
  m_btnMaxRestore.ShowWindow(SW_SHOW);
}

void CBaseGameDlg::OnBtnMaxRestore() {
  PostMessage(WM_SYSCOMMAND, SC_RESTORE);
  m_btnMaximize.ShowWindow(SW_SHOW);
  m_btnMaxRestore.ShowWindow(SW_HIDE);
}

void CBaseGameDlg::OnBtnHelp() {
  if (!m_pGameDesk) return;
  const std::string site = tavolex::GetLobbyWebSite();
  // Without the service's site there is no page to open.
  if (site.empty()) return;
  CHelperMisc::OpenIE((site + "/client/game.aspx?id=" + std::to_string(m_pGameDesk->GetGameId())).c_str());
}

void CBaseGameDlg::OnBtnBank() {
  if (!m_pGameDesk) return;
  // The bank stays shut during a round; the player is told why and nothing is sent.
  if (m_pGameDesk->IsInGameStart()) {
    MessageBox("您正在游戏，请等待游戏结束后再打开保险箱");
    return;
  }
  uint8_t out[10] = {};
  tavolex::MsgWriter w(out, sizeof out);
  // The lobby only carries the window's handle number.
  w.U32(4, static_cast<uint32_t>(plat::ui::detail::HandleNumber(CWnd::GetSafeHwnd())));
  // Behind the handle number, byte 8 tells room type 2 from the other types, and byte 9 is always
  // 1.
  w.U8(8, m_pGameDesk->GetRoomType() == 2 ? 1 : 0);
  w.U8(9, 1);
  m_pGameDesk->SendMsg(reinterpret_cast<msg_header*>(out), MSG_DESK_OPEN_BANK, sizeof out);
}

void CBaseGameDlg::OnBnClickedBtnSetting() {
  // Made on first use and then kept. If creating it fails the pointer stays null, so the next
  // click tries again.
  if (!m_pSettingDlg) {
    auto* dlg = new CGameAVSettingDlg(this);
    if (!dlg->Create(IDD_GAME_AV_SETTING, this)) {
      delete dlg;
      return;
    }
    m_pSettingDlg = dlg;
    dlg->CenterWindow();
    dlg->ShowWindow(SW_SHOWNOACTIVATE);
    return;
  }
  if (m_pSettingDlg->IsWindowVisible()) return;
  // A hidden dialog may hold an old volume, so it takes the saved one before it shows again. One
  // already on screen is left alone.
  m_pSettingDlg->TakeSavedVolume();
  m_pSettingDlg->CenterWindow();
  m_pSettingDlg->ShowWindow(SW_SHOWNOACTIVATE);
}

void CBaseGameDlg::OnMenuCall() {
  if (!m_pGameDesk) return;
  CGamePlayerInfo* target = m_pGameDesk->GetPlayerInfoById(m_dwMenuPlayerId);
  const CGamePlayerInfo* self = m_pGameDesk->GetSelfInfo();
  // Checked again although the menu greys the item for oneself: the player may have left while the
  // menu was open.
  if (!target || (self && self->GetUserId() == target->GetUserId())) return;
  SendUserRequest(m_pGameDesk, MSG_RS_PLAYER_CALL_REQ, target->GetUserId());
  InsertGameMessage("你正在呼叫%s！\n", target->GetPlayerName().c_str());
  OnPlaySound(kSoundCalled);
}

void CBaseGameDlg::OnMenuKick() {
  if (!m_pGameDesk) return;
  CGamePlayerInfo* target = m_pGameDesk->GetPlayerInfoById(m_dwMenuPlayerId);
  const CGamePlayerInfo* self = m_pGameDesk->GetSelfInfo();
  // The target may have sat down since the menu opened, so the seat is tested again before the
  // request goes out.
  if (!target || target->IsSeated() || !self || self->GetUserId() == target->GetUserId()) return;
  if (MemberLevel(self) < kVipKickLevel) return;
  SendUserRequest(m_pGameDesk, MSG_RS_VIP_KICK_SPECTATOR_REQ, target->GetUserId());
  InsertGameMessage("你把%s踢出本桌！\n", target->GetPlayerName().c_str());
}

void CBaseGameDlg::OnMenuRose() {
  if (m_pGameDesk && m_pGameDesk->GetPlayerInfoById(m_dwMenuPlayerId)) m_pGameDesk->SendPresentRose(m_dwMenuPlayerId);
}

void CBaseGameDlg::OnMenuEgg() {
  if (m_pGameDesk && m_pGameDesk->GetPlayerInfoById(m_dwMenuPlayerId)) m_pGameDesk->SendPresentEgg(m_dwMenuPlayerId);
}

// ---- closing ----

void CBaseGameDlg::OnClose() {
  CBaseGameDesk* d = m_pGameDesk;
  if (!d) {
    DestroyWindow();
    return;
  }
  const CGamePlayerInfo* self = d->GetSelfInfo();
  const bool spectator = !self || !self->IsSeated();
  if (spectator || !d->IsInGameStart()) {
    msg_header msg{};
    d->SendMsg(&msg, MSG_RS_GAME_EXIT, sizeof msg);
    // The desk forgets the window, but the window still knows the desk: its final destruction in
    // PostNcDestroy is then what deletes the desk.
    d->m_pGameDlg = nullptr;
    // The settings are written before CloseSelf, while the desk is certain to be there.
    d->WriteConfigFileInt("Game", "KeepSilence", m_bSound ? 0 : 1);
    d->WriteConfigFileInt("Game", "Volume", m_nVolume);
    StoreVideoPopupPlaces();
    d->CloseSelf();
    return;
  }
  const DWORD now = GetTickCount();
  // A tick of 0 means no request yet, so the first one never has to wait.
  if (d->m_dwLastExitRequestTick != 0 && plat::TickElapsed(d->m_dwLastExitRequestTick, now) <= kExitRequestPause) {
    MessageBox("请稍等片刻再请求离开\n谢谢合作");
    return;
  }
  CRequestExitDlg dlg(this);
  // Room type 0 does not offer the force-exit button.
  dlg.SetShowForceExitBtn(d->GetRoomType() != 0);
  dlg.DoModal();
  // Read afresh, since the dialog may have stood open for long: the pause counts from its closing,
  // not from now.
  d->m_dwLastExitRequestTick = GetTickCount();
}

void CBaseGameDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_GAME_CHAT_INPUT, m_editChatInput);
}

// Frees what hangs on the window while the object itself lives on. Pointers are set to null
// because the destructor or late messages may still come by.
void CBaseGameDlg::OnDestroy() {
  CDialog::OnDestroy();
  delete m_pChatOutputDlg;
  m_pChatOutputDlg = nullptr;
  delete m_pPlayerInfoDlg;
  m_pPlayerInfoDlg = nullptr;
  delete m_pPlayerListDlg;
  m_pPlayerListDlg = nullptr;
  // A member object, so only its window is destroyed here.
  if (m_SelectEmoteDlg.GetSafeHwnd()) m_SelectEmoteDlg.DestroyWindow();
  m_fontDesk.DeleteObject();
  m_fontUserInfo.DeleteObject();
  delete m_pRequestExitDlg;
  m_pRequestExitDlg = nullptr;
  // Its slider and box still reach the engine: it goes before the session.
  delete m_pSettingDlg;
  m_pSettingDlg = nullptr;
  delete m_pClipPieces;
  m_pClipPieces = nullptr;
  RestMemoryDc();
  m_bmpBackground.DeleteObject();
  for (QImage*& img : m_pArrowImages) {
    delete img;
    img = nullptr;
  }
  delete m_pTitleLeft;
  delete m_pTitleCenter;
  delete m_pTitleRight;
  m_pTitleLeft = m_pTitleCenter = m_pTitleRight = nullptr;
  EndAV();
}

// The last step of the window's life, and the place where a bound desk dies. The window object is
// not deleted here; that is left to its owner.
void CBaseGameDlg::PostNcDestroy() {
  CDialog::PostNcDestroy();
  if (m_pGameDesk) {
    // A local copy lets both sides forget each other before the desk is shut down and deleted, so
    // neither destructor reaches back into the other object.
    CBaseGameDesk* desk = m_pGameDesk;
    m_pGameDesk = nullptr;
    // The desk must not destroy this window again.
    desk->m_pGameDlg = nullptr;
    desk->Shutdown();
    if (g_currentDesk == desk) g_currentDesk = nullptr;
    delete desk;
  }
  if (CWinApp* app = AfxGetApp())
    if (app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
  // Ends the message loop and with it the game's run.
  PostQuitMessage(0);
}

// ---- show mode ----

void CBaseGameDlg::UpdateTaskbar() {
  // Screen height less the work area's height: 1080 less 1040 gives 40. A taskbar at the side
  // leaves the full height free and gives 0.
  RECT work{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  m_nTaskbarHeight = GetSystemMetrics(SM_CYSCREEN) - (work.bottom - work.top);
}

// Cuts the background into two side strips of full height, a top and a bottom strip between them,
// and the centre. If the picture can't be read, the pieces made earlier stay in use.
void CBaseGameDlg::ClipBkBitmap() {
  const std::string ini = SkinFile("skin.ini");
  QImage bk;
  if (!bk.load(plat::GbkToQString(SkinFile("BackGround.bmp")))) return;
  bk = bk.convertToFormat(QImage::Format_ARGB32);
  delete m_pClipPieces;
  auto* pieces = new ClipPieces;
  // The right and bottom sizes are limited to what left and top leave over, so the strips never
  // overlap: in a picture 800 wide, left 500 and right 400 become 500 and 300.
  pieces->leftWidth = std::clamp(tablekit::SkinInt(ini, "MoveDlgData", "LeftWidth", 0), 0, bk.width());
  pieces->topHeight = std::clamp(tablekit::SkinInt(ini, "MoveDlgData", "TopHeight", 0), 0, bk.height());
  pieces->rightWidth = std::clamp(tablekit::SkinInt(ini, "MoveDlgData", "RightWidth", 0), 0, bk.width() - pieces->leftWidth);
  pieces->bottomHeight =
      std::clamp(tablekit::SkinInt(ini, "MoveDlgData", "BottomHeight", 0), 0, bk.height() - pieces->topHeight);
  const int w = bk.width(), h = bk.height();
  const int L = pieces->leftWidth, T = pieces->topHeight, R = pieces->rightWidth, B = pieces->bottomHeight;
  pieces->left = bk.copy(0, 0, L, h);
  pieces->top = bk.copy(L, 0, w - L - R, T);
  pieces->right = bk.copy(w - R, 0, R, h);
  pieces->bottom = bk.copy(L, h - B, w - L - R, B);
  pieces->centre = bk.copy(L, T, w - L - R, h - T - B);
  m_pClipPieces = pieces;
}

// Reads the distances OnSize uses to keep the chat area and title buttons in place, so it has to
// run before the window is first sized.
void CBaseGameDlg::InitMoveDlgInfo() {
  const std::string ini = SkinFile("skin.ini");
  auto size = [&](const char* wKey, const char* hKey) {
    return SIZE{tablekit::SkinInt(ini, "MoveDlgData", wKey, 0), tablekit::SkinInt(ini, "MoveDlgData", hKey, 0)};
  };
  m_szChatOut = size("ChatOutW", "ChatOutH");
  m_szChatInput = size("ChatInputW", "ChatInputH");
  m_szBtnFace = size("BtnFaceW", "BtnFaceH");
  m_szBtnChatSelect = size("BtnChatSelectW ", "BtnChatSelectH ");
  m_szBtnChatSend = size("BtnChatSendW", "BtnChatSendH");
  // This pair later becomes the smallest size the user can drag the window to, in OnGetMinMaxInfo.
  m_nDlgMinOffsetH = tablekit::SkinInt(ini, "MoveDlgData", "DlgMinOffsetH", 50);
  m_nDlgMinOffsetW = tablekit::SkinInt(ini, "MoveDlgData", "DlgMinOffsetW", 50);
  if (m_rcDesk.right - m_rcDesk.left < m_nDlgMinOffsetW || m_rcDesk.bottom - m_rcDesk.top < m_nDlgMinOffsetH)
    MessageBox("窗口大小设置有误");
  const int chairs = m_pGameDesk ? std::min(m_pGameDesk->GetPlayerPerDesk(), kMaxChairs) : 0;
  for (int i = 0; i < chairs; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "VideoOffset%d", i);
    tablekit::SkinPoint(ini, "MoveDlgData", key, &m_ptVideoOffset[i]);
  }
  m_nCloseBtnDistance = tablekit::SkinInt(ini, "MoveDlgData", "CloseBtnDistance", 0);
}

// Puts the background together again at the present client size, so edges keep their thickness and
// corners their shape. Does nothing without the pieces.
void CBaseGameDlg::ReDrawGameDesk() {
  if (!m_pClipPieces) return;
  CRect client;
  GetClientRect(&client);
  const int w = client.Width(), h = client.Height();
  RestMemoryDc();
  CClientDC screen(this);
  if (w <= 0 || h <= 0 || !m_dcMem.CreateCompatibleDC(&screen) || !m_bmpMem.CreateCompatibleBitmap(&screen, w, h)) {
    RestMemoryDc();
    PostQuitMessage(0);
    return;
  }
  // The bitmap stays selected as long as the DC lives; RestMemoryDc takes both away in the right
  // order.
  m_dcMem.SelectObject(&m_bmpMem);
  const ClipPieces& pc = *m_pClipPieces;
  const int L = pc.leftWidth, T = pc.topHeight, R = pc.rightWidth, B = pc.bottomHeight;
  if (QPainter* p = m_dcMem.Painter()) {
    // Smoothing would mix colours at the seams, and UpdateMoveRc compares pixels with the
    // see-through colour exactly.
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Pieces of no width or height are passed over: a skin may leave out a strip, and a small
    // window may leave no room for the middle.
    auto put = [&](const QImage& img, QRect src, QRect dst) {
      if (!img.isNull() && src.width() > 0 && src.height() > 0 && dst.width() > 0 && dst.height() > 0)
        p->drawImage(dst, img, src);
    };
    const int lh = pc.left.height(), rh = pc.right.height();
    // Corners from the side strips, kept at their size.
    put(pc.left, QRect(0, 0, L, T), QRect(0, 0, L, T));
    // The source counts from the strip's own bottom: with a strip 600 high, B 30 and a window 900
    // high, rows 570-600 land at 870-900.
    put(pc.left, QRect(0, lh - B, L, B), QRect(0, h - B, L, B));
    put(pc.right, QRect(0, 0, R, T), QRect(w - R, 0, R, T));
    put(pc.right, QRect(0, rh - B, R, B), QRect(w - R, h - B, R, B));
    // The strips stretched along their edges, the centre both ways.
    put(pc.left, QRect(0, T, L, lh - T - B), QRect(0, T, L, h - T - B));
    put(pc.right, QRect(0, T, R, rh - T - B), QRect(w - R, T, R, h - T - B));
    put(pc.top, pc.top.rect(), QRect(L, 0, w - L - R, T));
    put(pc.bottom, pc.bottom.rect(), QRect(L, h - B, w - L - R, B));
    put(pc.centre, pc.centre.rect(), QRect(L, T, w - L - R, h - T - B));
  }
  // In show mode the title is part of the stored background. OnPaint only copies it, so a changed
  // title shows after the next rebuild.
  if (Meets(m_rcTitle, client)) {
    CFont* old = m_fontUserInfo.GetSafeHandle() ? m_dcMem.SelectObject(&m_fontUserInfo) : nullptr;
    m_dcMem.SetBkMode(TRANSPARENT);
    DrawTitle(&m_dcMem);
    if (old) m_dcMem.SelectObject(old);
  }
}

// Cuts the window's outline to the skin's shape and works out the eight sizing zones. It reads
// pixels of m_dcMem, so ReDrawGameDesk must have run for the current size.
void CBaseGameDlg::UpdateMoveRc() {
  CRect client;
  GetClientRect(&client);
  const int L = m_pClipPieces ? m_pClipPieces->leftWidth : 0;
  const int T = m_pClipPieces ? m_pClipPieces->topHeight : 0;
  const int R = m_pClipPieces ? m_pClipPieces->rightWidth : 0;
  const int B = m_pClipPieces ? m_pClipPieces->bottomHeight : 0;
  if (m_dcMem.GetSafeHdc()) {
    CRgn rgn;
    rgn.CreateRectRgn(client.left, client.top, client.right, client.bottom);
    // The pixel in the top left corner defines the see-through colour, whatever the skin uses
    // there.
    const COLORREF key = m_dcMem.GetPixel(0, 0);
    const CRect areas[4] = {CRect(0, 0, T, T), CRect(0, client.bottom - L, L, client.bottom),
                            CRect(client.right - R, client.bottom - R, client.right, client.bottom),
                            CRect(client.right - R, 0, client.right, T)};
    for (const CRect& a : areas) {
      for (int y = std::max<LONG>(a.top, 0); y < std::min<LONG>(a.bottom, client.bottom); ++y) {
        int x = std::max<LONG>(a.left, 0);
        const int end = std::min<LONG>(a.right, client.right);
        while (x < end) {
          if (m_dcMem.GetPixel(x, y) != key) {
            ++x;
            continue;
          }
          // Pixels are taken out a run at a time: if x 0 to 4 of a row match, one region 5 wide
          // and 1 high is subtracted, not five.
          const int start = x;
          while (x < end && m_dcMem.GetPixel(x, y) == key) ++x;
          CRgn run;
          run.CreateRectRgn(start, y, x, y + 1);
          rgn.CombineRgn(&rgn, &run, RGN_DIFF);
        }
      }
    }
    // The system owns the region once it is set, so the object has to give its handle up.
    SetWindowRgn(static_cast<HRGN>(rgn.Detach()), TRUE);
  }
  const LONG l = client.left, t = client.top, r = client.right, b = client.bottom;
  // The keys are shared with the tables in OnSetCursor and OnNcHitTest; change all three together.
  // In a client area of 800 by 600 with L and R 10 and B 12, zone 0 is (10, 0, 790, 8) and zone 3
  // is (0, 588, 10, 600).
  m_mapBorderRects[0] = RECT{l + L, t, r - R, t + kTopBorder};
  m_mapBorderRects[1] = RECT{l, t, l + L, t + kTopBorder};
  m_mapBorderRects[2] = RECT{l, t + kTopBorder, l + L, b - B};
  m_mapBorderRects[3] = RECT{l, b - B, l + L, b};
  m_mapBorderRects[4] = RECT{l + L, b - B, r - R, b};
  m_mapBorderRects[5] = RECT{r - R, b - B, r, b};
  m_mapBorderRects[6] = RECT{r - R, t + kTopBorder, r, b - B};
  m_mapBorderRects[7] = RECT{r - R, t, r, t + kTopBorder};
}

LRESULT CBaseGameDlg::OnNcHitTest(CPoint point) {
  if (m_bShowModle && !m_bZoomed && !m_bFixedInShowMode) {
    // Same order as m_mapBorderRects. The code returned here comes back as hitTest in
    // OnNcLButtonDown, which starts the sizing.
    static const LRESULT kCodes[8] = {HTTOP, HTTOPLEFT, HTLEFT, HTBOTTOMLEFT, HTBOTTOM, HTBOTTOMRIGHT, HTRIGHT, HTTOPRIGHT};
    CPoint pt = point;
    ScreenToClient(&pt);
    for (int k = 0; k < 8; ++k) {
      auto it = m_mapBorderRects.find(k);
      if (it != m_mapBorderRects.end() && CRect(it->second).PtInRect(pt)) return kCodes[k];
    }
  }
  return CDialog::OnNcHitTest(point);
}

void CBaseGameDlg::OnNcLButtonDown(UINT hitTest, CPoint point) {
  if (m_bShowModle && !m_bZoomed && !m_bFixedInShowMode) {
    UINT edge = 0;
    switch (hitTest) {
      case HTLEFT: edge = WMSZ_LEFT; break;
      case HTRIGHT: edge = WMSZ_RIGHT; break;
      case HTTOP: edge = WMSZ_TOP; break;
      case HTTOPLEFT: edge = WMSZ_TOPLEFT; break;
      case HTTOPRIGHT: edge = WMSZ_TOPRIGHT; break;
      case HTBOTTOM: edge = WMSZ_BOTTOM; break;
      case HTBOTTOMLEFT: edge = WMSZ_BOTTOMLEFT; break;
      case HTBOTTOMRIGHT: edge = WMSZ_BOTTOMRIGHT; break;
      default: break;
    }
    if (edge) {
      // SC_SIZE plus the edge starts the system's own sizing loop: WMSZ_LEFT, 1, makes 0xF001.
      // OnSysCommand masks the low four bits off for its tests and passes the full id on.
      PostMessage(WM_SYSCOMMAND, SC_SIZE + edge, MAKELPARAM(point.x, point.y));
      return;
    }
  }
  CDialog::OnNcLButtonDown(hitTest, point);
}

void CBaseGameDlg::OnGetMinMaxInfo(MINMAXINFO* mmi) {
  CDialog::OnGetMinMaxInfo(mmi);
  if (!mmi) return;
  mmi->ptMinTrackSize.x = m_nDlgMinOffsetW;
  mmi->ptMinTrackSize.y = m_nDlgMinOffsetH;
}

void CBaseGameDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  // The fixed window never rearranges itself, and sizes arriving before the pieces are cut have
  // nothing to lay out.
  if (!m_bShowModle || !m_pClipPieces || !GetSafeHwnd()) return;
  RestMemoryDc();
  ReDrawGameDesk();
  CRect client;
  GetClientRect(&client);
  // Title buttons along the top edge, from the right: close, maximise and
  // restore, minimise, then help, settings and bank.
  auto place = [&](CBmpButton& b, int right) -> int {
    // A button without a window takes no room: the next one gets the same right edge.
    if (!b.GetSafeHwnd()) return right;
    const CRect r = b.GetRect();
    b.MoveTo(right - r.Width(), client.top);
    return right - r.Width();
  };
  int right = client.right - m_nCloseBtnDistance;
  right = place(m_btnClose, right);
  // Maximise and restore share one place, as only one of them shows. With client width 800,
  // distance 5 and a close button 20 wide, both end at 775; the next button starts left of the
  // wider of the two.
  const int maxLeft = place(m_btnMaximize, right);
  const int restoreLeft = place(m_btnMaxRestore, right);
  right = std::min(maxLeft, restoreLeft);
  right = place(m_btnMinimize, right);
  for (CBmpButton* b : {&m_btnHelp, &m_btnSetting, &m_btnBank})
    if (b->GetSafeHwnd() && m_placedButtons.count(b)) right = place(*b, right);
  // The chat area keeps its distances to the left and bottom edges: each
  // part's left edge and bottom edge at its own offsets. (The colour button
  // shares the input's id, so the input is taken by itself, not by id.)
  auto anchor = [&](CWnd* w, SIZE offset) {
    if (!w || !w->GetSafeHwnd()) return;
    CRect r;
    w->GetWindowRect(&r);
    ScreenToClient(&r);
    // The offset's cy is the gap below the part: in a client area 600 high, a part 30 high with cy
    // 10 gets its top at 560.
    w->MoveWindow(client.left + offset.cx, client.bottom - offset.cy - r.Height(), r.Width(), r.Height());
  };
  auto anchorButton = [&](CBmpButton& b, SIZE offset) -> CPoint {
    if (!b.GetSafeHwnd()) return CPoint(0, 0);
    const CRect r = b.GetRect();
    const CPoint to(client.left + offset.cx, client.bottom - offset.cy - r.Height());
    b.MoveTo(to.x, to.y);
    // Tells how far the button moved, which the font and colour buttons then follow. With no
    // phrase button it is (0, 0) and they stay put.
    return CPoint(to.x - r.left, to.y - r.top);
  };
  anchor(m_pChatOutputDlg, m_szChatOut);
  anchor(&m_editChatInput, m_szChatInput);
  anchorButton(m_btnSelEmote, m_szBtnFace);
  const CPoint phraseMoved = anchorButton(m_btnSelChat, m_szBtnChatSelect);
  anchorButton(m_btnSendChat, m_szBtnChatSend);
  // The font and colour buttons have no offsets of their own: they keep
  // their place beside the phrase button, so the row stays together.
  for (CBmpButton* b : {&m_btnSelFont, &m_btnSelColor}) {
    if (!b->GetSafeHwnd()) continue;
    const CRect r = b->GetRect();
    b->MoveTo(r.left + phraseMoved.x, r.top + phraseMoved.y);
  }
  m_rcCurDesk = client;
  // After the rebuild, since the outline is read from the new background's pixels.
  UpdateMoveRc();
  Invalidate(FALSE);
}

void CBaseGameDlg::OnSysCommand(UINT id, LPARAM lParam) {
  if (!m_bShowModle) {
    CDialog::OnSysCommand(id, lParam);
    return;
  }
  // The system uses the low four bits of the command for itself, so they are masked off before
  // comparing.
  const UINT cmd = id & 0xFFF0;
  // Remembers the client size the window has now, because restoring takes its width and height
  // from m_rcDesk. Minimising while zoomed keeps the earlier size.
  if (cmd == SC_MAXIMIZE || (cmd == SC_MINIMIZE && !m_bZoomed)) GetClientRect(&m_rcDesk);
  if (cmd == SC_MAXIMIZE || cmd == SC_RESTORE) {
    UpdateTaskbar();
    if (cmd == SC_MAXIMIZE) {
      m_bZoomed = TRUE;
      CRect w;
      GetWindowRect(&w);
      MoveWindow(w.left, w.top, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) - m_nTaskbarHeight);
    } else {
      m_bZoomed = FALSE;
      const int width = m_rcDesk.right - m_rcDesk.left, height = m_rcDesk.bottom - m_rcDesk.top;
      // Centred in the height above the taskbar: on a 1920 by 1080 screen with a taskbar of 40, a
      // remembered 800 by 600 goes to (560, 220).
      const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
      const int y = (GetSystemMetrics(SM_CYSCREEN) - m_nTaskbarHeight - height) / 2;
      MoveWindow(x, y, width, height);
      m_bFixedInShowMode = FALSE;
    }
    RedrawWindow();
    // The base class is not called for these two commands: size and place are set by hand, and
    // m_bZoomed is this window's record of the state.
    return;
  }
  CDialog::OnSysCommand(id, lParam);
}

void CBaseGameDlg::SetLayerTransp(HWND hwnd, int alpha) {
  // Values outside 0 to 255 mean fully opaque; cast to a byte as they are, 256 would become 0 and
  // make the window invisible.
  if (alpha < 0 || alpha > 255) alpha = 255;
  CWnd* w = CWnd::FromHandle(hwnd);
  if (!w) return;
  // The layered style has to be there before the alpha is set, or the call that sets it fails.
  w->ModifyStyleEx(0, WS_EX_LAYERED);
  ::SetLayeredWindowAttributes(hwnd, 0, static_cast<BYTE>(alpha), LWA_ALPHA);
}

LRESULT CBaseGameDlg::OnCoolSBCustomDraw(NMHDR* nm, LRESULT* result) {
  const LRESULT r = m_ScrollBar.OnCoolSBCustromDraw(nm, this);
  // The same result goes out both ways, through the pointer when there is one and as the return
  // value.
  if (result) *result = r;
  return r;
}

void CBaseGameDlg::OnPlayAnim(int chair, int anim) {
  if (chair < 0 || chair >= kMaxChairs) return;
  // A chair without a present window shows nothing; the animation is simply dropped.
  CPresentDlg* present = m_pPresentDlg[chair];
  if (!present || !present->GetSafeHwnd()) return;
  // The window may have moved since the present window was made: it stands
  // over the chair where the chair is now. The chair's rectangle counts from
  // the client area's corner, which is where the window's own corner would be
  // if the desktop gave it no border.
  CPoint origin(0, 0);
  ClientToScreen(&origin);
  CRect onScreen(present->m_rcChair);
  onScreen.OffsetRect(origin.x, origin.y);
  // The screen rectangle is stored before the window is moved and shown, so it already matches
  // when the present window first paints or its timers run.
  present->m_rcScreen = onScreen;
  present->MoveWindow(&onScreen);
  present->ShowWindow(SW_SHOWNOACTIVATE);
  present->m_nAnim = anim;
  // Setting a running timer again starts it afresh: a second present while
  // one shows keeps it up for another full showing.
  present->SetTimer(kPresentSlideTimer, kPresentSlideInterval);
  present->SetTimer(kPresentHideTimer, kPresentShowTime);
}

// ---- areas of the window that other parts of the library fill in ----

void CBaseGameDlg::UpdateAvWndPos(DWORD, int) {}
// The rectangle is taken in client coordinates as it is; nothing adds the desk's corner here.
// Without a window the call does nothing, so it may come early or late.
void CBaseGameDlg::InvalidateDesk(const RECT& rc, BOOL erase) {
  if (GetSafeHwnd()) InvalidateRect(&rc, erase);
}

QWidget* CBaseGameDlg::CreateWidget(QWidget* parent) {
  QWidget* w = CDialog::CreateWidget(parent);
  // The frame follows m_dwStyle as it stands when the widget is made.
  plat::ui::UseOwnFrame(w, m_dwStyle);
  return w;
}
