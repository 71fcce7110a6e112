// Failure kinds and the one way to raise them.
//
// Every operation that fails calls raiseFailure() and does not continue.
// raiseFailure() throws Failure. A program catches it once, at its entry:
// tolvane's run (run/program.cpp) hands the kind to the failure trap
// (run/failure_trap.h), which reports and ends the run; each tool reports
// it in its own words. Besides, only the trap's own log line, which must
// not fail the run a second time, and the closes of destructors and of
// the run's end, which let nothing out, catch one.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace tolvane::failure {

// One value per failure the program knows, with its fixed code. The codes are
// never shown or written anywhere; they identify the kind.
enum class FailureKind : int {
    illegalFunctionCall = 5,
    outOfMemory = 7,
    outOfStringSpace = 14,
    deviceFault = 25,
    internalError = 51,
    badFileNameOrNumber = 52,
    fileNotFound = 53,
    fileAlreadyOpen = 55,
    deviceIO = 57,
    diskFull = 61,
    inputPastEnd = 62,
    badFileName = 64,
    tooManyFiles = 67,
    deviceUnavailable = 68,
    permissionDenied = 70,
    diskNotReady = 71,
    diskMedia = 72,
    featureUnavailable = 73,
    pathAccess = 75,
    pathNotFound = 76,
};

constexpr int code(FailureKind kind) {
    return static_cast<int>(kind);
}

// A short name for diagnostics and test output ("disk-full").
std::string_view name(FailureKind kind);

// The same in words, for the operator ("disk full", "path not found").
std::string words(FailureKind kind);

// What a failure was about, for the one diagnostic line the program writes
// to standard error at its very end: what was being done ("opening the
// sender list"), the DOS path as given or resolved, where it lies on the
// host, and why, in the system's words where it gave any. Every part may
// be empty. It is filled where the failure is raised; the screen never
// shows it.
struct Detail {
    std::string doing;
    std::string dosPath;
    std::string hostPath;
    std::string reason;
};

// Thrown by raiseFailure(); caught at a program's entry (see above).
struct Failure {
    FailureKind kind;
    Detail detail{};
};

[[noreturn]] inline void raiseFailure(FailureKind kind) {
    throw Failure{kind};
}
[[noreturn]] inline void raiseFailure(FailureKind kind, Detail detail) {
    throw Failure{kind, std::move(detail)};
}

// A failure for the operator: "KIND: DOING DOSPATH (HOSTPATH): REASON",
// the parts that are empty left out.
std::string describe(FailureKind kind, const Detail& detail);
// The same with a headline of the caller's in place of the kind.
std::string describe(std::string_view headline, const Detail& detail);

// The diagnostic line for a failure, without its line end:
// "PROGRAM: " and its description.
std::string diagnosticLine(std::string_view program, FailureKind kind, const Detail& detail);

} // namespace tolvane::failure
