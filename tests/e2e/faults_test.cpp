// Faults for real against the built programs: a disk that fills up, a
// read-only queued fax, a missing folder, no free file handle, a missing
// interpreter, a broken sender list. Each failed run ends with exit code 1
// and its report, loses nothing, and a next run with the fault removed
// finishes the work.
#include "real_station.h"
#include "station_checks.h"
#include "support/expected_scripts.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>

namespace tolvane::e2e {
namespace {

const std::string listed = "JUNKFAX INC";
const std::string unlisted = "OTHER FAX";
const std::string faxName = "FAX0001.FAX";
const std::string defaultList = "+1 555 0100\r\nJUNKFAX INC\r\nEOF\r\n";

const std::string diskFull = "Disk Full......Free some disk space";
const std::string fileNotFound = "File Not Found ERROR.....Check configuration file";
const std::string closingLines = " \r\nEXITING WITH ERRORLEVEL 1\r\n";

// In a child before the program starts: say what failed and give up.
[[noreturn]] void childGivesUp(const char* what) {
    dprintf(2, "%s: %s\n", what, std::strerror(errno));
    _exit(125);
}

// ---- A disk that fills up ----

// How a folder's disk is made full: a tiny tmpfs mounted on it in a
// private mount namespace (needs the right to mount, as root has), or
// else a file size limit for the whole run.
enum class DiskMethod { tmpfs, fileSizeLimit, none };

// The limit: no file of the run grows past these bytes.
constexpr rlim_t fileSizeLimitBytes = 16;

// Mount a tmpfs of one page (or as given) on the folder; false with errno
// set when the system does not let us.
bool mountTinyDisk(const char* folder, const char* size = "size=4k") {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tolvane-e2e", folder, "tmpfs", 0, size) == 0;
}

struct DiskProbe {
    DiskMethod method = DiskMethod::none;
    std::string note; // why the better ways did not work
};

// Try each way once, in a child, on a folder of its own.
const DiskProbe& diskProbe() {
    static const DiskProbe probe = [] {
        DiskProbe p;
        std::optional<test::TempFolder> made;
        try {
            made.emplace("tolvane-e2e-probe-", "/tmp");
        } catch (const std::system_error& e) {
            p.note = e.what();
            return p;
        }
        const std::string hostFolder = made->path().string();
        const char* folder = hostFolder.c_str();
        const pid_t child = fork();
        if (child == 0) _exit(mountTinyDisk(folder) ? 0 : (errno & 0x7f) + 1);
        int status = 0;
        waitpid(child, &status, 0);
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code == 0) {
            p.method = DiskMethod::tmpfs;
        } else {
            p.note = std::string("tmpfs: ") + (code > 0 ? std::strerror(code - 1) : "child died");
            // A write that crosses the limit comes back short when SIGXFSZ
            // is ignored.
            const std::string file = std::string(folder) + "/PROBE";
            const pid_t limited = fork();
            if (limited == 0) {
                const rlimit limit{fileSizeLimitBytes, fileSizeLimitBytes};
                signal(SIGXFSZ, SIG_IGN);
                const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                const char bytes[2 * fileSizeLimitBytes] = {};
                _exit(setrlimit(RLIMIT_FSIZE, &limit) == 0 && fd >= 0 &&
                              write(fd, bytes, sizeof bytes) ==
                                  static_cast<ssize_t>(fileSizeLimitBytes)
                          ? 0
                          : 1);
            }
            waitpid(limited, &status, 0);
            unlink(file.c_str());
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                p.method = DiskMethod::fileSizeLimit;
            else
                p.note += "; no file size limit either";
        }
        return p;
    }();
    return probe;
}

// For the child: the folder's disk is full. A tmpfs is filled to the last
// page by a file of its own; with a file size limit, SIGXFSZ keeps its
// default so that the program has to ignore it itself.
std::function<void()> fullDiskAt(const fs::path& folder) {
    const DiskMethod method = diskProbe().method;
    const std::string host = folder.string();
    return [method, host] {
        if (method == DiskMethod::tmpfs) {
            if (!mountTinyDisk(host.c_str())) childGivesUp("tmpfs");
            const std::string filler(4096, 'F');
            const int fd = open((host + "/FILLER").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 ||
                write(fd, filler.data(), filler.size()) != static_cast<ssize_t>(filler.size()) ||
                close(fd) != 0)
                childGivesUp("filling the tmpfs");
            struct statvfs disk {};
            if (statvfs(host.c_str(), &disk) != 0 || disk.f_bavail != 0) {
                errno = ENOSPC;
                childGivesUp("the tmpfs still has room");
            }
        } else {
            signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{fileSizeLimitBytes, fileSizeLimitBytes};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) childGivesUp("RLIMIT_FSIZE");
        }
    };
}

