#include "run/failure_trap.h"

#include "host/clock_text.h"
#include "run/step_runner.h"

#include <optional>
#include <string_view>

namespace tolvane::run {

using failure::FailureKind;

namespace {

// The message a kind reports, if it has one.
std::optional<std::string_view> messageOf(FailureKind kind) {
    switch (kind) {
    case FailureKind::outOfMemory:
        return "Out of Memory ERROR";
    case FailureKind::internalError:
        return "Internal Program ERROR....Contact authors";
    case FailureKind::fileNotFound:
        return "File Not Found ERROR.....Check configuration file";
    case FailureKind::diskFull:
        return "Disk Full......Free some disk space";
    default:
        return std::nullopt;
    }
}

// Whether the kind's message also goes to an open activity log. A missing
// file is a matter of the configuration, not an event of the station.
bool logsItsMessage(FailureKind kind) {
    return kind != FailureKind::fileNotFound;
}

} // namespace

RunEnd reportFailure(Context& ctx, FailureKind kind) {
    const auto closingLines = [&] {
        ctx.console.writeLine(" ");
        ctx.console.writeLine("EXITING WITH ERRORLEVEL 1");
        return RunEnd(1);
    };
    const std::optional<std::string_view> message = messageOf(kind);
    if (!message) return runToEnd(ctx, closingLines);
    return runToEnd(
        ctx,
        [&] {
            if (!logsItsMessage(kind) || !ctx.log.isOpen()) return;
            try {
                ctx.log.writeItem(*message, output::Separator::endOfLine);
            } catch (const failure::Failure&) {
                // The trap reports one failure; a log that cannot take its
                // line now is left as it is.
            }
        },
        [&] { ctx.console.writeLine(*message); }, [&] { host::pause(ctx.machine, 3); },
        closingLines);
}

} // namespace tolvane::run
