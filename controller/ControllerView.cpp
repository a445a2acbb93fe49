#include "ControllerView.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

#include "PositionController.h"
#include "RadioLinkMonitor.h"
#include "Telemetry.h"
#include "TargetPoints.h"
#include "TrackingWatchdog.h"
#include "ViewServer.h"

extern const char kControllerViewHtml[];

namespace controller_view {

namespace {


struct ParticleSeen {
  double xPx;
  double yPx;
};

struct RobotView {
  RobotBelief belief;
  ULONGLONG msSinceSeen;
  unsigned int radioTimeouts;
};

// Fixed-size, so a snapshot is copied without allocating.
struct Snapshot {
  bool taken = false;
  std::uint64_t serial = 0;  // counts the snapshots taken: 1, 2, ...
  double timeS = 0.0;
  int frame = 0;
  double controllerHz = 0.0;
  double robotRadiusPx = 0.0;
  double reachPx = 0.0;
  unsigned long long telemetryDropped = 0;
  unsigned int numRobots = 0;
  RobotView robots[kMaxRobots];
  unsigned int numParticles = 0;
  int particleIds[MyTrackingClient::kMaxParticles];
  ParticleSeen particles[MyTrackingClient::kMaxParticles];
  unsigned int numWaypoints = 0;
  int waypointX[kMaxTargetPoints];
  int waypointY[kMaxTargetPoints];
  int waypointRgb[kMaxTargetPoints];
  // What identification or calibration is doing, empty while the robots drive.
  char phase[128] = {0};
};

struct View {
  std::mutex mutex;  // guards latest; held only for a copy
  Snapshot latest;
  ViewServer http;   // last: stops before what its routes read goes
};

std::unique_ptr<View> view;
ULONGLONG startTicks = 0;
ULONGLONG lastPublish = 0;
bool published = false;
Snapshot taking;  // filled by the control loop's thread only

// Mixes the colour from three channels: Yellow sets red and green, 0xff0000 | 0x00c000 = 0xffc000.
// A colour named in none of the tests comes out as 0, black.
int waypointRgb(unsigned int k) {
  const LedColour c = patternColour[k];
  const bool red = c == LedColour::Red || c == LedColour::Yellow || c == LedColour::Magenta || c == LedColour::White;
  const bool green = c == LedColour::Green || c == LedColour::Yellow || c == LedColour::Cyan || c == LedColour::White;
  const bool blue = c == LedColour::Blue || c == LedColour::Cyan || c == LedColour::Magenta || c == LedColour::White;
  return (red ? 0xff0000 : 0) | (green ? 0x00c000 : 0) | (blue ? 0x0000ff : 0);
}

void take(unsigned int numRobots, ULONGLONG now64, Snapshot* s) {
  s->taken = true;
  ++s->serial;
  s->timeS = ticksToSeconds(now64 - startTicks);
  s->frame = trackingClient.mFrameNumber;
  s->controllerHz = controllerFreq;
  s->robotRadiusPx = robotDiamPixels / 2.0;
  s->reachPx = targetDistThr;
  s->telemetryDropped = telemetry::droppedRows();
  s->numRobots = numRobots < kMaxRobots ? numRobots : kMaxRobots;
  for (unsigned int i = 0; i < s->numRobots; ++i) {
    s->robots[i].belief = describeRobot(i, now64);
    s->robots[i].msSinceSeen = msSinceRobotSeen(i, now64);
    s->robots[i].radioTimeouts = radioLinkTimeouts(robotAddress[i]);
  }
  s->numParticles = 0;
  for (int row = 0; row < MyTrackingClient::kMaxParticles; ++row) {
    const int id = particleFiledUnder(static_cast<unsigned int>(row));
    if (trackingClient.reportSerial[row] == 0 || id < 0) continue;
    s->particleIds[s->numParticles] = id;
    s->particles[s->numParticles] = {trackingClient.xPos[row], trackingClient.yPos[row]};
    ++s->numParticles;
  }
  s->numWaypoints = numTargetPoints < kMaxTargetPoints ? numTargetPoints : kMaxTargetPoints;
  for (unsigned int k = 0; k < s->numWaypoints; ++k) {
    s->waypointX[k] = patternXSmall[k];
    s->waypointY[k] = patternYSmall[k];
    s->waypointRgb[k] = waypointRgb(k);
  }
}

// The attribute lets the compiler check the arguments from the third on against the format, which
// is the second.
void appendf(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// vsnprintf returns the length the whole text would need, not what it stored, hence the clamp: a
// result of 600 appends the 511 characters that fit before the terminator. Each piece must
// therefore stay below 512 characters, or the JSON is cut in the middle.
void appendf(std::string* out, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n > 0) out->append(text, static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : sizeof text - 1);
}

std::string toJson(const Snapshot& s) {
  std::string out;
  out.reserve(4096 + 400 * s.numRobots + 40 * s.numParticles);
  appendf(&out, "{\"taken\":%s,\"phase\":\"%s\",\"time_s\":%.3f,\"frame\":%d,\"controller_hz\":%.1f,\"robot_radius_px\":%.2f,"
          "\"reach_px\":%.1f,\"stale_ms\":%llu,\"telemetry_dropped\":%llu,\"image_w\":%d,\"image_h\":%d,"
          "\"waypoints\":[",
          s.taken ? "true" : "false", s.phase, s.timeS, s.frame, s.controllerHz, s.robotRadiusPx, s.reachPx,
          static_cast<unsigned long long>(kTrackingLostMs), s.telemetryDropped,
          ImageSize().width, ImageSize().height);
  for (unsigned int k = 0; k < s.numWaypoints; ++k) {
    appendf(&out, "%s{\"x\":%d,\"y\":%d,\"rgb\":\"#%06x\"}", k ? "," : "", s.waypointX[k], s.waypointY[k],
            static_cast<unsigned>(s.waypointRgb[k]));
  }
  out += "],\"particles\":[";
  for (unsigned int k = 0; k < s.numParticles; ++k) {
    appendf(&out, "%s{\"id\":%d,\"x\":%.2f,\"y\":%.2f}", k ? "," : "", s.particleIds[k], s.particles[k].xPx,
            s.particles[k].yPx);
  }
  out += "],\"robots\":[";
  for (unsigned int i = 0; i < s.numRobots; ++i) {
    const RobotBelief& b = s.robots[i].belief;
    appendf(&out,
            "%s{\"address\":%d,\"particle\":%d,\"frame\":%d,\"state\":\"%s\",\"x\":%.2f,\"y\":%.2f,"
            "\"heading_deg\":%.2f,\"heading_source\":\"%s\",\"target\":%d,\"target_x\":%d,\"target_y\":%d,",
            i ? "," : "", b.address, b.particle, b.frame, robotStateName(b.state), b.xPx, b.yPx, b.headingDeg,
            b.headingFromOdometry ? "odometry" : "camera", b.target, b.targetXPx, b.targetYPx);
    appendf(&out,
            "\"dist_px\":%.2f,\"rot_deg\":%.2f,\"left\":%d,\"right\":%d,\"red\":%d,\"green\":%d,\"blue\":%d,"
            "\"battery\":%u,\"reached\":%u,\"uncertainty_px\":%.2f,\"ms_since_seen\":%llu,\"radio_timeouts\":%u}",
            b.distPx, b.rotDeg, b.left, b.right, b.red, b.green, b.blue, b.batteryPercent, b.waypointsReached,
            b.uncertaintyPx,
            static_cast<unsigned long long>(s.robots[i].msSinceSeen), s.robots[i].radioTimeouts);
  }
  out += "]}";
  return out;
}

}  // namespace

bool built() { return ViewServer::built(); }

bool open(const std::string& address, std::uint16_t port, std::string* error, bool* portInUse) {
  auto v = std::make_unique<View>();
  View& s = *v;
  s.http.route("/", "text/html; charset=utf-8", [] { return std::string(kControllerViewHtml); });
  // The handlers capture the View itself, not the global pointer. It lives on the heap, so the
  // reference stays valid when v is moved into view, and a request that comes in before that move
  // gets the empty snapshot.
  s.http.route("/state.json", "application/json", [&s] {
    // Snapshot is large and fixed in size; the copy is what the lock is held for.
    auto copy = std::make_unique<Snapshot>();
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      *copy = s.latest;
    }
    return toJson(*copy);
  });
  // The page's own feed: the newest snapshot, checked every kStreamPeriodMs.
  s.http.stream("/events", kStreamPeriodMs, [&s](std::uint64_t* seen, std::string* text) {
    auto copy = std::make_unique<Snapshot>();
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      // Returning false leaves *seen as it was, so a snapshot counts as seen only once its text
      // has been made.
      if (!s.latest.taken || s.latest.serial == *seen) return false;
      *copy = s.latest;
    }
    *seen = copy->serial;
    *text = toJson(*copy);
    return true;
  });
  // On failure the new View is destroyed on return and the global view is left as it was.
  if (!s.http.open("controller view", address, port, error, portInUse)) return false;
  ULONGLONG now64 = 0;
  updateTime(nullptr, nullptr, &now64);
  startTicks = now64;
  // Lets the first publish through without waiting for the period to pass.
  published = false;
  view = std::move(v);
  return true;
}

