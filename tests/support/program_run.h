// Running the built programs for real: in a pseudo-terminal (a real termios
// terminal that the test reads and types into) or with output redirected.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::test {

struct Launch {
    std::string program;                  // host path
    std::vector<std::string> arguments;   // after the program name
    std::string directory;                // where it starts
    std::vector<std::string> environment; // NAME=VALUE entries set on top of the test's own
    std::vector<std::string> unset;       // entries removed
    // Run in the child after the environment is set, before it changes to
    // `directory` and starts the program: limits, a private mount and the
    // like. A hook that cannot do its work writes why to standard error and
    // ends the child with _exit(125).
    std::function<void()> inChild;
};

// A program in a pseudo-terminal of 80 x 25 that is its controlling terminal.
class TerminalRun {
  public:
    explicit TerminalRun(const Launch& launch);
    ~TerminalRun(); // kills the program if it still runs
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    // Read output until it holds the text (counted from the start of the
    // run, after `from` bytes) or the time is up; true when it appeared.
    bool waitFor(const std::string& text, std::chrono::milliseconds limit, std::size_t from = 0);
    // Type bytes at the keyboard.
    void type(const std::string& bytes);
    // Ctrl+C as the terminal sends it (SIGINT to the foreground group).
    void interrupt();
    // Wait for the end; the exit code, or nullopt when it did not end in
    // time (the destructor kills it).
    std::optional<int> wait(std::chrono::milliseconds limit);
    // Go on reading the output for a while (answering cursor queries)
    // without waiting for anything in particular.
    void watch(std::chrono::milliseconds time);
    // Whether the program has ended, as far as the last read knows.
    bool ended() const { return ended_; }
    // Everything the program wrote to the terminal so far.
    const std::string& output() const { return output_; }
    int pid() const { return pid_; }

    // The terminal's answer to a cursor query (ESC [ 6 n): called with the
    // output from where the last call left off up to and including each
    // query; what it gives back is typed as the terminal's reply. Without
    // one, queries go unanswered.
    using Responder = std::function<std::string(std::string_view)>;
    void answerCursorQueries(Responder responder) { responder_ = std::move(responder); }

  private:
    void pump(std::chrono::milliseconds limit);
    void reap();
    void answerQueries();
    int master_ = -1;
    int pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
    std::string output_;
    Responder responder_;
    std::size_t answered_ = 0; // output handed to the responder so far
    std::size_t scanned_ = 0;  // output searched for queries so far
};

struct RedirectedResult {
    int exitCode = -1;
    std::string output; // standard output
    std::string errors; // standard error
};

// A program with standard input from /dev/null and output into a pipe, and
// no controlling terminal.
RedirectedResult runRedirected(const Launch& launch, std::chrono::milliseconds limit);

// The same, watched while it runs, so that a test can signal it midway.
class RedirectedRun {
  public:
    explicit RedirectedRun(const Launch& launch);
    ~RedirectedRun(); // kills the program if it still runs
    RedirectedRun(const RedirectedRun&) = delete;
    RedirectedRun& operator=(const RedirectedRun&) = delete;

    // Read until standard output holds the text (after `from` bytes) or
    // the time is up; true when it appeared.
    bool waitFor(const std::string& text, std::chrono::milliseconds limit, std::size_t from = 0);
    // Send a signal to the program (kill -INT and the like).
    void signal(int number);
    // Wait for the end and for both pipes to close; the exit code, or
    // nullopt when it did not end in time.
    std::optional<int> wait(std::chrono::milliseconds limit);
    // Kill it now, with whatever it started in its session; the exit code
    // it then ends with.
    int stop();
    const std::string& output() const { return output_; }
    const std::string& errors() const { return errors_; }
    int pid() const { return pid_; }

  private:
    void pump(std::chrono::milliseconds limit);
    void reap(int flags);
    int pid_ = -1;
    int pipes_[2] = {-1, -1}; // reading ends: standard output, standard error
    bool ended_ = false;
    int exitCode_ = -1;
    std::string output_;
    std::string errors_;
};

} // namespace tolvane::test
