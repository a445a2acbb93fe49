// Which tracked particle is which robot: each robot in turn spins on the spot while
// the x extent of every particle slot is watched; a slot whose x sweeps more than
// 15 px belongs to the spinning robot. When several sweep for one robot (a moving
// reflection of its light), the one whose motion matches the spin is taken
// (SpinChoice.h); with only the robots' own ids examined, the highest id. robotAddress is then rewritten so that entry
// i holds the address of the robot seen as particle i.
#include <cstddef>
#include <cstdio>
#include <vector>

#include "HeadingSeed.h"
#include "FrameRateWatch.h"
#include "PhaseSteps.h"
#include "PositionController.h"
#include "RobotRecord.h"
#include "RadioLinkMonitor.h"
#include "RobotRadio.h"
#include "RobotStop.h"
#include "RunAwayRule.h"
#include "RunState.h"
#include "SpinChoice.h"
#include "SpinSweep.h"
#include "StatusScreen.h"
#include "TrackingWait.h"

namespace {

const ULONGLONG kSettleMs = 500;   // robots stopped, positions not judged
const ULONGLONG kSpinMs = 1500;    // one robot spinning, x extents recorded
// x sweep [px] a particle must exceed while one robot spins to be taken for that
// robot. It is three quarters of the 20 px diameter a 4.5 cm robot shows in the
// arena image, so the spin need not carry the light exactly across its widest
// points to count.
const double kIdentifySweepPx = 15.0;

// What the last attempt saw of the first robot it could not match: its typed
// address (0 when every robot was matched) and the largest sweep of any particle
// while it spun [px], with that particle's id (-1 for none seen).
struct Unmatched {
  int address = 0;
  double largestSweepPx = 0.0;
  int particle = -1;
};
Unmatched lastUnmatched;

// Leaves every robot stopped when a phase was cut short by a signal or a closed
// tracking connection; the caller then ends the program.
int abandonIdentification() {
  stopAllRobotWheels();
  return 1;
}

}  // namespace

