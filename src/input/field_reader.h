// Reading comma- and line-separated text fields from an input file.
//
// The file is read in blocks of 512 bytes, each only when its first byte is
// needed. The data ends at the end of the file or at the first end-of-file
// mark (1Ah), whatever follows it, and stays ended even when the file grows.
// A field, byte by byte:
//
// - Blanks in front of it are skipped. When the data ends there, the read
//   fails: there is no next value.
// - A double quote opens a quoted value. It runs to the next double quote or
//   the end of the data; NULs are dropped, everything else is kept (commas,
//   line ends, tabs). After the closing quote, blanks are skipped; then a
//   comma or a carriage return goes with the field (and a line feed
//   straight after the carriage return), and any other byte begins the
//   next one.
// - Any other byte begins an unquoted value. It runs to a comma, a carriage
//   return (and a line feed straight after it) or the end of the data. A
//   NUL is dropped, and so is a line feed, with a carriage return straight
//   after it. The bytes so collected are then trimmed: blanks and tabs go
//   from the front; if a double quote then opens them, the value is what
//   lies between it and the next double quote (or the end), as it is;
//   otherwise blanks (not tabs) go from the end.
//
// A field may collect at most 32766 bytes; one more is a failure. The
// opening double quote of a quoted value counts, and so do the blanks and
// tabs that the trimming takes off an unquoted one; the blanks in front of a
// field and the dropped bytes do not.
#pragma once

#include "failure/failure.h"
#include "host/failure_detail.h"
#include "host/machine.h"
#include "host/open_file_table.h"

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
    // The next field's value as readField() gives it, without a copy of its
    // own: it holds until this reader reads again or is closed.
    std::string_view nextField();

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
    static constexpr std::size_t blockSize = 512;

    void open(std::string_view path, host::Sharing sharing);
    // The next byte of the data, or -1 at its end; back() steps back over
    // the byte next() gave last.
    int next();
    void back() { --position_; }
    // Reads the next block when the last one is used up; false at the end.
    bool refill();
    // One field, collected into text_; the value lies within it.
    std::string_view readValue();
    // Adds a byte to text_, which may hold at most `limit` bytes.
    void collect(int c, std::size_t limit);
    // After a carriage return that ended a field: a line feed straight
    // after it goes with it.
    void takeLineFeed();
    // Forget the handle and leave the table, then hand the handle back to
    // the system (its answer does not matter to a reader).
    void release();
    // A failure of this reader's file, `doing` what to it ("reading"), for
    // the operator; the machine's reason when it refused the last call.
    [[noreturn]] void fail(failure::FailureKind kind, std::string_view doing,
                           host::MachineReason machineReason, std::string_view reason = {});

    host::Machine& machine_;
    host::OpenFileTable& files_;
    std::string role_;
    std::string path_;
    host::Handle handle_ = -1;
    bool open_ = false;
    std::array<char, blockSize> block_{};
    std::size_t valid_ = 0;         // bytes of the block that hold data
    std::uint64_t blockOffset_ = 0; // where the block lies in the file
    std::size_t position_ = 0;      // of the next byte in the block
    bool atEnd_ = false;            // the data has ended: nothing more is read
    // The bytes of the field being read.
    std::string text_;
};

} // namespace tolvane::input
