/*
 * Tests a request's path segments against the routes in the order they were added and runs the
 * first handler whose path and method both fit. The handler gets a Context, and dispatch() reads
 * from it afterwards whether the answer was deferred; if so, the caller has to ignore the returned
 * Response. Methods of routes that fit by path alone are collected on the way for the Allow header
 * of a 405.
 */
#include "router.h"

#include <QSet>

namespace standin {

int Context::intParam(const QString &name, bool *ok) const
{
    const QString value = param(name);
    bool good = false;
    const int number = value.toInt(&good, 10);
    // "-5" passes and gives -5, while "+5" and " 5" are turned down even where toInt() takes them.
    good = good && !value.startsWith(QLatin1Char('+')) && !value.contains(QLatin1Char(' '));
    if (ok)
        *ok = good;
    return good ? number : 0;
}

void Router::add(const QByteArray &method, const QString &pattern, Handler handler)
{
    QStringList segments = pattern.split(QLatin1Char('/'));
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst();
    m_routes.push_back(Route{method, segments, std::move(handler)});
}

bool Router::match(const Route &route, const QStringList &segments, QHash<QString, QString> *params)
{
    const auto &pattern = route.segments;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QString &p = pattern.at(i);
        if (p.startsWith(QLatin1String("{*"))) {
            // "{*path}" is stored as "path". It also fits when nothing is left: "/files/{*path}"
            // matches "/files" with an empty value.
            if (params)
                params->insert(p.mid(2).chopped(1), segments.mid(i).join(QLatin1Char('/')));
            return true;
        }
        if (i >= segments.size())
            return false;
        if (p.startsWith(QLatin1Char('{'))) {
            if (params)
                params->insert(p.mid(1).chopped(1), segments.at(i));
        } else if (p != segments.at(i)) {
            return false;
        }
    }
    return pattern.size() == segments.size();
}

bool Router::knows(const Request &request) const
{
    for (const auto &route : m_routes) {
        if (match(route, request.segments, nullptr))
            return true;
    }
    return false;
}

Response Router::dispatch(const Request &request, Context::Sink sink, bool *deferred) const
{
    *deferred = false;
    QList<QByteArray> allowed;
    // HEAD runs the GET route; writeResponse() later leaves out the body.
    const QByteArray method = request.method == "HEAD" ? QByteArray("GET") : request.method;
    for (const auto &route : m_routes) {
        QHash<QString, QString> params;
        if (!match(route, request.segments, &params))
            continue;
        if (route.method != method) {
            if (!allowed.contains(route.method))
                allowed.append(route.method);
            continue;
        }
        // The sink can be moved inside the loop because this turn returns. The Context ends with
        // this call, so a handler that defers must keep the sink and not the Context.
        Context context(request, std::move(params), std::move(sink));
        Response response = route.handler(context);
        *deferred = context.deferred();
        return response;
    }
    if (!allowed.isEmpty()) {
        Response response = Response::error(
            405, QStringLiteral("Cannot %1 %2").arg(QString::fromLatin1(request.method), request.path));
        response.headers.emplaceBack("Allow", allowed.join(", "));
        return response;
    }
    return Response::error(
        404, QStringLiteral("Cannot %1 %2").arg(QString::fromLatin1(request.method), request.path));
}

} // namespace standin
