// A console on the memory machine, with the terminal its bytes make.
#pragma once

#include "console/console.h"
#include "console/screens.h"
#include "host/memory_machine.h"
#include "support/vt100.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tolvane::console::test {

using tolvane::test::Vt100;
using tolvane::test::Vt100Cell;

// What the terminal showed before the run: any cell still like this was
// never touched.
inline constexpr Vt100Cell untouched{'#', 3, 0};

// The memory machine with standard output and input on the console or
// redirected, and the terminal its bytes make; the rigs below add what
// writes to it.
struct TerminalMachine {
    explicit TerminalMachine(bool stdoutIsConsole = true, bool stdinIsConsole = true) {
        machine.setStdoutIsConsole(stdoutIsConsole);
        machine.setStdinIsConsole(stdinIsConsole);
    }
    Vt100 terminal() const {
        Vt100 t(untouched);
        t.feed(machine.output());
        return t;
    }

    host::MemoryMachine machine;
};

struct Rig : TerminalMachine {
    using TerminalMachine::TerminalMachine;
    Console console{machine};
};

// The colours of a row, one hex digit per cell.
inline std::string modelColours(const Console& console, int row) {
    std::string digits;
    for (int c = 1; c <= columns; ++c) {
        const Cell& cell = console.cell(row, c);
        digits += "0123456789ABCDEF"[cell.foreground];
        if (cell.background != 0) digits += '!';
    }
    return digits;
}

inline std::string terminalColours(const Vt100& t, int row) {
    std::string digits;
    for (int c = 1; c <= columns; ++c) {
        const Vt100Cell& cell = t.cell(row, c);
        digits += "0123456789ABCDEF"[cell.foreground];
        if (cell.background != 0) digits += '!';
    }
    return digits;
}

// A whole screen, with no break between its steps.
inline void play(Console& console, const Screen& screen) {
    for (const ScreenStep& step : screen)
        show(console, step);
}

// The terminal shows what the model holds (rows 1 to 24, cursor, colours)
// and row 25 was never touched. Any rig with the machine's terminal() and
// its console.
template <typename AnyRig> void expectTerminalAgrees(const AnyRig& rig) {
    const Vt100 t = rig.terminal();
    EXPECT_TRUE(t.unknown().empty()) << t.unknown().front();
    for (int r = 1; r <= textRows; ++r) {
        EXPECT_EQ(t.rowText(r), rig.console.rowText(r)) << "row " << r;
        EXPECT_EQ(terminalColours(t, r), modelColours(rig.console, r)) << "row " << r;
    }
    for (int c = 1; c <= columns; ++c)
        EXPECT_EQ(t.cell(rows, c), untouched) << "row 25";
    if (rig.console.cursorColumn() > columns) {
        EXPECT_EQ(t.column(), columns);
        EXPECT_TRUE(t.pendingWrap());
    } else {
        EXPECT_EQ(t.column(), rig.console.cursorColumn());
        EXPECT_FALSE(t.pendingWrap());
    }
    EXPECT_EQ(t.row(), rig.console.cursorRow());
    EXPECT_EQ(t.top(), 1);
    EXPECT_EQ(t.bottom(), textRows);
}

inline std::string blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

} // namespace tolvane::console::test
