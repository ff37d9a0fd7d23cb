/*
 * Turns elapsed time into a stepped scale factor and wakes only when that factor is due to change.
 * Each tick() reads the clock, publishes valueAt() through setValue() and arms the single-shot
 * timer for the moment nextChange() finds by looking ahead. The active timer is also the running
 * state, so a tick has to arm it again for the pulse to go on.
 */
#include "ui/theme/pulse.h"

#include <QEasingCurve>

#include <array>
#include <cmath>

namespace vokarin {

namespace {

struct Key {
    double at;
    double value;
};
constexpr std::array<Key, 5> keys{{{0, 1}, {0.15, 1.15}, {0.30, 1}, {0.45, 1.075}, {1, 1}}};

// A frame's worth at the display's usual 60 Hz: the value never changes
// faster than frames could show it.
constexpr int frameMs = 16;

} // namespace

Pulse::Pulse(QObject *parent)
    : QObject(parent)
{
    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setSingleShot(true);
    connect(&m_ticker, &QTimer::timeout, this, &Pulse::tick);
}

double Pulse::at(double phase)
{
    static const QEasingCurve easing(QEasingCurve::InOutQuad);
    // Keeps the fractional part, so phases outside 0 to 1 wrap round: 1.25 and -0.75 both become
    // 0.25.
    phase -= std::floor(phase);
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const Key &from = keys[i - 1];
        const Key &to = keys[i];
        if (phase <= to.at) {
            const double progress = easing.valueForProgress((phase - from.at) / (to.at - from.at));
            return from.value + (to.value - from.value) * progress;
        }
    }
    return keys.back().value;
}

double Pulse::stepped(double exact, double step)
{
    // Written as a negation so that a NaN step also returns `exact` unchanged.
    if (!(step > 0))
        return exact;
    // On the grid around 1, so that the rest value is exact.
    return 1 + std::round((exact - 1) / step) * step;
}

void Pulse::setRunning(bool running)
{
    if (running == this->running())
        return;
    if (running) {
        m_clock.start();
        m_ticker.start(frameMs);
    } else {
        m_ticker.stop();
        setValue(1);
    }
    Q_EMIT runningChanged();
}

void Pulse::setPeriod(int period)
{
    if (period <= 0 || period == m_period)
        return;
    m_period = period;
    rearm();
    Q_EMIT periodChanged();
}

void Pulse::setStep(double step)
{
    if (step == m_step)
        return;
    m_step = step;
    rearm();
    Q_EMIT stepChanged();
}

double Pulse::valueAt(qint64 ms) const
{
    return stepped(at(double(ms % m_period) / m_period), m_step);
}

qint64 Pulse::nextChange(qint64 ms) const
{
    const double now = valueAt(ms);
    qint64 next = ms + frameMs;
    // The period bound ends the search when no frame differs: a step of 1 rounds the whole pulse
    // to 1.
    while (next - ms < m_period && valueAt(next) == now)
        next += frameMs;
    return next;
}

void Pulse::rearm()
{
    // The change the running clock waits for was worked out on the old grid.
    if (running())
        m_ticker.start(frameMs);
}

void Pulse::tick()
{
    const qint64 now = m_clock.elapsed();
    setValue(valueAt(now));
    m_ticker.start(int(nextChange(now) - now));
}

void Pulse::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged();
}

} // namespace vokarin
