// The live view of a build without cpp-httplib (Windows, or PC_LIVE_VIEW=OFF): it
// never serves, and says why when asked to.
#include "LiveView.h"

namespace sim {

struct LiveView::Server {};

LiveView::LiveView() = default;
LiveView::~LiveView() = default;

bool LiveView::built() { return false; }

bool LiveView::open(std::uint16_t, const ArenaGeometry&, std::string* error, bool* portInUse) {
  *error = "this arena-sim was built without the live view (cpp-httplib)";
  *portInUse = false;
  return false;
}

bool LiveView::serving() const { return false; }
std::uint16_t LiveView::port() const { return 0; }
void LiveView::publish(const ArenaSession&) {}

}  // namespace sim
