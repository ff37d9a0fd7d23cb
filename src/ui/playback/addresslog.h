#pragma once

#include <QString>
#include <QUrl>

namespace vokarin {

/// An address as the console shows it: scheme, host, port and path. The
/// query and the fragment stay out: a provider's query may carry a token
/// that opens its media to anyone who reads the log.
[[nodiscard]] QString loggableAddress(const QUrl &url);

/// `text` (a line of mpv's, an option list) with every web address in it cut
/// to what `loggableAddress` keeps.
[[nodiscard]] QString withoutQueries(const QString &text);

} // namespace vokarin
