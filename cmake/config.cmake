# Build-time configuration of the client. Everything here is compiled into
# the generated header vokarin/config.h; there is no configuration file and no
# command-line option. A real build passes its own values with -D.

set(VOKARIN_PRODUCT_NAME "vokarin")
set(VOKARIN_APP_ID "net.vokarin.papp")
set(VOKARIN_SCHEME "vezo")

# The loopback stand-in service. Its port is set here and nowhere else: the
# stand-in, the dev preset's URLs and the tests all read it from config.h.
set(VOKARIN_STANDIN_PORT "47613" CACHE STRING "Port of the loopback stand-in service (HTTPS update host: port + 1)")
option(VOKARIN_USE_STANDIN "Point the service settings at the loopback stand-in" OFF)
math(EXPR VOKARIN_STANDIN_TLS_PORT "${VOKARIN_STANDIN_PORT} + 1")

if(VOKARIN_USE_STANDIN)
    set(_h "http://127.0.0.1:${VOKARIN_STANDIN_PORT}")
    set(_api_default "${_h}/api/")
    set(_site_default "${_h}/site/")
    set(_media_default "${_h}/")
    set(_web_default "${_h}/web/")
    set(_mirror_default "${_h}/4k")
    set(_relay_default "${_h}/relay/")
    set(_events_default "ws://127.0.0.1:${VOKARIN_STANDIN_PORT}/api/events/ws/connect")
    set(_manifest_default "https://127.0.0.1:${VOKARIN_STANDIN_TLS_PORT}/pcapp/{{target}}/{{arch}}/manifest.json")
else()
    set(_api_default "https://api.vokarin.net/")
    set(_site_default "https://vokarin.net/api/")
    set(_media_default "https://media.vokarin.net/")
    set(_web_default "https://vokarin.net/")
    set(_mirror_default "https://4k.vokarin.net")
    set(_relay_default "https://relay.vokarin.net/")
    set(_events_default "wss://api.vokarin.net/events/ws/connect")
    set(_manifest_default "https://update.vokarin.net/pcapp/{{target}}/{{arch}}/manifest.json")
endif()

set(VOKARIN_API_BASE_URL "${_api_default}" CACHE STRING "API base URL (ends in /)")
set(VOKARIN_SITE_BASE_URL "${_site_default}" CACHE STRING "Site base URL (ends in /)")
set(VOKARIN_MEDIA_BASE_URL "${_media_default}" CACHE STRING "Media base URL (ends in /)")
set(VOKARIN_WEB_SITE_URL "${_web_default}" CACHE STRING "Web site URL (ends in /)")
set(VOKARIN_4K_MIRROR_URL "${_mirror_default}" CACHE STRING "4K mirror URL (no final /)")
set(VOKARIN_CORS_RELAY_URL "${_relay_default}" CACHE STRING "CORS relay URL (ends in /)")
set(VOKARIN_EVENTS_SOCKET_URL "${_events_default}" CACHE STRING "Events socket URL")
set(VOKARIN_UPDATE_MANIFEST_URL "${_manifest_default}" CACHE STRING "Update manifest URL template ({{target}}, {{arch}})")
# The stand-in's update host signs with a test key and serves TLS with a test
# authority, both made once per machine outside the tree; the dev preset builds
# the client with that key and trusts that authority, and no other preset does.
set(_pubkey_default "")
set(_extra_ca_default "")
if(VOKARIN_USE_STANDIN)
    if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
        set(_keys "$ENV{XDG_CACHE_HOME}/vokarin-standin/keys")
    else()
        set(_keys "$ENV{HOME}/.cache/vokarin-standin/keys")
    endif()
    execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../tools/standin/make-keys.sh --out ${_keys}
                    RESULT_VARIABLE _keys_rc OUTPUT_QUIET)
    if(_keys_rc EQUAL 0 AND EXISTS ${_keys}/minisign.pub.b64)
        file(READ ${_keys}/minisign.pub.b64 _pubkey_default)
        string(STRIP "${_pubkey_default}" _pubkey_default)
        set(_extra_ca_default "${_keys}/ca.pem")
    else()
        message(WARNING "Could not make the stand-in's test keys in ${_keys}: updates will not verify")
    endif()
endif()
set(VOKARIN_UPDATER_PUBKEY "${_pubkey_default}" CACHE STRING "Updater public key (minisign public key, Base64 line)")
set(VOKARIN_DISCORD_CLIENT_ID "1090000000000000451" CACHE STRING "Discord client id")
set(VOKARIN_SECONDARY_SOURCE_NAME "Kodama" CACHE STRING "Secondary source name")
set(VOKARIN_SECONDARY_SOURCE_LABEL "Kodama" CACHE STRING "Secondary source label")

# Extra certificate authority trusted by the updater; only the dev preset sets it.
set(VOKARIN_UPDATER_EXTRA_CA "${_extra_ca_default}" CACHE STRING "PEM file of an extra CA for the update host (dev only)")

configure_file(${CMAKE_CURRENT_LIST_DIR}/config.h.in ${CMAKE_BINARY_DIR}/generated/vokarin/config.h @ONLY)
add_library(vokarin_config INTERFACE)
target_include_directories(vokarin_config INTERFACE ${CMAKE_BINARY_DIR}/generated)
