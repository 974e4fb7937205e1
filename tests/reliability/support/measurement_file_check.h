#pragma once

// The checks of stored files, shared with the system tests, whose support library holds them.

#include "tests/system/support/measurement_file_check.h"

namespace quellrec::reliability {

using systest::destinationFault;
using systest::isMeasurementName;
using systest::measurementFault;
using systest::quickScopeSerial;
using systest::strayNames;

} // namespace quellrec::reliability
