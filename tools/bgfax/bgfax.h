// The simulated fax line: "sends" a fax file (records the attempt, keeps a
// copy of what went out, ends with a scripted exit code) and "receives" one
// (writes the fax file and its fax record as the fax program does).
#pragma once

#include "host/machine.h"

#include <string>
#include <vector>

namespace tolvane::bgfax {

// Exit codes: 0 sent; 1 to 4 a failure worth retrying, 5 and above one that
// is not (both as scripted by BGFAX_OUTCOMES); and these of the line's own.
constexpr int fileMissing = 6; // the file to send is not there (recorded)
constexpr int lineFault = 7;   // bad arguments or settings, or the line's own files failed

// The names of the line's files, in its home folder (BGFAX_HOME, or the
// current directory): the transcript, the memory of what it delivered, and
// the copies, named after the attempt (S0000001.SNT; S0000001.TMP while
// it is being made).
constexpr const char* transcriptName = "BGFAX.TRN";
constexpr const char* deliveredName = "BGFAX.DLV";
std::string copyName(std::size_t attempt, const char* extension = "SNT");

// The whole program, given its arguments after its own name:
//   /SEND [/AGAIN] FILE [DEST]
//   /RECEIVE FAXNAME SENDERID RECORDPATH
// A fax it delivered (the same folder, file name, bytes and number) sent
// again within a day is answered as sent, from its memory, without sending
// it again; /AGAIN sends it all the same.
int runBgfax(host::Machine& machine, const std::vector<std::string>& arguments);

} // namespace tolvane::bgfax