int identifyRobotParticles() {
  int error = 0;
  lastUnmatched = Unmatched{};
  // The particle ids examined: any the tracking client can hold, or (the original
  // rule) only those of the robot indices.
  const unsigned int candidates =
      run_state::anyParticleId() ? static_cast<unsigned int>(MyTrackingClient::kMaxParticles) : numRobotsToControl;
  SpinExtent xExtent[MyTrackingClient::kMaxParticles];
  SpinExtent yExtent[MyTrackingClient::kMaxParticles];  // with x, the centre the light circled
  struct Circle {
    double xMin, xMax, yMin, yMax;
  };
  Circle circleOfRobot[kMaxRobots];
  int particleOfRobot[kMaxRobots];
  int tempAddress[kMaxRobots];
  int particleOfSlot[kMaxRobots];
  SpinTurn turn[MyTrackingClient::kMaxParticles];
  // Where each typed robot was last seen: the centre of the slot the last
  // identification gave its address, while a cycle has placed it there.
  bool lastSeenKnown[kMaxRobots];
  double lastSeen[kMaxRobots][2];
  for (unsigned int j = 0; j < numRobotsToControl; j++) {
    lastSeenKnown[j] = false;
    for (unsigned int k = 0; k < numRobotsToControl; k++) {
      if (robotAddress[k] == initAddress[j] && trackingClient.xCenter[k] > 0.0) {
        lastSeenKnown[j] = true;
        lastSeen[j][0] = trackingClient.xCenter[k];
        lastSeen[j][1] = trackingClient.yCenter[k];
      }
    }
  }
  // Every particle is seen under its own id while the robots spin.
  trackingClient.fileParticlesUnderOwnIds();
  for (unsigned int i = 0; i < candidates; i++) {
    xExtent[i].reset();
    yExtent[i].reset();
    turn[i].reset();
  }

  for (unsigned int i = 0; i < numRobotsToControl; i++) {
    particleOfRobot[i] = -1;
    particleOfSlot[i] = static_cast<int>(i);
    tempAddress[i] = 0;
    // Every identification starts again from the typed order.
    robotAddress[i] = initAddress[i];
    turnOnBackIR(robotAddress[i]);
    disableObstacleAvoidance(robotAddress[i]);
    setLeftSpeed(robotAddress[i], 0);
    setRightSpeed(robotAddress[i], 0);
    waitForUpdateChecked(robotAddress[i]);
    std::printf("robot addr=%d, particle id=%d\n", robotAddress[i], i);
  }

  phase_steps::show("Identifying the robots: all stopped, back lights on");
  if (!runTimedPhase(kSettleMs, {})) return abandonIdentification();

  const auto recordExtents = [&xExtent, &yExtent, &turn, candidates] {
    for (unsigned int i = 0; i < candidates; i++) {
      xExtent[i].record(trackingClient.xPos[i]);
      yExtent[i].record(trackingClient.yPos[i]);
      turn[i].record(trackingClient.xPos[i], trackingClient.yPos[i]);
    }
  };

  for (unsigned int j = 0; j < numRobotsToControl; j++) {
    std::printf("robot %d\n", j);
    setLeftSpeed(robotAddress[j], kSpinLeftSpeed);
    setRightSpeed(robotAddress[j], kSpinRightSpeed);
    waitForUpdateChecked(robotAddress[j]);

    char phase[96];
    std::snprintf(phase, sizeof phase, "Identifying robot %u (address %d): spinning", j, robotAddress[j]);
    phase_steps::show(phase);
    if (!runTimedPhase(kSpinMs, recordExtents)) return abandonIdentification();

    stopRobotWheels(robotAddress[j]);

    // Motion seen while the robot comes to rest does not count.
    std::snprintf(phase, sizeof phase, "Identifying robot %u (address %d): settling", j, robotAddress[j]);
    phase_steps::show(phase);
    if (!runTimedPhase(kSettleMs, {})) return abandonIdentification();

    Unmatched seen{robotAddress[j], 0.0, -1};
    std::vector<SweptParticle> swept;
    std::vector<Circle> sweptCircle;
    for (unsigned int i = 0; i < candidates; i++) {
      if (xExtent[i].sweptMoreThan(kIdentifySweepPx)) {
        std::printf("particle of robot %d = %d (diff=%f)\n", j, i, xExtent[i].sweep());
        swept.push_back(SweptParticle{static_cast<int>(i), xExtent[i].sweep(),
                                      (xExtent[i].min() + xExtent[i].max()) / 2.0,
                                      (yExtent[i].min() + yExtent[i].max()) / 2.0, turn[i].area()});
        sweptCircle.push_back(Circle{xExtent[i].min(), xExtent[i].max(), yExtent[i].min(), yExtent[i].max()});
      }
      // A particle seen at all has a sweep of 0 or more.
      const double sweep = xExtent[i].sweep();
      if (sweep >= 0.0 && (seen.particle < 0 || sweep > seen.largestSweepPx)) {
        seen = Unmatched{robotAddress[j], sweep, static_cast<int>(i)};
      }
      xExtent[i].reset();
      yExtent[i].reset();
      turn[i].reset();
    }
    if (!swept.empty()) {
      // Only the robots' own ids examined: the highest id that swept, as always.
      SpinChoice choice{static_cast<int>(swept.size()) - 1, SpinChoiceReason::OnlyOne};
      if (run_state::anyParticleId()) {
        choice = chooseSpinningParticle(swept, lastSeenKnown[j] ? lastSeen[j] : nullptr, spinTurnSense());
        if (swept.size() > 1) {
          std::printf("robot %d is particle %d: %s\n", j, swept[static_cast<std::size_t>(choice.index)].particle,
                      spinChoiceReasonText(choice.reason));
        }
      }
      const std::size_t k = static_cast<std::size_t>(choice.index);
      particleOfRobot[j] = swept[k].particle;
      circleOfRobot[j] = sweptCircle[k];
    }
    if (particleOfRobot[j] < 0 && lastUnmatched.address == 0) lastUnmatched = seen;
  }

  // The robot that owns each particle: a later robot matched to the same particle
  // takes it over.
  int ownerOfParticle[MyTrackingClient::kMaxParticles];
  for (int& owner : ownerOfParticle) owner = -1;
  bool allBelowRobotCount = true;
  for (unsigned int j = 0; j < numRobotsToControl; j++) {
    if (particleOfRobot[j] < 0) continue;
    ownerOfParticle[particleOfRobot[j]] = static_cast<int>(j);
    if (particleOfRobot[j] >= static_cast<int>(numRobotsToControl)) allBelowRobotCount = false;
  }
  // Robot index i is particle i when the particles are 0 .. robots - 1; otherwise the
  // robots are filed in the order of their particle ids.
  unsigned int filled = 0;
  int ownerOfSlot[kMaxRobots];
  for (unsigned int i = 0; i < numRobotsToControl; i++) ownerOfSlot[i] = -1;
  for (unsigned int p = 0; p < candidates; p++) {
    const int owner = ownerOfParticle[p];
    if (owner < 0) continue;
    const unsigned int slot = allBelowRobotCount ? p : filled;
    tempAddress[slot] = robotAddress[owner];
    particleOfSlot[slot] = static_cast<int>(p);
    ownerOfSlot[slot] = owner;
    ++filled;
  }

  bool ownIds = true;
  for (unsigned int i = 0; i < numRobotsToControl; i++) {
    robotAddress[i] = tempAddress[i];
    std::printf("robot addr=%d, particle id=%d\n", robotAddress[i], particleOfSlot[i]);
    if (robotAddress[i] == 0) error = 1;
    if (particleOfSlot[i] != static_cast<int>(i)) ownIds = false;
  }
  // From now on robot i's reports are filed under index i, and so is what the
  // program knows of it.
  if (error == 0 && !ownIds) trackingClient.fileParticlesUnderSlots(particleOfSlot, static_cast<int>(numRobotsToControl));
  if (error == 0) refileRobotRecords(robotAddress, numRobotsToControl);
  for (unsigned int i = 0; i < numRobotsToControl; i++) {
    if (ownerOfSlot[i] < 0) continue;
    const Circle& c = circleOfRobot[ownerOfSlot[i]];
    noteSpinCentre(i, c.xMin, c.xMax, c.yMin, c.yMax);
  }

  // A failed attempt leaves 0 in an unmatched slot. Handed to the radio library, that
  // list would drop the unmatched robot from the robots served: the next attempt
  // could not spin it, nor the shutdown stop it. So the library keeps serving every
  // typed address until an attempt succeeds, and the robots get their back light
  // through that list too.
  int* served = error == 0 ? robotAddress : initAddress;
  setRobotAddresses(served, static_cast<int>(numRobotsToControl));

  allRobsReachDestFirstTime = 0;
  for (unsigned int i = 0; i < numRobotsToControl; i++) {
    turnOnBackIR(served[i]);
    waitForUpdateChecked(served[i]);
    targetNotReachedCount[i] = 0;
  }
  if (error == 0) {
    seedHeadings(numRobotsToControl);
    resetRunAwayRule();
  }

  std::fflush(stdout);
  return error;
}

