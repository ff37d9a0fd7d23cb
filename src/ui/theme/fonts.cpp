/*
 * Loads the fonts embedded under :/fonts and remembers the family name Qt reports for each role.
 * load() fills one shared Families record and then sets the application's default font from it;
 * the getters read that same record, so they return the fallback names until load() has run.
 */
#include "ui/theme/fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTheme, "vokarin.theme")

// The fonts are an object file of their own in a static library: naming the
// resource here links it in. Outside any namespace, where the macro declares
// the resource's function.
static void initFontResource()
{
    Q_INIT_RESOURCE(vokarin_fonts);
}

namespace vokarin {

namespace {
struct Families {
    QString text = QStringLiteral("serif");
    QString menu = QStringLiteral("sans-serif");
    QString icons;
};

// Built on first use and shared by load() and each Fonts object.
Families &families()
{
    static Families f;
    return f;
}
} // namespace

bool Fonts::load()
{
    // The comma expression runs the resource registration once, however often load() is called,
    // and it must come before the directory is listed.
    static const bool registered = (initFontResource(), true);
    Q_UNUSED(registered);
    bool ok = true;
    const QStringList files = QDir(QStringLiteral(":/fonts")).entryList(QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/") + file);
        const QStringList names = QFontDatabase::applicationFontFamilies(id);
        // A font that fails leaves its role's earlier name in place, and the remaining files are
        // still tried.
        if (id < 0 || names.isEmpty()) {
            qCWarning(lcTheme) << "font failed to load:" << file;
            ok = false;
            continue;
        }
        if (file.startsWith(QLatin1String("OpenSans")))
            families().text = names.first();
        else if (file.startsWith(QLatin1String("Roboto")))
            families().menu = names.first();
        else if (file.startsWith(QLatin1String("MaterialSymbols")))
            families().icons = names.first();
    }
    // Set after the loop so that it picks up the loaded text family, or serif if that font failed.
    QFont base(families().text);
    base.setHintingPreference(QFont::PreferNoHinting);
    QGuiApplication::setFont(base);
    return ok;
}

QString Fonts::text() const
{
    return families().text;
}
QString Fonts::menu() const
{
    return families().menu;
}
QString Fonts::icons() const
{
    return families().icons;
}

} // namespace vokarin
