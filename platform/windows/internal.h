// What the Win32 side shares among itself; not part of platform.h.
#pragma once

#include <cstdint>

#include "platform.h"

namespace plat_windows {

// MoveFileExA with MOVEFILE_REPLACE_EXISTING: 0 on success.
int ReplaceExisting(const char *from, const char *to);

// The registry set behind PlatCalls().reg_set.
PlatRegResult RegistrySet(PlatRegRoot root, const char *key, const char *name,
                          uint32_t type, const void *data, uint32_t size);

}  // namespace plat_windows
