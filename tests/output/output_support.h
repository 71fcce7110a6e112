// What the output tests share: a memory machine with its table of open files
// and a writer, a way to catch the failure an operation raises, and a stand-in
// for a reader in the table.
#pragma once

#include "host/memory_machine.h"
#include "host/open_file_table.h"
#include "output/line_writer.h"
#include "support/failures.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::output::testing {

using failure::FailureKind;
using test::failureOf;
using test::FakeOpenFile;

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
