#pragma once

#include <QList>
#include <QUrl>

#include <optional>

namespace vokarin {

/// Which addresses the interface may hand to the system's default handler:
/// those under one of the allowed prefixes. URLs are compared parsed (scheme,
/// host, port, then path segments after "." and ".." are resolved), never as raw
/// text, so look-alike hosts and paths that climb out are refused.
class ExternalUrlPolicy {
public:
    explicit ExternalUrlPolicy(QList<QUrl> prefixes);

    /// The address to open when `candidate` is allowed (normalised), else none.
    [[nodiscard]] std::optional<QUrl> check(const QString &candidate) const;

private:
    QList<QUrl> m_prefixes;
};

} // namespace vokarin
