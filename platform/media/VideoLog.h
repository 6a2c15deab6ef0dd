// The video layer's debug log: what the cameras and the H.264 codec have to
// say (libavcodec's and libswscale's own complaints among them) that a user
// never sees on the console. The last lines are kept in memory; a hook
// receives every line as it comes. Any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plat::media {

void VideoLog(const std::string& line);

// The most recent lines, oldest first (at most 200).
std::vector<std::string> RecentVideoLog();

// Receives every line from now on; an empty function removes the hook. The
// hook runs on the logging thread and must not log itself.
void SetVideoLogHook(std::function<void(const std::string&)> hook);

// Sends the log of libavcodec and libswscale to VideoLog from now on (once per
// process; every user of those libraries here calls it before its first use).
void RouteAvLogToVideoLog();

}  // namespace plat::media
