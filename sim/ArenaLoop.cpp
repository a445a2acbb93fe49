#include "ArenaLoop.h"

#include <cstdio>
#include <string>
#include <vector>

#include "ArenaSession.h"
#include "FrameSchedule.h"
#include "LatencyLog.h"
#include "LiveView.h"
#include "MonotonicClock.h"
#include "RadioEndpoint.h"
#include "SocketPoll.h"
#include "StopSignals.h"
#include "TrackingServer.h"

namespace sim {

namespace {

// The radio endpoint's view of the arena. Before a command takes effect the model
// is brought up to the moment it arrived, so it acts from then on and not from the
// next frame; the arrival also feeds the latency log.
class LiveWorld : public RobotWorld {
 public:
  LiveWorld(ArenaSession& session, LatencyLog& latency, std::int64_t startNs)
      : session_(session), latency_(latency), startNs_(startNs) {}

  bool hasRobot(int address) const override { return session_.model().hasRobot(address); }
  void applyCommands(int address, const RobotCommands& commands) override {
    const std::int64_t now = sim_radio::monotonicNowNs();
    session_.advanceTo(static_cast<double>(now - startNs_) * 1e-9);
    session_.model().applyCommands(address, commands);
    latency_.wheelCommand(commands.wheelSetMonotonicNs, now);
  }
  RobotSensors readSensors(int address) const override { return session_.model().readSensors(address); }

