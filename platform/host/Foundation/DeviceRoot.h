#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// The folder that stands for the phone's file system. The plug-ins use the phone's
// absolute paths; the platform resolves each of them inside this folder.
namespace DeviceRoot {

// Chooses the device root; hosts call this once at start.
void set(std::string folder);
// The chosen root; until one is set, $MARROWFIN_DEVICE_ROOT, else
// ${XDG_DATA_HOME:-$HOME/.local/share}/marrowfin/device.
const std::string& get();
// The default a host uses without --device-root.
std::string defaultFolder();
// The real path of a phone path: an absolute path is placed inside the root, its "." and
// ".." resolved there first (a ".." at the top stays at the top, as in a chroot), so it
// never names anything outside; a relative one is left as it is. Symbolic links inside
// the root are followed as the system follows them.
// For messages and for what only takes a path: it does not resolve symbolic links, so it
// is no way to reach a file. Reach one with open() and openFolder().
std::string resolve(std::string_view phonePath);

// Opens a phone path with open(2)'s `flags` (and `mode` for a file it creates), every
// component of it resolved inside the root as in a chroot: ".." at the top stays at the
// top, and a symbolic link is followed with its target taken inside the root (an absolute
// target from the root), so neither a link nor ".." leads out. The kernel does this itself
// (openat2 with RESOLVE_IN_ROOT); where it cannot (ENOSYS), the path is walked a component
// at a time. A descriptor, or -1 with errno (ELOOP for a loop of links). A relative path is
// opened as it is.
int open(std::string_view phonePath, int flags, mode_t mode = 0);

// Opens, for reading, the folder that holds a phone path's last component, resolved as
// open() resolves it, and gives that component in `name`; the caller works on the entry
// with the *at() calls (the atomic rename does). -1 with errno; EISDIR when the path names
// a folder (it has no last component of its own).
int openFolder(std::string_view phonePath, std::string& name);

} // namespace DeviceRoot
