// The POSIX machine's folder cache on its own: the kept listing, the
// watch that keeps a folder listed twice true, what the machine notes
// itself, and the DOS folder paths found.
#include "host/posix_folder_cache.h"

#include "posix_support.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

using posix_test::TempFolder;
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
