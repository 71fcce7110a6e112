// Reading comma- and line-separated text fields from an input file.
#pragma once

#include "failure/failure.h"
#include "host/machine.h"
#include "host/open_file_table.h"
#include "input/block_fields.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::input {

// Longest collected text of one field; one byte more is a failure.
inline constexpr std::size_t maxFieldBytes = 32766;

// A reader for one role (the configuration, the fax record, the sender list).
// Closed until opened; open readers stand in the OpenFileTable.
class FieldReader final : public host::OpenFile {
  public:
    // The role names the file in the operator's messages ("the sender list").
    FieldReader(host::Machine& machine, host::OpenFileTable& files,
                std::string_view role = "the file");
    ~FieldReader(); // closes the handle if still open; writes nothing
    FieldReader(const FieldReader&) = delete;
    FieldReader& operator=(const FieldReader&) = delete;

    // Open an existing file for reading: compatibility sharing (mode 00h) or
    // deny-none (mode 40h, DOS 3.0 and later).
    void openPlain(std::string_view path);
    void openShared(std::string_view path);

    std::string readField();
    std::vector<std::string> readFields(int count);
    // The next field's value as readField() gives it, seen where it lies: it
    // holds until this reader reads again or is closed.
    std::string_view nextField() {
        BlockField field;
        if (!fields_.take(block_.data(), position_, field)) return nextFieldLong();
        position_ = field.next;
        return {block_.data() + field.from, field.size};
    }

    // Name the file otherwise in the operator's messages from here on.
    void setRole(std::string_view role) { role_ = role; }

    bool isOpen() const { return open_; }
    // Where in the file the next read begins, counted in bytes from its start.
    std::uint64_t offset() const { return blockOffset_ + position_; }

    // OpenFile
    const std::string& fullPath() const override { return path_; }
    host::OpenMode openMode() const override { return host::OpenMode::read; }
    void close() override;
    void closeDropping() noexcept override;

  private:
    static constexpr std::size_t blockSize = BlockFields::blockSize;
    // Room after the block, so that runs are looked for a word at a time up
    // to the last valid byte, and for the mark put after the valid bytes.
    static constexpr std::size_t blockPadding = 16;

    void open(std::string_view path, host::Sharing sharing);
    // Next byte of the data, or -1 at its end; back() steps back one.
    int next();
    void back();
    // next() when the block is used up: reads the next block.
    int refill();
    // nextField() past the common case: any plain field of the block, or
    // else the field read the long way, one byte after another, into text_.
    std::string_view nextFieldLong();
    std::string_view readLong();
    // Adding to text_, within a limit on its size: bytes, the run of the
    // block at the position (which moves past it), one byte.
    void collect(const char* from, std::size_t size, std::size_t limit);
    void collectRun(std::size_t size, std::size_t limit);
    void collectByte(int c, std::size_t limit);
    std::string_view readQuoted();
    std::string_view readUnquoted();
    // What follows a closing double quote, from the position after it.
    void finishQuoted();
    void takeLineFeed();
    // Forget the handle and leave the table, then hand the handle back to
    // the system (its answer does not matter to a reader).
    void release();
    // A failure of this reader's file, `doing` what to it ("reading"), for
    // the operator; `refused` when the machine refused the last call.
    [[noreturn]] void fail(failure::FailureKind kind, std::string_view doing, bool refused,
                           std::string_view reason = {});

    host::Machine& machine_;
    host::OpenFileTable& files_;
    std::string role_;
    std::string path_;
    host::Handle handle_ = -1;
    bool open_ = false;
    std::array<char, blockSize + blockPadding> block_{};
    std::size_t valid_ = 0;
    std::uint64_t blockOffset_ = 0; // where the block lies in the file
    std::size_t position_ = 0;
    bool atEnd_ = false;
    // The plain fields of the block.
    BlockFields fields_;
    // The value of a field read the long way.
    std::string text_;
};

} // namespace tolvane::input
