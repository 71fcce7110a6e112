// What the output tests share: a memory machine with its table of open files
// and a writer, a way to catch the failure an operation raises, and a stand-in
// for a reader in the table.
#pragma once

#include "failure/failure.h"
#include "host/memory_machine.h"
#include "host/open_file_table.h"
#include "output/line_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace tolvane::failure {
inline void PrintTo(FailureKind kind, std::ostream* out) {
    *out << name(kind);
}
} // namespace tolvane::failure

namespace tolvane::output::testing {

using failure::FailureKind;

// The failure the call raises, or nothing when it returns.
template <class Call> std::optional<FailureKind> failureOf(Call&& call) {
    try {
        call();
    } catch (const failure::Failure& raised) {
        return raised.kind;
    }
    return std::nullopt;
}

// An entry of the table that stands for a file of another module.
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

inline constexpr const char* outPath = "C:\\OUT.TXT";

class OutputTest : public ::testing::Test {
  protected:
    std::string contents(const char* path = outPath) const {
        return machine.fileContents(path).value_or("<missing>");
    }
    // Open C:\OUT.TXT for new contents, write the items, close, and give
    // what the file holds.
    template <class Items> std::string written(const Items& items) {
        writer.openForWrite(outPath);
        for (const auto& [item, separator] : items)
            writer.writeItem(item, separator);
        writer.close();
        return contents();
    }

    host::MemoryMachine machine;
    host::OpenFileTable files; // outlives the writers
    LineWriter writer{machine, files};
};

} // namespace tolvane::output::testing
