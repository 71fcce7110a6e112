// Writing a text file as items with separators, through a 512-byte buffer.
#pragma once

#include "failure/failure.h"
#include "host/failure_detail.h"
#include "host/machine.h"
#include "host/open_file_table.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::output {

enum class Separator { none, nextZone, endOfLine };

inline constexpr int zoneWidth = 14;

// A writer for one role (a command script, the activity log). Closed until
// opened; open writers stand in the OpenFileTable.
class LineWriter final : public host::OpenFile {
  public:
    // The role names the file in the operator's messages ("the activity log").
    LineWriter(host::Machine& machine, host::OpenFileTable& files,
               std::string_view role = "the file");
    ~LineWriter(); // closes the handle if still open; writes nothing out
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // New contents (created when missing, cut at the first write-out).
    void openForWrite(std::string_view path);
    // After the contents (created when missing, its folder then synced; over
    // an end-of-file mark in the last 128 bytes). Each buffer lands whole at the end of the file,
    // or, on a full disk, not at all.
    void openForAppend(std::string_view path);
    void writeItem(std::string_view item, Separator separator);
    bool isOpen() const { return open_; }
    // Write out what is buffered and put the file on the disk (an appended
    // file's folder entry went there when the file was made): when it
    // returns, a power cut loses nothing written so far. The file stays open. Gives
    // the failure met instead of raising it, so that the caller can first
    // finish what must not wait for it; a full disk closes the file (the
    // bytes that fitted stay in it), as a write that finds it does.
    std::optional<failure::Failure> tryCommit();
    // The same, raising the failure met.
    void commit();

    // OpenFile
    const std::string& fullPath() const override { return path_; }
    host::OpenMode openMode() const override { return mode_; }
    // Does nothing on a closed writer.
    void close() override;
    void closeDropping() noexcept override;

  private:
    // The checks before an opening: a path given, resolved, without a
    // wildcard and not open already. Gives the full path.
    std::string checkedPath(std::string_view path);
    // Open the file, or create it empty, close it and open it again; true
    // when it existed.
    bool openOrCreate(const std::string& full, host::Access access);
    // The position of the first end-of-file mark in the last 128 bytes,
    // if there is one.
    std::optional<failure::FailureKind> findEndOfFileMark(std::optional<std::int64_t>& mark);
    // Open the file again for writing at the position (over what is there).
    std::optional<failure::FailureKind> reopenAt(const std::string& full, std::int64_t position);
    // After a short write while appending: cut the file back to where that
    // write began.
    void cutBack(std::size_t written);
    void enter(std::string full, host::OpenMode mode, bool cutPending);
    // Bytes into the buffer, sending it when a byte finds it full.
    void add(std::string_view bytes);
    // Send the buffer (after a pending cut) and empty it.
    std::optional<failure::FailureKind> writeOut();
    std::optional<failure::FailureKind> send(std::string_view bytes);
    // In writeItem: raise a failure met; a full disk closes the file first.
    void raiseIfFailed(std::optional<failure::FailureKind> failed);
    // A failure of the file at a full path, `doing` what to it ("writing"),
    // for the operator; the machine's reason when it refused the last call
    // (a full disk is no refusal: the write came up short).
    [[noreturn]] void fail(failure::FailureKind kind, std::string_view doing, std::string_view full,
                           host::MachineReason reason);
    failure::Detail detailOf(failure::FailureKind kind, std::string_view doing,
                             std::string_view full, host::MachineReason reason);
    // Write out, close and leave the table; the first failure met.
    std::optional<failure::FailureKind> finish();
    // Close the handle and leave the table; the close's answer.
    host::DosError release();

    host::Machine& machine_;
    host::OpenFileTable& files_;
    std::string role_;
    std::string path_;
    host::OpenMode mode_ = host::OpenMode::write;
    host::Handle handle_ = -1;
    bool open_ = false;
    bool cutPending_ = false;
    std::uint8_t column_ = 0;
    std::array<char, 512> buffer_{};
    std::size_t buffered_ = 0;
};

} // namespace tolvane::output
