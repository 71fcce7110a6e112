// The POSIX machine's folder cache on its own: the kept listing, the
// watch that keeps a folder listed twice true, what the machine notes
// itself, and the DOS folder paths found.
#include "host/posix_folder_cache.h"

#include "posix_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <vector>

using posix_test::TempFolder;
using tolvane::host::posix::Candidate;
using tolvane::host::posix::FolderCache;
using tolvane::host::posix::FolderListing;

namespace {

class FolderCacheTest : public ::testing::Test {
  protected:
    // Whether the cache's listing of the folder has an entry for a DOS name.
    bool lists(const std::string& folder, const std::string& name) {
        cache.newCall();
        FolderListing* entries = cache.listing(folder);
        EXPECT_NE(entries, nullptr) << folder;
        return entries && entries->entryFor(name).has_value();
    }

    // The DOS names the cache's listing of the folder gives for a pattern,
    // and whether it gave them in search order.
    std::vector<std::string> matches(const std::string& folder, const std::string& pattern,
                                     bool& ordered) {
        cache.newCall();
        FolderListing* entries = cache.listing(folder);
        EXPECT_NE(entries, nullptr) << folder;
        std::vector<Candidate> found;
        bool complete = true;
        ordered = entries && entries->collect(pattern, {}, SIZE_MAX, found, complete);
        std::vector<std::string> names;
        for (const Candidate& match : found)
            names.push_back(match.name + (match.entry == match.name ? "" : "=" + match.entry));
        return names;
    }
    std::vector<std::string> marks(const std::string& folder) {
        bool ordered = false;
        std::vector<std::string> names = matches(folder, "FAX0001.B??", ordered);
        EXPECT_TRUE(ordered);
        return names;
    }

    // The folder listed, let go as after a program, and listed again: from
    // then on it is watched where the host can watch it.
    bool watch(const std::string& folder) {
        cache.listing(folder);
        cache.programRan();
        cache.listing(folder);
        return cache.watchedListing(folder) != nullptr;
    }

    TempFolder t;
    FolderCache cache;
};

TEST_F(FolderCacheTest, AListingGivesTheFoldersEntriesByTheirDosNames) {
    t.writeFile("fax00001.rec", "x");
    t.writeFile("Notes.txt", "x");
    cache.newCall();
    FolderListing* entries = cache.listing(t.path());
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(entries->folder(), t.path());
    EXPECT_EQ(entries->entryFor("FAX00001.REC"), "fax00001.rec");
    EXPECT_EQ(entries->entryFor("NOTES.TXT"), "Notes.txt");
    EXPECT_EQ(entries->entryFor("FAX00002.REC"), std::nullopt);
}

// A pattern whose name part is plain ("FAX0001.B??", a fax's marks) is
// answered from the entries of the extensions it takes, in search order:
// each DOS name once, the entry spelt in capitals standing for it, a name
// part with blanks at its end the same name part.
TEST_F(FolderCacheTest, APlainNamePartIsLookedUpInSearchOrder) {
    for (const char* name :
         {"FAX0001.REC", "fax0001.bad", "FAX0001.B01", "Fax0001.b02", "FAX0001.B02", "FAX0001 .B03",
          "FAX0001.B1", "FAX0001.BAK", "FAX00011.B01", "FAX0002.B01", "FAX0001", "FAX0001.RECORD",
          "FAX0001.BADX", "LONGNAME1.B01"})
        t.writeFile(name, "x");
    const std::vector<std::string> fresh = {
        "FAX0001 .B03", "FAX0001.B01", "FAX0001.B02", "FAX0001.B1", "FAX0001.BAD=fax0001.bad",
        "FAX0001.BAK"};
    EXPECT_EQ(marks(t.path()), fresh);
    // Another look, with the groups it made kept.
    EXPECT_EQ(marks(t.path()), fresh);
    bool ordered = false;
    using Names = std::vector<std::string>;
    EXPECT_EQ(matches(t.path(), "fax0001.*", ordered),
              (Names{"FAX0001", "FAX0001 .B03", "FAX0001.B01", "FAX0001.B02", "FAX0001.B1",
                     "FAX0001.BAD=fax0001.bad", "FAX0001.BAK", "FAX0001.REC"}));
    EXPECT_TRUE(ordered);
    EXPECT_EQ(matches(t.path(), "FAX0001.?", ordered), Names{"FAX0001"});
    EXPECT_EQ(matches(t.path(), "FAX0002.B?1", ordered), Names{"FAX0002.B01"});
    EXPECT_EQ(matches(t.path(), "FAX0003.*", ordered), Names{});
    // A wildcard in the name part: every entry is looked at, in no order.
    std::vector<std::string> all = matches(t.path(), "FAX000?.B?1", ordered);
    EXPECT_FALSE(ordered);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (Names{"FAX0001.B01", "FAX0002.B01"}));
}

