#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "RobotRadio.h"
#include "SpinSweep.h"
#include "MotionState.h"
#include "RobotRecord.h"
#include "StartupFixture.h"
#include "Terminal.h"
#include "RunState.h"

namespace {

using fake_radio::calls;

TEST_F(StartupTest, IdentifiesTheSpinningRobotAndPrintsTheStartUpLines) {
  oneSpinningRobot();
  targetNotReachedCount[0] = 4;
  allRobsReachDestFirstTime = 1;
  const std::int64_t start = clock.nowMs();

  int result = -1;
  const std::string out = captureStdout([&] { result = identifyRobotParticles(); });

  EXPECT_EQ(result, 0);
  EXPECT_EQ(out,
            "robot addr=3456, particle id=0\n"
            "robot 0\n"
            "particle of robot 0 = 0 (diff=20.000000)\n"
            "robot addr=3456, particle id=0\n");
  EXPECT_EQ(robotAddress[0], 3456);
  EXPECT_EQ(targetNotReachedCount[0], 0);
  EXPECT_EQ(allRobsReachDestFirstTime, 0);
  const std::vector<std::string> expected = {
      "turnOnBackIR(3456)", "disableObstacleAvoidance(3456)", "setLeftSpeed(3456,0)",
      "setRightSpeed(3456,0)", "waitForUpdate(3456,100000)",
      // spin for the watch phase
      "setLeftSpeed(3456,-20)", "setRightSpeed(3456,20)", "waitForUpdate(3456,100000)",
      "setLeftSpeed(3456,0)", "setRightSpeed(3456,0)", "waitForUpdate(3456,100000)",
      "setRobotAddresses(3456;1)", "turnOnBackIR(3456)", "waitForUpdate(3456,100000)"};
  EXPECT_EQ(calls(), expected);
  // 500 ms settle + 1500 ms spin + 500 ms settle, each ending 1 or 2 ms past its
  // length (the first poll with more than N whole milliseconds).
  EXPECT_GE(clock.nowMs() - start, 2503);
  EXPECT_LE(clock.nowMs() - start, 2506);
}

TEST_F(StartupTest, WithoutTrackingDataIdentificationFailsAndTheNextStartsFromTheTypedAddress) {
  useRobots({3456});
  std::string out = captureStdout([&] { EXPECT_EQ(identifyRobotParticles(), 1); });
  EXPECT_EQ(out,
            "robot addr=3456, particle id=0\n"
            "robot 0\n"
            "robot addr=0, particle id=0\n");
  EXPECT_EQ(robotAddress[0], 0);
  // The library keeps serving the typed address, not the 0 of the unmatched slot.
  EXPECT_EQ(fake_radio::callsStartingWith("setRobotAddresses(").back(), "setRobotAddresses(3456;1)");

  fake_radio::reset();
  out = captureStdout([&] { identifyRobotParticles(); });
  EXPECT_EQ(out.rfind("robot addr=3456, particle id=0\n", 0), 0u) << out;
  EXPECT_EQ(calls().front(), "turnOnBackIR(3456)");
  EXPECT_EQ(fake_radio::callsStartingWith("setLeftSpeed(3456,-20)").size(), 1u);
}

// The robot is out of view during the first attempt. With a library that serves only
// the listed addresses (as the simulated one does), the failed attempt must leave the
// robot served: the next attempt spins it and succeeds, and a stop reaches it.
TEST_F(StartupTest, AFailedAttemptKeepsTheRobotReachableForTheNextAttemptAndTheStop) {
  fake_radio::serveOnlyListed(true);
  int typed[] = {3456};
  startCommunication(typed, 1);
  oneSpinningRobot();
  arena.silentFromMs = 0;
  arena.silentUntilMs = 2600;  // a little longer than one attempt (about 2.5 s)

  captureStdout([&] { EXPECT_EQ(identifyRobotParticles(), 1); });
  setLeftSpeed(3456, 7);
  EXPECT_EQ(fake_radio::commandsOf(3456).left, 7) << "the robot is no longer served";
  EXPECT_EQ(waitForUpdate(3456, 100000), 0);

  const std::string out = captureStdout([&] { EXPECT_EQ(identifyRobotParticles(), 0); });
  EXPECT_NE(out.find("particle of robot 0 = 0 (diff=20.000000)"), std::string::npos) << out;
  EXPECT_EQ(robotAddress[0], 3456);
}

// A phase ends at the first poll at which more than N whole milliseconds have
// passed; spinning, each poll costs exactly 1 ms, so 501 ms. With the bounded wait
// the same phase takes 501 or 502 ms and a fraction of the polls.
TEST_F(StartupTest, TimedPhaseEndsJustPastItsLengthAndWaitsInsteadOfSpinning) {
  run_state::setBoundedWaits(false);
  std::int64_t start = clock.nowMs();
  EXPECT_TRUE(runTimedPhase(500, {}));
  EXPECT_EQ(clock.nowMs() - start, 501);
  EXPECT_EQ(transport.receives, 501);

  run_state::setBoundedWaits(true);
  transport.receives = 0;
  start = clock.nowMs();
  EXPECT_TRUE(runTimedPhase(500, {}));
  EXPECT_GE(clock.nowMs() - start, 501);
  EXPECT_LE(clock.nowMs() - start, 502);
  EXPECT_LE(transport.receives, 501 / 5 + 2);
}

struct SweepCase {
  const char* name;
  std::vector<Point> spinPath;
  std::vector<Point> restPath;
  int particleId;
  bool identified;
  bool anyParticleId = true;  // --particle-ids any (the default) or robots
};

TEST_F(StartupTest, OnlyASweepOfMoreThan15PixelsDuringTheSpinOfParticle0Counts) {
  const SweepCase cases[] = {
      {"exactly 15 px", {{300, 250}, {315, 250}}, {{300, 250}}, 0, false},
      {"15.5 px", {{300, 250}, {315.5, 250}}, {{300, 250}}, 0, true},
      {"x of 0 never lowers the minimum", {{0, 250}, {310, 250}}, {{310, 250}}, 0, false},
      {"x of 2000 never lowers the minimum", {{2000, 250}, {2010, 250}}, {{2000, 250}}, 0, false},
      {"motion while settling does not count", {{300, 250}}, {{100, 250}, {500, 250}}, 0, false},
      {"any id 0 .. 99 is examined", circlePath(310, 250, 10), {{300, 250}}, 99, true},
      {"with --particle-ids robots, ids beyond the robot count are not examined", circlePath(310, 250, 10),
       {{300, 250}}, 1, false, false},
  };
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(c.name);
    fake_radio::reset();
    resetControllerState();
    useRobots({3456});
    run_state::setAnyParticleId(c.anyParticleId);
    FakeTransport caseTransport(clock);
    ScriptedArena caseArena;
    caseArena.particles.push_back({c.particleId, 3456, c.spinPath, c.restPath});
    caseArena.attach(caseTransport, clock);
    int result = -1;
    captureStdout([&] { result = identifyRobotParticles(); });
    EXPECT_EQ(result, c.identified ? 0 : 1);
    EXPECT_EQ(robotAddress[0], c.identified ? 3456 : 0);
  }
}

