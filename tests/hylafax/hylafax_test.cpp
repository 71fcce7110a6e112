// The HylaFAX programs without a fax line: what the send bridge reads from
// sendfax, q-files and faxstat, the settings files, the sender's identifier
// as the record gets it, and the receive hook run by hand on a TIFF in a
// spool folder of the test's own (TOLVANE played by a small script).
#include "host/host_process.h"
#include "host/memory_machine.h"
#include "hylafax/caller.h"
#include "hylafax/job.h"
#include "hylafax/receive.h"
#include "hylafax/settings.h"
#include "hylafax/tiff_facts.h"
#include "support/program_run.h"
#include "support/station_config.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tolvane::hylafax;

// The build must define TOLVANE_BUILD_DIR as a string literal. The tests that run the hook as a
// program start tolvane-hylafax-rcvd from this folder, so it has to be built before they run.
const std::string buildDir = TOLVANE_BUILD_DIR;

// The hook's station: drive C is its start-up folder; nothing held.
std::string hookStationConfig(const std::string& holdMode) {
    using Value = tolvane::input::ConfigValue;
    // The hold mode is the one value the callers vary: the verdict tests pass N, Y and a small y,
    // and the rest stays the same so that a difference in the result comes from the hold mode
    // alone.
    return tolvane::test::StationConfig::atDriveRoot()
        .set(Value::unused1, "x")
        .set(Value::unused2, "x")
        .set(Value::unused7, "x")
        .set(Value::holdTime, "99:99:99")
        .set(Value::holdMode, holdMode)
        .text();
}

TEST(SendJob, RequestIdFromSendfax) {
    EXPECT_EQ(requestIdOf("request id is 14 (group id 14) for host 127.0.0.1 (1 file)\n"), "14");
    EXPECT_EQ(requestIdOf("sendfax: Can not reach server at host \"x\", port 4559.\n"),
              std::nullopt);
    // The opening words are there but no id follows them. The answer has to be no id, not an empty
    // one that a caller could go on to look up as a job.
    EXPECT_EQ(requestIdOf("request id is  (group id)"), std::nullopt);
}

TEST(SendJob, EndOfAQueueFile) {
    // A job counts as ended by its state line alone. State 6 is still under way whatever the
    // status says, and the next text has no state line at all, so its empty status proves nothing.
    EXPECT_EQ(jobEndOfQueueFile("tts:1\nstate:6\nstatus:Dialing\n"), std::nullopt);
    EXPECT_EQ(jobEndOfQueueFile("tts:1\nstatus:\n"), std::nullopt);
    const auto done = jobEndOfQueueFile("state:7\nnpages:2\nstatus:\n");
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->done);
    // State 8 is an end too, but a failed one. The status then has to come through whole,
    // semicolon included, because outcomeOf chooses the exit code from that text.
    const auto failed =
        jobEndOfQueueFile("state:8\nstatus:No carrier detected; too many attempts to dial\n");
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->done);
    EXPECT_EQ(failed->status, "No carrier detected; too many attempts to dial");
}

TEST(SendJob, EndInAListing) {
    // The scheduler line, the blank line and the column heads come before the jobs, so the reader
    // has to get past lines that are no job.
    const std::string listing = "HylaFAX scheduler on vm: Running\n\nJID|Stat|Status\n"
                                "12|D|\n"
                                "3|F|Busy signal detected; too many attempts to dial\n"
                                "4|R|Sending page 1\n";
    EXPECT_TRUE(jobEndOfListing(listing, "12")->done);
    EXPECT_EQ(jobEndOfListing(listing, "3")->status,
              "Busy signal detected; too many attempts to dial");
    EXPECT_EQ(jobEndOfListing(listing, "4"), std::nullopt);
    // Job 1 is not in the list, but 12 begins with the same digit. The id must match the whole
    // first field, or the end of job 12 would be taken for that of job 1.
    EXPECT_EQ(jobEndOfListing(listing, "1"), std::nullopt);
}

TEST(SendJob, ExitCodeOfAFinishedJob) {
    // A failed job carries only words, so the words choose the outcome. Several texts share one: a
    // modem that could not be trained counts as noCarrier, and a missing dial tone as lineTimeout,
    // as an expired kill time does.
    const std::pair<const char*, Outcome> cases[] = {
        {"No answer from remote; too many attempts to dial", noAnswer},
        {"Busy signal detected; too many attempts to dial", busy},
        {"No carrier detected; too many attempts to dial", noCarrier},
        {"Failure to train remote modem at 2400 bps or minimum speed", noCarrier},
        {"Kill time expired", lineTimeout},
        {"No local dialtone; too many attempts to dial", lineTimeout},
        {"Document preparation failed: conversion error", refused},
        {"REJECT: Too many pages in submission: 99, max 50", refused},
    };
    // A job that is done needs no status text: the flag alone makes it sent.
    EXPECT_EQ(outcomeOf(JobEnd{true, ""}), sent);
    for (const auto& [status, outcome] : cases)
        EXPECT_EQ(outcomeOf(JobEnd{false, status}), outcome) << status;
}

TEST(Settings, NameValueLines) {
    std::string error;
    // One text holds the allowed forms together: a comment, blanks around the name and the value,
    // a CR before the LF, an empty line, and a name given twice, where the later line wins. Tests
    // further down rely on that last rule when they append to hook.conf.
    const auto settings = parseSettings("# a station\n STATION = /srv/fax \r\n\nPATH=/a:/b\n"
                                        "PATH=/c\nEMPTY=\n",
                                        error);
    ASSERT_TRUE(settings) << error;
    EXPECT_EQ(settings->value("STATION"), "/srv/fax");
    EXPECT_EQ(settings->value("PATH"), "/c");
    // A name with nothing after the equals sign counts as not set for valueOr, so the fallback is
    // used.
    EXPECT_EQ(settings->valueOr("EMPTY", "x"), "x");
    EXPECT_EQ(settings->value("NONE"), std::nullopt);
    // One line without an equals sign fails the whole parse, and the error gives the number of the
    // line so that the user can find it.
    EXPECT_FALSE(parseSettings("STATION /srv/fax\n", error));
    EXPECT_NE(error.find("line 1"), std::string::npos);
}

TEST(SenderIdentifier, SafeForTheRecord) {
    EXPECT_EQ(safeIdentifier("JUNK"), "JUNK");
    // Only the first line of the description counts, and the blanks at both its ends go while
    // those inside stay.
    EXPECT_EQ(safeIdentifier("  +1 555 0100  \nsecond line"), "+1 555 0100");
    // The comma, the quote, the control bytes and the byte above ASCII are dropped one by one. The
    // escape sequence loses only its first byte, so its printable rest "[2J" stays in the
    // identifier.
    EXPECT_EQ(safeIdentifier("A,B\"C\x1B[2J\x07\x7F\xE9"), "ABC[2J");
    EXPECT_EQ(safeIdentifier(""), "");
}

