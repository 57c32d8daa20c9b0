// std_mutex_win32.h: std::mutex and std::condition_variable over Win32's slim reader/writer
// locks, for a cross compiler whose win32 thread model leaves the two out. GoogleTest's
// headers name them; nothing here runs on more than one thread, but the types must exist.
#pragma once
#if defined(_WIN32) && defined(__cplusplus)
#include <mutex> // lock_guard and unique_lock come without the thread model
#if !defined(_GLIBCXX_HAS_GTHREADS)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace std
{
class mutex
{
  public:
    mutex() { InitializeSRWLock(&lock_); }
    mutex(const mutex&) = delete;
    mutex& operator=(const mutex&) = delete;
    void lock() { AcquireSRWLockExclusive(&lock_); }
    bool try_lock() { return TryAcquireSRWLockExclusive(&lock_) != 0; }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }
    PSRWLOCK native_handle() { return &lock_; }

  private:
    SRWLOCK lock_;
};

class condition_variable
{
  public:
    condition_variable() { InitializeConditionVariable(&cv_); }
    condition_variable(const condition_variable&) = delete;
    condition_variable& operator=(const condition_variable&) = delete;
    void notify_one() { WakeConditionVariable(&cv_); }
    void notify_all() { WakeAllConditionVariable(&cv_); }
    void wait(unique_lock<mutex>& lock)
    {
        SleepConditionVariableSRW(&cv_, lock.mutex()->native_handle(), INFINITE, 0);
    }
    template <class Predicate> void wait(unique_lock<mutex>& lock, Predicate done)
    {
        while (!done())
            wait(lock);
    }

  private:
    CONDITION_VARIABLE cv_;
};
} // namespace std
#endif
#endif