// The entries by name part follow what changes, whether the groups of the
// extensions concerned were made before or by the changes themselves:
// files made, renamed and deleted behind the cache's back (its watch) and
// by the machine (its notes).
TEST_F(FolderCacheTest, APlainNamePartFollowsWhatChanges) {
    for (const char* name : {"FAX0001.BAD", "FAX0001.B01", "FAX0001.B02"})
        t.writeFile(name, "x");
    if (!watch(t.path())) GTEST_SKIP() << "the host cannot watch " << t.path();
    const auto changed = [&](int round) {
        const std::string n = std::to_string(round);
        t.writeFile("FAX0001.REC", "x");
        t.writeFile("FAX0001.B" + n + "4", "x");
        ASSERT_EQ(::rename((t / "FAX0001.B02").c_str(), (t / ("FAX0001.C" + n + "2")).c_str()), 0);
        ASSERT_EQ(::rename((t / "FAX0001.B01").c_str(), (t / "FAX0001.B02").c_str()), 0);
        ASSERT_EQ(::unlink((t / "FAX0001.BAD").c_str()), 0);
        t.writeFile("FAX0001.B" + n + "5", "x");
        cache.noteAdded(t / ("FAX0001.B" + n + "5"));
        ASSERT_EQ(::unlink((t / "FAX0001.REC").c_str()), 0);
        cache.noteRemoved(t / "FAX0001.REC");
        t.writeFile("FAX0001.B01", "x");
        t.writeFile("FAX0001.BAD", "x");
    };
    // The first look after the changes.
    changed(1);
    using Names = std::vector<std::string>;
    EXPECT_EQ(marks(t.path()),
              (Names{"FAX0001.B01", "FAX0001.B02", "FAX0001.B14", "FAX0001.B15", "FAX0001.BAD"}));
    // The groups made now, then more changes.
    changed(2);
    EXPECT_EQ(marks(t.path()), (Names{"FAX0001.B01", "FAX0001.B02", "FAX0001.B14", "FAX0001.B15",
                                      "FAX0001.B24", "FAX0001.B25", "FAX0001.BAD"}));
    bool ordered = false;
    EXPECT_EQ(matches(t.path(), "FAX0001.C?2", ordered), (Names{"FAX0001.C12", "FAX0001.C22"}));
    // As a fresh listing has it.
    FolderCache fresh;
    FolderListing* entries = fresh.listing(t.path());
    ASSERT_NE(entries, nullptr);
    std::vector<Candidate> found;
    bool complete = true;
    entries->collect("FAX0001.*", {}, SIZE_MAX, found, complete);
    std::size_t at = 0;
    for (const std::string& name : matches(t.path(), "FAX0001.*", ordered))
        EXPECT_EQ(at < found.size() ? found[at++].name : "", name);
    EXPECT_EQ(at, found.size());
}

