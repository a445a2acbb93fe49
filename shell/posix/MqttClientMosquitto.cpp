// The MQTT client over libmosquitto, driven from a thread of our own through its
// external-loop calls (mosquitto_loop_read/write/misc around a poll), so the
// reconnection's backoff is ours and a wake pipe lets publish() hand over at once.
// Only the network thread touches the mosquitto object once it runs.
#include <fcntl.h>
#include <mosquitto.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "../BoundedQueue.h"
#include "../MqttClient.h"

namespace {

// Keep-alive the broker holds us to [s]; a dead connection is noticed within 1.5x.
const int kKeepAliveS = 10;
// Longest sleep of the network thread between looks at keep-alive and shutdown [ms].
const int kPollMs = 100;

std::once_flag libraryReady;

}  // namespace

struct MqttClient::Impl {
  MqttSettings settings;
  OnMessage onMessage;
  mosquitto* m = nullptr;
  BoundedQueue<MqttMessage> queue;
  // QoS 1 messages that came while the connection was down, sent once it is back.
  std::deque<MqttMessage> held;
  std::mutex birthMutex;
  MqttMessage birth;
  bool hasBirth = false;
  std::atomic<bool> isConnected{false};
  // The broker accepted the connection in the read just made: the subscriptions and
  // the birth follow once libmosquitto's callback has returned, not from inside it,
  // where its locks are taken in another order.
  bool accepted = false;
  std::atomic<bool> stopping{false};
  std::atomic<int> closeWaitMs{0};
  int wake[2] = {-1, -1};
  std::thread thread;

  explicit Impl(std::size_t capacity) : queue(capacity) {}
  ~Impl() {
    for (int fd : wake) {
      if (fd >= 0) ::close(fd);
    }
    if (m != nullptr) mosquitto_destroy(m);
  }

  void wakeThread() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(wake[1], &byte, 1);
  }
  void drainWake() {
    char bytes[64];
    while (read(wake[0], bytes, sizeof bytes) > 0) {
    }
  }

  void send(const MqttMessage& msg) {
    mosquitto_publish(m, nullptr, msg.topic.c_str(), static_cast<int>(msg.payload.size()), msg.payload.data(),
                      msg.qos, msg.retain);
  }

  // On the network thread, after the read in which the broker accepted the connection.
  void onConnected() {
    isConnected = true;
    for (const std::string& topic : settings.subscriptions) mosquitto_subscribe(m, nullptr, topic.c_str(), 1);
    MqttMessage first;
    bool haveFirst = false;
    {
      std::lock_guard<std::mutex> lock(birthMutex);
      first = birth;
      haveFirst = hasBirth;
    }
    if (haveFirst) send(first);
    for (const MqttMessage& msg : held) send(msg);
    held.clear();
  }

  // Sends what publish() queued; while the connection is down, robot states
  // (QoS 0) are stale by the time it is back and are dropped, the rest is held.
  void sendQueued() {
    std::deque<MqttMessage> batch = queue.takeAll();
    if (settings.produce) settings.produce(&batch);
    std::uint64_t lost = 0;
    for (MqttMessage& msg : batch) {
      if (isConnected) {
        send(msg);
      } else if (msg.qos == 0) {
        ++lost;
      } else {
        if (held.size() >= settings.queueCapacity) {
          held.pop_front();
          ++lost;
        }
        held.push_back(std::move(msg));
      }
    }
    if (lost != 0) queue.countDropped(lost);
  }

  // Sleeps up to ms [ms] unless woken; true when stopping.
  bool sleepFor(int ms) {
    struct pollfd fd = {wake[0], POLLIN, 0};
    if (poll(&fd, 1, ms) > 0) drainWake();
    return stopping;
  }

  void run() {
    const int pollMs = settings.producePeriodMs > 0 && settings.producePeriodMs < kPollMs ? settings.producePeriodMs : kPollMs;
    unsigned failures = 0;
    bool socketUp = mosquitto_connect_async(m, settings.host.c_str(), settings.port, kKeepAliveS) == MOSQ_ERR_SUCCESS;
    if (!socketUp) failures = 1;
    while (!stopping) {
      if (!socketUp) {
        isConnected = false;
        sendQueued();
        if (sleepFor(reconnectDelayMs(failures))) break;
        socketUp = mosquitto_reconnect_async(m) == MOSQ_ERR_SUCCESS;
        failures = socketUp ? 0 : failures + 1;
        continue;
      }
      sendQueued();
      struct pollfd fds[2] = {{mosquitto_socket(m), static_cast<short>(POLLIN | (mosquitto_want_write(m) ? POLLOUT : 0)), 0},
                              {wake[0], POLLIN, 0}};
      if (fds[0].fd < 0) {
        socketUp = false;
        failures = 1;
        continue;
      }
      const int ready = poll(fds, 2, pollMs);
      if (ready > 0 && (fds[1].revents & POLLIN) != 0) drainWake();
      int rc = MOSQ_ERR_SUCCESS;
      if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) rc = mosquitto_loop_read(m, 1);
      if (rc == MOSQ_ERR_SUCCESS && accepted) {
        accepted = false;
        onConnected();
      }
      if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(m)) rc = mosquitto_loop_write(m, 1);
      if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(m);
      if (rc != MOSQ_ERR_SUCCESS) {
        isConnected = false;
        socketUp = false;
        failures = 1;
      }
    }
    finish();
  }

  // Sends what is left, within closeWaitMs, then disconnects cleanly.
  void finish() {
    if (!isConnected) return;
    sendQueued();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(closeWaitMs.load());
    while (mosquitto_want_write(m) && std::chrono::steady_clock::now() < deadline) {
      struct pollfd fd = {mosquitto_socket(m), POLLOUT, 0};
      if (fd.fd < 0 || poll(&fd, 1, 20) < 0) break;
      if (mosquitto_loop_write(m, 1) != MOSQ_ERR_SUCCESS) return;
    }
    mosquitto_disconnect(m);
    while (mosquitto_want_write(m) && std::chrono::steady_clock::now() < deadline) {
      struct pollfd fd = {mosquitto_socket(m), POLLOUT, 0};
      if (fd.fd < 0 || poll(&fd, 1, 20) < 0) break;
      if (mosquitto_loop_write(m, 1) != MOSQ_ERR_SUCCESS) break;
    }
    // The broker closes its end once it has read the disconnect. Until then the
    // socket stays open: torn down under bytes the broker has yet to read, the
    // connection counts as lost and the last will ("offline") replaces the status.
    while (std::chrono::steady_clock::now() < deadline) {
      struct pollfd fd = {mosquitto_socket(m), POLLIN, 0};
      if (fd.fd < 0 || poll(&fd, 1, 20) < 0) break;
      if (fd.revents != 0 && mosquitto_loop_read(m, 1) != MOSQ_ERR_SUCCESS) break;
    }
    isConnected = false;
  }
};

