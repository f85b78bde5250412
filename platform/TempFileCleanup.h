// Removal of unfinished temporary files when the process is stopped by SIGINT, SIGTERM or
// SIGHUP. A file is watched from its creation until it is renamed into place or removed;
// the signal handler unlinks every watched file and then lets the signal take its usual
// course (the process ends with it).
#pragma once

#include <string>

namespace platform {

// Installs the handlers once (later calls do nothing). Signals that the process ignores
// (a job started with SIGHUP ignored, for example) stay ignored.
void install_temp_file_cleanup();

// Watches path; false when every slot is taken or the path is too long (the file is then
// not removed on a signal).
bool watch_temp_file(const std::string& path);

// Stops watching path (renamed into place or removed).
void unwatch_temp_file(const std::string& path);

}  // namespace platform
