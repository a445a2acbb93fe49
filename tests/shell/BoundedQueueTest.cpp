// The queue between the control loop and the MQTT client's thread, and the client's
// reconnection delays.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "BoundedQueue.h"
#include "MqttClient.h"

namespace {

TEST(BoundedQueueTest, AFullQueueDropsAndCountsWhatComesAndKeepsTheOrderOfTheRest) {
  BoundedQueue<int> q(3);
  bool wasEmpty = false;
  EXPECT_TRUE(q.push(1, &wasEmpty));
  EXPECT_TRUE(wasEmpty);
  EXPECT_TRUE(q.push(2, &wasEmpty));
  EXPECT_FALSE(wasEmpty);
  EXPECT_TRUE(q.push(3));
  EXPECT_FALSE(q.push(4));
  EXPECT_FALSE(q.push(5));
  EXPECT_EQ(q.dropped(), 2u);

  const auto taken = q.takeAll();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0], 1);
  EXPECT_EQ(taken[2], 3);
  // Emptied: there is room again, and the count stays.
  EXPECT_EQ(q.size(), 0u);
  EXPECT_TRUE(q.push(6));
  EXPECT_EQ(q.dropped(), 2u);
}

TEST(BoundedQueueTest, TwoThreadsLoseNothingButWhatDidNotFit) {
  BoundedQueue<std::string> q(100);
  const int kPushed = 20000;
  int accepted = 0;
  std::size_t taken = 0;
  std::thread producer([&] {
    for (int k = 0; k < kPushed; ++k) {
      if (q.push(std::to_string(k))) ++accepted;
    }
  });
  // Takes until the producer is done and the queue is empty.
  while (producer.joinable()) {
    taken += q.takeAll().size();
    if (taken + q.dropped() + q.size() == static_cast<std::size_t>(kPushed)) {
      producer.join();
    }
  }
  taken += q.takeAll().size();
  EXPECT_EQ(taken, static_cast<std::size_t>(accepted));
  EXPECT_EQ(taken + q.dropped(), static_cast<std::size_t>(kPushed));
}

TEST(MqttReconnectTest, DelaysDoubleFromHalfASecondToTwoSeconds) {
  EXPECT_EQ(reconnectDelayMs(1), 500);
  EXPECT_EQ(reconnectDelayMs(2), 1000);
  EXPECT_EQ(reconnectDelayMs(3), 2000);
  EXPECT_EQ(reconnectDelayMs(50), 2000);
}

}  // namespace
