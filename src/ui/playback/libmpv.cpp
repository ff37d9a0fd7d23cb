/*
 * Loads libmpv at run time and gathers the addresses of its functions into one table that the
 * whole process shares. The first call to get() does the loading, and loadInBackground() makes
 * that call on a pool thread so that a later user may find it done. A library that cannot be
 * loaded, or that lacks a needed function, ends the program with a message.
 */
#include "ui/playback/libmpv.h"

#include "platform/platform.h"

#include <QLibrary>
#include <QLoggingCategory>
#include <QThreadPool>

#include <type_traits>

Q_DECLARE_LOGGING_CATEGORY(lcPlayback)

namespace vokarin {

namespace {

LibMpv load()
{
    QLibrary library;
    QStringList reasons;
    // Names are tried in order and the first that loads wins. Each failure's reason is kept, so
    // the fatal message can tell about every name tried.
    for (const QString &name : platform::mpvLibraryNames()) {
        library.setFileName(name);
        if (library.load())
            break;
        reasons << library.errorString();
    }
    if (!library.isLoaded())
        qFatal("libmpv could not be loaded: %s", qPrintable(reasons.join(QStringLiteral("; "))));
    qCDebug(lcPlayback).noquote() << "libmpv loaded from" << library.fileName();

    // The library stays loaded for the rest of the run: the QLibrary going
    // out of scope does not unload it.
    QStringList missing;
    // Casts the untyped address to the type of the member passed in. The compiler cannot check
    // that the name belongs to that member, so each pair below must match. Missing names are
    // collected rather than fatal at once, so one message lists them all.
    auto resolve = [&library, &missing](auto &function, const char *name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
        if (!function)
            missing << QString::fromLatin1(name);
    };
    LibMpv mpv{};
    resolve(mpv.error_string, "mpv_error_string");
    resolve(mpv.create, "mpv_create");
    resolve(mpv.initialize, "mpv_initialize");
    resolve(mpv.terminate_destroy, "mpv_terminate_destroy");
    resolve(mpv.set_option_string, "mpv_set_option_string");
    resolve(mpv.set_property_string, "mpv_set_property_string");
    resolve(mpv.set_property_async, "mpv_set_property_async");
    resolve(mpv.get_property, "mpv_get_property");
    resolve(mpv.command_async, "mpv_command_async");
    resolve(mpv.observe_property, "mpv_observe_property");
    resolve(mpv.request_log_messages, "mpv_request_log_messages");
    resolve(mpv.set_wakeup_callback, "mpv_set_wakeup_callback");
    resolve(mpv.wait_event, "mpv_wait_event");
    resolve(mpv.render_context_create, "mpv_render_context_create");
    resolve(mpv.render_context_set_update_callback, "mpv_render_context_set_update_callback");
    resolve(mpv.render_context_update, "mpv_render_context_update");
    resolve(mpv.render_context_render, "mpv_render_context_render");
    resolve(mpv.render_context_free, "mpv_render_context_free");
    // Needed only once, so it is a local and not part of the table. decltype uses just the
    // header's declaration and creates no link-time need for the library.
    decltype(&::mpv_client_api_version) clientApiVersionOf = nullptr;
    resolve(clientApiVersionOf, "mpv_client_api_version");
    if (!missing.isEmpty())
        qFatal("%s lacks %s", qPrintable(library.fileName()), qPrintable(missing.join(QStringLiteral(", "))));
    // Called only after the check above, as the pointer could be null before it. The major version
    // sits in the upper 16 bits: 0x20003 reads as 2.3.
    mpv.clientApiVersion = clientApiVersionOf();
    qCDebug(lcPlayback).nospace() << "libmpv client API " << (mpv.clientApiVersion >> 16) << '.'
                                  << (mpv.clientApiVersion & 0xffff);
    return mpv;
}

} // namespace

const LibMpv &LibMpv::get()
{
    // Initialised once; a second caller waits for the first to finish.
    static const LibMpv mpv = load();
    return mpv;
}

void LibMpv::loadInBackground()
{
    // The result is dropped because only the initialisation matters.
    QThreadPool::globalInstance()->start([] { (void)get(); });
}

} // namespace vokarin
