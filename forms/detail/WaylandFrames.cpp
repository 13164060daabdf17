/*
 * Opens a short-lived connection, lets the registry callbacks record in one bool whether a
 * decoration protocol is announced, and disconnects before turning that into an answer.
 */
#include "forms/detail/WaylandFrames.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstring>

namespace forms::detail {

namespace {

void Global(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t)
{
    // Only sets the flag, so globals announced later cannot undo an earlier match.
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0 ||
        std::strcmp(interface, "org_kde_kwin_server_decoration_manager") == 0)
        *static_cast<bool*>(data) = true;
}

void GlobalRemove(void*, wl_registry*, std::uint32_t)
{
}

const wl_registry_listener registryListener = {Global, GlobalRemove};

} // namespace

WaylandFrames AskWaylandFrames()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return WaylandFrames::NoCompositor;
    bool decorations = false;
    wl_registry* registry = wl_display_get_registry(display);
    // The listener must be attached before the roundtrip, which runs Global for the announced
    // globals; a negative result means the connection failed.
    const bool answered = registry && wl_registry_add_listener(registry, &registryListener, &decorations) == 0 &&
        wl_display_roundtrip(display) >= 0;
    if (registry)
        wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered)
        return WaylandFrames::NoCompositor;
    return decorations ? WaylandFrames::ByCompositor : WaylandFrames::ByClient;
}

} // namespace forms::detail
