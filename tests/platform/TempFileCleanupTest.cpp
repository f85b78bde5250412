// Temporary files watched for removal are unlinked when the process is stopped by a signal;
// the signal still ends the process, and files no longer watched stay.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempFolder.h"
#include "platform/Platform.h"
#include "platform/TempFileCleanup.h"

TEST(TempFileCleanup, SignalsRemoveWatchedFilesOnly) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        TempFolder folder;
        const std::string pending = folder.write("pending.tmp", "unfinished");
        const std::string finished = folder.write("finished.tmp", "done");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::install_temp_file_cleanup();
            platform::watch_temp_file(pending);
            platform::watch_temp_file(finished);
            platform::unwatch_temp_file(finished);  // renamed into place, say
            raise(sig);
            _exit(0);  // not reached: the signal ends the process
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
        EXPECT_FALSE(platform::file_exists(pending)) << sig;
        EXPECT_TRUE(platform::file_exists(finished)) << sig;
    }
}
