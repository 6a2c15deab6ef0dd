/*
 * Draws a user panel from stored values: the setters only turn their arguments into texts and
 * numbers, and the next OnPaint reads them. The pictures are registered and loaded in the
 * constructor, before the window exists. Painting also records where the face landed, which the
 * click handler then tests. Icon positions are counted from the right edge in both the drawing
 * methods and OnMouseMove, so a shift in one needs the same shift in the other. One tooltip serves
 * every hot area, with its text changed as the mouse moves.
 */
#include "libs/uicontrols/OwnerInfoView.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "libs/uicontrols/AfcDraw.h"
#include "libs/uicontrols/IMImageLink.h"
#include "libs/uicontrols/IMLogoRes.h"
#include "platform/sys/Path.h"
#include "platform/core/GbkText.h"
#include "platform/ui/Dc.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/Resources.h"
#include "platform/ui/ToolTipConst.h"

namespace {

constexpr const char* kBrand = "Xolva";
constexpr UINT_PTR kToolId = 1;
constexpr COLORREF kBarText = RGB(0, 55, 28);
constexpr COLORREF kLabelText = RGB(55, 156, 251);
constexpr COLORREF kTipText = RGB(0, 64, 32);
// White pixels of the icon strips become transparent in the image lists.
constexpr COLORREF kMaskColor = RGB(255, 255, 255);
constexpr COLORREF kBadgeTransparent = RGB(128, 128, 128);

// Hours online needed for each time level.
constexpr unsigned kThresholds[COwnerInfoView::kTimeLevels] = {10,   100,  400,  800,  1200, 1600, 2100,
                                                               2600, 3100, 3700, 4300, 4900, 5600, 7300,
                                                               8000, 8800, 10000, 11000, 15000};

// Time icons per level, left to right; -1 draws nothing.
constexpr int kTimeIcons[COwnerInfoView::kTimeLevels + 1][3] = {
    {-1, -1, -1}, {0, -1, -1}, {0, 0, -1}, {0, 0, 0}, {1, -1, -1}, {1, 0, -1}, {1, 0, 0},
    {1, 1, -1},   {1, 1, 0},   {1, 1, 1},  {2, -1, -1}, {2, 0, -1}, {2, 0, 0}, {2, 1, -1},
    {2, 1, 0},    {2, 1, 1},   {2, 2, -1}, {2, 2, 0}, {2, 2, 1}, {2, 2, 2}};

HINSTANCE Widgetry() { return plat::ui::ModuleHandle("Widgetry"); }

// The panel's pictures are drawn by the build into the program folder; they
// join Widgetry's table the first time a panel is made.
void RegisterBitmaps() {
  static bool done = false;
  if (done) return;
  std::string folder;
  // On failure the flag stays false, so the next panel made tries again.
  if (!plat::Utf8ToGbk(plat::ProgramFolder() + "/res/widgetry/", folder)) return;
  const std::pair<UINT, const char*> bitmaps[] = {{COwnerInfoView::IDB_OWNER_STATUS, "owner_status.bmp"},
                                                  {COwnerInfoView::IDB_OWNER_MONEY, "owner_money.bmp"},
                                                  {COwnerInfoView::IDB_OWNER_TIME, "owner_time.bmp"},
                                                  {COwnerInfoView::IDB_OWNER_LEVEL, "owner_level.bmp"}};
  for (const auto& [id, file] : bitmaps) {
    plat::ui::RegisterResourceFile(Widgetry(), plat::ui::ResourceType::Bitmap, id, folder + file);
  }
  done = true;
}

// False leaves the bitmap without a handle, which OnPaint checks before it draws a badge.
bool LoadWidgetryBitmap(CBitmap& bitmap, UINT id) {
  const QImage image = plat::ui::LoadResourceImage(Widgetry(), plat::ui::ResourceType::Bitmap, MAKEINTRESOURCE(id));
  if (image.isNull()) return false;
  return bitmap.Attach(plat::ui::BitmapFromImage(image)) != FALSE;
}

// Add cuts the strip into 16-pixel icons, so a 48 x 16 picture gives indices 0 to 2. If the
// picture can't be loaded the list stays empty and its icons are simply not drawn.
void FillList(CImageList& list, UINT id) {
  list.Create(16, 16, ILC_COLOR8 | ILC_MASK, 3, 1);
  CBitmap strip;
  if (LoadWidgetryBitmap(strip, id)) list.Add(&strip, kMaskColor);
}

}  // namespace

