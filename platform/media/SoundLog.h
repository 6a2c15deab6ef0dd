// The sound layer's debug log: diagnostics of the sound system (ALSA's own
// complaints among them) that a user never sees on the console. The last lines
// are kept in memory; a hook receives every line as it comes. Any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plat::media {

void SoundLog(const std::string& line);

// ALSA's own complaints go to this log from now on instead of the console.
void RouteAlsaDiagnostics();

// The most recent lines, oldest first (at most 200).
std::vector<std::string> RecentSoundLog();

// Receives every line from now on; an empty function removes the hook. The
// hook runs on the logging thread and must not log itself.
void SetSoundLogHook(std::function<void(const std::string&)> hook);

}  // namespace plat::media
