#include "game/lobby/LudoraDlg.h"

#include <mutex>

#include "platform/ui/Dialog.h"

CLudoraDlg::CLudoraDlg(CWnd* pParent) : CBaseHallDialog(IDD_LUDORA_DIALOG, pParent) { RegisterTemplate(); }

CLudoraDlg::~CLudoraDlg() = default;

void CLudoraDlg::RegisterTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate tmpl;
    tmpl.id = IDD_LUDORA_DIALOG;
    tmpl.cx = 500;
    tmpl.cy = 350;
    tmpl.style = WS_POPUP;
    tmpl.className = LUDORA_WINDOW_CLASS;
    plat::ui::RegisterDialogTemplate(nullptr, tmpl);
  });
}
