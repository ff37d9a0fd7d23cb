#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace vokarin {

/// A release as the update manifest describes it, narrowed to one platform.
struct ReleaseManifest {
    QString version;
    QString notes;
    QString pubDate;
    /// Where this platform's installer or package is downloaded from.
    QUrl url;
    /// The text of the minisign signature file of that download.
    QByteArray signature;

    /// Reads the manifest's JSON for the platform `platformKey` ("{os}-{arch}").
    /// Nothing (and `error` set) when it is malformed or lacks that platform.
    [[nodiscard]] static std::optional<ReleaseManifest> parse(const QByteArray &json,
                                                              const QString &platformKey, QString *error);
};

} // namespace vokarin
