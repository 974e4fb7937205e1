/*
 * Builds scenario entries for a simulated instrument and opens that instrument next to a settings
 * file written for the test. The fixture's constructor writes and loads the file, starts the
 * simulator session with the device and its faults, opens the device through the device list, and
 * then notes the trace's length. Tests hand `generator` or `scope`, whichever the device type
 * filled, to the code under test, and read back the calls recorded after that mark.
 */
#include "config/tests/config_fixture.h"

#include "instrument/exceptions.h"

#include <lumvex/hw.h>

#include <stdexcept>

namespace quellrec::config::test {

namespace {

// Keys merge at the top level only: a key in `settings` replaces the default's whole value, so a
// nested array is swapped, not extended.
json withSettings(json device, const json& settings) {
    device.update(settings);
    return device;
}

} // namespace

json generatorDevice(const json& settings) {
    return withSettings({{"type", "generator"}, {"serial", generatorSerial}, {"data_raw_type", 2}},
                        settings);
}

json scopeDevice(const json& settings) {
    return withSettings({{"type", "oscilloscope"}, {"serial", scopeSerial}}, settings);
}

json channel(const json& settings) {
    return withSettings({{"has_trigger", true}}, settings);
}

json fault(const std::string& function, std::int32_t status) {
    return {{"function", function}, {"status", status}};
}

json faultReturning(const std::string& function, const json& returns) {
    return {{"function", function}, {"status", 0}, {"returns", returns}};
}

json call(const std::string& function, const std::vector<json>& args) {
    return {{"fn", function}, {"args", json(args)}};
}

ConfigFixture::ConfigFixture(const json& device, const lsf::test::FileLayout& file,
                             const std::vector<json>& faults) {
    const std::filesystem::path path = dir_.file("settings.lsf");
    lsf::test::writeLsf(path, file);
    lsf_ = std::make_unique<lsf::LSF>(path.string(), 1);
    session_ = std::make_unique<testsupport::SimulatorSession>(
        json{{"devices", json::array({device})}, {"faults", json(faults)}});

    {
        using Lumvex::Hardware::checkLastStatus;
        lumvex_hw_devicelist_update();
        // The status is read after each library call, before its result is used, so a failed step
        // throws here instead of wrapping a bad handle.
        checkLastStatus();
        // Closed once the instrument is open, before the trace counts.
        const Lumvex::Hardware::DeviceListItem item(lumvex_hw_devicelist_get_item_by_index(0));
        checkLastStatus();
        if (device.at("type") == "generator") {
            const std::uint32_t handle = lumvex_hw_devicelistitem_open_generator(item.handle());
            checkLastStatus();
            generator = std::make_unique<Lumvex::Hardware::Generator>(handle);
        } else {
            const std::uint32_t handle = lumvex_hw_devicelistitem_open_oscilloscope(item.handle());
            checkLastStatus();
            scope = std::make_unique<Lumvex::Hardware::Oscilloscope>(handle);
        }
    }
    // Trace entries below this index belong to opening the device; calls() starts here.
    openedAt_ = session_->trace().size();
}

ConfigFixture::~ConfigFixture() {
    // The instrument objects must go while the session still runs. Members are destroyed in
    // reverse order of declaration, which would end `session_` before `scope` and `generator`.
    generator.reset();
    scope.reset();
    session_.reset();
}

lsf::ScopeSection& ConfigFixture::scopeSection() const {
    if (lsf_->scopeSection() == nullptr) {
        throw std::logic_error("the settings file has no oscilloscope section");
    }
    return *lsf_->scopeSection();
}

lsf::GeneratorSection& ConfigFixture::generatorSection() const {
    if (lsf_->generatorSection() == nullptr) {
        throw std::logic_error("the settings file has no generator section");
    }
    return *lsf_->generatorSection();
}

std::vector<json> ConfigFixture::calls() const {
    const std::vector<json> trace = session_->trace();
    std::vector<json> made;
    for (std::size_t i = openedAt_; i < trace.size(); ++i) {
        // An entry without "args" counts as a call with an empty list.
        made.push_back(call(trace[i].at("fn"),
                            trace[i].value("args", json::array()).get<std::vector<json>>()));
    }
    return made;
}

std::vector<std::string> ConfigFixture::functions() const {
    std::vector<std::string> names;
    for (const json& made : calls()) {
        names.push_back(made.at("fn"));
    }
    return names;
}

} // namespace quellrec::config::test
