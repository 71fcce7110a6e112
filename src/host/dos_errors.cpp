#include "host/dos_errors.h"

namespace tolvane::host {

using failure::FailureKind;

bool isHardwareFault(DosError error) {
    return hardwareFailure(error).has_value();
}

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
    default:
        return std::nullopt;
    }
}

namespace {

bool isSharingFault(DosError error) {
    return error == DosError::sharingViolation || error == DosError::lockViolation;
}

} // namespace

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
    if (error == DosError::accessDenied && isSharingFault(machine.extendedError()))
        return FailureKind::permissionDenied;
    return FailureKind::pathAccess;
}

} // namespace tolvane::host
