// What a DOS error from a file or directory service means to the program:
// the failure kind it stands for. Readers, writers and the host services
// share these tables so that one refusal always fails the same way.
#pragma once

#include "failure/failure.h"
#include "host/machine.h"

#include <optional>
#include <string_view>

namespace tolvane::host {

// The failure a hardware fault stands for: write-protected ->
// permission-denied, not ready -> disk-not-ready, unknown medium ->
// disk-media, write fault -> device-fault, any other -> device-I/O.
// nullopt when the error is no hardware fault.
std::optional<failure::FailureKind> hardwareFailure(DosError error);

// The failure for a refused open or create (functions 3Dh, 3Ch). Asks the
// machine's extended error behind accessDenied.
//   pathNotFound                        -> path-not-found
//   tooManyOpenFiles, cannotMake        -> too-many-files
//   accessDenied + sharing/lock         -> permission-denied
//   accessDenied + cannotMake           -> too-many-files
//   accessDenied otherwise              -> path-access
//   sharing/lock violation as the error -> permission-denied
//   hardware faults                     -> as hardwareFailure()
//   anything else (fileNotFound ...)    -> file-not-found
failure::FailureKind openFailure(Machine& machine, DosError error);

// The failure for a refused read, write or close (3Fh, 40h, 3Eh):
// sharing or lock violation (as the error, or behind accessDenied) ->
// permission-denied, hardware faults as hardwareFailure(), anything else ->
// path-access.
failure::FailureKind ioFailure(Machine& machine, DosError error);

// A DOS error in words, as DOS's own messages give it ("File not found",
// "Sharing violation"); empty for none.
std::string_view errorWords(DosError error);

} // namespace tolvane::host
