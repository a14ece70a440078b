/*
 * Defines the logging category lcCentral under the name qc.central.
 */
#include "central/CentralLog.h"

Q_LOGGING_CATEGORY(lcCentral, "qc.central")
