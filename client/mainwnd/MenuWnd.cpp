/*
 * Runs a pop-up menu whose fixed buttons come from one table tying id, caption and owner message
 * together. OnCreate makes the buttons, and LayOutButtons works out their rectangles from the
 * skin's picture sizes, which OnPaint uses too for its separators. Plug-in entries may raise the
 * window by ExtraHeight; sizing, layout and painting add the same amount, so the fixed buttons and
 * separators move down together. A click hides the menu and then goes to the owner through
 * SendMessage.
 */
#include "client/mainwnd/MenuWnd.h"

#include <QWidget>

#include "client/mainwnd/MainRoomEx.h"
#include "libs/uicontrols/AfcDraw.h"
#include "libs/uicontrols/IMImageLink.h"
#include "libs/uicontrols/IMLogoRes.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ListViews.h"

namespace {

CIMImage& Ubb(int index) { return CIMImageLink::m_UBBResource.m_Image[index]; }

// The picture of each item's button.
CIMImage& PictureOf(UINT id) {
  switch (id) {
    case 1515:
    case 1501:
    case 1503:
      return Ubb(CAFCUBBResource::IMG_MENU_BT_STAT1);
    case 1505:
      return Ubb(CAFCUBBResource::IMG_MENU_BT_EXIT);
    case 1506:
      return Ubb(CAFCUBBResource::IMG_MENU_BT_CUSER);
    default:
      return Ubb(CAFCUBBResource::IMG_MENU_BT_STAT2);
  }
}

// One state of a five-state strip.
CSize StateSize(CIMImage& picture) {
  // The five states stand side by side, so a strip 450 pixels wide gives buttons 90 wide, at the
  // strip's full height.
  CIMImageHelper lock(&picture);
  return CSize(picture.GetWidth() / 5, picture.GetHeight());
}

// The plug-ins' entries stand in the left column from below the own face
// down to the separator above "系统消息", 2 pixels apart, as wide as the
// column leaves beside the right one.
constexpr int kPluginTop = 44;
constexpr int kPluginGap = 2;

// The separator's top above the left column's items, in the usual height.
int SeparatorTop(int h1, int h2) { return 236 - 3 * h1 - h2; }

// The marker SetWindowPos reads as "top-most".
const CWnd* TopMost() {
  // Made once and never deleted, so no CWnd destructor runs on a handle that stands for no real
  // window.
  static CWnd* marker = [] {
    auto* w = new CWnd;
    w->m_hWnd = HWND_TOPMOST;
    return w;
  }();
  return marker;
}

}  // namespace

// Entry i describes m_Buttons[i]; OnCreate and Button both rely on the shared index. A new entry
// also needs a row in LayOutButtons, or its button keeps the rectangle it was created with.
const CMenuWnd::Item CMenuWnd::kItems[kItemCount] = {
    {1515, "   系统消息", WM_IM_MAINMENU_SYSMSG},   {1501, "   公司主页", WM_IM_MAINMENU_HOMEPAGE},
    {1503, "    用户服务", WM_IM_MAINMENU_SERVICE}, {1505, "", WM_IM_MAINMENU_EXIT},
    {1506, "", WM_IM_MAINMENU_RESTART},            {1507, "个人设置", WM_IM_MAINMENU_PERSONAL},
    {1508, "系统设置", WM_IM_MAINMENU_SYSTEM},      {1509, "在线升级", WM_IM_MAINMENU_UPDATE},
    {1510, "相关帮助", WM_IM_MAINMENU_4450},        {1511, "视频调节", WM_IM_MAINMENU_AVWIZARD},
};

CMenuWnd::CMenuWnd(CMainRoomEx* owner) : m_pOwner(owner) {
  // The members are built before this body runs, so the button array exists when OnCreate fills
  // it.
  CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 0, 0), owner, 0);
}

CMenuWnd::~CMenuWnd() {
  // Destroyed here, while the button members and this class's overrides still exist; the base
  // destructor runs only after both are gone.
  if (m_hWnd) DestroyWindow();
}

UINT CMenuWnd::MessageOf(UINT id) {
  if (id == 1504) return WM_IM_MAINMENU_4444;
  for (const Item& item : kItems)
    if (item.id == id) return item.message;
  return 0;
}

CNormalBitmapButtonEx* CMenuWnd::Button(UINT id) {
  for (int i = 0; i < kItemCount; ++i)
    if (kItems[i].id == id) return &m_Buttons[i];
  return nullptr;
}

void CMenuWnd::SetOwnerInfo(int face, const CString& nick, DWORD uin, Customface customFace) {
  m_nFace = face;
  m_strNick = nick;
  m_dwUin = uin;
  m_CustomFace = customFace;
  if (m_hWnd) Invalidate(FALSE);
}

QWidget* CMenuWnd::CreateWidget(QWidget* parent) {
  QWidget* w = CWnd::CreateWidget(parent);
  w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
  return w;
}

