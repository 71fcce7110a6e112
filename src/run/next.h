// How the run goes on after each of its steps: with the next step, or to its
// end with an exit code.
#pragma once

#include <optional>

namespace tolvane::run {

// The end of the run, with the exit code it gives back (the low 8 bits of
// the code asked for).
struct RunEnd {
    explicit constexpr RunEnd(int code) : exitCode(code & 0xFF) {}
    int exitCode;
};

// What a step says of the run: it goes on, or it ends.
class Next {
  public:
    constexpr Next() = default;
    constexpr Next(RunEnd end) : end_(end) {}

    constexpr bool goesOn() const { return !end_; }
    // The end, for a step that did not go on.
    constexpr RunEnd end() const { return *end_; }

  private:
    std::optional<RunEnd> end_;
};

inline constexpr Next goOn{};

} // namespace tolvane::run
