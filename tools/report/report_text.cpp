/*
 * Turns a Summary, and the refused calls when there are any, into two texts: a plain report with
 * fixed columns and an SVG bar chart. Both walk `kinds` in its order, so columns, stacked bars and
 * legend agree. The report adds the refused calls as a last column and gives days that have
 * nothing else a row of their own; the chart draws from the summary alone. Chart positions pass
 * through whole hundredths on their way to text. Nothing here reads or writes a file, and the
 * summary passed in stays unchanged.
 */
#include "report/report_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace tolvane::report {

namespace {

// A text already as wide as the column comes back whole: a large count pushes its row to the right
// rather than losing digits.
std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The text's own size is passed as the limit, so a long sender is shown in full and not cut at the
// default.
std::string quotedSender(std::string_view sender) {
    return '"' + printable(sender, sender.size()) + '"';
}

// Entries are printed in the order they come in; an empty list puts "none" on the heading's own
// line.
void senderList(std::string& out, std::string_view heading, const std::vector<SenderCount>& list) {
    out += heading;
    if (list.empty()) {
        out += " none\n";
        return;
    }
    out += '\n';
    for (const SenderCount& entry : list)
        out += padLeft(std::to_string(entry.faxes), 8) + "  " + quotedSender(entry.sender) + '\n';
}

// The report's columns after the day: received, then each kind.
constexpr std::size_t dayWidth = 10;

// `first` must be no longer than dayWidth, since the subtraction is unsigned and would wrap. A
// date fills the ten exactly, "no date" leaves three blanks. The row ends in a newline, which
// refusedOn counts on.
std::string countsRow(std::string_view first, const DayCounts& counts) {
    std::string row = std::string(first) + std::string(dayWidth - first.size(), ' ');
    row += padLeft(std::to_string(counts.received()), 10);
    // Each column is as wide as its name and two blanks, the same width the header gives it.
    for (const Kind kind : kinds)
        row += padLeft(std::to_string(counts[kind]), kindName(kind).size() + 2);
    return row + '\n';
}

// An XML text: & < > and quotes as entities, bytes that XML cannot hold
// (and those of no UTF-8) shown printable.
std::string xmlText(std::string_view text) {
    std::string out;
    // Unprintable bytes become \xNN first, so the switch meets only printable characters and adds
    // the entities last.
    for (const char c : printable(text, text.size())) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Indexed by the value of Kind, so the order must follow the enum; bars and legend both look their
// fill up here.
constexpr std::array<const char*, kindCount> colours = {"#d62728", "#2ca02c", "#ff7f0e",
                                                        "#9467bd", "#1f77b4", "#8c564b"};

// A step of 1, 2 or 5 times a power of ten that divides the highest count
// into at most 8 ticks.
int tickStep(int highest) {
    // Steps are tried as 1, 2, 5, 10, 20, 50 and so on, and the first that reaches the count in
    // eight ticks wins. For 17, 1 reaches 8 and 2 reaches 16, so the step is 5.
    for (int power = 1;; power *= 10)
        for (const int step : {power, 2 * power, 5 * power})
            if (highest <= step * 8) return step;
}

// A length in hundredths, as SVG takes it: "12.5", "3", "0.07".
std::string hundredths(long long value) {
    // The sign is set aside so that padding and the point work on digits alone: 7 becomes "007",
    // then "0.07".
    const bool negative = value < 0;
    std::string text = std::to_string(negative ? -value : value);
    while (text.size() < 3)
        text.insert(0, "0");
    text.insert(text.size() - 2, ".");
    // The point stops this loop, so zeros before it survive: 1000 goes from "10.00" to "10." and
    // then to "10".
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.') text.pop_back();
    return negative ? "-" + text : text;
}

// Whole hundredths can be subtracted exactly, which the bars' heights rely on.
long long inHundredths(double value) {
    return std::llround(value * 100);
}

std::string number(double value) {
    return hundredths(inHundredths(value));
}

} // namespace

std::string formatReport(const Summary& summary, std::string_view where,
                         const std::optional<Day>& since, const Refusals* refusals) {
    std::string out = "Activity log " + std::string(where) + ": " + std::to_string(summary.lines) +
                      (summary.lines == 1 ? " line" : " lines");
    if (since) out += ", days from " + dayText(*since) + " on";
    out += '\n';
    // The refused calls, when the receive hook's LOG could be read.
    const bool withRefused = refusals && refusals->note.empty();
    if (refusals)
        out += "Calls refused before they were answered: " +
               (withRefused ? "from the receive hook's LOG " + refusals->where
                            : "not known, " + refusals->note) +
               '\n';
    out += '\n';
    // A copy, because days with refused calls alone are added to it below.
    std::map<Day, DayCounts> days = summary.days;
    int refusedTotal = 0;
    if (withRefused)
        for (const auto& [day, count] : refusals->days) {
            // Naming the day is enough: the map adds it with zero counts if it is missing and
            // leaves an existing one as it is.
            days[day];
            refusedTotal += count;
        }
    // The refused calls in a column of their own, the last: a day's row
    // reads as before up to it.
    const auto refusedOn = [&](const std::string& row, std::optional<Day> day, int count) {
        if (!withRefused) return row;
        // With a day the count is looked up and the one passed in is ignored; the "no date" and
        // "total" rows have no day and use theirs.
        if (day) {
            const auto found = refusals->days.find(*day);
            count = found == refusals->days.end() ? 0 : found->second;
        }
        // The row's newline is taken off, the count added, and the newline put back. Nine is the
        // width of "  refused" in the header.
        return row.substr(0, row.size() - 1) + padLeft(std::to_string(count), 9) + '\n';
    };

    // Days that have only refused calls are in `days` by now, so they too bring out the table.
    if (days.empty() && summary.undatedHeld == 0) {
        out += since ? "No fax on those days.\n" : "No fax in the log.\n";
    } else {
        std::string header = "day" + std::string(dayWidth - 3, ' ') + padLeft("received", 10);
        for (const Kind kind : kinds)
            header += "  " + std::string(kindName(kind));
        if (withRefused) header += "  refused";
        out += header + '\n';
        DayCounts total;
        for (const auto& [day, counts] : days) {
            out += refusedOn(countsRow(dayText(day), counts), day, 0);
            for (const Kind kind : kinds)
                total[kind] += counts[kind];
        }
        // Held lines that no date could be found for get a row of their own and still count in the
        // total.
        if (summary.undatedHeld > 0) {
            DayCounts undated;
            undated[Kind::held] = summary.undatedHeld;
            out += refusedOn(countsRow("no date", undated), std::nullopt, 0);
            total[Kind::held] += summary.undatedHeld;
        }
        out += refusedOn(countsRow("total", total), std::nullopt, refusedTotal);
    }
    out += '\n';
    senderList(out, "Senders screened out most:", summary.screened);
    // Held faxes add to this list only when a record of their senders was read, so the heading
    // names them only then.
    senderList(out,
               summary.heldSendersRead
                   ? "Unlisted senders seen most (forwarded, not forwarded or held; candidates "
                     "for the sender list):"
                   : "Unlisted senders seen most (forwarded or not forwarded; candidates for the "
                     "sender list):",
               summary.unlisted);
    if (summary.heldSenderUnknown > 0)
        out +=
            "Held faxes whose sender is not known: " + std::to_string(summary.heldSenderUnknown) +
            (summary.heldSendersRead
                 ? " (the HELD line names none, and the receive hook's LOG has no line of it)\n"
                 : " (the HELD line names none, and no receive hook's LOG was there to "
                   "read)\n");
    if (withRefused)
        senderList(out, "Numbers refused most (calls refused before they were answered):",
                   refusals->numbers);
    // The map orders these by message, not by count.
    if (!summary.failures.empty()) {
        out += "\nRuns that failed, by the message they wrote:\n";
        for (const auto& [message, count] : summary.failures)
            out += padLeft(std::to_string(count), 8) + "  " + message + '\n';
    }
    if (summary.nulBytes > 0)
        out +=
            "\nNUL bytes passed over (left by a power cut): " + std::to_string(summary.nulBytes) +
            '\n';
    if (!summary.unread.empty()) {
        out +=
            "\nLines not read (of no form of the log): " + std::to_string(summary.unread.size()) +
            '\n';
        for (const UnreadLine& line : summary.unread)
            out += "  line " + std::to_string(line.number) + ": " + line.text + '\n';
    }
    return out;
}

namespace {

// The queue's sendings, drawn apart from the faxes received that day.
bool isQueueKind(Kind kind) {
    return kind == Kind::sent || kind == Kind::failed;
}

int queueCount(const DayCounts& counts) {
    return counts[Kind::sent] + counts[Kind::failed];
}

} // namespace

// Walks back from the last day in the summary, one calendar day at a time, so days without a line
// are included. It ends at `count` days or at `since`, which is itself included: with a last day
// of 03-05-2026 and a `since` of 03-03-2026 it gives three days. The reversal puts the oldest
// first.
std::vector<Day> chartDays(const Summary& summary, const std::optional<Day>& since,
                           std::size_t count) {
    std::vector<Day> days;
    if (summary.days.empty() || count == 0) return days;
    Day day = summary.days.rbegin()->first;
    while (days.size() < count && (!since || !(day < *since))) {
        days.push_back(day);
        day = previousDay(day);
    }
    std::reverse(days.begin(), days.end());
    return days;
}

std::string chartSvg(const Summary& summary, const std::optional<Day>& since,
                     std::string_view title) {
    const std::vector<Day> days = chartDays(summary, since);
    // The plot's frame: room on the left for the counts, below for the
    // days, on the right for the legend.
    constexpr double left = 70, top = 50, plotWidth = 720, plotHeight = 320, legendWidth = 170;
    constexpr double width = left + plotWidth + legendWidth, height = top + plotHeight + 90;
    // A slot is 24 units wide however many days there are, so a short log fills the plot from the
    // left. More than 30 days would run into the legend.
    const double slot = plotWidth / 30;
    // A day's two bars, the received one on the left, the queue's beside it.
    const double barWidth = slot * 0.36;
    const double pairWidth = barWidth * 2 + slot * 0.04;

    int highest = 0;
    // The scale must fit the taller of a day's two stacks, not their sum, as they stand side by
    // side.
    for (const Day& day : days)
        if (const auto found = summary.days.find(day); found != summary.days.end())
            highest = std::max({highest, found->second.received(), queueCount(found->second)});
    // Taking at least 1 keeps axisTop above zero, which perFax divides by, when there is nothing
    // to draw.
    const int step = tickStep(std::max(highest, 1));
    // Rounded up to a whole number of steps, so the top tick lies on the frame: 17 with a step of
    // 5 gives 20, and perFax is then 16.
    const int axisTop = step * ((std::max(highest, 1) + step - 1) / step);
    const double perFax = plotHeight / axisTop;
    const double bottom = top + plotHeight;

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) +
                      "\" height=\"" + number(height) + "\" viewBox=\"0 0 " + number(width) + ' ' +
                      number(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    // The title can hold a path from outside, hence the escaping.
    svg += "<title>" + xmlText(title) + "</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += "<text x=\"" + number(left) + "\" y=\"24\" font-size=\"15\" font-weight=\"bold\">" +
           xmlText(title) + "</text>\n";

    // The count axis: a line at each tick, its count beside it.
    for (int tick = 0; tick <= axisTop; tick += step) {
        // SVG's y grows downwards, so a higher count is subtracted from the bottom.
        const double y = bottom - tick * perFax;
        svg += "<line x1=\"" + number(left) + "\" x2=\"" + number(left + plotWidth) + "\" y1=\"" +
               number(y) + "\" y2=\"" + number(y) + "\" stroke=\"" +
               (tick == 0 ? "#000000" : "#dddddd") + "\"/>\n";
        svg += "<text class=\"tick\" x=\"" + number(left - 6) + "\" y=\"" + number(y + 4) +
               "\" text-anchor=\"end\">" + std::to_string(tick) + "</text>\n";
    }
    svg += "<line x1=\"" + number(left) + "\" x2=\"" + number(left) + "\" y1=\"" + number(top) +
           "\" y2=\"" + number(bottom) + "\" stroke=\"#000000\"/>\n";
    svg += "<text class=\"axis-label\" transform=\"translate(20 " + number(top + plotHeight / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">faxes a day</text>\n";

    // The bars: in each, every kind stacked on the ones before it.
    for (std::size_t index = 0; index < days.size(); ++index) {
        const Day& day = days[index];
        // Half of what the pair leaves free goes on each side: (24 - 18.24) / 2 is 2.88, so the
        // first pair starts at 72.88.
        const double pairX = left + slot * static_cast<double>(index) + (slot - pairWidth) / 2;
        const std::string label = dayText(day);
        // Anchored at its end and turned, the label runs up to the bars from below left. Only
        // MM-DD is shown; the years stand in the axis label.
        svg += "<text class=\"day\" transform=\"translate(" + number(pairX + pairWidth / 2 + 4) +
               ' ' + number(bottom + 8) + ") rotate(-60)\" text-anchor=\"end\" font-size=\"10\">" +
               label.substr(0, 5) + "</text>\n";
        const auto found = summary.days.find(day);
        // A day without counts keeps its label and its empty slot, so the time axis stays even.
        if (found == summary.days.end()) continue;
        // The edges are rounded, not the heights, so that the parts of a
        // bar meet without a gap.
        int below[2] = {0, 0};
        // `below` holds the faxes already stacked, received in [0] and queue in [1]; each kind
        // starts where the last of its own bar ended.
        for (const Kind kind : kinds) {
            const int count = found->second[kind];
            if (count == 0) continue;
            const bool queued = isQueueKind(kind);
            const double x = pairX + (queued ? pairWidth - barWidth : 0);
            int& under = below[queued ? 1 : 0];
            // With perFax 16 and the bottom at 370, 2 screened out span 370 to 338 and 3 forwarded
            // span 338 to 290. The second part's lower edge comes from the same sum as the first
            // one's upper edge, so the two are equal after rounding.
            const long long lower = inHundredths(bottom - under * perFax);
            under += count;
            const long long upper = inHundredths(bottom - under * perFax);
            const std::string kindText(kindName(kind));
            svg += "<rect class=\"bar\" data-day=\"" + label + "\" data-bar=\"" +
                   (queued ? "queue" : "received") + "\" data-kind=\"" + kindText +
                   "\" data-count=\"" + std::to_string(count) + "\" x=\"" + number(x) + "\" y=\"" +
                   hundredths(upper) + "\" width=\"" + number(barWidth) + "\" height=\"" +
                   hundredths(lower - upper) + "\" fill=\"" +
                   colours[static_cast<std::size_t>(kind)] + "\"><title>" + label + ": " +
                   std::to_string(count) + ' ' + kindText + "</title></rect>\n";
        }
    }
    std::string span = "day (MM-DD)";
    if (!days.empty()) span += ", " + dayText(days.front()) + " to " + dayText(days.back());
    svg += "<text class=\"axis-label\" x=\"" + number(left + plotWidth / 2) + "\" y=\"" +
           number(height - 12) + "\" text-anchor=\"middle\">" + span + "</text>\n";

    // The legend: the queue's bar, then the received one, each in the
    // order its parts stack, the top one first.
    const double legendX = left + plotWidth + 24;
    double legendY = top;
    for (const bool queued : {true, false}) {
        svg += "<text x=\"" + number(legendX) + "\" y=\"" + number(legendY + 11) +
               "\" font-weight=\"bold\">" +
               (queued ? "right: from the queue" : "left: received that day") + "</text>\n";
        legendY += 22;
        // Bars grow upwards in the order of `kinds`, so the legend goes through it backwards to
        // read from the top down.
        for (auto kind = kinds.rbegin(); kind != kinds.rend(); ++kind) {
            if (isQueueKind(*kind) != queued) continue;
            svg += "<rect class=\"legend\" x=\"" + number(legendX) + "\" y=\"" + number(legendY) +
                   "\" width=\"14\" height=\"14\" fill=\"" +
                   colours[static_cast<std::size_t>(*kind)] + "\"/>\n";
            svg += "<text x=\"" + number(legendX + 20) + "\" y=\"" + number(legendY + 11) + "\">" +
                   std::string(kindName(*kind)) + "</text>\n";
            legendY += 22;
        }
        legendY += 10;
    }
    // The frame is still drawn, with ticks at 0 and 1, and this text stands in its middle.
    if (days.empty())
        svg += "<text x=\"" + number(left + plotWidth / 2) + "\" y=\"" +
               number(top + plotHeight / 2) +
               "\" text-anchor=\"middle\">no fax on these days</text>\n";
    svg += "</svg>\n";
    return svg;
}

} // namespace tolvane::report
