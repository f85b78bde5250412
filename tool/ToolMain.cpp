/*
 * Runs one command line through the tool. tool_main resets the shared option block, trims and
 * parses the line, and passes each accepted input with its selection to the collector.
 * dispatch_job then merges when two or more files were collected, or runs the single-input job of
 * the job mode. Jobs are reached through a table of function pointers that tests may overwrite and
 * reset_job_table restores. tool_main empties the lists of the option block after every parsed or
 * unparsed line, so the next run starts with none.
 */
#include "tool/ToolMain.h"

#include <cstdio>

#include "platform/Platform.h"
#include "tool/CommandLine.h"
#include "tool/InputCollection.h"
#include "tool/Jobs.h"
#include "tool/ToolOptions.h"

namespace {
constexpr JobTable kRealJobs = {run_merge_job, run_split_job, run_split_every_job,
                                run_delete_pages_job, write_log_file};

void clear_lists(ToolOptions& options) {
    options.input_paths.clear();
    options.input_selections.clear();
    options.collected_paths.clear();
    options.collected_selections.clear();
    options.page_numbers.clear();
}

// JobMode::None runs nothing, so the exit status then depends only on the failure flags.
void run_single_input_job(const JobTable& jobs, const std::string& input) {
    switch (tool_options().job_mode) {
        case JobMode::DeletePages:
            jobs.delete_pages(input, delete_output_name());
            break;
        case JobMode::SplitEvery:
            jobs.split_every(input, split_base_name());
            break;
        case JobMode::Split:
            jobs.split(input, split_base_name());
            break;
        case JobMode::None:
            break;
    }
}
}  // namespace

JobTable& job_table() {
    // Copied from kRealJobs on the first call only; entries a test writes stay until
    // reset_job_table.
    static JobTable table = kRealJobs;
    return table;
}

void reset_job_table() { job_table() = kRealJobs; }

int dispatch_job() {
    ToolOptions& options = tool_options();
    if (options.collected_paths.empty()) {
        platform::console_write("No supported file input.\r\n");
        return 0;
    }
    const JobTable& jobs = job_table();
    if (options.collected_paths.size() >= 2)
        jobs.merge(merge_output_name());
    else
        run_single_input_job(jobs, options.collected_paths[0]);
    // The log is written after the job has run; a failed write only sets log_failed, and dispatch
    // still returns 1.
    if (options.log_set && !jobs.write_log()) options.log_failed = true;
    return 1;
}

int tool_main(const std::string& command_line) {
    init_tool_globals();
    ToolOptions& options = tool_options();
    std::string line = command_line;
    trim_spaces(line);
    if (!parse_command_line(line)) {
        clear_lists(options);
        return 0;
    }
    for (size_t i = 0; i < options.input_paths.size(); ++i)
        add_input_path(options.input_paths[i], options.input_selections[i]);
    bool collected = dispatch_job() != 0;
    fflush(stdout);
    clear_lists(options);
    // Example: one file collected, the split succeeds and no "-l" was given: collected is true and
    // both flags are false, so the status is 0.
    return !collected || options.failed || options.log_failed ? 1 : 0;
}
