/*
 * Turns a queue that has been read into text: a listing for the operator, a JSON object for
 * scripts, and the lines that follow a resend. The caller passes in a QueueState or ResendReport
 * and writes out the string it gets back. Listing and JSON draw on the same fields but treat
 * outside bytes differently: the listing passes its lines through printable, while the JSON
 * escapes them in jsonString. A value that is not known is worded or left out in the listing and
 * is null in the JSON, which keeps the same keys for each fax.
 */
#include "queue/listing.h"

#include "host/clock_text.h"
#include "host/dos_path.h"

#include <cstdio>

namespace tolvane::queue {

namespace {

using host::dospath::printable;

// How the listing names each kind of entry: in its text, and as a JSON key.
struct KindNames {
    const char* text;
    const char* key;
};

KindNames namesOf(Kind kind) {
    switch (kind) {
    case Kind::held:
        return {"held", "held"};
    case Kind::failed:
        return {"failed", "failed"};
    // Leaves the switch for the return below it, so every path through the function returns a pair
    // of names.
    case Kind::notForwarded:
        break;
    }
    return {"not forwarded", "notForwarded"};
}

const char* kindText(Kind kind) {
    return namesOf(kind).text;
}

const char* kindKey(Kind kind) {
    return namesOf(kind).key;
}

// The host path is added in parentheses when it is known and differs from the DOS path.
std::string where(const std::string& full, const std::string& host) {
    return host.empty() || host == full ? full : full + " (" + host + ")";
}

// Right-aligns the size in ten columns so that sizes line up; an unknown size takes the same width
// as "?", while an empty file shows 0. The longest 64-bit number has 20 digits, which with "
// bytes" and the NUL needs 27 of the 32 chars.
std::string bytesText(const QueuedFax& fax) {
    char text[32];
    if (fax.bytes)
        std::snprintf(text, sizeof text, "%10llu bytes",
                      static_cast<unsigned long long>(*fax.bytes));
    else
        std::snprintf(text, sizeof text, "%10s bytes", "?");
    return text;
}

// "since HH:MM:SS on MM-DD-YYYY", as the log writes a clock; empty when
// it is not known.
std::string sinceText(const QueuedFax& fax) {
    if (!fax.since) return {};
    return "since " + host::timeText(*fax.since) + " on " + host::dateText(*fax.since);
}

// The same for scripts: "YYYY-MM-DDTHH:MM:SS", local time.
std::string isoText(const host::DateTime& at) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", at.year, at.month, at.day,
                  at.hour, at.minute, at.second);
    return text;
}

// What the log says of the fax, after its size; for a held fax, since
// when it waits first.
std::string logText(const QueuedFax& fax) {
    const std::string since = sinceText(fax);
    if (!fax.logged) {
        switch (fax.kind) {
        case Kind::held:
            return since.empty() ? "no HELD line in the log"
                                 : "held " + since + ", no HELD line in the log";
        case Kind::failed:
            return "no FAILED line in the log";
        // A not-forwarded fax is found through its log line, so it comes with `logged` set and
        // does not normally get here.
        case Kind::notForwarded:
            break;
        }
        return "";
    }
    const LogEntry& line = *fax.logged;
    const std::string at = " (log line " + std::to_string(line.line) + ")";
    // A held fax's sender is a field of the fax itself, filled from the receive hook's LOG; a
    // not-forwarded fax's sender, below, is in its activity log line.
    if (fax.kind == Kind::held)
        return "held " + (since.empty() ? "" : since + " ") + "until " + line.holdUntil +
               (fax.sender.empty() ? "" : ", from " + fax.sender) + at;
    std::string text = "failed at " + line.time + " on " + line.date + ", ERRORLEVEL " +
                       std::to_string(line.errorLevel);
    if (fax.kind == Kind::notForwarded) text += ", from " + line.sender;
    return text + at;
}

// Blanks after the text up to the width.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

} // namespace

std::string formatListing(const QueueState& state) {
    // Each line end is added after printable has run, here and below, because printable would show
    // it as "?" like other control bytes.
    std::string text =
        printable("fax folder " + where(state.faxFolder, state.faxFolderHost) + ", log " +
                  where(state.logPath, state.logHost) + (state.logFound ? "" : ", not there yet")) +
        '\n';
    if (!state.bridgeNote.empty())
        text +=
            printable("note: " + state.bridgeNote + ", so no server's reasons are shown") + '\n';
    int counts[3] = {0, 0, 0};
    for (const QueuedFax& fax : state.faxes) {
        // The kind's numeric value is the index, so Kind must keep the order held, failed,
        // notForwarded from 0; the totals line reads the counts in that order, and another kind
        // would need a larger array.
        ++counts[static_cast<int>(fax.kind)];
        text += printable(padded(kindText(fax.kind), 14) + padded(fax.name, 12) + " " +
                          bytesText(fax) + "  " + logText(fax)) +
                '\n';
        if (fax.reason)
            text += printable("  reason: " + fax.reason->text + " (" +
                              (fax.reason->job.empty() ? "" : "job " + fax.reason->job + "; ") +
                              "send bridge's log line " + std::to_string(fax.reason->line) + ")") +
                    '\n';
        if (!fax.caution.empty()) text += printable("  not to be resent: " + fax.caution) + '\n';
    }
    if (state.faxes.empty()) return text + "nothing held, failed or not forwarded\n";
    text += std::to_string(counts[0]) + " held, " + std::to_string(counts[1]) + " failed, " +
            std::to_string(counts[2]) + " not forwarded";
    // Held faxes do not bring up this hint, since a resend takes failed and not-forwarded ones.
    if (counts[1] + counts[2] > 0)
        text += "; tolvane-queue resend NAME puts a failed or not-forwarded one back in the queue";
    return text + '\n';
}

