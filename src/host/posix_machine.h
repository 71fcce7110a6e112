// The machine on a POSIX host: DOS drives mapped onto host folders by the
// DOSDRIVES table, names found regardless of letter case, attributes in the
// permission bits, host errors mapped onto DOS errors, the interpreter started
// as a child process, the terminal as keyboard and screen.
#pragma once

#include "host/machine.h"

#include <memory>
#include <string>

namespace tolvane::host {

class PosixMachine : public Machine {
  public:
    // Reads DOSDRIVES and the host's current directory. A host current
    // directory on no drive, or a malformed table, is a set-up error:
    // create() then gives nullptr and a message in `error`.
    static std::unique_ptr<PosixMachine> create(std::string& error);
    ~PosixMachine() override;

    // From here on, while standard output is no terminal, the screen's text
    // is gathered and written at the next wait (for a key, a lock or a
    // program), before a diagnostic and at the end of the machine: one
    // write where a run shows many pieces. On a terminal every piece still
    // goes out at once.
    void gatherOutput();

    DosVersion dosVersion() override;
    std::vector<std::string> environment() override;
    char currentDrive() override;
    bool driveExists(char drive) override;
    DosError currentDirectory(char drive, std::string& directory) override;
    DosError changeDirectory(std::string_view path) override;
    DosError open(std::string_view fullPath, Access access, Sharing sharing,
                  Handle& handle) override;
    DosError create(std::string_view fullPath, Handle& handle) override;
    DosError createCopy(std::string_view fullPath, std::string_view original,
                        Handle& handle) override;
    DosError read(Handle handle, std::span<char> buffer, std::size_t& count) override;
    DosError write(Handle handle, std::span<const char> bytes, std::size_t& count) override;
    DosError seek(Handle handle, std::int64_t offset, SeekFrom from,
                  std::int64_t& position) override;
    DosError close(Handle handle) override;
    DosError extendedError() override;
    DosError findFirst(std::string_view fullPattern, FileSearch& search) override;
    DosError listEntries(std::string_view fullPattern,
                         std::vector<DirectoryEntry>& entries) override;
    DosError remove(std::string_view fullPath) override;
    DosError rename(std::string_view fromFullPath, std::string_view toFullPath) override;
    DosError replace(std::string_view fromFullPath, std::string_view toFullPath) override;
    DosError sync(std::string_view fullPath) override;
    DosError commit(Handle handle) override;
    DosError lockFile(std::string_view fullPath) override;
    DateTime now() override;
    DosError execute(std::string_view program, std::span<const std::string> arguments,
                     int& exitStatus) override;
    std::optional<std::string> findProgram(std::string_view name) override;
    bool canStart(std::string_view program) override;
    bool stdinIsConsole() override;
    bool stdoutIsConsole() override;
    void takeKeyboard() override;
    void releaseKeyboard() override;
    bool takeBreakRequest() override;
    void flushKeyboard() override;
    bool waitForKey(std::optional<std::uint32_t> ticks) override;
    void readKey() override;
    void writeOutput(std::string_view bytes) override;
    std::optional<CursorPosition> queryCursor() override;
    void setTerminalRestore(std::string_view bytes) override;
    // Host path of a full DOS path ("C:\FAX\X.REC" -> "/srv/fax/FAX/x.rec"),
    // following existing entries regardless of case; for new components the
    // capitalised name. Empty when the drive is unknown.
    std::string hostPath(std::string_view fullPath) override;
    std::string errorText() override;
    void writeDiagnostic(std::string_view line) override;

  private:
    struct State;
    explicit PosixMachine(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace tolvane::host
