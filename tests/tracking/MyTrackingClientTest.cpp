// The tracking client's particle table: which steps are accepted, the heading
// convention, the distance ring, counters, and what it does with odd messages.
#include "MyTrackingClient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

void Feed(MyTrackingClient& client, const std::string& bytes) {
  std::vector<char> copy(bytes.begin(), bytes.end());
  client.processData(copy.data(), static_cast<int>(copy.size()));
}

void Particle(MyTrackingClient& client, int id, double x, double y) {
  char line[96];
  std::snprintf(line, sizeof line, "$PARTICLE,%d,%.17g,%.17g\r\n", id, x, y);
  Feed(client, line);
}

// The client is large; tests keep it on the heap.
std::unique_ptr<MyTrackingClient> NewClient() { return std::make_unique<MyTrackingClient>(); }

// A client whose particle 0 has its anchor at (100, 100): the first report there is
// accepted against the zero anchor and moves the anchor onto it.
std::unique_ptr<MyTrackingClient> AnchoredAt100() {
  auto client = NewClient();
  Particle(*client, 0, 100.0, 100.0);
  return client;
}

// The object's whole byte image: the tables sit side by side inside it, so a write
// outside one table changes a neighbour without any sanitizer noticing.
std::vector<unsigned char> Bytes(const MyTrackingClient& c) {
  const unsigned char* first = reinterpret_cast<const unsigned char*>(&c);
  return std::vector<unsigned char>(first, first + sizeof c);
}

// Everything of particle 0 that a rejected step must leave alone.
struct HeadingState {
  double anchorX, anchorY, heading, headingPrev;
  double ring[MyTrackingClient::kRingSize];
  unsigned char ringIndex;

  explicit HeadingState(const MyTrackingClient& c, int id)
      : anchorX(c.xPosPrev[id]), anchorY(c.yPosPrev[id]), heading(c.estOrient[id]),
        headingPrev(c.estOrientPrev[id]), ring(), ringIndex(c.pixelDistIndex[id]) {
    std::memcpy(ring, c.pixelDist[id], sizeof ring);
  }
  bool operator==(const HeadingState& o) const {
    return anchorX == o.anchorX && anchorY == o.anchorY && heading == o.heading &&
           headingPrev == o.headingPrev && std::memcmp(ring, o.ring, sizeof ring) == 0 &&
           ringIndex == o.ringIndex;
  }
};

TEST(MyTrackingClient, ConstructorZeroesEveryTable) {
  // Storage full of garbage, as a stack or heap object would find it.
  alignas(MyTrackingClient) unsigned char storage[sizeof(MyTrackingClient)];
  std::memset(storage, 0xA5, sizeof storage);
  MyTrackingClient* c = new (storage) MyTrackingClient;
  EXPECT_EQ(c->mParticleMessagesCount, 0);
  EXPECT_EQ(c->mFrameNumber, 0);
  EXPECT_EQ(c->numOfParticles, 0u);
  EXPECT_EQ(c->radiusPixels, 0.0);
  EXPECT_EQ(c->pixelDistTemp, 0.0);
  EXPECT_EQ(c->currentParticle, 0u);
  for (int id = 0; id < MyTrackingClient::kMaxParticles; ++id) {
    SCOPED_TRACE("id " + std::to_string(id));
    const double values[] = {c->xPos[id],      c->yPos[id],          c->xPosPrev[id],
                             c->yPosPrev[id],  c->estOrient[id],     c->estOrientPrev[id],
                             c->xCenter[id],   c->yCenter[id],       c->pixelDistSum[id],
                             c->pixelDist[id][0], c->pixelDist[id][4]};
    for (double v : values) {
      ASSERT_EQ(v, 0.0);
    }
    ASSERT_EQ(c->pixelDistIndex[id], 0);
    ASSERT_EQ(c->packetCount[id], 0u);
    ASSERT_EQ(c->reportFrame[id], 0);
  }
  c->~MyTrackingClient();
}

