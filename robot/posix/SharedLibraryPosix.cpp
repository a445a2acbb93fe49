#include <dlfcn.h>

#include <cstring>

#include "SharedLibrary.h"

void* openSharedLibrary(const char* path, std::string* error) {
  // RTLD_NOW: a library that needs a symbol nobody provides fails here, not at a
  // call in the middle of a run. RTLD_LOCAL: its names never stand in for ours.
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    *error = reason != nullptr ? reason : "cannot be opened";
  }
  return library;
}

void (*sharedLibraryFunction(void* library, const char* name))() {
  void* symbol = dlsym(library, name);
  // POSIX defines the conversion of dlsym's result to a function pointer.
  void (*function)() = nullptr;
  static_assert(sizeof function == sizeof symbol, "function and data pointers differ in size");
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}
