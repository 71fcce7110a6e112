// A small VT100/ANSI terminal for tests: an 80 x 25 grid of characters with
// colours, fed with the bytes a program writes to its terminal.
//
// It knows what TOLVANE and its command interpreter send: printable bytes
// with auto-wrap (a character in the last column leaves a pending wrap that
// the next printable byte carries out), CR, LF, BS, TAB, the scrolling region
// (ESC[t;br), cursor moves (ESC[r;cH, ESC[H, A/B/C/D/G/d), erases (ESC[K,
// ESC[1K, ESC[2K, ESC[J, ESC[1J, ESC[2J), SGR colours in PC numbers (ESC[...m with 30-37,
// 90-97, 40-47, 100-107, 39, 49 and 0), the save and restore of the cursor
// (ESC 7, ESC 8), ESC D / E / M, and auto-wrap on and off (ESC[?7h / l).
// A cursor query (ESC[6n) is counted and otherwise ignored. Anything else is
// noted in unknown() so that a test can insist there was none.
//
// Erased and scrolled-in cells take the colours in force, as on the PC.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::test {

// Turns a stream of terminal bytes into a grid of coloured characters that a test can read back
// cell by cell. Each byte goes through a state machine: plain bytes print or move the cursor, ESC
// opens a short sequence, and ESC[ gathers parameters until a final byte has them carried out.
// That state outlives a call of feed, so a sequence may be split between two calls. Printing,
// erasing and scrolling share the cursor, the colours in force and the scrolling region. Rows and
// columns count from 1, the grid's indexes from 0.
struct Vt100Cell {
    char ch = ' ';
    int foreground = 7;
    int background = 0;
    bool operator==(const Vt100Cell&) const = default;
};

class Vt100 {
  public:
    static constexpr int columns = 80;
    static constexpr int rows = 25;

    // Every cell starts as the given one (a marker shows what was never
    // touched).
    explicit Vt100(Vt100Cell fill = {}) {
        for (auto& row : grid_)
            row.fill(fill);
    }

    void feed(std::string_view bytes) {
        for (char ch : bytes)
            step(static_cast<unsigned char>(ch));
    }

    // Both numbers count from 1; at() throws std::out_of_range outside 1 to 25 and 1 to 80, with 0
    // turning into a huge index.
    const Vt100Cell& cell(int row, int column) const { return grid_.at(row - 1).at(column - 1); }
    std::string rowText(int row) const {
        std::string text;
        for (const Vt100Cell& c : grid_.at(row - 1))
            text += c.ch;
        return text;
    }
    int row() const { return row_; }
    int column() const { return column_; }
    bool pendingWrap() const { return pending_; }
    int top() const { return top_; }
    int bottom() const { return bottom_; }
    int foreground() const { return fg_; }
    int background() const { return bg_; }
    int cursorQueries() const { return queries_; }
    const std::vector<std::string>& unknown() const { return unknown_; }

  private:
    enum class State { ground, escape, csi };

    void step(unsigned char ch) {
        switch (state_) {
        case State::ground:
            ground(ch);
            break;
        case State::escape:
            escape(ch);
            break;
        case State::csi:
            csi(ch);
            break;
        }
    }

    void ground(unsigned char ch) {
        switch (ch) {
        case 0x1b:
            state_ = State::escape;
            return;
        case '\r':
            column_ = 1;
            pending_ = false;
            return;
        case '\n':
        case '\v':
        case '\f':
            lineFeed();
            return;
        case '\b':
            if (column_ > 1) --column_;
            pending_ = false;
            return;
        case '\t':
            // Tab stops lie at 9, 17 and so on to 73: column 1 gives (0 / 8 + 1) * 8 + 1 = 9,
            // while column 75 gives 81 and is held at 80.
            column_ = std::min(columns, ((column_ - 1) / 8 + 1) * 8 + 1);
            pending_ = false;
            return;
        case 0x07:
        case 0x00:
        case 0x7f:
            return;
        default:
            break;
        }
        if (ch < 0x20) {
            unknown_.push_back("control " + std::to_string(ch));
            return;
        }
        print(static_cast<char>(ch));
    }