// A reset must reach the reader too: a line left unfinished before it would
// otherwise swallow the next valid line as its own field data.
TEST(MyTrackingClient, ResetForgetsTablesAndAnUnfinishedLine) {
  auto client = std::make_unique<MyTrackingClient>();
  Feed(*client, "$PARTICLE,3,40,50\n$PARTICLE,1,2");
  ASSERT_EQ(client->xPos[3], 40.0);
  client->reset();
  EXPECT_EQ(client->xPos[3], 0.0);
  EXPECT_EQ(client->packetCount[3], 0u);
  EXPECT_EQ(client->reportSerial[3], 0u);
  Feed(*client, "$PARTICLE,4,60,70\n");
  EXPECT_EQ(client->xPos[4], 60.0);
  EXPECT_EQ(client->yPos[4], 70.0);
  EXPECT_EQ(client->xPos[1], 0.0);
}

TEST(MyTrackingClient, StepOfFivePixelsIsAcceptedAndShorterOnesAreNot) {
  // (103, 104) is exactly 5.0 from the anchor: 3-4-5.
  auto accepted = AnchoredAt100();
  Particle(*accepted, 0, 103.0, 104.0);
  EXPECT_EQ(accepted->pixelDistTemp, 5.0);
  EXPECT_EQ(accepted->xPosPrev[0], 103.0);
  EXPECT_EQ(accepted->yPosPrev[0], 104.0);
  EXPECT_EQ(accepted->pixelDist[0][1], 5.0);  // slot 0 holds the first step from (0, 0)
  EXPECT_EQ(accepted->pixelDistIndex[0], 2);

  auto rejected = AnchoredAt100();
  const HeadingState before(*rejected, 0);
  const unsigned int packetsBefore = rejected->packetCount[0];
  Particle(*rejected, 0, 104.99, 100.0);
  EXPECT_EQ(HeadingState(*rejected, 0), before);
  EXPECT_EQ(rejected->xPos[0], 104.99);
  EXPECT_EQ(rejected->yPos[0], 100.0);
  EXPECT_NEAR(rejected->pixelDistTemp, 4.99, 1e-9);
  EXPECT_EQ(rejected->packetCount[0], packetsBefore + 1);
  EXPECT_EQ(rejected->mParticleMessagesCount, 2);
}

TEST(MyTrackingClient, CreepIsMeasuredFromTheAnchor) {
  auto client = AnchoredAt100();
  const struct {
    double x;
    bool accepted;
    double anchorX;
  } steps[] = {
      {102.0, false, 100.0},  // 2 px from the anchor
      {104.0, false, 100.0},  // 4 px
      {106.0, true, 106.0},   // 6 px: accepted, anchor moves
      {108.0, false, 106.0},  // 2 px from the new anchor
  };
  for (const auto& s : steps) {
    SCOPED_TRACE("x " + std::to_string(s.x));
    const unsigned char ringIndex = client->pixelDistIndex[0];
    Particle(*client, 0, s.x, 100.0);
    EXPECT_EQ(client->xPosPrev[0], s.anchorX);
    EXPECT_EQ(client->pixelDistIndex[0] != ringIndex, s.accepted);
  }
  EXPECT_EQ(client->pixelDist[0][1], 6.0);
  EXPECT_EQ(client->estOrient[0], 0.0);
}

TEST(MyTrackingClient, FirstReportIsMeasuredFromTheImageOrigin) {
  auto client = NewClient();
  Particle(*client, 7, 30.0, 40.0);
  EXPECT_EQ(client->pixelDist[7][0], 50.0);
  // Down and to the right of the origin: atan2(-40, 30) = -53.13 deg, + 360.
  EXPECT_NEAR(client->estOrient[7], 360.0 - 53.130102354155978, 1e-9);
  EXPECT_EQ(client->currentParticle, 7u);

  Particle(*client, 8, 3.0, 3.0);  // 4.24 px from the origin: rejected
  EXPECT_EQ(client->pixelDistIndex[8], 0);
  EXPECT_EQ(client->xPosPrev[8], 0.0);
}

