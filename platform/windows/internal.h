// What the Win32 side shares among itself; not part of platform.h.
#pragma once

#include <cstdint>
#include <string>

#include "platform.h"

namespace plat_windows {

// The named mutex behind PlatLockRegistry, one per user session; the test
// helper that holds the lock (tests/windows/lock_holder.cpp) takes it by
// this name.
inline constexpr wchar_t kRegistryMutexName[] = L"Local\\Quillmarsh.Registry";

// The conversions of widetext.cpp, which every wide-character call of this
// side goes through. Widen: size bytes of text in the code page to UTF-16;
// false when they are no valid text of it. Narrow: count UTF-16 units back;
// false unless every character has its own form there (no default
// character, no best fit, the bytes give back the same text).
bool Widen(const char *text, size_t size, std::wstring *wide);
bool Narrow(const wchar_t *text, size_t count, std::string *narrow);
// A path for the wide-character file calls: in UTF-16, and where its full
// path is too long for the plain form (MAX_PATH less 12, CreateDirectory's
// limit), that full path in the "\?" form, so that deep folders work
// whether or not the system's LongPathsEnabled is set. Empty (a call then
// fails) for a text that is no valid text of the code page.
std::wstring WidePath(const char *path);
// A path that a wide-character call gave, without a "\?" prefix, in the
// code page; empty when a character has no form there.
std::string PlainPath(const std::wstring &path);

// MoveFileExW with MOVEFILE_REPLACE_EXISTING: 0 on success.
int ReplaceExisting(const char *from, const char *to);

// The registry set behind PlatCalls().reg_set.
PlatRegResult RegistrySet(PlatRegRoot root, const char *key, const char *name,
                          uint32_t type, const void *data, uint32_t size);

}  // namespace plat_windows