// Text that does not parse gives empty Settings and the error is dropped, so the callers must pass
// well-formed lines. A slip in a case's text would otherwise run as the default settings.
Settings settingsOf(const std::string& text) {
    std::string error;
    return parseSettings(text, error).value_or(Settings{});
}

TEST(CallerNumber, TheNamedCallIdValueWhenTheRecordCanCarryIt) {
    struct Case {
        const char* settings;
        std::vector<std::string> callId;
        std::optional<std::string> number;
        std::string why; // a part of the reason when there is no number
    };
    // The field number counts from 1, and a missing or empty setting means 1. The length limit is
    // tried at both sides: 12 digits pass and 13 do not. A number is refused rather than mended,
    // even for one leading blank, and the reason quotes it with a question mark for a line break
    // and cut to 40 characters, as the 60 nines show.
    const Case cases[] = {
        {"", {"5550100", "JUNK CO"}, "5550100", ""},
        {"CALLER_NUMBER_FIELD=2\n", {"JUNK CO", "+1 555 0100"}, "+1 555 0100", ""},
        {"CALLER_NUMBER_FIELD=\n", {"5550100"}, "5550100", ""},
        {"", {"123456789012"}, "123456789012", ""},
        {"", {}, std::nullopt, "the call has no CallID value 1"},
        {"CALLER_NUMBER_FIELD=3\n", {"1", "2"}, std::nullopt, "no CallID value 3"},
        {"", {"", "JUNK"}, std::nullopt, "CallID value 1 is empty"},
        {"CALLER_NUMBER_FIELD=0\n", {"1"}, std::nullopt, "CALLER_NUMBER_FIELD=\"0\" names no"},
        {"CALLER_NUMBER_FIELD=first\n", {"1"}, std::nullopt, "names no CallID value"},
        {"", {"1234567890123"}, std::nullopt, "longer than the 12 characters"},
        {"", {"555,0100"}, std::nullopt, "\"555,0100\" is not used: it holds a byte"},
        {"", {"555\"0100"}, std::nullopt, "holds a byte no fax record can carry"},
        {"", {"555\nRejectCall"}, std::nullopt, "\"555?RejectCall\" is not used"},
        {"", {"555\xE9"}, std::nullopt, "holds a byte"},
        {"", {" 5550100"}, std::nullopt, "blank at an end"},
        {"", {std::string(60, '9')}, std::nullopt, "\"" + std::string(40, '9') + "\"..."},
    };
    for (const Case& c : cases) {
        const CallerNumber got = callerNumber(settingsOf(c.settings), c.callId);
        const std::string label =
            std::string(c.settings) + " / " + (c.callId.empty() ? std::string("()") : c.callId[0]);
        EXPECT_EQ(got.number, c.number) << label;
        if (c.number) {
            EXPECT_EQ(got.whyNot, "") << label;
        } else {
            EXPECT_NE(got.whyNot.find(c.why), std::string::npos) << label << ": " << got.whyNot;
            // The reason ends up in the hook's LOG, where a line break taken from the caller's own
            // data would start a line that looks like the hook's.
            EXPECT_EQ(got.whyNot.find('\n'), std::string::npos) << label;
        }
    }
    // Screening by the caller's number is on unless the setting turns it off, so the empty
    // settings give true here.
    EXPECT_TRUE(screensCallerNumber(settingsOf("")));
    EXPECT_TRUE(screensCallerNumber(settingsOf("SCREEN_CALLER_NUMBER=yes\n")));
    EXPECT_FALSE(screensCallerNumber(settingsOf("SCREEN_CALLER_NUMBER=no\n")));
}

// A one-page TIFF with an ImageDescription, as faxgetty leaves it.
void writeFax(const fs::path& path, const char* description) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    // ASSERT_NE leaves only this function. The test that called it goes on without the fax, and
    // its later expectations fail as well.
    ASSERT_NE(tiff, nullptr);
    // TIFFSetField takes a variable argument list and cannot convert what it is given, so each
    // value must already have the type its tag expects: unsigned for the sizes, a double for the
    // resolution.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 1728u);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 4u);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 196.0);
    // The hook finds the sender's identifier in this tag, which makes it the way for a test to
    // choose the TSI.
    TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, description);
    // One row is 1728 pixels of one bit each, so 1728 / 8 = 216 bytes. With min-is-white a zero
    // bit is white, and the page comes out blank.
    std::string row(216, '\0');
    for (std::uint32_t y = 0; y < 4; ++y)
        TIFFWriteScanline(tiff, row.data(), y, 0);
    // Closing writes the directory with the tags set above. Until then the file is no complete
    // TIFF that the hook could read.
    TIFFClose(tiff);
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives a text that no test expects, so a comparison fails and shows the reason
    // in its message. An empty file gives an empty string and can be told apart from it.
    if (!in) return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the built hook as a program of its own against a folder with a spool, a station and a
// hook.conf. A test first shapes the scripts and the settings, then writes a fax into recvq, calls
// hook() and reads what the scripts and the LOG kept. The fixture is made anew for each test, but
// cases that loop inside one test share the folder and have to clear what they compare.
class ReceiveHook : public ::testing::Test {
  protected:
    ReceiveHook() {
        fs::create_directories(root / "spool" / "recvq");
        fs::create_directories(root / "station" / "FAX");
        std::ofstream(root / "station" / tolvane::input::configFileName, std::ios::binary)
            << hookStationConfig("N");
        // TOLVANE stand-in: keeps what it found and takes the record.
        std::ofstream(root / "fake-tolvane")
            << "#!/bin/sh\ncat NEWFAX.DAT >>SEEN\necho \"$DOSDRIVES "
               "$EXTRA\" >>SEEN\nrm NEWFAX.DAT\nexit 2\n";
        // The hook starts the script as a program, and a file made by ofstream has no execute
        // right.
        fs::permissions(root / "fake-tolvane", fs::perms::owner_all);
        // EXTRA is no setting of the hook: it is here to show that such a line reaches TOLVANE's
        // environment, where the script echoes it. FAXRCVD is left out, so a test that wants the
        // faxrcvd script named has to call settings().
        std::ofstream(root / "hook.conf")
            << "STATION=" << (root / "station").string()
            << "\nDOSDRIVES=C=" << (root / "station").string()
            << "\nTOLVANE=" << (root / "fake-tolvane").string()
            << "\nEXTRA=passed on\nLOG=" << (root / "hook.log").string() << "\n";
    }
    // TOLVANE played by a script that takes the record, writes `errors` on
    // standard error and ends with `status`; the station's hold mode; and
    // faxrcvd played by a script that notes what it was told.
    void station(int status, const char* holdMode, const std::string& errors = "") {
        // The text goes between single quotes in the shell script, so it must not hold one itself.
        // The %s format keeps its backslashes as they are, which the DOS paths need. The script
        // already exists and keeps its execute right when it is written again.
        std::ofstream(root / "fake-tolvane", std::ios::trunc)
            << "#!/bin/sh\nrm NEWFAX.DAT\nprintf '%s' '" << errors << "' >&2\nexit " << status
            << "\n";
        std::ofstream(root / "station" / tolvane::input::configFileName,
                      std::ios::binary | std::ios::trunc)
            << hookStationConfig(holdMode);
        // Each run adds a line to "told", so a second call of faxrcvd for one fax would show up.
        // For the same reason a test with several cases has to remove the file between them.
        std::ofstream(root / "fake-faxrcvd", std::ios::trunc)
            << "#!/bin/sh\necho \"$TOLVANE_RESULT|$TOLVANE_FAX|$TOLVANE_SENDER|$1\" >>" +
                   (root / "told").string() + "\n";
        fs::permissions(root / "fake-faxrcvd", fs::perms::owner_all);
    }
    // Adds to the end of hook.conf, where a later line wins over an earlier one of the same name.
    // It may come before or after station(), since nothing reads either file until the hook runs.
    void settings(const std::string& more) {
        std::ofstream(root / "hook.conf", std::ios::app)
            << "FAXRCVD=" << (root / "fake-faxrcvd").string() << "\n"
            << more;
    }

