/*
 * Reads values out of a parsed Request and builds Response objects. The upgrade test and the token
 * lookup both go through header(), so they share its case-insensitive names. On the response side,
 * bytes() and html() end in text(), and error() ends in json(), which sets the content type for
 * JSON answers.
 */
#include "message.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>

namespace standin {

// Returns the first match in the stored order. A missing header and an empty one both give an
// empty result.
QByteArray Request::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString Request::queryValue(const QString &key) const
{
    // Percent-encoding is decoded ("%2F" gives "/"), but a "+" stays a plus sign. The first value
    // wins when a key is repeated.
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

bool Request::isWebSocketUpgrade() const
{
    // Both headers, as the WebSocket handshake requires: "Upgrade" alone is a
    // plain request (and gets the route's own answer).
    if (header("upgrade").compare("websocket", Qt::CaseInsensitive) != 0)
        return false;
    // Connection is a comma-separated list, so "keep-alive, Upgrade" must count too: it is split,
    // and each option is trimmed before the comparison.
    const QList<QByteArray> options = header("connection").split(',');
    return std::any_of(options.begin(), options.end(), [](const QByteArray &option) {
        return option.trimmed().compare("upgrade", Qt::CaseInsensitive) == 0;
    });
}

// Anything but a JSON object gives an empty object, so a caller who must tell that from a real
// "{}" has to pass ok, which may be null.
QJsonObject Request::jsonObject(bool *ok) const
{
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(body, &error);
    if (ok)
        *ok = error.error == QJsonParseError::NoError && doc.isObject();
    return doc.object();
}

QByteArray Request::bearerToken() const
{
    const QByteArray value = header("authorization").trimmed();
    // "bearer " is 7 characters, and at least one more must follow. As the value is trimmed first,
    // a scheme without a token shrinks to 6 characters and yields an empty result.
    if (value.size() > 7 && value.left(7).compare("bearer ", Qt::CaseInsensitive) == 0)
        return value.mid(7).trimmed();
    return {};
}

Response Response::json(const QJsonValue &value, int status)
{
    Response r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    if (value.isArray())
        r.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else if (value.isObject())
        r.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else // a scalar: serialise it inside an array and strip the brackets
        r.body = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return r;
}

Response Response::text(const QByteArray &text, int status, const QByteArray &contentType)
{
    Response r;
    r.status = status;
    r.contentType = contentType;
    r.body = text;
    return r;
}

// Takes the content type before the status, the reverse of text().
Response Response::bytes(const QByteArray &data, const QByteArray &contentType, int status)
{
    return text(data, status, contentType);
}

// Only the path is stored; the file is not opened here and body stays unset.
Response Response::file(const QString &path, const QByteArray &contentType)
{
    Response r;
    r.contentType = contentType;
    r.filePath = path;
    return r;
}

// The status goes into both the response and its JSON body. With an empty message, 404 yields "Not
// Found" as the text.
Response Response::error(int status, const QString &message)
{
    return json(
        QJsonObject{{"statusCode", status},
                    {"message", message.isEmpty() ? QString::fromLatin1(reasonPhrase(status)) : message}},
        status);
}

Response Response::html(const QString &html, int status)
{
    return text(html.toUtf8(), status, "text/html; charset=utf-8");
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 422:
        return "Unprocessable Entity";
    case 426:
        return "Upgrade Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    default:
        // Faults may use any status from 100 to 599, so unlisted codes need a phrase as well: 418
        // gives "Status".
        return "Status";
    }
}

} // namespace standin
