// Standard 3D edges and frame controls drawn with the system colours: the
// raised and sunken frames of DrawEdge and the scroll-arrow buttons of
// DrawFrameControl. UI thread (whoever owns the context).
#pragma once

#include "platform/ui/Dc.h"
#include "platform/ui/WinConst.h"

// DrawEdge: which lines of the edge.
#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define BDR_OUTER (BDR_RAISEDOUTER | BDR_SUNKENOUTER)
#define BDR_INNER (BDR_RAISEDINNER | BDR_SUNKENINNER)
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
// DrawEdge: which sides, and what else.
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_TOPLEFT (BF_TOP | BF_LEFT)
#define BF_BOTTOMRIGHT (BF_BOTTOM | BF_RIGHT)
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_MIDDLE 0x0800   // fill the inside with the face colour
#define BF_SOFT 0x1000
#define BF_ADJUST 0x2000   // shrink the rectangle by the lines drawn
#define BF_FLAT 0x4000     // one flat line in the shadow colour
#define BF_MONO 0x8000     // one flat line in the window-frame colour

// DrawFrameControl: the kind and, for scroll buttons, the arrow and state.
#define DFC_CAPTION 1
#define DFC_MENU 2
#define DFC_SCROLL 3
#define DFC_BUTTON 4
#define DFCS_SCROLLUP 0x0000
#define DFCS_SCROLLDOWN 0x0001
#define DFCS_SCROLLLEFT 0x0002
#define DFCS_SCROLLRIGHT 0x0003
#define DFCS_BUTTONCHECK 0x0000
#define DFCS_BUTTON3STATE 0x0008
#define DFCS_CHECKED 0x0400
#define DFCS_INACTIVE 0x0100
#define DFCS_PUSHED 0x0200
#define DFCS_FLAT 0x4000
#define DFCS_MONO 0x8000

// Draws the edge on the sides asked for. With BF_ADJUST `qrc` becomes the
// rectangle inside the lines. FALSE for a null context or rectangle.
BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags);
// Draws a scroll-arrow button (DFC_SCROLL): a raised face with the arrow,
// or, pushed, a flat shadow frame with the arrow moved one pixel down and to
// the right; inactive arrows are etched grey. A check box (DFC_BUTTON with
// DFCS_BUTTONCHECK or DFCS_BUTTON3STATE): a sunken square on the window
// colour, ticked with DFCS_CHECKED (grey on the face colour for a
// three-state box). FALSE for other kinds.
BOOL DrawFrameControl(HDC hdc, LPRECT lprc, UINT uType, UINT uState);