    // An empty error stands for a fax received well, and the CallID values follow it as separate
    // arguments, any number of them. The call waits for the hook to end, so a test that needs two
    // hooks at once has to start them itself.
    tolvane::test::RedirectedResult hook(const std::string& qfile, const std::string& error = "",
                                         const std::vector<std::string>& callId = {"5550000",
                                                                                   "Sender"}) {
        tolvane::test::Launch launch;
        launch.program = buildDir + "/tolvane-hylafax-rcvd";
        launch.arguments = {"-c", (root / "hook.conf").string(), qfile, "ttyIAX1", "000000007",
                            error};
        launch.arguments.insert(launch.arguments.end(), callId.begin(), callId.end());
        // The q-file name is relative to the spool folder, as in "recvq/fax000000007.tif", so the
        // hook has to start there to find the fax.
        launch.directory = (root / "spool").string();
        // Sets a mask that lets group and others read new files, in the child only. The test of
        // the copies' rights then shows what the hook does itself, not what a strict mask did for
        // it.
        launch.inChild = [] { ::umask(022); };
        return tolvane::test::runRedirected(launch, 30s);
    }

    tolvane::test::TempFolder folder{"tolvane-hook."};
    // Built from folder, so it must stay declared after it: members are initialised in the order
    // of their declaration, and the constructor's body already uses root.
    const fs::path root = folder.path();
};

TEST_F(ReceiveHook, HandsTheFaxToTheStation) {
    // The description has a blank, a comma, quotes, an escape byte and a second line. What is left
    // for the record is JUNKFAX.
    writeFax(root / "spool" / "recvq" / "fax000000007.tif", " JUNK,\"FAX\"\x1B \nmore");
    const std::string tiff = readText(root / "spool" / "recvq" / "fax000000007.tif");
    // Fax 000000007 would become FAX0008, one more than its number. A file of that number takes
    // the name whatever its extension, so this fax moves on to FAX0009.
    std::ofstream(root / "station" / "FAX" / "FAX0008.BAD") << "an older fax of that number";

    const auto r = hook("recvq/fax000000007.tif");
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    // The number is taken: the next one is free.
    EXPECT_EQ(readText(root / "station" / "FAX" / "FAX0009.TIF"), tiff);
    const std::string seen = readText(root / "station" / "SEEN");
    EXPECT_TRUE(seen.starts_with("BGFAX,1,RX ")) << seen;
    // The sender field is 12 wide, so JUNKFAX is followed by five blanks and then CR LF. The
    // script's echo comes straight after it and shows the drive map and the extra setting from
    // hook.conf.
    EXPECT_NE(seen.find(" PORT 1   FAX0009.TIF  JUNKFAX     \r\nC=" + (root / "station").string() +
                        " passed on\n"),
              std::string::npos)
        << seen;
    // The exact size shows that nothing else was written: 8 + 57 = 65 characters of record, 2 for
    // CR LF, then the script's own line.
    EXPECT_EQ(seen.size(),
              8 + 57 + 2 + ("C=" + (root / "station").string() + " passed on\n").size());
    EXPECT_NE(
        readText(root / "hook.log").find("from \"JUNKFAX\" as FAX0009.TIF: TOLVANE ended with 2"),
        std::string::npos)
        << readText(root / "hook.log");
    // The copy is written under a .TMP name and then renamed, so a .TMP left here would mean a
    // step that was not finished.
    for (const auto& entry : fs::directory_iterator(root / "station" / "FAX"))
        EXPECT_NE(entry.path().extension(), ".TMP");
}

TEST_F(ReceiveHook, FailedReceiveIsLeftAlone) {
    writeFax(root / "spool" / "recvq" / "fax000000003.tif", "JUNK");
    // Any text in the error argument marks a receive that failed. The hook then logs it and ends
    // with 0, since nothing went wrong in the hook itself.
    const auto r = hook("recvq/fax000000003.tif", "RSPREC error/got DCN");
    EXPECT_EQ(r.exitCode, 0);
    // The script writes SEEN whenever it runs, so a missing SEEN shows that TOLVANE was not
    // started, and a missing NEWFAX.DAT that no record was left for a later run.
    EXPECT_FALSE(fs::exists(root / "station" / "SEEN"));
    EXPECT_FALSE(fs::exists(root / "station" / "NEWFAX.DAT"));
    EXPECT_NE(readText(root / "hook.log").find("the receive failed: RSPREC error/got DCN"),
              std::string::npos);
}

// faxgetty does not wait for its hooks: two at once take turns, so neither
// record is written over the other before TOLVANE has taken it.
TEST_F(ReceiveHook, HooksAtOnceTakeTurns) {
    // The pause lies between reading the record and removing it. It keeps the first record in
    // place long enough for the second hook to run into it if the two did not take turns.
    std::ofstream(root / "fake-tolvane", std::ios::trunc)
        << "#!/bin/sh\ncat NEWFAX.DAT >>SEEN\nsleep 0.3\nrm NEWFAX.DAT\nexit 3\n";
    std::vector<std::unique_ptr<tolvane::test::RedirectedRun>> runs;
    for (const char* qfile : {"recvq/fax000000021.tif", "recvq/fax000000031.tif"}) {
        // Skipping the six characters of "recvq/" makes the file name the sender. The record cuts
        // it to 12 characters, so "fax000000021.tif" is looked for as "fax000000021" below.
        writeFax(root / "spool" / qfile, qfile + 6);
        tolvane::test::Launch launch;
        launch.program = buildDir + "/tolvane-hylafax-rcvd";
        launch.arguments = {"-c", (root / "hook.conf").string(), qfile, "ttyIAX1", "1", ""};
        launch.directory = (root / "spool").string();
        // The runs are kept and waited for only after both exist. Waiting inside this loop would
        // run the hooks one after the other and test nothing.
        runs.push_back(std::make_unique<tolvane::test::RedirectedRun>(launch));
    }
    for (auto& run : runs)
        EXPECT_EQ(run->wait(30s).value_or(-1), 0) << run->errors();
    const std::string seen = readText(root / "station" / "SEEN");
    EXPECT_NE(seen.find("FAX0022.TIF  fax000000021"), std::string::npos) << seen;
    EXPECT_NE(seen.find("FAX0032.TIF  fax000000031"), std::string::npos) << seen;
    // Two whole records of 67 bytes, 65 characters and CR LF each: neither was lost, cut short or
    // taken twice.
    EXPECT_EQ(seen.size(), 2u * 67) << seen;
}

