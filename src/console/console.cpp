// The screen model and its two outputs.
//
// On a terminal every change of the model goes out at once as bytes that
// make the terminal show the same: SGR colours, a scrolling region of rows 1
// to 24 so that row 25 never scrolls, a clear row by row (an erase to the end
// of the screen would blank row 25 too), and explicit line ends where the
// terminal's own wrapping or scrolling would differ from the PC's. With
// standard output redirected the text goes to the stream as plain bytes; the
// screen itself only sees the clears and the colours.
#include "console/console.h"

#include <algorithm>

namespace tolvane::console {

namespace {

constexpr char escape = '\x1b';

// The index into the screen model of a row or a column counted from 1. The
// cursor is always on the screen; a position from outside that is not wraps
// to a large index, which at() refuses.
std::size_t fromOne(int position) {
    return static_cast<std::size_t>(position - 1);
}

// The PC numbers its colours blue = 1, green = 2, red = 4; ANSI numbers them
// red = 1, green = 2, blue = 4. So PC 4 (red) is ANSI 1, PC 14 (yellow) is
// bright ANSI 3.
int ansiHue(int pc) {
    return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
}

// SGR for a PC colour on black: 0-7 among 30-37, 8-15 among the bright 90-97.
std::string sgr(int foreground) {
    const int hue = ansiHue(foreground & 7);
    const int code = foreground < 8 ? 30 + hue : 90 + hue;
    return std::string{escape} + "[0;" + std::to_string(code) + ";40m";
}

// The scrolling region reset with the cursor kept where it is (saved
// before, restored after: resetting the region homes it), and the
// terminal's own colours.
constexpr std::string_view regionReset = "\0337\033[r\0338"; // ESC 7, ESC [ r, ESC 8
constexpr std::string_view ownColours = "\x1b[0m";

std::string moveTo(int row, int column) {
    return std::string{escape} + "[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

} // namespace

Console::Console(host::Machine& machine) : machine_(machine) {}

bool Console::terminal() {
    if (terminal_) return *terminal_;
    bool dumb = false;
    for (const std::string& entry : machine_.environment()) {
        if (entry == "TERM=dumb") dumb = true;
        if (entry.starts_with("NO_COLOR=") && entry.size() > 9) colours_ = false;
    }
    terminal_ = !dumb && machine_.stdoutIsConsole();
    return *terminal_;
}

int Console::column() {
    return terminal() ? column_ : streamColumn_;
}

void Console::setColour(int foreground) {
    foreground_ = std::clamp(foreground, 0, 15);
}

void Console::clear() {
    for (std::size_t r = 0; r < std::size_t{textRows}; ++r)
        cells_[r].fill(blank());
    row_ = 1;
    column_ = 1;
    // Redirected, the clear is the screen's alone: the stream's column stays.
    if (!terminal()) return;
    startTerminal(true);
    syncColour();
    for (int r = 1; r <= textRows; ++r) {
        pending_ += moveTo(r, 1);
        pending_ += std::string{escape} + "[2K";
    }
    pending_ += moveTo(1, 1);
    flush();
}

void Console::writeItem(std::string_view text, bool lineEnd) {
    const int room = std::max(0, columns + 1 - column());
    if (!text.empty() && column() != 1 && static_cast<int>(text.size()) > room) this->lineEnd();
    writeText(text);
    if (lineEnd) this->lineEnd();
}

void Console::writeText(std::string_view text) {
    for (char ch : text)
        put(ch);
    flush();
}

void Console::lineEnd() {
    if (terminal()) {
        screenLineEnd();
    } else {
        pending_ += "\r\n";
        streamColumn_ = 1;
    }
    flush();
}

void Console::tabTo(int column) {
    column = std::clamp(column, 1, columns);
    if (this->column() > column) lineEnd();
    while (this->column() < column)
        put(' ');
    flush();
}

void Console::afterCommand() {
    // Redirected, the command's output went to the same stream; where it
    // left that stream's column is not known, and the screen was not used.
    if (!terminal()) return;
    started_ = true;
    // The command may have changed the terminal's colour.
    terminalColour_.reset();
    if (auto position = machine_.queryCursor()) {
        row_ = std::clamp(position->row, 1, rows);
        column_ = std::clamp(position->column, 1, columns);
    } else {
        // The console does not say where the cursor is. The interpreter ends
        // every line it prints, so the command most likely left the cursor
        // in column 1 at least one row further down (on row 24, where its
        // output scrolled the text area, it stays there). Nothing is sent:
        // the terminal's cursor is wherever the command really left it, and
        // what comes next (text, line ends) goes on from there.
        row_ = std::min(row_ + 1, textRows);
        column_ = 1;
    }
    if (row_ == rows) lineEnd();
}

void Console::finish(Finish colours) {
    // Nothing was sent to the terminal: nothing to undo.
    if (!terminal() || !started_) return;
    if (regionSet_) {
        // Resetting the region homes the cursor: put it back where it was.
        // Just past the right edge it stays in column 80.
        pending_ += std::string{escape} + "[r";
        pending_ += moveTo(row_, std::min(column_, columns));
        regionSet_ = false;
    }
    if (colours == Finish::inColour) {
        syncColour();
    } else if (colours_) {
        pending_ += ownColours;
        terminalColour_.reset();
    }
    machine_.setTerminalRestore("");
    flush();
}

const Cell& Console::cell(int row, int column) const {
    return cells_.at(fromOne(row)).at(fromOne(column));
}

std::string Console::rowText(int row) const {
    std::string text;
    for (const Cell& c : cells_.at(fromOne(row)))
        text += c.ch;
    return text;
}

void Console::put(char ch) {
    if (terminal()) {
        screenPut(ch);
    } else {
        pending_ += ch;
        ++streamColumn_;
    }
}

void Console::screenPut(char ch) {
    startTerminal(false);
    // Just past the right edge: the character goes to column 1 of the next
    // row. The line end is sent as such, so a wider terminal agrees too.
    if (column_ > columns) screenLineEnd();
    cells_[fromOne(row_)][fromOne(column_)] = Cell{ch, static_cast<std::uint8_t>(foreground_), 0};
    syncColour();
    pending_ += ch;
    ++column_;
}

void Console::screenLineEnd() {
    startTerminal(false);
    syncColour(); // a scroll blanks row 24 in the colour in force
    if (row_ == rows) {
        // Row 25 lies below the scrolling region, where a line feed would do
        // nothing: go to row 24 and scroll from there.
        pending_ += moveTo(textRows, 1);
        pending_ += '\n';
    } else {
        pending_ += "\r\n";
    }
    if (row_ >= textRows) {
        scrollTextArea();
        row_ = textRows;
    } else {
        ++row_;
    }
    column_ = 1;
}

void Console::scrollTextArea() {
    std::copy(cells_.begin() + 1, cells_.begin() + textRows, cells_.begin());
    cells_[textRows - 1].fill(blank());
}

void Console::startTerminal(bool clearing) {
    if (regionSet_) return;
    if (!started_) {
        // Before the first output the model's cursor is not tied to the
        // terminal yet: take the terminal's (a clear does not need it). With
        // no answer the model stays at row 1, column 1, where setting the
        // region puts the terminal's cursor.
        started_ = true;
        if (!clearing) {
            if (auto start = machine_.queryCursor()) {
                row_ = std::clamp(start->row, 1, rows);
                column_ = std::clamp(start->column, 1, columns);
            }
        }
    }
    pending_ += std::string{escape} + "[1;24r"; // also homes the cursor
    regionSet_ = true;
    // Should a signal end the process, the terminal is put back.
    machine_.setTerminalRestore(colours_ ? std::string(regionReset) + std::string(ownColours)
                                         : std::string(regionReset));
    if (clearing) return;
    moveTerminalCursor();
    if (row_ == rows) screenLineEnd();
}

void Console::syncColour() {
    if (!colours_ || terminalColour_ == foreground_) return;
    pending_ += sgr(foreground_);
    terminalColour_ = foreground_;
}

void Console::moveTerminalCursor() {
    pending_ += moveTo(row_, std::min(column_, columns));
}

void Console::flush() {
    if (pending_.empty()) return;
    machine_.writeOutput(pending_);
    pending_.clear();
}

} // namespace tolvane::console
