// The seam of the two operator keys: QKeyPressed() and SpaceKeyPressed() (Utility.h)
// ask the installed source, the platform's keyboard by default. Tests install a
// script of key samples to drive the main loop's keys in fake time.
#pragma once

#include <functional>

namespace key_source {

// The keys sampled: 'q' for QKeyPressed, ' ' for SpaceKeyPressed.
using KeySampleFn = std::function<unsigned char(char key)>;

// Installs a replacement source (not for production use); an empty function
// restores the keyboard.
void setKeySampleSource(KeySampleFn source);

// The platform's bodies, behind the seam.
unsigned char platformQKeyPressed();
unsigned char platformSpaceKeyPressed();

}  // namespace key_source
