#pragma once

#include "message.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <deque>
#include <optional>
#include <vector>

namespace standin {

// A fault injected by the control API for the requests that match it.
struct Fault {
    int id = 0;
    QByteArray method;  // empty: any method
    QString path;       // exact path as received (percent-encoded), or
    QString pathPrefix; // a prefix of it, or
    QRegularExpression pathRegex;
    int status = 0;         // answer this status instead of the real answer (0: the real one)
    int delayMs = 0;        // wait this long first
    bool drop = false;      // close the connection without an answer
    bool malformed = false; // answer a body that is not valid JSON
    std::optional<QByteArray> body;
    QByteArray contentType;
    int remaining = -1; // how many more requests it applies to; -1: all
    int hits = 0;

    [[nodiscard]] bool matches(const Request &request) const;
    [[nodiscard]] QJsonObject toJson() const;
    // Builds a fault from the control API's JSON; error text when invalid.
    static std::optional<Fault> fromJson(const QJsonObject &json, QString *error);
};

class Faults {
public:
    int add(Fault fault);
    bool remove(int id);
    void clear() { m_faults.clear(); }
    // The first fault that applies to the request, counting it as used.
    std::optional<Fault> take(const Request &request);
    [[nodiscard]] QJsonArray toJson() const;

private:
    std::vector<Fault> m_faults;
    int m_nextId = 1;
};

// The requests received (all but the control API's), newest last.
class RequestLog {
public:
    explicit RequestLog(size_t capacity = 20000)
        : m_capacity(capacity)
    {
    }
    qint64 append(const Request &request);
    void setOutcome(qint64 seq, int status, int faultId, const QString &note = {});
    void clear() { m_entries.clear(); }
    // Entries with seq > since whose path contains pathFilter (when given).
    [[nodiscard]] QJsonArray toJson(qint64 since, const QString &pathFilter) const;
    [[nodiscard]] qint64 lastSeq() const { return m_nextSeq - 1; }

private:
    struct Entry {
        qint64 seq;
        QJsonObject json;
    };
    std::deque<Entry> m_entries;
    size_t m_capacity;
    qint64 m_nextSeq = 1;
};

} // namespace standin
