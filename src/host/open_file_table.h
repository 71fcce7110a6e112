// The table of every file the program has open, readers and writers alike,
// each with its full path and mode.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::host {

enum class OpenMode { read, write, append };

// A reader or writer as the table sees it.
class OpenFile {
  public:
    virtual const std::string& fullPath() const = 0;
    virtual OpenMode openMode() const = 0;
    // Write out what is buffered and close; raises the failure it meets.
    virtual void close() = 0;
    // The same, at the end of the run: a refusal drops the buffer silently.
    virtual void closeDropping() noexcept = 0;

  protected:
    ~OpenFile() = default;
};

class OpenFileTable {
  public:
    void add(OpenFile& file);
    void remove(const OpenFile& file);

    // Whether a file with this full path is open in any mode.
    bool isOpen(std::string_view fullPath) const;
    // Whether it is open for writing or appending.
    bool isOpenForWriting(std::string_view fullPath) const;
    bool empty() const { return entries_.empty(); }

    // Close every entry in the order they were opened; the first failure
    // propagates and the entries not yet taken stay open.
    void closeAll();
    // Close every entry, dropping whatever the system refuses.
    void closeAllDropping() noexcept;

  private:
    std::vector<OpenFile*> entries_;
};

} // namespace tolvane::host
