// The run's settings belong to its configuration: the state resets leave them alone,
// and start runs by the configuration it is handed.
#include <gtest/gtest.h>

#include "ControllerTestState.h"
#include "MotionSettings.h"
#include "RadioLinkMonitor.h"
#include "RobotRecord.h"
#include "RunConfig.h"
#include "RunState.h"
#include "TargetPoints.h"
#include "TrackingWatchdog.h"

namespace {

// A configuration that differs from the defaults in every setting the controller reads.
RunConfig everySettingChanged() {
  RunConfig c;
  c.trackerHost = "10.0.0.2";
  c.trackerPort = 3100;
  c.anyParticleId = false;
  c.boundedWaits = false;
  c.waypointsGiven = true;
  c.waypoints = {{100, 100, LedColour::Cyan}, {300, 120, LedColour::White}};
  c.reachGiven = true;
  c.reachPx = 30.5;
  c.image = ImageSize{800, 600};
  c.heading = HeadingEstimator::AlignedOdometry;
  c.spacingGuard = false;
  c.runAwayRule = false;
  return c;
}

TEST_F(ControllerTest, TheDefaultsAreTheDocumentedOnes) {
  const RunConfig c;
  EXPECT_EQ(c.heading, HeadingEstimator::Filter);
  EXPECT_LT(c.cameraDelayMs, 0.0) << "measured unless set";
  EXPECT_TRUE(c.spacingGuard);
  EXPECT_TRUE(c.runAwayRule);
  EXPECT_TRUE(c.boundedWaits);
  EXPECT_TRUE(c.anyParticleId);
  EXPECT_EQ(c.trackerHost, "127.0.0.1");
  EXPECT_EQ(c.trackerPort, 3000);
  EXPECT_EQ(c.waypoints.size(), defaultWaypoints().size());
  EXPECT_FALSE(c.reachGiven);
}

TEST_F(ControllerTest, AStateResetKeepsEverySetting) {
  useRunConfig(everySettingChanged());
  restoreControllerStartValues();
  resetRobotRecords(nullptr, 0);
  run_state::reset();
  resetTrackingWatchdog(0);
  resetRadioLinkMonitor(0);

  const RunConfig want = everySettingChanged();
  EXPECT_EQ(run_state::trackingServerHost(), want.trackerHost);
  EXPECT_EQ(run_state::trackingServerPort(), want.trackerPort);
  EXPECT_FALSE(run_state::anyParticleId());
  EXPECT_FALSE(run_state::boundedWaits());
  ASSERT_EQ(runWaypoints().size(), 2u);
  EXPECT_EQ(runWaypoints()[1].x, 300);
  EXPECT_EQ(runWaypoints()[1].colour, LedColour::White);
  EXPECT_TRUE(runReachGiven());
  EXPECT_EQ(runConfig().reachPx, 30.5);
  EXPECT_EQ(runImage().width, 800);
  EXPECT_EQ(runImage().height, 600);
  EXPECT_EQ(headingEstimator(), HeadingEstimator::AlignedOdometry);
  EXPECT_FALSE(spacingGuardEnabled());
  EXPECT_FALSE(runAwayRuleEnabled());

  // The tables are loaded from the configuration, not from the defaults.
  loadRunTargetPoints();
  EXPECT_EQ(numTargetPoints, 2u);
  EXPECT_EQ(patternXSmall[1], 300);
  EXPECT_EQ(targetDistThr, 30.5);
}

}  // namespace
