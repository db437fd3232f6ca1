// Mutexes, auto-reset events and the Mutex lock class across threads.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "zul/zul_sync.h"

namespace {

constexpr int kThreads = 4;
constexpr int kIncrements = 20000;

// Increments a plain counter under a lock from several threads; a lock that
// does not exclude loses increments.
template <typename LockFn, typename UnlockFn>
long CountUnderLock(LockFn lock, UnlockFn unlock) {
  volatile long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kIncrements; ++i) {
        lock();
        counter = counter + 1;
        unlock();
      }
    });
  }
  for (auto& th : threads) th.join();
  return counter;
}

TEST(Mutex, HandleExcludesOtherThreads) {
  MHandle m = MMutexCreate();
  ASSERT_NE(m, nullptr);
  const long total = CountUnderLock([&] { EXPECT_EQ(MMutexLock(m), 0); }, [&] { EXPECT_EQ(MMutexUnlock(m), 0); });
  EXPECT_EQ(total, kThreads * kIncrements);
  EXPECT_EQ(MMutexDestroy(m), 0);
}

TEST(Mutex, ClassExcludesThroughItsInterface) {
  Mutex mutex;
  ILock* lock = &mutex;
  const long total = CountUnderLock([&] { lock->Lock(); }, [&] { lock->Unlock(); });
  EXPECT_EQ(total, kThreads * kIncrements);
}

TEST(Event, NullHandles) {
  EXPECT_EQ(MMutexLock(nullptr), 2);
  EXPECT_EQ(MMutexUnlock(nullptr), 2);
  EXPECT_EQ(MMutexDestroy(nullptr), 0);
  EXPECT_EQ(MEventSignal(nullptr), 2);
  EXPECT_EQ(MEventReset(nullptr), 2);
  EXPECT_EQ(MEventWait(nullptr, 0), 2);
  EXPECT_EQ(MEventWait(nullptr, -1), 2);
  EXPECT_EQ(MEventDestroy(nullptr), 2);
}

// Signals are kept until a wait consumes them; finite timeouts only poll.
TEST(Event, AutoResetAndPolling) {
  MHandle e = MEventCreate();
  ASSERT_NE(e, nullptr);
  struct Step {
    char action;  // 's' signal, 'r' reset, 'w' wait
    MLong timeout;
    MRESULT result;
  } steps[] = {
      {'w', 0, 1},  {'s', 0, 0},    {'w', 0, 0},  {'w', 0, 1},  {'s', 0, 0}, {'s', 0, 0},
      {'w', 500, 0}, {'w', 500, 1}, {'s', 0, 0},  {'r', 0, 0},  {'w', 0, 1}, {'s', 0, 0},
      {'w', -1, 0}, {'w', -2, 1},
  };
  for (const Step& st : steps) {
    switch (st.action) {
      case 's': EXPECT_EQ(MEventSignal(e), st.result); break;
      case 'r': EXPECT_EQ(MEventReset(e), st.result); break;
      default: EXPECT_EQ(MEventWait(e, st.timeout), st.result) << st.timeout; break;
    }
  }
  EXPECT_EQ(MEventDestroy(e), 0);
}

// Two threads hand a token back and forth; a lost wake-up hangs the test,
// a spurious one breaks the count.
TEST(Event, UnlimitedWaitWakesOnSignalFromAnotherThread) {
  MHandle ping = MEventCreate();
  MHandle pong = MEventCreate();
  ASSERT_NE(ping, nullptr);
  ASSERT_NE(pong, nullptr);
  constexpr int kRounds = 2000;
  std::atomic<int> turn{0};
  std::thread other([&] {
    for (int i = 0; i < kRounds; ++i) {
      EXPECT_EQ(MEventWait(ping, -1), 0);
      EXPECT_EQ(turn.load(), 2 * i + 1);
      turn.store(2 * i + 2);
      EXPECT_EQ(MEventSignal(pong), 0);
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    turn.store(2 * i + 1);
    EXPECT_EQ(MEventSignal(ping), 0);
    EXPECT_EQ(MEventWait(pong, -1), 0);
    EXPECT_EQ(turn.load(), 2 * i + 2);
  }
  other.join();
  EXPECT_EQ(MEventWait(ping, 0), 1);
  EXPECT_EQ(MEventWait(pong, 0), 1);
  MEventDestroy(ping);
  MEventDestroy(pong);
}

}  // namespace
