// An arena's name as it stands in the MQTT topics, positioncontrol/<arena>/...
#pragma once

#include <string>

// 1 .. 64 letters, digits, '-' and '_': one topic level, with no wildcard or
// separator in it.
bool validArenaName(const std::string& name);
