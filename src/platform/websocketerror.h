#pragma once

#include <QWebSocket>

namespace vokarin::platform {

/// The signal a QWebSocket raises on an error. Qt 6.5 named it
/// errorOccurred and deprecated the old name; Qt 6.4 has only the old one.
/// Everything that listens for it takes it from here.
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
inline constexpr auto webSocketError = &QWebSocket::errorOccurred;
#else
inline constexpr auto webSocketError = qOverload<QAbstractSocket::SocketError>(&QWebSocket::error);
#endif

} // namespace vokarin::platform
