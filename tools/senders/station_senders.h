// tolvane-senders' work on a station: the sender list that TOLVANE.CFG in
// the start-up folder names, found and read as tolvane finds and reads it,
// listed with what the activity log says each entry screened out, and
// edited whole under the station's lock: written under a scratch name,
// read back as the screening reads it, put on the disk, then put in the
// list's place in one step, and the folder put on the disk.
#pragma once

#include "host/machine.h"

#include <string>
#include <vector>

namespace tolvane::senders {

// What a command did: lines for standard output, lines for standard error
// (each a reason, without the program's name), and the exit code: 0 done,
// 1 refused or not all done.
struct Result {
    std::vector<std::string> output;
    std::vector<std::string> errors;
    int exitCode = 0;
};

// The entries as the screening reads them, each with the faxes the
// activity log says it screened out and when it last did. Changes nothing
// and takes no lock.
Result listSenders(host::Machine& machine);

// Adds the identifiers, and the senders of the received faxes named (as
// the activity log names them), after the last entry, before the EOF. An
// identifier already there is said and not added again. Refused whole,
// writing nothing, for an identifier no fax record can carry, one that
// would stand past the screening's reach, a fax the log names no sender
// for, and a list the screening cannot read.
Result addSenders(host::Machine& machine, const std::vector<std::string>& ids,
                  const std::vector<std::string>& fromFaxes);

// Removes every entry equal to each identifier. One that is not there is
// said, with exit code 1; the others go all the same.
Result removeSenders(host::Machine& machine, const std::vector<std::string>& ids);

} // namespace tolvane::senders
