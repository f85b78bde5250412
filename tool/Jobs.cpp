// The four jobs: merge, split into single pages, split into files of N pages, delete pages.
// Every output is written to a temporary file in its target folder, closed, stamped, checked
// and only then renamed into place, so a failed job never leaves a half-written file and an
// output that names an input replaces it only with a complete result.
#include "tool/Jobs.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "platform/TempFileCleanup.h"
#include "tool/CommandLine.h"
#include "tool/InputCollection.h"
#include "tool/PageSelection.h"
#include "tool/StampText.h"
#include "tool/ToolDocument.h"
#include "tool/ToolOptions.h"
#include "writer/PwDocument.h"
#include "writer/output_stream.h"

namespace {

// The texts of one job: console and log text for each outcome ("%s" is the path).
struct JobTexts {
    const char* done;
    const char* doneLog;
    const char* cantOpen;
    const char* wrongPassword;
    const char* cantCreate;
    const char* unreadable;  // "%s" path; the object numbers follow the text
    const char* unsupported;  // the input's kind of encryption cannot be read
};

constexpr JobTexts kMerge = {"[%s]\r\nAdd succeed.\r\n", "%s\r\nAdd succeed.",
                             "[%s]\r\nAdd failed, can't open input file.\r\n",
                             "[%s]\r\nAdd failed, password is not correct.\r\n",
                             "[%s]\r\nMerge failed, can't create target file.\r\n",
                             "[%s]\r\nAdd warning, can't read ",
                             "[%s]\r\nAdd failed, this kind of encryption is not supported.\r\n"};
constexpr JobTexts kSplit = {"[%s]\r\nSplit succeed.\r\n", "%s\r\nSplit pdf succeed.",
                             "[%s]\r\nSplit failed, can't open input file.\r\n",
                             "[%s]\r\nSplit failed, password is not correct.\r\n",
                             "[%s]\r\nSplit failed, can't create target file.\r\n",
                             "[%s]\r\nSplit warning, can't read ",
                             "[%s]\r\nSplit failed, this kind of encryption is not supported.\r\n"};
constexpr JobTexts kDelete = {"[%s]\r\nDelete specify pages succeed.\r\n",
                              "%s\r\nDelete specify pages succeed.",
                              "[%s]\r\nDelete specify pages failed, can't open input file.\r\n",
                              "[%s]\r\nDelete specify pages failed, password is not correct.\r\n",
                              "[%s]\r\nDelete specify pages failed, can't create target file.\r\n",
                              "[%s]\r\nDelete specify pages warning, can't read ",
                              "[%s]\r\nDelete specify pages failed, this kind of encryption is "
                              "not supported.\r\n"};

constexpr const char* kCantOpenLog = "%s\r\nCan't open input file.";
constexpr const char* kWrongPasswordLog = "%s\r\nPassword is not correct.";
constexpr const char* kUnsupportedLog = "%s\r\nThis kind of encryption is not supported.";
constexpr const char* kCantCreateLog = "%s\r\nCan't create target file.";
constexpr const char* kBadSelection =
    "[%s]\r\nDelete specify pages failed, page selection is not valid.\r\n";
constexpr const char* kBadSelectionLog = "%s\r\nPage selection is not valid.";
constexpr const char* kUnreadableLog = "%s\r\nCan't read ";

// The text with its one "%s" replaced by path (the path is never read as a format).
std::string with_path(std::string_view text, const std::string& path) {
    std::string out(text);
    size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, path);
    return out;
}

void report(const char* console, const char* log, const std::string& path) {
    platform::console_write(with_path(console, path));
    log_append(with_path(log, path));
}

void report_failure(const char* console, const char* log, const std::string& path) {
    report(console, log, path);
    tool_options().failed = true;
}

// "object 4" or "objects 4, 7, 9" (the first ten, then ", ...").
std::string object_list(const std::vector<int32_t>& numbers) {
    constexpr size_t kListed = 10;
    std::string text = numbers.size() == 1 ? "object " : "objects ";
    for (size_t i = 0; i < numbers.size() && i < kListed; ++i)
        text += (i ? ", " : "") + std::to_string(numbers[i]);
    if (numbers.size() > kListed) text += ", ...";
    return text;
}

// Reports the job's result for an input: done, or, when objects of the input could not be read
// (so that the outputs lack them), a warning naming them, which counts as a failure.
void report_done(const ToolDocument& input, const std::string& path, const JobTexts& texts) {
    std::vector<int32_t> lost = input.unreadableObjects();
    if (lost.empty()) {
        report(texts.done, texts.doneLog, path);
        return;
    }
    std::string objects = object_list(lost);
    report_failure((texts.unreadable + objects + ".\r\n").c_str(),
                   (kUnreadableLog + objects + ".").c_str(), path);
}

