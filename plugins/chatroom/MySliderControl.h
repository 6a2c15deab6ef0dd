// CMySliderControl: a slider that shows its parent's background (the
// dialog's skin) behind the channel and the thumb instead of a face of its
// own. The background is taken once, at the first channel paint, and kept for
// the control's lifetime; what the control had drawn in black lets it through.
//
// Lives on the UI thread; the dialog that declares it owns it and takes its
// control over with SubclassDlgItem.
#pragma once

#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"

class CMySliderControl : public CSliderCtrl {
 public:
  CMySliderControl();
  ~CMySliderControl() override;

  // The kept background (null before the first channel paint).
  CDC* GetBackgroundDC() const { return m_pMemDC.get(); }

 protected:
  BOOL OnEraseBkgnd(CDC* pDC) override;
  // The reflected NM_CUSTOMDRAW; returns the answer of the stage.
  LRESULT OnCustomDraw(NMCUSTOMDRAW* cd);

 private:
  void KeepParentBackground();
  void DrawOverBackground(CDC* pDC);

  std::unique_ptr<CDC> m_pMemDC;
  CBitmap m_bmpBack;
  CBitmap* m_pOldBitmap = nullptr;
  CPen m_pens[4];  // kept empty: the channel and thumb are the kit's
};
