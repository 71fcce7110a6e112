// TOLVANE behind a real HylaFAX, over a real T.30 line: scripts/fax-line
// brings up a private HylaFAX with two software modems that call each other
// on loopback. Modem A plays the outside world; modem B is the station's:
// its faxgetty runs the receive hook, which hands each fax to TOLVANE, and
// TOLVANE's SEND.BAT forwards through the send bridge and modem B back to A.
//
// Each test brings up a line of its own and takes it down by process id.
// Every wait is bounded; a call takes about half a minute.
#include "support/program_run.h"
#include "support/station_config.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tolvane::test::Launch;
using tolvane::test::RedirectedResult;

const std::string buildDir = TOLVANE_BUILD_DIR;
const std::string sourceDir = TOLVANE_SOURCE_DIR;
const std::string faxLine = sourceDir + "/scripts/fax-line";
constexpr auto callLimit = 180s; // one fax from submission to the hook's end

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

RedirectedResult runFor(const std::string& program, const std::vector<std::string>& arguments,
                        std::chrono::milliseconds limit, std::vector<std::string> environment = {},
                        const std::string& directory = "/", std::function<void()> inChild = {}) {
    Launch launch;
    launch.program = program;
    launch.arguments = arguments;
    launch.directory = directory;
    launch.environment = std::move(environment);
    launch.inChild = std::move(inChild);
    return tolvane::test::runRedirected(launch, limit);
}

// The user of a station on another host, as far as this one can play it:
// nobody, who is neither root nor the fax user and so cannot read a spool
// that others are shut out of.
const passwd* outsider() {
    return getpwnam("nobody");
}

// Run in the child: become the outsider.
void becomeOutsider() {
    const passwd* user = outsider();
    if (user && setgroups(0, nullptr) == 0 && setgid(user->pw_gid) == 0 &&
        setuid(user->pw_uid) == 0)
        return;
    const char why[] = "cannot become nobody\n";
    [[maybe_unused]] const ssize_t put = write(STDERR_FILENO, why, sizeof why - 1);
    _exit(125);
}

// The pages of a TIFF fax, each as its width, its rows and their decoded
// bits, so that two files can be compared page by page.
struct Page {
    std::uint32_t width = 0;
    std::uint32_t rows = 0;
    std::string bits;
    bool operator==(const Page&) const = default;
};

std::vector<Page> pagesOf(const fs::path& path) {
    std::vector<Page> pages;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) return pages;
    do {
        Page page;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.rows);
        std::string row(static_cast<std::size_t>(TIFFScanlineSize(tiff)), '\0');
        for (std::uint32_t y = 0; y < page.rows; ++y) {
            if (TIFFReadScanline(tiff, row.data(), y, 0) != 1) break;
            page.bits += row;
        }
        pages.push_back(std::move(page));
    } while (TIFFReadDirectory(tiff) == 1);
    TIFFClose(tiff);
    return pages;
}

// A two-page fax document: bilevel, 1728 wide, normal resolution, a
// pattern of its own on each page.
void writeDocument(const fs::path& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    constexpr int pages = 2;
    constexpr std::uint32_t rows = 200;
    for (int p = 0; p < pages; ++p) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 1728u);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, rows);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, 0);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 204.0);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 98.0);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, p, pages);
        std::string row(216, '\0');
        for (std::uint32_t y = 0; y < rows; ++y) {
            for (std::size_t x = 0; x < row.size(); ++x)
                row[x] = ((x + y / 8 + static_cast<std::size_t>(p) * 3) % 7 == 0) ? '\xF0' : '\0';
            TIFFWriteScanline(tiff, row.data(), y, 0);
        }
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
}

bool linePackagesInstalled() {
    return runFor("/bin/sh", {"-c", "[ -x /usr/sbin/faxgetty ] && [ -x /usr/bin/iaxmodem ]"}, 10s)
               .exitCode == 0;
}

