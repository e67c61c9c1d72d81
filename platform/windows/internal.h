// What the Win32 side shares among itself; not part of platform.h.
#pragma once

#include <cstdint>

#include "platform.h"

namespace plat_windows {

// The named mutex behind PlatLockRegistry, one per user session; the test
// helper that holds the lock (tests/windows/lock_holder.cpp) takes it by
// this name.
inline constexpr wchar_t kRegistryMutexName[] = L"Local\\Quillmarsh.Registry";

// MoveFileExA with MOVEFILE_REPLACE_EXISTING: 0 on success.
int ReplaceExisting(const char *from, const char *to);

// The registry set behind PlatCalls().reg_set.
PlatRegResult RegistrySet(PlatRegRoot root, const char *key, const char *name,
                          uint32_t type, const void *data, uint32_t size);

}  // namespace plat_windows
