#pragma once

#include "message.h"

#include <QHash>

#include <functional>
#include <vector>

namespace standin {

// What a route handler gets: the request, the path parameters and a way to
// answer later (defer) instead of returning the answer.
class Context {
public:
    using Sink = std::function<void(Response)>;

    Context(const Request &request, QHash<QString, QString> params, Sink sink)
        : request(request)
        , m_params(std::move(params))
        , m_sink(std::move(sink))
    {
    }

    const Request &request;

    [[nodiscard]] QString param(const QString &name) const { return m_params.value(name); }
    // A path parameter as a whole decimal number; ok = false otherwise.
    [[nodiscard]] int intParam(const QString &name, bool *ok) const;

    // Answer later: the handler's return value is ignored and the answer is
    // whatever is given to the returned sink (once).
    [[nodiscard]] Sink defer()
    {
        m_deferred = true;
        return m_sink;
    }
    [[nodiscard]] bool deferred() const { return m_deferred; }

private:
    QHash<QString, QString> m_params;
    Sink m_sink;
    bool m_deferred = false;
};

using Handler = std::function<Response(Context &)>;

// Routes by method and path pattern. A pattern is a path whose segments are
// literals, "{name}" (one segment, may be empty) or a final "{*name}" (the
// rest of the path, decoded segments joined with "/"). An unknown path
// answers 404, a known path with another method 405.
class Router {
public:
    void add(const QByteArray &method, const QString &pattern, Handler handler);
    void get(const QString &pattern, Handler handler) { add("GET", pattern, std::move(handler)); }
    void post(const QString &pattern, Handler handler) { add("POST", pattern, std::move(handler)); }
    void put(const QString &pattern, Handler handler) { add("PUT", pattern, std::move(handler)); }
    void del(const QString &pattern, Handler handler) { add("DELETE", pattern, std::move(handler)); }

    // Runs the matching handler, or answers 404/405.
    Response dispatch(const Request &request, Context::Sink sink, bool *deferred) const;
    // Whether some route (of any method) matches the path.
    [[nodiscard]] bool knows(const Request &request) const;

private:
    struct Route {
        QByteArray method;
        QStringList segments;
        Handler handler;
    };
    static bool match(const Route &route, const QStringList &segments, QHash<QString, QString> *params);

    std::vector<Route> m_routes;
};

} // namespace standin
