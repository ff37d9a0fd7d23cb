// The logo's pulse: the keyframes over a period, and the steps that decide
// when the window is redrawn for it.

#include "ui/theme/pulse.h"

#include <QSignalSpy>
#include <QTest>

using vokarin::Pulse;

class TestPulse : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keyframes_data()
    {
        QTest::addColumn<double>("phase");
        QTest::addColumn<double>("value");
        QTest::newRow("start") << 0.0 << 1.0;
        QTest::newRow("halfway up, eased") << 0.075 << 1.075;
        QTest::newRow("first peak") << 0.15 << 1.15;
        QTest::newRow("back") << 0.30 << 1.0;
        QTest::newRow("second peak") << 0.45 << 1.075;
        QTest::newRow("halfway down the long stretch") << 0.725 << 1.0375;
        QTest::newRow("end") << 1.0 << 1.0;
        QTest::newRow("next period") << 1.15 << 1.15;
    }
    void keyframes()
    {
        QFETCH(double, phase);
        QFETCH(double, value);
        QVERIFY2(qAbs(Pulse::at(phase) - value) < 1e-9,
                 qPrintable(QString::number(Pulse::at(phase), 'g', 12)));
    }

    void steps_data()
    {
        QTest::addColumn<double>("exact");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("stepped");
        QTest::newRow("no step") << 1.0123 << 0.0 << 1.0123;
        QTest::newRow("rest stays exact") << 1.004 << 0.01 << 1.0;
        QTest::newRow("to the nearest step") << 1.0162 << 0.01 << 1.02;
        QTest::newRow("peak") << 1.15 << 0.0154 << 1 + 10 * 0.0154;
    }
    void steps()
    {
        QFETCH(double, exact);
        QFETCH(double, step);
        QFETCH(double, stepped);
        QVERIFY(qAbs(Pulse::stepped(exact, step) - stepped) < 1e-9);
    }

    // The clock is read only when the value is due to change: never sooner
    // than a frame, and no frame with a change is skipped.
    void wakesOnlyForChanges_data()
    {
        QTest::addColumn<double>("step");
        QTest::newRow("a 130 px logo") << 1.0 / 130;
        QTest::newRow("coarse") << 0.05;
        QTest::newRow("no step") << 0.0;
    }
    void wakesOnlyForChanges()
    {
        QFETCH(double, step);
        Pulse pulse;
        pulse.setPeriod(1500);
        pulse.setStep(step);
        int wakes = 0;
        for (qint64 ms = 0; ms < 3000; ms = pulse.nextChange(ms), ++wakes) {
            const qint64 next = pulse.nextChange(ms);
            QVERIFY(next >= ms + 16);
            QVERIFY2(pulse.valueAt(next) != pulse.valueAt(ms) || next - ms >= 1500,
                     qPrintable(QString::number(ms)));
            for (qint64 between = ms + 16; between < next; between += 16)
                QCOMPARE(pulse.valueAt(between), pulse.valueAt(ms));
        }
        if (step > 0)
            QVERIFY2(wakes < 3000 / 16 / 2, qPrintable(QString::number(wakes)));
    }

    // Running, it changes only by whole steps, a few dozen times a period
    // rather than at every one of its ticks; stopped, it rests at 1.
    void changesOnlyByWholeSteps()
    {
        Pulse pulse;
        pulse.setPeriod(1500);
        pulse.setStep(0.025);
        QSignalSpy changes(&pulse, &Pulse::valueChanged);
        QList<double> values;
        connect(&pulse, &Pulse::valueChanged, this, [&] { values << pulse.value(); });
        pulse.setRunning(true);
        QTest::qWait(3100);
        QVERIFY(values.contains(1.15));
        QVERIFY(values.contains(1.075));
        for (double v : values)
            QVERIFY2(qAbs((v - 1) / 0.025 - qRound((v - 1) / 0.025)) < 1e-9, qPrintable(QString::number(v)));
        // 0.15 up and down and 0.075 up and down is 18 steps a period.
        QVERIFY2(changes.size() <= 2 * 18 + 4, qPrintable(QString::number(changes.size())));
        pulse.setRunning(false);
        QCOMPARE(pulse.value(), 1.0);
    }
};

QTEST_GUILESS_MAIN(TestPulse)
#include "tst_pulse.moc"