TEST_F(ReceiveHook, AWaitingRecordGoesFirst) {
    // Stands for a record that an earlier run left untaken. The script adds to SEEN, so the order
    // there is the order of taking. A hook that wrote its own record over this one would leave
    // SEEN without it.
    std::ofstream(root / "station" / "NEWFAX.DAT") << "an earlier record\r\n";
    writeFax(root / "spool" / "recvq" / "fax000000004.tif", "LATER");
    EXPECT_EQ(hook("recvq/fax000000004.tif").exitCode, 0);
    const std::string seen = readText(root / "station" / "SEEN");
    EXPECT_TRUE(seen.starts_with("an earlier record\r\n")) << seen;
    EXPECT_NE(seen.find("FAX0005.TIF  LATER"), std::string::npos) << seen;
}

// The copy of the fax and its record are open to no more users than
// HylaFAX's recvq file (0600 on a HylaFAX station).
TEST_F(ReceiveHook, TheCopiesKeepTheRightsOfTheFax) {
    // The rights are noted before the record is removed, because after the run there is no
    // NEWFAX.DAT left to look at.
    std::ofstream(root / "fake-tolvane", std::ios::trunc)
        << "#!/bin/sh\nstat -c %a NEWFAX.DAT >>SEEN\nrm NEWFAX.DAT\nexit 0\n";
    for (const auto& [qfile, rights, copy] :
         {std::tuple{"recvq/fax000000011.tif", 0600, "FAX0012.TIF"},
          std::tuple{"recvq/fax000000021.tif", 0640, "FAX0022.TIF"}}) {
        SCOPED_TRACE(qfile);
        writeFax(root / "spool" / qfile, "JUNK");
        // Set after the file is written, since its first rights depend on the mask of the test
        // process. The case with 0640 shows that the rights follow the fax and are not simply
        // fixed at 0600.
        fs::permissions(root / "spool" / qfile, static_cast<fs::perms>(rights));
        // The script adds to SEEN, so the line of the case before would make this comparison fail.
        fs::remove(root / "station" / "SEEN");
        const auto r = hook(qfile);
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        const auto kept =
            static_cast<int>(fs::status(root / "station" / "FAX" / copy).permissions());
        EXPECT_EQ(kept, rights) << std::oct << kept;
        char text[8];
        // Puts the expected rights in the form stat prints them, octal digits and a line end, so
        // 0640 becomes "640".
        std::snprintf(text, sizeof text, "%o\n", rights);
        EXPECT_EQ(readText(root / "station" / "SEEN"), text) << "the record's rights";
    }
}

// What faxrcvd is told, by TOLVANE's exit code and the station's hold mode.
TEST_F(ReceiveHook, FaxrcvdGetsTheVerdict) {
    // Without this setting faxrcvd is not run for a fax screened out, and the two cases with exit
    // code 2 would find no "told" file.
    settings("FAXRCVD_SCREENED=yes\n");
    // The hold mode matters only for codes 3 and 4: with Y or y both become held, without it they
    // are forwarded and not-forwarded. Code 2 is screened and codes 1, 5 and 130 are failed in
    // either mode. Code 0 is a run broken off, not a success.
    const std::tuple<int, const char*, const char*> cases[] = {
        {2, "N", "screened"},   {2, "Y", "screened"}, {3, "N", "forwarded"},
        {3, "Y", "held"},       {3, "y", "held"},     {4, "N", "not-forwarded"},
        {4, "Y", "held"},       {1, "N", "failed"},   {1, "Y", "failed"},
        {0, "N", "broken-off"}, {5, "N", "failed"},   {130, "Y", "failed"},
    };
    // Each case gets a new number because the copies of earlier cases may still lie in the
    // station, and a taken number would shift the name. The first case receives fax000000100.tif
    // and expects FAX0101.TIF.
    unsigned number = 100;
    for (const auto& [status, holdMode, result] : cases) {
        SCOPED_TRACE(std::to_string(status) + " " + holdMode);
        station(status, holdMode);
        fs::remove(root / "told");
        char qfile[32];
        std::snprintf(qfile, sizeof qfile, "recvq/fax%09u.tif", number);
        writeFax(root / "spool" / qfile, "+1 555 0100");
        char fax[16];
        std::snprintf(fax, sizeof fax, "FAX%04u.TIF", number + 1);
        ++number;
        const auto r = hook(qfile);
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_EQ(readText(root / "told"),
                  std::string(result) + "|" + fax + "|+1 555 0100|" + qfile + "\n");
    }
}