TEST_F(FolderCacheTest, AFolderThatCannotBeReadGivesNoListing) {
    errno = 0;
    EXPECT_EQ(cache.listing(t / "none"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(cache.watchedListing(t / "none"), nullptr);
}

TEST_F(FolderCacheTest, WhatTheMachineMakesOrDeletesIsAppliedAtOnce) {
    t.writeFile("OLD.REC", "x");
    // Watched, the listing is kept whatever the time: what it shows of the
    // notes below comes from them, not from the host.
    if (!watch(t.path())) GTEST_SKIP() << "the host cannot watch " << t.path();
    ASSERT_TRUE(lists(t.path(), "OLD.REC"));
    cache.noteAdded(t / "NEW.REC");
    cache.noteRemoved(t / "OLD.REC");
    EXPECT_TRUE(lists(t.path(), "NEW.REC"));
    EXPECT_FALSE(lists(t.path(), "OLD.REC"));
    // A note on another folder leaves this listing alone.
    cache.noteAdded(t / "sub/OTHER.REC");
    EXPECT_FALSE(lists(t.path(), "OTHER.REC"));
}

TEST_F(FolderCacheTest, AnUnwatchedListingIsLookedAtAfreshOnceAProgramRanOrTimePassed) {
    ASSERT_FALSE(lists(t.path(), "A.REC"));
    EXPECT_EQ(cache.watchedListing(t.path()), nullptr); // listed once: not watched
    t.writeFile("A.REC", "x");
    cache.programRan();
    EXPECT_TRUE(lists(t.path(), "A.REC"));
    t.makeFolder("other");
    ASSERT_FALSE(lists(t / "other", "B.REC"));
    t.writeFile("other/B.REC", "x");
    cache.timePassed();
    EXPECT_TRUE(lists(t / "other", "B.REC"));
}

TEST_F(FolderCacheTest, AFolderListedTwiceIsWatchedAndFollowsWhatAnyoneChanges) {
    t.writeFile("GONE.REC", "x");
    if (!watch(t.path())) GTEST_SKIP() << "the host cannot watch " << t.path();
    EXPECT_TRUE(cache.watchesOtherThan(t / "other"));
    EXPECT_FALSE(cache.watchesOtherThan(t.path()));
    // Changed behind the cache's back, no program run and no time passed.
    t.writeFile("MADE.REC", "x");
    ASSERT_EQ(::rename((t / "GONE.REC").c_str(), (t / "MOVED.REC").c_str()), 0);
    EXPECT_TRUE(lists(t.path(), "MADE.REC"));
    EXPECT_TRUE(lists(t.path(), "MOVED.REC"));
    EXPECT_FALSE(lists(t.path(), "GONE.REC"));
    // A watched listing outlives a program's run.
    cache.programRan();
    EXPECT_NE(cache.watchedListing(t.path()), nullptr);
}

TEST_F(FolderCacheTest, AWatchedFolderThatGoesIsNoLongerListed) {
    t.makeFolder("fax");
    if (!watch(t / "fax")) GTEST_SKIP() << "the host cannot watch " << t.path();
    ASSERT_EQ(::rmdir((t / "fax").c_str()), 0);
    cache.newCall();
    EXPECT_EQ(cache.watchedListing(t / "fax"), nullptr);
    EXPECT_EQ(cache.listing(t / "fax"), nullptr);
}

TEST_F(FolderCacheTest, AReleasedWatchIsGivenBackOnceAndNothingIsWatchedAfterIt) {
    EXPECT_FALSE(cache.releaseWatch()); // none yet
    if (!watch(t.path())) GTEST_SKIP() << "the host cannot watch " << t.path();
    EXPECT_TRUE(cache.releaseWatch());
    EXPECT_FALSE(cache.releaseWatch());
    EXPECT_EQ(cache.watchedListing(t.path()), nullptr);
    EXPECT_FALSE(watch(t.path()));
    EXPECT_FALSE(cache.watchesOtherThan(t / "other"));
}

TEST_F(FolderCacheTest, TheDosFoldersFoundAreKeptUntilAProgramRunsOrTimePasses) {
    EXPECT_EQ(cache.foundFolder("C:\\FAX"), nullptr);
    cache.folderFound("C:\\FAX", t / "Fax");
    ASSERT_NE(cache.foundFolder("C:\\FAX"), nullptr);
    EXPECT_EQ(*cache.foundFolder("C:\\FAX"), t / "Fax");
    EXPECT_EQ(cache.foundFolder("C:\\FAX\\IN"), nullptr);
    cache.programRan();
    EXPECT_EQ(cache.foundFolder("C:\\FAX"), nullptr);
    cache.folderFound("C:\\FAX", t / "Fax");
    cache.timePassed();
    EXPECT_EQ(cache.foundFolder("C:\\FAX"), nullptr);
}

} // namespace
