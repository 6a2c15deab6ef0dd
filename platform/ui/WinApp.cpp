/*
 * Carries a program from start to exit code on top of Qt. Main readies the toolkit and the
 * object's fields, calls InitInstance and, on TRUE, Run, then takes the code from ExitInstance.
 * InitInstance has to set m_pMainWnd, or Run returns without looping. Run leaves the loop's result
 * in m_exitCode, which the default ExitInstance hands back. AfxGetApp and AfxGetMainWnd find the
 * object through gApp, set by the constructor.
 */
#include "platform/ui/WinApp.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "platform/core/GbkText.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WindowDriver.h"

namespace {
CWinApp* gApp = nullptr;
}

CWinApp::CWinApp(LPCTSTR lpszAppName) : m_pszAppName(lpszAppName) { gApp = this; }

CWinApp::~CWinApp() {
  // An object constructed later has taken the slot over and must stay reachable.
  if (gApp == this) gApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return m_exitCode; }

int CWinApp::Run() {
  if (!QCoreApplication::instance()) return -1;
  // Without a main window there is nothing to wait for: a program that only
  // hands over to another one (the updater) ends at once.
  if (!m_pMainWnd || !m_pMainWnd->GetWidget()) return m_exitCode;
  // The loop ends when the main window goes.
  QObject::connect(m_pMainWnd->GetWidget(), &QObject::destroyed, QCoreApplication::instance(),
                   [] { QCoreApplication::exit(0); });
  m_exitCode = QCoreApplication::exec();
  return m_exitCode;
}

int CWinApp::Main(int argc, char** argv) {
  std::unique_ptr<QApplication> own;
  // An existing application object is reused and outlives this call; own then stays null.
  if (!QCoreApplication::instance()) own = std::make_unique<QApplication>(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  plat::ui::StartWindowDriverFromEnvironment();
  plat::ui::detail::EnsureToolkitTranslations();
  if (!m_pszAppName.IsEmpty()) QCoreApplication::setApplicationName(plat::ui::detail::ToQ(m_pszAppName));
  m_hInstance = AfxGetInstanceHandle();
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  std::string gbk;
  // Arguments are joined without quoting: a and "b c" give a b c. If the conversion fails, the
  // bytes are kept as they came.
  m_lpCmdLine = plat::Utf8ToGbk(line, gbk) ? CString(gbk) : CString(line);
  if (InitInstance()) Run();
  const int code = ExitInstance();
  own.reset();
  return code;
}

namespace plat::ui::detail {

void EnsureToolkitTranslations() {
  static bool loaded = false;
  // Returning before the flag is set lets a call made too early be repeated later.
  if (loaded || !QCoreApplication::instance()) return;
  loaded = true;
  // The suite speaks Chinese whatever the person's locale says.
  auto* texts = new QTranslator(QCoreApplication::instance());
  if (texts->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(texts);
  } else {
    delete texts;
  }
}

}  // namespace plat::ui::detail

CWinApp* AfxGetApp() { return gApp; }
CWnd* AfxGetMainWnd() { return gApp ? gApp->m_pMainWnd : nullptr; }

void PostQuitMessage(int nExitCode) {
  if (QCoreApplication::instance()) {
    // Qt ignores exit() before exec() has started; queued, a quit asked for in InitInstance still
    // reaches the loop.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [nExitCode] { QCoreApplication::exit(nExitCode); },
                              Qt::QueuedConnection);
  }
}