// The caller's number screens the fax out when the sender list holds it and
// not the TSI: the record names it, the LOG says which identity matched,
// and faxrcvd gets it in TOLVANE_CALLER; SCREEN_CALLER_NUMBER=no and a
// number no record can carry leave the TSI alone.
TEST_F(ReceiveHook, TheCallersNumberScreensWhenOnlyItIsListed) {
    settings("FAXRCVD_SCREENED=yes\n");
    // Column 54 is where the 12 characters of the sender begin, so SEEN gets just that field with
    // its line end. It is overwritten each time and needs no clearing between the cases, and the
    // same goes for "told" below.
    std::ofstream(root / "fake-tolvane", std::ios::trunc)
        << "#!/bin/sh\ncut -c54- NEWFAX.DAT >SEEN\nrm NEWFAX.DAT\nexit 2\n";
    std::ofstream(root / "fake-faxrcvd", std::ios::trunc)
        << "#!/bin/sh\necho \"$TOLVANE_SENDER|$TOLVANE_CALLER\" >" + (root / "told").string() +
               "\n";
    fs::permissions(root / "fake-faxrcvd", fs::perms::owner_all);
    // JUNKFAX, 5550000 and Sender are listed, while NICEFAX and 5550001 are not. The cases below
    // pick their identities from these two groups.
    std::ofstream(root / "station" / "SENDERS.LST", std::ios::binary)
        << "JUNKFAX\r\n5550000\r\nSender\r\nEOF\r\n";
    struct Case {
        const char* tsi;
        std::vector<std::string> callId;
        const char* settings;
        const char* record; // the sender field of the record, with its CR LF
        const char* told;   // TOLVANE_SENDER|TOLVANE_CALLER
        const char* said;   // in the LOG
    };
    // The order counts: some of the expected LOG texts name the fax, and its number follows from
    // the place in the table. The first case is FAX0081 and the sixth FAX0086, so a case put in
    // between means changing the names after it. The sixth also shows that faxrcvd gets the
    // caller's number even when it does not screen, while a number that cannot be used is handed
    // on as empty.
    const Case cases[] = {
        {"NICEFAX",
         {"5550000", "Sender"},
         "",
         "5550000     \r\n",
         "5550000|5550000",
         "from \"NICEFAX\" as FAX0081.TIF: TOLVANE ended with 2, screened; the caller number "
         "\"5550000\" is in the sender list and the TSI is not: the record names the caller "
         "number\n"},
        {"JUNKFAX",
         {"5550000"},
         "",
         "JUNKFAX     \r\n",
         "JUNKFAX|5550000",
         "; the TSI is in the sender list\n"},
        {"",
         {"5550000"},
         "",
         "5550000     \r\n",
         "5550000|5550000",
         "from \"\" as FAX0083.TIF: TOLVANE ended with 2, screened; the caller number"},
        {"NICEFAX",
         {"5550001", "Sender"},
         "",
         "NICEFAX     \r\n",
         "NICEFAX|5550001",
         "; neither the TSI nor the caller number \"5550001\" is in the sender list\n"},
        {"NICEFAX",
         {"5550001", "Sender"},
         "CALLER_NUMBER_FIELD=2\n",
         "Sender      \r\n",
         "Sender|Sender",
         "the caller number \"Sender\" is in the sender list"},
        {"NICEFAX",
         {"5550000"},
         "SCREEN_CALLER_NUMBER=no\n",
         "NICEFAX     \r\n",
         "NICEFAX|5550000",
         "from \"NICEFAX\" as FAX0086.TIF: TOLVANE ended with 2, screened\n"},
        {"NICEFAX",
         {"5550000\nX"},
         "SCREEN_CALLER_NUMBER=yes\n",
         "NICEFAX     \r\n",
         "NICEFAX|",
         "fax000000086.tif: screened by the TSI alone, the caller number \"5550000?X\" is not "
         "used: it holds a byte no fax record can carry\n"},
        {"NICEFAX",
         {},
         "",
         "NICEFAX     \r\n",
         "NICEFAX|",
         "screened by the TSI alone, no caller number: the call has no CallID value 1\n"},
    };
    unsigned number = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tsi) + " " + c.settings);
        // Kept so that the case's own setting can be added now and taken out at the end. Otherwise
        // CALLER_NUMBER_FIELD=2 would still hold for the cases that follow.
        const std::string conf = readText(root / "hook.conf");
        std::ofstream(root / "hook.conf", std::ios::app) << c.settings;
        // The LOG grows with every run, and a text left by an earlier case could satisfy the
        // search below.
        fs::remove(root / "hook.log");
        char qfile[32];
        std::snprintf(qfile, sizeof qfile, "recvq/fax%09u.tif", number++);
        writeFax(root / "spool" / qfile, c.tsi);
        const auto r = hook(qfile, "", c.callId);
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_EQ(readText(root / "station" / "SEEN"), c.record);
        EXPECT_EQ(readText(root / "told"), std::string(c.told) + "\n");
        const std::string log = readText(root / "hook.log");
        EXPECT_NE(log.find(c.said), std::string::npos) << log;
        std::ofstream(root / "hook.conf", std::ios::trunc) << conf;
    }
}

// A fax the hook did not hand over, or whose TOLVANE could not start, has
// failed: it stays in the recvq for faxrcvd to mail as ever.
TEST_F(ReceiveHook, AFaxNotHandedOverHasFailed) {
    settings("");
    station(3, "N");
    writeFax(root / "spool" / "recvq" / "fax000000041.tif", "SENDER");
    // Without the configuration the hook cannot tell where the station wants its faxes. No copy is
    // made, which is why the fax name between the bars is empty below and the exit code is 1.
    fs::remove(root / "station" / "TOLVANE.CFG");
    EXPECT_EQ(hook("recvq/fax000000041.tif").exitCode, 1);
    EXPECT_EQ(readText(root / "told"), "failed||SENDER|recvq/fax000000041.tif\n");

    // Writes the configuration back, so that the next run gets past it and fails only at the start
    // of TOLVANE.
    station(3, "N");
    fs::remove(root / "told");
    // The later TOLVANE line wins over the one the constructor wrote. The hand-over itself
    // succeeds this time, so the hook ends with 0 and faxrcvd is told FAX0042.TIF, yet the verdict
    // is still failed.
    std::ofstream(root / "hook.conf", std::ios::app)
        << "TOLVANE=" << (root / "no-such-tolvane").string() << "\n";
    EXPECT_EQ(hook("recvq/fax000000041.tif").exitCode, 0);
    EXPECT_EQ(readText(root / "told"), "failed|FAX0042.TIF|SENDER|recvq/fax000000041.tif\n");
    EXPECT_NE(readText(root / "hook.log").find("cannot start "), std::string::npos);

    fs::remove(root / "told");
    // After a failed receive the sender is left empty as well as the fax name, though the TIFF
    // does hold one. The unusable TOLVANE line does not matter here.
    EXPECT_EQ(hook("recvq/fax000000041.tif", "RSPREC error/got DCN").exitCode, 0);
    EXPECT_EQ(readText(root / "told"), "failed|||recvq/fax000000041.tif\n");
}

// A station whose TOLVANE.CFG cannot be read: the LOG gets the whole
// failure as tolvane's own line gives it (what was done, the DOS and host
// path, the system's reason), not only its kind.
TEST_F(ReceiveHook, AnUnreadableConfigurationIsLoggedWhole) {
    settings("");
    const std::string config = (root / "station" / "TOLVANE.CFG").string();
    // DOSDRIVES makes the station folder drive C, so the message has to name the same file twice:
    // by its DOS path and by its path on the host.
    const std::string where = "C:\\TOLVANE.CFG (" + config + ")";
    // Each case brings a step that spoils the configuration. The steps only run inside the loop,
    // after station() has written a good file, because station() would otherwise mend the damage.
    const std::tuple<const char*, std::function<void()>, std::string> cases[] = {
        {"missing", [&] { fs::remove(config); },
         "file not found: opening the configuration " + where + ": No such file or directory"},
        {"LF line ends",
         [&] { std::ofstream(config, std::ios::binary | std::ios::trunc) << "x\nx\nC:\\N.DAT\n"; },
         "input past end: reading the configuration " + where +
             ": the data ends before the next value (are the lines ended with CR LF?)"},
        {"a folder",
         [&] {
             // The good file has to go first, as a folder cannot be made under a name that is in
             // use.
             fs::remove(config);
             fs::create_directory(config);
         },
         "path access: opening the configuration " + where + ": Is a directory"},
    };
    unsigned number = 70;
    for (const auto& [name, make, line] : cases) {
        SCOPED_TRACE(name);
        station(3, "N");
        make();
        fs::remove(root / "hook.log");
        char qfile[32];
        std::snprintf(qfile, sizeof qfile, "recvq/fax%09u.tif", number++);
        writeFax(root / "spool" / qfile, "SENDER");
        EXPECT_EQ(hook(qfile).exitCode, 1);
        const std::string log = readText(root / "hook.log");
        // The program's name in front and the line end behind pin the message down whole, so that
        // neither a shortened reason nor extra text after it passes.
        EXPECT_NE(log.find(" tolvane-hylafax-rcvd: cannot read TOLVANE.CFG: " + line + "\n"),
                  std::string::npos)
            << log;
        // Clears whatever the case left, be it nothing, a file or a folder. A folder of that name
        // would keep station() from writing the configuration for a case added after it.
        fs::remove_all(config);
    }
}

