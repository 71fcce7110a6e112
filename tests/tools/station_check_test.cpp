// The station check on the memory machine: where each value stands in the
// file, and that looking changes nothing.
#include "check/station_check.h"
#include "host/memory_machine.h"

#include <gtest/gtest.h>

namespace tolvane::check {
namespace {

// A station with its folders, an interpreter and the fax program, but no
// configuration yet.
void makeStation(host::MemoryMachine& machine) {
    machine.makeDirectory("C:\\STATION");
    machine.makeDirectory("C:\\FAX");
    machine.setCurrent('C', "\\STATION");
    machine.setEnvironment({"COMSPEC=C:\\DOS\\COMMAND.COM"});
    machine.writeFile("C:\\DOS\\COMMAND.COM", "");
    machine.addProgram("BGFAX.EXE", "C:\\FAX\\BGFAX.EXE");
}

TEST(StationCheck, ValuesAreShownWithTheLineTheyStandOnAndNothingChanges) {
    host::MemoryMachine machine;
    makeStation(machine);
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

// With no record under the configured name, a file of the record's folder
// in the fax program's layout is named; the folder's other files are not.
TEST(StationCheck, ARecordUnderAnotherNameIsNamedAndNothingElse) {
    host::MemoryMachine machine;
    makeStation(machine);
    machine.writeFile("C:\\STATION\\TOLVANE.CFG",
                      "x\r\n1\r\nC:\\FAX\\NEWFAX.DTA\r\nSENDERS.LST\r\nC:\\STATION\\TOLVANE.LOG\r\n"
                      "5551234\r\nunused\r\nC:\\FAX\r\n00:00:00\r\nN\r\n");
    machine.writeFile("C:\\STATION\\SENDERS.LST", "EOF\r\n");
    const std::string record =
        "BGFAX,1,RX 01-02-2000 13:05:09 PORT 1   FAX0002.FAX  JUNKFAX     \r\n";
    // A fax folder full of faxes, listed before the record, hides it not.
    for (int i = 10; i < 90; ++i)
        machine.writeFile("C:\\FAX\\FAX00" + std::to_string(i) + ".FAX", "SIMULATED FAX\r\n");
    machine.writeFile("C:\\FAX\\NEWFAX.DAT", record);
    machine.writeFile("C:\\FAX\\FAX0002.FAX", "SIMULATED FAX\r\nFROM: JUNKFAX\r\n");
    machine.writeFile("C:\\FAX\\FAX0001.REC", "SIMULATED FAX\r\nFROM: OTHER\r\n");
    machine.writeFile("C:\\FAX\\BGFAX.TRN", "RECEIVE date=01-02-2000 time=13:05:09 "
                                            "fax=FAX0002.FAX sender=JUNKFAX "
                                            "record=C:\\FAX\\NEWFAX.DAT\r\n");
    machine.writeFile("C:\\FAX\\TOLVANE.LCK", "");
    // The layout, but too big to be a record, or without a fax name.
    machine.writeFile("C:\\FAX\\BIG.DAT", record + std::string(4096, 'x'));
    machine.writeFile("C:\\FAX\\NONAME.DAT", "BGFAX,1,RX 01-02-2000\r\n");

    const Report report = checkStation(machine);

    ASSERT_EQ(report.findings.size(), 1u) << formatReport(report);
    EXPECT_TRUE(report.findings[0].fails);
    EXPECT_EQ(report.findings[0].text,
              "no record at C:\\FAX\\NEWFAX.DTA, but C:\\FAX\\NEWFAX.DAT looks like the fax "
              "program's record (fax FAX0002.FAX): correct value 3 if that is where the fax "
              "program writes it");

    // Under its right name it is simply the record waiting.
    machine.writeFile("C:\\STATION\\TOLVANE.CFG",
                      "x\r\n1\r\nC:\\FAX\\NEWFAX.DAT\r\nSENDERS.LST\r\nC:\\STATION\\TOLVANE.LOG\r\n"
                      "5551234\r\nunused\r\nC:\\FAX\r\n00:00:00\r\nN\r\n");
    EXPECT_TRUE(checkStation(machine).runWouldWork());
}

} // namespace
} // namespace tolvane::check
