/*
 * Drives TEventLoop with real pipes and the steady clock, both through RunOnce and in the hosted
 * way with AddPollFds, poll and Dispatch. Handlers note their calls in locals captured by
 * reference, which the test compares afterwards. Pipes are written or closed before the wait, so
 * the 1000 ms is a ceiling and not a delay.
 */
#include "platform/process/event_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Owns both ends of a pipe. Take blocks while the pipe is empty, so a handler calls it only when
// its descriptor was reported ready.
struct TPipe {
  int Read = -1, Write = -1;
  TPipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    Read = fds[0];
    Write = fds[1];
  }
  ~TPipe() {
    close(Read);
    close(Write);
  }
  void Put(char c) const { ASSERT_EQ(write(Write, &c, 1), 1); }
  char Take() const {
    char c = 0;
    EXPECT_EQ(read(Read, &c, 1), 1);
    return c;
  }
};

TEST(EventLoopTest, RunsTheHandlerOfAReadyDescriptorOnly) {
  TEventLoop loop;
  TPipe a, b;
  std::string seen;
  loop.Watch(a.Read, POLLIN, [&](short) { seen += a.Take(); });
  loop.Watch(b.Read, POLLIN, [&](short) { seen += b.Take(); });
  b.Put('b');
  EXPECT_TRUE(loop.RunOnce(1000));
  EXPECT_EQ(seen, "b");
}

TEST(EventLoopTest, NothingRegisteredAndNoTimeOutDoesNotSleepForEver) {
  TEventLoop loop;
  // The time-out stays -1 and there is no watch, so RunOnce returns before it reaches poll.
  EXPECT_FALSE(loop.RunOnce(-1));
}

TEST(EventLoopTest, TimersRunInDeadlineOrderAndACancelledOneNever) {
  TEventLoop loop;
  std::string seen;
  const auto now = TEventLoop::TClock::now();
  loop.At(now + 2ms, [&] { seen += '2'; });
  const auto cancelled = loop.At(now + 1ms, [&] { seen += 'x'; });
  loop.At(now, [&] { seen += '0'; });
  loop.Cancel(cancelled);
  loop.Cancel(cancelled);  // twice is harmless
  while (loop.HasTimers()) loop.RunOnce(-1);
  EXPECT_EQ(seen, "02");
}

TEST(EventLoopTest, TimeOutIsTheNextDeadlineRoundedUpAndCappedByTheHost) {
  TEventLoop loop;
  EXPECT_EQ(loop.TimeoutMs(-1), -1);
  EXPECT_EQ(loop.TimeoutMs(40), 40);
  // 10.1 ms rounds up to 11; once 0.1 ms has passed since After, the result is 10, so both are
  // accepted.
  loop.After(10ms + 100us, [] {});
  const int t = loop.TimeoutMs(-1);
  EXPECT_GE(t, 10);
  EXPECT_LE(t, 11);
  EXPECT_EQ(loop.TimeoutMs(3), 3);
  TEventLoop due;
  // A deadline already past must give 0, since poll takes a negative time-out as no limit.
  due.At(TEventLoop::TClock::now() - 1ms, [] {});
  EXPECT_EQ(due.TimeoutMs(-1), 0);
}

TEST(EventLoopTest, AWatchRemovedByAnEarlierHandlerOfTheSameRoundIsNotCalled) {
  TEventLoop loop;
  TPipe a, b;
  TEventLoop::THandle second = 0;
  int calls = 0;
  // Handles grow, and the loop visits watches in handle order: the first removes the second.
  loop.Watch(a.Read, POLLIN, [&](short) {
    ++calls;
    a.Take();
    // Captured by reference, because second gets its handle only after this handler is stored.
    loop.Unwatch(second);
  });
  second = loop.Watch(b.Read, POLLIN, [&](short) { ++calls; });
  a.Put('a');
  b.Put('b');
  loop.RunOnce(1000);
  EXPECT_EQ(calls, 1);
}

TEST(EventLoopTest, AHandlerMayUnwatchItselfAndWaitAgainInsideItsCall) {
  TEventLoop loop;
  TPipe outer, inner;
  std::string seen;
  TEventLoop::THandle self = 0;
  self = loop.Watch(outer.Read, POLLIN, [&](short) {
    seen += outer.Take();
    // This destroys the stored handler during its own call; Dispatch runs a copy, so the captures
    // used below stay valid.
    loop.Unwatch(self);
    // A modal loop inside a handler: it must see the other descriptor, not this one again.
    inner.Put('i');
    loop.RunOnce(1000);
    seen += '.';
  });
  loop.Watch(inner.Read, POLLIN, [&](short) { seen += inner.Take(); });
  outer.Put('o');
  loop.RunOnce(1000);
  EXPECT_EQ(seen, "oi.");
}

TEST(EventLoopTest, HostedUseSeesOnlyItsOwnEntries) {
  TEventLoop loop;
  TPipe host, mine;
  int mineCalls = 0;
  loop.Watch(mine.Read, POLLIN, [&](short) {
    ++mineCalls;
    mine.Take();
  });
  std::vector<pollfd> fds{{host.Read, POLLIN, 0}};
  const std::size_t first = loop.AddPollFds(fds);
  ASSERT_EQ(first, 1u);
  mine.Put('m');
  host.Put('h');
  ASSERT_EQ(poll(fds.data(), fds.size(), loop.TimeoutMs(1000)), 2);
  // Skips the host's entry, since Dispatch matches entries to watches by position, starting from
  // the first one AddPollFds appended.
  EXPECT_TRUE(loop.Dispatch(fds.data() + first, fds.size() - first));
  EXPECT_EQ(mineCalls, 1);
}

TEST(EventLoopTest, HangUpIsReportedEvenToAnAsleepWatch) {
  TEventLoop loop;
  // Plain descriptors, because the write end is closed midway and TPipe's destructor would close
  // it again.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  short got = 0;
  const auto w = loop.Watch(fds[0], POLLIN, [&](short revents) { got = revents; });
  loop.SetEvents(w, 0);
  close(fds[1]);
  EXPECT_TRUE(loop.RunOnce(1000));
  EXPECT_TRUE(got & POLLHUP);
  close(fds[0]);
}

}  // namespace
}  // namespace platform
