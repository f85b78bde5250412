// Test doubles for the jobs, the log writer and the help opener, recording what ran.
#pragma once

#include <string>
#include <vector>

#include "platform/Platform.h"
#include "tool/ToolMain.h"
#include "tool/ToolOptions.h"

// Keeps the recorded calls and the doubles' switches in function-local statics. Every test in the
// program shares one copy, created on first use.
struct RecordedRun {
    static std::vector<std::string>& calls() {
        static std::vector<std::string> list;
        return list;
    }
    static bool& log_result() {
        static bool ok = true;
        return ok;
    }
    static bool& fail_job() {
        static bool fail = false;
        return fail;
    }
    // Each job double records its call and returns 1. When fail_job is set, it also marks the
    // global options as failed.
    static int job(const std::string& call) {
        calls().push_back(call);
        if (fail_job()) tool_options().failed = true;
        return 1;
    }
};

// Installs the doubles for one test and puts the real ones back afterwards.
class JobDoubles {
  public:
    // Clears the shared list and both switches first, so an earlier test's settings do not leak
    // in. The five lambdas fill JobTable positionally: merge, split, split-every, delete and log.
    // Each one records its arguments.
    JobDoubles() {
        RecordedRun::calls().clear();
        RecordedRun::log_result() = true;
        RecordedRun::fail_job() = false;
        job_table() =
            JobTable{[](const std::string& out) { return RecordedRun::job("merge " + out); },
                     [](const std::string& in, const std::string& base) {
                         return RecordedRun::job("split " + in + " " + base);
                     },
                     [](const std::string& in, const std::string& base) {
                         return RecordedRun::job("split_every " + in + " " + base);
                     },
                     [](const std::string& in, const std::string& out) {
                         return RecordedRun::job("delete " + in + " " + out);
                     },
                     [] {
                         RecordedRun::calls().push_back("log");
                         return RecordedRun::log_result();
                     }};
        platform::set_help_opener(
            [](const std::string& path) { RecordedRun::calls().push_back("help " + path); });
    }
    // Puts the real job table back and clears the help opener, so later tests see neither double.
    ~JobDoubles() {
        reset_job_table();
        platform::set_help_opener(nullptr);
    }
    // Copying is deleted because a copy's destructor would restore the real table while the other
    // object still expects the doubles.
    JobDoubles(const JobDoubles&) = delete;
    JobDoubles& operator=(const JobDoubles&) = delete;

    const std::vector<std::string>& calls() const { return RecordedRun::calls(); }
};
