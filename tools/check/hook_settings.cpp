// The receive hook's settings are read by the hook's own parser, built into
// the check as well: the check does not link the HylaFAX programs (and so
// needs no libtiff), and reads each line exactly as the hook does.
#include "hylafax/settings.cpp"
