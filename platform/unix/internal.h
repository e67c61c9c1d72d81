// What the Linux stand-ins share among themselves; not part of platform.h.
#pragma once

#include <cstdint>
#include <string>

#include "platform.h"

namespace plat_unix {

// The variable's value, or NULL when it is unset or empty (Windows has no
// empty environment variables).
const char *NonEmptyEnv(const char *name);

// The user's configuration folder: XDG_CONFIG_HOME, else $HOME/.config;
// empty when neither is set.
std::string ConfigFolder();

bool IsFolder(const char *path);

// The registry set behind PlatCalls().reg_set.
PlatRegResult StoreSet(PlatRegRoot root, const char *key, const char *name,
                       uint32_t type, const void *data, uint32_t size);

// How a wait for an flock on fd ended.
enum class FlockWait { kLocked, kTimedOut, kUnsupported };

// Takes an exclusive flock on fd, tried again every 50 ms until
// kRegistryLockWaitSeconds are over; attempt counts the tries, so that a
// caller that reopens its file goes on with the same wait.
FlockWait WaitForFlock(int fd, int &attempt);

// fchmod and fchown of the file, behind PlatCalls().set_mode and set_owner.
int SetMode(PlatFile *file, uint32_t mode);
int SetOwner(PlatFile *file, uint32_t owner, uint32_t group);

}  // namespace plat_unix