// For the child: no file grows past the given size.
std::function<void()> fileSizeLimit(rlim_t bytes) {
    return [bytes] {
        signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{bytes, bytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) childGivesUp("RLIMIT_FSIZE");
    };
}

// For the child: only standard input, output and error are open, and no
// more than `handles` descriptors can be.
std::function<void()> fileHandles(rlim_t handles) {
    return [handles] {
        if (close_range(3, ~0U, 0) != 0) childGivesUp("close_range");
        const rlimit limit{handles, handles};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) childGivesUp("RLIMIT_NOFILE");
    };
}

// A tmpfs of two pages on a folder that outlives the runs: a child mounts
// it in a mount namespace of its own and holds that open until the end of
// the test. The runs enter the namespace; the test reaches the tmpfs's
// files through the child's view of the file system.
class HeldDisk {
  public:
    explicit HeldDisk(const fs::path& folder) {
        int ready[2];
        if (pipe(ready) != 0) return;
        holder_ = fork();
        if (holder_ == 0) {
            close(ready[0]);
            const char mounted = mountTinyDisk(folder.c_str(), "size=8k") ? 1 : 0;
            if (write(ready[1], &mounted, 1) != 1 || !mounted) _exit(1);
            for (;;)
                ::pause(); // until the test kills it
        }
        close(ready[1]);
        char mounted = 0;
        ok_ = holder_ > 0 && read(ready[0], &mounted, 1) == 1 && mounted == 1;
        close(ready[0]);
    }
    ~HeldDisk() {
        if (holder_ <= 0) return;
        kill(holder_, SIGKILL);
        waitpid(holder_, nullptr, 0);
    }
    HeldDisk(const HeldDisk&) = delete;
    HeldDisk& operator=(const HeldDisk&) = delete;

    bool ok() const { return ok_; }
    // A host path as the runs see it.
    fs::path operator/(const fs::path& hostPath) const {
        return fs::path("/proc/" + std::to_string(holder_) + "/root") / hostPath.relative_path();
    }
    // For the child of a run: into the disk's mount namespace.
    std::function<void()> enter() const {
        const std::string ns = "/proc/" + std::to_string(holder_) + "/ns/mnt";
        return [ns] {
            const int fd = open(ns.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || setns(fd, CLONE_NEWNS) != 0) childGivesUp("setns");
            close(fd);
        };
    }

  private:
    pid_t holder_ = -1;
    bool ok_ = false;
};