// Two robots tracked as particles 7 and 42 among a still particle 0 (a lamp): each is
// filed under the index of its rank, 7 as robot 0 and 42 as robot 1, and from then on
// their reports come under those indices while particle 0's are dropped.
TEST_F(StartupTest, RobotsTrackedUnderAnyIdsAreFiledInTheOrderOfTheirIds) {
  useRobots({3457, 3456});
  arena.particles.push_back({42, 3457, circlePath(310, 250, 10), {{300, 250}}});
  arena.particles.push_back({7, 3456, circlePath(410, 250, 10), {{400, 250}}});
  arena.particles.push_back({0, 0, {{100, 100}}, {{100, 100}}});
  arena.attach(transport, clock);
  int result = -1;
  const std::string out = captureStdout([&] { result = identifyRobotParticles(); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(robotAddress[0], 3456);
  EXPECT_EQ(robotAddress[1], 3457);
  EXPECT_NE(out.find("robot addr=3456, particle id=7\nrobot addr=3457, particle id=42\n"), std::string::npos) << out;
  transport.queue("$PARTICLE,42,333.0,222.0\r\n$PARTICLE,7,444.0,111.0\r\n$PARTICLE,0,5.0,5.0\r\n");
  for (int k = 0; k < 3; ++k) pollTrackingOnce();
  EXPECT_EQ(trackingClient.xPos[0], 444.0);
  EXPECT_EQ(trackingClient.xPos[1], 333.0);
  EXPECT_EQ(trackingClient.yPos[1], 222.0);
}

// Typed order 3456, 3457; the tracker saw 3457 first, so 3456 is particle 1.
TEST_F(StartupTest, AddressesAreRewrittenByParticleIdAndTheHighestSweepingIdWins) {
  useRobots({3456, 3457});
  arena.particles.push_back({1, 3456, circlePath(310, 250, 10), {{300, 250}}});
  arena.particles.push_back({0, 3457, circlePath(410, 250, 10), {{400, 250}}});
  arena.attach(transport, clock);

  int result = -1;
  const std::string out = captureStdout([&] { result = identifyRobotParticles(); });
  EXPECT_EQ(result, 0) << out;
  EXPECT_EQ(robotAddress[0], 3457);
  EXPECT_EQ(robotAddress[1], 3456);
  EXPECT_EQ(initAddress[0], 3456);
  EXPECT_EQ(fake_radio::callsStartingWith("setRobotAddresses(").back(), "setRobotAddresses(3457,3456;2)");
  EXPECT_NE(out.find("particle of robot 0 = 1 (diff=20.000000)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("particle of robot 1 = 0 (diff=20.000000)\n"), std::string::npos) << out;
}

// The robots swap indices: what the program learned of each (calibration facts,
// estimator state) goes with the robot, not with the index.
TEST_F(StartupTest, ARobotFiledUnderAnotherIndexTakesItsRecordAlong) {
  useRobots({3456, 3457});
  resetRobotRecords(robotAddress, 2);
  setOdometryAgrees(0, false);
  setSpinRateDegPerS(0, 111.0);
  robotRecord(0).estimator.clearance.x = 11.0;
  robotRecord(0).alignment.driftDegPerPx = 0.1;
  setSpinRateDegPerS(1, 222.0);
  robotRecord(1).estimator.clearance.x = 22.0;
  robotRecord(1).alignment.driftDegPerPx = 0.2;
  arena.particles.push_back({1, 3456, circlePath(310, 250, 10), {{300, 250}}});
  arena.particles.push_back({0, 3457, circlePath(410, 250, 10), {{400, 250}}});
  arena.attach(transport, clock);

  int result = -1;
  const std::string out = captureStdout([&] { result = identifyRobotParticles(); });
  ASSERT_EQ(result, 0) << out;
  ASSERT_EQ(robotAddress[0], 3457);
  ASSERT_EQ(robotAddress[1], 3456);
  const struct {
    unsigned int index;
    int address;
    bool agrees;
    double spinRate;
    double clearanceX;
    double drift;
  } want[] = {{0, 3457, true, 222.0, 22.0, 0.2}, {1, 3456, false, 111.0, 11.0, 0.1}};
  for (const auto& w : want) {
    SCOPED_TRACE(w.address);
    EXPECT_EQ(robotRecord(w.index).address, w.address);
    EXPECT_EQ(odometryAgrees(w.index), w.agrees);
    EXPECT_EQ(spinRateDegPerS(w.index), w.spinRate);
    EXPECT_EQ(robotRecord(w.index).estimator.clearance.x, w.clearanceX);
    EXPECT_EQ(robotRecord(w.index).alignment.driftDegPerPx, w.drift);
  }
  // The spin centres are this identification's, under the new indices.
  EXPECT_TRUE(robotRecord(0).seed.centre.known);
  EXPECT_EQ(robotRecord(0).seed.centre.x, 410.0);
  EXPECT_EQ(robotRecord(1).seed.centre.x, 310.0);
}

// Any particle id: of several that sweep while the robot spins, the one whose motion
// matches the spin is taken, whatever the ids.
TEST_F(StartupTest, OfSeveralSweepingParticlesTheOneMovingAsTheSpinIsTaken) {
  const struct {
    const char* name;
    std::vector<ScriptedParticle> particles;
    bool seenBefore;  // the robot's centre last seen at (410, 250)
    int particle;     // taken
    const char* why;
  } cases[] = {
      {"its mirror image with a higher id turns the other way round",
       {{0, 3456, circlePath(310, 250, 10), {{300, 250}}}, {5, 3456, mirroredCirclePath(310, 350, 10), {{300, 350}}}},
       false, 0, "the only one turning the way the robot spun"},
      {"the mirror image has the lower id",
       {{0, 3456, mirroredCirclePath(310, 350, 10), {{300, 350}}}, {5, 3456, circlePath(310, 250, 10), {{300, 250}}}},
       false, 5, "the only one turning the way the robot spun"},
      {"both turn its way: the larger sweep",
       {{0, 3456, circlePath(310, 250, 10), {{300, 250}}}, {3, 3456, circlePath(410, 250, 8), {{402, 250}}}},
       false, 0, "the largest sweep"},
      {"both turn its way: the one centred where it was last seen",
       {{0, 3456, circlePath(310, 250, 10), {{300, 250}}}, {3, 3456, circlePath(410, 250, 8), {{402, 250}}}},
       true, 3, "centred nearest where the robot was last seen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_radio::reset();
    resetControllerState();
    useRobots({3456});
    if (c.seenBefore) {
      trackingClient.xCenter[0] = 410;
      trackingClient.yCenter[0] = 250;
    }
    FakeTransport caseTransport(clock);
    ScriptedArena caseArena;
    caseArena.particles = c.particles;
    caseArena.attach(caseTransport, clock);
    int result = -1;
    const std::string out = captureStdout([&] { result = identifyRobotParticles(); });
    EXPECT_EQ(result, 0) << out;
    EXPECT_EQ(robotAddress[0], 3456);
    const std::string taken = "robot 0 is particle " + std::to_string(c.particle) + ": " + c.why + "\n";
    EXPECT_NE(out.find(taken), std::string::npos) << out;
    const std::string filed = "robot addr=3456, particle id=" + std::to_string(c.particle) + "\n";
    EXPECT_EQ(out.rfind(filed), out.size() - filed.size()) << out;
  }
}

// With only the robots' ids examined (--particle-ids robots), as the controller always did.
TEST_F(StartupTest, WhenTwoParticlesSweepForOneRobotTheHigherIdTakesItAndTheOtherSlotStaysEmpty) {
  run_state::setAnyParticleId(false);
  useRobots({3456, 3457});
  // Both lights move with 3456 (the second one is its reflection); 3457 is not seen.
  arena.particles.push_back({0, 3456, circlePath(310, 250, 10), {{300, 250}}});
  arena.particles.push_back({1, 3456, circlePath(310, 350, 10), {{300, 350}}});
  arena.attach(transport, clock);

  int result = -1;
  const std::string out = captureStdout([&] { result = identifyRobotParticles(); });
  EXPECT_EQ(result, 1);
  EXPECT_NE(out.find("particle of robot 0 = 0 (diff=20.000000)\nparticle of robot 0 = 1 (diff=20.000000)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(robotAddress[0], 0);
  EXPECT_EQ(robotAddress[1], 3456);
}

// Three robots typed as 3456, 3457, 3458 and tracked as particles 2, 0, 1: each is
// spun alone in typed order, the others standing still, and the addresses are
// filed under the particle each one swept. One call lasts 0.5 s + 3 x (1.5 s + 0.5 s).
TEST_F(StartupTest, ThreeRobotsAreSpunInTurnAndFiledUnderTheParticleEachSwept) {
  useRobots({3456, 3457, 3458});
  arena.particles.push_back({2, 3456, circlePath(310, 250, 10), {{300, 250}}});
  arena.particles.push_back({0, 3457, circlePath(410, 250, 12), {{400, 250}}});
  arena.particles.push_back({1, 3458, circlePath(210, 250, 9), {{201, 250}}});
  arena.attach(transport, clock);
  const std::int64_t start = clock.nowMs();

  int result = -1;
  const std::string out = captureStdout([&] { result = identifyRobotParticles(); });

  EXPECT_EQ(result, 0);
  EXPECT_EQ(out,
            "robot addr=3456, particle id=0\n"
            "robot addr=3457, particle id=1\n"
            "robot addr=3458, particle id=2\n"
            "robot 0\n"
            "particle of robot 0 = 2 (diff=20.000000)\n"
            "robot 1\n"
            "particle of robot 1 = 0 (diff=24.000000)\n"
            "robot 2\n"
            "particle of robot 2 = 1 (diff=18.000000)\n"
            "robot addr=3457, particle id=0\n"
            "robot addr=3458, particle id=1\n"
            "robot addr=3456, particle id=2\n");
  EXPECT_EQ(fake_radio::callsStartingWith("setLeftSpeed(").size(), 3u + 3u + 3u);  // prepare, spin, stop
  const std::vector<std::string> spins = fake_radio::callsStartingWith("setLeftSpeed(345");
  const std::vector<std::string> expectedSpins = {
      "setLeftSpeed(3456,0)",   "setLeftSpeed(3457,0)", "setLeftSpeed(3458,0)",
      "setLeftSpeed(3456,-20)", "setLeftSpeed(3456,0)", "setLeftSpeed(3457,-20)",
      "setLeftSpeed(3457,0)",   "setLeftSpeed(3458,-20)", "setLeftSpeed(3458,0)"};
  EXPECT_EQ(spins, expectedSpins);
  EXPECT_EQ(fake_radio::callsStartingWith("setRobotAddresses(").back(), "setRobotAddresses(3457,3458,3456;3)");
  EXPECT_EQ(initAddress[0], 3456);
  // Seven timed phases, each ending 1 or 2 ms past its length.
  EXPECT_GE(clock.nowMs() - start, 6507);
  EXPECT_LE(clock.nowMs() - start, 6514);
}

// The two tie-breaks with three robots. The first robot's light has a reflection
// that sweeps with it: the higher particle id takes the robot. Or one particle
// sweeps for two robots: the robot spun later takes the slot. Either way one slot
// is left without a robot and the call fails. With only the robots' ids examined
// (--particle-ids robots), as the controller always did.
TEST_F(StartupTest, WithThreeRobotsTheHighestSweepingIdAndTheLaterRobotWinTheirTies) {
  const struct {
    const char* name;
    std::vector<ScriptedParticle> particles;
    std::vector<int> addresses;  // robotAddress after the call
    const char* lines;           // printed in this order, among the others
  } cases[] = {
      {"reflection of 3456 as particle 2, 3458 unseen",
       {{0, 3456, circlePath(310, 250, 10), {{300, 250}}},
        {1, 3457, circlePath(410, 250, 10), {{400, 250}}},
        {2, 3456, circlePath(310, 350, 10), {{300, 350}}}},
       {0, 3457, 3456},
       "particle of robot 0 = 0 (diff=20.000000)\n"
       "particle of robot 0 = 2 (diff=20.000000)\n"
       "robot 1\n"
       "particle of robot 1 = 1 (diff=20.000000)\n"
       "robot 2\n"
       "robot addr=0, particle id=0\n"},
      // Particle 1 is reported only while 3456 or 3458 spins (a spot both lights cross).
      {"3456 and 3458 both sweep particle 1",
       {{1, 3456, circlePath(310, 250, 10), {}},
        {0, 3457, circlePath(410, 250, 10), {{400, 250}}},
        {1, 3458, circlePath(310, 250, 10), {}}},
       {3457, 3458, 0},
       "particle of robot 0 = 1 (diff=20.000000)\n"
       "robot 1\n"
       "particle of robot 1 = 0 (diff=20.000000)\n"
       "robot 2\n"
       "particle of robot 2 = 1 (diff=20.000000)\n"
       "robot addr=3457, particle id=0\n"
       "robot addr=3458, particle id=1\n"
       "robot addr=0, particle id=2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_radio::reset();
    resetControllerState();
    run_state::setAnyParticleId(false);
    useRobots({3456, 3457, 3458});
    FakeTransport caseTransport(clock);
    ScriptedArena caseArena;
    caseArena.particles = c.particles;
    caseArena.attach(caseTransport, clock);
    int result = -1;
    const std::string out = captureStdout([&] { result = identifyRobotParticles(); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(std::vector<int>(robotAddress, robotAddress + 3), c.addresses);
    EXPECT_NE(out.find(c.lines), std::string::npos) << out;
    // A failed attempt leaves the library serving every typed address.
    EXPECT_EQ(fake_radio::callsStartingWith("setRobotAddresses(").back(), "setRobotAddresses(3456,3457,3458;3)");
  }
}

// Each failed attempt says what went wrong: a robot whose particle did not sweep (it
// is stuck), then one whose light was never seen (q then ends it).
// Frames keep coming, so the attempts go on.
TEST_F(StartupTest, RetryingShowsEachFailedAttemptAndSucceedsOnceTheRobotIsSeen) {
  {
    StdinPipe input;
    oneSpinningRobot();
    arena.stuckUntilMs = 2600;  // the first attempt of about 2.5 s
    int result = -1;
    const std::string out = captureStdout([&] { result = identifyRobotParticlesRetrying(); });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(run_state::abandoned());
    EXPECT_NE(out.find("attempt 1 failed: robot 3456's particle did not sweep (the largest x sweep while it spun "
                       "was 0.0 px, particle 0; more than 15 px is needed)"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("attempt 2"), std::string::npos) << out;
    EXPECT_EQ(out.find("No frames"), std::string::npos) << out;
    EXPECT_EQ(robotAddress[0], 3456);
  }
  resetControllerState();
  fake_radio::reset();
  StdinPipe input;
  FakeTransport unseenTransport(clock);
  ScriptedArena unseen;
  useRobots({3456});
  unseen.particles.push_back({0, 3456, {}, {}});  // never in view
  unseen.attach(unseenTransport, clock);
  input.write("q");
  const std::string out = captureStdout([&] { identifyRobotParticlesRetrying(); });
  EXPECT_NE(out.find("attempt 1 failed: no particle was seen while robot 3456 spun"), std::string::npos) << out;
}

// A tracking server that sends nothing: identification waits with the robot stopped,
// counting the seconds, instead of spinning through attempts; frames resume it.
TEST_F(StartupTest, WithoutFramesIdentificationWaitsWithTheRobotStoppedUntilFramesCome) {
  StdinPipe input;
  oneSpinningRobot();
  arena.silentFromMs = 0;
  arena.silentUntilMs = 6500;
  int result = -1;
  const std::string out = captureStdout([&] { result = identifyRobotParticlesRetrying(); });
  EXPECT_EQ(result, 0);
  EXPECT_NE(out.find("No frames from the tracking server for 3 s: identification waits with every robot stopped"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("No frames for 5 s"), std::string::npos) << out;
  EXPECT_EQ(out.find("No frames for 7 s"), std::string::npos) << out;
  EXPECT_NE(out.find("Frames again from the tracking server; identification resumes."), std::string::npos) << out;
  EXPECT_EQ(out.find("attempt 1 failed"), std::string::npos) << out;
  // Not one spin before the frames came.
  EXPECT_EQ(out.find("robot 0\n"), out.find("robot 0\n", out.find("resumes")));
  EXPECT_EQ(robotAddress[0], 3456);
}

// q while it waits for frames ends the retries: the run did not end as wanted.
TEST_F(StartupTest, QWhileWaitingForFramesAbandonsAsARunWithoutFrames) {
  StdinPipe input;
  useRobots({3456});
  input.write("q");
  int result = -1;
  const std::string out = captureStdout([&] { result = identifyRobotParticlesRetrying(); });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(run_state::abandoned());
  EXPECT_TRUE(run_state::abandonedWithoutFrames());
  EXPECT_NE(out.find("No frames from the tracking server for 3 s"), std::string::npos) << out;
  EXPECT_EQ(out.find("attempt 1"), std::string::npos) << out;
  EXPECT_EQ(fake_radio::commandsOf(3456).left, 0);
}

// A supervised link on which the robot's address never confirmed a command: the hint
// names the radio, not the camera.
TEST_F(StartupTest, AFailedAttemptWhoseAddressNeverConfirmedSaysSo) {
  StdinPipe input;
  useRobots({3456});
  arena.attach(transport, clock);  // frames without the robot's light
  fake_radio::setLinkDown(true);
  input.write("q");
  const std::string out = captureStdout([&] { identifyRobotParticlesRetrying(); });
  EXPECT_NE(out.find("attempt 1 failed: radio address 3456 never confirmed a command"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("camera's view"), std::string::npos) << out;
}

TEST_F(StartupTest, QTypedDuringAFailedAttemptAbandonsTheRetries) {
  StdinPipe input;
  useRobots({3456});
  arena.attach(transport, clock);  // frames without the robot's light
  input.write("q");
  int result = -1;
  const std::string out = captureStdout([&] { result = identifyRobotParticlesRetrying(); });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(run_state::abandoned());
  EXPECT_NE(out.find("attempt 1 failed"), std::string::npos) << out;
  EXPECT_EQ(out.find("attempt 2"), std::string::npos) << out;
}

// A signal or the tracking server going away in the middle of the spin: the robot
// is stopped at once and the retries give up.
TEST_F(StartupTest, ASignalOrAClosedConnectionDuringTheSpinStopsTheRobotAndAbandons) {
  for (const bool bySignal : {true, false}) {
    SCOPED_TRACE(bySignal ? "SIGTERM" : "connection closed");
    fake_radio::reset();
    resetControllerState();
    shutdown_request::clearForTest();
    FakeTransport caseTransport(clock);
    useRobots({3456});
    caseTransport.setProducer([&](FakeTransport& t) {
      if (fake_radio::commandsOf(3456).left != kSpinLeftSpeed) {
        t.queue("$FRAMENUMBER,1\r\n");  // frames come, the robot's light is not seen
        return;
      }
      if (bySignal) {
        shutdown_request::requestForTest(SIGTERM);
      } else {
        t.closeByPeer();
      }
    });
    int result = -1;
    captureStdout([&] { result = identifyRobotParticlesRetrying(); });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(run_state::abandoned());
    EXPECT_FALSE(run_state::abandonedWithoutFrames());
    EXPECT_EQ(run_state::trackingConnectionClosed(), !bySignal);
    EXPECT_EQ(fake_radio::commandsOf(3456).left, 0);
    EXPECT_EQ(fake_radio::commandsOf(3456).right, 0);
    EXPECT_EQ(fake_radio::callsStartingWith("setRobotAddresses(").size(), 0u);
  }
}

}  // namespace