// faxrcvd runs for a fax screened out only when FAXRCVD_SCREENED says yes.
TEST_F(ReceiveHook, FaxrcvdForAScreenedFaxOnlyWhenAsked) {
    for (const auto& [setting, runs] :
         {std::pair{"", false}, std::pair{"FAXRCVD_SCREENED=no\n", false},
          std::pair{"FAXRCVD_SCREENED=yes\n", true}}) {
        SCOPED_TRACE(setting);
        // Written anew for each case instead of added to, so that the first case really has no
        // FAXRCVD_SCREENED line. No such line and "no" must have the same effect.
        std::ofstream(root / "hook.conf", std::ios::trunc)
            << "STATION=" << (root / "station").string()
            << "\nDOSDRIVES=C=" << (root / "station").string()
            << "\nTOLVANE=" << (root / "fake-tolvane").string()
            << "\nLOG=" << (root / "hook.log").string() << "\n";
        settings(setting);
        station(2, "N");
        fs::remove(root / "told");
        writeFax(root / "spool" / "recvq" / "fax000000051.tif", "JUNK");
        EXPECT_EQ(hook("recvq/fax000000051.tif").exitCode, 0);
        EXPECT_EQ(fs::exists(root / "told"), runs);
        if (!runs) {
            // A skipped faxrcvd leaves a line in the LOG, so that its absence can be explained
            // afterwards.
            EXPECT_NE(readText(root / "hook.log").find("not run: the fax was screened out"),
                      std::string::npos);
        }
    }
}

// TOLVANE's standard error (why it failed, each sending that failed)
// reaches the LOG, after the hand-over and before the line of its end.
TEST_F(ReceiveHook, TolvanesReasonsReachTheLog) {
    settings("");
    // Code 4 without hold gives the verdict not-forwarded. The text holds two lines, and each must
    // come out as a LOG line of its own with the words "TOLVANE said" in front.
    station(4, "N",
            "tolvane: FAX0062.REC was not sent (ERRORLEVEL 2), kept as FAX0062.BAD\n"
            "tolvane: cannot open C:\\SENDERS.LST\n");
    writeFax(root / "spool" / "recvq" / "fax000000061.tif", "JUNK");
    const auto r = hook("recvq/fax000000061.tif");
    EXPECT_EQ(r.exitCode, 0);
    const std::string log = readText(root / "hook.log");
    const auto first = log.find("TOLVANE said: tolvane: FAX0062.REC was not sent (ERRORLEVEL 2), "
                                "kept as FAX0062.BAD\n");
    const auto second = log.find("TOLVANE said: tolvane: cannot open C:\\SENDERS.LST\n");
    const auto end = log.find("as FAX0062.TIF: TOLVANE ended with 4, not-forwarded");
    EXPECT_NE(first, std::string::npos) << log;
    // A text not found gives npos, the largest value there is. A missing second line therefore
    // fails the next comparison, but a missing end would pass it, which is why the end is checked
    // by itself.
    EXPECT_LT(first, second) << log;
    EXPECT_LT(second, end) << log;
    EXPECT_NE(end, std::string::npos) << log;
    // The hook's own standard error still has them, for a run by hand.
    EXPECT_NE(r.errors.find("TOLVANE said: tolvane: cannot open"), std::string::npos) << r.errors;
}

// The lines the hook cannot put into a LOG yet (no settings, settings it
// cannot read) reach the system log, as errors under the hook's tag.
TEST(ReceiveHookSystemLog, EarlyReasonsReachTheSystemLog) {
    namespace process = tolvane::host::process;
    std::vector<std::string> logged;
    // Here the hook runs inside the test process, so its system log lines can be caught as plain
    // text with the tag and the level in front.
    process::setSystemLogSink(
        [&](const std::string& tag, process::LogLevel level, std::string_view line) {
            logged.push_back(tag + (level == process::LogLevel::error ? " error " : " info ") +
                             std::string(line));
        });
    const std::string missing = (fs::temp_directory_path() / "no-such-dir/hook.conf").string();
    // The variable is another source of settings besides -c. It is removed for the first call,
    // which must find neither, and put back afterwards because the environment belongs to the
    // whole test process.
    const std::optional<std::string> before = process::variable(receiveSettingsVariable);
    ::unsetenv(receiveSettingsVariable);
    EXPECT_EQ(runReceiveHook({"recvq/fax000000001.tif", "ttyIAX0", "1", ""}, "rcvd"), 1);
    EXPECT_EQ(runReceiveHook({"-c", missing, "recvq/fax000000001.tif", "ttyIAX0", "1", ""}, "rcvd"),
              1);
    // The arguments of the fax are missing and so is the settings file. The usage line is
    // expected, so the arguments are checked before the file is opened.
    EXPECT_EQ(runReceiveHook({"-c", missing}, "rcvd"), 1);
    if (before) process::setEnvironment(receiveSettingsVariable, *before);
    // The sink refers to the local list, so it must be taken away before this test ends, or a
    // later log line would write to a list that is gone.
    process::setSystemLogSink({});
    // Stops the test here if a line is missing, because the entries are reached by index below.
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[0], "tolvane-hylafax-rcvd error no settings: give -c FILE or set "
                         "TOLVANE_HYLAFAX_RCVD");
    EXPECT_EQ(logged[1], "tolvane-hylafax-rcvd error cannot read the settings " + missing +
                             ": No such file or directory");
    EXPECT_TRUE(logged[2].starts_with("tolvane-hylafax-rcvd error usage: ")) << logged[2];
}

// The hand-over on a memory machine that notes, in one journal, what
// reaches the disk, what is renamed and what is started, in that order; a
// sync of one path can be made to fail as a disk that cannot take it.
class Journaled : public tolvane::host::MemoryMachine {
  public:
    using DosError = tolvane::host::DosError;

