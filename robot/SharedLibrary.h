// Opening a shared library at run time and finding its functions: dlopen and dlsym
// on POSIX (posix/SharedLibraryPosix.cpp), LoadLibrary and GetProcAddress on Windows
// (win/SharedLibraryWin.cpp). There is no close: a radio library may run threads of
// its own until the process ends, so it stays loaded for good.
#pragma once

#include <string>

// The library at path, or null with the system's reason in *error.
void* openSharedLibrary(const char* path, std::string* error);

// The function of that C name in the library, or null when it has none.
void (*sharedLibraryFunction(void* library, const char* name))();
