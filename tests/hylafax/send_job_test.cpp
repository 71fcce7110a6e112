// What the send bridge reads from a server it reaches only over its
// protocol: faxstat's listing of both queues (as an hfaxd of HylaFAX 6.0
// sends it), what faxstat and faxrm say when there is no listing, and the
// server's reason for a failed job in a listing and in a doneq q-file.
#include "hylafax/job.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace tolvane::hylafax;

// faxstat -s -d with the job format "%j|%a|%s": the server's status (its
// lines end in CR LF), then each queue that holds a job under its header.
const std::string listing =
    "HylaFAX scheduler on vm: Running\r\n"
    "Modem ttyTVA24503 (+1.555.5550001): Running and idle\r\n"
    "Modem ttyTVB24503 (+1.555.5550002): Waiting for modem to come ready\r\n"
    "\n"
    "JID|State|Status\n"
    "3|W|\n"
    "4|R|Sending page 1\n"
    "\n"
    "JID|State|Status\n"
    "1|D|\n"
    "2|F|No carrier detected; too many attempts to dial\n"
    "12|F|Busy signal detected; too many attempts to dial\n";

TEST(SendJob, JobInTheListingOfBothQueues) {
    struct Case {
        const char* id;
        bool listed;
        bool ended;
        bool done;
        const char* status;
    };
    const Case cases[] = {
        {"1", true, true, true, ""},
        {"2", true, true, false, "No carrier detected; too many attempts to dial"},
        {"12", true, true, false, "Busy signal detected; too many attempts to dial"},
        {"3", true, false, false, ""},
        {"4", true, false, false, ""},
        {"5", false, false, false, ""}, // a job the server does not know
        {"JID", false, false, false, ""},
    };
    for (const Case& c : cases) {
        const Listed found = findJob(listing, c.id);
        EXPECT_EQ(found.listed, c.listed) << c.id;
        ASSERT_EQ(found.end.has_value(), c.ended) << c.id;
        if (!found.end) continue;
        EXPECT_EQ(found.end->done, c.done) << c.id;
        EXPECT_EQ(found.end->status, c.status) << c.id;
    }
    // A server that cannot be reached gives no listing at all.
    EXPECT_FALSE(findJob("Can not reach service 24503 at host \"127.0.0.1\".\n", "2").listed);
}

TEST(SendJob, WhatAClientSaidBesidesAListing) {
    const std::pair<std::string, std::string> cases[] = {
        {"Can not reach service 24503 at host \"127.0.0.1\".\n",
         "Can not reach service 24503 at host \"127.0.0.1\"."},
        {"500 Cannot kill job 99; job does not exist (No such file or directory).\n",
         "500 Cannot kill job 99; job does not exist (No such file or directory)."},
        {listing, ""},
        {listing + "Data Connection: Connection reset by peer\n",
         "Data Connection: Connection reset by peer"},
        {"sendfax: a\r\n\r\n  sendfax: b  \n", "sendfax: a; sendfax: b"},
        {"Modem ttyS9 is not known\n", "Modem ttyS9 is not known"},
        {"", ""},
    };
    for (const auto& [answer, said] : cases)
        EXPECT_EQ(complaintOf(answer), said) << answer;
    // A long answer is cut.
    const std::string cut = complaintOf(std::string(1000, 'x'));
    EXPECT_EQ(cut.size(), 300u);
    EXPECT_TRUE(cut.ends_with("..."));
}

TEST(SendJob, TheServersReasonForAFailedJob) {
    // The doneq q-file of a job whose far end did not answer.
    const auto fromQueueFile = jobEndOfQueueFile(
        "state:8\nndials:1\ntottries:0\n"
        "status:No carrier detected; too many attempts to dial\nstatuscode:333\n");
    ASSERT_TRUE(fromQueueFile);
    EXPECT_EQ(reasonOf(*fromQueueFile), "No carrier detected; too many attempts to dial");
    EXPECT_EQ(outcomeOf(*fromQueueFile), noCarrier);
    const auto fromListing = jobEndOfListing(listing, "12");
    ASSERT_TRUE(fromListing);
    EXPECT_EQ(reasonOf(*fromListing), "Busy signal detected; too many attempts to dial");
    EXPECT_EQ(outcomeOf(*fromListing), busy);
    // A failure the server gave no words for still says so.
    EXPECT_EQ(reasonOf(JobEnd{false, "  "}), "the server gave no reason");
    EXPECT_EQ(outcomeOf(JobEnd{false, ""}), noCarrier);
}

// faxstat -s -d with the job format "%j|%a|%J": the jobs that carry a tag.
TEST(SendJob, TaggedJobsInTheListingOfBothQueues) {
    const std::string tagged = "HylaFAX scheduler on vm: Running\r\n"
                               "\n"
                               "JID|State|JobTag\n"
                               "3|W|TOLVANE-0123456789abcdef-20261222185958\n"
                               "4|R|\n"
                               "\n"
                               "JID|State|JobTag\n"
                               "1|D|TOLVANE-0123456789abcdef-20261222170000 \n"
                               "2|F|someone else's\n";
    const std::vector<TaggedJob> jobs = taggedJobs(tagged);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].id, "3");
    EXPECT_EQ(jobs[0].state, 'W');
    EXPECT_EQ(jobs[0].tag, "TOLVANE-0123456789abcdef-20261222185958");
    EXPECT_EQ(jobs[1].id, "1");
    EXPECT_EQ(jobs[1].state, 'D');
    EXPECT_EQ(jobs[1].tag, "TOLVANE-0123456789abcdef-20261222170000");
    EXPECT_EQ(jobs[2].tag, "someone else's");
    EXPECT_TRUE(taggedJobs("Can not reach service 24503 at host \"127.0.0.1\".\n").empty());
}

} // namespace
