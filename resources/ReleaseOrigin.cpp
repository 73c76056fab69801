#include "resources/ReleaseOrigin.h"

// Compiled once into each release library (cmake/TalvoRelease.cmake), which
// says which release it embeds.
#ifndef TALVO_RELEASE_STAND_IN
#error "TALVO_RELEASE_STAND_IN is set by talvo_release_library()"
#endif

bool ReleaseOrigin::IsStandIn()
{
    return TALVO_RELEASE_STAND_IN != 0;
}
