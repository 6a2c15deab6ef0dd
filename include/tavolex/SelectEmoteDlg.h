// CSelectEmoteDlg: the framework's face picker, a small pop-up grid of the
// face pictures ("Share/image/Face/N.gif", N from 0). A person's click on a
// face hides the picker and calls the owner's callback with the face's code
// (28209 + N) as decimal text; Escape or a click outside the faces only
// hides it. The owner creates it once and shows it again for each use.
//
// UI thread; the owner owns it.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"

class CSelectEmoteDlg : public CWnd {
 public:
  using SelectCallback = void (*)(void* context, const char* code);
  static constexpr int kFirstFaceCode = 28209;
  static constexpr int kColumns = 10;
  static constexpr int kCell = 26;

  CSelectEmoteDlg();
  ~CSelectEmoteDlg() override;

  void SetCallback(SelectCallback callback, void* context) {
    m_callback = callback;
    m_context = context;
  }
  // A hidden pop-up owned by `parent`, with the faces found on disk.
  BOOL Create(CWnd* parent);
  int GetWidth() const { return kColumns * kCell + 2; }
  int GetHeight() const;
  int GetFaceCount() const { return static_cast<int>(m_faces.size()); }
  // The cell of face N in the picker's client area.
  CRect FaceRect(int index) const;

 protected:
  void OnPaint() override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;

 private:
  SelectCallback m_callback = nullptr;
  void* m_context = nullptr;
  std::vector<CBitmap*> m_faces;
};
