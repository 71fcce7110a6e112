// What the input tests share: a memory machine with its table of open files,
// and the failure helpers of all module tests.
#pragma once

#include "failure/failure.h"
#include "host/memory_machine.h"
#include "host/open_file_table.h"
#include "input/field_reader.h"
#include "support/failures.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tolvane::input::testing {

using test::failureOf;
using test::FakeOpenFile;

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
