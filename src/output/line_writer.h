// Writing a text file as items with separators, through a 512-byte buffer.
#pragma once

#include "host/machine.h"
#include "host/open_file_table.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::output {

enum class Separator { none, nextZone, endOfLine };

inline constexpr int zoneWidth = 14;

// A writer for one role (a command script, the activity log). Closed until
// opened; open writers stand in the OpenFileTable.
class LineWriter final : public host::OpenFile {
  public:
    LineWriter(host::Machine& machine, host::OpenFileTable& files);
    ~LineWriter(); // closes the handle if still open; writes nothing out
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // New contents (created when missing, cut at the first write-out).
    void openForWrite(std::string_view path);
    // After the contents (created when missing; over an end-of-file mark in
    // the last 128 bytes).
    void openForAppend(std::string_view path);
    void writeItem(std::string_view item, Separator separator);
    bool isOpen() const { return open_; }

    // OpenFile
    const std::string& fullPath() const override { return path_; }
    host::OpenMode openMode() const override { return mode_; }
    // Does nothing on a closed writer.
    void close() override;
    void closeDropping() noexcept override;

  private:
    host::Machine& machine_;
    host::OpenFileTable& files_;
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