    // Noted after the real rename and whatever its answer, so an entry shows that the rename was
    // tried, not that it worked.
    DosError rename(std::string_view from, std::string_view to) override {
        const DosError answer = MemoryMachine::rename(from, to);
        journal.push_back("rename " + std::string(from) + " " + std::string(to));
        return answer;
    }
    // Noted before the answer is chosen, so a sync made to fail is in the journal too. It does not
    // reach the memory machine.
    DosError sync(std::string_view path) override {
        journal.push_back("sync " + std::string(path));
        return path == failingSync ? DosError::writeFault : MemoryMachine::sync(path);
    }
    // Noted before the program handler runs. The handler removes the record, so what stands ahead
    // of this entry is what was done while TOLVANE had not yet started.
    DosError execute(std::string_view program, std::span<const std::string> arguments,
                     int& status) override {
        journal.push_back("run " + std::string(program));
        return MemoryMachine::execute(program, arguments, status);
    }

    std::vector<std::string> journal;
    std::string failingSync;
};

// Calls the hand-over directly, on drives held in memory, so that each disk step can be seen and
// made to fail. No hook program, script or settings file takes part.
class HandOver : public ::testing::Test {
  protected:
    HandOver() {
        machine.makeDirectory("C:\\FAX");
        // TOLVANE takes the record, as the real one does.
        machine.setProgramHandler(
            [](tolvane::host::MemoryMachine& m, std::string_view, const std::vector<std::string>&) {
                // The code 9 means that no record was there to take. The verdict for it is failed,
                // so a start without a record cannot pass for the 0 of a normal run here.
                return m.remove("C:\\NEWFAX.DAT") == tolvane::host::DosError::none ? 0 : 9;
            });
    }
    // Hands over the same fax 7 from JUNK each time, with no sender list and no caller number, and
    // gathers the lines said and their levels. The free function has the same name and is hidden
    // by this one, hence the full name in the call.
    bool handOver(const CatchErrors& catchErrors = {}) {
        return tolvane::hylafax::handOver(
                   machine, {"C:\\FAX", "C:\\NEWFAX.DAT"},
                   {"recvq/fax000000007.tif", "/var/spool/hylafax/recvq/fax000000007.tif", "TIFF",
                    "JUNK"},
                   "/usr/bin/tolvane",
                   [this](const std::string& line, tolvane::host::process::LogLevel level) {
                       said += line + "\n";
                       levels.push_back(level);
                   },
                   catchErrors)
            .handed;
    }

    Journaled machine;
    std::string said;
    std::vector<tolvane::host::process::LogLevel> levels; // of each line said
};

// Each file is on the disk before its rename and its folder after it, and
// all of it before TOLVANE runs (and takes the record away again).
TEST_F(HandOver, EverythingIsOnTheDiskBeforeTolvaneRuns) {
    EXPECT_TRUE(handOver()) << said;
    // A rename that lasts while the file's bytes are lost would leave an empty or cut fax under
    // its final name, so the file goes first and the folder after. The fax comes before the
    // record, because the record names it and TOLVANE must not read of a fax that is not there.
    EXPECT_EQ(machine.journal, (std::vector<std::string>{
                                   "sync C:\\FAX\\FAX0008.TMP",
                                   "rename C:\\FAX\\FAX0008.TMP C:\\FAX\\FAX0008.TIF",
                                   "sync C:\\FAX",
                                   "sync C:\\NEWFAX.TMP",
                                   "rename C:\\NEWFAX.TMP C:\\NEWFAX.DAT",
                                   "sync C:\\",
                                   "run /usr/bin/tolvane",
                               }));
    EXPECT_EQ(machine.syncs().size(), 4u);
    EXPECT_EQ(machine.fileContents("C:\\FAX\\FAX0008.TIF"), "TIFF");
    EXPECT_NE(said.find("as FAX0008.TIF: TOLVANE ended with 0"), std::string::npos) << said;
    // A run broken off is a warning in the system log, the lines before it info.
    ASSERT_FALSE(levels.empty());
    // The handler ends with 0, which is the verdict broken-off, and that is told as a warning. It
    // has to be the last line said, with only info lines before it.
    EXPECT_EQ(levels.back(), tolvane::host::process::LogLevel::warning);
    EXPECT_EQ(std::count(levels.begin(), levels.end(), tolvane::host::process::LogLevel::info),
              static_cast<std::ptrdiff_t>(levels.size() - 1));
}

// The verdicts that leave a fax for someone to see to stand out in the
// system log: a failure as an error, a failed forward or a break as a
// warning.
TEST(ReceiveHookVerdict, TheVerdictsThatNeedSomeoneAreErrorsOrWarnings) {
    using tolvane::host::process::LogLevel;
    const std::pair<const char*, LogLevel> cases[] = {
        {"screened", LogLevel::info},      {"forwarded", LogLevel::info},
        {"held", LogLevel::info},          {"not-forwarded", LogLevel::warning},
        {"broken-off", LogLevel::warning}, {"failed", LogLevel::error},
    };
    // The verdict's own text is the key here, so these words must stay the same as the ones
    // verdictOf gives.
    for (const auto& [verdict, level] : cases)
        EXPECT_EQ(tolvane::hylafax::verdictLevel(verdict), level) << verdict;
}

// A sync that fails at any step is a hand-over that failed: TOLVANE does
// not run, and neither the fax nor its record (nor a temporary file) is
// left in the station; HylaFAX keeps its own copy.
TEST_F(HandOver, AFailedSyncLeavesTheFaxWithHylafax) {
    // The four paths are the syncs of a whole hand-over in their order. At the second the fax
    // already has its final name, and at the fourth the record has too, so both must be taken
    // back. Each round expects FAX0008 again, which holds only because the round before left no
    // file of that number.
    for (const char* failing : {"C:\\FAX\\FAX0008.TMP", "C:\\FAX", "C:\\NEWFAX.TMP", "C:\\"}) {
        SCOPED_TRACE(failing);
        machine.failingSync = failing;
        machine.journal.clear();
        said.clear();
        EXPECT_FALSE(handOver());
        EXPECT_NE(said.find("recvq/fax000000007.tif: not handed to the station, "),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("did not reach the disk"), std::string::npos) << said;
        for (const std::string& step : machine.journal)
            EXPECT_FALSE(step.starts_with("run ")) << step;
        // The hook's lock file is the one thing that may stay. It is no fax and no record, so the
        // station has nothing of this fax to pick up.
        for (const auto& [path, bytes] : machine.allFiles())
            EXPECT_EQ(path, "C:\\FAX\\HYLAFAX.LCK");
    }
}

