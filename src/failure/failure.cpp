#include "failure/failure.h"

namespace tolvane::failure {

std::string_view name(FailureKind kind) {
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
    return "unknown";
}

} // namespace tolvane::failure
