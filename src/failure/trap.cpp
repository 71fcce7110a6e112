#include "failure/trap.h"

#include "console/keyboard.h"
#include "host/clock_text.h"
#include "host/services.h"

#include <optional>
#include <string_view>

namespace tolvane::failure {

namespace {

// The message a kind reports, if it has one.
std::optional<std::string_view> messageOf(FailureKind kind) {
    switch (kind) {
    case FailureKind::outOfMemory: return "Out of Memory ERROR";
    case FailureKind::internalError: return "Internal Program ERROR....Contact authors";
    case FailureKind::fileNotFound: return "File Not Found ERROR.....Check configuration file";
    case FailureKind::diskFull: return "Disk Full......Free some disk space";
    default: return std::nullopt;
    }
}

// Whether the kind's message also goes to an open activity log. A missing
// file is a matter of the configuration, not an event of the station.
bool logsItsMessage(FailureKind kind) { return kind != FailureKind::fileNotFound; }

} // namespace

void reportFailure(console::Console& console, output::LineWriter& log, FailureKind kind) {
    if (auto message = messageOf(kind)) {
        if (logsItsMessage(kind) && log.isOpen()) {
            console::pollKeyboard(console);
            try {
                log.writeItem(*message, output::Separator::endOfLine);
            } catch (const Failure&) {
                // The trap reports one failure; a log that cannot take its
                // line now is left as it is.
            }
        }
        console::pollKeyboard(console);
        console.writeLine(*message);
        console::pollKeyboard(console);
        host::pause(console.machine(), 3);
    }
    console::pollKeyboard(console);
    console.writeLine(" ");
    console.writeLine("EXITING WITH ERRORLEVEL 1");
    host::endRun(1);
}

} // namespace tolvane::failure
