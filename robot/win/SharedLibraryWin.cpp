#include <windows.h>

#include "SharedLibrary.h"

void* openSharedLibrary(const char* path, std::string* error) {
  // LoadLibrary asks for backslashes in a path; one given as on POSIX is turned.
  std::string windowsPath = path;
  for (char& c : windowsPath) {
    if (c == '/') c = '\\';
  }
  // As a full path, with the altered search order, the DLLs the library needs are
  // also found in its own folder (the flag is undefined for a relative path).
  char full[MAX_PATH] = "";
  const DWORD length = GetFullPathNameA(windowsPath.c_str(), sizeof full, full, nullptr);
  HMODULE library = length > 0 && length < sizeof full
                        ? LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                        : LoadLibraryA(windowsPath.c_str());
  if (library == nullptr) {
    const DWORD code = GetLastError();
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                   sizeof text, nullptr);
    std::string reason = text;
    // The system's text ends with a full stop and a line end.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.' ||
                               reason.back() == ' '))
      reason.pop_back();
    *error = reason.empty() ? "cannot be loaded (error " + std::to_string(code) + ")" : reason;
  }
  return library;
}

void (*sharedLibraryFunction(void* library, const char* name))() {
  FARPROC function = GetProcAddress(static_cast<HMODULE>(library), name);
  return reinterpret_cast<void (*)()>(reinterpret_cast<void*>(function));
}
