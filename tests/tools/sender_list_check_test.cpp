// The station check on the sender list's entries that never screen a fax
// out: longer than a fax record's identifier, the same as an entry before
// them, past the screening's reach; and a full list ended by its EOF.
#include "check/station_check.h"
#include "host/memory_machine.h"
#include "support/station_config.h"

#include <gmock/gmock.h>

namespace tolvane::check {
namespace {

using ::testing::HasSubstr;
using Value = input::ConfigValue;

// Sets up a working station on a memory machine in its constructor, so that a test has only the
// sender list to vary. findings() writes the list, runs checkStation and keeps the whole report in
// a member, where a test can then look at the values and the verdict of its latest call.
class SenderListCheck : public ::testing::Test {
  protected:
    SenderListCheck() {
        machine.makeDirectory("C:\\STATION");
        machine.makeDirectory("C:\\FAX");
        // The configuration names the list as bare SENDERS.LST, which has to come out as
        // C:\STATION\SENDERS.LST, the file findings() writes.
        machine.setCurrent('C', "\\STATION");
        machine.setEnvironment({"COMSPEC=C:\\DOS\\COMMAND.COM"});
        machine.writeFile("C:\\DOS\\COMMAND.COM", "");
        machine.addProgram("BGFAX.EXE", "C:\\FAX\\BGFAX.EXE");
        machine.writeFile("C:\\STATION\\TOLVANE.CFG",
                          test::StationConfig()
                              .set(Value::unused1, "x")
                              .set(Value::senderList, "SENDERS.LST")
                              .set(Value::activityLog, "C:\\STATION\\TOLVANE.LOG")
                              .text());
    }
    // The findings about the sender list, one a line.
    std::string findings(const std::string& list) {
        machine.writeFile("C:\\STATION\\SENDERS.LST", list);
        report = checkStation(machine);
        std::string text;
        // Findings whose text lacks "sender list" are dropped, so an empty result means no
        // complaint about the list, not an empty report.
        for (const Finding& finding : report.findings)
            if (finding.text.find("sender list") != std::string::npos)
                text += (finding.fails ? "problem: " : "warning: ") + finding.text + "\n";
        return text;
    }
    static std::string entries(int count) {
        std::string text;
        for (int i = 1; i <= count; ++i)
            text += "SENDER " + std::to_string(i) + "\r\n";
        return text;
    }

    host::MemoryMachine machine;
    Report report;
};

TEST_F(SenderListCheck, EntriesThatNeverMatchAreNamedWithTheirLines) {
    EXPECT_EQ(findings("JUNKFAX INC\r\nA VERY LONG NAME\r\n\" JUNK\",JUNKFAX INC\r\nEOF\r\n"),
              "warning: the sender list's entry \"A VERY LONG NAME\" on line 2 is 16 characters "
              "long, and a fax record carries at most 12 of a sender's identifier, so it never "
              "screens a fax out: shorten it to the sender the faxes' log lines name\n"
              "warning: the sender list's entry \"JUNKFAX INC\" on line 3 is the same as the one "
              "on line 1, which the screening meets first: one of them is enough\n");
    // Both findings are warnings, which leave the verdict good.
    EXPECT_TRUE(report.runWouldWork());
}

TEST_F(SenderListCheck, AFullListEndedByItsEofIsFineAndEntriesPastTheReachAreNamed) {
    EXPECT_EQ(findings(entries(500) + "EOF\r\n"), "");
    // Read before the next findings() call replaces the report. Index 0 is the configuration's
    // path, so value 4 is at index 4.
    EXPECT_EQ(report.values[4], "  line 4, value 4 (sender list): \"SENDERS.LST\" = "
                                "C:\\STATION\\SENDERS.LST, 500 entries before EOF, as many as "
                                "tolvane reads");
    EXPECT_THAT(findings(entries(502) + "EOF\r\n"),
                HasSubstr("problem: the sender list has no EOF among its first 500 entries, and "
                          "the entries after the 500th are never read (the first, \"SENDER "
                          "501\", on line 501): keep the list to 499 entries and a line EOF\n"));
}

} // namespace
} // namespace tolvane::check
