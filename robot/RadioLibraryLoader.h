// A radio library loaded at run time (--radio-library): every operation is looked up
// by its C name when the library is opened, before any is called, so a library that
// lacks one is refused up front with the names it lacks instead of failing at the
// first call. What a run-time load cannot check: the functions' signatures and
// calling convention, or that the library was built for this process (a 32-bit
// library does not open at all and is reported with the system's reason).
#pragma once

#include <string>

#include "RadioOperations.h"

// Opens the library at path and fills *operations (the optional entries null where
// it lacks them). False with one line in *error: the system's reason, or the
// operations it lacks, all of them.
bool loadRadioLibrary(const char* path, RadioOperations* operations, std::string* error);
