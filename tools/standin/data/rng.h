#pragma once

#include <QtGlobal>

#include <initializer_list>

namespace standin {

// A small deterministic generator (splitmix64) with its own range functions,
// so that the generated data is the same on every machine and standard
// library. Seed one per entity (Rng::of(kind, id)) so that an entity's data
// does not change when another entity is added.
class Rng {
public:
    explicit Rng(quint64 seed)
        : m_state(seed)
    {
    }

    static Rng of(std::initializer_list<quint64> keys)
    {
        quint64 seed = 0x5EED5EED12345678ULL;
        for (quint64 key : keys) {
            Rng mix(seed ^ (key * 0x9E3779B97F4A7C15ULL));
            seed = mix.next();
        }
        return Rng(seed);
    }

    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // A whole number from lo to hi, both included.
    int range(int lo, int hi)
    {
        if (hi <= lo)
            return lo;
        return lo + int(next() % quint64(hi - lo + 1));
    }

    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

    bool chance(double p) { return unit() < p; }

    template<typename List> const auto &pick(const List &list)
    {
        return list[range(0, int(list.size()) - 1)];
    }

    template<typename List> void shuffle(List &list)
    {
        for (int i = int(list.size()) - 1; i > 0; --i) {
            const int j = range(0, i);
            std::swap(list[i], list[j]);
        }
    }

private:
    quint64 m_state;
};

} // namespace standin
