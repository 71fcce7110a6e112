// What the input tests share: a memory machine with its table of open files,
// and a way to catch the failure an operation raises.
#pragma once

#include "failure/failure.h"
#include "host/memory_machine.h"
#include "host/open_file_table.h"
#include "input/field_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tolvane::failure {
inline void PrintTo(FailureKind kind, std::ostream* out) {
    *out << name(kind);
}
} // namespace tolvane::failure

namespace tolvane::input::testing {

// The failure the call raises, or nothing when it returns.
template <class Call> std::optional<failure::FailureKind> failureOf(Call&& call) {
    try {
        call();
    } catch (const failure::Failure& raised) {
        return raised.kind;
    }
    return std::nullopt;
}

// An entry of the table that stands for a writer (or a reader) of another
// module.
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

// A memory machine that notes the access and sharing of every open.
class OpenSpyMachine final : public host::MemoryMachine {
  public:
    struct Open {
        std::string path;
        host::Access access;
        host::Sharing sharing;
    };
    host::DosError open(std::string_view fullPath, host::Access access, host::Sharing sharing,
                        host::Handle& handle) override {
        opens.push_back({std::string(fullPath), access, sharing});
        return MemoryMachine::open(fullPath, access, sharing, handle);
    }
    std::vector<Open> opens;
};

inline constexpr const char* inputPath = "C:\\IN.TXT";

class InputTest : public ::testing::Test {
  protected:
    // Puts the bytes at C:\IN.TXT and opens the reader on them.
    void openWith(const std::string& bytes) {
        machine.writeFile(inputPath, bytes);
        reader.openPlain(inputPath);
    }

    host::MemoryMachine machine;
    host::OpenFileTable files; // outlives the reader
    FieldReader reader{machine, files};
};

} // namespace tolvane::input::testing
