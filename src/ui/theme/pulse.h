#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

/// The logo's pulse, as a scale factor: over one period it grows to 1.15,
/// back to 1, to 1.075 and back to 1 (at 15, 30, 45 and 100 % of the
/// period), easing in and out on each stretch.
///
/// A QML animation would redraw the whole window at every frame, and on a
/// software renderer every frame of the window costs a third of a core. The
/// factor is instead worked out on a clock and changes only when it has
/// moved by a `step` (set to what one pixel of the drawn logo is worth), so
/// the window is redrawn only for changes the eye can see; the clock is read
/// only when the next such change is due.
class Pulse : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(int period READ period WRITE setPeriod NOTIFY periodChanged)
    Q_PROPERTY(double step READ step WRITE setStep NOTIFY stepChanged)
    Q_PROPERTY(double value READ value NOTIFY valueChanged)

public:
    explicit Pulse(QObject *parent = nullptr);

    /// The factor at `phase` (0 … 1 of a period), before any stepping.
    [[nodiscard]] static double at(double phase);
    /// `exact` on the grid of `step` (unchanged when `step` is not positive).
    [[nodiscard]] static double stepped(double exact, double step);

    /// The value `ms` into the pulse, on the grid of `step`.
    [[nodiscard]] double valueAt(qint64 ms) const;
    /// When, after `ms`, the value next differs from the one at `ms`: on a
    /// grid of frames from `ms`, at most a period ahead.
    [[nodiscard]] qint64 nextChange(qint64 ms) const;

    [[nodiscard]] bool running() const { return m_ticker.isActive(); }
    void setRunning(bool running);
    [[nodiscard]] int period() const { return m_period; }
    void setPeriod(int period);
    [[nodiscard]] double step() const { return m_step; }
    void setStep(double step);
    [[nodiscard]] double value() const { return m_value; }

Q_SIGNALS:
    void runningChanged();
    void periodChanged();
    void stepChanged();
    void valueChanged();

private:
    void tick();
    void rearm();
    void setValue(double value);

    QTimer m_ticker;
    QElapsedTimer m_clock;
    int m_period = 1500;
    double m_step = 0;
    double m_value = 1;
};

} // namespace vokarin