// Opens an input read-only; on a refused password tries the "-w" password as owner and user
// password. Reports a failure with the job's texts; true when the input is open.
bool open_input(ToolDocument& input, const std::string& path, const JobTexts& texts) {
    int result = input.open(path, nullptr, nullptr);
    if (result == ToolDocument::UnsupportedEncryption) {
        report_failure(texts.unsupported, kUnsupportedLog, path);
        return false;
    }
    if (result == ToolDocument::WrongPassword) {
        const std::string& password = tool_options().password;
        result = input.open(path, password.c_str(), password.c_str());
        if (result == ToolDocument::WrongPassword) {
            report_failure(texts.wrongPassword, kWrongPasswordLog, path);
            return false;
        }
    }
    if (result != ToolDocument::Opened) {
        report_failure(texts.cantOpen, kCantOpenLog, path);
        return false;
    }
    return true;
}

// One output file on its way to its target: written to a temporary file in the target's
// folder, then stamped and renamed into place.
class PendingOutput {
  public:
    enum Result { Written, NoPages, Failed };

    ~PendingOutput() { discard(); }

    // Creates the temporary file for target. False when the target cannot be written or the
    // temporary file cannot be created.
    bool begin(const std::string& target) {
        finalPath_ = target;
        target_ = platform::resolve_symlinks(target);
        if (platform::path_exists(target_) && !platform::is_writable_file(target_)) return false;
        platform::PathParts parts = platform::split_path(target_);
        std::string folder = parts.dir.empty() ? std::string("./") : parts.dir;
        platform::install_temp_file_cleanup();
        int fd = platform::create_temp_file(folder, ".quire-", temp_);
        if (fd < 0) return false;
        platform::watch_temp_file(temp_);
        bool ok = platform::set_new_file_mode(fd);
        ok = platform::close_file(fd) && ok;
        if (!ok || !doc_.create(temp_, 14)) {
            discard();
            return false;
        }
        doc_.writer()->idName = finalPath_;  // the file identifier names the final file
        return true;
    }

    ToolDocument& doc() { return doc_; }

    // Closes, stamps and renames the output into place; an output without pages is removed.
    Result finish() {
        bool hasPages = doc_.pageCount() > 0;
        bool ok = doc_.close() != 0;
        if (!hasPages) {
            discard();
            return NoPages;
        }
        if (ok && apply_text_stamp(temp_, finalPath_) == StampResult::Failed) ok = false;
        if (ok && platform::rename_file(temp_, target_)) {
            platform::unwatch_temp_file(temp_);
            temp_.clear();
            return Written;
        }
        discard();
        return Failed;
    }

  private:
    void discard() {
        if (doc_.state() != ToolDocument::Closed) doc_.close();
        if (!temp_.empty()) platform::remove_file(temp_);
        platform::unwatch_temp_file(temp_);
        temp_.clear();
    }

    ToolDocument doc_;
    std::string finalPath_, target_, temp_;
};

// Writes one output holding the given pages of input, with the input's catalog and Info when
// copyInfo is set. Reports "can't create target file" with the job's text on failure.
PendingOutput::Result write_pages(ToolDocument& input, const std::vector<int>& pages, bool copyInfo,
                                  const std::string& target, const JobTexts& texts) {
    PendingOutput out;
    if (!out.begin(target)) {
        report_failure(texts.cantCreate, kCantCreateLog, target);
        return PendingOutput::Failed;
    }
    for (int p : pages) out.doc().addPage(input.getPage(p), -1, -1);
    if (copyInfo) out.doc().copyDocumentInfo(&input);
    PendingOutput::Result result = out.finish();
    if (result == PendingOutput::Failed) report_failure(texts.cantCreate, kCantCreateLog, target);
    return result;
}

std::vector<int> all_pages(int n) {
    std::vector<int> pages;
    for (int p = 1; p <= n; ++p) pages.push_back(p);
    return pages;
}

bool is_all(const std::string& selection) {
    if (selection.size() != 3) return false;
    for (size_t i = 0; i < 3; ++i) {
        if ((selection[i] | 0x20) != "all"[i]) return false;
    }
    return true;
}

std::string numbered_name(const std::string& base, int i) {
    char number[16];
    std::snprintf(number, sizeof number, "_%04d.pdf", i);
    return base + number;
}

