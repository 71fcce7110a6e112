// The command scripts as a fax station writes them, for tests that run
// them or find them on the disk: the send line, its number in the next
// print zone of 14 columns, and the retry form of SEND.BAT.
#pragma once

#include <string>

namespace tolvane::test {

// "BGFAX /SEND FILE", blanks to the next print zone (a whole zone at its
// start), the number, CR LF.
inline std::string sendLine(const std::string& file, const std::string& number) {
    std::string line = "BGFAX /SEND " + file;
    line.append(14 - line.size() % 14, ' ');
    return line + number + "\r\n";
}

// SEND.BAT, retry form: a failing send is retried until the queued fax's
// own failure mark (its name with the extension .BAD) is there.
inline std::string retryScript(const std::string& recName, const std::string& number) {
    const std::string badName = recName.substr(0, recName.rfind('.')) + ".BAD";
    return ":START\r\n" + sendLine(recName, number) +
           "IF ERRORLEVEL 5 GOTO 150\r\nIF ERRORLEVEL 1 GOTO 100\r\nGOTO 150\r\n:100\r\n"
           "IF EXIST " +
           badName + " GOTO 150\r\nCOPY " + recName + " *.BAD\r\nGOTO START\r\n:150\r\nEND\r\n";
}

} // namespace tolvane::test
