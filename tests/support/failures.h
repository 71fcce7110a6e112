// What the tests of the modules that raise failures share: a way to catch the
// failure an operation raises, a stand-in for another module's entry in the
// table of open files, and failure kinds printed by name in test output.
#pragma once

#include "failure/failure.h"
#include "host/machine.h"
#include "host/open_file_table.h"

#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace tolvane::failure {
inline void PrintTo(FailureKind kind, std::ostream* out) {
    *out << name(kind);
}
} // namespace tolvane::failure

namespace tolvane::test {

// The failure the call raises, or nothing when it returns.
template <class Call> std::optional<failure::FailureKind> failureOf(Call&& call) {
    try {
        call();
    } catch (const failure::Failure& raised) {
        return raised.kind;
    }
    return std::nullopt;
}

// The disk hardware's faults and the failure each of them becomes, whatever
// the service that meets it.
inline constexpr std::pair<host::DosError, failure::FailureKind> driveFaults[] = {
    {host::DosError::writeProtected, failure::FailureKind::permissionDenied},
    {host::DosError::driveNotReady, failure::FailureKind::diskNotReady},
    {host::DosError::unknownMedia, failure::FailureKind::diskMedia},
    {host::DosError::writeFault, failure::FailureKind::deviceFault},
    {host::DosError::generalFailure, failure::FailureKind::deviceIO},
    {host::DosError::sectorNotFound, failure::FailureKind::deviceIO},
};

// An entry of the table that stands for a file (a writer or a reader) of
// another module.
class FakeOpenFile final : public host::OpenFile {
  public:
    FakeOpenFile(std::string path, host::OpenMode mode) : path_(std::move(path)), mode_(mode) {}
    const std::string& fullPath() const override { return path_; }
    host::OpenMode openMode() const override { return mode_; }
    void close() override {}
    void closeDropping() noexcept override {}

  private:
    std::string path_;
    host::OpenMode mode_;
};

} // namespace tolvane::test
