// Linux: the release is the client's own .deb package.

#include "services/updater/installcommand.h"

namespace vokarin {

namespace {

// Runs after the client has exited. Installing a system package needs the
// administrator: pkexec asks for that consent unless we already run as root.
// The program is started again only when the package went in; a refused or
// failed install leaves the installed version alone.
constexpr char script[] = R"sh(deb=$1; dir=$2; shift 2
if [ "$(id -u)" -eq 0 ]; then elevate=; else elevate=pkexec; fi
$elevate env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb"
status=$?
rm -rf "$dir"
[ "$status" -eq 0 ] && exec "$@"
exit "$status")sh";

} // namespace

QString updateTarget()
{
    return QStringLiteral("linux");
}

InstallCommand installCommand(const QString &installer, const QString &folder, const QString &programPath,
                              const QStringList &programArguments)
{
    // Positional parameters, never spliced into the script: paths and the
    // program's arguments reach the shell as data.
    QStringList args{QStringLiteral("-c"),
                     QString::fromLatin1(script),
                     QStringLiteral("vokarin-update"),
                     installer,
                     folder,
                     programPath};
    args += programArguments;
    return {QStringLiteral("/bin/sh"), args};
}

} // namespace vokarin