int CMenuWnd::OnCreate() {
  if (CWnd::OnCreate() == -1) return -1;
  SetWindowPos(TopMost(), 0, 0, kWidth, kHeight, SWP_NOMOVE);
  for (int i = 0; i < kItemCount; ++i) {
    CNormalBitmapButtonEx& button = m_Buttons[i];
    button.Create(nullptr, kItems[i].caption, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 80, 25), this,
                  kItems[i].id);
    button.LoadButtonBitmap(&PictureOf(kItems[i].id), false);
    if (kItems[i].id == 1515 || kItems[i].id == 1501 || kItems[i].id == 1503)
      button.SetTextColor(kTextColour, true);
  }
  LayOutButtons();
  return 0;
}

CNormalBitmapButtonEx* CMenuWnd::PluginButton(size_t index) {
  return index < m_PluginButtons.size() ? m_PluginButtons[index].get() : nullptr;
}

void CMenuWnd::SetPluginItems(const std::vector<CString>& captions, CImageList& images) {
  // The old buttons go before the window check, so a call without a window leaves the list empty.
  m_PluginButtons.clear();
  if (!m_hWnd) return;
  for (size_t i = 0; i < captions.size(); ++i) {
    auto button = std::make_unique<CNormalBitmapButtonEx>();
    const UINT id = ID_PLUGIN_MENU_FIRST + static_cast<UINT>(i);
    button->Create(nullptr, captions[i], WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 80, 25), this, id);
    button->LoadButtonBitmap(&PictureOf(1515), true);
    button->SetTextColor(kTextColour, true);
    if (HICON icon = images.ExtractIcon(static_cast<int>(i))) button->SetButtonIcon(icon);
    m_PluginButtons.push_back(std::move(button));
  }
  LayOutButtons();
  Invalidate(FALSE);
}

// Each entry takes an item's height plus the gap. With heights of 24 and 20 the room is 144 - 44 =
// 100: three entries need 78 and add nothing, five need 130 and add 30.
int CMenuWnd::ExtraHeight() const {
  if (m_PluginButtons.empty()) return 0;
  const CSize item = StateSize(Ubb(CAFCUBBResource::IMG_MENU_BT_STAT2));
  const CSize exit = StateSize(Ubb(CAFCUBBResource::IMG_MENU_BT_EXIT));
  const int n = static_cast<int>(m_PluginButtons.size());
  const int needed = n * (item.cy + kPluginGap);
  const int room = SeparatorTop(item.cy, exit.cy) - kPluginTop;
  return needed > room ? needed - room : 0;
}

void CMenuWnd::LayOutButtons() {
  // Two measures serve all buttons: the small items take STAT2's state size even where they show
  // STAT1, and 1505 and 1506 both take the exit picture's.
  const CSize item = StateSize(Ubb(CAFCUBBResource::IMG_MENU_BT_STAT2));
  const CSize exit = StateSize(Ubb(CAFCUBBResource::IMG_MENU_BT_EXIT));
  const int w1 = item.cx, h1 = item.cy, w2 = exit.cx, h2 = exit.cy;
  const int extra = ExtraHeight();
  // Keeps the place and the top-most rank. With no entries left the extra is 0, so the window also
  // shrinks back here.
  SetWindowPos(nullptr, 0, 0, kWidth, kHeight + extra, SWP_NOMOVE | SWP_NOZORDER);
  for (size_t i = 0; i < m_PluginButtons.size(); ++i) {
    const int y = kPluginTop + static_cast<int>(i) * (h1 + kPluginGap);
    // Stops 2 pixels short of the right column: with w1 = 90 the entry spans 2 to 94 and the
    // column starts at 96. The extra height isn't added, since the entries fill the room it makes.
    m_PluginButtons[i]->MoveWindow(2, y, 186 - w1 - 4, h1, TRUE);
  }
  // Places for the usual height of 260; the extra is added in the loop below. Heights of 24 and 20
  // put the left items at 148, 174 and 200 and the bottom pair at 238, ending 2 pixels above the
  // edge.
  const struct {
    UINT id;
    int x, y, cx, cy;
  } places[] = {
      {1515, 2, 240 - 3 * h1 - h2, w1, h1},          {1501, 2, 242 - 2 * h1 - h2, w1, h1},
      {1503, 2, 244 - h1 - h2, w1, h1},              {1505, 2, 258 - h2, w2, h2},
      {1511, 186 - w1, 236 - 5 * h1 - h2, w1, h1},   {1507, 186 - w1, 238 - 4 * h1 - h2, w1, h1},
      {1508, 186 - w1, 240 - 3 * h1 - h2, w1, h1},   {1509, 186 - w1, 242 - 2 * h1 - h2, w1, h1},
      {1510, 186 - w1, 248 - h1 - h2, w1, h1},       {1506, 186 - w2, 258 - h2, w2, h2},
  };
  for (const auto& p : places)
    if (CNormalBitmapButtonEx* b = Button(p.id)) b->MoveWindow(p.x, p.y + extra, p.cx, p.cy, TRUE);
}

