// The build's radio library is the simulated one, linked in.
#include "BuiltInRadio.h"
#include "SimulatedRadio.h"

bool builtInRadioOperations(RadioOperations* operations, std::string* name, std::string*) {
  *operations = sim_radio::simulatedRadioOperations();
  *name = "the simulated radio library (built in)";
  return true;
}
