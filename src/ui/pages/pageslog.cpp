/*
 * Defines the logging category whose messages appear under "vokarin.pages".
 */
#include "ui/pages/pageslog.h"

Q_LOGGING_CATEGORY(lcPages, "vokarin.pages")
