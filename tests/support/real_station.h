// A fax station in a temporary host folder, run with the built programs:
// drive C is the folder, with the start-up folder STATION (TOLVANE.CFG and
// the sender list) and the fax folder FAX; the interpreter is
// tolvane-command, and bgfax is found along PATH.
#pragma once

#include "support/program_run.h"
#include "support/station_config.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::test {

// A program of this build, by its host path.
inline std::string built(const char* name) {
    return std::string(TOLVANE_BUILD_DIR) + "/" + name;
}

class RealStation : public ::testing::Test {
  protected:
    RealStation() {
        std::filesystem::create_directories(root / "STATION");
        std::filesystem::create_directories(root / "FAX");
        configure("00:00:00", "N");
        senders("+1 555 0100\r\nJUNKFAX INC\r\nEOF\r\n");
    }

    // TOLVANE.CFG in the start-up folder.
    void configure(const StationConfig& config, std::string_view lineEnd = "\r\n") {
        write(std::string("STATION/") + input::configFileName, config.text(lineEnd));
    }
    void configure(const std::string& holdUntil, const std::string& holdMode,
                   const std::string& faxDirectory = "C:\\FAX") {
        configure(StationConfig()
                      .set(StationConfig::Value::holdTime, holdUntil)
                      .set(StationConfig::Value::holdMode, holdMode)
                      .set(StationConfig::Value::faxFolder, faxDirectory));
    }
    void senders(const std::string& text) { write("STATION/SENDERS.LST", text); }

    void write(const std::string& relative, const std::string& bytes) {
        std::ofstream out(root / relative, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string read(const std::string& relative) const {
        std::ifstream in(root / relative, std::ios::binary);
        if (!in) return "<missing>";
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool exists(const std::string& relative) const {
        return std::filesystem::exists(root / relative);
    }

    // What every program of the station sees.
    Launch launch(const std::string& program, std::vector<std::string> arguments,
                  const std::string& directory) const {
        Launch l;
        l.program = program;
        l.arguments = std::move(arguments);
        l.directory = (root / directory).string();
        l.environment = {"DOSDRIVES=C=" + root.string(), "COMSPEC=" + built("tolvane-command"),
                         "PATH=" + std::string(TOLVANE_BUILD_DIR) + ":/usr/bin:/bin"};
        l.environment.insert(l.environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        l.unset = {"BGFAX_OUTCOMES", "BGFAX_HOME"};
        return l;
    }
    Launch tolvane() const { return launch(built("tolvane"), {}, "STATION"); }

    // A fax from the sender arrives: the fax program writes the fax file
    // into the fax folder and its record.
    void receive(const std::string& faxName, const std::string& senderId) {
        const auto r = runRedirected(
            launch(built("bgfax"), {"/RECEIVE", faxName, senderId, "C:\\FAX\\NEWFAX.DAT"}, "FAX"),
            std::chrono::seconds(10));
        ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
    }
    RedirectedResult runTolvane(std::chrono::milliseconds limit = std::chrono::seconds(60)) const {
        return runRedirected(tolvane(), limit);
    }

    TempFolder folder{"tolvane-e2e."};
    const std::filesystem::path root = folder.path();
    std::vector<std::string> extraEnvironment; // e.g. BGFAX_OUTCOMES=2,0
};

} // namespace tolvane::test