class FaxLine : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!linePackagesInstalled())
            GTEST_SKIP() << "HylaFAX and iaxmodem are not installed and could not be "
                            "(scripts/fax-line install needs root and Debian's mirror)";
        // faxq, hfaxd and faxgetty start as root and become the fax user.
        if (::geteuid() != 0) GTEST_SKIP() << "the fax line's servers need root: run as root";
        dir = folder.emplace("tolvane-line.").path();
        station = dir / "station";
        // The fax user runs the programs: copies of them where it can reach them.
        fs::create_directories(dir / "bin");
        for (const char* name : {"tolvane", "tolvane-command", "tolvane-hylafax-rcvd",
                                 "bgfax-hylafax", "tolvane-hylafax-dynconfig"})
            fs::copy_file(fs::path(buildDir) / name, dir / "bin" / name);
        const std::string settings = " -c " + (dir / "hook.conf").string();
        const std::string hook = (dir / "bin" / "tolvane-hylafax-rcvd").string() + settings;
        std::vector<std::string> upArguments = {"up", dir.string(), hook};
        if (refusesListedCallers)
            upArguments.push_back((dir / "bin" / "tolvane-hylafax-dynconfig").string() + settings);
        const RedirectedResult up =
            runFor(faxLine, upArguments, 120s, {"FAX_LINE_OWNER=" + std::to_string(getpid())});
        lineUp = true;
        ASSERT_EQ(up.exitCode, 0) << "the line did not come up: " << up.output << up.errors;
        for (const std::string& line : split(readText(dir / "line.env"))) {
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos) continue;
            std::string value = line.substr(equals + 1);
            if (value.size() >= 2 && value.front() == '\'')
                value = value.substr(1, value.size() - 2);
            facts[line.substr(0, equals)] = value;
        }
        spool = facts["SPOOL"];
        writeStation(false, "99:99:99");
        writeDocument(dir / "document.tif");
    }

    void TearDown() override {
        if (lineUp) {
            const RedirectedResult down = runFor(faxLine, {"down", dir.string()}, 60s);
            EXPECT_EQ(down.exitCode, 0) << down.output << down.errors;
        }
        folder.reset();
    }

    static std::vector<std::string> split(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    // A station in dir/station: TOLVANE.CFG with full DOS paths (drive C is
    // the station folder), a sender list that lists JUNK, the fax folder,
    // and BGFAX along PATH as a link to the send bridge. The hook's and the
    // bridge's settings beside it. Owned by the fax user.
    void writeStation(bool hold, const std::string& holdUntil, bool bridgeReadsSpool = true) {
        fs::create_directories(station / "FAX");
        fs::create_directories(station / "BIN");
        writeConfig(hold, holdUntil);
        writeText(station / "SENDERS.LST", "JUNK\r\nEOF\r\n");
        std::error_code ignored;
        fs::create_symlink(dir / "bin" / "bgfax-hylafax", station / "BIN" / "bgfax", ignored);
        writeText(dir / "hook.conf",
                  "STATION=" + station.string() + "\nDOSDRIVES=C=" + station.string() +
                      "\nCOMSPEC=" + (dir / "bin" / "tolvane-command").string() +
                      "\nPATH=" + (station / "BIN").string() +
                      ":/usr/bin:/bin\nBGFAX_HYLAFAX=" + (dir / "bgfax.conf").string() +
                      "\nLOG=" + (dir / "hook.log").string() + "\n");
        writeBridge(bridgeReadsSpool);
        // The hook and the bridge write their logs beside the station.
        runFor("/bin/chown", {"-R", "uucp:uucp", station.string()}, 10s);
        runFor("/bin/chown", {"uucp:uucp", dir.string()}, 10s);
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    }

    void writeConfig(bool hold, const std::string& holdUntil) {
        using Value = tolvane::input::ConfigValue;
        writeText(station / tolvane::input::configFileName,
                  tolvane::test::StationConfig::atDriveRoot()
                      .set(Value::unused1, "HylaFAX station")
                      .set(Value::unused7, "0")
                      .set(Value::holdTime, holdUntil)
                      .set(Value::holdMode, hold ? "Y" : "N")
                      .text());
    }

    // The bridge reads the job's end in the spool's doneq, or else asks
    // faxstat as it would a remote server.
    void writeBridge(bool readsSpool) {
        writeText(dir / "bgfax.conf", "SERVER=" + facts["SERVER_B"] + "\n" +
                                          (readsSpool ? "SPOOL=" + spool.string() + "\n" : "") +
                                          "KILL=3\nLOG=" + (dir / "bridge.log").string() + "\n");
    }

    // The station as one on another host would be: its bridge given
    // nothing but the server's address, and run by the outsider, who owns
    // the station and the bridge's log but cannot read the spool.
    void moveStationAway() {
        writeBridge(false);
        writeText(dir / "bridge.log", "");
        const passwd* user = outsider();
        ASSERT_NE(user, nullptr) << "no user nobody";
        const std::string owner = std::to_string(user->pw_uid) + ":" + std::to_string(user->pw_gid);
        for (const fs::path& path : {station, dir / "bridge.log"})
            ASSERT_EQ(runFor("/bin/chown", {"-R", owner, path.string()}, 10s).exitCode, 0);
        fs::permissions(spool, fs::perms::others_all, fs::perm_options::remove);
        const RedirectedResult look =
            runFor("/bin/ls", {(spool / "doneq").string()}, 10s, {}, "/", becomeOutsider);
        ASSERT_NE(look.exitCode, 0) << "the outsider can read the spool: " << look.output;
        ASSERT_EQ(readText(dir / "bgfax.conf").find("SPOOL="), std::string::npos);
    }

    // Modem A sends the document with this TSI to modem B; then wait until
    // the hook has handed it to TOLVANE and TOLVANE has ended. TOLVANE's
    // exit code, or -1 when that did not happen in time.
    int receiveFrom(const std::string& tsi) {
        const std::size_t before = count(readText(dir / "hook.log"), "TOLVANE ended with");
        const RedirectedResult sent =
            runFor("/usr/bin/sendfax",
                   {"-n", "-N", "-h", facts["SERVER_A"], "-S", tsi, "-T", "1", "-t", "1", "-k",
                    "now + 5 minutes", "-d", "5550002", (dir / "document.tif").string()},
                   30s);
        EXPECT_NE(sent.output.find("request id is"), std::string::npos)
            << sent.output << sent.errors;
        const auto deadline = std::chrono::steady_clock::now() + callLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string log = readText(dir / "hook.log");
            if (count(log, "TOLVANE ended with") > before) {
                const std::string last = log.substr(log.rfind("TOLVANE ended with"));
                EXPECT_NE(log.rfind("from \"" + tsi + "\""), std::string::npos) << log;
                return std::stoi(last.substr(std::strlen("TOLVANE ended with ")));
            }
            std::this_thread::sleep_for(500ms);
        }
        ADD_FAILURE() << "no fax from " << tsi
                      << " reached TOLVANE: " << readText(dir / "hook.log");
        return -1;
    }

    // The faxes modem A has taken: the q-file of each, in order.
    std::vector<std::string> receivedAtA() {
        std::vector<std::string> files;
        for (const std::string& line : split(readText(dir / "received-A")))
            if (!line.empty()) files.push_back(line.substr(0, line.find(' ')));
        return files;
    }

    bool waitForArrivalsAtA(std::size_t total) {
        const auto deadline = std::chrono::steady_clock::now() + callLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (receivedAtA().size() >= total) return true;
            std::this_thread::sleep_for(500ms);
        }
        return false;
    }

    // What TOLVANE gets from the hook: every entry of its settings but the
    // hook's own.
    std::vector<std::string> stationEnvironment() {
        std::vector<std::string> environment;
        for (const std::string& line : split(readText(dir / "hook.conf")))
            if (!line.starts_with("STATION=") && !line.starts_with("LOG=") &&
                !line.starts_with("FAXRCVD") && !line.empty())
                environment.push_back(line);
        return environment;
    }

    // A dispatch run, as the station's timer starts it: TOLVANE in the
    // start-up folder with the hook's environment (and as another user).
    RedirectedResult dispatch(std::function<void()> inChild = {}) {
        return runFor((dir / "bin" / "tolvane").string(), {}, 600s, stationEnvironment(),
                      station.string(), std::move(inChild));
    }

    std::string activityLog() { return readText(station / "TOLVANE.LOG"); }

    std::vector<std::string> filesIn(const fs::path& folder, const std::string& extension) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == extension) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Modem B runs the refusal program as its DynamicConfig.
    bool refusesListedCallers = false;
    std::optional<tolvane::test::TempFolder> folder;
    fs::path dir;
    fs::path station;
    fs::path spool;
    std::map<std::string, std::string> facts;
    bool lineUp = false;
};