    void print(char ch) {
        // The wrap put off at column 80 happens here, before the new character is placed, so a
        // full last line does not scroll until more text comes. ESC 8 can bring back a pending
        // wrap after auto-wrap went off, hence both tests.
        if (pending_ && autowrap_) {
            column_ = 1;
            lineFeed();
        }
        grid_[row_ - 1][column_ - 1] = Vt100Cell{ch, fg_, bg_};
        if (column_ == columns) {
            // The cursor stays at column 80; with auto-wrap off, further characters overwrite that
            // cell.
            pending_ = autowrap_;
        } else {
            ++column_;
        }
    }

    void lineFeed() {
        pending_ = false;
        // Only the region's last row scrolls. Below the region the cursor moves down as far as row
        // 25 and then stays, leaving the grid alone.
        if (row_ == bottom_) {
            scrollUp();
        } else if (row_ < rows) {
            ++row_;
        }
    }

    void reverseLineFeed() {
        pending_ = false;
        if (row_ == top_) {
            scrollDown();
        } else if (row_ > 1) {
            --row_;
        }
    }

    void scrollUp() {
        // Row r + 1 is grid_[r], so this copies each row one up. Going downwards reads a row
        // before it is overwritten; the other direction would fill the region with its last row.
        for (int r = top_; r < bottom_; ++r)
            grid_[r - 1] = grid_[r];
        blankRow(bottom_, 1, columns);
    }

    void scrollDown() {
        // Runs from the bottom up for the same reason: otherwise the top row would be copied into
        // all the others.
        for (int r = bottom_; r > top_; --r)
            grid_[r - 1] = grid_[r - 2];
        blankRow(top_, 1, columns);
    }

    void blankRow(int row, int from, int to) {
        for (int c = from; c <= to; ++c)
            grid_[row - 1][c - 1] = Vt100Cell{' ', fg_, bg_};
    }

    void escape(unsigned char ch) {
        state_ = State::ground;
        switch (ch) {
        case '[':
            state_ = State::csi;
            params_.clear();
            private_ = false;
            return;
        case '7':
            // The pending wrap is saved with the position, but the region and the auto-wrap mode
            // are not. Without an earlier save, ESC 8 goes to row 1, column 1 in colours 7 on 0.
            saved_ = {row_, column_, fg_, bg_, pending_};
            return;
        case '8':
            row_ = saved_.row;
            column_ = saved_.column;
            fg_ = saved_.fg;
            bg_ = saved_.bg;
            pending_ = saved_.pending;
            return;
        case 'D':
            lineFeed();
            return;
        case 'E':
            column_ = 1;
            lineFeed();
            return;
        case 'M':
            reverseLineFeed();
            return;
        default:
            unknown_.push_back(std::string("ESC ") + static_cast<char>(ch));
            return;
        }
    }

    void csi(unsigned char ch) {
        if (ch == '?' && params_.empty()) {
            private_ = true;
            return;
        }
        if ((ch >= '0' && ch <= '9') || ch == ';') {
            params_ += static_cast<char>(ch);
            return;
        }
        state_ = State::ground;
        perform(static_cast<char>(ch), numbers());
    }

    // Splits the parameters at the semicolons, an omitted one becoming -1: "5;" gives 5 and -1,
    // and no text at all gives a single -1, so the list is never empty.
    std::vector<int> numbers() const {
        std::vector<int> out;
        int value = -1; // -1: left out
        for (char c : params_) {
            if (c == ';') {
                out.push_back(value);
                value = -1;
            } else {
                value = (value < 0 ? 0 : value * 10) + (c - '0');
            }
        }
        out.push_back(value);
        return out;
    }

    // Zero counts as left out, as positions start at 1: ESC[0;5H goes to row 1, column 5.
    static int param(const std::vector<int>& p, std::size_t i, int fallback) {
        return i < p.size() && p[i] > 0 ? p[i] : fallback;
    }

