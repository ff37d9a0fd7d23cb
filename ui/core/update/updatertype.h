#pragma once

#include "updater.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vokarin {

// The host's updater is created by the host and handed to the update screen.
struct UpdaterForeign {
    Q_GADGET
    QML_FOREIGN(vokarin::Updater)
    QML_NAMED_ELEMENT(Updater)
    QML_UNCREATABLE("The updater is given by the host")
};

} // namespace vokarin
