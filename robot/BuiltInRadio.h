// The radio library a program uses without --radio-library: the one chosen when it
// was built (robot/CMakeLists.txt).
#pragma once

#include <string>

#include "RadioOperations.h"

// Fills *operations and says in *name which library it is, as the start-up lines
// show it. False with one line in *error when it cannot be had.
bool builtInRadioOperations(RadioOperations* operations, std::string* name, std::string* error);