bool serving() { return view != nullptr; }

void publish(unsigned int numRobots, ULONGLONG now64) {
  if (!view) return;
  // Until the first control cycle with data no robot has a believed centre: the page
  // would show it driving at the image's corner (0, 0).
  if (currTime64 == 0) return;
  // The period is a minimum, measured from the last snapshot taken: a loop that calls every 30 ms
  // publishes at 0, 60 and 120 ms.
  if (published && elapsedMilliseconds(lastPublish, now64) < kPublishPeriodMs) return;
  published = true;
  lastPublish = now64;
  take(numRobots, now64, &taking);
  // Locked only now, after the slower gathering in take, so that a handler waits for one copy at
  // most.
  std::lock_guard<std::mutex> lock(view->mutex);
  view->latest = taking;
}

void publishPhase(const std::string& phase, ULONGLONG now64) {
  if (!view) return;
  if (published && elapsedMilliseconds(lastPublish, now64) < kPublishPeriodMs) return;
  published = true;
  lastPublish = now64;
  // No robot has a believed centre yet (or, identified again, a valid one).
  take(0, now64, &taking);
  std::size_t n = 0;
  // The phase lines are the program's own; a quote or backslash would break the JSON.
  for (const char c : phase) {
    if (n + 1 >= sizeof taking.phase) break;
    if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) taking.phase[n++] = c;
  }
  taking.phase[n] = '\0';
  std::lock_guard<std::mutex> lock(view->mutex);
  view->latest = taking;
  taking.phase[0] = '\0';
}

void close() { view.reset(); }

std::string stateJson() {
  // Without a server this formats the scratch snapshot: the last one taken, or an empty one with
  // taken false.
  if (!view) return toJson(taking);
  auto copy = std::make_unique<Snapshot>();
  {
    std::lock_guard<std::mutex> lock(view->mutex);
    *copy = view->latest;
  }
  return toJson(*copy);
}

}  // namespace controller_view
