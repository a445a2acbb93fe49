/*
 * Turns a system error code into one line of text, taking Windows' own message and falling back to
 * the number when there is none.
 */
#include "../WinsockErrorText.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace sim_radio {

std::string winsockErrorText(int code) {
  char text[256] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  // length is 0 when the lookup fails, which leaves message empty for the fallback below.
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  if (message.empty()) message = "Winsock error " + std::to_string(code);
  return message;
}

}  // namespace sim_radio
