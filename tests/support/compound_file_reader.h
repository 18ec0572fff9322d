#pragma once
// Forwards to the shared fixture library, for the tests that still name the old place.
#include "tools/support/compound_file_reader.h"
