// The time of the last write that a directory search gives with each file,
// on both machines: to two seconds, and held to the years a directory
// entry can keep.
#include "host/memory_machine.h"
#include "host/posix_machine.h"

#include "posix_support.h"

#include <ctime>
#include <sys/stat.h>

using namespace tolvane::host;

namespace {

// Makes a time into text, so that a failed comparison shows both times readably. For years of four
// digits the text has 22 characters, well within the buffer.
std::string text(const DateTime& t) {
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d.%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.hundredths);
    return out;
}

// One time and what a search must make of it; both machines are held to the same table.
struct WrittenCase {
    DateTime written; // as the clock (or the host's local time) gave it
    DateTime found;   // as the search gives it
};

// Seconds go down to an even number and the hundredths go: 53.40 becomes 52.00. A time before 1980
// becomes the first moment of 1980, one after 2099 the last even second of 2099.
const WrittenCase writtenCases[] = {
    {{2026, 3, 14, 9, 26, 53, 40}, {2026, 3, 14, 9, 26, 52, 0}},
    {{2026, 12, 31, 23, 59, 58, 99}, {2026, 12, 31, 23, 59, 58, 0}},
    {{1980, 1, 1, 0, 0, 1, 0}, {1980, 1, 1, 0, 0, 0, 0}},
    {{1975, 6, 15, 12, 0, 0, 0}, {1980, 1, 1, 0, 0, 0, 0}},
    {{2101, 6, 15, 12, 0, 0, 0}, {2099, 12, 31, 23, 59, 58, 0}},
};

TEST(FoundFileTime, TheMemoryMachineGivesItsClockAtTheLastWrite) {
    for (const WrittenCase& c : writtenCases) {
        SCOPED_TRACE(text(c.written));
        MemoryMachine m;
        m.makeDirectory("C:\\FAX");
        // SET.REC is written at this time and must keep it while the clock moves on below.
        m.setClock(DateTime{2001, 2, 3, 4, 5, 6, 0});
        m.writeFile("C:\\FAX\\SET.REC", "set up");
        Handle h = -1;
        ASSERT_EQ(m.create("C:\\FAX\\NEW.REC", h), DosError::none);
        // The clock moves between the create and the write, so the time found for NEW.REC can only
        // be that of the write or later, not that of the create.
        m.setClock(c.written);
        std::size_t count = 0;
        ASSERT_EQ(m.write(h, std::string_view("x"), count), DosError::none);
        ASSERT_EQ(m.close(h), DosError::none);

        FileSearch search;
        ASSERT_EQ(m.findFirst("C:\\FAX\\*.REC", search), DosError::none);
        EXPECT_EQ(search->name, "SET.REC");
        EXPECT_EQ(text(search->written), "2001-02-03 04:05:06.00");
        ASSERT_EQ(search.next(), DosError::none);
        EXPECT_EQ(search->name, "NEW.REC");
        EXPECT_EQ(text(search->written), text(c.found));
        EXPECT_EQ(search.next(), DosError::noMoreFiles);
        // A search that has run out holds an empty name, not the last file's.
        EXPECT_EQ(search->name, "");
    }
}

TEST(FoundFileTime, ThePosixMachineGivesTheFilesModificationTimeInLocalTime) {
    posix_test::TempFolder t;
    auto m = posix_test::machineIn(t.path(), "C=" + t.path());
    ASSERT_TRUE(m);
    for (const WrittenCase& c : writtenCases) {
        SCOPED_TRACE(text(c.written));
        t.writeFile("fax.rec", "x");
        tm local{};
        // A tm counts years from 1900 and months from 0, so March 2026 goes in as 126 and 2.
        local.tm_year = c.written.year - 1900;
        local.tm_mon = c.written.month - 1;
        local.tm_mday = c.written.day;
        local.tm_hour = c.written.hour;
        local.tm_min = c.written.minute;
        local.tm_sec = c.written.second;
        // A negative value leaves it to mktime to find out whether summer time holds on that date.
        local.tm_isdst = -1;
        // The first entry is the access time, the second the modification time. Only the second
        // carries the hundredths, as nanoseconds: 40 becomes 400,000,000.
        const timespec times[2] = {{std::mktime(&local), 0},
                                   {std::mktime(&local), c.written.hundredths * 10'000'000L}};
        ASSERT_EQ(utimensat(AT_FDCWD, (t / "fax.rec").c_str(), times, 0), 0);

        FileSearch search;
        ASSERT_EQ(m->findFirst("C:\\*.REC", search), DosError::none);
        EXPECT_EQ(search->name, "FAX.REC");
        EXPECT_EQ(text(search->written), text(c.found));
        EXPECT_EQ(search.next(), DosError::noMoreFiles);
    }
}

TEST(FoundFileTime, ASearchNeverStartedHasNoFileAndNoNext) {
    FileSearch search;
    EXPECT_EQ(search->name, "");
    EXPECT_EQ(search.next(), DosError::noMoreFiles);
}

} // namespace
