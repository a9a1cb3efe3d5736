// The module's registration records: the media types, the two pins and the filter record that
// self-registration hands to the filter mapper.
#pragma once

#include "baseclasses/baseclasses.h"

extern const AMOVIESETUP_MEDIATYPE g_SetupMediaTypes[6];
extern const AMOVIESETUP_PIN g_SetupPins[2];
extern const AMOVIESETUP_FILTER g_SetupFilter;
