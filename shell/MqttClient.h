// An MQTT client on a network thread of its own (libmosquitto), that never makes
// its caller wait on the broker: publish() only copies the message into a bounded
// queue, which the network thread sends; a full queue drops and counts. Messages on
// the subscribed topics are handed to onMessage on the network thread.
//
// The client connects in the background and, whenever the connection is lost or
// cannot be made, tries again after reconnectDelayMs: 0.5 s, doubling to at most
// 2 s. At every connection it subscribes again and first publishes the birth
// message (setBirth), so a retained status is back at once.
//
// Built where libmosquitto is (POSIX, PC_MQTT); elsewhere built() is false and
// start() fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct MqttMessage {
  std::string topic;
  std::string payload;
  int qos = 0;
  bool retain = false;
};

struct MqttSettings {
  std::string host = "127.0.0.1";
  int port = 1883;
  std::string clientId;
  std::string user;      // empty: no user name
  std::string password;  // sent only when a user is given; never shown
  std::string caFile;    // empty: plain TCP; else TLS, the broker checked against it
  MqttMessage will;      // the broker publishes it when the connection is lost
  std::vector<std::string> subscriptions;  // QoS 1 each
  // Messages waiting to be sent, at most (beyond: dropped and counted).
  std::size_t queueCapacity = 4096;
  // Received payloads longer than this are handed on empty, with tooLarge set, so
  // the receiver can refuse them without the copy [bytes].
  std::size_t maxPayload = 65536;
  // Called on the network thread before each send: appends messages of its own
  // making (a caller that queues plain records and leaves the formatting to this
  // thread). May be empty.
  std::function<void(std::deque<MqttMessage>* batch)> produce;
  // The network thread runs produce at least this often [ms] without being woken,
  // so that a caller queueing plain records need not pay for a wake (0: every 100 ms
  // and when woken).
  int producePeriodMs = 0;
};

// Delay before the next connection attempt after `failures` failed ones in a row
// (1: the connection was just lost or the first attempt failed) [ms].
inline int reconnectDelayMs(unsigned failures) {
  int ms = 500;
  for (unsigned k = 1; k < failures && ms < 2000; ++k) ms *= 2;
  return ms;
}

class MqttClient {
 public:
  using OnMessage = std::function<void(const std::string& topic, const std::string& payload, bool tooLarge)>;

  MqttClient();
  ~MqttClient();  // stops the network thread; see close()
  MqttClient(const MqttClient&) = delete;
  MqttClient& operator=(const MqttClient&) = delete;

  static bool built();

  // Starts the network thread. False with a reason when the client cannot be set up
  // (no such build, a bad TLS file); an unreachable broker is not a failure: the
  // client keeps trying.
  bool start(const MqttSettings& settings, OnMessage onMessage, std::string* error);
  // Any thread; never waits on the network. False when the queue was full (the
  // message is dropped and counted).
  bool publish(MqttMessage message);
  // The message sent first at every (re)connection; also publish() it to send it now.
  void setBirth(MqttMessage message);
  bool connected() const;
  std::uint64_t dropped() const;
  // Sends what is queued for at most waitMs [ms], disconnects cleanly (the will is
  // not published) and joins the network thread.
  void close(int waitMs);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