    void perform(char final, const std::vector<int>& p) {
        const int n = param(p, 0, 1);
        const int mode = p.empty() || p[0] < 0 ? 0 : p[0];
        if (private_) {
            if ((final == 'h' || final == 'l') && mode == 7) {
                autowrap_ = final == 'h';
                if (!autowrap_) pending_ = false;
            } else if (!((final == 'h' || final == 'l') && mode == 25)) {
                unknown_.push_back("CSI ? " + params_ + final);
            }
            return;
        }
        switch (final) {
        case 'H':
        case 'f':
            moveTo(param(p, 0, 1), param(p, 1, 1));
            return;
        case 'A':
            moveTo(std::max(row_ - n, 1), column_);
            return;
        case 'B':
            moveTo(std::min(row_ + n, rows), column_);
            return;
        case 'C':
            moveTo(row_, std::min(column_ + n, columns));
            return;
        case 'D':
            moveTo(row_, std::max(column_ - n, 1));
            return;
        case 'G':
            moveTo(row_, n);
            return;
        case 'd':
            moveTo(n, column_);
            return;
        case 'K':
            // The cell under the cursor is erased in all three modes. With a wrap pending that is
            // the character just written in column 80.
            if (mode == 0) blankRow(row_, column_, columns);
            if (mode == 1) blankRow(row_, 1, column_);
            if (mode == 2) blankRow(row_, 1, columns);
            pending_ = false;
            return;
        case 'J':
            if (mode == 0) {
                blankRow(row_, column_, columns);
                for (int r = row_ + 1; r <= rows; ++r)
                    blankRow(r, 1, columns);
            } else if (mode == 1) {
                for (int r = 1; r < row_; ++r)
                    blankRow(r, 1, columns);
                blankRow(row_, 1, column_);
            } else {
                for (int r = 1; r <= rows; ++r)
                    blankRow(r, 1, columns);
            }
            pending_ = false;
            return;
        case 'm':
            sgr(p);
            return;
        case 'r': {
            const int t = param(p, 0, 1);
            const int b = param(p, 1, rows);
            // A region needs at least two rows within the grid; another request leaves the old one
            // standing. ESC[r gives 1 to 25, and an accepted region also sends the cursor to row
            // 1, column 1.
            if (t < b && b <= rows) {
                top_ = t;
                bottom_ = b;
                moveTo(1, 1);
            }
            return;
        }
        case 'n':
            if (mode == 6) ++queries_;
            return;
        default:
            unknown_.push_back("CSI " + params_ + final);
            return;
        }
    }

    // The ESC[ cursor moves end here, so they drop a pending wrap even when the position stays the
    // same. ESC[99;99H lands on row 25, column 80.
    void moveTo(int row, int column) {
        row_ = std::clamp(row, 1, rows);
        column_ = std::clamp(column, 1, columns);
        pending_ = false;
    }

    // ANSI numbers the hues red = 1, green = 2, blue = 4, the PC blue = 1,
    // green = 2, red = 4; the grid keeps PC colour numbers.
    static int pcHue(int ansi) { return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2); }

    void sgr(const std::vector<int>& p) {
        // Codes apply from left to right: ESC[0;31;44m resets, then sets foreground 4 and
        // background 1. The -1 from a bare ESC[m also resets.
        for (int code : p) {
            if (code <= 0) {
                fg_ = 7;
                bg_ = 0;
            } else if (code >= 30 && code <= 37) {
                fg_ = pcHue(code - 30);
            } else if (code >= 90 && code <= 97) {
                // The bright half lies 8 above: 93 is hue 3, pcHue gives 6, and the cell gets 14.
                fg_ = pcHue(code - 90) + 8;
            } else if (code >= 40 && code <= 47) {
                bg_ = pcHue(code - 40);
            } else if (code >= 100 && code <= 107) {
                bg_ = pcHue(code - 100) + 8;
            } else if (code == 39) {
                fg_ = 7;
            } else if (code == 49) {
                bg_ = 0;
            } else {
                unknown_.push_back("SGR " + std::to_string(code));
            }
        }
    }

    struct Saved {
        int row = 1;
        int column = 1;
        int fg = 7;
        int bg = 0;
        bool pending = false;
    };

    std::array<std::array<Vt100Cell, columns>, rows> grid_{};
    State state_ = State::ground;
    std::string params_;
    bool private_ = false;
    int row_ = 1;
    int column_ = 1;
    bool pending_ = false;
    bool autowrap_ = true;
    // 1 <= top_ < bottom_ <= 25 holds throughout; both rows belong to the region.
    int top_ = 1;
    int bottom_ = rows;
    int fg_ = 7;
    int bg_ = 0;
    int queries_ = 0;
    Saved saved_;
    std::vector<std::string> unknown_;
};

} // namespace tolvane::test