TEST_F(FaxLine, ListedSenderIsScreenedOut) {
    EXPECT_EQ(receiveFrom("JUNK"), 2) << readText(dir / "hook.log");
    EXPECT_TRUE(std::regex_search(activityLog(),
                                  std::regex("Fax file FAX\\d{4}\\.TIF received at [0-9:]{8} on "
                                             "[0-9-]{10} from JUNK was not forwarded\r\n")))
        << activityLog();
    EXPECT_FALSE(fs::exists(station / "NEWFAX.DAT"));
    EXPECT_EQ(filesIn(station / "FAX", ".TIF").size(), 1u);
    EXPECT_TRUE(receivedAtA().empty());
}

// A junk sender that gives a TSI of its own each time is still screened
// out by the number it calls from (modem A's caller id, 5550001): the
// record names the number, the logs say so, and faxrcvd is told it.
TEST_F(FaxLine, ListedCallerNumberIsScreenedOut) {
    writeText(station / "SENDERS.LST", "JUNK\r\n5550001\r\nEOF\r\n");
    const fs::path told = dir / "faxrcvd.told";
    writeText(dir / "faxrcvd", "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$TOLVANE_RESULT\" "
                               "\"$TOLVANE_SENDER\" \"$TOLVANE_CALLER\" >>'" +
                                   told.string() + "'\n");
    fs::permissions(dir / "faxrcvd", fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
    std::ofstream(dir / "hook.conf", std::ios::app)
        << "FAXRCVD=" << (dir / "faxrcvd").string() << "\nFAXRCVD_SCREENED=yes\n";
    EXPECT_EQ(receiveFrom("NEW NAME"), 2) << readText(dir / "hook.log");
    EXPECT_TRUE(std::regex_search(activityLog(),
                                  std::regex("Fax file FAX\\d{4}\\.TIF received at [0-9:]{8} on "
                                             "[0-9-]{10} from 5550001 was not forwarded\r\n")))
        << activityLog();
    EXPECT_NE(readText(dir / "hook.log").find("from \"NEW NAME\" as FAX"), std::string::npos);
    EXPECT_NE(readText(dir / "hook.log")
                  .find(": TOLVANE ended with 2, screened; the caller number \"5550001\" is in "
                        "the sender list and the TSI is not: the record names the caller number\n"),
              std::string::npos)
        << readText(dir / "hook.log");
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (readText(told).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(200ms);
    EXPECT_EQ(readText(told), "screened|5550001|5550001\n");
    EXPECT_FALSE(fs::exists(station / "NEWFAX.DAT"));
    EXPECT_EQ(filesIn(station / "FAX", ".TIF").size(), 1u);
    EXPECT_TRUE(receivedAtA().empty());
}

TEST_F(FaxLine, UnlistedSenderIsForwardedWhole) {
    EXPECT_EQ(receiveFrom("OUTSIDER"), 3) << readText(dir / "hook.log");
    ASSERT_TRUE(waitForArrivalsAtA(1)) << readText(dir / "bridge.log");
    const std::vector<std::string> names = filesIn(station / "FAX", ".TIF");
    ASSERT_EQ(names.size(), 1u);
    const std::vector<Page> forwarded = pagesOf(station / "FAX" / names[0]);
    const std::vector<Page> arrived = pagesOf(spool / receivedAtA()[0]);
    EXPECT_EQ(forwarded.size(), 2u);
    EXPECT_TRUE(arrived == forwarded) << arrived.size() << " pages arrived";
    EXPECT_NE(activityLog().find(" from OUTSIDER was forwarded "), std::string::npos)
        << activityLog();
    EXPECT_NE(readText(dir / "bridge.log").find(names[0] + " to 5550001: sent"), std::string::npos);
}

TEST_F(FaxLine, HeldFaxesGoOutAtTheHoldTime) {
    writeStation(true, "99:99:99", false);
    EXPECT_EQ(receiveFrom("FIRST"), 3);
    EXPECT_EQ(receiveFrom("SECOND"), 3);
    EXPECT_EQ(count(activityLog(), " HELD UNTIL "), 2u) << activityLog();
    ASSERT_EQ(filesIn(station / "FAX", ".REC").size(), 2u);
    EXPECT_TRUE(receivedAtA().empty());

    // The hold time has passed: a run without a new fax sends the queue.
    writeConfig(true, "00:00:00");
    const RedirectedResult run = dispatch();
    EXPECT_EQ(run.exitCode, 3) << run.output << run.errors;
    ASSERT_TRUE(waitForArrivalsAtA(2)) << readText(dir / "bridge.log");
    EXPECT_EQ(receivedAtA().size(), 2u);
    EXPECT_TRUE(filesIn(station / "FAX", ".REC").empty());
    EXPECT_EQ(count(activityLog(), " SENT TO 5550001 AT "), 2u) << activityLog();
    for (const std::string& file : receivedAtA())
        EXPECT_EQ(pagesOf(spool / file).size(), 2u) << file;
}

TEST_F(FaxLine, ForwardToADeadLineIsKeptAsBad) {
    writeStation(true, "99:99:99");
    EXPECT_EQ(receiveFrom("UNLUCKY"), 3);
    const std::vector<std::string> queued = filesIn(station / "FAX", ".REC");
    ASSERT_EQ(queued.size(), 1u);

    // Nobody answers at A: its modem rings, its faxgetty is gone.
    const RedirectedResult stopped = runFor(faxLine, {"getty", dir.string(), "A", "stop"}, 30s);
    ASSERT_EQ(stopped.exitCode, 0) << stopped.errors;
    writeConfig(true, "00:00:00");
    const RedirectedResult run = dispatch();
    EXPECT_EQ(run.exitCode, 4) << run.output << run.errors;

    const std::string bridge = readText(dir / "bridge.log");
    EXPECT_EQ(count(bridge, queued[0] + " to 5550001: failed with "), 2u) << bridge;
    const std::string mark = queued[0].substr(0, queued[0].size() - 4) + ".BAD";
    EXPECT_TRUE(filesIn(station / "FAX", ".REC").empty());
    EXPECT_TRUE(fs::exists(station / "FAX" / mark));
    EXPECT_TRUE(std::regex_search(
        activityLog(),
        std::regex("FAX " + queued[0] + " FAILED, KEPT AS " + mark + ", ERRORLEVEL [1-4] AT ")))
        << activityLog();
    EXPECT_EQ(activityLog().find(" SENT TO "), std::string::npos) << activityLog();
    EXPECT_TRUE(receivedAtA().empty());
}

// The hook's faxrcvd is a script that writes down what it is told; the
// fax screened out does not reach it, the one forwarded does, once.
TEST_F(FaxLine, FaxrcvdIsToldTheVerdict) {
    const fs::path told = dir / "faxrcvd.told";
    writeText(dir / "faxrcvd", "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$TOLVANE_RESULT\" "
                               "\"$TOLVANE_FAX\" \"$TOLVANE_SENDER\" >>'" +
                                   told.string() + "'\n");
    fs::permissions(dir / "faxrcvd", fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
    std::ofstream(dir / "hook.conf", std::ios::app)
        << "FAXRCVD=" << (dir / "faxrcvd").string() << "\n";
    EXPECT_EQ(receiveFrom("JUNK"), 2);
    EXPECT_EQ(receiveFrom("OUTSIDER"), 3);
    // faxrcvd runs once TOLVANE has ended.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (readText(told).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(200ms);
    std::smatch forwarded;
    const std::string log = activityLog();
    ASSERT_TRUE(
        std::regex_search(log, forwarded,
                          std::regex("Fax file (FAX\\d{4}\\.TIF) received [^\r]* from OUTSIDER was "
                                     "forwarded ")))
        << log;
    EXPECT_TRUE(fs::exists(station / "FAX" / forwarded[1].str()));
    EXPECT_EQ(readText(told), "forwarded|" + forwarded[1].str() + "|OUTSIDER\n")
        << readText(dir / "hook.log");
    EXPECT_NE(readText(dir / "hook.log").find("not run: the fax was screened out"),
              std::string::npos);
}

// The fax kept as a .BAD while the far end was down goes out whole once
// the far end is back and the operator has resent it.
TEST_F(FaxLine, ResentBadGoesOut) {
    writeStation(true, "99:99:99");
    EXPECT_EQ(receiveFrom("UNLUCKY"), 3);
    const std::vector<std::string> queued = filesIn(station / "FAX", ".REC");
    ASSERT_EQ(queued.size(), 1u);
    const std::string mark = queued[0].substr(0, queued[0].size() - 4) + ".BAD";
    ASSERT_EQ(runFor(faxLine, {"getty", dir.string(), "A", "stop"}, 30s).exitCode, 0);
    writeConfig(true, "00:00:00");
    const RedirectedResult failed = dispatch();
    EXPECT_EQ(failed.exitCode, 4) << failed.output << failed.errors;
    ASSERT_TRUE(fs::exists(station / "FAX" / mark)) << activityLog();
    ASSERT_NE(activityLog().find("FAX " + queued[0] + " FAILED, KEPT AS " + mark),
              std::string::npos)
        << activityLog();
    const std::vector<Page> kept = pagesOf(station / "FAX" / mark);
    // The listing gives the server's reason beside the mark, from the
    // bridge's log.
    const RedirectedResult listed =
        runFor(buildDir + "/tolvane-queue", {}, 60s, stationEnvironment(), station.string());
    EXPECT_EQ(listed.exitCode, 0) << listed.errors;
    EXPECT_TRUE(
        std::regex_search(listed.output, std::regex("\nfailed +" + mark +
                                                    " [^\n]*\n  reason: [^\n]+ \\(job [0-9]+; send "
                                                    "bridge's log line [0-9]+\\)\n")))
        << listed.output << readText(dir / "bridge.log");

    const RedirectedResult up = runFor(faxLine, {"getty", dir.string(), "A", "start"}, 90s);
    ASSERT_EQ(up.exitCode, 0) << up.output << up.errors;
    const RedirectedResult resent = runFor(buildDir + "/tolvane-queue", {"resend", mark}, 60s,
                                           stationEnvironment(), station.string());
    ASSERT_EQ(resent.exitCode, 0) << resent.output << resent.errors;
    const RedirectedResult run = dispatch();
    EXPECT_EQ(run.exitCode, 3) << run.output << run.errors;
    ASSERT_TRUE(waitForArrivalsAtA(1)) << readText(dir / "bridge.log");
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_TRUE(pagesOf(spool / receivedAtA()[0]) == kept);
    EXPECT_EQ(count(activityLog(), "FAX " + queued[0] + " SENT TO 5550001 AT "), 1u)
        << activityLog();
    EXPECT_TRUE(filesIn(station / "FAX", ".BAD").empty());
    EXPECT_TRUE(filesIn(station / "FAX", ".REC").empty());
}

// A dispatch killed right after the bridge's job is done, before the bridge
// has heard of it: faxstat, as the bridge runs it, kills the run's process
// group the first time it shows the job done. The fax went without its
// lines; the rerun's bridge finds the job by its tag on the server and
// answers without a second job: one fax at A, one SENT line, no mark.
TEST_F(FaxLine, ADispatchKilledOnceTheJobIsDoneIsNotSentTwice) {
    writeStation(true, "99:99:99", false);
    EXPECT_EQ(receiveFrom("KILLED"), 3);
    const std::vector<std::string> queued = filesIn(station / "FAX", ".REC");
    ASSERT_EQ(queued.size(), 1u);
    writeConfig(true, "00:00:00");
    const fs::path killed = dir / "killed";
    writeText(dir / "faxstat",
              "#!/bin/sh\n"
              "out=$(/usr/bin/faxstat \"$@\"); status=$?\n"
              "printf '%s\\n' \"$out\"\n"
              "job=$(sed -n 's/.*: queued as job \\([0-9]*\\) on .*/\\1/p' '" +
                  (dir / "bridge.log").string() +
                  "' | tail -n 1)\n"
                  "if [ -n \"$job\" ] && [ ! -e '" +
                  killed.string() +
                  "' ] && printf '%s\\n' \"$out\" | grep -q \"^$job|D|\"; then\n"
                  "  : >'" +
                  killed.string() +
                  "'\n"
                  "  pid=$$\n"
                  "  while [ \"$pid\" -gt 1 ] && [ \"$(cat /proc/$pid/comm)\" != tolvane ]; do\n"
                  "    pid=$(cut -d' ' -f4 /proc/$pid/stat)\n"
                  "  done\n"
                  "  [ \"$pid\" -gt 1 ] && kill -9 \"-$(cut -d' ' -f5 /proc/$pid/stat)\"\n"
                  "fi\n"
                  "exit $status\n");
    fs::permissions(dir / "faxstat", fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
    std::ofstream(dir / "bgfax.conf", std::ios::app)
        << "FAXSTAT=" << (dir / "faxstat").string() << "\n";

    const RedirectedResult cut = dispatch();
    EXPECT_EQ(cut.exitCode, 128 + 9) << cut.output << cut.errors;
    ASSERT_TRUE(fs::exists(killed)) << readText(dir / "bridge.log");
    EXPECT_EQ(filesIn(station / "FAX", ".REC"), queued);
    EXPECT_EQ(activityLog().find(" SENT TO "), std::string::npos) << activityLog();
    ASSERT_TRUE(waitForArrivalsAtA(1)) << readText(dir / "bridge.log");

    const RedirectedResult rerun = dispatch();
    EXPECT_EQ(rerun.exitCode, 3) << rerun.output << rerun.errors;
    const std::string bridge = readText(dir / "bridge.log");
    EXPECT_EQ(count(bridge, ": queued as job "), 1u) << bridge;
    EXPECT_TRUE(std::regex_search(
        bridge, std::regex(queued[0] + " to 5550001: already sent as job [0-9]+ at [0-9:]{8}\n")))
        << bridge;
    EXPECT_NE(rerun.errors.find("already sent as job "), std::string::npos) << rerun.errors;
    EXPECT_EQ(count(activityLog(), "FAX " + queued[0] + " SENT TO 5550001 AT "), 1u)
        << activityLog();
    EXPECT_TRUE(filesIn(station / "FAX", ".REC").empty());
    EXPECT_TRUE(filesIn(station / "FAX", ".BAD").empty());
    // The server holds one job of the fax, done.
    const RedirectedResult jobs =
        runFor("/bin/sh",
               {"-c", "grep -l '^jobtag:TOLVANE-' '" + (spool / "doneq").string() + "'/q* '" +
                          (spool / "sendq").string() + "'/q* 2>/dev/null"},
               10s);
    EXPECT_EQ(count(jobs.output, "\n"), 1u) << jobs.output;
    EXPECT_EQ(receivedAtA().size(), 1u);
}

// A station on another host, whose bridge reaches the server over its
// protocol alone. What befalls the line while the queue goes out: nothing,
// the far end's faxgetty gone before the call, or hfaxd gone once the job is
// queued (faxq goes on, so the fax may still reach A: the station cannot
// know, and must not say that it went).
enum class Trouble { none, farEndDown, serverGone };

struct RemoteCase {
    const char* name;
    Trouble trouble;
    bool goesOut;
    const char* errorLevel;           // of the FAILED line, as a pattern
    std::vector<std::string> reasons; // what the bridge says of the failure
};

void PrintTo(const RemoteCase& c, std::ostream* out) {
    *out << c.name;
}

const RemoteCase remoteCases[] = {
    {"Sent", Trouble::none, true, "", {}},
    {"FarEndDown", Trouble::farEndDown, false, "[1-4]", {"(job ", "No carrier detected"}},
    {"ServerGoneOnceQueued",
     Trouble::serverGone,
     false,
     "8",
     {"Can not reach service", "its end is unknown"}},
};

class RemoteStation : public FaxLine, public ::testing::WithParamInterface<RemoteCase> {
  protected:
    // Once the bridge has the job's id, hfaxd goes.
    void stopServerOnceQueued() {
        const auto deadline = std::chrono::steady_clock::now() + callLimit;
        while (readText(dir / "bridge.log").find(": queued as job ") == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "the job was never queued: " << readText(dir / "bridge.log");
                return;
            }
            std::this_thread::sleep_for(200ms);
        }
        const RedirectedResult stopped = runFor(faxLine, {"hfaxd", dir.string(), "stop"}, 30s);
        EXPECT_EQ(stopped.exitCode, 0) << stopped.errors;
    }
};

TEST_P(RemoteStation, QueueGoesOutThroughTheServersProtocol) {
    const RemoteCase& c = GetParam();
    writeStation(true, "99:99:99", false);
    EXPECT_EQ(receiveFrom("FARAWAY"), 3);
    const std::vector<std::string> queued = filesIn(station / "FAX", ".REC");
    ASSERT_EQ(queued.size(), 1u);
    writeConfig(true, "00:00:00");
    moveStationAway();
    if (HasFatalFailure()) return;

    if (c.trouble == Trouble::farEndDown) {
        const RedirectedResult stopped = runFor(faxLine, {"getty", dir.string(), "A", "stop"}, 30s);
        ASSERT_EQ(stopped.exitCode, 0) << stopped.errors;
    }
    RedirectedResult run;
    if (c.trouble == Trouble::serverGone) {
        auto running = std::async(std::launch::async, [this] { return dispatch(becomeOutsider); });
        stopServerOnceQueued();
        run = running.get();
    } else {
        run = dispatch(becomeOutsider);
    }

    const std::string bridge = readText(dir / "bridge.log");
    EXPECT_TRUE(filesIn(station / "FAX", ".REC").empty());
    if (c.goesOut) {
        EXPECT_EQ(run.exitCode, 3) << run.output << run.errors;
        ASSERT_TRUE(waitForArrivalsAtA(1)) << bridge;
        EXPECT_EQ(pagesOf(spool / receivedAtA()[0]).size(), 2u);
        EXPECT_EQ(count(activityLog(), " SENT TO 5550001 AT "), 1u) << activityLog();
        EXPECT_NE(bridge.find(queued[0] + " to 5550001: sent"), std::string::npos) << bridge;
        EXPECT_TRUE(filesIn(station / "FAX", ".BAD").empty());
        return;
    }
    EXPECT_EQ(run.exitCode, 4) << run.output << run.errors;
    const std::string mark = queued[0].substr(0, queued[0].size() - 4) + ".BAD";
    EXPECT_TRUE(fs::exists(station / "FAX" / mark));
    EXPECT_TRUE(std::regex_search(activityLog(),
                                  std::regex("FAX " + queued[0] + " FAILED, KEPT AS " + mark +
                                             ", ERRORLEVEL " + c.errorLevel + " AT ")))
        << activityLog();
    EXPECT_EQ(activityLog().find(" SENT TO "), std::string::npos) << activityLog();
    EXPECT_EQ(bridge.find(": sent"), std::string::npos) << bridge;
    // The server's reason: on the run's standard error and in the bridge's log.
    EXPECT_NE(run.errors.find("BGFAX: " + queued[0] + " to 5550001: failed with "),
              std::string::npos)
        << run.errors;
    for (const std::string& reason : c.reasons) {
        EXPECT_NE(run.errors.find(reason), std::string::npos) << run.errors;
        EXPECT_NE(bridge.find(reason), std::string::npos) << bridge;
    }
    if (c.trouble == Trouble::farEndDown) {
        EXPECT_TRUE(receivedAtA().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(FaxLine, RemoteStation, ::testing::ValuesIn(remoteCases),
                         [](const ::testing::TestParamInfo<RemoteCase>& info) {
                             return std::string(info.param.name);
                         });

// No line is needed to see that what will not go is refused at once, and
// that the server is never asked.
TEST(SendBridge, WhatWillNotGoEndsAtOnce) {
    const tolvane::test::TempFolder temp("tolvane-bridge.");
    const fs::path& folder = temp.path();
    writeText(folder / "bridge.conf", "SERVER=127.0.0.1:1\nSENDFAX=/bin/false\n");
    writeText(folder / "FAX0001.TIF", "a fax");
    const std::vector<std::string> noNumber{"/SEND", "FAX0001.TIF"};
    const std::vector<std::string> noFile{"/send", "NOSUCH.TIF", "5551234"};
    const std::vector<std::string> noSend{"/RECEIVE", "FAX0001.TIF", "5551234"};
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {noFile, "BGFAX: NOSUCH.TIF to 5551234: file not found\r\n"},
        {noNumber, "BGFAX: FAX0001.TIF to (no number): no number to send to\r\n"},
        {noSend, "BGFAX: usage: BGFAX /SEND FILE NUMBER\r\n"},
    };
    for (const auto& [arguments, said] : cases) {
        const auto started = std::chrono::steady_clock::now();
        const RedirectedResult r = runFor(buildDir + "/bgfax-hylafax", arguments, 30s,
                                          {"DOSDRIVES=C=" + folder.string(),
                                           "BGFAX_HYLAFAX=" + (folder / "bridge.conf").string()},
                                          folder.string());
        EXPECT_GE(r.exitCode, 5) << r.output;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        EXPECT_EQ(r.output, said);
    }
}

// With client programs that answer as a server would, where each line goes:
// the job's id and a job that went on the screen, the server's reason for
// one that did not on standard error; all of it in the log.
TEST(SendBridge, TheServersReasonGoesToStandardError) {
    const tolvane::test::TempFolder temp("tolvane-bridge.");
    const fs::path& folder = temp.path();
    writeText(folder / "FAX0001.TIF", "a fax");
    const std::string accepted = "request id is 7 (group id 7) for host 127.0.0.1 (1 file)";
    const std::string queued = "FAX0001.TIF to 5551234: queued as job 7 on 127.0.0.1:1";
    struct Case {
        std::string sendfax; // what each client program writes
        std::string faxstat;
        int exitCode;
        std::vector<std::string> screen; // lines, without "BGFAX: "
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {accepted,
         "JID|State|Status\n7|D|",
         0,
         {queued, "FAX0001.TIF to 5551234: sent (job 7)"},
         {}},
        {accepted,
         "JID|State|Status\n6|D|\n7|F|Busy signal detected; too many attempts to dial",
         2,
         {queued},
         {"FAX0001.TIF to 5551234: failed with 2 (job 7: Busy signal detected; too many "
          "attempts to dial)"}},
        {"REJECT: Too many pages in submission: 99, max 50",
         "",
         5,
         {},
         {"FAX0001.TIF to 5551234: not accepted: REJECT: Too many pages in submission: 99, "
          "max 50"}},
    };
    for (const Case& c : cases) {
        for (const auto& [name, said] : {std::pair{"sendfax", c.sendfax}, {"faxstat", c.faxstat}}) {
            writeText(folder / name, "#!/bin/sh\nprintf '%s\\n' '" + said + "'\n");
            fs::permissions(folder / name, fs::perms::owner_all);
        }
        fs::remove(folder / "bridge.log");
        writeText(folder / "bridge.conf",
                  "SERVER=127.0.0.1:1\nSENDFAX=" + (folder / "sendfax").string() +
                      "\nFAXSTAT=" + (folder / "faxstat").string() +
                      "\nLOG=" + (folder / "bridge.log").string() + "\n");
        const RedirectedResult r =
            runFor(buildDir + "/bgfax-hylafax", {"/SEND", "FAX0001.TIF", "5551234"}, 30s,
                   {"DOSDRIVES=C=" + folder.string(),
                    "BGFAX_HYLAFAX=" + (folder / "bridge.conf").string()},
                   folder.string());
        EXPECT_EQ(r.exitCode, c.exitCode) << c.faxstat;
        std::string screen, errors;
        for (const std::string& line : c.screen)
            screen += "BGFAX: " + line + "\r\n";
        for (const std::string& line : c.errors)
            errors += "BGFAX: " + line + "\n";
        EXPECT_EQ(r.output, screen);
        EXPECT_EQ(r.errors, errors);
        const std::string log = readText(folder / "bridge.log");
        for (const auto& lines : {c.screen, c.errors})
            for (const std::string& line : lines)
                EXPECT_NE(log.find(" bgfax-hylafax: " + line + "\n"), std::string::npos) << log;
    }
}

// The refusal program as modem B's DynamicConfig: modem A calls from
// 5550001 (its caller id). Listed, the call is refused before it is
// answered: no fax, the far end's job fails, the refusal logged. Unlisted,
// the call gets in and the fax is screened by its TSI as ever.
class RefusingFaxLine : public FaxLine {
  protected:
    RefusingFaxLine() { refusesListedCallers = true; }

    // The job modem A sends the document in, with this TSI; its id.
    std::string submit(const std::string& tsi) {
        const RedirectedResult sent =
            runFor("/usr/bin/sendfax",
                   {"-n", "-N", "-h", facts["SERVER_A"], "-S", tsi, "-T", "1", "-t", "1", "-k",
                    "now + 5 minutes", "-d", "5550002", (dir / "document.tif").string()},
                   30s);
        std::smatch id;
        const std::string said = sent.output;
        EXPECT_TRUE(std::regex_search(said, id, std::regex("request id is (\\d+)")))
            << said << sent.errors;
        return id.empty() ? "" : id[1].str();
    }

    // The job's state once it is done (7 done, 8 failed), or "" when it was
    // not done in time.
    std::string endOfJob(const std::string& id) {
        const fs::path done = spool / "doneq" / ("q" + id);
        const auto deadline = std::chrono::steady_clock::now() + callLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            std::smatch state;
            const std::string text = readText(done);
            if (std::regex_search(text, state, std::regex("(^|\n)state:(\\d+)\n")))
                return state[2].str();
            std::this_thread::sleep_for(500ms);
        }
        return "";
    }
};

TEST_F(RefusingFaxLine, AListedCallerIsRefusedAndAnUnlistedOneGetsIn) {
    writeText(station / "SENDERS.LST", "JUNK\r\n5550001\r\nEOF\r\n");
    const std::string job = submit("OUTSIDER");
    EXPECT_EQ(endOfJob(job), "8") << readText(spool / "doneq" / ("q" + job));
    const std::string log = readText(dir / "hook.log");
    EXPECT_TRUE(std::regex_search(
        log,
        std::regex("(^|\n)\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d tolvane-hylafax-dynconfig: "
                   "call from \"5550001\" refused on /dev/" +
                   facts["MODEM_B"] + ": the number is in the sender list\n")))
        << log;
    EXPECT_EQ(log.find("TOLVANE ended with"), std::string::npos) << log;
    EXPECT_TRUE(filesIn(spool / "recvq", ".tif").empty());
    EXPECT_TRUE(filesIn(station / "FAX", ".TIF").empty());
    EXPECT_FALSE(fs::exists(station / "NEWFAX.DAT"));
    EXPECT_FALSE(fs::exists(station / "TOLVANE.LOG"));
    EXPECT_NE(readText(spool / "log" / "xferfaxlog").find("ANSWER: CALL REJECTED"),
              std::string::npos);

    // No longer listed: the call gets in, and its TSI is screened out.
    writeText(station / "SENDERS.LST", "JUNK\r\nEOF\r\n");
    EXPECT_EQ(receiveFrom("JUNK"), 2) << readText(dir / "hook.log");
    EXPECT_EQ(filesIn(station / "FAX", ".TIF").size(), 1u);
    EXPECT_NE(activityLog().find(" from JUNK was not forwarded\r\n"), std::string::npos)
        << activityLog();
    EXPECT_EQ(count(readText(dir / "hook.log"), " refused on "), 1u) << readText(dir / "hook.log");
    EXPECT_TRUE(receivedAtA().empty());
}

// With client programs that answer as a server would: a fax that went is
// not sent a second time within a day. The bridge knows it from its LOG,
// else from a job on the server tagged with the fax's key (done: answered
// as sent; still on its way: followed to its end); AGAIN=yes sends it all
// the same.
TEST(SendBridge, AFaxThatWentIsNotSentAgain) {
    const tolvane::test::TempFolder temp("tolvane-bridge.");
    const fs::path& folder = temp.path();
    writeText(folder / "FAX0001.TIF", "a fax");
    // sendfax notes each call; faxstat gives the tagged jobs in `tagged`
    // when asked for tags, and jobs 7 and 9 done otherwise.
    writeText(folder / "sendfax",
              "#!/bin/sh\necho \"$*\" >>'" + (folder / "calls").string() +
                  "'\necho 'request id is 7 (group id 7) for host x (1 file)'\n");
    writeText(folder / "faxstat", "#!/bin/sh\nif grep -q '%J' \"$HOME/.hylarc\"; then cat '" +
                                      (folder / "tagged").string() +
                                      "' 2>/dev/null; else printf '7|D|\\n9|D|\\n'; fi\n");
    for (const char* name : {"sendfax", "faxstat"})
        fs::permissions(folder / name, fs::perms::owner_all);
    const auto settings = [&](const std::string& more) {
        writeText(folder / "bridge.conf",
                  "SERVER=127.0.0.1:1\nSENDFAX=" + (folder / "sendfax").string() +
                      "\nFAXSTAT=" + (folder / "faxstat").string() +
                      "\nLOG=" + (folder / "bridge.log").string() + "\n" + more);
    };
    const auto send = [&] {
        return runFor(buildDir + "/bgfax-hylafax", {"/SEND", "FAX0001.TIF", "5551234"}, 30s,
                      {"DOSDRIVES=C=" + folder.string(),
                       "BGFAX_HYLAFAX=" + (folder / "bridge.conf").string()},
                      folder.string());
    };
    const auto calls = [&] { return count(readText(folder / "calls"), "\n"); };
    settings("");

    RedirectedResult r = send();
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
    ASSERT_EQ(calls(), 1u);
    std::smatch tag;
    const std::string call = readText(folder / "calls");
    ASSERT_TRUE(std::regex_search(call, tag, std::regex("-i (TOLVANE-[0-9a-f]{16}-[0-9]{14}) ")))
        << call;
    const std::string log = readText(folder / "bridge.log");
    EXPECT_NE(log.find(" FAX0001.TIF to 5551234: job 7 tagged " + tag[1].str() + "\n"),
              std::string::npos)
        << log;
    std::smatch sentAt;
    ASSERT_TRUE(std::regex_search(
        log, sentAt, std::regex("([0-9:]{8}) [^\n]* FAX0001.TIF to 5551234: sent \\(job 7\\)\n")))
        << log;
    const std::string already =
        "BGFAX: FAX0001.TIF to 5551234: already sent as job 7 at " + sentAt[1].str();

    // From the LOG: nothing is submitted.
    r = send();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, already + "\r\n");
    EXPECT_EQ(r.errors, already + "\n");
    EXPECT_EQ(calls(), 1u);
    EXPECT_NE(readText(folder / "bridge.log").find(" bgfax-hylafax: " + already.substr(7) + "\n"),
              std::string::npos);

    // The LOG lost its lines; the server remembers the job by its tag.
    struct Case {
        const char* name;
        std::string tagged; // faxstat's listing of tags
        std::string more;   // settings
        int exitCode;
        std::string screen; // its first line, without "BGFAX: "
        std::size_t submitted;
    };
    const std::string queued = "FAX0001.TIF to 5551234: queued as job 7 on 127.0.0.1:1";
    const std::string otherTag = "TOLVANE-0123456789abcdef-" + tag[1].str().substr(25);
    const Case cases[] = {
        {"done", "JID|State|JobTag\n7|D|" + tag[1].str() + "\n", "", 0,
         "FAX0001.TIF to 5551234: already sent as job 7 at " + tag[1].str().substr(33, 2) + ":" +
             tag[1].str().substr(35, 2) + ":" + tag[1].str().substr(37, 2),
         0},
        {"on its way", "9|R|" + tag[1].str() + "\n", "", 0,
         "FAX0001.TIF to 5551234: queued as job 9 on 127.0.0.1:1", 0},
        {"failed", "7|F|" + tag[1].str() + "\n", "", 0, queued, 1},
        {"another fax", "7|D|" + otherTag + "\n", "", 0, queued, 1},
        {"sent again", "7|D|" + tag[1].str() + "\n", "AGAIN=yes\n", 0, queued, 1},
        {"a bad setting", "", "AGAIN=maybe\n", 7, "AGAIN must be yes or no, not maybe", 0},
    };
    for (const Case& c : cases) {
        writeText(folder / "bridge.log", "");
        writeText(folder / "tagged", c.tagged);
        settings(c.more);
        const std::size_t before = calls();
        r = send();
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.output << r.errors;
        EXPECT_EQ(r.output.substr(0, r.output.find("\r\n")), "BGFAX: " + c.screen) << c.name;
        EXPECT_EQ(calls() - before, c.submitted) << c.name;
    }
}

} // namespace
