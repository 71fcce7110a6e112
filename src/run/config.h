// The station's configuration as the run takes it: the values of
// TOLVANE.CFG by the station's rules (input/station.h), which the HylaFAX
// receive hook and tolvane-check read by too.
#pragma once

#include "input/station.h"

namespace tolvane::run {

using input::Config;
using input::holdsNewFaxes;
using input::loadConfig;

} // namespace tolvane::run
