// Cost of one anime-list merge against the size of "animes.json", next to a
// bare parse-and-serialise of the same file, and the longest time the UI
// thread could not run meanwhile.

#include "services/cache/cachefiles.h"
#include "services/cache/cachejson.h"
#include "services/cache/localcache.h"
#include "services/cache/recordcaches.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace vokarin;

namespace {

// Builds a cache folder of a given size in a temporary directory, then times merges of 15 further
// records into it. Each round merges twice: once under the Stall watch for wall time and the
// longest gap, and once without it for the thread's own CPU time. The round then parses and
// serialises the resulting file as a reference. Everything is awaited from the main thread, whose
// event loop must keep turning because Stall learns of gaps only through its timer. Each size ends
// in one printed row.
QJsonObject anime(int id)
{
    // All fields follow from the id, so runs are repeatable: id 57 gives score 5.7, uhd false and
    // season winter_2007.
    return {
        {"id", id},
        {"titles", QJsonObject{{"russian", QStringLiteral("Аниме номер %1").arg(id)},
                               {"english", QStringLiteral("Anime number %1").arg(id)},
                               {"romaji", QStringLiteral("Anime bangou %1").arg(id)}}},
        {"description",
         QStringLiteral("Описание [character=%1]героя[/character] и его долгого пути через горы, "
                        "города и моря. Серия за серией он растёт, теряет друзей и находит новых.")
             .arg(id)},
        {"poster", QStringLiteral("posters/%1.webp").arg(id)},
        {"horizontal_poster", QStringLiteral("posters/h/%1.webp").arg(id)},
        {"uhd", id % 7 == 0},
        {"score", 5.0 + (id % 50) / 10.0},
        {"rating", "pg_13"},
        {"genres", QJsonArray{QJsonObject{{"name", "Экшен"}}, QJsonObject{{"name", "Приключения"}}}},
        {"season", QStringLiteral("winter_%1").arg(2000 + id % 25)},
        {"banned", false},
    };
}

// Measures the longest gap between ticks of a 1 ms timer on the thread that owns it. An idle
// thread therefore reads about 1 ms, not 0. The timer's handler captures `this`, so the object has
// to stay where it was built.
struct Stall {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;

    Stall()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void start()
    {
        longest = 0;
        clock.start();
        last = 0;
        timer.start();
    }
    double stopMs()
    {
        timer.stop();
        // The stretch since the last tick counts too. With ticks at 1, 2 and 9 ms and a stop at 10
        // ms the result is 7; with no tick at all it is the whole time.
        longest = std::max(longest, clock.nsecsElapsed() - last);
        return longest / 1e6;
    }
};

// CPU time the calling thread has used: work it did, as opposed to time it
// merely waited for a core on a busy machine.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The same watch on the UI thread while one other thread only burns CPU:
// what this machine's scheduler alone costs the UI thread.
double baselineStallMs(Stall &stall, int ms)
{
    std::atomic<bool> stop = false;
    QThread *burner = QThread::create([&stop] {
        // Volatile keeps the compiler from dropping the otherwise useless work.
        volatile quint64 x = 0;
        while (!stop.load())
            x = x + 1;
    });
    burner->start();
    stall.start();
    QTimer::singleShot(ms, [&stop] { stop = true; });
    // Both the stop timer and the watch's ticks are delivered here, on this thread.
    while (!stop.load())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double longest = stall.stopMs();
    // The burner reads `stop` by reference, so it must have ended before this function returns,
    // and a running QThread must not be deleted.
    burner->wait();
    delete burner;
    return longest;
}

// Sorts its own copy, so the caller's order stays. The list must not be empty; an even count gives
// the upper of the two middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("vokarin.core.info=false\nvokarin.core.warning=false"));
    std::vector<int> sizes{1000, 10000, 100000};
    if (argc > 1)
        sizes = {std::atoi(argv[1])};
    // For profiling the UI thread: leave out the bare reference.
    const bool mergeOnly = argc > 2 && qstrcmp(argv[2], "--merge-only") == 0;

