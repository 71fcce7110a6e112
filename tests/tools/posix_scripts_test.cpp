// The command scripts of a fax station run for real on the POSIX host: the
// built tolvane-command runs SEND.BAT and NAME.BAT in a temporary fax
// folder, drive C is the host's root (no DOSDRIVES), and the built bgfax is
// found along PATH with its outcomes scripted.
#include "support/expected_scripts.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tolvane::test::Launch;
using tolvane::test::RedirectedResult;
using tolvane::test::retryScript;
using tolvane::test::sendLine;
using namespace std::chrono_literals;

const std::string buildDir = TOLVANE_BUILD_DIR;
const std::string faxBytes = std::string("fax page\0\x1A\r\nend", 15);

class PosixStation : public ::testing::Test {
  protected:
    PosixStation() { fs::create_directories(root / "FAX"); }

    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(root / "FAX" / name, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(root / "FAX" / name, std::ios::binary);
        if (!in) return "<missing>";
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool exists(const std::string& name) const { return fs::exists(root / "FAX" / name); }
    void setRights(const std::string& name, mode_t rights) const {
        ASSERT_EQ(::chmod((root / "FAX" / name).c_str(), rights), 0) << name;
    }
    mode_t rightsOf(const std::string& name) const {
        struct stat st {};
        if (::stat((root / "FAX" / name).c_str(), &st) != 0) return 07777;
        return st.st_mode & 0777;
    }

    // tolvane-command /C TEXT in the fax folder (with that umask, when
    // given).
    RedirectedResult command(const std::string& text, const std::string& outcomes = "0",
                             std::optional<mode_t> mask = std::nullopt) {
        Launch launch;
        if (mask) launch.inChild = [mask] { ::umask(*mask); };
        launch.program = buildDir + "/tolvane-command";
        launch.arguments = {"/C", text};
        launch.directory = (root / "FAX").string();
        launch.environment = {"PATH=" + buildDir + ":/usr/bin:/bin", "BGFAX_OUTCOMES=" + outcomes};
        launch.unset = {"DOSDRIVES", "BGFAX_HOME", "COMSPEC"};
        // Killed after half a minute: then the exit code is -1.
        tolvane::test::RedirectedRun run(launch);
        const std::optional<int> code = run.wait(30s);
        if (!code) run.stop();
        return {code.value_or(-1), run.output(), run.errors()};
    }
    // The SEND lines of the fax line's transcript.
    std::vector<std::string> sendings() const {
        std::vector<std::string> lines;
        std::istringstream in(read("BGFAX.TRN"));
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("SEND ")) lines.push_back(line);
        return lines;
    }
    // The copy the fax line kept of the sending on this transcript line.
    std::string copyOf(const std::string& sendLine) const {
        std::string name = sendLine.substr(sendLine.find("copy=") + 5);
        if (!name.empty() && name.back() == '\r') name.pop_back();
        return read(name);
    }

    tolvane::test::TempFolder folder{"tlv."};
    const fs::path root = folder.path();
};

struct RetryCase {
    const char* outcomes;
    bool olderBad; // FAX0001.BAD is there already, from an earlier run
    std::size_t attempts;
    bool badMade; // FAX0001.BAD made
    int exitCode;
};

class RetryScript : public PosixStation, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryScript, Runs) {
    const RetryCase& c = GetParam();
    write("FAX0001.REC", faxBytes);
    if (c.olderBad) write("FAX0001.BAD", "older");
    write("SEND.BAT", retryScript("FAX0001.REC", "5551234"));

    const RedirectedResult r = command("SEND.BAT", c.outcomes);
    ASSERT_NE(r.exitCode, -1) << "the script did not end: " << r.output;
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    const std::vector<std::string> sent = sendings();
    ASSERT_EQ(sent.size(), c.attempts) << r.output;
    EXPECT_EQ(exists("FAX0001.BAD"), c.badMade || c.olderBad) << r.output;
    if (c.badMade) {
        EXPECT_EQ(read("FAX0001.BAD"), faxBytes);
    }
    if (c.exitCode == 0) {
        EXPECT_EQ(copyOf(sent.back()), faxBytes);
    }
    if (c.olderBad) {
        EXPECT_EQ(read("FAX0001.BAD"), "older");
    }
    for (const std::string& line : sent)
        EXPECT_NE(line.find(" file=FAX0001.REC dest=5551234 "), std::string::npos) << line;

    EXPECT_NE(r.output.find(">BGFAX /SEND FAX0001.REC     5551234\r\n"), std::string::npos)
        << r.output;
    EXPECT_TRUE(r.output.ends_with(">END\r\nBad command or file name\r\n")) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, RetryScript,
    ::testing::Values(RetryCase{"0", false, 1, false, 0},  // sent at once
                      RetryCase{"2,0", false, 2, true, 0}, // fails once, then sent
                      RetryCase{"5", false, 1, false, 5},  // not worth a retry
                      RetryCase{"2", false, 2, true, 2},   // one retry, then end
                      RetryCase{"2", true, 1, false, 2})); // the mark there already ends it

TEST_F(PosixStation, ImmediateScriptSendsOnce) {
    write("FAX0001.FAX", faxBytes);
    write("SEND.BAT", sendLine("FAX0001.FAX", "5551234"));
    RedirectedResult r = command("SEND.BAT");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    ASSERT_EQ(sendings().size(), 1u);
    EXPECT_EQ(copyOf(sendings()[0]), faxBytes);
    EXPECT_NE(r.output.find(">BGFAX /SEND FAX0001.FAX     5551234\r\n"), std::string::npos);

    // Another fax of that name (the line answers the same one again from
    // its memory of what it sent), and its sending fails.
    write("FAX0001.FAX", faxBytes + "2");
    r = command("send", "2");
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_EQ(sendings().size(), 2u);
    EXPECT_FALSE(exists("FAX0001.BAD"));
}

