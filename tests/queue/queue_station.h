// A station on the memory machine (run/station.h) as tolvane-queue sees it:
// its queue read, a fax resent, and a day of failed sendings made by real
// runs of tolvane with the in-process interpreter and fax line.
#pragma once

#include "queue/listing.h"
#include "queue/station_queue.h"
#include "run/station.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace tolvane::queue::test {

using run::test::faxDir;
using run::test::lockPath;
using run::test::logPath;
using run::test::recordPath;

inline std::string inFax(std::string_view name) {
    return std::string(faxDir) + "\\" + std::string(name);
}

class QueueStation : public run::test::Station {
  protected:
    // tolvane-queue, started in the start-up folder.
    QueueState look(const hylafax::SendLog& bridge = {}) {
        machine.setCurrent('C', "\\STATION");
        return readQueue(machine, bridge);
    }
    ResendReport resendFax(std::string_view name) {
        machine.setCurrent('C', "\\STATION");
        return resend(machine, name);
    }
    ResendReport resendEvery() {
        machine.setCurrent('C', "\\STATION");
        return resendAll(machine);
    }

    // One line appended to the log, as tolvane writes it (CR LF).
    void logLine(std::string_view line) {
        machine.writeFile(logPath, log() == "<missing>" ? std::string(line) + "\r\n"
                                                        : log() + std::string(line) + "\r\n");
    }

    // A morning's station, each line of its log written by a run of
    // tolvane: FAX0004.FAX from +1 555 0199 forwarded at once and not sent
    // (ERRORLEVEL 5, 10:15:00), FAX0003.REC sent in the dispatch and kept as
    // FAX0003.BAD (ERRORLEVEL 5, 19:00:00), and FAX0007.FAX from +1 555 0142
    // held until 18:00:00 (the next morning, 10:20:00).
    void aDayOfFailures() {
        realLine("5");
        receive("FAX0004.FAX", "+1 555 0199");
        ASSERT_EQ(run(), 4) << machine.diagnostics();
        queue("FAX0003.REC");
        setTime(19, 0, 0);
        ASSERT_EQ(run(), 4) << machine.diagnostics();
        run::test::Settings holding;
        holding.holdMode = "Y";
        configure(holding);
        setTime(10, 20, 0);
        receive("FAX0007.FAX", "+1 555 0142");
        ASSERT_EQ(run(), 3) << machine.diagnostics();
        ASSERT_EQ(log(),
                  "Fax file FAX0004.FAX received at 10:15:00 on 12-22-2026 from +1 555 0199 was "
                  "NOT forwarded, sending failed with ERRORLEVEL 5\r\n"
                  "FAX FAX0003.REC FAILED, KEPT AS FAX0003.BAD, ERRORLEVEL 5 AT 19:00:00 On "
                  "12-22-2026\r\n"
                  "FAX FAX0007.FAX HELD UNTIL 18:00:00\r\n");
    }

    // The dispatch past the hold time, every attempt of the line sent.
    void dispatch() {
        realLine("0");
        setTime(19, 30, 0);
        ASSERT_EQ(run(), 3) << machine.diagnostics();
    }

    // How often the fax line sent the file (and it went), by its
    // transcript.
    int sent(std::string_view file) const {
        const std::string text = transcript();
        const std::string sending = " file=" + std::string(file) + " ";
        int count = 0;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            const std::string_view line(text.data() + start, end - start);
            if (line.find(sending) != std::string_view::npos &&
                line.find(" result=0 ") != std::string_view::npos)
                ++count;
            start = end + 1;
        }
        return count;
    }
};

} // namespace tolvane::queue::test