// The page-number list of a split into groups: -1, then the pages with a -1 after every page
// that ends a group of N (not after the last page), then 0.
void build_split_groups(int n) {
    std::vector<int>& list = tool_options().page_numbers;
    list.clear();
    int size = parse_decimal_int(tool_options().group_size);
    size = size < 1 ? 1 : (size > n ? n : size);
    list.push_back(-1);
    for (int p = 1; p <= n; ++p) {
        list.push_back(p);
        if (p % size == 0 && p != n) list.push_back(-1);
    }
    list.push_back(0);
}

}  // namespace

int run_merge_job(const std::string& output) {
    PendingOutput out;
    if (!out.begin(output)) {
        report_failure(kMerge.cantCreate, kCantCreateLog, output);
        return 1;
    }
    ToolOptions& options = tool_options();
    for (size_t i = 0; i < options.collected_paths.size(); ++i) {
        const std::string& path = options.collected_paths[i];
        ToolDocument input;
        if (!open_input(input, path, kMerge)) continue;
        out.doc().setOption(311, 0, 0, path.c_str());
        int n = input.pageCount();
        std::vector<int> pages;
        if (is_all(options.collected_selections[i])) {
            pages = all_pages(n);
        } else {
            options.page_numbers.clear();
            expand_page_selection(options.collected_selections[i], n, false);
            pages = options.page_numbers;
        }
        for (int p : pages) out.doc().addPage(input.getPage(p), -1, -1);
        report_done(input, path, kMerge);
        input.close();
    }
    if (out.finish() == PendingOutput::Failed)
        report_failure(kMerge.cantCreate, kCantCreateLog, output);
    return 1;
}

int run_split_job(const std::string& inputPath, const std::string& base) {
    ToolDocument input;
    if (!open_input(input, inputPath, kSplit)) return 1;
    bool ok = true;
    for (int i = 1; i <= input.pageCount(); ++i) {
        if (write_pages(input, {i}, true, numbered_name(base, i), kSplit) == PendingOutput::Failed)
            ok = false;
    }
    if (ok) report_done(input, inputPath, kSplit);
    input.close();
    return 1;
}

int run_split_every_job(const std::string& inputPath, const std::string& base) {
    ToolDocument input;
    if (!open_input(input, inputPath, kSplit)) return 1;
    build_split_groups(input.pageCount());
    std::vector<int> list = tool_options().page_numbers;
    bool ok = true;
    int group = 0;
    std::vector<int> pages;
    for (size_t k = 0; k < list.size(); ++k) {
        if (list[k] > 0) {
            pages.push_back(list[k]);
            continue;
        }
        if (group > 0 && write_pages(input, pages, true, numbered_name(base, group), kSplit) ==
                             PendingOutput::Failed)
            ok = false;
        pages.clear();
        ++group;
        if (list[k] == 0) break;
    }
    if (ok) report_done(input, inputPath, kSplit);
    input.close();
    return 1;
}

int run_delete_pages_job(const std::string& inputPath, const std::string& output) {
    ToolDocument input;
    if (!open_input(input, inputPath, kDelete)) return 1;
    int n = input.pageCount();
    std::vector<int> keep;
    if (n == 1) {
        keep.push_back(1);
    } else {
        PageRangeList selection;
        if (!selection.parse(tool_options().delete_selection, n, false) || selection.count() == 0) {
            input.close();
            report_failure(kBadSelection, kBadSelectionLog, inputPath);
            return 1;
        }
        std::vector<int>& listed = tool_options().page_numbers;
        listed.clear();
        expand_page_selection(tool_options().delete_selection, n, false);
        std::vector<bool> deleted(static_cast<size_t>(n) + 1, false);
        for (int p : listed) deleted[static_cast<size_t>(p)] = true;
        for (int p = 1; p <= n; ++p) {
            if (!deleted[static_cast<size_t>(p)]) keep.push_back(p);
        }
    }
    bool ok = write_pages(input, keep, true, output, kDelete) != PendingOutput::Failed;
    if (ok) report_done(input, inputPath, kDelete);
    input.close();
    return 1;
}

void log_append(const std::string& message) {
    std::string& log = tool_options().log_text;
    log += message;
    log += "\r\n";
}

bool write_log_file() {
    ToolOptions& options = tool_options();
    const std::string& path = options.log_path;
    for (const std::string& input : options.collected_paths) {
        if (platform::same_file(path, input)) {  // never append to a PDF
            options.log_failed = true;
            return false;
        }
    }
    create_directory_path(path);
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) {
        options.log_failed = true;
        return false;
    }
    bool ok = std::fwrite(options.log_text.data(), 1, options.log_text.size(), f) ==
              options.log_text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) options.log_failed = true;
    return ok;
}
