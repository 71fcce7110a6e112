// The send bridge's LOG: its lines as the bridge writes them and as
// tolvane-queue reads them back, and the settings and LOG found as the
// bridge finds them.
#include "hylafax/bridge_log.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace tolvane::hylafax;
using Says = LoggedSending::Says;

const tolvane::host::DateTime evening{2026, 12, 22, 18, 59, 58, 0};
const Place station{"C:\\BGFAX\\FAX", "/srv/fax/station/FAX"};

struct LineCase {
    std::string said; // after "FAX0003.REC to 5551234: "
    Says says;
    std::string reason;
    std::string job;
};

const LineCase lineCases[] = {
    {queuedText("12", "fax.example.org"), Says::queued, "", "12"},
    {sentText("12"), Says::sent, "", "12"},
    {failedText(3, jobText("12", "No carrier detected")), Says::failed, "No carrier detected",
     "12"},
    {failedText(3, jobText("12", "not finished after 660 seconds, removed; Busy signal detected")),
     Says::failed, "not finished after 660 seconds, removed; Busy signal detected", "12"},
    {failedText(8, "sendfax had no answer from the local server within 120 seconds: whether the "
                   "job was queued is unknown"),
     Says::failed,
     "sendfax had no answer from the local server within 120 seconds: whether the job was queued "
     "is unknown",
     ""},
    {failedText(8, "job 12 not finished after 660 seconds and not removed; it may still go out"),
     Says::failed, "job 12 not finished after 660 seconds and not removed; it may still go out",
     ""},
    {"not accepted: could not reach the server", Says::failed,
     "not accepted: could not reach the server", ""},
    {"cannot start sendfax: No such file or directory", Says::failed,
     "cannot start sendfax: No such file or directory", ""},
    {"file not found", Says::failed, "file not found", ""},
};

TEST(BridgeLog, EachLineOfASendingIsReadBackAsWritten) {
    for (const LineCase& c : lineCases) {
        const std::string text = sendingText("FAX0003.REC", "5551234") + ": " + c.said;
        const std::string line = logLine(evening, station, text);
        ASSERT_EQ(line,
                  "12-22-2026 18:59:58 C:\\BGFAX\\FAX (/srv/fax/station/FAX) bgfax-hylafax: " +
                      text + "\n");
        const std::optional<LoggedSending> read = parseLogLine(line.substr(0, line.size() - 1));
        ASSERT_TRUE(read) << line;
        EXPECT_EQ(read->date, "12-22-2026");
        EXPECT_EQ(read->time, "18:59:58");
        EXPECT_EQ(read->place.folder, station.folder);
        EXPECT_EQ(read->place.hostFolder, station.hostFolder);
        EXPECT_EQ(read->file, "FAX0003.REC");
        EXPECT_EQ(read->says, c.says) << line;
        EXPECT_EQ(read->reason, c.reason) << line;
        EXPECT_EQ(read->job, c.job) << line;
    }
}

TEST(BridgeLog, APlaceWithoutAHostAndALineOfEarlierBridgesAreReadToo) {
    const std::string line = logLine(evening, {"C:\\FAX", ""}, "FAX1.REC to 1 2 3: file not found");
    EXPECT_EQ(line,
              "12-22-2026 18:59:58 C:\\FAX bgfax-hylafax: FAX1.REC to 1 2 3: file not found\n");
    std::optional<LoggedSending> read = parseLogLine(line.substr(0, line.size() - 1));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->place.folder, "C:\\FAX");
    EXPECT_EQ(read->place.hostFolder, "");
    EXPECT_EQ(read->file, "FAX1.REC");
    EXPECT_EQ(read->reason, "file not found");

    // Before the place was logged: nothing between the time and the program.
    read = parseLogLine("12-22-2026 18:59:58 bgfax-hylafax: FAX0003.REC to 5551234: failed with 3 "
                        "(job 7: No carrier detected)\r");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->place.folder, "");
    EXPECT_EQ(read->place.hostFolder, "");
    EXPECT_EQ(read->file, "FAX0003.REC");
    EXPECT_EQ(read->reason, "No carrier detected");
    EXPECT_EQ(read->job, "7");
}

