#pragma once

#include "http/message.h"
#include "state/auth.h"

#include <optional>

namespace standin {

class EventsHub;
class MediaStore;
class Pictures;
class Router;
class Server;
class UpdateKeys;
class World;

// What the route groups work with.
struct Services {
    World &world;
    Pictures &pictures;
    MediaStore &media;
    UpdateKeys &keys;
    EventsHub &events;
    Server &server;
};

// One function per endpoint group; each adds its routes to the router.
void addSessionRoutes(Router &router, Services &s);
void addCatalogueRoutes(Router &router, Services &s);
void addSocialRoutes(Router &router, Services &s);
void addPlaybackRoutes(Router &router, Services &s);
void addMediaRoutes(Router &router, Services &s); // pictures, avatars, banners, relay, video, web pages
void addUpdateRoutes(Router &tlsRouter, Services &s);
void addControlRoutes(Router &control, Services &s); // /__control/ for tests

// Shared by the groups.
namespace util {
// The signed-in user of the request, or the 401 answer to give.
std::optional<Response> requireUser(const World &world, const Request &request, QString *username);
// A whole non-negative number from the query; fallback when absent; ok = false when malformed.
int queryInt(const Request &request, const QString &key, int fallback, bool *ok = nullptr);
// The JSON object body, or the 400 answer to give.
std::optional<Response> jsonBody(const Request &request, QJsonObject *body);
} // namespace util

} // namespace standin
