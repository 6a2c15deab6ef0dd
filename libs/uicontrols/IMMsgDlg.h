// CIMMsgDlg: the skinned message box of the IM side, with a caption, a text,
// one or two skinned buttons and an optional count-down that answers Yes/OK
// by itself. Modal: the caller runs DoModal and owns the object. Modeless:
// the window exists from construction and the box deletes itself once its
// window is gone, so the creator must not touch it afterwards. UI thread only.
#pragma once

#include "libs/uicontrols/BitmapButton.h"
#include "libs/uicontrols/IMTransparentStatic.h"
#include "libs/uicontrols/LoadFileBmp.h"
#include "platform/ui/RuntimeClass.h"

class CIMMsgDlg : public CLoadFileBmp, public CObject {
  DECLARE_DYNAMIC(CIMMsgDlg)

 public:
  static constexpr UINT kTemplateId = 2052;
  static constexpr int kTextId = 990;
  static constexpr UINT_PTR kCountDownTimer = 1000;
  static constexpr int kCountDownStart = 5;

  CIMMsgDlg(LPCTSTR caption, LPCTSTR message, UINT type, CWnd* pParentWnd = nullptr, bool modal = true,
            bool countDown = false);
  explicit CIMMsgDlg(CWnd* pParentWnd = nullptr, bool modal = true);

  INT_PTR DoModal() override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void setTop();

  // Widgetry's own templates; done once when the library is loaded.
  static void RegisterTemplates();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void PostNcDestroy() override;

  CNormalBitmapButtonEx m_btOK;
  CNormalBitmapButtonEx m_btCancel;
  CIMTransparentStatic m_Text;
  UINT m_uType = 0;
  CString m_strCaption;
  CString m_strMessage;
  bool m_bModal = true;
  bool m_bCountDown = false;
  int m_nCount = kCountDownStart;

 private:
  void CreateModeless();
  // The label of button 1 without the count.
  const char* FirstLabel() const;
  HINSTANCE m_previousResources = nullptr;
  bool m_swapped = false;
  void UseOwnResources();
  void RestoreResources();
};