TEST_F(PosixStation, NameScriptCopiesIntoTheQueue) {
    write("X", faxBytes);
    write("FAX2.FAX", "second");
    write("NAME.BAT", "COPY X *.REC\r\n");
    RedirectedResult r = command("NAME.BAT");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(read("X.REC"), faxBytes);
    EXPECT_NE(r.output.find(">COPY X *.REC\r\n        1 file(s) copied\r\n"), std::string::npos)
        << r.output;

    // A fax name with the blanks of the record's fixed columns.
    write("NAME.BAT", "COPY FAX2.FAX    *.REC\r\n");
    command("NAME.BAT");
    EXPECT_EQ(read("FAX2.REC"), "second");
}

TEST_F(PosixStation, CopyWithAWildcardTarget) {
    write("fax1.rec", faxBytes);
    RedirectedResult r = command("COPY FAX1.REC *.BAD");
    EXPECT_EQ(r.output, "        1 file(s) copied\r\n");
    EXPECT_EQ(read("FAX1.BAD"), faxBytes);

    r = command("COPY NONE.REC *.BAD");
    EXPECT_EQ(r.output, "File not found - NONE.REC\r\n        0 file(s) copied\r\n");
}

// The retry script's COPY of a fax to its .BAD: the copy is open to no
// more users than the fax, whatever was there under that name, and the
// umask still holds.
TEST_F(PosixStation, ACopyIsNoMoreReadableThanItsOriginal) {
    struct Case {
        mode_t source;
        mode_t mask;
        std::optional<mode_t> existingTarget;
        mode_t copy;
    };
    const Case cases[] = {
        {0600, 022, std::nullopt, 0600}, // a fax as HylaFAX keeps it
        {0640, 022, std::nullopt, 0640},
        {0644, 077, std::nullopt, 0600},
        {0600, 022, 0644, 0600}, // an older, wider .BAD is narrowed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "source " << c.source << ", umask " << c.mask
                                        << ", target " << c.existingTarget.value_or(0));
        std::error_code ignored;
        fs::remove(root / "FAX" / "FAX0001.BAD", ignored);
        write("FAX0001.REC", faxBytes);
        setRights("FAX0001.REC", c.source);
        if (c.existingTarget) {
            write("FAX0001.BAD", "older");
            setRights("FAX0001.BAD", *c.existingTarget);
        }
        const RedirectedResult r = command("COPY FAX0001.REC FAX0001.BAD", "0", c.mask);
        EXPECT_EQ(r.output, "        1 file(s) copied\r\n");
        EXPECT_EQ(read("FAX0001.BAD"), faxBytes);
        EXPECT_EQ(rightsOf("FAX0001.BAD"), c.copy) << std::oct << rightsOf("FAX0001.BAD");
    }
}

TEST_F(PosixStation, UnknownCommandsAndMissingLabels) {
    RedirectedResult r = command("NOSUCH /X");
    EXPECT_EQ(r.output, "Bad command or file name\r\n");

    write("T.BAT", "@ECHO OFF\r\nNOSUCH\r\nECHO on we go\r\nGOTO NOWHERE\r\nECHO never\r\n");
    r = command("t");
    EXPECT_EQ(r.output, "Bad command or file name\r\non we go\r\nLabel not found\r\n");
}

TEST_F(PosixStation, ExternalProgramsAndErrorlevel) {
    write("T.BAT", "@ECHO OFF\r\nBGFAX /SEND NONE.REC 1\r\nIF ERRORLEVEL 6 ECHO six\r\n"
                   "IF NOT ERRORLEVEL 7 ECHO not seven\r\n");
    const RedirectedResult r = command("T.BAT");
    EXPECT_EQ(r.exitCode, 6);
    EXPECT_NE(r.output.find("six\r\nnot seven\r\n"), std::string::npos) << r.output;
}

} // namespace

// A station whose BGFAX is a batch file in a folder on PATH: it runs as one
// in the current directory would, with its parameters, and its ERRORLEVEL
// comes back; it takes at most 127 characters of argument text.
TEST_F(PosixStation, BatchFileAlongPath) {
    fs::create_directories(root / "BIN");
    std::ofstream(root / "BIN" / "BGFAX.BAT", std::ios::binary)
        << "@ECHO OFF\r\nECHO wrapper got %1 %2 %3\r\nREALFAX %1 %2 %3\r\n";
    fs::create_symlink(buildDir + "/bgfax", root / "BIN" / "realfax");
    write("FAX0001.REC", faxBytes);
    Launch launch;
    launch.program = buildDir + "/tolvane-command";
    launch.arguments = {"/C", "BGFAX /SEND FAX0001.REC 5551234"};
    launch.directory = (root / "FAX").string();
    launch.environment = {"PATH=" + (root / "BIN").string() + ":/usr/bin:/bin", "BGFAX_OUTCOMES=3"};
    launch.unset = {"DOSDRIVES", "BGFAX_HOME", "COMSPEC"};
    tolvane::test::RedirectedRun run(launch);
    const std::optional<int> code = run.wait(30s);
    if (!code) run.stop();
    EXPECT_EQ(code.value_or(-1), 3) << run.output();
    EXPECT_NE(run.output().find("wrapper got /SEND FAX0001.REC 5551234\r\n"), std::string::npos)
        << run.output();
    ASSERT_EQ(sendings().size(), 1u);

    write("SHOW.BAT", "@ECHO %1\r\n");
    const RedirectedResult r = command("SHOW " + std::string(200, 'x'));
    EXPECT_EQ(r.output, std::string(126, 'x') + "\r\n");
}