int runIdentification(unsigned int numRobots, ULONGLONG now64) {
  identifyRobotParticlesFlag = 0;
  statusScreenDrawNow(numRobots, now64);
  if (identifyRobotParticlesRetrying() != 0) return 1;
  // Its lines stand where the status screen was: the next pass draws it whole.
  clearTerminal();
  return 0;
}

namespace {

// The first typed address whose robot never confirmed a command on a supervised
// link, or 0.
int addressNeverConfirmed() {
  for (unsigned int i = 0; i < numRobotsToControl; i++) {
    if (radioLinkNeverConfirmed(initAddress[i])) return initAddress[i];
  }
  return 0;
}

// No message from the tracking server for this long stops identification: it waits
// with every robot stopped until frames come [ms].
const ULONGLONG kNoFramesMs = 3000;

// Before an attempt: the tracking server must be sending. Polls until a message
// comes; after kNoFramesMs without one every robot is stopped and the wait says so,
// counting the seconds, until frames come again. False when the wait was given up
// (q, which notes the run as abandoned without frames, a signal, a closed
// connection).
bool awaitTrackingMessages() {
  const unsigned int serial = trackingClient.messageSerial;
  const ULONGLONG startMs = nowMilliseconds();
  ULONGLONG shownS = 0;
  for (;;) {
    pollTrackingOnce();
    if (startupInterrupted()) return false;
    ULONGLONG now64 = 0;
    updateTime(nullptr, nullptr, &now64);
    if (trackingClient.messageSerial == serial && !phase_steps::step(now64)) {
      // q before any frame came: the run did not end as the operator wanted it to.
      std::printf("\n");
      run_state::noteAbandonedWithoutFrames();
      return false;
    }
    if (trackingClient.messageSerial != serial) {
      if (shownS > 0) {
        std::printf("\nFrames again from the tracking server; identification resumes.\n");
        std::fflush(stdout);
      }
      return true;
    }
    const ULONGLONG quietS = (nowMilliseconds() - startMs) / 1000;
    if (quietS * 1000 >= kNoFramesMs && quietS != shownS) {
      if (shownS == 0) {
        stopAllRobotWheels();
        std::printf("No frames from the tracking server for %llu s: identification waits with every robot "
                    "stopped. Check that the camera and the tracking server run; press q to quit.\n",
                    static_cast<unsigned long long>(quietS));
      } else {
        std::printf("\rNo frames for %llu s ", static_cast<unsigned long long>(quietS));
      }
      std::fflush(stdout);
      shownS = quietS;
    }
    if (shownS > 0 && QKeyPressed() != 0) {
      std::printf("\n");
      run_state::noteAbandonedWithoutFrames();
      return false;
    }
    waitForTrackingInput(kMaxPhaseWaitMs * 20, shownS > 0);
  }
}

}  // namespace

