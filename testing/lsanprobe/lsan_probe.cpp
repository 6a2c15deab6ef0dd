// A program that loses one block on purpose, allocated inside a posted
// message handler (the toolkit's event loop on the stack), so the sanitizer
// build can show that its leak checker still reports such a leak with the
// suppressions the tests run under.
#include <QCoreApplication>
#include <QTimer>
#include <cstring>

namespace {

// Kept out of line so that no copy of the pointer stays in the caller's frame.
[[gnu::noinline]] void LoseABlock() {
  char* volatile block = new char[4242];
  std::memset(block, 1, 4242);
  block = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTimer::singleShot(0, [&app] {
    LoseABlock();
    app.quit();
  });
  return app.exec();
}