 private:
  ArenaSession& session_;
  LatencyLog& latency_;
  std::int64_t startNs_;
};

void finish(ArenaSession& session, LatencyLog& latency, const ArenaOptions& options) {
  session.trace().close();
  latency.close();
  std::string error;
  if (!session.picture().write(options.svgPath, session.model(), &error)) {
    std::fprintf(stderr, "arena-sim: %s\n", error.c_str());
  }
  std::fputs(session.verdict(options.expectLaps).c_str(), stdout);
  std::fflush(stdout);
}

// Serves the live view the options ask for. False when the run cannot start: the
// port given on the command line is not to be had. The default port taken (another
// simulator, another local web server) costs only the view, with a warning.
bool openLiveView(LiveView* view, const ArenaOptions& options, const ArenaGeometry& geometry) {
  if (!options.liveView) return true;
  std::string error;
  bool inUse = false;
  if (view->open(options.viewPort, geometry, &error, &inUse)) return true;
  if (options.viewPortGiven) {
    std::fprintf(stderr, "arena-sim: %s\n", error.c_str());
    return false;
  }
  if (inUse) {
    std::fprintf(stderr, "arena-sim: %s; running without the live view (--view-port N picks another port)\n",
                 error.c_str());
  }
  return true;
}

}  // namespace

int runArena(const ArenaOptions& options) {
  installStopSignals();
  ArenaSession session(options);
  LatencyLog latency;
  std::string error;
  TrackingServer server;
  if (!server.listen(options.trackingPort, &error, options.bindAddress)) {
    std::fprintf(stderr, "arena-sim: %s\n", error.c_str());
    return 1;
  }
  const std::int64_t startNs = sim_radio::monotonicNowNs();
  LiveWorld world(session, latency, startNs);
  RadioEndpointOptions radioOptions;
  radioOptions.port = options.radioPort;
  radioOptions.lossProbability = options.radioLossProbability;
  radioOptions.seed = options.seed;
  for (const SimRobot& robot : session.model().robots()) radioOptions.robotAddresses.push_back(robot.address);
  // Flushed at once, so whoever watches the log sees a mistyped address while the
  // controller still waits for answers. main() asks for line buffering, but the
  // Windows C runtime buffers a line-buffered stream fully.
  radioOptions.log = [](const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
  };
  RadioEndpoint radio(world, radioOptions);
  if (!radio.open(&error)) {
    std::fprintf(stderr, "arena-sim: %s\n", error.c_str());
    return 1;
  }
  LiveView view;
  if (!openLiveView(&view, options, session.model().geometry())) return 1;
  // The files are created only once both ports are ours: a second simulator started
  // by mistake on the same ports must not empty the trace the running one writes.
  if (!session.trace().open(options.tracePath, &error) ||
      (!options.latencyCsvPath.empty() && !latency.open(options.latencyCsvPath, &error))) {
    std::fprintf(stderr, "arena-sim: %s\n", error.c_str());
    return 1;
  }

  std::printf("tracking server on %s port %u\n", options.bindAddress.c_str(), static_cast<unsigned>(server.port()));
  std::printf("radio link on 127.0.0.1 udp port %u\n", static_cast<unsigned>(options.radioPort));
  if (view.serving()) std::printf("live view on http://127.0.0.1:%u/\n", static_cast<unsigned>(view.port()));
  for (const SimRobot& robot : session.model().robots()) {
    std::printf("radio address %d\n", robot.address);
  }
  std::fflush(stdout);

  // What is due when is FrameSchedule's; this loop reads the clock and waits.
  FrameSchedule schedule(startNs, options.fps, options.durationS);
  SocketPoll sockets;
  std::vector<SocketPoll::Entry> clientEntries;
  std::string lines;
  while (!stopRequested()) {
    const std::int64_t now = sim_radio::monotonicNowNs();
    if (schedule.ended(now)) break;
    if (schedule.frameDue(now)) {
      session.advanceTo(static_cast<double>(schedule.frameTimeNs()) * 1e-9);
      server.renewReadAllowances();
      lines.clear();
      std::uint32_t number = 0;
      const bool sending = session.frame(&lines, &number);
      view.publish(session);
      if (sending && server.clientCount() > 0) {
        // Stamped before the write: a waiting controller can react, and its command
        // arrive, before a stamp taken after the write.
        const std::int64_t writeNs = sim_radio::monotonicNowNs();
        server.broadcast(lines);
        latency.frameWritten(number, writeNs);
      }
      schedule.frameHandled(now);
      continue;
    }

    sockets.clear();
    clientEntries.clear();
    const SocketPoll::Entry listener = sockets.add(server.listenFd(), true, false);
    const SocketPoll::Entry radioLink = sockets.add(radio.fd(), true, false);
    for (std::size_t i = 0; i < server.clientCount(); ++i) {
      // A client whose reading allowance is spent is left unpolled for input until
      // the next frame, so its flood does not wake the loop again and again; the
      // wait still reports its hang-up or error.
      clientEntries.push_back(sockets.add(server.clientFd(i), server.clientWantsRead(i), server.clientWantsWrite(i)));
    }
    const int ready = sockets.wait(schedule.pollTimeoutMs(now), &error);
    if (ready < 0) {
      std::fprintf(stderr, "arena-sim: %s\n", error.c_str());
      break;
    }
    if (ready == 0) continue;
    if (sockets.readable(radioLink)) radio.handleReadable();
    for (std::size_t i = 0; i < clientEntries.size(); ++i) {
      const SocketPoll::Entry client = clientEntries[i];
      if (!sockets.any(client)) continue;
      server.serviceClient(i, sockets.readable(client), sockets.writable(client), sockets.hangup(client));
    }
    server.removeClosed();
    if (sockets.readable(listener)) server.acceptPending();
  }
  // A last advance so the run time and the final trace rows reach the stop.
  session.advanceTo(static_cast<double>(sim_radio::monotonicNowNs() - startNs) * 1e-9);
  const RadioEndpoint::Stats radioStats = radio.stats();
  std::printf("radio: %llu datagrams received, %llu answered, %llu malformed, %llu for unknown "
              "robots, %llu lost on purpose\n",
              static_cast<unsigned long long>(radioStats.received),
              static_cast<unsigned long long>(radioStats.answered),
              static_cast<unsigned long long>(radioStats.malformed),
              static_cast<unsigned long long>(radioStats.foreign),
              static_cast<unsigned long long>(radioStats.dropped));
  std::printf("tracking: %llu client(s) served, %llu frame(s) dropped for slow clients, %llu by "
              "the drop option\n",
              static_cast<unsigned long long>(server.clientsAccepted()),
              static_cast<unsigned long long>(server.framesDroppedForSlowClients()),
              static_cast<unsigned long long>(session.camera().framesDropped()));
  finish(session, latency, options);
  return lapsMet(session.corners(), options.expectLaps) ? 0 : 3;
}

}  // namespace sim
