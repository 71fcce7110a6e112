/*
 * Sorts DOS error codes into failure kinds and gives each code its words. openFailure and
 * ioFailure both ask hardwareFailure first, so a disk fault yields the same kind whatever was
 * being done, and only then judge the code by the sort of call that was refused. Both find
 * accessDenied too vague and ask the machine for its extended error, which must then still belong
 * to the refused call. errorWords works from the code alone.
 */
#include "host/dos_errors.h"

namespace tolvane::host {

using failure::FailureKind;

std::optional<FailureKind> hardwareFailure(DosError error) {
    switch (error) {
    case DosError::writeProtected:
        return FailureKind::permissionDenied;
    case DosError::driveNotReady:
        return FailureKind::diskNotReady;
    case DosError::unknownMedia:
        return FailureKind::diskMedia;
    case DosError::writeFault:
        return FailureKind::deviceFault;
    case DosError::unknownUnit:
    case DosError::crcError:
    case DosError::seekError:
    case DosError::sectorNotFound:
    case DosError::readFault:
    case DosError::generalFailure:
        return FailureKind::deviceIO;
    // Also taken by none; nullopt sends openFailure and ioFailure on to their own rules.
    default:
        return std::nullopt;
    }
}

namespace {

bool isSharingFault(DosError error) {
    return error == DosError::sharingViolation || error == DosError::lockViolation;
}

} // namespace

// Call this only with a real refusal: none has no case of its own and would come out as
// fileNotFound.
FailureKind openFailure(Machine& machine, DosError error) {
    if (auto hardware = hardwareFailure(error)) return *hardware;
    switch (error) {
    case DosError::pathNotFound:
        return FailureKind::pathNotFound;
    case DosError::tooManyOpenFiles:
    case DosError::cannotMake:
        return FailureKind::tooManyFiles;
    case DosError::sharingViolation:
    case DosError::lockViolation:
        return FailureKind::permissionDenied;
    case DosError::accessDenied: {
        // Asked only for accessDenied, since the other codes say enough by themselves. A hardware
        // code found here is not passed to hardwareFailure and ends as pathAccess.
        const DosError extended = machine.extendedError();
        if (isSharingFault(extended)) return FailureKind::permissionDenied;
        if (extended == DosError::cannotMake) return FailureKind::tooManyFiles;
        return FailureKind::pathAccess;
    }
    default:
        return FailureKind::fileNotFound;
    }
}

FailureKind ioFailure(Machine& machine, DosError error) {
    if (auto hardware = hardwareFailure(error)) return *hardware;
    if (isSharingFault(error)) return FailureKind::permissionDenied;
    // The && keeps the machine from being asked unless the error is accessDenied.
    if (error == DosError::accessDenied && isSharingFault(machine.extendedError()))
        return FailureKind::permissionDenied;
    // Wider than the last case of openFailure: pathNotFound, tooManyOpenFiles and cannotMake have
    // no kind of their own here.
    return FailureKind::pathAccess;
}

// The views point at string literals, so they stay valid for the whole run.
std::string_view errorWords(DosError error) {
    switch (error) {
    case DosError::none:
        return "";
    case DosError::invalidFunction:
        return "Invalid function";
    case DosError::fileNotFound:
        return "File not found";
    case DosError::pathNotFound:
        return "Path not found";
    case DosError::tooManyOpenFiles:
        return "Too many open files";
    case DosError::accessDenied:
        return "Access denied";
    case DosError::invalidHandle:
        return "Invalid handle";
    case DosError::insufficientMemory:
        return "Insufficient memory";
    case DosError::invalidDrive:
        return "Invalid drive";
    case DosError::notSameDevice:
        return "Not same device";
    case DosError::noMoreFiles:
        return "No more files";
    case DosError::writeProtected:
        return "Write protect error";
    case DosError::unknownUnit:
        return "Unknown unit";
    case DosError::driveNotReady:
        return "Drive not ready";
    case DosError::crcError:
        return "Data error (CRC)";
    case DosError::seekError:
        return "Seek error";
    case DosError::unknownMedia:
        return "Unknown media type";
    case DosError::sectorNotFound:
        return "Sector not found";
    case DosError::writeFault:
        return "Write fault";
    case DosError::readFault:
        return "Read fault";
    case DosError::generalFailure:
        return "General failure";
    case DosError::sharingViolation:
        return "Sharing violation";
    case DosError::lockViolation:
        return "Lock violation";
    case DosError::cannotMake:
        return "Cannot make directory entry";
    }
    // Reached only by a value that none of the cases names, as each case returns.
    return "Unknown error";
}

} // namespace tolvane::host
