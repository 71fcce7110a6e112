// The real station (support/real_station.h) for the tests that run the
// built programs, with the names they use.
#pragma once

#include "support/program_run.h"
#include "support/real_station.h"
#include "support/station_config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace tolvane::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::built;
using test::Launch;
using test::RealStation;
using test::RedirectedResult;
using test::RedirectedRun;
using test::runRedirected;
using test::StationConfig;
using test::TerminalRun;
using ConfigValue = input::ConfigValue;

// Fax name -> how many times the stand-in fax line took the fax whole: its
// copies (*.SNT) in the fax folder that hold the fax's bytes.
inline std::map<std::string, int> deliveredCopies(const fs::path& faxFolder,
                                                  const std::map<std::string, std::string>& faxes) {
    std::map<std::string, int> count;
    for (const auto& entry : fs::directory_iterator(faxFolder)) {
        if (entry.path().extension() != ".SNT") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream sent;
        sent << in.rdbuf();
        for (const auto& [name, bytes] : faxes)
            if (sent.str() == bytes) ++count[name];
    }
    return count;
}

// Whether a process waits for a lock (a line of /proc/locks shows it).
inline bool waitsForALock(int pid) {
    std::ifstream locks("/proc/locks");
    const std::string holder = " " + std::to_string(pid) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("-> FLOCK") != std::string::npos && line.find(holder) != std::string::npos)
            return true;
    return false;
}

} // namespace tolvane::e2e
