// Webrunner: the desktop's handler of "qourl" links, started as
//   Webrunner <link> imweb
// It shows no window of its own, only its message boxes.
#include <string>
#include <vector>

#include "client/core/CrashHandler.h"
#include "platform/sys/Path.h"
#include "platform/core/GbkText.h"
#include "platform/ui/WinApp.h"
#include "tools/weblink/WebLink.h"

namespace {

class CWebrunnerApp : public CWinApp {
 public:
  CWebrunnerApp(int argc, char** argv) : CWinApp("Webrunner") {
    // Each argument as it came: the link may hold blanks.
    for (int i = 1; i < argc; ++i) {
      std::string gbk;
      m_args.push_back(plat::Utf8ToGbk(argv[i], gbk) ? gbk : std::string(argv[i]));
    }
  }
  BOOL InitInstance() override {
    CWinApp::InitInstance();
    m_exitCode = RunWebLink(m_args);
    return FALSE;
  }

 private:
  std::vector<std::string> m_args;
};

}  // namespace

int main(int argc, char** argv) {
  InstallCrashHandler((plat::ProgramFolder() + "\\Crashpost").c_str(), "Webrunner");
  CWebrunnerApp app(argc, argv);
  return app.Main(argc, argv);
}
