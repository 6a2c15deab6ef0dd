// Crashpost: zips a crash dump and posts it to the crash-report upload
// address. Started by the crash handlers with
//   Crashpost -f <dump> -t <program> -v <version> -a <tag> <process id>
// and by hand with -p <process id> to close the crashed program first.
#include "tools/crashupload/CrashUpload.h"

int main(int argc, char** argv) { return CrashUploadMain(argc, argv); }
