#pragma once

// The real client signed in as the stand-in's demo user, its window open:
// where every screen test of a signed-in user starts.

#include "apptestharness.h"
#include "services/api/apiclient.h"
#include "standinprocess.h"

#include <QTest>

namespace vokarin::test {

/// Signs `app` in with a fresh session of the stand-in's demo user, opens its
/// window and waits for the user's record. An error text; empty on success.
[[nodiscard]] inline QString openSignedIn(AppHarness &app, standintest::Standin &standin)
{
    const auto [access, refresh] = standin.loginDemo();
    if (access.isEmpty())
        return QStringLiteral("the stand-in did not sign the demo user in");
    SessionCookies::writePair(app.services().cookies, QString::fromLatin1(access),
                              QString::fromLatin1(refresh));
    QCoro::waitFor(app.services().cookies.flushed());
    if (const QString error = app.open(); !error.isEmpty())
        return error;
    if (!QTest::qWaitFor([&app] { return app.services().store.userInfo().isObject(); }, 10000))
        return QStringLiteral("the signed-in user's record never came");
    return {};
}

} // namespace vokarin::test
