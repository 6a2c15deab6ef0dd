// Cinemon::CIpVideoShow: the small video panel of the AV control panel's
// preview (172 x 184 pixels): a caption strip, a video area 162 pixels wide,
// an audio level meter of 22 segments, a small button and a tool bar. It
// paints from a skin part of the skin library when the part's background
// ("b1") covers the whole window, else with plain colours and the panel's
// image list.
//
// The device library (or the preview's endpoint) sends the frames
// (WM_AVIO_VIDEO, drawn as every video window draws them) and the audio levels
// (WM_AVIO_AUDIO, wParam the frame's peak sample). Message 1025 reads the
// skin part again. While no video runs the video area shows the user's
// placeholder picture (skin mode only).
//
// UI thread. The panel creates it, hands it its image list (still the
// panel's) and destroys it with itself.
#pragma once

#include <string>

#include "client/dialogs/VideoShowFrame.h"
#include "include/vernizo/Vernizo.h"
#include "libs/pictures/Picture.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/Wnd.h"
#include "platform/wintypes.h"

namespace Cinemon {

// Reads the skin part again (its rectangles and whether the skin has it).
inline constexpr UINT WM_VIDEOSHOW_RELOADSKIN = 1025;

class CIpVideoShow : public CWnd {
 public:
  // The width of the video area and level meter, and the meter's segments.
  static constexpr int kVideoWidth = 162;
  static constexpr int kSegments = 22;
  // Colours of the meter (COLORREF).
  static constexpr COLORREF kLevelOn = 0x12BB4C;
  static constexpr COLORREF kLevelOff = 0xFFFFFF;
  static constexpr COLORREF kLevelOutline = 0x993300;

  CIpVideoShow();
  ~CIpVideoShow() override;

  // Before creation: the skin part's name and whether to draw with it.
  void SetSkin(const char* partName, int useSkin);
  // The placeholder picture: face -1 the default picture, else the stock
  // picture of that face, both under ROOTDIR.
  void LoadDefaultPicture(int face);
  // A visible child of `pParent`.
  BOOL Create(const RECT& rect, CWnd* pParent, UINT nID);
  void SetInfo(int value1, int value2, DWORD uin, const char* caption, int toolbarState);
  // The button and tool-bar images (16 x 16); not owned.
  void SetImageList(CImageList* images) { m_pImages = images; }

  // The rectangles of the parts for the client's present size.
  void Layout();
  // Shows `percent` (0-100) on the meter.
  void DrawLevel(int percent);
  // "left,top,right,bottom" in decimal; false, leaving `rect` as it was,
  // for anything else.
  static bool ParseRect(const char* text, CRect& rect);

  const CRect& GetCaptionRect() const { return m_rcCaption; }
  const CRect& GetVideoRect() const { return m_rcVideo; }
  const CRect& GetLevelRect() const { return m_rcLevel; }
  const CRect& GetButtonRect() const { return m_rcButton; }
  const CRect& GetToolbarRect() const { return m_rcToolbar; }
  int GetLevel() const { return m_nLevel; }
  int GetUseSkin() const { return m_bUseSkin; }
  // Whether the window paints from the skin now: the flag is set, the part
  // was found and its background covers the client area.
  bool PaintsWithSkin() const;
  const std::string& GetPictureFile() const { return m_strPictureFile; }
  const CPicture& GetPicture() const { return m_Picture; }
  bool HasFrame() const { return m_frame.HasFrame(); }
  bool IsButtonPressed() const { return m_bButtonPressed != 0; }
  bool IsHover() const { return m_bHover != 0; }

  // Plain drawing and which parts are drawn; set before the window shows.
  COLORREF m_crBack = 0xC0C0C0;
  COLORREF m_crText = 0xFFFFFF;
  COLORREF m_crFrame = 0x808080;
  int m_bShowCaption = 1;
  int m_bShowLevel = 1;
  int m_bShowButton = 1;
  int m_bShowToolbar = 1;
  // A still picture stretched into the video area in plain drawing; not owned.
  CBitmap* m_pBitmap = nullptr;

 protected:
  int OnCreate() override;
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnPaint() override;
  void OnDestroy() override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;

 private:
  LRESULT OnVideoFrame(WPARAM wParam, LPARAM lParam);
  LRESULT OnAudioLevel(WPARAM wParam, LPARAM lParam);
  LRESULT OnReloadSkin(WPARAM wParam, LPARAM lParam);
  void ReleaseSkin();
  void PaintSkinned(CDC* pDC);
  void PaintPlain(CDC* pDC);
  void PaintCaption(CDC* pDC);
  void PaintLevel(CDC* pDC);
  void PaintButton(CDC* pDC, bool pressed);
  void DrawSkinImage(CDC* pDC, const char* key, const CRect& rect);

  std::string m_strSkin;
  int m_bUseSkin = 0;
  HVZITEM m_hSkin = nullptr;
  std::string m_strCaption;
  DWORD m_dwUin = 0;
  int m_nValue1 = 0;
  int m_nValue2 = 0;
  CRect m_rcClient, m_rcCaption, m_rcVideo, m_rcLevel, m_rcButton, m_rcToolbar;
  CImageList* m_pImages = nullptr;
  CPicture m_Picture;
  std::string m_strPictureFile;
  CVideoShowFrame m_frame;
  int m_nLevel = 0;
  int m_nToolbarState[2] = {0, 0};
  int m_bHover = 0;
  int m_bHeld = 0;
  int m_bButtonPressed = 0;
};

}  // namespace Cinemon
