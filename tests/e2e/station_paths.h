// The ways one run of the station can go, each with what its screens show
// in order, shared by the runs in a terminal and with output redirected.
#pragma once

#include "real_station.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace tolvane::e2e {

using Clock = std::chrono::steady_clock;

// Milliseconds since a moment of the clock, for the pauses' lengths.
inline std::int64_t msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

enum class Path {
    screenedOut,    // a listed sender: dropped
    forwarded,      // forwarded at once
    held,           // held, the hold time still ahead
    heldAndSent,    // held, the hold time passed: the queue goes out at once
    dispatched,     // no record, the hold time passed: the queue goes out
    nothingToDoYet, // no record, the hold time still ahead: the failure path
};

// A text that shows on the screen, and the pause that follows it (seconds,
// 0 for none).
struct Step {
    std::string text;
    int pause = 0;
};

struct PathCase {
    const char* name;
    Path path;
    std::vector<Step> steps;         // in the order they show
    std::vector<std::string> absent; // texts the run never shows
    int exitCode;
    const char* logHas; // a text of the new log line; nullptr: no log at all
    int exitColour;     // of the closing screen's exit line; 0: no closing screen
    bool request;       // the closing screen asks for support (else thanks)
    // The whole output when redirected, line by line (CR LF between them),
    // where it does not hang on the order of a search; empty otherwise. The
    // closing screen's exit line has no line end after it, the failure
    // report's has.
    std::vector<std::string> lines = {};
};

inline const std::string title = "                            TOLVANE V9.05 BETA";
inline const std::string thanks = "                  Thanks for supporting the SHAREWARE concept";
inline const std::string request =
    "                Please consider supporting the SHAREWARE concept";
inline const std::string noMatch = "                           NO MATCH DETECTED";
inline const std::string wakeUp = "                       Time to wake up and goto work";
inline const std::string nothingToSend = "                           NOTHING TO SEND";
inline const std::string notFound = "File Not Found ERROR.....Check configuration file";
// Stands for the maker's notice, whose wording is free.
inline const std::string notice = "<the maker's notice>";

// Test output names a case by its name.
inline void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.name;
}

inline int pauseSum(const PathCase& c) {
    int sum = 0;
    for (const Step& s : c.steps)
        sum += s.pause;
    return sum;
}

inline const std::vector<PathCase>& pathCases() {
    static const std::vector<PathCase> cases = {
        {"ScreenedOut",
         Path::screenedOut,
         {{"MATCH DETECTED", 3}, {title}, {thanks, 5}, {"EXITING WITH ERRORLEVEL 2"}},
         {"NO MATCH", "BGFAX /SEND"},
         2,
         " from JUNKFAX INC was not forwarded",
         5,
         false,
         {"MATCH DETECTED", " ", title, " ", notice, " ", " ", " ", thanks, " ",
          "EXITING WITH ERRORLEVEL 2"}},
        {"Forwarded",
         Path::forwarded,
         {{noMatch, 3},
          {"C:\\FAX>BGFAX /SEND FAX1.FAX"},
          {title},
          {thanks, 5},
          {"EXITING WITH ERRORLEVEL 3"}},
         {"Please consider", "COPY "},
         3,
         " from +1 555 0199 was forwarded ",
         11,
         false},
        {"Held",
         Path::held,
         {{noMatch, 3},
          {"C:\\FAX>COPY FAX1.FAX"},
          {title},
          {request, 5},
          {"EXITING WITH ERRORLEVEL 3"}},
         {"BGFAX /SEND", "Time to wake up", "Thanks for"},
         3,
         "FAX FAX1.FAX    HELD UNTIL 99:99:99",
         11,
         true},
        {"HeldAndSent",
         Path::heldAndSent,
         {{noMatch, 3},
          {"C:\\FAX>COPY FAX1.FAX"},
          {wakeUp, 2},
          {"C:\\FAX>BGFAX /SEND FAX1.REC"},
          {nothingToSend, 3},
          {title},
          {request, 5},
          {"EXITING WITH ERRORLEVEL 3"}},
         {"Thanks for"},
         3,
         "SENT TO 5551234 AT ",
         11,
         true},
        {"Dispatched",
         Path::dispatched,
         {{wakeUp, 2},
          {"C:\\FAX>BGFAX /SEND FAX"},
          {"C:\\FAX>BGFAX /SEND FAX"},
          {nothingToSend, 3},
          {title},
          {request, 5},
          {"EXITING WITH ERRORLEVEL 3"}},
         {"NO MATCH", "COPY FAX", "Thanks for"},
         3,
         ".REC SENT TO 5551234 AT ",
         11,
         true},
        {"NothingToDoYet",
         Path::nothingToDoYet,
         {{notFound, 3}, {" "}, {"EXITING WITH ERRORLEVEL 1"}},
         {"MATCH", "TOLVANE V9.05", "BGFAX"},
         1,
         nullptr,
         0,
         false,
         {notFound, " ", "EXITING WITH ERRORLEVEL 1", ""}},
    };
    return cases;
}

