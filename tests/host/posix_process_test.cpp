// Programs on the POSIX machine: starting and waiting, the child's
// directory and signals, and finding programs by name.
#include "host/posix_machine.h"

#include "posix_support.h"

#include <vector>

using namespace tolvane::host;
using posix_test::machineIn;
using posix_test::TempFolder;

namespace {

class PosixProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        t.makeFolder("bin");
        t.makeFolder("Work");
        m = machineIn(t / "Work", "C=" + t.path());
        ASSERT_TRUE(m);
        if (const char* path = std::getenv("PATH")) path_ = path;
    }
    void TearDown() override { setenv("PATH", path_.c_str(), 1); }

    // Runs a shell command line through the machine.
    DosError shell(const std::string& command, int& status) {
        const std::vector<std::string> arguments{"-c", command};
        return m->execute("/bin/sh", arguments, status);
    }

    TempFolder t;
    std::unique_ptr<PosixMachine> m;
    std::string path_;
};

TEST_F(PosixProcess, TheChildsExitStatusComesBack) {
    int status = -1;
    EXPECT_EQ(shell("exit 7", status), DosError::none);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(shell("kill -TERM $$", status), DosError::none);
    EXPECT_EQ(status, 128 + SIGTERM);
}

TEST_F(PosixProcess, TheChildStartsInTheCurrentDirectoryWithTheEnvironment) {
    t.makeFolder("Work/Sub");
    ASSERT_EQ(m->changeDirectory("SUB"), DosError::none);
    setenv("TOLVANE_PROBE", "probe value", 1);
    int status = -1;
    EXPECT_EQ(shell("pwd > where.txt; echo \"$TOLVANE_PROBE\" >> where.txt", status),
              DosError::none);
    unsetenv("TOLVANE_PROBE");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(t.contents("Work/Sub/where.txt"), t / "Work/Sub" + "\nprobe value\n");
}

TEST_F(PosixProcess, TheChildGetsSigintAndTheParentLetsItPass) {
    // The child signals this process and itself, as Ctrl+C on the terminal
    // would: the child dies of it, this process carries on.
    int status = -1;
    EXPECT_EQ(shell("kill -INT $PPID; kill -INT $$; sleep 1", status), DosError::none);
    EXPECT_EQ(status, 128 + SIGINT);
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_IGN); // the disposition is back
}

TEST_F(PosixProcess, DosPathsAreMappedAndRefusedStartsGiveDosErrors) {
    t.writeFile("bin/hello.sh", "#!/bin/sh\nexit 3\n", 0755);
    t.writeFile("bin/plain.sh", "#!/bin/sh\nexit 3\n", 0644);
    t.writeFile("bin/noshbang",
                "\x7f"
                "garbage",
                0755);
    int status = -1;
    EXPECT_EQ(m->execute("C:\\BIN\\HELLO.SH", {}, status), DosError::none);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(m->execute("..\\bin\\hello.sh", {}, status), DosError::none); // relative
    EXPECT_EQ(m->execute("C:\\BIN\\MISSING.EXE", {}, status), DosError::fileNotFound);
    EXPECT_EQ(m->execute("/nonexistent/program", {}, status), DosError::fileNotFound);
    EXPECT_EQ(m->execute("C:\\BIN\\PLAIN.SH", {}, status), DosError::accessDenied);
    EXPECT_EQ(m->execute("C:\\BIN\\NOSHBANG", {}, status), DosError::accessDenied);
    EXPECT_EQ(m->execute("C:\\BIN", {}, status), DosError::accessDenied);
    EXPECT_EQ(m->execute("Q:\\COMMAND.COM", {}, status), DosError::invalidDrive);
}

TEST_F(PosixProcess, ProgramsAreFoundRegardlessOfCaseInTheCwdThenAlongPath) {
    t.writeFile("bin/bgfax", "#!/bin/sh\n", 0755);
    t.writeFile("bin/Tool.Exe", "#!/bin/sh\n", 0755);
    t.writeFile("bin/send.bat", "ECHO\r\n", 0644); // a script needs no execute bit
    t.writeFile("bin/notexec", "#!/bin/sh\n", 0644);
    t.writeFile("Work/BGFAX.COM", "#!/bin/sh\n", 0755);

    // Host-style PATH.
    setenv("PATH", ("/nonexistent:" + t / "bin").c_str(), 1);
    EXPECT_EQ(m->findProgram("BGFAX"), t / "Work/BGFAX.COM"); // the current directory first
    EXPECT_EQ(m->findProgram("tool"), t / "bin/Tool.Exe");
    EXPECT_EQ(m->findProgram("TOOL.EXE"), t / "bin/Tool.Exe");
    EXPECT_EQ(m->findProgram("SEND"), t / "bin/send.bat");
    EXPECT_EQ(m->findProgram("notexec"), std::nullopt);
    EXPECT_EQ(m->findProgram("nothing"), std::nullopt);
    EXPECT_EQ(m->findProgram(""), std::nullopt);

    // DOS-style PATH, relative entries against the current directory.
    ::remove((t / "Work/BGFAX.COM").c_str());
    setenv("PATH", "C:\\NOWHERE;..\\BIN", 1);
    EXPECT_EQ(m->findProgram("bgfax"), t / "bin/bgfax");
    setenv("PATH", "C:\\BIN", 1);
    EXPECT_EQ(m->findProgram("bgfax"), t / "bin/bgfax");

    // What findProgram gives, execute takes.
    int status = -1;
    EXPECT_EQ(m->execute(*m->findProgram("bgfax"), {}, status), DosError::none);
    EXPECT_EQ(status, 0);
}

} // namespace

// Gathered screen text goes out before anything else may write to the
// stream or the run waits: a child's output, a diagnostic, a pause, the end.
TEST_F(PosixProcess, GatheredScreenTextKeepsItsPlaceAmongOtherWriters) {
    const std::string out = t / "Work/screen.txt";
    const int answer = posix_test::inChild([&] {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0) return 90;
        const auto written = [&] {
            struct stat st {};
            return fstat(fd, &st) == 0 ? st.st_size : -1;
        };
        m->gatherOutput();
        m->writeOutput("a");
        m->writeOutput("b");
        if (written() != 0) return 1; // gathered, not yet written
        int status = -1;
        if (shell("printf c", status) != DosError::none || status != 0) return 2;
        m->writeOutput("d");
        m->writeDiagnostic("e");
        m->writeOutput("f");
        m->waitForKey(0);
        if (written() != 7) return 3;
        m->writeOutput("g");
        m.reset(); // the end of the machine sends what is left
        return written() == 8 ? 0 : 4;
    });
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(t.contents("Work/screen.txt"), "abcde\nfg");
}
