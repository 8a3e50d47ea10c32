#pragma once

#if defined(__SANITIZE_THREAD__)
#define UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define UNDER_TSAN 1
#endif
#endif

// TSan's runtime aborts in the child QProcess starts (a fault of the runtime, not a race).
#ifdef UNDER_TSAN
#define SKIP_UNDER_TSAN() QSKIP("QProcess cannot start a child under ThreadSanitizer")
#else
#define SKIP_UNDER_TSAN() (void)0
#endif
