// The reading rule of each preference key, on a real settings file.

#include "services/preferences/preferences.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace vokarin;

// Values go into an ini file through one QSettings object and are read back by a Preferences
// object built on a second QSettings for the same file. init runs before each data row and starts
// from a missing file, so no row sees what another one stored. The tests of a reading rule put raw
// text under the key with setValue or a plain setter and compare what Preferences makes of it. The
// tests of a writing rule look at the stored text itself. reopened() joins the two halves and has
// to be called after the write.
class TestPreferences : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The writing side, held by pointer because a QSettings cannot be assigned over and init needs
    // a new one for each row.
    std::unique_ptr<QSettings> m_settings;

    /// What another start of the program would read.
    std::unique_ptr<QSettings> reopened()
    {
        // setValue may leave a change in memory for a while; sync writes it out before the second
        // object opens the file.
        m_settings->sync();
        return std::make_unique<QSettings>(m_settings->fileName(), QSettings::IniFormat);
    }

private Q_SLOTS:
    void init()
    {
        // On the first row there is no file yet and remove returns false, which makes no
        // difference here.
        QFile::remove(m_dir.filePath("prefs.ini"));
        m_settings = std::make_unique<QSettings>(m_dir.filePath("prefs.ini"), QSettings::IniFormat);
    }

    void presenceDisabled_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("disabled");
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("empty") << QVariant("") << false;
        // Length decides, not meaning: one character is too short to disable the presence, while
        // the four of "true" and the five of "false" both do.
        QTest::newRow("one character") << QVariant("t") << false;
        QTest::newRow("true") << QVariant("true") << true;
        QTest::newRow("any longer text, even false") << QVariant("false") << true;
    }
    void presenceDisabled()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, disabled);
        if (stored.isValid())
            m_settings->setValue(Preferences::presenceDisabledKey, stored);
        // The QSettings from reopened() is a temporary that lives until the whole comparison has
        // run, so the Preferences built on it can still read from it.
        QCOMPARE(Preferences(*reopened()).presenceDisabled(), disabled);
    }

    void presenceToggle()
    {
        Preferences preferences(*m_settings);
        preferences.setPresenceDisabled(true);
        QCOMPARE(reopened()->value(Preferences::presenceDisabledKey).toString(), "true");
        QVERIFY(Preferences(*reopened()).presenceDisabled());
        preferences.setPresenceDisabled(false);
        const auto again = reopened();
        // Turning the presence on again stores an empty text and keeps the key. toString() gives
        // "" for a missing key too, so only contains() tells the two apart.
        QVERIFY(again->contains(Preferences::presenceDisabledKey));
        QCOMPARE(again->value(Preferences::presenceDisabledKey).toString(), "");
        QVERIFY(!Preferences(*again).presenceDisabled());
    }

    void skipsCategory_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("category");
        QTest::newRow("absent") << QVariant() << "verified";
        QTest::newRow("empty") << QVariant("") << "verified";
        // Texts shorter than two characters fall back to "verified", the same result as for a
        // missing key.
        QTest::newRow("one letter") << QVariant("n") << "verified";
        QTest::newRow("none") << QVariant("none") << "none";
        QTest::newRow("verified") << QVariant("verified") << "verified";
        QTest::newRow("all") << QVariant("all") << "all";
        QTest::newRow("anything else is kept (means all)") << QVariant("everything") << "everything";
    }
    void skipsCategory()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, category);
        // This row's text goes in through the setter, so one pass covers writing and reading.
        if (stored.isValid())
            Preferences(*m_settings).setSkipsCategory(stored.toString());
        QCOMPARE(Preferences(*reopened()).skipsCategory(), category);
    }

    void lastSkipActions_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("absent") << QVariant() << QStringList();
        QTest::newRow("empty") << QVariant("") << QStringList();
        QTest::newRow("one") << QVariant("skip") << QStringList{"skip"};
        QTest::newRow("three, newest first")
            << QVariant("no_skip,skip,skip") << QStringList{"no_skip", "skip", "skip"};
        // Splitting at the commas gives five pieces, "", "skip", "", "no_skip" and ""; the three
        // empty ones go and the order of the rest stays.
        QTest::newRow("empty items dropped") << QVariant(",skip,,no_skip,") << QStringList{"skip", "no_skip"};
    }
    void lastSkipActions()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, actions);
        if (stored.isValid())
            m_settings->setValue(Preferences::lastSkipActionsKey, stored);
        QCOMPARE(Preferences(*reopened()).lastSkipActions(), actions);
    }

    void writeLastSkipActions_data()
    {
        QTest::addColumn<QString>("decision");
        QTest::addColumn<QStringList>("readAtStart");
        QTest::addColumn<QString>("stored");
        QTest::newRow("first decision") << "skip" << QStringList() << "skip";
        QTest::newRow("one before") << "no_skip" << QStringList{"skip"} << "no_skip,skip";
        // The new decision goes in front of the three older ones, which makes four, and the last
        // of them, the oldest "no_skip", is cut off.
        QTest::newRow("at most three")
            << "skip" << QStringList{"no_skip", "skip", "no_skip"} << "skip,no_skip,skip";
    }
    void writeLastSkipActions()
    {
        QFETCH(QString, decision);
        QFETCH(QStringList, readAtStart);
        QFETCH(QString, stored);
        // Nothing is stored under the key yet, so the older decisions in the result can come only
        // from readAtStart.
        Preferences(*m_settings).writeLastSkipActions(decision, readAtStart);
        QCOMPARE(reopened()->value(Preferences::lastSkipActionsKey).toString(), stored);
    }

    void volume_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("volume");
        QTest::newRow("absent") << QVariant() << 75.0;
        QTest::newRow("whole") << QVariant("40") << 40.0;
        QTest::newRow("fraction") << QVariant("33.5") << 33.5;
        // Zero is a real volume and must not be taken for a missing value, which would give 75.
        QTest::newRow("silent") << QVariant("0") << 0.0;
        QTest::newRow("full") << QVariant("100") << 100.0;
    }
    void volume()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, volume);
        if (stored.isValid())
            m_settings->setValue(Preferences::volumeKey, stored);
        QCOMPARE(Preferences(*reopened()).volume(), volume);
    }

    void setVolumeStoresDecimalText()
    {
        Preferences(*m_settings).setVolume(42.25);
        const auto again = reopened();
        // The raw text is compared as well, since a number stored in another form could still read
        // back as 42.25.
        QCOMPARE(again->value(Preferences::volumeKey).toString(), "42.25");
        QCOMPARE(Preferences(*again).volume(), 42.25);
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