void writeHost(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readHost(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- The station ----

class FaultStation : public RealStation {
  public:
    using RealStation::configure;
    using RealStation::exists;
    using RealStation::extraEnvironment;
    using RealStation::read;
    using RealStation::root;
    using RealStation::senders;
    using RealStation::write;

    // TOLVANE.CFG with the given log path, otherwise as configure() writes it.
    void configureLog(const std::string& logPath) {
        configure(StationConfig().set(ConfigValue::activityLog, logPath));
    }

    RedirectedResult run() const {
        Launch l = tolvane();
        l.inChild = hook;
        return runRedirected(l, 60s);
    }

    std::function<void()> hook;    // the fault set up in the child
    std::string faxFolder = "FAX"; // where the fax files and scripts are
    std::string logFile = "STATION/TOLVANE.LOG";

    std::vector<Sending> sendings() const { return sendingsIn(read(faxFolder + "/BGFAX.TRN")); }
};

std::string shown(const RedirectedResult& r) {
    return "exit " + std::to_string(r.exitCode) + "\nstdout:\n" + r.output + "\nstderr:\n" +
           r.errors;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A failed run: exit code 1, the kind's message as one line (or none), then
// the closing lines, and no other message anywhere but the one diagnostic
// line on standard error, which holds the given parts in order.
void expectFailure(const RedirectedResult& r, const std::string& message,
                   const std::vector<std::string>& diagnostic) {
    EXPECT_EQ(r.exitCode, 1) << shown(r);
    const std::string lines = "\r\n" + r.output; // the output starts at a line's start
    EXPECT_TRUE(endsWith(lines, "\r\n" + (message.empty() ? "" : message + "\r\n") + closingLines))
        << shown(r);
    for (const std::string& other : {diskFull, fileNotFound, std::string("Out of Memory ERROR"),
                                     std::string("Internal Program ERROR....Contact authors")}) {
        if (other == message) continue;
        EXPECT_EQ(r.output.find(other), std::string::npos) << shown(r);
    }
    EXPECT_TRUE(isDiagnosticLine(r.errors, diagnostic)) << shown(r);
}

// ---- Faults while a new fax is screened or forwarded ----

struct NewFaxFault {
    const char* name;
    const std::string* sender;
    bool fillsADisk;                                            // needs a way to fill a disk
    void (*apply)(FaultStation&);                               // sets the fault up
    const std::string* message;                                 // its report, or nullptr for none
    std::vector<std::string> diagnostic;                        // parts of its line, in order
    void (*afterFault)(FaultStation&, const RedirectedResult&); // more checks, or nullptr
    void (*remove)(FaultStation&);                              // takes the fault away again
    int exitAfterwards;                                         // of the next run
};

const NewFaxFault newFaxFaults[] = {
    {"SenderListMissing",
     &unlisted,
     false,
     [](FaultStation& s) { fs::remove(s.root / "STATION/SENDERS.LST"); },
     &fileNotFound,
     {"file not found: opening the sender list C:\\STATION\\SENDERS.LST (",
      "/STATION/SENDERS.LST): ", "No such file or directory\n"},
     nullptr,
     [](FaultStation& s) { s.senders(defaultList); },
     3},
    {"SenderListWithoutEof",
     &unlisted,
     false,
     [](FaultStation& s) { s.senders("+1 555 0100\r\nJUNKFAX INC\r\n"); },
     nullptr,
     {"input past end: reading the sender list C:\\STATION\\SENDERS.LST ("},
     nullptr,
     [](FaultStation& s) { s.senders(defaultList); },
     3},
    {"FaxDirectoryMissing",
     &unlisted,
     false,
     [](FaultStation& s) { s.configure("00:00:00", "N", "C:\\NOWHERE"); },
     nullptr,
     {"path not found: changing to the folder C:\\NOWHERE (", "/NOWHERE): No such file"},
     [](FaultStation& s, const RedirectedResult& r) {
         // It fails after the no-match notice, at the change of directory.
         EXPECT_NE(r.output.find("NO MATCH DETECTED\r\n"), std::string::npos) << shown(r);
         EXPECT_FALSE(s.exists("STATION/SEND.BAT"));
         EXPECT_FALSE(s.exists("FAX/SEND.BAT"));
         EXPECT_FALSE(s.exists("STATION/TOLVANE.LOG"));
     },
     [](FaultStation& s) { s.configure("00:00:00", "N"); },
     3},
    {"InterpreterMissing",
     &unlisted,
     false,
     [](FaultStation& s) { s.extraEnvironment = {"COMSPEC=" + (s.root / "MISSING.COM").string()}; },
     nullptr,
     {"illegal function call: running SEND.BAT through the command interpreter ",
      "/MISSING.COM: No such file or directory\n"},
     [](FaultStation& s, const RedirectedResult&) {
         // The script was written and is left for the next run to replace.
         EXPECT_EQ(s.read("FAX/SEND.BAT"), "BGFAX /SEND FAX0001.FAX     5551234\r\n");
         EXPECT_FALSE(s.exists("STATION/TOLVANE.LOG"));
     },
     [](FaultStation& s) { s.extraEnvironment.clear(); },
     3},
    // With no fax program where the interpreter looks, a DOS shell says
    // "Bad command or file name" and leaves ERRORLEVEL at 0: the run fails
    // before it writes the script, and says where it looked.
    {"FaxProgramMissing",
     &unlisted,
     false,
     [](FaultStation& s) { s.extraEnvironment = {"PATH=/usr/bin:/bin"}; },
     nullptr,
     {"path access: looking for the fax program BGFAX (.COM, .EXE or .BAT) in the fax folder "
      "C:\\FAX (",
      "/FAX): not there, nor in any folder of PATH=/usr/bin:/bin\n"},
     [](FaultStation& s, const RedirectedResult&) {
         EXPECT_FALSE(s.exists("FAX/SEND.BAT"));
         EXPECT_FALSE(s.exists("STATION/TOLVANE.LOG"));
     },
     [](FaultStation& s) { s.extraEnvironment.clear(); },
     3},
    // The log line of a screened-out fax reaches the disk when the log is
    // closed; the log is not open then, so the message is on the screen only.
    {"LogOnAFullDisk",
     &listed,
     true,
     [](FaultStation& s) {
         fs::create_directories(s.root / "DISK");
         s.configureLog("C:\\DISK\\TOLVANE.LOG");
         s.logFile = "DISK/TOLVANE.LOG";
         s.hook = fullDiskAt(s.root / "DISK");
     },
     &diskFull,
     {"disk full: ", "the activity log C:\\DISK\\TOLVANE.LOG ("},
     [](FaultStation& s, const RedirectedResult&) {
         // No part of the line stays (a tmpfs goes away when its run ends).
         if (diskProbe().method == DiskMethod::fileSizeLimit) {
             EXPECT_EQ(s.read("DISK/TOLVANE.LOG"), "");
         }
     },
     [](FaultStation& s) { s.hook = {}; },
     2},
    // The fax folder on a full disk, the record on another: SEND.BAT cannot
    // be written.
    {"ScriptOnAFullDisk",
     &unlisted,
     true,
     [](FaultStation& s) {
         fs::create_directories(s.root / "OUT");
         fs::rename(s.root / "FAX" / faxName, s.root / "OUT" / faxName);
         s.configure("00:00:00", "N", "C:\\OUT");
         s.faxFolder = "OUT";
         s.hook = fullDiskAt(s.root / "OUT");
     },
     &diskFull,
     {"disk full: ", "the command script C:\\OUT\\SEND.BAT ("},
     [](FaultStation& s, const RedirectedResult& r) {
         EXPECT_NE(r.output.find("NO MATCH DETECTED\r\n"), std::string::npos) << shown(r);
         EXPECT_FALSE(s.exists("STATION/TOLVANE.LOG"));
         if (diskProbe().method == DiskMethod::fileSizeLimit) {
             EXPECT_EQ(s.read("OUT/SEND.BAT"), "BGFAX /SEND FAX0");
         }
     },
     [](FaultStation& s) { s.hook = {}; },
     3},
};

void PrintTo(const NewFaxFault& fault, std::ostream* out) {
    *out << fault.name;
}

class NewFaxFaults : public FaultStation, public ::testing::WithParamInterface<NewFaxFault> {};

TEST_P(NewFaxFaults, FailsWithItsReportLosesNothingAndTheNextRunFinishes) {
    const NewFaxFault& fault = GetParam();
    if (fault.fillsADisk) {
        if (diskProbe().method == DiskMethod::none)
            GTEST_SKIP() << "no way to fill a disk here: " << diskProbe().note;
        RecordProperty("disk",
                       diskProbe().method == DiskMethod::tmpfs ? "tmpfs" : "file size limit");
    }
    receive(faxName, *fault.sender);
    fault.apply(*this);
    const std::string record = read("FAX/NEWFAX.DAT");
    const std::string fax = read(faxFolder + "/" + faxName);
    ASSERT_NE(fax, "<missing>");

    const RedirectedResult failed = run();

    expectFailure(failed, fault.message ? *fault.message : "", fault.diagnostic);
    EXPECT_EQ(read("FAX/NEWFAX.DAT"), record); // the next run finds the same fax
    EXPECT_EQ(read(faxFolder + "/" + faxName), fax);
    EXPECT_TRUE(sendings().empty()) << read(faxFolder + "/BGFAX.TRN");
    if (fault.afterFault) fault.afterFault(*this, failed);

    fault.remove(*this);
    const RedirectedResult again = run();

    EXPECT_EQ(again.exitCode, fault.exitAfterwards) << shown(again);
    EXPECT_FALSE(exists("FAX/NEWFAX.DAT"));
    EXPECT_FALSE(exists(faxFolder + "/SEND.BAT"));
    const std::string log = read(logFile);
    const std::string ending = fault.exitAfterwards == 2 ? " was not forwarded" : " was forwarded ";
    EXPECT_TRUE(
        std::regex_search(log, std::regex(receivedLine(faxName, *fault.sender, ending) + "\r\n$")))
        << log;
    EXPECT_EQ(linesOf(log).size(), 1u) << log;
    const auto sent = sendings();
    if (fault.exitAfterwards == 3) {
        ASSERT_EQ(sent.size(), 1u) << read(faxFolder + "/BGFAX.TRN");
        EXPECT_EQ(sent[0].file, faxName);
        EXPECT_EQ(sent[0].destination, "5551234");
        EXPECT_EQ(sent[0].result, "0");
        EXPECT_EQ(read(faxFolder + "/" + sent[0].copy), fax);
    } else {
        EXPECT_TRUE(sent.empty()) << read(faxFolder + "/BGFAX.TRN");
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, NewFaxFaults, ::testing::ValuesIn(newFaxFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// However many descriptors the program holds for itself, a limit that
// leaves none free for one of its opens (the configuration, the record, the
// sender list, the log) ends the run quietly with exit code 1 and loses
// nothing; raised step by step, the limit comes to one under which the run
// does its work. Below four even the loader fails, before the program.
TEST_F(FaultStation, TooFewFileHandlesFailQuietlyUntilThereAreEnough) {
    receive(faxName, listed);
    const std::string record = read("FAX/NEWFAX.DAT");
    // A leak check at the end of a sanitizer build needs descriptors of its
    // own; these runs have none to spare.
    extraEnvironment.push_back("ASAN_OPTIONS=detect_leaks=0");
    int failures = 0;
    RedirectedResult last;
    for (rlim_t handles = 4; handles <= 32; ++handles) {
        hook = fileHandles(handles);
        last = run();
        if (last.exitCode != 1) break;
        SCOPED_TRACE("with " + std::to_string(handles) + " file handles");
        ++failures;
        expectFailure(last, "", {"too many files: ", "Too many open files\n"});
        EXPECT_EQ(read("FAX/NEWFAX.DAT"), record);
        EXPECT_FALSE(exists("STATION/TOLVANE.LOG"));
        if (HasFailure()) return;
    }
    RecordProperty("failing limits", failures);
    EXPECT_GE(failures, 2); // at least the record or the list, and the log
    EXPECT_EQ(last.exitCode, 2) << shown(last);
    EXPECT_FALSE(exists("FAX/NEWFAX.DAT"));
    const auto lines = linesOf(read(logFile));
    ASSERT_EQ(lines.size(), 1u) << read(logFile);
    EXPECT_TRUE(matches(lines[0], receivedLine(faxName, listed, " was not forwarded"))) << lines[0];
}

// A fax to hold that the disk cannot take (a file size limit below its
// size: the interpreter's COPY stops halfway): the part copy is taken away,
// the record and SEND.BAT stay, nothing is logged as held, and the next run
// holds the fax.
TEST_F(FaultStation, AHeldFaxThatTheDiskCannotTakeIsHeldAgainByTheNextRun) {
    configure("24:00:00", "Y");
    receive(faxName, unlisted);
    const std::string fax(64 * 1024, 'F');
    write("FAX/" + faxName, fax);
    const std::string record = read("FAX/NEWFAX.DAT");
    hook = fileSizeLimit(fax.size() / 2);

    const RedirectedResult failed = run();

    expectFailure(failed, diskFull,
                  {"disk full: copying the fax into the hold queue as C:\\FAX\\FAX0001.REC (",
                   "(is the disk full?)\n"});
    EXPECT_EQ(read("FAX/NEWFAX.DAT"), record);
    EXPECT_TRUE(exists("FAX/SEND.BAT"));
    EXPECT_FALSE(exists("FAX/FAX0001.REC"));
    EXPECT_FALSE(exists(logFile));

    hook = {};
    const RedirectedResult again = run();

    EXPECT_EQ(again.exitCode, 3) << shown(again);
    EXPECT_EQ(read("FAX/FAX0001.REC"), fax);
    EXPECT_FALSE(exists("FAX/NEWFAX.DAT"));
    EXPECT_EQ(linesOf(read(logFile)),
              std::vector<std::string>{"FAX " + faxName + " HELD UNTIL 24:00:00"});
}

// The log's disk fills up in the middle of a line: the log keeps whole
// lines only, the run fails with exit code 1 and keeps the record, and once
// there is room again the next run's line starts on a line of its own.
TEST_F(FaultStation, ALogWhoseDiskFillsInTheMiddleOfALineKeepsWholeLines) {
    if (diskProbe().method == DiskMethod::none)
        GTEST_SKIP() << "no way to fill a disk here: " << diskProbe().note;
    const bool tmpfs = diskProbe().method == DiskMethod::tmpfs;
    RecordProperty("disk", tmpfs ? "tmpfs" : "file size limit");
    // 30 bytes short of a page: the new line crosses into the next.
    std::string oldLog;
    while (oldLog.size() + 60 < 4096 - 30)
        oldLog += "Fax file FAX0000.FAX was logged before, a line of sixty bytes\r\n";
    oldLog += std::string(4096 - 30 - oldLog.size() - 2, '-') + "\r\n";
    fs::create_directories(root / "DISK");
    configureLog("C:\\DISK\\TOLVANE.LOG");
    receive(faxName, listed);
    const std::string record = read("FAX/NEWFAX.DAT");

    std::unique_ptr<HeldDisk> disk;
    fs::path log = root / "DISK/TOLVANE.LOG";
    if (tmpfs) {
        disk = std::make_unique<HeldDisk>(root / "DISK");
        ASSERT_TRUE(disk->ok());
        log = *disk / log;
        writeHost(*disk / (root / "DISK/FILLER"), std::string(4096, 'F')); // the disk is full
        hook = disk->enter();
    } else {
        hook = fileSizeLimit(4096);
    }
    writeHost(log, oldLog);

    const RedirectedResult failed = run();

    expectFailure(failed, diskFull, {"disk full: ", "the activity log C:\\DISK\\TOLVANE.LOG ("});
    EXPECT_EQ(readHost(log), oldLog);
    EXPECT_EQ(read("FAX/NEWFAX.DAT"), record);

    if (tmpfs)
        fs::remove(*disk / (root / "DISK/FILLER"));
    else
        hook = {};
    const RedirectedResult again = run();

    EXPECT_EQ(again.exitCode, 2) << shown(again);
    const std::string now = readHost(log);
    ASSERT_EQ(now.compare(0, oldLog.size(), oldLog), 0) << now;
    EXPECT_TRUE(matches(now.substr(oldLog.size()),
                        receivedLine(faxName, listed, " was not forwarded") + "\r\n"))
        << now.substr(oldLog.size());
}

// ---- Faults in the dispatch loop ----

// The retry form of SEND.BAT as it is written for a queued fax: the script
// tests for the fax's own mark, so that a second failed attempt ends it.
std::string retryScript(const std::string& recName) {
    return test::retryScript(recName, "5551234");
}

class DispatchFaults : public FaultStation {
  protected:
    DispatchFaults() { configure("00:00:00", "N"); } // past the hold time, no record
};

TEST_F(DispatchFaults, AReadOnlyQueuedFaxIsSentLoggedAndKeptForTheNextRun) {
    write("FAX/A.REC", "queued fax A\r\n");
    fs::permissions(root / "FAX/A.REC", fs::perms::owner_write, fs::perm_options::remove);

    const RedirectedResult failed = run();

    expectFailure(failed, "",
                  {"path access: deleting C:\\FAX\\A.REC (", "/FAX/A.REC): read-only file"});
    EXPECT_NE(failed.output.find("Time to wake up and goto work\r\n"), std::string::npos)
        << shown(failed);
    auto sent = sendings();
    ASSERT_EQ(sent.size(), 1u) << read("FAX/BGFAX.TRN");
    EXPECT_EQ(sent[0].file, "A.REC");
    EXPECT_EQ(sent[0].result, "0");
    EXPECT_EQ(read("FAX/A.REC"), "queued fax A\r\n");
    EXPECT_EQ(read("FAX/SEND.BAT"), retryScript("A.REC")); // deleted only after the fax
    auto lines = linesOf(read(logFile));
    ASSERT_EQ(lines.size(), 1u) << read(logFile);
    EXPECT_TRUE(matches(lines[0], dispatchedLine("A.REC"))) << lines[0];

    fs::permissions(root / "FAX/A.REC", fs::perms::owner_write, fs::perm_options::add);
    const RedirectedResult again = run();

    EXPECT_EQ(again.exitCode, 3) << shown(again);
    EXPECT_NE(again.output.find("NOTHING TO SEND\r\n"), std::string::npos) << shown(again);
    sent = sendings();
    ASSERT_EQ(sent.size(), 2u) << read("FAX/BGFAX.TRN");
    EXPECT_EQ(sent[1].file, "A.REC");
    EXPECT_EQ(sent[1].result, "0");
    EXPECT_FALSE(exists("FAX/A.REC"));
    EXPECT_FALSE(exists("FAX/SEND.BAT"));
    lines = linesOf(read(logFile));
    ASSERT_EQ(lines.size(), 2u) << read(logFile);
    EXPECT_TRUE(matches(lines[1], dispatchedLine("A.REC"))) << lines[1];
}

// The second pass's script is a few bytes longer (a longer queued name) and
// crosses a file size limit that the first one fits under: the disk is full
// while the log is open with the first pass's line, so the message goes to
// the log as well. A tmpfs cannot be shaped this finely (it counts pages).
// No fax program: nothing is sent, written, logged or deleted, and the
// queue goes out once the program is there.
TEST_F(DispatchFaults, AMissingFaxProgramLeavesTheQueueAsItIs) {
    write("FAX/A.REC", "queued fax A\r\n");
    extraEnvironment = {"PATH=/usr/bin:/bin"};

    const RedirectedResult failed = run();

    expectFailure(failed, "",
                  {"path access: looking for the fax program BGFAX ",
                   "not there, nor in any folder of PATH=/usr/bin:/bin\n"});
    EXPECT_TRUE(sendings().empty());
    EXPECT_EQ(read("FAX/A.REC"), "queued fax A\r\n");
    EXPECT_FALSE(exists("FAX/SEND.BAT"));
    EXPECT_FALSE(exists(logFile));

    extraEnvironment.clear();
    const RedirectedResult again = run();
    EXPECT_EQ(again.exitCode, 3) << shown(again);
    EXPECT_EQ(sendings().size(), 1u);
    EXPECT_FALSE(exists("FAX/A.REC"));
}

TEST_F(DispatchFaults, AFullDiskOnTheSecondPassIsReportedInTheOpenLog) {
    const std::string first = retryScript("A.REC");
    const std::string second = retryScript("QUEUED02.REC");
    ASSERT_LT(first.size() + 1, second.size());
    const rlim_t limit = (first.size() + second.size()) / 2;
    write("FAX/A.REC", "queued fax A\r\n");
    write("FAX/QUEUED02.REC", "queued fax 2\r\n");
    hook = fileSizeLimit(limit);

    const RedirectedResult failed = run();

    expectFailure(failed, diskFull, {"disk full: ", "the command script C:\\FAX\\SEND.BAT ("});
    auto sent = sendings();
    ASSERT_EQ(sent.size(), 1u) << read("FAX/BGFAX.TRN");
    EXPECT_EQ(sent[0].file, "A.REC");
    EXPECT_FALSE(exists("FAX/A.REC"));
    EXPECT_EQ(read("FAX/QUEUED02.REC"), "queued fax 2\r\n");
    EXPECT_EQ(read("FAX/SEND.BAT"), second.substr(0, limit)); // what fitted
    auto lines = linesOf(read(logFile));
    ASSERT_EQ(lines.size(), 2u) << read(logFile);
    EXPECT_TRUE(matches(lines[0], dispatchedLine("A.REC"))) << lines[0];
    EXPECT_EQ(lines[1], diskFull);

    hook = {};
    const RedirectedResult again = run();

    EXPECT_EQ(again.exitCode, 3) << shown(again);
    sent = sendings();
    ASSERT_EQ(sent.size(), 2u) << read("FAX/BGFAX.TRN");
    EXPECT_EQ(sent[1].file, "QUEUED02.REC");
    EXPECT_EQ(sent[1].result, "0");
    EXPECT_EQ(read("FAX/" + sent[1].copy), "queued fax 2\r\n");
    EXPECT_FALSE(exists("FAX/QUEUED02.REC"));
    EXPECT_FALSE(exists("FAX/SEND.BAT"));
    lines = linesOf(read(logFile));
    ASSERT_EQ(lines.size(), 3u) << read(logFile);
    EXPECT_TRUE(matches(lines[2], dispatchedLine("QUEUED02.REC"))) << lines[2];
}

// With the log open and too few file handles left, the search for the next
// queued fax fails: the run ends with exit code 1, and never tells of an
// empty queue while faxes are left in it. Raised step by step, the limit
// comes to one under which the whole queue goes out.
TEST_F(DispatchFaults, TooFewFileHandlesFailTheSearchAndNeverEmptyTheQueueInWords) {
    extraEnvironment.push_back("ASAN_OPTIONS=detect_leaks=0");
    int failures = 0;
    RedirectedResult last;
    for (rlim_t handles = 4; handles <= 32; ++handles) {
        SCOPED_TRACE("with " + std::to_string(handles) + " file handles");
        for (const char* name : {"FAX/A.REC", "FAX/B.REC", "FAX/C.REC"})
            write(name, "queued fax\r\n");
        hook = fileHandles(handles);
        last = run();
        int left = 0;
        for (const char* name : {"FAX/A.REC", "FAX/B.REC", "FAX/C.REC"})
            left += exists(name);
        if (last.output.find("NOTHING TO SEND") != std::string::npos) {
            EXPECT_EQ(left, 0) << shown(last);
        }
        if (last.exitCode != 1) break;
        ++failures;
        EXPECT_TRUE(endsWith(last.output, closingLines)) << shown(last);
        if (HasFailure()) return;
    }
    RecordProperty("failing limits", failures);
    EXPECT_GE(failures, 1);
    EXPECT_EQ(last.exitCode, 3) << shown(last);
    EXPECT_FALSE(exists("FAX/A.REC") || exists("FAX/B.REC") || exists("FAX/C.REC"));
}

} // namespace
} // namespace tolvane::e2e
