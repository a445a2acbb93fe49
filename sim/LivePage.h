// The live view's page, web/live.html, built into the program as text (see
// web/EmbedText.cmake), so arena-sim serves it from wherever it runs.
#pragma once

namespace sim {

extern const char kLivePageHtml[];

}  // namespace sim
