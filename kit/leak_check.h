#pragma once
// Whether this build runs under the leak checker (AddressSanitizer, under GCC or clang), and
// what the checker should not report: fontconfig keeps its parsed configuration and the
// patterns cairo resolves faces with until the process ends, without a pointer the checker can
// see; those are not the program's. Each executable that draws text names them, since the
// checker asks the executable, not a loaded bundle.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEVOX_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(MEVOX_LEAK_CHECKED)
#define MEVOX_LEAK_CHECKED 1
#endif
#define MEVOX_LEAK_SUPPRESSIONS "leak:libfontconfig.so\n"
