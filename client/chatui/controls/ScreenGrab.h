// CScreenGrab: the screenshot tool of a conversation window. It photographs
// the primary screen, lets the user pick a rectangle of the photograph in a
// full-screen CStationView (the owner hears WM_IM_SCREENSHOT_DONE while that
// window runs) and cuts the picked part out as a new bitmap.
// SaveImageAsJpeg writes such a picture for sending.
// UI thread. The conversation window owns the object; the object owns the
// last photograph, the caller owns every cut.
#pragma once

#include "client/chatui/controls/StationView.h"
#include "platform/image/CutImage.h"
#include "platform/ui/Dc.h"

class CScreenGrab {
 public:
  CScreenGrab();
  ~CScreenGrab();
  CScreenGrab(const CScreenGrab&) = delete;
  CScreenGrab& operator=(const CScreenGrab&) = delete;

  // The whole primary screen at its resolution; replaces (and frees) the
  // photograph held so far. Null when there is no screen.
  HBITMAP CaptureScreen();
  // Photographs the screen and runs the selection window over it; a
  // confirmed rectangle lands in m_rcSelect before `pOwner` is told.
  void SelectRegion(CWnd* pOwner);
  // The selected part of the photograph as a new bitmap (the caller deletes
  // it); null without a photograph or for an empty width or height.
  HBITMAP CutSelection(CDC* pDC);

  // As dragged: left/top where the drag began, right/bottom where it ended.
  RECT m_rcSelect{0, 0, 0, 0};
  HBITMAP m_hScreen = nullptr;
};

// Writes `image` as a JPEG of quality 70 to `path`, creating `folder` first
// (it may exist). A colour picture is written with 24-bit colour, a
// greyscale one as it is. Returns 1 when the file was written, 0 when the
// picture is empty or the folder or the file cannot be made.
int SaveImageAsJpeg(CCutImage& image, const CString& path, const CString& folder);
