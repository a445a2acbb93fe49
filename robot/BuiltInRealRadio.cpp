// The build's radio library is the maker's, named by PC_REAL_RADIO_LIBRARY. The
// program's own plain functions take its C names, so it is not linked but loaded at
// start from that path, with the checks of --radio-library.
#include "BuiltInRadio.h"
#include "RadioLibraryLoader.h"

bool builtInRadioOperations(RadioOperations* operations, std::string* name, std::string* error) {
  *name = std::string("the radio library ") + PC_REAL_RADIO_LIBRARY_PATH + " (chosen at build time)";
  return loadRadioLibrary(PC_REAL_RADIO_LIBRARY_PATH, operations, error);
}