inline std::string caseName(const ::testing::TestParamInfo<PathCase>& info) {
    return info.param.name;
}

// A station set up for one path.
class PathStation : public RealStation {
  protected:
    void arrange(Path path) {
        const std::string listed = "JUNKFAX INC";
        const std::string unlisted = "+1 555 0199";
        switch (path) {
        case Path::screenedOut:
            receive("FAX1.FAX", listed);
            break;
        case Path::forwarded:
            receive("FAX1.FAX", unlisted);
            break;
        case Path::held:
            configure("99:99:99", "Y");
            receive("FAX1.FAX", unlisted);
            break;
        case Path::heldAndSent:
            configure("00:00:00", "Y");
            receive("FAX1.FAX", unlisted);
            break;
        case Path::dispatched:
            write("FAX/FAX1.REC", "QUEUED FAX 1\r\n");
            write("FAX/FAX2.REC", "QUEUED FAX 2\r\n");
            break;
        case Path::nothingToDoYet:
            configure("99:99:99", "N");
            break;
        }
    }

    // What the run left in the station, briefly.
    void checkEffects(const PathCase& c) const {
        EXPECT_FALSE(exists("FAX/NEWFAX.DAT")) << "the record is handled";
        EXPECT_FALSE(exists("FAX/SEND.BAT"));
        EXPECT_FALSE(exists("FAX/NAME.BAT"));
        const std::string log = read("STATION/TOLVANE.LOG");
        if (c.logHas == nullptr) {
            EXPECT_EQ(log, "<missing>");
        } else {
            EXPECT_NE(log.find(c.logHas), std::string::npos) << log;
            EXPECT_TRUE(log.size() >= 2 && log.compare(log.size() - 2, 2, "\r\n") == 0) << log;
        }
        if (c.path == Path::held) {
            EXPECT_TRUE(exists("FAX/FAX1.REC")) << "the fax is queued";
        }
        if (c.path == Path::heldAndSent || c.path == Path::dispatched) {
            EXPECT_FALSE(exists("FAX/FAX1.REC")) << "the queue is sent";
            EXPECT_FALSE(exists("FAX/FAX2.REC"));
        }
    }
};

class StationPaths : public PathStation, public ::testing::WithParamInterface<PathCase> {};

// A queue of five faxes, the hold time passed, no new record: the break
// key at two points of the dispatch.
struct BreakCase {
    const char* name;
    std::string after; // the break comes during the pause after this text
    int dispatchLines; // new lines the log then holds
    int queuedLeft;    // .REC files left
};

inline void PrintTo(const BreakCase& c, std::ostream* out) {
    *out << c.name;
}

inline const std::vector<BreakCase>& breakCases() {
    static const std::vector<BreakCase> cases = {
        {"BeforeTheFirstSending", wakeUp, 0, 5},
        // The log is open, its last line still in the buffer.
        {"WithTheLastLogLineUnwritten", nothingToSend, 5, 0},
    };
    return cases;
}

class BreakStation : public RealStation, public ::testing::WithParamInterface<BreakCase> {
  protected:
    const std::string oldLog = "AN EARLIER LINE\r\n";

    void SetUp() override {
        write("STATION/TOLVANE.LOG", oldLog);
        for (int i = 1; i <= 5; ++i)
            write("FAX/FAX" + std::to_string(i) + ".REC", "QUEUED\r\n");
    }

    int queued() const {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(root / "FAX"))
            n += entry.path().extension() == ".REC";
        return n;
    }

    // What the break left: the earlier log, then whole dispatch lines only;
    // the queue as far as it got; no script.
    void checkLeft(const BreakCase& c) const {
        const std::string log = read("STATION/TOLVANE.LOG");
        ASSERT_EQ(log.compare(0, oldLog.size(), oldLog), 0) << log;
        const std::string sample = "FAX FAX1.REC SENT TO 5551234 AT 12:00:00 On 01-01-2000";
        int lines = 0;
        for (std::size_t at = oldLog.size(); at < log.size();) {
            const auto end = log.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << "a cut line: " << log.substr(at);
            const std::string line = log.substr(at, end - at);
            EXPECT_TRUE(
                std::regex_match(line, std::regex("FAX FAX[1-5]\\.REC SENT TO 5551234 AT .*")))
                << line;
            EXPECT_EQ(line.size(), sample.size()) << line;
            ++lines;
            at = end + 2;
        }
        EXPECT_EQ(lines, c.dispatchLines) << log;
        EXPECT_EQ(queued(), c.queuedLeft);
        EXPECT_FALSE(exists("FAX/SEND.BAT"));
    }
};

inline std::string breakName(const ::testing::TestParamInfo<BreakCase>& info) {
    return info.param.name;
}

} // namespace tolvane::e2e
