/*
 * Holds the injected faults and the log of received requests. Fault::fromJson() validates a
 * description, Faults::add() gives it an id, and Faults::take() picks the first usable match for a
 * request and counts it. RequestLog::append() stores a request and returns a sequence number, with
 * which setOutcome() later adds the result to the same entry.
 */
#include "faults.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUrl>

namespace standin {

// The method is an extra condition, but of the three path selectors only the first one set
// decides, in the order path, pathPrefix, pathRegex.
bool Fault::matches(const Request &request) const
{
    if (!method.isEmpty() && method.compare(request.method, Qt::CaseInsensitive) != 0)
        return false;
    // Either spelling will do: "/a b" matches a request for "/a%20b". The prefix and the pattern
    // see only the encoded form.
    if (!path.isEmpty())
        return request.path == path || QUrl::fromPercentEncoding(request.path.toUtf8()) == path;
    if (!pathPrefix.isEmpty())
        return request.path.startsWith(pathPrefix);
    // A default-constructed expression is valid with an empty pattern, hence the second test. The
    // match is unanchored: it may lie anywhere in the path unless the pattern uses ^ and $.
    if (pathRegex.isValid() && !pathRegex.pattern().isEmpty())
        return pathRegex.match(request.path).hasMatch();
    return true; // no path given: every request
}

QJsonObject Fault::toJson() const
{
    QJsonObject json{{"id", id},     {"status", status},       {"delayMs", delayMs},
                     {"drop", drop}, {"malformed", malformed}, {"remaining", remaining},
                     {"hits", hits}};
    if (!method.isEmpty())
        json["method"] = QString::fromLatin1(method);
    if (!path.isEmpty())
        json["path"] = path;
    if (!pathPrefix.isEmpty())
        json["pathPrefix"] = pathPrefix;
    if (!pathRegex.pattern().isEmpty())
        json["pathRegex"] = pathRegex.pattern();
    // Tests whether a body was set, so an empty one is still listed.
    if (body)
        json["body"] = QString::fromUtf8(*body);
    return json;
}

// On failure the reason is written through error, which must not be null; on success error is left
// alone.
std::optional<Fault> Fault::fromJson(const QJsonObject &json, QString *error)
{
    Fault fault;
    fault.method = json.value("method").toString().toUpper().toLatin1();
    fault.path = json.value("path").toString();
    fault.pathPrefix = json.value("pathPrefix").toString();
    if (json.contains("pathRegex")) {
        fault.pathRegex = QRegularExpression(json.value("pathRegex").toString());
        // An invalid pattern has to be refused here: matches() would skip it and, with no other
        // selector, apply the fault to every request.
        if (!fault.pathRegex.isValid()) {
            *error = QStringLiteral("pathRegex: ") + fault.pathRegex.errorString();
            return std::nullopt;
        }
    }
    fault.status = json.value("status").toInt(0);
    fault.delayMs = json.value("delayMs").toInt(0);
    fault.drop = json.value("drop").toBool(false);
    fault.malformed = json.value("malformed").toBool(false);
    if (json.contains("body")) {
        const QJsonValue body = json.value("body");
        // A string is sent as its own text; an object or array is serialised compactly.
        fault.body = body.isString()
                         ? body.toString().toUtf8()
                         : QJsonDocument::fromVariant(body.toVariant()).toJson(QJsonDocument::Compact);
    }
    fault.contentType = json.value("contentType").toString().toLatin1();
    // Without "times" the fault never runs out. With 0 it is stored, but take() passes over it.
    fault.remaining = json.value("times").toInt(-1);
    if (fault.status != 0 && (fault.status < 100 || fault.status > 599)) {
        *error = QStringLiteral("status must be 100..599");
        return std::nullopt;
    }
    if (fault.delayMs < 0 || fault.delayMs > 600000) {
        *error = QStringLiteral("delayMs must be 0..600000");
        return std::nullopt;
    }
    // A fault must change something. A contentType alone does not count, while an empty string as
    // body does.
    if (fault.status == 0 && fault.delayMs == 0 && !fault.drop && !fault.malformed && !fault.body) {
        *error = QStringLiteral("a fault needs status, delayMs, drop, malformed or body");
        return std::nullopt;
    }
    return fault;
}

int Faults::add(Fault fault)
{
    fault.id = m_nextId++;
    m_faults.push_back(std::move(fault));
    // Read from the stored element, since the parameter has been moved from.
    return m_faults.back().id;
}

bool Faults::remove(int id)
{
    const auto before = m_faults.size();
    std::erase_if(m_faults, [id](const Fault &f) { return f.id == id; });
    return m_faults.size() != before;
}

// Faults are tried in the order they were added. A used-up one stays listed with its hits but no
// longer shadows later ones: with "times" 2, remaining goes 2, 1, 0 and the third request moves on
// to the next match.
std::optional<Fault> Faults::take(const Request &request)
{
    for (auto &fault : m_faults) {
        if (fault.remaining == 0 || !fault.matches(request))
            continue;
        ++fault.hits;
        // A negative count means unlimited and is left as it is.
        if (fault.remaining > 0)
            --fault.remaining;
        return fault;
    }
    return std::nullopt;
}

QJsonArray Faults::toJson() const
{
    QJsonArray list;
    for (const auto &fault : m_faults)
        list.append(fault.toJson());
    return list;
}

qint64 RequestLog::append(const Request &request)
{
    // Names in lower case: they are case-insensitive, and clients spell them
    // differently (Qt's own network access sends lower case from 6.7 on).
    QJsonObject headers;
    for (const auto &[name, value] : request.headers) {
        const QString key = QString::fromLatin1(name).toLower();
        const QString text = QString::fromUtf8(value);
        // Repeated headers are joined in order of arrival: "a" and "b" become "a, b".
        headers[key] = headers.contains(key) ? headers[key].toString() + QStringLiteral(", ") + text : text;
    }
    QJsonObject query;
    // When a key is repeated, its last value is the one kept.
    for (const auto &[key, value] : request.query.queryItems(QUrl::FullyDecoded))
        query[key] = value;

    const qint64 seq = m_nextSeq++;
    QJsonObject json{{"seq", seq},
                     {"time", QDateTime::currentMSecsSinceEpoch()},
                     {"scheme", QString::fromLatin1(request.scheme)},
                     {"method", QString::fromLatin1(request.method)},
                     {"path", request.path},
                     {"decodedPath", QUrl::fromPercentEncoding(request.path.toUtf8())},
                     {"rawQuery", request.rawQuery},
                     {"query", query},
                     {"headers", headers},
                     {"authorization", QString::fromUtf8(request.header("authorization"))},
                     {"bodySize", request.body.size()}};
    constexpr qsizetype maxBody = 1 << 20;
    const QByteArray body = request.body.left(maxBody);
    const QString text = QString::fromUtf8(body);
    // Bytes that are not valid UTF-8 do not survive the round trip, so they are kept as Base64.
    // This includes text whose last character was split by the cut at 1,048,576 bytes.
    if (text.toUtf8() == body)
        json["body"] = text;
    else
        json["bodyBase64"] = QString::fromLatin1(body.toBase64());
    if (request.body.size() > maxBody)
        json["bodyTruncated"] = true;

    m_entries.push_back(Entry{seq, json});
    // Dropping old entries does not renumber the rest, so sequence numbers stay usable as
    // positions in the log.
    while (m_entries.size() > m_capacity)
        m_entries.pop_front();
    return seq;
}

// Searches from the newest entry back. If the entry has been pushed out or cleared meanwhile,
// nothing happens.
void RequestLog::setOutcome(qint64 seq, int status, int faultId, const QString &note)
{
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->seq != seq)
            continue;
        it->json["status"] = status;
        // Fault ids start at 1, so 0 stands for no fault.
        if (faultId)
            it->json["fault"] = faultId;
        if (!note.isEmpty())
            it->json["note"] = note;
        return;
    }
}

QJsonArray RequestLog::toJson(qint64 since, const QString &pathFilter) const
{
    QJsonArray list;
    for (const auto &entry : m_entries) {
        // The bound is exclusive: passing the last number seen yields only newer entries, and 0
        // yields all that are held.
        if (entry.seq <= since)
            continue;
        if (!pathFilter.isEmpty() && !entry.json.value("path").toString().contains(pathFilter) &&
            !entry.json.value("decodedPath").toString().contains(pathFilter))
            continue;
        list.append(entry.json);
    }
    return list;
}

} // namespace standin
