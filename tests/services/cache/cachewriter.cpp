// Helper for the atomic-write test: rewrites one cache file through the real
// write_json, version after version, until it is killed. Prints each version
// number once it is on disk.

#include "cacheversions.h"
#include "services/cache/cachefiles.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const QString dataFolder = QString::fromLocal8Bit(argv[1]);
    for (int k = std::atoi(argv[2]);; ++k) {
        const vokarin::WriteResult result = vokarin::write_json(dataFolder, QStringLiteral("animes.json"),
                                                                vokarin::test::cacheVersion(k).toUtf8());
        if (!result.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(result.error));
            return 1;
        }
        std::printf("%d\n", k);
        std::fflush(stdout);
    }
}
