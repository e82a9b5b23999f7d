#pragma once

// Whether the build runs under ThreadSanitizer.
#if defined(__SANITIZE_THREAD__)
#define QEL_UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QEL_UNDER_THREAD_SANITIZER 1
#endif
#endif
#ifndef QEL_UNDER_THREAD_SANITIZER
#define QEL_UNDER_THREAD_SANITIZER 0
#endif

#if QEL_UNDER_THREAD_SANITIZER
// The detector's own annotations, which its runtime defines.
extern "C" {
void AnnotateIgnoreReadsBegin(const char* file, int line);
void AnnotateIgnoreReadsEnd(const char* file, int line);
void AnnotateIgnoreWritesBegin(const char* file, int line);
void AnnotateIgnoreWritesEnd(const char* file, int line);
void AnnotateIgnoreSyncBegin(const char* file, int line);
void AnnotateIgnoreSyncEnd(const char* file, int line);
}
#endif

// While it exists, the race detector ignores what its thread reads, writes and synchronises on: for
// a checker's own bookkeeping, whose lock would otherwise order every thread that passes it after
// every other, and so hide the races between them. What runs under it must be guarded all the same.
class UnseenByRaceDetector {
 public:
  UnseenByRaceDetector() { ignore(true); }
  ~UnseenByRaceDetector() { ignore(false); }
  UnseenByRaceDetector(const UnseenByRaceDetector&) = delete;
  UnseenByRaceDetector& operator=(const UnseenByRaceDetector&) = delete;

 private:
  static void ignore(bool begin) {
#if QEL_UNDER_THREAD_SANITIZER
    if (begin) {
      AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
      AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
      AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
    } else {
      AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
      AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
      AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
    }
#else
    static_cast<void>(begin);
#endif
  }
};
