// Temporary files watched for removal are unlinked when the process is stopped by a signal;
// the signal still ends the process, and files no longer watched stay. A write past the
// file-size limit fails rather than ending the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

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

namespace {

void on_file_size_signal(int) {}

// In a child whose files may not pass 100 bytes: with SIGXFSZ ignored, a write that crosses
// the limit writes up to it and the next one fails with EFBIG while the process goes on; a
// handler of the process's own stays in place.
int file_size_limit_child(const std::string& path) {
    signal(SIGXFSZ, SIG_DFL);
    platform::ignore_file_size_signal();
    struct rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &limit);
    int fd = open(path.c_str(), O_WRONLY);
    char bytes[200] = {};
    ssize_t first = write(fd, bytes, sizeof bytes);
    errno = 0;
    ssize_t second = write(fd, bytes, 10);
    if (first != 100 || second != -1 || errno != EFBIG) return 1;
    signal(SIGXFSZ, on_file_size_signal);
    platform::ignore_file_size_signal();
    struct sigaction now {};
    sigaction(SIGXFSZ, nullptr, &now);
    return now.sa_handler == on_file_size_signal ? 0 : 2;
}

}  // namespace

TEST(TempFileCleanup, WritesPastTheFileSizeLimitFailInsteadOfEndingTheProcess) {
    TempFolder folder;
    const std::string path = folder.write("limited.tmp", "");
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(file_size_limit_child(path));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
