#include "FrameLines.h"

#include <cstdio>

#include "CommunicationMessage.h"
#include "CommunicationNMEAInterface.h"

namespace sim {

namespace {

// The writer half of the framing class; the reader callbacks are never reached
// because nothing is fed in.
class LineCollector : public CommunicationNMEAInterface {
 public:
  explicit LineCollector(std::string* out) : out_(out) {}
  void OnNMEAProcessMessage(CommunicationMessage*, bool) override {}
  void OnNMEAProcessMessageChecksumError(CommunicationMessage*) override {}
  void OnNMEAProcessUnrecognizedChar(char) override {}
  void OnNMEASend(const std::string& str) override {
    // The writer ends a line with CR only; the server's lines end CR LF.
    out_->append(str);
    out_->push_back('\n');
  }

 private:
  std::string* out_;
};

std::string fixed2(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace

void appendFrameLines(const TrackingFrame& frame, std::string* out) {
  LineCollector writer(out);
  {
    CommunicationMessage m("STEP_START", nullptr);
    writer.NMEASendMessage(&m);
  }
  {
    CommunicationMessage m("FRAMENUMBER", nullptr);
    m.AddString(std::to_string(frame.number));
    writer.NMEASendMessage(&m);
  }
  for (const Particle& p : frame.particles) {
    CommunicationMessage m("PARTICLE", nullptr);
    m.AddString(std::to_string(p.id));
    m.AddString(fixed2(p.xPx));
    m.AddString(fixed2(p.yPx));
    writer.NMEASendMessage(&m);
  }
  {
    CommunicationMessage m("STEP_STOP", nullptr);
    writer.NMEASendMessage(&m);
  }
}

}  // namespace sim
