#include "command/paths.h"

#include "host/dos_path.h"
#include "host/full_path.h"

#include <algorithm>
#include <vector>

namespace tolvane::command {

namespace dospath = host::dospath;
using dospath::capitals;
using host::DosError;

// A search in the directory tells whether it is there: "no more files" for
// an empty one, "path not found" for none.
bool isDirectory(host::Machine& machine, std::string_view fullPath) {
    if (hasWildcard(fullPath)) return false;
    host::FileSearch found;
    const DosError error = machine.findFirst(dospath::join(fullPath, "*.*"), found);
    return error == DosError::none || error == DosError::noMoreFiles ||
           error == DosError::fileNotFound;
}

namespace {

std::string fillPart(std::string_view pattern, std::string_view source) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '*') {
            if (i < source.size()) out += source.substr(i);
            break;
        }
        if (pattern[i] == '?') {
            if (i < source.size()) out += source[i];
        } else {
            out += pattern[i];
        }
    }
    return out;
}

bool isBatch(std::string_view path) {
    return path.size() > 4 && capitals(path.substr(path.size() - 4)) == ".BAT";
}

bool isFile(host::Machine& machine, const std::string& full) {
    host::FileSearch found;
    return machine.findFirst(full, found) == DosError::none;
}

// The first of NAME.COM, NAME.EXE, NAME.BAT that is a file, or the name
// itself when it has one of these extensions: DOS runs nothing else.
std::optional<Program> firstFile(host::Machine& machine, const std::string& full) {
    std::vector<std::string> candidates;
    const std::string_view name = dospath::lastComponent(full);
    const auto& extensions = dospath::programExtensions;
    if (const std::size_t dot = name.find('.'); dot != std::string_view::npos) {
        if (std::find(extensions.begin(), extensions.end(), name.substr(dot)) != extensions.end())
            candidates.push_back(full);
    } else {
        for (const std::string_view extension : extensions)
            candidates.push_back(full + std::string(extension));
    }
    for (const std::string& candidate : candidates)
        if (isFile(machine, candidate)) return Program{candidate, isBatch(candidate)};
    return std::nullopt;
}

} // namespace

std::string targetName(std::string_view pattern, std::string_view source) {
    std::string_view patternBase, patternExtension, sourceBase, sourceExtension;
    dospath::splitName(pattern, patternBase, patternExtension);
    dospath::splitName(source, sourceBase, sourceExtension);
    std::string name = fillPart(patternBase, sourceBase);
    const std::string extension = fillPart(patternExtension, sourceExtension);
    if (!extension.empty()) name += '.' + extension;
    return name;
}

std::optional<Program> locateProgram(host::Machine& machine, std::string_view word) {
    if (word.empty() || hasWildcard(word)) return std::nullopt;
    const std::optional<std::string> full = host::fullPath(machine, word);
    if (!full || dospath::lastComponent(*full).empty()) return std::nullopt;
    if (word.find_first_of(":\\") != std::string_view::npos) return firstFile(machine, *full);

    // The current directory first: the batch files of a folder are read
    // through the machine, so they are found by their DOS names.
    if (auto here = firstFile(machine, *full)) return here;
    if (auto found = machine.findProgram(word)) return Program{*found, isBatch(*found)};
    return std::nullopt;
}

} // namespace tolvane::command
