// The station check on the memory machine: where each value stands in the
// file, and that looking changes nothing.
#include "check/station_check.h"
#include "host/memory_machine.h"

#include <gtest/gtest.h>

namespace tolvane::check {
namespace {

TEST(StationCheck, ValuesAreShownWithTheLineTheyStandOnAndNothingChanges) {
    host::MemoryMachine machine;
    machine.makeDirectory("C:\\STATION");
    machine.makeDirectory("C:\\FAX");
    machine.setCurrent('C', "\\STATION");
    machine.setEnvironment({"COMSPEC=C:\\DOS\\COMMAND.COM"});
    machine.writeFile("C:\\DOS\\COMMAND.COM", "");
    machine.addProgram("BGFAX.EXE", "C:\\FAX\\BGFAX.EXE");
    // Two values on the first line, an empty line as a value, a value after
    // lines of blanks and line feeds that the reader drops.
    machine.writeFile("C:\\STATION\\TOLVANE.CFG",
                      "one,two\r\nC:\\FAX\\NEWFAX.DAT\r\nSENDERS.LST\r\n\r\n5551234\r\n"
                      "unused\r\nC:\\FAX\r\n  07:00:00\r\ny\r\n");
    machine.writeFile("C:\\STATION\\SENDERS.LST", "A,B\r\nEOF\r\n");
    const auto before = machine.allFiles();

    const Report report = checkStation(machine);

    ASSERT_EQ(report.values.size(), 11u);
    EXPECT_EQ(report.values[0], "TOLVANE.CFG: C:\\STATION\\TOLVANE.CFG");
    EXPECT_EQ(report.values[1], "  line 1, value 1 (not used): \"one\"");
    EXPECT_EQ(report.values[2], "  line 1, value 2 (not used): \"two\"");
    EXPECT_EQ(report.values[3], "  line 2, value 3 (fax record): \"C:\\FAX\\NEWFAX.DAT\" = "
                                "C:\\FAX\\NEWFAX.DAT, no record waiting");
    EXPECT_EQ(report.values[4], "  line 3, value 4 (sender list): \"SENDERS.LST\" = "
                                "C:\\STATION\\SENDERS.LST, 2 entries before EOF");
    EXPECT_EQ(report.values[5], "  line 4, value 5 (activity log): \"\"");
    EXPECT_EQ(report.values[9], "  line 8, value 9 (hold time): \"07:00:00\" = held from "
                                "midnight until 07:00:00 (compared as text)");
    EXPECT_EQ(report.values[10],
              "  line 9, value 10 (hold mode): \"y\" = new faxes are held until the hold time");
    // The empty log path is the one problem.
    ASSERT_EQ(report.findings.size(), 1u) << formatReport(report);
    EXPECT_TRUE(report.findings[0].fails);
    EXPECT_NE(report.findings[0].text.find("bad file name or number"), std::string::npos)
        << report.findings[0].text;
    EXPECT_FALSE(report.runWouldWork());
    EXPECT_EQ(machine.allFiles(), before);
    std::string directory;
    machine.currentDirectory('C', directory);
    EXPECT_EQ(directory, "\\STATION");
}

} // namespace
} // namespace tolvane::check