std::string jsonString(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a byte such as E9h is negative: it would pass the test for control
        // bytes and index `hex` out of range. Hence the unsigned copy.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else if (byte >= 0x80) {
            // U+0080 to U+00FF in UTF-8: two bytes.
            out += static_cast<char>(0xC0 | (byte >> 6));
            // The first byte carries the top two bits and this one the low six: E9h gives C3h (C0h
            // or 3) and A9h (80h or 29h), which is U+00E9.
            out += static_cast<char>(0x80 | (byte & 0x3F));
        } else {
            out += c;
        }
    }
    return out + '"';
}

std::string formatJson(const QueueState& state) {
    // The value is evaluated before `known` is looked at, so callers must guard an empty optional
    // themselves; that is why the calls below test `logged` or `reason` a second time.
    const auto text = [](bool known, const std::string& value) {
        return known ? jsonString(value) : std::string("null");
    };
    const auto number = [](bool known, auto value) {
        return known ? std::to_string(value) : std::string("null");
    };
    std::string out =
        "{\"faxFolder\": " + jsonString(state.faxFolder) +
        ", \"faxFolderHost\": " + text(!state.faxFolderHost.empty(), state.faxFolderHost) +
        ", \"log\": " + jsonString(state.logPath) +
        ", \"logHost\": " + text(!state.logHost.empty(), state.logHost) +
        ", \"logFound\": " + (state.logFound ? "true" : "false") +
        ", \"bridgeLog\": " + text(!state.bridgeLog.empty(), state.bridgeLog) +
        ", \"bridgeNote\": " + text(!state.bridgeNote.empty(), state.bridgeNote) + ", \"faxes\": [";
    bool first = true;
    for (const QueuedFax& fax : state.faxes) {
        const bool logged = fax.logged.has_value();
        const bool held = fax.kind == Kind::held;
        const bool unsent = fax.kind == Kind::notForwarded;
        // The separator goes before each object, so no comma trails the last one.
        out += first ? "\n  " : ",\n  ";
        first = false;
        out += "{\"kind\": \"" + std::string(kindKey(fax.kind)) + "\"";
        out += ", \"name\": " + jsonString(fax.name);
        out += ", \"queueName\": " + jsonString(fax.queueName);
        out += ", \"bytes\": " + number(fax.bytes.has_value(), fax.bytes.value_or(0));
        out += ", \"heldUntil\": " + text(logged && held, logged ? fax.logged->holdUntil : "");
        out += ", \"heldSince\": " + text(held && fax.since, fax.since ? isoText(*fax.since) : "");
        out += ", \"time\": " + text(logged && !held, logged ? fax.logged->time : "");
        out += ", \"date\": " + text(logged && !held, logged ? fax.logged->date : "");
        out += ", \"errorLevel\": " + number(logged && !held, logged ? fax.logged->errorLevel : 0);
        // An empty sender of a held fax means not known and gives null; an empty one in a
        // not-forwarded fax's log line stays "". A failed fax has null here.
        out += ", \"sender\": " + (held ? text(!fax.sender.empty(), fax.sender)
                                        : text(logged && unsent, logged ? fax.logged->sender : ""));
        out += ", \"logLine\": " + number(logged, logged ? fax.logged->line : 0);
        out += ", \"caution\": " + text(!fax.caution.empty(), fax.caution);
        const bool reason = fax.reason.has_value();
        out += ", \"reason\": " + text(reason, reason ? fax.reason->text : "");
        out +=
            ", \"job\": " + text(reason && !fax.reason->job.empty(), reason ? fax.reason->job : "");
        out += ", \"reasonLine\": " + number(reason, reason ? fax.reason->line : 0);
        out += "}";
    }
    // With no faxes the array closes on the same line, as [].
    return out + (first ? "]}\n" : "\n]}\n");
}

std::string formatResent(const ResendReport& report) {
    std::string text;
    // `copied` tells the two ways back apart: a not-forwarded fax is copied and its file stays, a
    // failed one is renamed. Refusals are not in this text, so it is empty when nothing was
    // resent.
    for (const Resent& done : report.resent)
        text +=
            printable(done.copied ? done.from + " is in the queue as " + done.to + " (a copy; " +
                                        done.from + " stays): the next dispatch sends it"
                                  : done.from + " is back in the queue as " + done.to +
                                        ": the next dispatch sends it") +
            '\n';
    return text;
}

} // namespace tolvane::queue
