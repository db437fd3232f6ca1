// Whether the test runs under AddressSanitizer or ThreadSanitizer, for
// tests that shrink their largest sweeps there.
#ifndef ZUL_TESTS_SUPPORT_SANITIZED_H
#define ZUL_TESTS_SUPPORT_SANITIZED_H

#if defined(__has_feature)
#define ZUL_TEST_HAS_FEATURE(x) __has_feature(x)
#else
#define ZUL_TEST_HAS_FEATURE(x) 0
#endif

namespace zultest {

#if defined(__SANITIZE_ADDRESS__) || ZUL_TEST_HAS_FEATURE(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

#if defined(__SANITIZE_THREAD__) || ZUL_TEST_HAS_FEATURE(thread_sanitizer)
constexpr bool kThreadSanitized = true;
#else
constexpr bool kThreadSanitized = false;
#endif

}  // namespace zultest

#endif  // ZUL_TESTS_SUPPORT_SANITIZED_H