// OnPaint covers the whole window from an off-screen canvas, so erasing first would only make it
// flicker.
BOOL CMenuWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CMenuWnd::OnPaint() {
  CPaintDC dc(this);
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  const int extra = ExtraHeight();
  const int height = kHeight + extra;
  CBitmap canvas;
  canvas.CreateCompatibleBitmap(&dc, kWidth, height);
  CBitmap* oldBitmap = mem.SelectObject(&canvas);
  mem.FillSolidRect(0, 0, kWidth, height, kFillColour);

  CIMImage& back = Ubb(CAFCUBBResource::IMG_MENU_BK);
  {
    CIMImageHelper lock(&back);
    // Leaves a 2-pixel frame of the fill colour on each side. A picture without width is skipped,
    // and the plain fill shows instead.
    if (back.GetWidth() > 0) back.StretchBlt(&mem, 2, 2, 184, 256 + extra, 0, 0, back.GetWidth(), back.GetHeight());
  }
  CRect client;
  GetClientRect(&client);
  CIMImage& title = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_ROOM_TITLE];
  {
    CIMImageHelper lock(&title);
    if (title.GetWidth() > 0)
      title.MarginsBlt(&mem, CRect(2, 2, client.Width() - 2, 2 + title.GetHeight()),
                       CRect(0, 0, title.GetWidth(), title.GetHeight()), CRect(title.GetSkinMargins()));
  }
  const CSize item = StateSize(Ubb(CAFCUBBResource::IMG_MENU_BT_STAT2));
  const CSize exit = StateSize(Ubb(CAFCUBBResource::IMG_MENU_BT_EXIT));
  const int h1 = item.cy, h2 = exit.cy;
  CIMImage& separator = Ubb(CAFCUBBResource::IMG_MENU_SPAC);
  {
    CIMImageHelper lock(&separator);
    if (separator.GetWidth() > 0) {
      separator.BitBlt(&mem, 7, 244 - h1 - h2 + extra);
      separator.BitBlt(&mem, 181 - separator.GetWidth(), 244 - h1 - h2 + extra);
      separator.BitBlt(&mem, 7, SeparatorTop(h1, h2) + extra);
    }
  }
  ATL::CImage* face = CIMLogoRes::GetMyCustomImage(m_dwUin, m_CustomFace, static_cast<unsigned>(m_nFace), 0);
  if (face && !face->IsNull())
    AFCStretchImage(&mem, 8, 6, face->GetWidth(), face->GetHeight(), face, 0, 0, face->GetWidth(),
                    face->GetHeight(), CIMLogoRes::m_crBackColor, false);

  LOGFONT lf{};
  CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)))->GetLogFont(&lf);
  lf.lfHeight = 12;
  lf.lfWeight = 700;
  CFont font;
  font.CreateFontIndirect(&lf);
  CFont* oldFont = mem.SelectObject(&font);
  mem.SetBkMode(TRANSPARENT);
  mem.SetTextColor(kTextColour);
  mem.TextOut(50, 8, m_strNick);
  mem.SelectObject(oldFont);

  // Copied while the canvas is still selected; the old bitmap then goes back so that the canvas is
  // free of the DC when it is destroyed.
  dc.BitBlt(0, 0, kWidth, height, &mem, 0, 0, SRCCOPY);
  mem.SelectObject(oldBitmap);
}

BOOL CMenuWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (id >= ID_PLUGIN_MENU_FIRST && id < ID_PLUGIN_MENU_FIRST + m_PluginButtons.size() &&
      HIWORD(wParam) == BN_CLICKED) {
    // Hidden first because SendMessage returns only when the owner has finished, and a dialog
    // opened there would otherwise leave the menu standing.
    ShowWindow(SW_HIDE);
    if (m_pOwner) m_pOwner->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    return TRUE;
  }
  const UINT message = MessageOf(id);
  if (message == 0 || HIWORD(wParam) != BN_CLICKED) return CWnd::OnCommand(wParam, lParam);
  ShowWindow(SW_HIDE);
  if (m_pOwner) m_pOwner->SendMessage(message, message, 0);
  return TRUE;
}

void CMenuWnd::OnKillFocus(CWnd* pNewWnd) {
  CWnd::OnKillFocus(pNewWnd);
  // Pressing a button can move the focus to it before its click is reported, and hiding the menu
  // then could lose the click. A null window matches no button, so the menu hides.
  if (pNewWnd) {
    for (CNormalBitmapButtonEx& button : m_Buttons)
      if (button.m_hWnd && pNewWnd->m_hWnd == button.m_hWnd) return;
    for (const auto& button : m_PluginButtons)
      if (button->m_hWnd && pNewWnd->m_hWnd == button->m_hWnd) return;
  }
  ShowWindow(SW_HIDE);
}
