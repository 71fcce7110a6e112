// The command scripts: SEND.BAT in its immediate and retry forms, and
// NAME.BAT, which copies a received fax into the hold queue.
#include "output/scripts.h"

#include "failure/failure.h"
#include "host/decimal.h"
#include "host/dos_path.h"

#include <algorithm>

namespace tolvane::output {

namespace {

constexpr std::string_view sendScript = "SEND.BAT";
constexpr std::string_view nameScript = "NAME.BAT";

// The fax name comes from the fax record, that is from the phone line, and
// goes into a command line. Only one plain file name may stand there (blanks
// at its end from the record's fixed columns aside): no drive, no directory,
// no wildcard, no character DOS refuses in a name. A blank inside would make
// it two words to the interpreter, and a percent sign is the start of a
// batch parameter, so neither is taken either, nor a device name (COPY CON
// would wait on the console). An empty name is let through: BGFAX and COPY
// find no such file.
void checkFaxName(std::string_view faxName) {
    const std::string_view name = host::dospath::withoutTrailingBlanks(faxName);
    if (name.empty()) return;
    if (name.find_first_of(" %\\/") != std::string_view::npos ||
        !host::dospath::isValidName(name, false) || host::dospath::isDeviceName(name))
        failure::raiseFailure(failure::FailureKind::badFileName,
                              {"writing a command script for the fax", std::string(name), "",
                               "the fax record names no plain DOS file"});
}

// "BGFAX /SEND " and the file fill the line to a print zone, the number
// follows there.
void writeSendLine(LineWriter& script, std::string_view file, std::string_view forwardNumber) {
    static const std::string send = std::string(faxProgram) + " /SEND ";
    script.writeItem(send, Separator::none);
    script.writeItem(file, Separator::none);
    script.writeItem("", Separator::nextZone);
    script.writeItem(forwardNumber, Separator::endOfLine);
}

} // namespace

std::string withExtension(std::string_view name, std::string_view extension) {
    name = host::dospath::withoutTrailingBlanks(name);
    std::string renamed(name.substr(0, name.rfind('.')));
    renamed += extension;
    return renamed;
}

std::string markName(std::string_view recName, int index) {
    if (index == 0) return withExtension(recName, ".BAD");
    const char digits[] = {'.', 'B', static_cast<char>('0' + index / 10),
                           static_cast<char>('0' + index % 10), '\0'};
    return withExtension(recName, digits);
}

std::string markPattern(std::string_view recName) {
    return withExtension(recName, ".B??");
}

int markIndex(std::string_view recName, std::string_view name) {
    const std::string base = withExtension(recName, ".");
    if (name.size() != base.size() + 3 ||
        host::dospath::capitals(name.substr(0, base.size())) != host::dospath::capitals(base))
        return -1;
    const std::string extension = host::dospath::capitals(name.substr(base.size()));
    if (extension == "BAD") return 0;
    if (extension[0] != 'B') return -1;
    const int index = host::decimalValue<int>(extension.substr(1)).value_or(0);
    return index == 0 ? -1 : index;
}

void writeSendImmediate(LineWriter& script, std::string_view faxName,
                        std::string_view forwardNumber) {
    checkFaxName(faxName);
    script.openForWrite(sendScript);
    writeSendLine(script, faxName, forwardNumber);
    script.close();
}

// A sending that fails with exit code 1 to 4 is retried once: the fax is
// copied to its mark and the script starts again; with the mark there it
// ends. The exit code of the last attempt is the script's. The copy's
// target keeps the wildcard form ("*.BAD", "*.B01").
void writeSendRetry(LineWriter& script, std::string_view recName, std::string_view mark,
                    std::string_view forwardNumber) {
    checkFaxName(recName);
    const std::string_view markExtension = mark.substr(std::min(mark.rfind('.'), mark.size()));
    script.openForWrite(sendScript);
    script.writeItem(":START", Separator::endOfLine);
    writeSendLine(script, recName, forwardNumber);
    script.writeItem("IF ERRORLEVEL 5 GOTO 150", Separator::endOfLine);
    script.writeItem("IF ERRORLEVEL 1 GOTO 100", Separator::endOfLine);
    script.writeItem("GOTO 150", Separator::endOfLine);
    script.writeItem(":100", Separator::endOfLine);
    script.writeItem("IF EXIST ", Separator::none);
    script.writeItem(mark, Separator::none);
    script.writeItem(" GOTO 150", Separator::endOfLine);
    script.writeItem("COPY ", Separator::none);
    script.writeItem(recName, Separator::none);
    script.writeItem(" *" + std::string(markExtension), Separator::endOfLine);
    script.writeItem("GOTO START", Separator::endOfLine);
    script.writeItem(":150", Separator::endOfLine);
    script.writeItem("END", Separator::endOfLine);
    script.close();
}

void writeCopyToQueue(LineWriter& script, std::string_view faxName) {
    checkFaxName(faxName);
    script.openForWrite(nameScript);
    script.writeItem("COPY ", Separator::none);
    script.writeItem(faxName, Separator::none);
    script.writeItem(" *.REC", Separator::endOfLine);
    script.close();
}

} // namespace tolvane::output
