#include "MyTrackingClient.h"

#include <cmath>
#include <cstddef>
#include <iostream>
#include <vector>

#include "Angles.h"
#include "ShortText.h"

namespace {

// A particle must move this far from its anchor before its heading is updated, so
// that camera jitter of a pixel or two never turns the heading [px].
const double kMinStepPixels = 5.0;

bool IsValidId(int id) { return id >= 0 && id < MyTrackingClient::kMaxParticles; }

// Whole, case-sensitive comparison of a command with a command word; the length
// test first settles most mismatches.
template <std::size_t N>
bool IsCommand(const std::string& command, const char (&word)[N]) {
  return short_text::SameText(command, word, N - 1);
}

}  // namespace

MyTrackingClient::MyTrackingClient() { reset(); }

void MyTrackingClient::reset() {
  NMEAResetReader();
  mParticleMessagesCount = 0;
  messageSerial = 0;
  frameSerial = 0;
  frameEndSerial = 0;
  mFrameNumber = 0;
  numOfParticles = 0;
  radiusPixels = 0.0;
  pixelDistTemp = 0.0;
  currentParticle = 0;
  // The one program instance is a zero-filled global, but an instance made anywhere
  // else must start the same way.
  for (int id = 0; id < kMaxParticles; ++id) {
    xPos[id] = 0.0;
    yPos[id] = 0.0;
    xPosPrev[id] = 0.0;
    yPosPrev[id] = 0.0;
    estOrient[id] = 0.0;
    estOrientPrev[id] = 0.0;
    xCenter[id] = 0.0;
    yCenter[id] = 0.0;
    resetPixelDistances(id);
    pixelDistSum[id] = 0.0;
    packetCount[id] = 0;
    reportSerial[id] = 0;
    reportFrame[id] = 0;
    slotOfParticle[id] = id;
  }
}

void MyTrackingClient::fileParticlesUnderOwnIds() {
  for (int id = 0; id < kMaxParticles; ++id) slotOfParticle[id] = id;
}

namespace {

// Row s of table becomes row particleOfSlot[s] of its copy.
template <typename T>
void moveRows(T* table, const int* particleOfSlot, int slots) {
  std::vector<T> before(table, table + MyTrackingClient::kMaxParticles);
  for (int s = 0; s < slots && s < MyTrackingClient::kMaxParticles; ++s) {
    const int p = particleOfSlot[s];
    if (IsValidId(p)) table[s] = before[static_cast<std::size_t>(p)];
  }
}

}  // namespace

void MyTrackingClient::fileParticlesUnderSlots(const int* particleOfSlot, int slots) {
  for (int id = 0; id < kMaxParticles; ++id) slotOfParticle[id] = -1;
  for (int s = 0; s < slots && s < kMaxParticles; ++s) {
    if (IsValidId(particleOfSlot[s])) slotOfParticle[particleOfSlot[s]] = s;
  }
  moveRows(xPos, particleOfSlot, slots);
  moveRows(yPos, particleOfSlot, slots);
  moveRows(xPosPrev, particleOfSlot, slots);
  moveRows(yPosPrev, particleOfSlot, slots);
  moveRows(estOrient, particleOfSlot, slots);
  moveRows(estOrientPrev, particleOfSlot, slots);
  moveRows(xCenter, particleOfSlot, slots);
  moveRows(yCenter, particleOfSlot, slots);
  moveRows(pixelDistIndex, particleOfSlot, slots);
  moveRows(pixelDistSum, particleOfSlot, slots);
  moveRows(packetCount, particleOfSlot, slots);
  moveRows(reportSerial, particleOfSlot, slots);
  moveRows(reportFrame, particleOfSlot, slots);
  std::vector<double> ring(&pixelDist[0][0], &pixelDist[0][0] + kMaxParticles * kRingSize);
  for (int s = 0; s < slots && s < kMaxParticles; ++s) {
    const int p = particleOfSlot[s];
    if (!IsValidId(p)) continue;
    for (int k = 0; k < kRingSize; ++k) pixelDist[s][k] = ring[static_cast<std::size_t>(p * kRingSize + k)];
  }
}

