// The chart in a real browser: tolvane-report draws it from a log of 40
// days, a page holds it inline with a script that writes down each bar as
// the browser laid it out (getBBox), and headless Chromium dumps the page.
// The bars must be those of the last 30 days, one a kind a day, each as
// high as its count, stacked on the axis. Skipped where no browser is.
#include "e2e/real_station.h"
#include "report/activity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tolvane::report {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::optional<std::string> findBrowser() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
            const fs::path candidate = fs::path(folder) / name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        }
    return std::nullopt;
}

// The page: the chart inline, then a script that lists every bar and
// legend box as "class day bar kind count x y width height", one a line.
std::string pageOf(const std::string& svg) {
    return "<!DOCTYPE html><html><body>\n" + svg +
           "<pre id=\"boxes\"></pre>\n<script>\n"
           "const lines = [];\n"
           "for (const r of document.querySelectorAll('rect.bar, rect.legend')) {\n"
           "  const b = r.getBBox();\n"
           "  lines.push([r.getAttribute('class'), r.dataset.day || '-', r.dataset.bar || '-',\n"
           "    (r.dataset.kind || '-').replace(/ /g, '_'), r.dataset.count || '0',\n"
           "    b.x, b.y, b.width, b.height].join(' '));\n"
           "}\n"
           "document.getElementById('boxes').textContent = 'BOXES\\n' + lines.join('\\n') + "
           "'\\nEND';\n"
           "</script></body></html>\n";
}

struct Box {
    std::string kind;
    std::string day;
    std::string bar; // received, or queue
    std::string what;
    int count = 0;
    double x = 0, y = 0, width = 0, height = 0;
};

class ChartInBrowser : public e2e::RealStation {};

