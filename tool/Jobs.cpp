// Placeholder jobs until the document layer lands.
#include "tool/Jobs.h"

int run_merge_job(const std::string&) { return 1; }
int run_split_job(const std::string&, const std::string&) { return 1; }
int run_split_every_job(const std::string&, const std::string&) { return 1; }
int run_delete_pages_job(const std::string&, const std::string&) { return 1; }
void log_append(const std::string&) {}
bool write_log_file() { return true; }