void MyTrackingClient::processData(char* buff, int len) { NMEAProcessData(buff, len); }

void MyTrackingClient::setNumParticles(int num) {
  numOfParticles = static_cast<unsigned int>(num);
}

void MyTrackingClient::setRadiusPixels(double p) { radiusPixels = p; }

void MyTrackingClient::resetPixelDistances(int id) {
  if (!IsValidId(id)) {
    return;
  }
  for (int slot = 0; slot < kRingSize; ++slot) {
    pixelDist[id][slot] = 0.0;
  }
  pixelDistIndex[id] = 0;
}

void MyTrackingClient::sumPixelDistances(int id) {
  if (!IsValidId(id)) {
    return;
  }
  pixelDistSum[id] = 0.0;
  for (int slot = 0; slot < kRingSize; ++slot) {
    pixelDistSum[id] += pixelDist[id][slot];
  }
}

unsigned int MyTrackingClient::getPacketCount(int id) {
  return IsValidId(id) ? packetCount[id] : 0;
}

void MyTrackingClient::resetPacketCount(int id) {
  if (IsValidId(id)) {
    packetCount[id] = 0;
  }
}

void MyTrackingClient::OnNMEAProcessMessage(CommunicationMessage* m, bool withchecksum) {
  // A line without checksum is trusted as much as one with a correct checksum.
  (void)withchecksum;
  ++messageSerial;
  const std::string& command = m->mCommand;
  if (IsCommand(command, "STEP_START")) {
    mFrameNumber = 0;
    mParticleMessagesCount = 0;
  } else if (IsCommand(command, "FRAMENUMBER")) {
    mFrameNumber = m->PopInt(0);
    ++frameSerial;
  } else if (IsCommand(command, "PARTICLE")) {
    const int particle = m->GetInt(0, 0);
    // An id outside the tables is dropped without a word: a server that sends such
    // ids would send them every frame and flood the status screen.
    if (!IsValidId(particle)) {
      return;
    }
    const int id = slotOfParticle[particle];
    if (id < 0) return;
    const double x = m->GetDouble(1, 0.0);
    const double y = m->GetDouble(2, 0.0);

    ++mParticleMessagesCount;
    currentParticle = static_cast<unsigned int>(id);
    xPos[id] = x;
    yPos[id] = y;
    ++packetCount[id];
    ++reportSerial[id];
    reportFrame[id] = mFrameNumber;
    const double dx = xPos[id] - xPosPrev[id];
    const double dy = yPos[id] - yPosPrev[id];
    pixelDistTemp = std::sqrt(dx * dx + dy * dy);
    if (pixelDistTemp >= kMinStepPixels) {
      estOrientPrev[id] = estOrient[id];
      estOrient[id] = imageHeadingDeg(dx, dy);
      pixelDist[id][pixelDistIndex[id]] = pixelDistTemp;
      if (pixelDistIndex[id] > kRingSize - 2) {
        pixelDistIndex[id] = 0;
      } else {
        ++pixelDistIndex[id];
      }
      // The anchor moves only with an accepted step, so slow creep adds up.
      xPosPrev[id] = xPos[id];
      yPosPrev[id] = yPos[id];
    }
  } else if (IsCommand(command, "STEP_STOP")) {
    ++frameEndSerial;
  } else {
    std::cout << "Unknown message '" << command << "' received!" << std::endl;
  }
}

void MyTrackingClient::OnNMEAProcessMessageChecksumError(CommunicationMessage* m) {
  // A corrupted line is dropped without a trace.
  (void)m;
}

void MyTrackingClient::OnNMEAProcessUnrecognizedChar(char c) {
  // Bytes between lines, such as the line end after a checksum, carry nothing.
  (void)c;
}

void MyTrackingClient::OnNMEASend(const std::string& str) { std::cout << str; }
