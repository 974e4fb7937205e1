#pragma once

#include "instrument/objects.h"
#include "lsf/lsf.h"
#include "lsf/tests/support/lsf_builder.h"
#include "testsupport/simulator_session.h"
#include "testsupport/temp_dir.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quellrec::config::test {

using nlohmann::json;

// The settings files of the tests are built with the lsf test support.
namespace lsftest = lsf::test;
using lsftest::ChannelLayout;
using lsftest::Fields;
using lsftest::FileLayout;
using lsftest::GeneratorLayout;
using lsftest::ScopeLayout;

// 1.0 in the fixed-point scalings of the record fields: 24, 32, 40 and 52 fraction bits.
constexpr std::int64_t one24 = std::int64_t{1} << 24;
constexpr std::int64_t one32 = std::int64_t{1} << 32;
constexpr std::int64_t one40 = std::int64_t{1} << 40;
constexpr std::int64_t one52 = std::int64_t{1} << 52;

constexpr std::uint32_t scopeSerial = 10001;
constexpr std::uint32_t generatorSerial = 20001;

// Scenario entries of one simulated instrument; `settings` adds or
// overrides keys.
json generatorDevice(const json& settings = json::object());
json scopeDevice(const json& settings = json::object());
// A scope channel of the scenario.
json channel(const json& settings = json::object());

// A fault of the scenario: the function leaves `status` (and returns
// `returns` when given).
json fault(const std::string& function, std::int32_t status);
json faultReturning(const std::string& function, const json& returns);

// A library call as the trace shows it, without handle and status.
json call(const std::string& function, const std::vector<json>& args = {});

// A settings file written from `file` and opened as the run's LSF, and the
// one instrument of the scenario opened as the driver opens it. The trace
// counts from the moment the instrument object exists.
class ConfigFixture {
public:
    ConfigFixture(const json& device, const lsf::test::FileLayout& file,
                  const std::vector<json>& faults = {});
    ~ConfigFixture();

    lsf::ScopeSection& scopeSection() const;
    lsf::GeneratorSection& generatorSection() const;

    // The calls made since the instrument was opened: function and args.
    std::vector<json> calls() const;
    // Only the names of those calls.
    std::vector<std::string> functions() const;

    std::unique_ptr<Lumvex::Hardware::Generator> generator;
    std::unique_ptr<Lumvex::Hardware::Oscilloscope> scope;

private:
    testsupport::TempDir dir_;
    std::unique_ptr<lsf::LSF> lsf_;
    std::unique_ptr<testsupport::SimulatorSession> session_;
    std::size_t openedAt_ = 0;
};

} // namespace quellrec::config::test
