// Replaceable parameters in a batch line: %0 to %9 (the batch file's name
// and its arguments), %NAME% (an environment entry), %% (a percent sign).
// A pure function over text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::command {

// The line with its parameters replaced. `parameters` holds %0 (the batch
// name as typed) and the arguments after it; one that is missing is empty.
// `environment` holds NAME=VALUE entries; a name is found regardless of
// letter case, and an unknown one is empty. A '%' that opens no parameter
// is dropped, as COMMAND.COM does.
std::string expandParameters(std::string_view line, const std::vector<std::string>& parameters,
                             const std::vector<std::string>& environment);

} // namespace tolvane::command
