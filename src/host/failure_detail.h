// The detail of a failure about a path, and the one line that tells the
// operator of it.
#pragma once

#include "failure/failure.h"
#include "host/machine.h"

#include <string_view>

namespace tolvane::host {

// Whether a failure's detail gives the machine's own reason: yes when the
// machine refused the last call; no when it did not (a write that came up
// short, a rule of the program's own), and the caller says why.
enum class MachineReason : bool { no, yes };

// What a failure about a path was doing, and where, for its diagnostic
// line: the full path when the path resolves (else the text as given),
// where it lies on the host, and, with MachineReason::yes, the machine's
// reason. Changes nothing and never fails.
failure::Detail detailOf(Machine& machine, std::string_view doing, std::string_view path,
                         MachineReason reason);

// One line for the operator on standard error, as the run's own failures
// give it: "PROGRAM: HEADLINE: DOING PATH (HOST PATH): REASON" (see
// detailOf; the parts that are empty left out; a reason given stands for
// the machine's). For the stand-in programs.
void tellOperator(Machine& machine, std::string_view program, std::string_view headline,
                  std::string_view doing, std::string_view path, MachineReason machineReason,
                  std::string_view reason = {});

// A disk that does not answer, or answers with a fault, fails the program
// at once; any other refusal is for the caller to judge.
void failOnHardwareFault(Machine& machine, DosError error, std::string_view doing,
                         std::string_view path);

} // namespace tolvane::host
