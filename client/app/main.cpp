// Talvo, the IM client: its application object does everything.
#include "client/app/TalvoApp.h"

int main(int argc, char** argv) {
  CTalvoApp app;
  return app.Main(argc, argv);
}
