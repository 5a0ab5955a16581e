#pragma once
// UNDER_ASAN is defined under AddressSanitizer, whose shadow memory and quarantine keep freed
// memory: resident and peak sizes mean nothing there.
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ASAN
#elif defined(__has_feature) && !defined(Q_MOC_RUN)
#if __has_feature(address_sanitizer)
#define UNDER_ASAN
#endif
#endif