TEST(MyTrackingClient, HeadingsCountCounterClockwiseOnScreen) {
  const struct {
    double x, y, heading;
  } cases[] = {
      {110.0, 100.0, 0.0},    // right
      {100.0, 90.0, 90.0},    // up the image
      {90.0, 100.0, 180.0},   // left
      {100.0, 110.0, 270.0},  // down the image
      {93.0, 93.0, 135.0},    // up and left
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("to " + std::to_string(c.x) + ", " + std::to_string(c.y));
    auto client = AnchoredAt100();
    const double previous = client->estOrient[0];
    Particle(*client, 0, c.x, c.y);
    EXPECT_NEAR(client->estOrient[0], c.heading, 1e-9);
    EXPECT_EQ(client->estOrientPrev[0], previous);
  }
}

TEST(MyTrackingClient, RingCyclesThroughFiveSlots) {
  auto client = NewClient();
  // Steps of 10, 20, .. 60 px to the right, from the origin.
  double x = 0.0;
  for (int step = 1; step <= 6; ++step) {
    x += 10.0 * step;
    Particle(*client, 3, x, 0.0);
    EXPECT_EQ(client->pixelDistIndex[3], step % 5) << "after step " << step;
  }
  const double expected[] = {60.0, 20.0, 30.0, 40.0, 50.0};
  for (int slot = 0; slot < 5; ++slot) {
    EXPECT_EQ(client->pixelDist[3][slot], expected[slot]) << "slot " << slot;
  }
  client->sumPixelDistances(3);
  EXPECT_EQ(client->pixelDistSum[3], 200.0);

  Particle(*client, 4, 10.0, 0.0);
  client->resetPixelDistances(3);
  client->sumPixelDistances(3);
  EXPECT_EQ(client->pixelDistSum[3], 0.0);
  EXPECT_EQ(client->pixelDistIndex[3], 0);
  EXPECT_EQ(client->pixelDist[4][0], 10.0);  // other particles untouched
}

TEST(MyTrackingClient, FrameMessagesAndCounters) {
  auto client = NewClient();
  Feed(*client, "$FRAMENUMBER,41\r\n");
  Particle(*client, 0, 10.0, 20.0);
  Particle(*client, 0, 11.0, 20.0);
  Particle(*client, 1, 50.0, 60.0);
  EXPECT_EQ(client->mFrameNumber, 41);
  EXPECT_EQ(client->mParticleMessagesCount, 3);
  EXPECT_EQ(client->getPacketCount(0), 2u);

  Feed(*client, "$STEP_START*0D\r\n$STEP_STOP\r\n");
  EXPECT_EQ(client->mFrameNumber, 0);
  EXPECT_EQ(client->mParticleMessagesCount, 0);
  EXPECT_EQ(client->getPacketCount(0), 2u);
  EXPECT_EQ(client->xPos[1], 50.0);

  client->resetPacketCount(0);
  EXPECT_EQ(client->getPacketCount(0), 0u);
  EXPECT_EQ(client->getPacketCount(1), 1u);

  Feed(*client, "$FRAMENUMBER,41\n$FRAMENUMBER\n");
  EXPECT_EQ(client->mFrameNumber, 0);
}

// Each report carries the frame it came in, also when the frame's lines arrive in
// several receives and a particle of the next frame is still missing.
TEST(MyTrackingClient, EachReportIsStampedWithItsFrame) {
  auto client = NewClient();
  Feed(*client, "$STEP_START\r\n$FRAMENUMBER,7\r\n$PARTICLE,0,10,20\r\n$PART");
  Feed(*client, "ICLE,1,30,40\r\n$STEP_STOP\r\n$STEP_START\r\n$FRAMENUMBER,8\r\n");
  Feed(*client, "$PARTICLE,1,31,40\r\n$STEP_STOP\r\n");
  EXPECT_EQ(client->reportFrame[0], 7);
  EXPECT_EQ(client->reportFrame[1], 8);
  EXPECT_EQ(client->reportFrame[2], 0);
  client->reset();
  EXPECT_EQ(client->reportFrame[1], 0);
}

