// Failure kinds and the one way to raise them.
//
// Every operation that fails calls raiseFailure() and does not continue.
// raiseFailure() throws Failure; the run's entry catches it once and hands
// the kind to the failure trap (trap.h), which reports and ends the run.
#pragma once

#include <string_view>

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

constexpr int code(FailureKind kind) { return static_cast<int>(kind); }

// A short name for diagnostics and test output ("disk-full").
std::string_view name(FailureKind kind);

// Thrown by raiseFailure(); caught only at the run's entry.
struct Failure {
    FailureKind kind;
};

[[noreturn]] inline void raiseFailure(FailureKind kind) { throw Failure{kind}; }

} // namespace tolvane::failure
