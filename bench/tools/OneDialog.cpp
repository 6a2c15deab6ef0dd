// The smallest program of the window kit with one findable dialog: the
// yardstick the client's start-up is measured against. It registers the
// class "BENCH#32770", shows one modal dialog titled "bench" and ends when the
// dialog does.
#include "platform/ui/Dialog.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/WindowIpc.h"

namespace {

constexpr UINT IDD_ONE = 100;

class OneDialogApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    RegisterWindowClass("BENCH#32770");
    DlgTemplate t;
    t.id = IDD_ONE;
    t.caption = "bench";
    t.cx = 120;
    t.cy = 60;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.className = "BENCH#32770";
    t.items = {{IDOK, "Button", "OK", 10, 30, 40, 14, BS_DEFPUSHBUTTON}};
    plat::ui::RegisterDialogTemplate(nullptr, t);
    CDialog dlg(IDD_ONE);
    dlg.DoModal();
    return FALSE;
  }
};

}  // namespace

int main(int argc, char** argv) {
  OneDialogApp app;
  return app.Main(argc, argv);
}
