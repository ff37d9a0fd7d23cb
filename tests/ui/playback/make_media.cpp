// Makes the media the playback tests and the benchmark share, once per build
// tree: ctest runs it as the set-up of the "playback_media" fixture, before
// any test that plays. Quick when the media is there already.

#include "testmedia.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QElapsedTimer clock;
    clock.start();
    QString error;
    const QString folder = vokarin::test::sharedTestMedia(&error);
    if (folder.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("test media in %s (%lld ms)\n", qPrintable(folder), static_cast<long long>(clock.elapsed()));
    return 0;
}
