#include <windows.h>

#include "SharedLibrary.h"

void* openSharedLibrary(const char* path, std::string* error) {
  HMODULE library = LoadLibraryA(path);
  if (library == nullptr) {
    const DWORD code = GetLastError();
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                   sizeof text, nullptr);
    // The system's text ends with a line end.
    std::string reason = text;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    *error = reason.empty() ? "cannot be loaded (error " + std::to_string(code) + ")" : reason;
  }
  return library;
}

void (*sharedLibraryFunction(void* library, const char* name))() {
  FARPROC function = GetProcAddress(static_cast<HMODULE>(library), name);
  return reinterpret_cast<void (*)()>(reinterpret_cast<void*>(function));
}