// The sender the record names, by what the sender list holds, read as
// TOLVANE reads it: "EOF" ends it, 500 entries at most, an empty entry
// matches an empty TSI, a long TSI counts as the record cuts it.
TEST_F(HandOver, TheRecordNamesTheCallerNumberWhenOnlyItIsListed) {
    std::string record;
    // Replaces the fixture's handler to keep the record's text before it is removed, as it cannot
    // be read after the hand-over. The code 2 is that of a fax screened out.
    machine.setProgramHandler([&record](tolvane::host::MemoryMachine& m, std::string_view,
                                        const std::vector<std::string>&) {
        record = m.fileContents("C:\\NEWFAX.DAT").value_or("");
        return m.remove("C:\\NEWFAX.DAT") == tolvane::host::DosError::none ? 2 : 9;
    });
    std::string fiveHundred;
    // Makes OTHER0 to OTHER499, which fill the reach of the list exactly. One more entry after
    // them is the 501st and must not count.
    for (int i = 0; i < 500; ++i)
        fiveHundred += "OTHER" + std::to_string(i) + "\r\n";
    struct Case {
        const char* name;
        std::optional<std::string> list; // none: no list
        const char* tsi;
        std::optional<std::string> number;
        const char* sender; // the record's
        const char* said;
    };
    // The number takes the TSI's place only when it is listed and the TSI is not. For the 500th
    // entry the last OTHER line is cut off, which leaves 499 entries before the number. The long
    // TSI matches by its first 12 characters, ABCDEFGHIJKL, yet is still given back whole. Without
    // a readable list the fax is handed over all the same, under its TSI.
    const Case cases[] = {
        {"number only", "JUNKFAX\r\n5550100\r\nEOF\r\n", "NICEFAX", "5550100", "5550100",
         "; the caller number \"5550100\" is in the sender list and the TSI is not"},
        {"both", "5550100\r\nJUNKFAX\r\nEOF\r\n", "JUNKFAX", "5550100", "JUNKFAX",
         "; the TSI is in the sender list\n"},
        {"neither", "OTHER\r\nEOF\r\n", "NICEFAX", "5550100", "NICEFAX",
         "; neither the TSI nor the caller number \"5550100\" is in the sender list\n"},
        {"after EOF", "OTHER\r\nEOF\r\n5550100\r\n", "NICEFAX", "5550100", "NICEFAX", "; neither"},
        {"past the reach", fiveHundred + "5550100\r\nEOF\r\n", "NICEFAX", "5550100", "NICEFAX",
         "; neither"},
        {"the 500th", fiveHundred.substr(0, fiveHundred.rfind("OTHER")) + "5550100\r\nEOF\r\n",
         "NICEFAX", "5550100", "5550100", "; the caller number"},
        {"empty TSI listed", "5550100\r\n\"\"\r\nEOF\r\n", "", "5550100", "",
         "; the TSI is in the sender list\n"},
        {"empty TSI", "5550100\r\nEOF\r\n", "", "5550100", "5550100", "; the caller number"},
        {"long TSI as cut", "5550100\r\nABCDEFGHIJKL\r\nEOF\r\n", "ABCDEFGHIJKLMNOP", "5550100",
         "ABCDEFGHIJKLMNOP", "; the TSI is in the sender list\n"},
        {"no number", "JUNKFAX\r\nEOF\r\n", "NICEFAX", std::nullopt, "NICEFAX",
         "; the TSI is not in the sender list\n"},
        {"no list", std::nullopt, "NICEFAX", "5550100", "NICEFAX",
         "the record names the TSI: cannot read the sender list: file not found: opening the "
         "sender list C:\\SENDERS.LST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the list of the case before, so that the case with no list really has none.
        // In the first round there is nothing to remove, and the answer does not matter.
        machine.remove("C:\\SENDERS.LST");
        if (c.list) machine.writeFile("C:\\SENDERS.LST", *c.list);
        said.clear();
        // The fixture's own handOver has neither a sender list nor a caller number, so the free
        // function is called here with both.
        const HandedOver handed = tolvane::hylafax::handOver(
            machine, {"C:\\FAX", "C:\\NEWFAX.DAT", false, "C:\\SENDERS.LST"},
            {"recvq/fax000000007.tif", "/var/spool/hylafax/recvq/fax000000007.tif", "TIFF", c.tsi,
             c.number},
            "/usr/bin/tolvane", [this](const std::string& line, tolvane::host::process::LogLevel) {
                said += line + "\n";
            });
        EXPECT_TRUE(handed.handed) << said;
        EXPECT_EQ(handed.sender, c.sender);
        // The name comes from the answer and not from a fixed FAX0008, because the copies of
        // earlier cases can have taken that number. The expected line also uses the machine's
        // clock, so the time must not move between the hand-over and this check.
        EXPECT_EQ(record, tolvane::input::faxRecordLine(handed.faxName, c.sender, machine.now()));
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}

// The verdict by TOLVANE's exit code and the hold mode, as faxrcvd gets it.
TEST(ReceiveHookVerdict, ByExitCodeAndHoldMode) {
    // No exit code at all, as when TOLVANE could not be started, is failed. The hold mode does not
    // soften that, nor a code 1 or 0: only 3 and 4 can become held.
    const std::tuple<std::optional<int>, bool, std::string_view> cases[] = {
        {2, false, "screened"},
        {2, true, "screened"},
        {3, false, "forwarded"},
        {3, true, "held"},
        {4, true, "held"},
        {4, false, "not-forwarded"},
        {1, false, "failed"},
        {1, true, "failed"},
        {0, false, "broken-off"},
        {0, true, "broken-off"},
        {9, false, "failed"},
        {std::nullopt, false, "failed"},
        {std::nullopt, true, "failed"},
    };
    for (const auto& [status, holds, verdict] : cases)
        EXPECT_EQ(verdictOf(status, holds), verdict)
            << (status ? std::to_string(*status) : "none") << " " << holds;
}

// With TOLVANE's standard error caught, what it wrote is said after it
// has ended, line by line, and the start itself is where it always was.
TEST_F(HandOver, TolvanesErrorsAreSaidAfterItEnds) {
    std::vector<std::string> starts;
    // Plays the part that catches standard error: it is given the start as a function, must call
    // it once, and returns the text written meanwhile. Noting the last journal entry before the
    // call shows that only the start is wrapped, after the last sync.
    const auto caught = [&](const std::function<void()>& start) {
        starts.push_back(machine.journal.back());
        start();
        // The text has a CR LF, an empty line and an escape byte, which a program's output may
        // hold but a LOG line should not carry on.
        return std::string("tolvane: FAX0008.REC was not sent (ERRORLEVEL 2), kept as "
                           "FAX0008.BAD\r\n\ntolvane: \x1B[2Jcannot open\n");
    };
    EXPECT_TRUE(handOver(caught)) << said;
    EXPECT_EQ(starts, std::vector<std::string>{"sync C:\\"});
    EXPECT_EQ(machine.journal.back(), "run /usr/bin/tolvane");
    const auto first =
        said.find("TOLVANE said: tolvane: FAX0008.REC was not sent (ERRORLEVEL 2), kept as "
                  "FAX0008.BAD\n");
    const auto second = said.find("TOLVANE said: tolvane: ");
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_NE(said.find("\nTOLVANE said: tolvane: "), std::string::npos) << said;
    // The escape byte must not get into what is said, or showing the LOG on a terminal could clear
    // the screen.
    EXPECT_EQ(said.find('\x1B'), std::string::npos) << said;
    EXPECT_LT(second, said.find("TOLVANE ended with 0")) << said;
}

} // namespace