COwnerInfoView::COwnerInfoView() {
  // A greeting stands in for the nick until SetOwnerInfo replaces it.
  m_strNick.Format("%s欢迎您!", kBrand);
  m_strStatus = "离线";
  RegisterBitmaps();
  LoadWidgetryBitmap(m_StatusBitmap, IDB_OWNER_STATUS);
  FillList(m_MoneyList, IDB_OWNER_MONEY);
  FillList(m_TimeList, IDB_OWNER_TIME);
  FillList(m_LevelList, IDB_OWNER_LEVEL);
  // The tip exists before the panel does; its tool is added on first use.
  m_ToolTip.Create(nullptr);
  // Stays off until ShowTip has given it a text.
  m_ToolTip.Activate(FALSE);
}

COwnerInfoView::~COwnerInfoView() {
  m_MoneyList.DeleteImageList();
  m_TimeList.DeleteImageList();
  m_LevelList.DeleteImageList();
  if (m_ToolTip.m_hWnd) m_ToolTip.DestroyWindow();
  m_StatusBitmap.DeleteObject();
}

BOOL COwnerInfoView::Create(CWnd* pParentWnd) {
  // Kept for the face click, which is posted to this window.
  m_pNotifyWnd = pParentWnd;
  // Made hidden and without size; the caller has to place and show it.
  return CreateEx(0, nullptr, "", WS_CHILD | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0), pParentWnd, 0);
}

void COwnerInfoView::Init(int width, int height, int layout) {
  m_nWidth = width;
  m_nHeight = height;
  m_nLayout = layout;
}

// upper_bound finds the first threshold above the hours, and its index is the number already
// reached: 9 hours give 0, 10 give 1, 399 give 2, and 15000 or more give 19. This needs the
// thresholds in ascending order.
int COwnerInfoView::TimeLevel(unsigned hours) {
  return static_cast<int>(std::upper_bound(std::begin(kThresholds), std::end(kThresholds), hours) -
                          std::begin(kThresholds));
}

namespace {

// At most `bytes` bytes of `text`, never ending inside a double-byte character.
CString LeftWholeChars(const CString& text, int bytes) {
  const std::string s(text);
  int end = 0;
  while (end < static_cast<int>(s.size())) {
    // A lead byte takes its follower along; a lone one at the very end counts as a single byte.
    const int width = plat::ui::IsGbkLeadByte(static_cast<unsigned char>(s[end])) && end + 1 < static_cast<int>(s.size()) ? 2 : 1;
    // With a limit of 8, one letter and four double-byte characters end at 1, 3, 5 and 7; the next
    // would reach 9, so 7 bytes are kept.
    if (end + width > bytes) break;
    end += width;
  }
  return text.Left(end);
}

}  // namespace

// Fills the values of the skinned bar. The ones set before the user id is tested change for any
// id, the others only for a positive one.
void COwnerInfoView::SetOwnerInfo(BYTE faceIndex, LPCTSTR nick, long userId, uint64_t money, long onlineSeconds,
                                  BYTE memberLevel, int status, Customface face) {
  m_nUserId = userId;
  m_Face = face;
  m_nMoney = money;
  m_nFaceIndex = faceIndex;
  // No user: the nick goes blank and the number shows 0, while hours, membership and status keep
  // their earlier values.
  if (userId <= 0) {
    m_strNick.Empty();
    m_strNumber = "0";
    return;
  }
  // Whole hours only, so 7199 seconds count as 1; a negative time becomes 0 before it could wrap
  // in the unsigned field.
  m_nOnlineHours = onlineSeconds > 0 ? static_cast<unsigned>(onlineSeconds / 3600) : 0;
  CString shown = nick ? nick : "";
  // Lengths are in bytes. Five double-byte characters make 10, so four of them remain, followed by
  // two dots.
  if (shown.GetLength() > 8) shown = LeftWholeChars(shown, 8) + "..";
  m_strNick = shown;
  m_strNumber.Format("%ld", userId);
  m_nMemberLevel = memberLevel;
  m_nStatus = status;
  switch (status) {
    case 0: m_strStatus = "(在线)"; break;
    case 1: m_strStatus = "(离线)"; break;
    case 2: m_strStatus = "(离开)"; break;
    case 3: m_strStatus = "(隐身)"; break;
    default: break;  // an unknown status keeps the text it had
  }
}

