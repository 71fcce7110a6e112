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

// Checks the text lines the bridge logs about a fax and the decisions later drawn from those
// lines. A line is composed from a time, a place and a text, parsed back, and compared field by
// field. The same builders then make small logs in which a tag ties a job to a fax's key and a
// later line says that job went, and the lookup must join the two. The last test goes from a
// settings file to the log it names, with real files in a temporary folder. The time and place
// declared here are shared by these tests, and expected strings such as 12-22-2026 18:59:58 depend
// on their values.
const tolvane::host::DateTime evening{2026, 12, 22, 18, 59, 58, 0};
const Place station{"C:\\BGFAX\\FAX", "/srv/fax/station/FAX"};

// One text after the file and number, with what parsing must give for it. An empty job means that
// no job number is split off, even where the reason mentions one. For a tagged line the reason
// carries the tag.
struct LineCase {
    std::string said; // after "FAX0003.REC to 5551234: "
    Says says;
    std::string reason;
    std::string job;
};

// The job is split off only where jobText put it: "No carrier detected" comes back as the reason
// with job 12 apart. The text "job 12 not finished after 660 seconds and not removed; ..." is a
// plain reason, so it stays whole and the job stays empty. Texts without an exit code, such as
// "file not found", are failures with the full text as reason.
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
    {taggedText("12", "TOLVANE-0123456789abcdef-20261222185958"), Says::tagged,
     "TOLVANE-0123456789abcdef-20261222185958", "12"},
    {alreadySentText("12", "18:59:58"), Says::sent, "", "12"},
};

TEST(BridgeLog, EachLineOfASendingIsReadBackAsWritten) {
    for (const LineCase& c : lineCases) {
        const std::string text = sendingText("FAX0003.REC", "5551234") + ": " + c.said;
        const std::string line = logLine(evening, station, text);
        // The literal pins the layout on disk. Without it, a change made alike in writer and
        // parser would pass here yet leave existing logs unreadable.
        ASSERT_EQ(line,
                  "12-22-2026 18:59:58 C:\\BGFAX\\FAX (/srv/fax/station/FAX) bgfax-hylafax: " +
                      text + "\n");
        // The parser takes a line without its newline, so the last character is cut off.
        const std::optional<LoggedSending> read = parseLogLine(line.substr(0, line.size() - 1));
        ASSERT_TRUE(read) << line;
        EXPECT_EQ(read->date, "12-22-2026");
        EXPECT_EQ(read->time, "18:59:58");
        EXPECT_EQ(read->place.folder, station.folder);
        EXPECT_EQ(read->place.hostFolder, station.hostFolder);
        EXPECT_EQ(read->file, "FAX0003.REC");
        EXPECT_EQ(read->number, "5551234");
        EXPECT_EQ(read->says, c.says) << line;
        // A sending answered from memory also counts as sent; this flag alone tells it from a real
        // one. Only the alreadySentText case begins with "already".
        EXPECT_EQ(read->again, c.said.starts_with("already")) << line;
        EXPECT_EQ(read->reason, c.reason) << line;
        EXPECT_EQ(read->job, c.job) << line;
    }
}

TEST(BridgeLog, APlaceWithoutAHostAndALineOfEarlierBridgesAreReadToo) {
    // The number holds blanks, so it must run up to the colon and not end at the first blank. With
    // an empty host folder the parentheses are left out altogether.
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
    // The line above ends in a carriage return, which must not spoil the split: the reason and job
    // 7 come out without it.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->place.folder, "");
    EXPECT_EQ(read->place.hostFolder, "");
    EXPECT_EQ(read->file, "FAX0003.REC");
    EXPECT_EQ(read->reason, "No carrier detected");
    EXPECT_EQ(read->job, "7");
}

