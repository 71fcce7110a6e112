// The 80-column colour text screen: a model of rows 1 to 25, the colour in
// force and the cursor, and its output to the terminal (colours, scrolling
// region, cursor) or, when standard output is redirected, as plain bytes.
#pragma once

#include "host/machine.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::console {

inline constexpr int columns = 80;
inline constexpr int rows = 25;
inline constexpr int textRows = 24; // rows 1 to 24 scroll and clear; row 25 is left alone

// Colour numbers are 0..15; a byte each keeps the screen's model small.
struct Cell {
    char ch = ' ';
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
};

// How the end of the run leaves the terminal's colours: in the colour in
// force (the closing screen ends on 15 on 0), or as the terminal had them
// before the run (after a failure).
enum class Finish { inColour, asFound };

// The console of one run.
//
// The model is the physical screen. With standard output redirected the text
// goes to the stream instead, with the item and tab rules counted in the
// stream's own columns; the screen (and so the model) then only sees the
// clears and the colours.
class Console {
  public:
    explicit Console(host::Machine& machine);

    host::Machine& machine() { return machine_; }

    // Colour number 0..15 on background 0.
    void setColour(int foreground);
    int colour() const { return foreground_; }
    // Rows 1 to 24 blank in the colour in force, cursor to row 1, column 1.
    void clear();
    // One item: a line end first when it is longer than the room left on the
    // row and the cursor is not in column 1; then the text; then a line end
    // when asked.
    void writeItem(std::string_view text, bool lineEnd);
    void writeLine(std::string_view text) { writeItem(text, true); }
    // Text at the cursor with no item rule (wraps at the right edge).
    void writeText(std::string_view text);
    void lineEnd();
    // Blanks up to column n (a line end first when the cursor is past it).
    void tabTo(int column);
    // After a command has run: take the cursor position the console reports
    // (row 25: a line end first).
    void afterCommand();
    // At the end of the run: hand the terminal back (scrolling region reset,
    // the colours as asked; the screen and the cursor stay as they are).
    // Output after it sets the region again.
    void finish(Finish colours = Finish::inColour);

    // The model, for tests and for the terminal output.
    const Cell& cell(int row, int column) const; // 1-based
    std::string rowText(int row) const;          // 80 characters
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }

  private:
    // Standard output is the console, and one that takes control sequences
    // (TERM=dumb takes none: it gets the plain text, as a redirection does).
    // Asked once, with whether colours are wanted (NO_COLOR set and not
    // empty: none).
    bool terminal();
    int column(); // the column of the output in use
    void put(char ch);
    // The physical screen: model and terminal bytes.
    void screenPut(char ch);
    void screenLineEnd();
    void scrollTextArea();
    void startTerminal(bool clearing);
    void syncColour();
    void moveTerminalCursor();
    void flush();
    // A blank in the colour in force.
    Cell blank() const { return Cell{' ', static_cast<std::uint8_t>(foreground_), 0}; }

    host::Machine& machine_;
    std::optional<bool> terminal_;
    bool colours_ = true;
    std::array<std::array<Cell, columns>, rows> cells_{};
    int foreground_ = 7;
    int row_ = 1;
    int column_ = 1;       // 81 = just past the right edge
    int streamColumn_ = 1; // redirected output: the column in that stream
    // The terminal: whether the cursors are tied, whether the scrolling
    // region is set, the SGR colour it has (unknown at first and after a
    // command), the bytes not yet sent.
    bool started_ = false; // the model's cursor is tied to the terminal's
    bool regionSet_ = false;
    std::optional<int> terminalColour_;
    std::string pending_;
};

} // namespace tolvane::console