// Fills the values of the statistics layout. User id, custom face, status, hours and membership
// are left as they were, and OnPaint goes on using them for the face and the icons.
void COwnerInfoView::SetOwnerInfo(BYTE faceIndex, LPCTSTR nick, long userId, uint64_t silver, int64_t score,
                                  LPCTSTR levelName, UINT games, UINT wins, UINT losses, UINT draws) {
  m_nFaceIndex = faceIndex;
  CString shown = nick ? nick : "";
  // A nick of up to 12 bytes is shown whole; a longer one is cut to 10 so that the dots still fit
  // into 12.
  if (shown.GetLength() > 12) shown = LeftWholeChars(shown, 10) + "..";
  m_strNick = shown;
  m_strNumber.Format("%d", static_cast<int>(userId));
  m_strSilver.Format("%llu", static_cast<unsigned long long>(silver));
  m_strScore.Format("%llu", static_cast<unsigned long long>(score));
  m_strLevelName = levelName ? levelName : "";
  m_strGames.Format("%d", static_cast<int>(games));
  m_strWins.Format("%d", static_cast<int>(wins));
  m_strLosses.Format("%d", static_cast<int>(losses));
  m_strDraws.Format("%d", static_cast<int>(draws));
}

int COwnerInfoView::OnCreate() {
  // The panel paints every pixel itself; no class background to erase.
  return CStatic::OnCreate() == -1 ? -1 : 0;
}

void COwnerInfoView::OnSize(UINT nType, int cx, int cy) {
  CStatic::OnSize(nType, cx, cy);
  m_nClientWidth = cx;
  m_nClientHeight = cy;
}

int COwnerInfoView::ClientRight() {
  CRect client;
  GetClientRect(&client);
  return client.right;
}

// Order matters here: the bar covers the whole client area, so it goes first, then the face, the
// icons, the badge on top of the face, and last the texts.
void COwnerInfoView::OnPaint() {
  CPaintDC dc(this);
  if (m_nLayout == 0) {
    CIMImage& bar = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_PLACE_OWNER_BAR];
    CIMImageHelper helper(&bar);
    helper.MarginsBlt(&dc, CRect(0, 0, m_nClientWidth, m_nClientHeight), bar.GetSkinRect(), bar.GetSkinMargins(),
                      SRCCOPY);
  }

  // The last argument is 1 for status 1, offline, which asks for the offline look of the face.
  ATL::CImage* face = CIMLogoRes::GetMyCustomImage(static_cast<DWORD>(m_nUserId), m_Face, m_nFaceIndex,
                                                   m_nStatus == 1 ? 1 : 0);
  int w = 0, h = 0;
  if (face && !face->IsNull()) {
    w = face->GetWidth();
    h = face->GetHeight();
    // The click area follows the size of the picture drawn. Before the first face is painted it is
    // empty, so no click counts.
    m_rcFace.SetRect(6, 4, 6 + w, 4 + h);
    AFCStretchImage(&dc, 6, 4, w, h, face, 0, 0, w, h, CIMLogoRes::m_crBackColor, false);
  }

  DrawLevelOrder(&dc, m_nMemberLevel);
  DrawTimeOrder(&dc, TimeLevel(m_nOnlineHours));

  if ((m_nStatus == 2 || m_nStatus == 3) && face && m_StatusBitmap.GetSafeHandle()) {
    const CSize size = m_StatusBitmap.GetSize();
    // The strip holds two badges side by side, so one is half its width.
    const int mw = size.cx / 2, mh = size.cy;
    CDC badges;
    badges.CreateCompatibleDC(&dc);
    CBitmap* old = badges.SelectObject(&m_StatusBitmap);
    // Puts the badge into the lower right corner of the face. A 40 x 40 face and a 14 x 13 badge
    // give 6 + 40 - 14 = 32 and 4 + 40 - 13 = 31. Status 3 takes the left half of the strip,
    // status 2 the right.
    dc.TransparentBlt(6 + w - mw, 4 + h - mh, mw, mh, &badges, m_nStatus == 3 ? 0 : mw, 0, mw, mh, kBadgeTransparent);
    badges.SelectObject(old);
  }

  if (m_nLayout == 0) {
    // Status and number move right by 7 pixels for each byte of the nick. With 8 bytes the status
    // starts at 55 + 56 = 111 and the number 40 pixels further, at 151.
    const int n = m_strNick.GetLength();
    OutInfo(55, 4, "", m_strNick, kBarText, false);
    OutInfo(55 + 7 * n, 4, "", m_strStatus, kBarText, false);
    OutInfo(95 + 7 * n, 4, "", m_strNumber, kBarText, false);
    return;
  }
  const struct {
    int x, y;
    const char* label;
    // References to the members, good for the loop below without copying the texts.
    const CString& value;
  } rows[] = {{60, 4, "昵称:", m_strNick},      {150, 4, "号码:", m_strNumber},   {60, 22, "积分:", m_strScore},
              {150, 22, "级别:", m_strLevelName}, {60, 40, "总盘数:", m_strGames}, {150, 40, "银子:", m_strSilver},
              {60, 58, "胜:", m_strWins},         {120, 58, "负:", m_strLosses},   {180, 58, "平:", m_strDraws}};
  for (const auto& r : rows) OutInfo(r.x, r.y, r.label, r.value, RGB(0, 0, 0), false);
}

