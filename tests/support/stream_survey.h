#pragma once
// Forwards to the shared fixture library, for the tests that still name the old place.
#include "tools/support/stream_survey.h"
