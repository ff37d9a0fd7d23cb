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

// A frame's worth at the display's usual 60 Hz: ticks never come faster
// than frames could show them.
constexpr int tickMs = 16;

} // namespace

Pulse::Pulse(QObject *parent)
    : QObject(parent)
{
    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(tickMs);
    connect(&m_ticker, &QTimer::timeout, this, &Pulse::tick);
}

double Pulse::at(double phase)
{
    static const QEasingCurve easing(QEasingCurve::InOutQuad);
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
        m_ticker.start();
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
    Q_EMIT periodChanged();
}

void Pulse::setStep(double step)
{
    if (step == m_step)
        return;
    m_step = step;
    Q_EMIT stepChanged();
}

void Pulse::tick()
{
    setValue(stepped(at(double(m_clock.elapsed() % m_period) / m_period), m_step));
}

void Pulse::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged();
}

} // namespace vokarin