TEST(BridgeLog, LinesOfNoSendingAreNotRead) {
    // Each line lacks something a sending needs: for example the colon and text after the number,
    // the number itself, the seconds of the time, or the right program name. The usage line has
    // the right program name but no file and number.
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

// ---- The memory of what went ----

TEST(SentMemory, TheKeyTakesEachPartOfTheFax) {
    const std::string key = faxKey("/srv/fax/FAX", "FAX0001.REC", "5551234", "bytes");
    // Sixteen hexadecimal digits are the full 64 bits, so leading zeros have to be kept. Job tags
    // rely on this fixed width.
    ASSERT_EQ(key.size(), 16u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    EXPECT_EQ(key, faxKey("/srv/fax/FAX", "FAX0001.REC", "5551234", "bytes"));
    // One part differs at a time, down to the case of a single content byte. In the last key the
    // file name and number join to the same characters as in the first, FAX0001.REC5551234, so
    // only the NUL after each part keeps the two apart.
    for (const std::string& other : {
             faxKey("/srv/fax/FAX2", "FAX0001.REC", "5551234", "bytes"),
             faxKey("/srv/fax/FAX", "FAX0002.REC", "5551234", "bytes"),
             faxKey("/srv/fax/FAX", "FAX0001.REC", "5551235", "bytes"),
             faxKey("/srv/fax/FAX", "FAX0001.REC", "5551234", "byteS"),
             faxKey("/srv/fax/FAX", "FAX0001.REC5", "551234", "bytes"), // where a part ends
         })
        EXPECT_NE(other, key);
    // 64-bit FNV-1a of the three NULs that end the empty parts.
    EXPECT_EQ(faxKey("", "", "", ""), "d94d12186c0f2fb7");
}

TEST(SentMemory, ADayByTheClock) {
    // A malformed date or time makes value() throw, so a typing error in a case fails the test
    // instead of comparing nonsense.
    const auto at = [](const char* date, const char* time) { return clockOf(date, time).value(); };
    const tolvane::host::DateTime sent = at("12-31-2026", "23:30:00");
    struct Case {
        const char* date;
        const char* time;
        bool within;
    };
    // The limit is 86400 seconds in either direction and is itself outside. From 23:30:00 to
    // 23:29:59 the next day is 86399 seconds, still within; one second more is not. The cases
    // before the sending show the same edge on the other side.
    const Case cases[] = {
        {"12-31-2026", "23:30:00", true},  {"01-01-2027", "23:29:59", true},
        {"01-01-2027", "23:30:00", false}, {"12-31-2026", "22:30:00", true}, // a clock put back
        {"12-30-2026", "23:30:01", true},  {"12-30-2026", "23:30:00", false},
        {"02-28-2027", "23:00:00", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withinADay(sent, at(c.date, c.time)), c.within) << c.date << " " << c.time;
    // 2028 is a leap year. Noon on February 28 to 11:59:59 on the 29th is 86399 seconds, but to
    // the same time on March 1 it is a day more, because the 29th lies between.
    EXPECT_TRUE(withinADay(at("02-28-2028", "12:00:00"), at("02-29-2028", "11:59:59")));
    EXPECT_FALSE(withinADay(at("02-28-2028", "12:00:00"), at("03-01-2028", "11:59:59")));
    // In turn: a month 13, an hour 24, a day of one digit and a time without seconds. Fields must
    // have their full width as well as a valid value.
    for (const auto& [date, time] : {std::pair{"13-01-2026", "10:00:00"},
                                     {"12-01-2026", "24:00:00"},
                                     {"12-1-2026", "10:00:00"},
                                     {"12-01-2026", "10:00"}})
        EXPECT_FALSE(clockOf(date, time)) << date << " " << time;
}

TEST(SentMemory, AJobTagIsReadBack) {
    const std::string key = faxKey("/srv/fax/FAX", "FAX0001.REC", "5551234", "bytes");
    const std::string tag = jobTag(key, evening);
    EXPECT_EQ(tag, "TOLVANE-" + key + "-20261222185958");
    const std::optional<JobTag> read = parseJobTag(tag);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->key, key);
    // Being within a day is a loose check, made both ways round; the seconds compared next show
    // that the time was really read from the tag.
    EXPECT_TRUE(withinADay(read->queued, evening) && withinADay(evening, read->queued));
    EXPECT_EQ(read->queued.second, 58);
    // Each of these breaks the form in one way: no time stamp, a stamp one digit short, a key of
    // the right length with an x in it, month 13, or a prefix in lower case.
    for (const std::string& other :
         {std::string(""), std::string("job 12"), "TOLVANE-" + key,
          "TOLVANE-" + key + "-2026122218595", "TOLVANE-" + key.substr(1) + "x-20261222185958",
          "TOLVANE-" + key + "-20261322185958", "tolvane-" + key + "-20261222185958"})
        EXPECT_FALSE(parseJobTag(other)) << other;
}

TEST(SentMemory, TheLogRemembersAJobThatWentAndWasTaggedWithTheKey) {
    // The key is made from the host's folder, not the DOS one, and must match the folder of the
    // place that is searched later.
    const std::string key = faxKey(station.hostFolder, "FAX0003.REC", "5551234", "bytes");
    const std::string tag = jobTag(key, evening);
    // Builds a log line for the same fax on the same date, so that the cases vary only the time,
    // the place and what is said.
    const auto line = [](const char* time, const Place& place, const std::string& text) {
        return logLine(clockOf("12-22-2026", time).value(), place,
                       sendingText("FAX0003.REC", "5551234") + ": " + text);
    };
    // The queued line does not carry the key. The tagged line links job 12 to it, and the sent
    // line below names only the job, so a delivery is found by going from key to job to sent.
    const std::string queued = line("18:59:58", station, queuedText("12", "server")) +
                               line("18:59:58", station, taggedText("12", tag));
    const std::string sent = line("19:01:02", station, sentText("12"));
    struct Case {
        const char* name;
        std::string log;
        tolvane::host::DateTime now;
        const char* job; // nullptr: none remembered
    };
    // This is 86399 seconds after the sent line of 19:01:02, the last second that counts. It is
    // already more than a day after the job was queued at 18:59:58, so the day must be measured
    // from the sending.
    const tolvane::host::DateTime later{2026, 12, 23, 19, 1, 1, 0};
    // The DOS folder is the same as the station's and only the host folder differs, so comparing
    // DOS folders alone would confuse the two stations.
    const Place elsewhere{"C:\\BGFAX\\FAX", "/srv/fax/other/FAX"};
    // Most cases take one link out of the chain that "went" has whole. An answer of memory is no
    // delivery of its own; if it counted, repeated requests could keep renewing the day. When two
    // jobs with the same key went, the later one, 14, is given.
    const Case cases[] = {
        {"went", queued + sent, later, "12"},
        {"a day later", queued + sent, {2026, 12, 23, 19, 1, 2, 0}, nullptr},
        {"still on its way", queued, later, nullptr},
        {"its line lost", queued + line("19:01:02", station, failedText(3, jobText("12", "x"))),
         later, nullptr},
        {"untagged", line("18:59:58", station, queuedText("12", "server")) + sent, later, nullptr},
        {"another fax",
         line("18:59:58", station, taggedText("12", jobTag("0123456789abcdef", evening))) + sent,
         later, nullptr},
        {"another folder", queued + line("19:01:02", elsewhere, sentText("12")), later, nullptr},
        {"another job", queued + line("19:01:02", station, sentText("13")), later, nullptr},
        {"an answer of memory",
         queued + line("19:01:02", station, alreadySentText("12", "18:00:00")), later, nullptr},
        {"the latest",
         queued + sent + line("19:05:00", station, taggedText("14", tag)) +
             line("19:06:00", station, sentText("14")),
         later, "14"},
    };
    for (const Case& c : cases) {
        // The name is asked for in lower case while the log has FAX0003.REC: DOS file names do not
        // differ by case.
        const std::optional<Delivery> found =
            deliveryInLog(c.log, station, "fax0003.rec", "5551234", key, c.now);
        EXPECT_EQ(found.has_value(), c.job != nullptr) << c.name;
        // Both sides are checked because the expectation above does not stop the test, and
        // comparing a string with a null pointer is undefined.
        if (found && c.job) {
            EXPECT_EQ(found->job, c.job) << c.name;
        }
    }
    const std::optional<Delivery> found =
        deliveryInLog(queued + sent, station, "FAX0003.REC", "5551234", key, later);
    ASSERT_TRUE(found);
    // The date and time are those of the sent line, not of the queued line at 18:59:58.
    EXPECT_EQ(found->date, "12-22-2026");
    EXPECT_EQ(found->time, "19:01:02");
    // The key still matches here, so the number in the log line must be compared as well.
    EXPECT_FALSE(deliveryInLog(queued + sent, station, "FAX0003.REC", "5551235", key, later));
}

// Replaces the whole file. The stream is a temporary, closed at the end of the statement, so the
// text is in the file before the next call reads it.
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

    // The inputs are the settings file named by the environment, if any, and the one used
    // otherwise. An absent text means that no log was read, which differs from a log that is
    // empty.
    struct Case {
        std::optional<std::string> named;
        std::string fallback;
        std::string path;
        std::optional<std::string> text;
        std::string note;
    };
    // A named file that is missing or broken is an error even when the fallback is good: those
    // cases pass the working settings as fallback and still expect no path. A missing fallback
    // gives no note, since nobody asked for that file.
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

    // With good settings and no log, the path is still reported, unlike settings that name no LOG,
    // and the note gives the system's reason.
    fs::remove(log);
    SendLog found = readSendLog(conf, missing);
    EXPECT_EQ(found.path, log);
    EXPECT_FALSE(found.text);
    EXPECT_EQ(found.note,
              "the send bridge's log " + log + " cannot be read (No such file or directory)");
    if (geteuid() != 0) { // root reads it all the same
        // The log was removed above, so it is made again, and before the mode is cleared:
        // afterwards not even its owner could open it.
        write(log, "a line\n");
        chmod(log.c_str(), 0);
        found = readSendLog(conf, missing);
        EXPECT_FALSE(found.text);
        EXPECT_EQ(found.note,
                  "the send bridge's log " + log + " cannot be read (Permission denied)");
    }
}

} // namespace
