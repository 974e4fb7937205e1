#pragma once

// The layouts of the fuzzers' valid seed files.

#include "lsf/tests/support/lsf_builder.h"

namespace fuzzlsf {

lsftest::ScopeSpec seedScope();
lsftest::GeneratorSpec seedGenerator();

} // namespace fuzzlsf
