// The simulator's own encoder of the tracking stream, against literal frames whose
// checksums were worked out by hand (XOR of the bytes between "$" and "*").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameLines.h"

namespace sim {
namespace {

TEST(FrameLines, FramesAreTheLiteralLinesWithTheirChecksums) {
  struct Row {
    const char* what;
    TrackingFrame frame;
    const char* lines;
  } rows[] = {
      {"no particle in view", {1, {}},
       "$STEP_START*0D\r\n$FRAMENUMBER,1*43\r\n$STEP_STOP*55\r\n"},
      {"particles in id order", {2, {{0, 310.0, 250.0}, {1, 10.47, 29.6}}},
       "$STEP_START*0D\r\n$FRAMENUMBER,2*40\r\n"
       "$PARTICLE,0,310.00,250.00*0D\r\n$PARTICLE,1,10.47,29.60*06\r\n"
       "$STEP_STOP*55\r\n"},
      // Two decimals as printf rounds: a carry into the integer part, a negative
      // value past the image edge, and halves rounded to even (0.125 is exact).
      {"rounding and signs", {4294967295u, {{12, 639.999, -1.5}, {100, 0.004, 479.996}, {3, 0.125, 0.375}}},
       "$STEP_START*0D\r\n$FRAMENUMBER,4294967295*7F\r\n"
       "$PARTICLE,12,640.00,-1.50*10\r\n$PARTICLE,100,0.00,480.00*05\r\n$PARTICLE,3,0.12,0.38*03\r\n"
       "$STEP_STOP*55\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string out = "kept";
    appendFrameLines(row.frame, &out);
    EXPECT_EQ(out, std::string("kept") + row.lines);
  }
}

}  // namespace
}  // namespace sim
