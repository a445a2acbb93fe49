// The line reader reuses its message: once it has seen lines of a shape, further
// lines of that shape cost no allocation, and a reused message shows nothing of the
// line before. Its own binary, because it counts every allocation of the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "CommunicationNMEAInterface.h"
#include "MyTrackingClient.h"

namespace {
long gAllocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  ++gAllocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A frame of the tracking server with 20 particles, and a line whose field is too
// long for a string's inline storage.
std::string frameLines() {
  std::string text = "$STEP_START*2B\r\n$FRAMENUMBER,123\r\n";
  for (int id = 0; id < 20; ++id) {
    text += "$PARTICLE," + std::to_string(id) + ",312.50,240.25\r\n";
  }
  text += "$NOTE,a field longer than any short string keeps inline\r\n$STEP_STOP\r\n";
  return text;
}

class QuietClient : public MyTrackingClient {
 public:
  // The unknown NOTE line would be printed; here it is only counted.
  void OnNMEAProcessMessage(CommunicationMessage* m, bool withchecksum) override {
    if (m->mCommand == "NOTE") {
      ++notes;
      return;
    }
    MyTrackingClient::OnNMEAProcessMessage(m, withchecksum);
  }
  int notes = 0;
};

TEST(LineAllocation, LinesOfASeenShapeCostNoAllocation) {
  QuietClient* client = new QuietClient;
  std::string frame = frameLines();
  client->processData(&frame[0], static_cast<int>(frame.size()));  // first sight of each shape
  const long before = gAllocations;
  for (int k = 0; k < 100; ++k) client->processData(&frame[0], static_cast<int>(frame.size()));
  EXPECT_EQ(gAllocations - before, 0);
  EXPECT_EQ(client->notes, 101);
  EXPECT_EQ(client->getPacketCount(19), 101u);
  delete client;
}

class LastMessage : public CommunicationNMEAInterface {
 public:
  void OnNMEAProcessMessage(CommunicationMessage* m, bool) override {
    command = m->mCommand;
    parameters = m->mParameters;
    firstPop = m->PopInt(-1);
    missing = m->GetInt(3, -7);
  }
  void OnNMEAProcessMessageChecksumError(CommunicationMessage*) override {}
  void OnNMEAProcessUnrecognizedChar(char) override {}
  void OnNMEASend(const std::string&) override {}
  void Feed(const std::string& bytes) { NMEAProcessData(bytes.data(), static_cast<int>(bytes.size())); }

  std::string command;
  std::vector<std::string> parameters;
  int firstPop = 0;
  int missing = 0;
};

TEST(LineAllocation, AReusedMessageShowsNothingOfTheLineBefore) {
  LastMessage reader;
  reader.Feed("$PARTICLE,4,10.5,20.5,extra\r\n");
  reader.Feed("$FRAMENUMBER,9\r\n");
  EXPECT_EQ(reader.command, "FRAMENUMBER");
  EXPECT_EQ(reader.parameters, std::vector<std::string>{"9"});
  EXPECT_EQ(reader.firstPop, 9);  // the pop index starts again at 0
  EXPECT_EQ(reader.missing, -7);
  reader.Feed("$,,X,\r\n");  // empty fields before the command are dropped
  EXPECT_EQ(reader.command, "X");
  EXPECT_EQ(reader.parameters, std::vector<std::string>{""});
  // A line left unfinished by a reset is not carried into the next.
  reader.Feed("$A,1,2");
  reader.NMEAResetReader();
  reader.Feed("$B\r\n");
  EXPECT_EQ(reader.command, "B");
  EXPECT_TRUE(reader.parameters.empty());
}

}  // namespace
