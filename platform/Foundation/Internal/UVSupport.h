#pragma once

// What the platform's libuv users share: closing handles (timer durations are in
// NSRunLoop+Host.h, for hosts too). Internal to the platform; neither plug-ins nor hosts
// include it.

#include <uv.h>

namespace UVSupport {

// Closes a handle and deletes `owner`, the object made with `new` that holds it (the handle
// itself when it was made alone), once libuv has let go of it. The handle's data is not
// read again by anyone else after this, so it carries the owner to the close callback.
template <typename Owner, typename Handle>
void closeAndDelete(Handle* handle, Owner* owner) {
    auto* base = reinterpret_cast<uv_handle_t*>(handle);
    base->data = owner;
    uv_close(base, [](uv_handle_t* closed) { delete static_cast<Owner*>(closed->data); });
}

template <typename Handle>
void closeAndDelete(Handle* handle) {
    closeAndDelete(handle, handle);
}

} // namespace UVSupport
