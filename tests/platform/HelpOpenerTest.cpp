/*
 * Checks the platform helpers that show the help file: finding an executable in a colon-separated
 * folder list, deciding whether a desktop opener can be used, printing the file when it cannot,
 * swapping in a replacement opener, and launching xdg-open from PATH. ScopedEnv objects for one
 * name unwind in reverse order, back to the first one's saved value.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "TempFolder.h"
#include "platform/Platform.h"

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old, had_ = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    // The caller's pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace

// Only the executable regular file in bin counts. A directory with the tool's name, an empty list
// and a missing folder all give false.
TEST(HelpOpener, FindInPathList) {
    TempFolder dir;
    std::string tool = dir.write("bin/xdg-open", "#!/bin/sh\n");
    chmod(tool.c_str(), 0755);
    dir.write("plain/xdg-open", "not executable");
    chmod((dir / "plain/xdg-open").c_str(), 0644);
    std::filesystem::create_directories(dir / "folder/xdg-open");

    EXPECT_TRUE(platform::find_in_path_list("xdg-open", "/nowhere:" + dir / "bin"));
    EXPECT_FALSE(platform::find_in_path_list("xdg-open", "/nowhere:" + dir / "folder"));
    EXPECT_FALSE(platform::find_in_path_list("xdg-open", ""));
    EXPECT_FALSE(platform::find_in_path_list("xdg-open", dir / "missing"));
    if (getuid() != 0) {  // root may execute any file
        EXPECT_FALSE(platform::find_in_path_list("xdg-open", dir / "plain"));
    }
}

TEST(HelpOpener, NoDesktopMeansNoOpener) {
    TempFolder dir;
    std::string tool = dir.write("bin/xdg-open", "#!/bin/sh\n");
    chmod(tool.c_str(), 0755);
    ScopedEnv path("PATH", (dir / "bin").c_str());
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    // With xdg-open on PATH but neither DISPLAY nor WAYLAND_DISPLAY set, no opener is offered.
    EXPECT_FALSE(platform::desktop_opener_available());
    ScopedEnv display_set("DISPLAY", ":0");
    // Standard output of a test run is captured or piped, never a terminal here.
    if (!isatty(STDOUT_FILENO)) {
        // Even with a display set, the answer stays false while standard output is not a terminal.
        EXPECT_FALSE(platform::desktop_opener_available());
    }
}

TEST(HelpOpener, WithoutDesktopTheHelpTextIsPrinted) {
    TempFolder dir;
    std::string help = dir.write("Command line.txt", "usage\r\nline two\n");
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    testing::internal::CaptureStdout();
    platform::show_help_file(help);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "usage\r\nline two\n");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // A missing file prints nothing on standard output and names the file on standard error.
    platform::show_help_file(dir / "missing.txt");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("missing.txt"), std::string::npos);
}

TEST(HelpOpener, ReplaceableOpener) {
    std::string opened;
    // The replacement receives the path and nothing is printed. Resetting it with nullptr
    // afterwards restores the default for later tests.
    platform::set_help_opener([&opened](const std::string& path) { opened = path; });
    testing::internal::CaptureStdout();
    platform::show_help_file("/x/Command line.txt");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    platform::set_help_opener(nullptr);
    EXPECT_EQ(opened, "/x/Command line.txt");
}

TEST(HelpOpener, LaunchesXdgOpenFromPathWithTheFile) {
    TempFolder dir;
    std::string marker = dir / "opened";
    // The script writes its argument to a temporary file and then renames it, so the marker
    // appears only once complete. It also prints noise, which must not reach the test's output.
    std::string tool = dir.write("bin/xdg-open", "#!/bin/sh\necho \"$1\" > '" + marker +
                                                     ".tmp'\necho noise\nmv '" + marker +
                                                     ".tmp' '" + marker + "'\n");
    chmod(tool.c_str(), 0755);
    ScopedEnv path("PATH", ((dir / "bin") + ":/usr/bin:/bin").c_str());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(platform::launch_desktop_opener("/x/Command line.txt"));
    // The test polls up to 200 times at 10 ms, two seconds in all, for the launched opener to
    // finish.
    for (int i = 0; i < 200 && !platform::path_exists(marker); ++i) usleep(10000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // its output goes to /dev/null
    std::ifstream in(marker);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "/x/Command line.txt");
}

TEST(HelpOpener, LaunchFailsWithoutXdgOpen) {
    TempFolder dir;
    ScopedEnv path("PATH", dir.path().c_str());
    EXPECT_FALSE(platform::launch_desktop_opener("/x/help.txt"));
}
