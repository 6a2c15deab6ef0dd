// CWorldEdit: a section title: the skin's title picture (or its own) with a
// blue 3-D edge, an optional 16 x 16 icon and the text aligned by the static
// style. UI thread only; the dialog that binds it owns it.
#pragma once

#include "libs/uicontrols/IMImage.h"
#include "platform/ui/Controls.h"

class CWorldEdit : public CStatic {
 public:
  ~CWorldEdit() override;

  // Takes the icon (the previous one is destroyed); true.
  bool SetTitleIcon(HICON hIcon);
  // A picture of the caller's to paint instead of the skin's TITLE_NOR.
  void SetOwnPicture(CIMImage* picture) { m_pImage = picture; }

 protected:
  void OnPaint() override;

  HICON m_hIcon = nullptr;
  CIMImage* m_pImage = nullptr;
};
