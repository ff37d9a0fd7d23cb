#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

namespace standin {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One HTTP request as read from the wire, held by value so that it outlives
// its connection (delayed answers, the request log).
struct Request {
    QByteArray method;    // "GET", "POST", …
    QString path;         // percent-encoded as received, e.g. "/api/users/info/a%2Fb"
    QStringList segments; // decoded path segments ("" kept for a trailing "/")
    QString rawQuery;     // percent-encoded query, without "?"
    QUrlQuery query;
    HeaderList headers;
    QByteArray body;
    QByteArray scheme; // "http" or "https"
    QHostAddress peer;
    quint16 peerPort = 0;

    [[nodiscard]] QByteArray header(QByteArrayView name) const;
    // Fully decoded value of a query parameter; empty when absent.
    [[nodiscard]] QString queryValue(const QString &key) const;
    [[nodiscard]] bool hasQuery(const QString &key) const { return query.hasQueryItem(key); }
    [[nodiscard]] bool isWebSocketUpgrade() const;
    // The body as a JSON object; ok = false when it is not one.
    [[nodiscard]] QJsonObject jsonObject(bool *ok) const;
    [[nodiscard]] QByteArray bearerToken() const;
};

// One HTTP answer. A response with a file path is served from that file,
// honouring a Range header.
struct Response {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    HeaderList headers;
    QString filePath;

    static Response json(const QJsonValue &value, int status = 200);
    static Response text(const QByteArray &text, int status = 200,
                         const QByteArray &contentType = "text/plain; charset=utf-8");
    static Response bytes(const QByteArray &data, const QByteArray &contentType, int status = 200);
    static Response file(const QString &path, const QByteArray &contentType);
    // The service's error shape: {"statusCode": N, "message": "..."}.
    static Response error(int status, const QString &message = {});
    static Response html(const QString &html, int status = 200);
};

[[nodiscard]] QByteArray reasonPhrase(int status);

} // namespace standin
