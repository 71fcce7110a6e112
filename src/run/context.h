// Everything one run holds: the machine, the table of open files, the
// console, and the files by role.
#pragma once

#include "console/console.h"
#include "host/machine.h"
#include "host/open_file_table.h"
#include "input/field_reader.h"
#include "input/station.h"
#include "output/line_writer.h"

#include <string>
#include <vector>

namespace tolvane::run {

struct Context {
    explicit Context(host::Machine& m)
        : machine(m), console(m), configFile(m, files, input::configRole),
          recordFile(m, files, input::recordRole), senderList(m, files, input::senderListRole),
          log(m, files, "the activity log"), script(m, files, "the command script") {}

    host::Machine& machine;
    host::OpenFileTable files; // outlives every file below
    console::Console console;
    input::FieldReader configFile;
    input::FieldReader recordFile;
    input::FieldReader senderList;
    output::LineWriter log;
    output::LineWriter script;
    // The fax folder's full path once the run has first made it current.
    std::string faxFolder;
    // The sendings of this run that failed, each as the line that tells the
    // operator of it on standard error at the end of the run (which then
    // ends with 4, not 3).
    std::vector<std::string> failedSendings;
    // Whether the fax program was found where the interpreter will look.
    bool faxProgramFound = false;
    // Hand-overs under way (runHandOver): while one runs, a break stays
    // noted for the first poll after it.
    int handOvers = 0;
};

} // namespace tolvane::run
