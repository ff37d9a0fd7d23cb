/*
 * Checks which addresses the policy lets the client open outside itself. The policy is built once
 * from two allowed bases, and check() gets one text per row and returns either the normalised URL
 * or nothing. To pass, scheme, host and port must equal those of a base and the resolved path must
 * lie under the base's path. The accepted rows also pin the exact form of the result, since the
 * caller gets that form and not the raw text.
 */
#include "platform/externalurlpolicy.h"

#include <QTest>

using vokarin::ExternalUrlPolicy;

class TestExternalUrlPolicy : public QObject {
    Q_OBJECT
    // The shapes of the two real settings: a site root, and a mirror with a
    // path of its own (given here with its "/" already appended).
    const ExternalUrlPolicy m_policy{{QUrl(QStringLiteral("https://vokarin.net/")),
                                      QUrl(QStringLiteral("https://mirror.example.org:8443/4k/"))}};

private Q_SLOTS:
    void check_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("opened"); // empty: refused

        QTest::newRow("site root") << "https://vokarin.net/"
                                   << "https://vokarin.net/";
        QTest::newRow("site page") << "https://vokarin.net/auth/goapp"
                                   << "https://vokarin.net/auth/goapp";
        // Host names ignore case, and the result carries the lower-case form.
        QTest::newRow("host in capitals") << "https://VOKARIN.net/a"
                                          << "https://vokarin.net/a";
        // For https a missing port and 443 are the same when matching, but the result keeps the
        // port as written.
        QTest::newRow("explicit default port") << "https://vokarin.net:443/a"
                                               << "https://vokarin.net:443/a";
        QTest::newRow("mirror anime") << "https://mirror.example.org:8443/4k/anime/12"
                                      << "https://mirror.example.org:8443/4k/anime/12";
        // Dot segments are resolved before the path is compared: /4k/x/../anime/1 becomes
        // /4k/anime/1, which is still under /4k/.
        QTest::newRow("dot segments inside") << "https://mirror.example.org:8443/4k/x/../anime/1"
                                             << "https://mirror.example.org:8443/4k/anime/1";
        QTest::newRow("query kept") << "https://vokarin.net/a?b=c"
                                    << "https://vokarin.net/a?b=c";

        // Hosts are compared whole. A test for a common beginning would let this row through, and
        // a test for a common ending the next one.
        QTest::newRow("look-alike suffix host") << "https://vokarin.net.evil.com/"
                                                << "";
        QTest::newRow("look-alike prefix host") << "https://evilvokarin.net/"
                                                << "";
        QTest::newRow("subdomain") << "https://a.vokarin.net/"
                                   << "";
        // What stands before the "@" is a user name; the host here is evil.com.
        QTest::newRow("user info trick") << "https://vokarin.net@evil.com/"
                                         << "";
        // User info is refused even when the host itself is allowed.
        QTest::newRow("user info on allowed host") << "https://evil@vokarin.net/"
                                                   << "";
        QTest::newRow("plain http") << "http://vokarin.net/"
                                    << "";
        QTest::newRow("file scheme") << "file:///etc/passwd"
                                     << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("other port") << "https://vokarin.net:8443/"
                                    << "";
        // Without a port this means 443, while the mirror is allowed on 8443 only.
        QTest::newRow("mirror default port") << "https://mirror.example.org/4k/anime/1"
                                             << "";
        QTest::newRow("mirror without slash") << "https://mirror.example.org:8443/4k"
                                              << "";
        // The path begins with "/4k" but not with "/4k/"; the closing slash of the base is what
        // keeps siblings out.
        QTest::newRow("mirror sibling path") << "https://mirror.example.org:8443/4kx/anime"
                                             << "";
        QTest::newRow("climb out") << "https://mirror.example.org:8443/4k/../admin"
                                   << "";
        // %2e is an escaped dot, so this is the same climb to /admin as in the row above.
        QTest::newRow("climb out encoded") << "https://mirror.example.org:8443/4k/%2e%2e/admin"
                                           << "";
        // Browsers treat a backslash in an https address as a slash, which makes this a climb as
        // well.
        QTest::newRow("climb out backslash") << "https://mirror.example.org:8443/4k/..\\admin"
                                             << "";
        // Refused outright and not cut down to /x, although the whole site is allowed.
        QTest::newRow("climb above root") << "https://vokarin.net/../../x"
                                          << "";
        QTest::newRow("relative") << "/auth/goapp"
                                  << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("garbage") << "ht!tp://::"
                                 << "";
    }

    void check()
    {
        QFETCH(QString, url);
        QFETCH(QString, opened);
        const auto result = m_policy.check(url);
        // The conditional keeps the message from reading an empty result.
        if (opened.isEmpty())
            QVERIFY2(!result, qPrintable(result ? result->toString() : QString()));
        else {
            QVERIFY(result);
            QCOMPARE(result->toString(), opened);
        }
    }
};

QTEST_GUILESS_MAIN(TestExternalUrlPolicy)
#include "tst_externalurlpolicy.moc"
