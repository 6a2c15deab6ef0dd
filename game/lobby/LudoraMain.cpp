// Ludora, the game lobby: its application object does everything.
#include "game/lobby/LudoraApp.h"

int main(int argc, char** argv) { return RunLudoraProgram(argc, argv); }
