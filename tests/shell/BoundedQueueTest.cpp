// The queues between the control loop and the MQTT client's thread, and the client's
// reconnection delays.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <thread>

#include "BoundedQueue.h"
#include "BoundedRing.h"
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

// Batches that go round the ring's end come out whole and in order, in chunks of
// any size; what does not fit is dropped from the batch's end and counted.
TEST(BoundedRingTest, BatchesKeepTheirOrderRoundTheEndAndWhatDoesNotFitIsCounted) {
  BoundedRing<int> ring(4);
  const int first[] = {1, 2, 3};
  EXPECT_EQ(ring.push(first, 3), 3u);
  int out[8] = {};
  ASSERT_EQ(ring.take(out, 2), 2u);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);

  const int second[] = {4, 5, 6, 7};
  EXPECT_EQ(ring.push(second, 4), 3u);
  EXPECT_EQ(ring.dropped(), 1u);
  ASSERT_EQ(ring.take(out, 8), 4u);
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{3, 4, 5, 6}));
  EXPECT_EQ(ring.take(out, 8), 0u);
  EXPECT_EQ(ring.push(second, 4), 4u);
  EXPECT_EQ(ring.dropped(), 1u);
}

TEST(BoundedRingTest, TwoThreadsLoseNothingButWhatDidNotFit) {
  BoundedRing<int> ring(100);
  const int kBatches = 2000;
  const int kBatch = 30;
  std::size_t accepted = 0;
  std::thread producer([&] {
    int batch[kBatch];
    for (int k = 0; k < kBatches; ++k) {
      for (int j = 0; j < kBatch; ++j) batch[j] = k * kBatch + j;
      accepted += ring.push(batch, kBatch);
    }
  });
  std::size_t taken = 0;
  int last = -1;
  bool ordered = true;
  const auto takeSome = [&] {
    int chunk[16];
    const std::size_t n = ring.take(chunk, 16);
    for (std::size_t j = 0; j < n; ++j) {
      ordered = ordered && chunk[j] > last;
      last = chunk[j];
    }
    taken += n;
    return n;
  };
  while (taken + ring.dropped() < static_cast<std::size_t>(kBatches * kBatch)) takeSome();
  producer.join();
  while (takeSome() != 0) {
  }
  EXPECT_TRUE(ordered);
  EXPECT_EQ(taken, accepted);
  EXPECT_EQ(taken + ring.dropped(), static_cast<std::size_t>(kBatches * kBatch));
}

TEST(MqttReconnectTest, DelaysDoubleFromHalfASecondToTwoSeconds) {
  EXPECT_EQ(reconnectDelayMs(1), 500);
  EXPECT_EQ(reconnectDelayMs(2), 1000);
  EXPECT_EQ(reconnectDelayMs(3), 2000);
  EXPECT_EQ(reconnectDelayMs(50), 2000);
}

}  // namespace
