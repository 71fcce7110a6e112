// What tolvane-report prints and draws of a summed-up log. Pure functions.
#pragma once

#include "report/activity.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::report {

// The report: a heading that names the log (`where`), a row a day with the
// count of each kind and a total row, the two lists of senders, the
// failure messages of runs, the NULs passed over and every line not read.
// With the calls refused before they were answered, a column of them
// beside the received faxes (a day with refusals alone gets a row too) and
// the numbers refused most.
std::string formatReport(const Summary& summary, std::string_view where,
                         const std::optional<Day>& since, const Refusals* refusals = nullptr);

// The days a chart shows: up to `count` days of the calendar ending with the
// last day of the summary, none before `since`; none for a summary with no
// day.
std::vector<Day> chartDays(const Summary& summary, const std::optional<Day>& since,
                           std::size_t count = 30);

// A self-contained SVG: two stacked bars a day of chartDays(), side by
// side: the faxes received that day, split by what became of them
// (screened out, forwarded, not forwarded, held: each fax once), and the
// queue's sendings that day (sent, failed), which are faxes of earlier days
// too; a colour a kind, a legend, and labelled axes. Each bar part is a
// <rect class="bar"> with data-day, data-bar ("received" or "queue"),
// data-kind and data-count.
std::string chartSvg(const Summary& summary, const std::optional<Day>& since,
                     std::string_view title);

} // namespace tolvane::report