int identifyRobotParticlesRetrying() {
  // Identification writes its lines over the status screen: the next screen is
  // drawn in full.
  invalidateStatusScreen();
  unsigned int attempt = 0;
  for (;;) {
    if (startupInterrupted()) break;
    if (!awaitTrackingMessages()) break;
    if (identifyRobotParticles() == 0) {
      // Driving resumes now: the frames it did not read meanwhile are no gap.
      ULONGLONG now64 = 0;
      updateTime(nullptr, nullptr, &now64);
      resetFrameRateWatch(now64);
      return 0;
    }
    attempt++;
    if (startupInterrupted()) break;
    const int unheard = addressNeverConfirmed();
    if (unheard != 0) {
      std::printf(
          "Identification attempt %u failed: radio address %d never confirmed a command; "
          "check the address, that the robot is switched on and within radio range. "
          "Retrying; press q to quit.\n",
          attempt, unheard);
    } else if (lastUnmatched.particle < 0) {
      std::printf(
          "Identification attempt %u failed: no particle was seen while robot %d spun; check "
          "that the robot is in the camera's view, its back light is on and tracked, and its "
          "radio address is right. Retrying; press q to quit.\n",
          attempt, lastUnmatched.address);
    } else {
      std::printf(
          "Identification attempt %u failed: robot %d's particle did not sweep (the largest x "
          "sweep while it spun was %.1f px, particle %d; more than %.0f px is needed); check that "
          "the robot can turn freely, its back light is the particle tracked, and the camera sees "
          "the robot more than 15 px across. Retrying; press q to quit.\n",
          attempt, lastUnmatched.address, lastUnmatched.largestSweepPx, lastUnmatched.particle, kIdentifySweepPx);
    }
    std::fflush(stdout);
    // A q typed during the attempt is still pending here: keys are sampled, and the
    // byte stays seen until the next sample.
    if (QKeyPressed() != 0) break;
  }
  run_state::noteAbandoned();
  return 1;
}
