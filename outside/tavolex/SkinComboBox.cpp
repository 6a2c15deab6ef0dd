/*
 * Gives a combo box its border and text colour through a Qt style sheet. A created window and a
 * subclassed one both end in ApplySkin, after the base class has done its part. The colours are
 * read from the shared skin at that moment, so a skin loaded later shows only when ApplySkin runs
 * again.
 */
#include "include/tavolex/SkinComboBox.h"

#include <QWidget>

#include "include/tavolex/SkinDraw.h"

CSkinComboBox::CSkinComboBox() = default;

int CSkinComboBox::OnCreate() {
  const int r = CComboBox::OnCreate();
  ApplySkin();
  return r;
}

void CSkinComboBox::PreSubclassWindow() {
  CComboBox::PreSubclassWindow();
  ApplySkin();
}

void CSkinComboBox::ApplySkin() {
  QWidget* w = GetWidget();
  if (!w) return;
  const CSkinMaker* skin = CSkinMaker::m_spSkinMaker;
  const COLORREF border = skin ? skin->GetColor("ComboBorder", RGB(122, 150, 190)) : RGB(122, 150, 190);
  const COLORREF text = skin ? skin->GetColor("EditText", RGB(0, 0, 0)) : RGB(0, 0, 0);
  w->setStyleSheet(QStringLiteral("QComboBox { border: 1px solid rgb(%1,%2,%3); color: rgb(%4,%5,%6); "
                                  "background: white; }")
                       .arg(GetRValue(border))
                       .arg(GetGValue(border))
                       .arg(GetBValue(border))
                       .arg(GetRValue(text))
                       .arg(GetGValue(text))
                       .arg(GetBValue(text)));
}
