// A fax station on the memory machine: the start-up folder with its
// configuration and sender list, the fax folder, a clock, and a whole run of
// the program in-process.
#pragma once

#include "bgfax/bgfax.h"
#include "command/interpreter.h"
#include "failure/failure.h"
#include "host/memory_machine.h"
#include "input/station.h"
#include "run/program.h"
#include "support/station_config.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::run::test {

inline constexpr const char* startDir = "C:\\STATION";
inline constexpr const char* faxDir = "C:\\BGFAX\\FAX";
inline constexpr const char* recordPath = "C:\\BGFAX\\FAX\\NEWFAX.DAT";
inline constexpr const char* listPath = "C:\\STATION\\SENDERS.LST";
inline constexpr const char* logPath = "C:\\STATION\\TOLVANE.LOG";
inline constexpr const char* interpreter = "C:\\DOS\\COMMAND.COM";
inline constexpr const char* faxLine = "C:\\BGFAX\\BGFAX.EXE";
inline constexpr const char* lineHome = "C:\\BGFAX"; // the fax line's transcript and copies
inline constexpr const char* lockPath = "C:\\BGFAX\\FAX\\TOLVANE.LCK";

// The values of TOLVANE.CFG the run goes by, set to this station's.
struct Settings : input::Config {
    Settings()
        : input::Config{test::recordPath, listPath, test::logPath, "5551234", faxDir,
                        "18:00:00",       "N"} {}
};

// The record text of a received fax: 32 characters of other data, the fax
// name at 33 to 43 and the sender at 46 to 57, as the fax program pads them.
inline std::string recordText(std::string_view faxName, std::string_view senderId) {
    std::string text = "20261222 101500 COM1 14400 V.17 ";
    text += std::string(faxName) + std::string(11 - std::min<std::size_t>(11, faxName.size()), ' ');
    text += "  ";
    text += senderId;
    return text;
}

class Station : public ::testing::Test {
  protected:
    Station() {
        machine.makeDirectory(startDir);
        machine.makeDirectory(faxDir);
        machine.setCurrent('C', "\\STATION");
        machine.setEnvironment({"PATH=C:\\BGFAX", std::string("COMSPEC=") + interpreter});
        machine.addProgram("BGFAX", faxLine); // the fax program, found along PATH
        machine.setStdoutIsConsole(false);
        machine.setStdinIsConsole(false);
        setTime(10, 15, 0);
        machine.setProgramHandler(
            [this](host::MemoryMachine& m, std::string_view, const std::vector<std::string>& args) {
                return interpret(m, args);
            });
        configure(Settings{});
        senders("+1 555 0100\r\nJUNKFAX INC\r\nEOF\r\n");
    }

    void setTime(int hour, int minute, int second, int hundredths = 0) {
        machine.setClock(host::DateTime{2026, 12, 22, hour, minute, second, hundredths});
    }
    void configure(const Settings& s) {
        using Value = input::ConfigValue;
        config(tolvane::test::StationConfig()
                   .set(Value::unused1, "TOLVANE demo")
                   .set(Value::faxRecord, s.recordPath)
                   .set(Value::senderList, s.senderListPath)
                   .set(Value::activityLog, s.logPath)
                   .set(Value::forwardTo, s.forwardNumber)
                   .set(Value::faxFolder, s.faxDirectory)
                   .set(Value::holdTime, s.holdUntil)
                   .set(Value::holdMode, s.holdMode)
                   .text());
    }
    void config(std::string_view text) {
        machine.writeFile(std::string(startDir) + "\\" + input::configFileName, text);
    }
    void senders(std::string_view text) { machine.writeFile(listPath, text); }
    // A fax as the fax program leaves it: the file and its record.
    void receive(std::string_view faxName, std::string_view senderId,
                 std::string_view record = recordPath) {
        machine.writeFile(std::string(faxDir) + "\\" + std::string(faxName),
                          "fax from " + std::string(senderId));
        machine.writeFile(record, "\"1\",\"2\"," + recordText(faxName, senderId) + "\r\n");
    }
    void queue(std::string_view name) {
        machine.writeFile(std::string(faxDir) + "\\" + std::string(name), "queued fax");
    }

    // One run, started like the fax program's batch file does, from the
    // station folder.
    int run() {
        machine.setCurrent('C', "\\STATION");
        return runProgram(machine);
    }
    std::string file(std::string_view path) const {
        return machine.fileContents(path).value_or("<missing>");
    }
    bool exists(std::string_view path) const { return machine.fileExists(path); }
    // Every file on the disk but the station's lock, which every run that
    // gets past the configuration leaves (empty) in the fax folder.
    std::map<std::string, std::string> filesBesidesTheLock() const {
        auto files = machine.allFiles();
        files.erase(lockPath);
        return files;
    }
    std::string log() const { return file(logPath); }
    // The screen text, as redirected output.
    const std::string& screen() const { return machine.output(); }
    // The scripts the interpreter was started for ("SEND.BAT", ...).
    std::vector<std::string> scriptsRun() const {
        std::vector<std::string> names;
        for (const auto& e : machine.executions())
            if (e.program == interpreter && e.arguments.size() == 2)
                names.push_back(e.arguments[1]);
        return names;
    }

    // From here on the scripts run for real: the command interpreter and
    // the fax line in-process, each attempt of the line ending as the
    // outcomes say (BGFAX_OUTCOMES), its transcript in lineHome.
    void realLine(std::string_view outcomes) {
        machine.makeDirectory(lineHome);
        machine.addProgram("BGFAX", faxLine);
        machine.setEnvironment({"PATH=C:\\BGFAX", std::string("COMSPEC=") + interpreter,
                                std::string("BGFAX_HOME=") + lineHome,
                                "BGFAX_OUTCOMES=" + std::string(outcomes)});
        machine.setProgramHandler([this](host::MemoryMachine& m, std::string_view program,
                                         const std::vector<std::string>& args) {
            if (program == faxLine) return bgfax::runBgfax(m, args);
            noteScript(m, args);
            return command::runInterpreter(m, args, [] { return std::nullopt; });
        });
    }
    std::string transcript() const { return file(std::string(lineHome) + "\\BGFAX.TRN"); }

    // The script the interpreter was started for, as it stands on the disk
    // (also kept in scriptTexts); "" when it was started without one.
    std::string noteScript(host::MemoryMachine& m, const std::vector<std::string>& args) {
        if (args.size() != 2) return "";
        std::string dir;
        m.currentDirectory('C', dir);
        const std::string script = "C:" + (dir == "\\" ? std::string() : dir) + "\\" + args[1];
        const std::string text = m.fileContents(script).value_or("<missing>");
        scriptTexts.push_back(text);
        return text;
    }

    // What the interpreter does here: note the script as it stands on the
    // disk, and for NAME.BAT make the copy into the queue.
    int interpret(host::MemoryMachine& m, const std::vector<std::string>& args) {
        const std::string text = noteScript(m, args);
        if (args.size() == 2 && args[1] == "NAME.BAT" && text.rfind("COPY ", 0) == 0) {
            std::string name = text.substr(5, text.find(" *.REC") - 5);
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
            const std::string from = std::string(faxDir) + "\\" + name;
            const std::string to = from.substr(0, from.rfind('.')) + ".REC";
            if (auto bytes = m.fileContents(from)) m.writeFile(to, *bytes);
        }
        return 0;
    }

    host::MemoryMachine machine;
    std::vector<std::string> scriptTexts; // each script as it was run
};

} // namespace tolvane::run::test
