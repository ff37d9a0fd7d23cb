#pragma once

#include <mpv/client.h>
#include <mpv/render.h>

namespace vokarin {

/// The libmpv functions the player calls, from the library loaded when the
/// first player needs it rather than with the program: libmpv brings some
/// two hundred libraries (FFmpeg and what it decodes with), whose loading
/// took a fifth of a second of every start, before a window could show.
struct LibMpv {
    decltype(&::mpv_error_string) error_string;
    decltype(&::mpv_create) create;
    decltype(&::mpv_initialize) initialize;
    decltype(&::mpv_terminate_destroy) terminate_destroy;
    decltype(&::mpv_set_option_string) set_option_string;
    decltype(&::mpv_set_property_string) set_property_string;
    decltype(&::mpv_set_property_async) set_property_async;
    decltype(&::mpv_get_property) get_property;
    decltype(&::mpv_command_async) command_async;
    decltype(&::mpv_observe_property) observe_property;
    decltype(&::mpv_request_log_messages) request_log_messages;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback;
    decltype(&::mpv_wait_event) wait_event;
    decltype(&::mpv_render_context_create) render_context_create;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback;
    decltype(&::mpv_render_context_update) render_context_update;
    decltype(&::mpv_render_context_render) render_context_render;
    decltype(&::mpv_render_context_free) render_context_free;

    /// The client API version of the library loaded, not of the headers built
    /// against: the same build runs on libmpv 0.35 as on 0.40.
    unsigned long clientApiVersion = 0;
    /// Whether `loadfile` takes an index between its flags and its options
    /// (client API 2.3, mpv 0.38): an older one reads the index as options,
    /// a newer one refuses options in the index's place.
    [[nodiscard]] bool loadfileTakesIndex() const { return clientApiVersion >= MPV_MAKE_VERSION(2, 3); }
    /// The option that keeps mpv's console script from loading: renamed in
    /// mpv 0.40 (client API 2.5), whose old name only warns.
    [[nodiscard]] const char *consoleScriptOption() const
    {
        return clientApiVersion >= MPV_MAKE_VERSION(2, 5) ? "load-console" : "load-osd-console";
    }

    /// The library, loaded on the first call (which waits for a load under
    /// way). Without it there is no player: the program ends with the
    /// loader's reason.
    static const LibMpv &get();
    /// Starts loading it on a worker thread, so that the first player opens
    /// without the wait. Call it once the start is over: while a library
    /// loads, every other load in the process waits for it.
    static void loadInBackground();
};

} // namespace vokarin
