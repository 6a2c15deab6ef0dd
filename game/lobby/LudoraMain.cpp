// Ludora, the game lobby: its application object does everything.
#include "game/lobby/LudoraApp.h"

#if defined(__SANITIZE_ADDRESS__)
// The web engine behind the right pane frees some of its own objects through
// a base without a virtual destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

int main(int argc, char** argv) { return RunLudoraProgram(argc, argv); }