MqttClient::MqttClient() = default;
MqttClient::~MqttClient() { close(0); }

bool MqttClient::built() { return true; }

bool MqttClient::start(const MqttSettings& settings, OnMessage onMessage, std::string* error) {
  std::call_once(libraryReady, [] { mosquitto_lib_init(); });
  auto impl = std::make_unique<Impl>(settings.queueCapacity);
  impl->settings = settings;
  impl->onMessage = std::move(onMessage);
  if (pipe(impl->wake) != 0) {
    *error = "cannot make the MQTT client's wake pipe";
    return false;
  }
  for (int fd : impl->wake) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  impl->m = mosquitto_new(settings.clientId.c_str(), true, impl.get());
  if (impl->m == nullptr) {
    *error = "cannot create the MQTT client";
    return false;
  }
  mosquitto* m = impl->m;
  mosquitto_connect_callback_set(m, [](mosquitto*, void* self, int rc) {
    if (rc == 0) static_cast<Impl*>(self)->accepted = true;
  });
  mosquitto_disconnect_callback_set(m, [](mosquitto*, void* self, int) { static_cast<Impl*>(self)->isConnected = false; });
  mosquitto_message_callback_set(m, [](mosquitto*, void* self, const mosquitto_message* msg) {
    Impl& s = *static_cast<Impl*>(self);
    if (!s.onMessage || msg->topic == nullptr) return;
    const std::size_t length = msg->payloadlen > 0 ? static_cast<std::size_t>(msg->payloadlen) : 0;
    if (length > s.settings.maxPayload) {
      s.onMessage(msg->topic, std::string(), true);
    } else {
      s.onMessage(msg->topic, std::string(static_cast<const char*>(msg->payload), length), false);
    }
  });
  if (!settings.user.empty() &&
      mosquitto_username_pw_set(m, settings.user.c_str(), settings.password.empty() ? nullptr : settings.password.c_str()) !=
          MOSQ_ERR_SUCCESS) {
    *error = "cannot set the MQTT user";
    return false;
  }
  if (!settings.caFile.empty() &&
      mosquitto_tls_set(m, settings.caFile.c_str(), nullptr, nullptr, nullptr, nullptr) != MOSQ_ERR_SUCCESS) {
    *error = "cannot use " + settings.caFile + " as the MQTT broker's certificate authority";
    return false;
  }
  const MqttMessage& will = settings.will;
  if (!will.topic.empty() &&
      mosquitto_will_set(m, will.topic.c_str(), static_cast<int>(will.payload.size()), will.payload.data(), will.qos,
                         will.retain) != MOSQ_ERR_SUCCESS) {
    *error = "cannot set the MQTT last will";
    return false;
  }
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->run(); });
  impl_ = std::move(impl);
  return true;
}

bool MqttClient::publish(MqttMessage message) {
  if (!impl_) return false;
  bool wasEmpty = false;
  const bool queued = impl_->queue.push(std::move(message), &wasEmpty);
  // One wake per batch: the thread takes everything queued when it runs.
  if (queued && wasEmpty) impl_->wakeThread();
  return queued;
}

void MqttClient::setBirth(MqttMessage message) {
  if (!impl_) return;
  std::lock_guard<std::mutex> lock(impl_->birthMutex);
  impl_->birth = std::move(message);
  impl_->hasBirth = true;
}

bool MqttClient::connected() const { return impl_ && impl_->isConnected; }

std::uint64_t MqttClient::dropped() const { return impl_ ? impl_->queue.dropped() : 0; }

void MqttClient::close(int waitMs) {
  if (!impl_) return;
  impl_->closeWaitMs = waitMs;
  impl_->stopping = true;
  impl_->wakeThread();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_.reset();
}
