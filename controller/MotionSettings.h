// How the controller moves the robots beyond the bare wheel law: which heading the
// law steers by, whether the safety filter keeps the robots apart, and what each
// robot is doing this cycle (for the status screen and the telemetry). The settings
// are the run configuration's (RunConfig.h); the setters change the one in use.
#pragma once

enum class HeadingEstimator {
  Camera,              // the back light's direction of motion alone
  CameraWithOdometry,  // the camera after steady straight driving, odometry otherwise
  AlignedOdometry,     // odometry, aligned to the camera on every stretch of forward driving
  Filter,              // the pose filter of light, commands and odometry (default)
};
// Whatever the law steers by, the safety filter sees every robot whose odometry can
// be used by the aligned heading.
void setHeadingEstimator(HeadingEstimator estimator);
HeadingEstimator headingEstimator();

// The heading the CSV log's robTheta column and the screen's theta show: the one
// the control law steered by (default), or the tracking client's camera estimate
// (estOrient), whatever the law steers by.
enum class LoggedHeading { Steered, Camera };
void setLoggedHeading(LoggedHeading which);
LoggedHeading loggedHeading();
// Robot i's heading as the log and the screen show it [deg].
double shownHeading(unsigned int i);

// On by default: the safety filter (SafetyFilter.h) keeps the robots apart and off
// the walls, and the crossing rule holds the course's crossings one robot at a time.
void setSpacingGuard(bool on);
bool spacingGuardEnabled();

// On by default: a robot driving away from its target is turned back toward it
// (RunAwayRule.h). Off only to reach the bare control cycle.
void setRunAwayRule(bool on);
bool runAwayRuleEnabled();

// How the robots step on through the waypoints.
enum class Progress {
  Robot,  // each robot goes on to its next waypoint as soon as it reached its own (default)
  Fleet,  // all together, once all arrived or after the step time
};
void setProgress(Progress progress);
Progress progress();