TEST_F(ChartInBrowser, TheBarsAreLaidOutAsTheCountsSay) {
    const std::optional<std::string> browser = findBrowser();
    if (!browser)
        GTEST_SKIP() << "no browser: install Debian's chromium (scripts/setup does) to check the "
                        "chart as a browser draws it";

    // 40 days from 11-01-2026: on day n, n % 4 faxes screened out, n % 3
    // forwarded, one sent from the queue on every fifth day.
    std::string log;
    std::map<std::string, std::map<std::string, int>> expected; // day -> kind -> count
    Day day{2026, 11, 1};
    std::vector<std::string> lastDays;
    for (int n = 0; n < 40; ++n, day = nextDay(day)) {
        const std::string date = dayText(day);
        for (int i = 0; i < n % 4; ++i)
            log += "Fax file F.FAX received at 08:00:00 on " + date +
                   " from JUNK was not forwarded\r\n";
        for (int i = 0; i < n % 3; ++i)
            log += "Fax file F.FAX received at 09:00:00 on " + date + " from A was forwarded \r\n";
        if (n % 5 == 0) log += "FAX F.REC SENT TO 1 AT 07:05:00 On " + date + "\r\n";
        if (n >= 10) {
            lastDays.push_back(date);
            if (n % 4) expected[date]["screened_out"] = n % 4;
            if (n % 3) expected[date]["forwarded"] = n % 3;
            if (n % 5 == 0) expected[date]["sent"] = 1;
        }
    }
    write("STATION/TOLVANE.LOG", log);
    const auto made = test::runRedirected(
        launch(e2e::built("tolvane-report"), {"--svg", "CHART.SVG"}, "STATION"), 30s);
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    write("STATION/PAGE.HTM", pageOf(read("STATION/CHART.SVG")));

    const fs::path profile = root / "PROFILE";
    fs::create_directories(profile);
    std::vector<std::string> arguments = {"--headless", "--disable-gpu"};
    if (geteuid() == 0) arguments.push_back("--no-sandbox");
    for (const char* option : {"--disable-background-networking", "--disable-component-update",
                               "--disable-sync", "--no-first-run"})
        arguments.push_back(option);
    arguments.push_back("--user-data-dir=" + profile.string());
    arguments.push_back("--dump-dom");
    arguments.push_back("file://" + (root / "STATION/PAGE.HTM").string());
    test::Launch launch;
    launch.program = *browser;
    launch.arguments = arguments;
    launch.directory = root.string();
    test::RedirectedRun run(launch);
    const std::optional<int> ended = run.wait(90s);
    if (!ended) {
        const int stopped = run.stop();
        FAIL() << "the browser did not end within 90 s (stopped: " << stopped << ")\n"
               << run.errors();
    }
    ASSERT_EQ(*ended, 0) << run.errors();

    const std::string& dom = run.output();
    const std::size_t from = dom.find("BOXES\n"), to = dom.find("\nEND");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << dom.substr(0, 2000);
    std::vector<Box> bars, legend;
    std::istringstream lines(dom.substr(from + 6, to - from - 6));
    for (std::string line; std::getline(lines, line);) {
        Box box;
        std::istringstream fields(line);
        ASSERT_TRUE(fields >> box.kind >> box.day >> box.bar >> box.what >> box.count >> box.x >>
                    box.y >> box.width >> box.height)
            << line;
        (box.kind == "bar" ? bars : legend).push_back(box);
    }

    // The legend: a box for each of the six kinds, drawn.
    ASSERT_EQ(legend.size(), 6u);
    for (const Box& box : legend)
        EXPECT_GT(box.width * box.height, 0);

    // A bar a kind a day, none before the last 30 days.
    std::map<std::string, std::map<std::string, int>> seen;
    for (const Box& box : bars)
        seen[box.day][box.what] = box.count;
    EXPECT_EQ(seen, expected);

    // Each as high as its count, on one scale (the chart's lengths are in
    // hundredths, its edges rounded).
    ASSERT_FALSE(bars.empty());
    double height = 0;
    int faxes = 0;
    for (const Box& box : bars) {
        height += box.height;
        faxes += box.count;
    }
    const double perFax = height / faxes;
    EXPECT_GT(perFax, 1.0);
    for (const Box& box : bars)
        EXPECT_NEAR(box.height, box.count * perFax, 0.03) << box.day << ' ' << box.what;

    // Each fax once: the faxes received on a day make one bar, split by what
    // became of them; the queue's sendings stand in a bar of their own.
    for (const Box& box : bars)
        EXPECT_EQ(box.bar, box.what == "sent" || box.what == "failed" ? "queue" : "received")
            << box.day << ' ' << box.what;

    // Stacked: the parts of a day's bar share their x and width, lie one on
    // another from the same axis up, the queue's bar stands right of the
    // received one, and the days go from left to right.
    std::map<std::string, std::vector<Box>> byDay;
    std::map<std::string, std::map<std::string, double>> barX; // day -> bar -> x
    for (const Box& box : bars) {
        byDay[box.day + ' ' + box.bar].push_back(box);
        barX[box.day][box.bar] = box.x;
    }
    for (const auto& [date, xs] : barX)
        if (xs.size() == 2) {
            EXPECT_GT(xs.at("queue"), xs.at("received")) << date;
        }
    std::optional<double> axis;
    std::vector<std::pair<std::string, double>> order;
    for (auto& [key, parts] : byDay) {
        const std::string date = key.substr(0, key.find(' '));
        std::sort(parts.begin(), parts.end(), [](const Box& a, const Box& b) { return a.y > b.y; });
        const double bottom = parts.front().y + parts.front().height;
        if (!axis) axis = bottom;
        EXPECT_NEAR(bottom, *axis, 0.01) << date;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            EXPECT_NEAR(parts[i].y + parts[i].height, parts[i - 1].y, 0.001) << date;
            EXPECT_NEAR(parts[i].x, parts[0].x, 0.01) << date;
            EXPECT_NEAR(parts[i].width, parts[0].width, 0.01) << date;
        }
        const auto at = std::find(lastDays.begin(), lastDays.end(), date) - lastDays.begin();
        // A day's received bar, then its queue bar.
        order.emplace_back(std::to_string(1000 + at) + (parts[0].bar == "received" ? "a" : "b"),
                           parts[0].x);
    }
    std::sort(order.begin(), order.end());
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_GT(order[i].second, order[i - 1].second);
}

} // namespace
} // namespace tolvane::report
