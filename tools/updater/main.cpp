// Patchling: the updater the client starts with its own path and ",show" or
// ",hide".
#include "tools/updater/PatchlingApp.h"

int main(int argc, char** argv) {
  CPatchlingApp app;
  return app.Main(argc, argv);
}