    std::printf("%8s %9s | %10s %9s %11s %10s | %10s %9s | %s\n", "records", "file MB", "merge ms", "MB/s",
                "UI stall ms", "UI CPU ms", "bare ms", "MB/s", "stall, busy thread only");
    for (const int n : sizes) {
        // Declared first and so destroyed last: the folder is removed after the cache objects that
        // work in it.
        QTemporaryDir home;
        const QString dataFolder = home.filePath("net.vokarin.papp");
        QJsonArray records;
        for (int id = 1; id <= n; ++id)
            records.append(anime(id));
        const QByteArray initial = toCacheJson(records);
        records = QJsonArray();

        CacheFiles files(dataFolder);
        LocalCache cache(files);
        RecordCaches caches(cache);
        QCoro::waitFor(cache.writeCacheFile(RecordCaches::animeFile,
                                            QJsonValue(QJsonDocument::fromJson(initial).array())));
        const QString path = dataFolder + "/cache/animes.json";

        // Odd counts give the median a true middle: v[1] of 3 or v[2] of 5.
        const int rounds = n >= 100000 ? 3 : 5;
        if (mergeOnly) {
            timespec now{};
            // The monotonic time lets the setup before this point be told apart in a profile taken
            // on the same clock.
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::fprintf(stderr, "merges start at %ld.%06ld\n", long(now.tv_sec), long(now.tv_nsec / 1000));
        }
        Stall stall;
        std::vector<double> mergeMs, stalls, bareMs, uiCpu;
        // The file starts with ids 1 to n, so every merged id is new. Each round uses 30: for n =
        // 1000, five rounds take 1001 to 1150.
        int nextId = n + 1;
        for (int r = 0; r < rounds; ++r) {
            QJsonArray list;
            for (int i = 0; i < 15; ++i)
                list.append(anime(nextId++));
            QElapsedTimer t;
            stall.start();
            t.start();
            QCoro::waitFor(caches.cacheAnimeList(list));
            mergeMs.push_back(t.nsecsElapsed() / 1e6);
            stalls.push_back(stall.stopMs());

            // The UI thread's own work, measured without the 1 ms watch,
            // whose wake-ups would dominate it.
            QJsonArray more;
            for (int i = 0; i < 15; ++i)
                more.append(anime(nextId++));
            const double cpuBefore = threadCpuMs();
            QCoro::waitFor(caches.cacheAnimeList(more));
            uiCpu.push_back(threadCpuMs() - cpuBefore);

            if (mergeOnly) {
                // median() needs a value. The bare columns then print 0.0 ms and an infinite MB/s.
                bareMs.push_back(0);
                continue;
            }
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            const QByteArray bytes = f.readAll();
            // Restarted after the read, so the bare figure holds no file access.
            t.start();
            const QJsonDocument parsed = QJsonDocument::fromJson(bytes);
            const QByteArray again = toCacheJson(parsed.array());
            bareMs.push_back(t.nsecsElapsed() / 1e6);
            if (again.size() != bytes.size())
                std::fprintf(stderr, "serialised size differs: %lld vs %lld\n", qint64(again.size()),
                             qint64(bytes.size()));
        }
        const double mb = QFileInfo(path).size() / 1e6;
        // The baseline watches for about as long as a typical merge took, since a longer watch has
        // more chances to catch a long gap.
        const double baseline = baselineStallMs(stall, int(median(mergeMs)));
        // The stall column is the worst round, while the other timings are medians. A 10 MB file
        // merged in 50 ms shows as 200 MB/s.
        std::printf("%8d %9.1f | %10.1f %9.1f %11.1f %10.1f | %10.1f %9.1f | %.1f\n", n, mb, median(mergeMs),
                    mb / (median(mergeMs) / 1000), *std::max_element(stalls.begin(), stalls.end()),
                    median(uiCpu), median(bareMs), mb / (median(bareMs) / 1000), baseline);
        // Shows each row as soon as its size is done, even when the output goes to a pipe.
        std::fflush(stdout);
    }
    return 0;
}
