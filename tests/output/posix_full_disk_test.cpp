// A disk that really fills up, on the POSIX machine: a small tmpfs in a
// private mount namespace where that is allowed, otherwise a file size
// limit. Either way the run happens in a forked child, which reports back
// through a pipe.
#include "host/posix_machine.h"
#include "output_support.h"
#include "support/temp_folder.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tolvane::output::testing {
namespace {

// What the disk takes: one page of tmpfs, or the file size limit.
constexpr std::size_t capacity = 4096;
// Old contents of the log: the writes of whole buffers then end short of
// the limit, and the write at the close crosses it.
constexpr std::size_t oldBytes = 100;
constexpr std::size_t wholeBuffers = 7 * 512;
constexpr std::size_t newBytes = wholeBuffers + 450;

enum class Method : int { none, tmpfs, fileSizeLimit };

struct Report {
    Method method = Method::none;
    bool opened = false;
    bool itemsWritten = false;
    int failure = 0; // the code raised by close, 0 for none
    bool openAfter = true;
    bool tableEmpty = false;
    long long size = -1;
    bool contentsMatch = false;
    char note[160] = {};
};

std::string newText() {
    std::string text;
    for (int line = 0; text.size() < newBytes; ++line)
        text += "line " + std::to_string(line) + " of the log\r\n";
    text.resize(newBytes);
    return text;
}

std::string oldText() {
    return std::string(oldBytes - 2, 'o') + "\r\n";
}

void note(Report& report, const char* what) {
    std::snprintf(report.note, sizeof report.note, "%s: %s", what, std::strerror(errno));
}

// Make the directory a disk of `capacity` bytes; which way it went.
Method shrinkDisk(const std::string& directory, Report& report) {
    if (unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount("tolvane-test", directory.c_str(), "tmpfs", 0, "size=4k") == 0)
        return Method::tmpfs;
    note(report, "tmpfs");
    const rlimit limit{capacity, capacity};
    if (signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &limit) == 0)
        return Method::fileSizeLimit;
    note(report, "setrlimit");
    return Method::none;
}

void runChild(const std::string& directory, Report& report) {
    report.method = shrinkDisk(directory, report);
    if (report.method == Method::none) return;
    const std::string hostFile = directory + "/LOG.TXT";
    {
        const std::string old = oldText();
        const int fd = ::open(hostFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, old.data(), old.size()) != static_cast<ssize_t>(old.size())) {
            note(report, "old contents");
            return;
        }
        ::close(fd);
    }
    if (chdir(directory.c_str()) != 0 || setenv("DOSDRIVES", ("C=" + directory).c_str(), 1) != 0) {
        note(report, "set-up");
        return;
    }
    std::string error;
    auto machine = host::PosixMachine::create(error);
    if (!machine) {
        std::snprintf(report.note, sizeof report.note, "machine: %s", error.c_str());
        return;
    }
    host::OpenFileTable files;
    {
        LineWriter log{*machine, files};
        const std::string text = newText();
        try {
            log.openForAppend("LOG.TXT");
            report.opened = true;
            for (std::size_t at = 0; at < text.size(); at += 100)
                log.writeItem(std::string_view(text).substr(at, 100), Separator::none);
            report.itemsWritten = true;
            log.close();
        } catch (const failure::Failure& raised) {
            report.failure = code(raised.kind);
        }
        report.openAfter = log.isOpen();
        report.tableEmpty = files.empty();
    }
    struct stat status {};
    if (::stat(hostFile.c_str(), &status) == 0) report.size = status.st_size;
    // The write at the close comes back short and is taken back whole.
    const std::string expected = oldText() + newText().substr(0, wholeBuffers);
    std::string actual(capacity + 1, '\0');
    const int fd = ::open(hostFile.c_str(), O_RDONLY);
    if (fd >= 0) {
        const ssize_t got = ::read(fd, actual.data(), actual.size());
        actual.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        ::close(fd);
    }
    report.contentsMatch = actual == expected;
}

TEST(PosixFullDisk, AFullDiskShowsAtTheCloseAndLeavesTheAppendedFileAsBeforeThatWrite) {
    const test::TempFolder folder("tolvane-full-", "/tmp");
    const std::string directory = folder.path().string();
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        Report report;
        runChild(directory, report);
        const ssize_t sent = ::write(channel[1], &report, sizeof report);
        _exit(sent == static_cast<ssize_t>(sizeof report) ? 0 : 1);
    }
    ::close(channel[1]);
    Report report;
    const ssize_t got = ::read(channel[0], &report, sizeof report);
    ::close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof report)) << "the child died";
    if (report.method == Method::none)
        GTEST_SKIP() << "no way to fill a disk here: " << report.note;
    const char* method = report.method == Method::tmpfs ? "tmpfs" : "file size limit";
    RecordProperty("method", method);
    SCOPED_TRACE(method);
    ASSERT_TRUE(report.opened) << report.note;
    EXPECT_TRUE(report.itemsWritten); // whole buffers still fitted
    EXPECT_EQ(report.failure, code(FailureKind::diskFull));
    EXPECT_FALSE(report.openAfter);
    EXPECT_TRUE(report.tableEmpty);
    EXPECT_EQ(report.size, static_cast<long long>(oldBytes + wholeBuffers));
    EXPECT_TRUE(report.contentsMatch);
}

} // namespace
} // namespace tolvane::output::testing
