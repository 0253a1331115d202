// ThreadSanitizer (GCC 12, clang 14) does not know pthread_mutex_clocklock,
// which the standard library's timed mutexes use for their steady-clock
// waits, so it would see every archive lock taken with a wait as never taken.
// In sanitized test programs the call goes through pthread_mutex_timedlock,
// which it knows, with the deadline moved to the real-time clock.
#if defined(__SANITIZE_THREAD__)
#include <pthread.h>
#include <time.h>

#include <cstdint>

extern "C" int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock, const struct timespec* deadline) {
  timespec now{}, real{};
  clock_gettime(clock, &now);
  clock_gettime(CLOCK_REALTIME, &real);
  constexpr int64_t kNano = 1000000000;
  const int64_t left = (deadline->tv_sec - now.tv_sec) * kNano + (deadline->tv_nsec - now.tv_nsec);
  const int64_t at = real.tv_sec * kNano + real.tv_nsec + (left > 0 ? left : 0);
  const timespec realDeadline{static_cast<time_t>(at / kNano), static_cast<long>(at % kNano)};
  return pthread_mutex_timedlock(mutex, &realDeadline);
}
#endif
