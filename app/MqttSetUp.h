// positioncontrol --mqtt: the client's settings from the command line and the
// environment, and its start.
#pragma once

#include "ProgramOptions.h"

// Starts the MQTT client when --mqtt asked for it (true at once when not). The
// password comes from --mqtt-password-file or POSITIONCONTROL_MQTT_PASSWORD, never
// from the command line, and is never printed. False, with one line on standard
// error, when the client cannot be had.
bool startMqtt(const ProgramOptions& options, const int* addresses, unsigned int numRobots);
