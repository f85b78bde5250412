// Runs the built program with argument vectors (no shell), in a temporary folder, without a
// desktop session in its environment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/TempFolder.h"

extern char** environ;

namespace {

struct RunResult {
    int status = -1;
    std::string out, err;
};

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

RunResult run_quire(const std::vector<std::string>& args, const TempFolder& dir) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0)
            env_text.push_back(entry);
    }
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> argv_text = {QUIRE_BIN};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string out = dir / ".stdout", err = dir / ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    pid_t pid = 0;
    RunResult result;
    if (posix_spawn(&pid, QUIRE_BIN, &actions, nullptr, argv.data(), env.data()) == 0) {
        int wait_status = 0;
        waitpid(pid, &wait_status, 0);
        if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = read_all(out);
    result.err = read_all(err);
    return result;
}

std::string help_text() {
    std::string bin = QUIRE_BIN;
    return read_all(bin.substr(0, bin.rfind('/') + 1) + "Command line.txt");
}

const char kNoInput[] = "No supported file input.\r\n";

}  // namespace

TEST(CommandLineRun, MissingInputPrintsTheMessageAndFails) {
    TempFolder dir;
    RunResult r = run_quire({"-i", "nothing.pdf"}, dir);
    EXPECT_EQ(r.out, kNoInput);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
}

TEST(CommandLineRun, NoArgumentsPrintsTheHelp) {
    TempFolder dir;
    std::string help = help_text();
    ASSERT_GT(help.size(), 1000u) << "the help file is placed beside the built program";
    RunResult r = run_quire({}, dir);
    EXPECT_EQ(r.out, help);
    EXPECT_EQ(r.status, 0);
}

TEST(CommandLineRun, HelpOptionAloneFindsNoInput) {
    TempFolder dir;
    RunResult r = run_quire({"-h"}, dir);
    EXPECT_EQ(r.out, help_text() + kNoInput);
    EXPECT_EQ(r.status, 1);
}

TEST(CommandLineRun, DoubleQuoteArgumentIsRefused) {
    TempFolder dir;
    dir.write("a.pdf", "%PDF-1.4\n");
    RunResult r = run_quire({"-i", "a.pdf", "-tt", "x\" -o v.pdf -d \"1"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("double quote"), std::string::npos);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    EXPECT_FALSE(std::ifstream(dir / "v.pdf").good());
    EXPECT_EQ(read_all(dir / "a.pdf"), "%PDF-1.4\n");
}

// Arguments with blanks, and empty ones, reach the tool as single values.
TEST(CommandLineRun, ArgumentsWithBlanksStayWhole) {
    TempFolder dir;
    dir.write("my docs/a b.pdf", "%PDF-1.4\n");
    // The input is collected (no message); with no job chosen nothing runs.
    RunResult r = run_quire({"-i", "my docs/a b.pdf"}, dir);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    r = run_quire({"-i", "my docs"}, dir);  // a folder input with a blank
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    r = run_quire({"-i", "", "my docs/a b.pdf"}, dir);  // an empty path is dropped
    EXPECT_EQ(r.out, kNoInput);
    EXPECT_EQ(r.status, 1);
}

namespace {

// The message texts of the jobs, read from their source: each string literal (adjacent literals
// joined) that starts with the path placeholder and a line end, without that start and without
// its own line end. A text that goes on with the numbers of objects gets an example number.
std::vector<std::string> job_messages() {
    std::string source = read_all(std::string(QUIRE_SOURCE_DIR) + "/tool/Jobs.cpp");
    std::vector<std::string> literals;
    bool joined = false;
    for (size_t at = 0; (at = source.find('"', at)) != std::string::npos;) {
        size_t end = source.find('"', at + 1);
        std::string text = source.substr(at + 1, end - at - 1);
        if (joined && !literals.empty())
            literals.back() += text;
        else
            literals.push_back(text);
        at = source.find_first_not_of(" \n", end + 1);
        joined = at != std::string::npos && source[at] == '"';
    }
    std::vector<std::string> messages;
    for (std::string text : literals) {
        for (const char* start : {"[%s]\\r\\n", "%s\\r\\n"}) {
            if (text.rfind(start, 0) != 0) continue;
            text.erase(0, std::string(start).size());
            if (text.size() >= 4 && text.compare(text.size() - 4, 4, "\\r\\n") == 0)
                text.resize(text.size() - 4);
            if (text.size() >= 5 && text.compare(text.size() - 5, 5, "read ") == 0)
                text += "object 4.";
            messages.push_back(text);
            break;
        }
    }
    return messages;
}

// The text with every run of blanks and line ends made one blank.
std::string one_line(const std::string& text) {
    std::string out;
    for (char c : text) {
        bool blank = c == ' ' || c == '\n' || c == '\r';
        if (!blank || (!out.empty() && out.back() != ' ')) out += blank ? ' ' : c;
    }
    return out;
}

}  // namespace

// The help text lists every console and log message the jobs can give, warnings included.
TEST(CommandLineRun, HelpListsEveryJobMessage) {
    std::vector<std::string> messages = job_messages();
    ASSERT_GE(messages.size(), 20u) << "the console and log texts of tool/Jobs.cpp";
    std::string help = one_line(help_text());
    for (const std::string& message : messages)
        EXPECT_NE(help.find(message), std::string::npos) << message;
    EXPECT_NE(help.find("can't read objects 4, 7, 9."), std::string::npos);
}