TEST(MyTrackingClient, ParticleFieldsDefaultsAndExtras) {
  auto client = NewClient();
  Feed(*client, "$PARTICLE,2,30.5,40.25,99,extra\n");
  EXPECT_EQ(client->xPos[2], 30.5);
  EXPECT_EQ(client->yPos[2], 40.25);
  Feed(*client, "$PARTICLE,2,abc\n");
  EXPECT_EQ(client->xPos[2], 0.0);  // present but no number
  EXPECT_EQ(client->yPos[2], 0.0);  // missing: the default
  Particle(*client, 0, 10.0, 10.0);
  Feed(*client, "$PARTICLE\n");  // no fields at all: particle 0 at the origin
  EXPECT_EQ(client->xPos[0], 0.0);
  EXPECT_EQ(client->getPacketCount(0), 2u);
  // A wrong checksum changes nothing.
  Feed(*client, "$PARTICLE,0,50,50*00\r\n");
  EXPECT_EQ(client->xPos[0], 0.0);
  EXPECT_EQ(client->getPacketCount(0), 2u);
}

TEST(MyTrackingClient, IdsOutsideTheTablesAreDroppedSilently) {
  auto client = NewClient();
  Particle(*client, 99, 10.0, 10.0);  // the last valid id
  EXPECT_EQ(client->getPacketCount(99), 1u);

  testing::internal::CaptureStdout();
  Feed(*client, "$PARTICLE,-1,50,50\n$PARTICLE,100,50,50\n$PARTICLE,2147483647,1,1\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(client->mParticleMessagesCount, 1);
  EXPECT_EQ(client->currentParticle, 99u);
  EXPECT_EQ(client->xPos[99], 10.0);
  EXPECT_EQ(client->radiusPixels, 0.0);

  // The accessors ignore a bad id instead of writing next to the tables.
  const std::vector<unsigned char> before = Bytes(*client);
  client->resetPixelDistances(100);
  client->resetPixelDistances(-1);
  client->sumPixelDistances(100);
  client->sumPixelDistances(-1);
  client->resetPacketCount(-1);
  client->resetPacketCount(100);
  EXPECT_EQ(client->getPacketCount(100), 0u);
  EXPECT_EQ(client->getPacketCount(-1), 0u);
  EXPECT_TRUE(Bytes(*client) == before);
}

TEST(MyTrackingClient, UnknownCommandPrintsOneLine) {
  auto client = NewClient();
  testing::internal::CaptureStdout();
  Feed(*client, "$FOO,1,2\r\n$STEP_START\n$FRAMENUMBER,3\n$PARTICLE,1,2,3\n$STEP_STOP\n");
  Feed(*client, "$particle,1,2,3\n$\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Unknown message 'FOO' received!\n"
            "Unknown message 'particle' received!\n"
            "Unknown message '' received!\n");
  EXPECT_EQ(client->xPos[1], 2.0);
}

TEST(MyTrackingClient, RandomBytesKeepTheTablesInBounds) {
  auto client = NewClient();
  std::mt19937 rng(424242u);
  testing::internal::CaptureStdout();
  for (int round = 0; round < 300; ++round) {
    std::string chunk;
    const char* pieces[] = {"$PARTICLE,", "$FRAMENUMBER,", "$STEP_START", ",", "*", "\r\n",
                            "-", "9", "1e999", "99", "100", "$"};
    for (int k = 0; k < 40; ++k) {
      if (rng() % 3 == 0) {
        chunk += static_cast<char>(rng() % 256);
      } else {
        chunk += pieces[rng() % 12];
      }
    }
    Feed(*client, chunk);
  }
  testing::internal::GetCapturedStdout();
  EXPECT_LT(client->currentParticle, 100u);
  for (int id = 0; id < MyTrackingClient::kMaxParticles; ++id) {
    ASSERT_LT(client->pixelDistIndex[id], 5) << "id " << id;
  }
}

}  // namespace
