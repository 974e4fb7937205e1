#pragma once

// The layouts of the fuzzers' valid seed files.

#include "lsf/tests/support/lsf_builder.h"

namespace quellrec::fuzz {

quellrec::lsf::test::ScopeLayout seedScope();
quellrec::lsf::test::GeneratorLayout seedGenerator();

} // namespace quellrec::fuzz
