// A build without the view server (Windows, or -DPC_LIVE_VIEW=OFF): it never serves.
#include "ViewServer.h"

// Empty, but defined before the destructor because unique_ptr can delete only a complete type.
struct ViewServer::Impl {};

ViewServer::ViewServer() : impl_(new Impl) {}
ViewServer::~ViewServer() = default;

bool ViewServer::built() { return false; }

// Drops the route, so a caller can register its pages without asking built() first.
void ViewServer::route(const std::string&, const std::string&, std::function<std::string()>) {}

void ViewServer::stream(const std::string&, int, std::function<bool(std::uint64_t*, std::string*)>) {}

// Writes both error and portInUse without a check, so neither may be null.
bool ViewServer::open(const std::string& what, const std::string&, std::uint16_t, std::string* error,
                      bool* portInUse) {
  *error = "this build has no " + what;
  *portInUse = false;
  return false;
}

bool ViewServer::serving() const { return false; }
std::uint16_t ViewServer::port() const { return 0; }
