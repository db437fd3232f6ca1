// Whether the test runs under AddressSanitizer, for tests that shrink their
// largest sweeps there.
#ifndef ZUL_TESTS_SUPPORT_SANITIZED_H
#define ZUL_TESTS_SUPPORT_SANITIZED_H

namespace zultest {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

}  // namespace zultest

#endif  // ZUL_TESTS_SUPPORT_SANITIZED_H
