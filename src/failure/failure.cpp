/*
 * Turns a failure into text in layers: a fixed hyphenated name, the same name in words, a
 * description that adds the detail, and that description behind a program name. Each layer builds
 * on the one before, so a changed name shows in all of them. A caller's own headline enters at the
 * description and bypasses the names.
 */
#include "failure/failure.h"

namespace tolvane::failure {

// The views point at string literals, so they stay valid for the whole run. A value outside the
// table gives "unknown".
std::string_view name(FailureKind kind) {
    // One kind a line, as a table.
    // clang-format off
    switch (kind) {
    case FailureKind::illegalFunctionCall: return "illegal-function-call";
    case FailureKind::outOfMemory: return "out-of-memory";
    case FailureKind::outOfStringSpace: return "out-of-string-space";
    case FailureKind::deviceFault: return "device-fault";
    case FailureKind::internalError: return "internal-error";
    case FailureKind::badFileNameOrNumber: return "bad-file-name-or-number";
    case FailureKind::fileNotFound: return "file-not-found";
    case FailureKind::fileAlreadyOpen: return "file-already-open";
    case FailureKind::deviceIO: return "device-I/O";
    case FailureKind::diskFull: return "disk-full";
    case FailureKind::inputPastEnd: return "input-past-end";
    case FailureKind::badFileName: return "bad-file-name";
    case FailureKind::tooManyFiles: return "too-many-files";
    case FailureKind::deviceUnavailable: return "device-unavailable";
    case FailureKind::permissionDenied: return "permission-denied";
    case FailureKind::diskNotReady: return "disk-not-ready";
    case FailureKind::diskMedia: return "disk-media";
    case FailureKind::featureUnavailable: return "feature-unavailable";
    case FailureKind::pathAccess: return "path-access";
    case FailureKind::pathNotFound: return "path-not-found";
    }
    // clang-format on
    return "unknown";
}

// Only hyphens change: "device-I/O" becomes "device I/O".
std::string words(FailureKind kind) {
    std::string text(name(kind));
    for (char& c : text)
        if (c == '-') c = ' ';
    return text;
}

std::string describe(FailureKind kind, const Detail& detail) {
    return describe(words(kind), detail);
}

// With headline "disk full", doing "writing the log", DOS path "C:\A.LOG", host path "/c/A.LOG"
// and reason "no space", the result is "disk full: writing the log C:\A.LOG (/c/A.LOG): no space".
// With all parts empty it is the headline alone.
std::string describe(std::string_view headline, const Detail& detail) {
    std::string about = detail.doing;
    const auto add = [&about](std::string_view part) {
        if (part.empty()) return;
        if (!about.empty()) about += ' ';
        about += part;
    };
    add(detail.dosPath);
    // An empty host path is tested here because add() would see the brackets as text and print
    // "()".
    if (detail.hostPath != detail.dosPath && !detail.hostPath.empty())
        add('(' + detail.hostPath + ')');
    std::string text(headline);
    if (!about.empty()) text += ": " + about;
    if (!detail.reason.empty()) text += ": " + detail.reason;
    return text;
}

std::string diagnosticLine(std::string_view program, FailureKind kind, const Detail& detail) {
    return std::string(program) + ": " + describe(kind, detail);
}

} // namespace tolvane::failure