// Draws label and value on one line with a device context of its own. The value starts 6 pixels
// per label byte to the right, half the 12-pixel font height, so a 5-byte label moves it by 30; an
// empty label leaves it at x.
void COwnerInfoView::OutInfo(int x, int y, LPCTSTR label, LPCTSTR value, COLORREF valueColor, bool bold) {
  CClientDC dc(this);
  CFont font;
  font.CreateFont(-12, 0, 0, 0, bold ? 800 : 200, FALSE, FALSE, 0, 134, 3, 2, 1, 2, "宋体");
  CFont* old = dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);
  const CString labelText = label ? label : "";
  dc.SetTextColor(kLabelText);
  dc.TextOut(x, y, labelText);
  dc.SetTextColor(valueColor);
  dc.TextOut(x + 6 * labelText.GetLength(), y, CString(value ? value : ""));
  // The font must be out of the device context before it is destroyed on return.
  dc.SelectObject(old);
}

// Levels 1 to 3 show one icon each, with index level - 1. Any higher level shows all three in a
// row, 17 pixels apart and growing to the left; level 0 shows none.
void COwnerInfoView::DrawLevelOrder(CDC* pDC, BYTE memberLevel) {
  if (!pDC || memberLevel == 0) return;
  const int R = ClientRight();
  if (memberLevel <= 3) {
    m_LevelList.Draw(pDC, memberLevel - 1, CPoint(R - 78, 24), ILD_TRANSPARENT);
    return;
  }
  m_LevelList.Draw(pDC, 0, CPoint(R - 78, 24), ILD_TRANSPARENT);
  m_LevelList.Draw(pDC, 1, CPoint(R - 95, 24), ILD_TRANSPARENT);
  m_LevelList.Draw(pDC, 2, CPoint(R - 112, 24), ILD_TRANSPARENT);
}

void COwnerInfoView::DrawTimeOrder(CDC* pDC, int timeLevel) {
  // The icon table has a row for level 0 as well, so kTimeLevels itself is still a valid index.
  if (!pDC || timeLevel <= 0 || timeLevel > kTimeLevels) return;
  const int R = ClientRight();
  const int xs[3] = {R - 50, R - 34, R - 18};
  for (int i = 0; i < 3; ++i) {
    // Columns fill from the left: level 5 has the row 1, 0, -1, so icon 1 stands at R - 50, icon 0
    // at R - 34, and the last place stays empty.
    const int icon = kTimeIcons[timeLevel][i];
    if (icon >= 0) m_TimeList.Draw(pDC, icon, CPoint(xs[i], 22), ILD_TRANSPARENT);
  }
}

