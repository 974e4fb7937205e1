#pragma once

// The layouts of the fuzzers' valid seed files.

#include "lsf/tests/support/lsf_builder.h"

namespace fuzzlsf {

lsftest::ScopeLayout seedScope();
lsftest::GeneratorLayout seedGenerator();

} // namespace fuzzlsf
