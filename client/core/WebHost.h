// The service's web host as the suite's programs name it: the "Host" of the
// "[Web]" section of "\config\sys.cfg" (read as every given file is, under the
// data root first), "127.0.0.1" when it names none. The client's member pages
// and uploads, the updater's update base and finish-page link use it. Any
// thread.
#pragma once

#include <string>

std::string ServiceWebHost();