void COwnerInfoView::DrawMoneyOrder(CDC* pDC, int moneyLevel) {
  if (!pDC || moneyLevel <= 0 || moneyLevel > 12) return;
  const int R = ClientRight();
  const int xs[3] = {R - 76, R - 60, R - 44};
  // Three levels share one icon, repeated one to three times. Level 5 gives group 1 and count 2,
  // two pictures of index 1; level 12 gives group 3 and count 3.
  const int group = (moneyLevel - 1) / 3;
  const int count = moneyLevel - 3 * group;
  for (int i = 0; i < count; ++i) m_MoneyList.Draw(pDC, group, CPoint(xs[i], 22), ILD_TRANSPARENT);
}

void COwnerInfoView::ShowTip(const CString& text) {
  // A maximum width also makes the tooltip honour the line break in the online-time text.
  m_ToolTip.SendMessage(TTM_SETMAXTIPWIDTH, 0, 100);
  m_ToolTip.SendMessage(TTM_SETTIPTEXTCOLOR, kTipText, 0);
  CRect client;
  GetClientRect(&client);
  // The tool is added once and afterwards only updated. It covers the whole client area, so the
  // choice of hot area rests with OnMouseMove.
  if (m_ToolTip.GetToolCount() == 0) {
    m_ToolTip.AddTool(this, text, &client, kToolId);
  } else {
    m_ToolTip.SetToolRect(this, kToolId, &client);
    m_ToolTip.UpdateTipText(text, this, kToolId);
  }
  m_ToolTip.Activate(TRUE);
}

void COwnerInfoView::OnMouseMove(UINT nFlags, CPoint point) {
  const int R = ClientRight();
  const int level = TimeLevel(m_nOnlineHours);
  // The time icons are tested first; only outside them does membership count. The level is also
  // the index of the next threshold, which is above the hours, so the subtraction can't wrap: 120
  // hours are level 2, and 400 - 120 leaves 280.
  if (m_nOnlineHours > 0 && CRect(R - 50, 22, R - 2, 38).PtInRect(point)) {
    // At the top level there is nothing left to reach.
    const unsigned left = level < kTimeLevels ? kThresholds[level] - m_nOnlineHours : 0;
    CString tip;
    tip.Format("在线%d小时\n升级剩余%d小时", static_cast<int>(m_nOnlineHours), static_cast<int>(left));
    ShowTip(tip);
  } else if (m_nMemberLevel == 0) {
    m_ToolTip.SendMessage(TTM_ACTIVATE, FALSE, 0);
  } else {
    const char* grade = m_nMemberLevel == 1 ? "初级会员"
                        : m_nMemberLevel == 2 ? "中级会员"
                        : m_nMemberLevel == 3 ? "高级会员"
                                              : "超级会员";
    m_strMemberTip = CString("您是") + kBrand + grade;
    // The hot area widens to the left when DrawLevelOrder shows three icons instead of one.
    const CRect hot = m_nMemberLevel <= 3 ? CRect(R - 76, 22, R - 60, 38) : CRect(R - 127, 22, R - 60, 38);
    if (hot.PtInRect(point)) {
      ShowTip(m_strMemberTip);
    } else {
      m_ToolTip.SendMessage(TTM_ACTIVATE, FALSE, 0);
    }
  }
  CStatic::OnMouseMove(nFlags, point);
}

void COwnerInfoView::OnLButtonUp(UINT nFlags, CPoint point) {
  // Posted, not sent, so the parent reacts after this handler has returned.
  if (m_rcFace.PtInRect(point) && m_pNotifyWnd) m_pNotifyWnd->PostMessage(WM_OWNER_FACE_CLICK, 0, 0);
  CStatic::OnLButtonUp(nFlags, point);
}

BOOL COwnerInfoView::PreTranslateMessage(MSG* pMsg) {
  // The tooltip sees mouse messages only if they are relayed, and it needs them to time its
  // showing and hiding.
  if (m_hWnd && m_ToolTip.m_hWnd && pMsg) m_ToolTip.SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(pMsg));
  return CStatic::PreTranslateMessage(pMsg);
}