TEST(BridgeLog, LinesOfNoSendingAreNotRead) {
    for (const char* line : {
             "",
             "12-22-2026 18:59:58 bgfax-hylafax: usage: BGFAX /SEND FILE NUMBER",
             "12-22-2026 18:59:58 bgfax-hylafax: FAX0003.REC to 5551234",
             "12-22-2026 18:59:58 bgfax-hylafax: FAX0003.REC",
             "12-22-2026 18:59 bgfax-hylafax: FAX0003.REC to 5551234: file not found",
             "12-22-2026 18:59:58 faxq: FAX0003.REC to 5551234: file not found",
             "12-22-2026 18:59:58",
             "some other program's line",
         })
        EXPECT_FALSE(parseLogLine(line)) << line;
}

void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(BridgeLog, TheSettingsAndTheLogAreFoundAsTheBridgeFindsThem) {
    const tolvane::test::TempFolder folder;
    const std::string conf = (folder / "bgfax-hylafax.conf").string();
    const std::string log = (folder / "bridge.log").string();
    const std::string missing = (folder / "missing").string();
    write(conf, "SERVER=fax.example.org\nLOG=" + log + "\n");
    write(log, "a line\n");
    write(folder / "nolog.conf", "SERVER=fax.example.org\n");
    write(folder / "broken.conf", "SERVER fax.example.org\n");

    struct Case {
        std::optional<std::string> named;
        std::string fallback;
        std::string path;
        std::optional<std::string> text;
        std::string note;
    };
    const Case cases[] = {
        {conf, missing, log, "a line\n", ""},
        {std::nullopt, conf, log, "a line\n", ""},
        {"", conf, log, "a line\n", ""}, // empty counts as not set
        // A station without a bridge of its own: nothing, and no note.
        {std::nullopt, missing, "", std::nullopt, ""},
        // Settings without a LOG: no reasons, and a note that says why.
        {(folder / "nolog.conf").string(), missing, "", std::nullopt,
         "the send bridge's settings " + (folder / "nolog.conf").string() + " set no LOG"},
        {std::nullopt, (folder / "nolog.conf").string(), "", std::nullopt,
         "the send bridge's settings " + (folder / "nolog.conf").string() + " set no LOG"},
        {missing, conf, "", std::nullopt,
         "the send bridge's settings (BGFAX_HYLAFAX=" + missing + ") cannot be read (cannot read " +
             missing + ": No such file or directory)"},
        {(folder / "broken.conf").string(), conf, "", std::nullopt,
         "the send bridge's settings (BGFAX_HYLAFAX=" + (folder / "broken.conf").string() +
             ") cannot be read (" + (folder / "broken.conf").string() +
             ": line 1 is not NAME=VALUE: SERVER fax.example.org)"},
    };
    for (const Case& c : cases) {
        const SendLog found = readSendLog(c.named, c.fallback);
        EXPECT_EQ(found.path, c.path) << c.named.value_or("(not set)") << " " << c.fallback;
        EXPECT_EQ(found.text, c.text) << c.named.value_or("(not set)") << " " << c.fallback;
        EXPECT_EQ(found.note, c.note) << c.named.value_or("(not set)") << " " << c.fallback;
    }

    fs::remove(log);
    SendLog found = readSendLog(conf, missing);
    EXPECT_EQ(found.path, log);
    EXPECT_FALSE(found.text);
    EXPECT_EQ(found.note,
              "the send bridge's log " + log + " cannot be read (No such file or directory)");
    if (geteuid() != 0) { // root reads it all the same
        write(log, "a line\n");
        chmod(log.c_str(), 0);
        found = readSendLog(conf, missing);
        EXPECT_FALSE(found.text);
        EXPECT_EQ(found.note,
                  "the send bridge's log " + log + " cannot be read (Permission denied)");
    }
}

} // namespace
