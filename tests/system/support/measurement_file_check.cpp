/*
 * Checks stored measurement files and reports the first fault as text, with an empty string for
 * none. destinationFault() goes through a directory and hands each file with a measurement's name
 * to measurementFault(), which compares that name with the time inside the file, has
 * channelFault() check the samples of each requested channel, and finally opens the file with the
 * logger's own code. strayNames() instead collects the entries that do not belong.
 */
#include "tests/system/support/measurement_file_check.h"

#include "lsf/lsf.h"
#include "lsf/sample_types.h"
#include "lsf/tests/support/lsf_builder.h"
#include "tests/system/support/logger_run.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace fs = std::filesystem;
namespace lsftest = quellrec::lsf::test;

namespace quellrec::systest {

using namespace quellrec::lsf;

// Taken from the scenario itself, so that the number expected in file names follows any change
// there; at present "10001".
std::string quickScopeSerial() {
    const Json scenario = quickScenario();
    for (const Json& device : scenario.at("devices")) {
        if (device["type"] == "oscilloscope") {
            return std::to_string(device["serial"].get<std::uint32_t>());
        }
    }
    throw std::logic_error("the quick scenario has no oscilloscope");
}

namespace {

// The name a measurement of `time` by `serial` is stored under, written here from the
// naming rule rather than taken from the logger: every ":" and then every "." of the time
// text becomes "-", then "_", the serial number and ".lsf".
std::string expectedName(std::string time, const std::string& serial) {
    std::replace(time.begin(), time.end(), ':', '-');
    std::replace(time.begin(), time.end(), '.', '-');
    return time + "_" + serial + ".lsf";
}

// Goes backwards from the type code in a file to the sample width, by trying the four raw types
// and comparing the code each one is stored under. Gives 0 for an unknown code, which
// channelFault() reports as a fault.
std::uint32_t bytesPerSampleOf(std::uint16_t typeCode) {
    for (std::uint32_t rawType : {16u, 32u, 256u, 512u}) {
        const SampleType* type = findMeasurementSampleType(rawType);
        if (type && measurementTypeCode(*type) == typeCode) {
            return type->bytesPerSample;
        }
    }
    return 0;
}

std::string channelFault(const lsftest::Chunk& root, std::uint32_t number, std::uint64_t samples) {
    const lsftest::Chunk* channel = findChannel(root, number);
    const std::string which = "channel " + std::to_string(number) + ": ";
    if (!channel) {
        return which + "no section";
    }
    const lsftest::Chunk* count = channel->find("DASI");
    const lsftest::Chunk* format = channel->find("FMT ");
    const lsftest::Chunk* data = channel->find("DATA");
    // The sizes are checked before the values are read: the count takes 8 bytes, and the two-byte
    // type code at offset 4 needs a format of at least 6.
    if (!count || !format || !data || count->data.size() != 8 || format->data.size() < 6) {
        return which + "samples missing";
    }
    const auto sampleCount = lsftest::valueOf<std::uint64_t>(count->data);
    const std::uint32_t width = bytesPerSampleOf(lsftest::valueOf<std::uint16_t>(format->data, 4));
    // 1000 samples of 2 bytes must fill exactly 2000 bytes. The width is tested on its own because
    // an unknown type would otherwise pass with empty data, 0 being equal to any count times 0.
    if (sampleCount != samples || width == 0 || data->data.size() != sampleCount * width) {
        return which + std::to_string(sampleCount) + " samples of " + std::to_string(width) +
               " bytes in " + std::to_string(data->data.size()) + " bytes";
    }
    return "";
}

} // namespace

std::string measurementFault(const fs::path& file, const std::vector<std::uint32_t>& channels,
                             std::uint64_t samples, const std::string& serial) {
    try {
        // Read as bytes first: opening it as a settings object may write records back.
        const lsftest::Chunk root = lsftest::readTree(file);
        const lsftest::Chunk* scope = root.findList("INST");
        const lsftest::Chunk* time = scope ? scope->find("TIMS") : nullptr;
        if (!time) {
            return "no measurement time";
        }
        const std::string timeText(time->data.begin(), time->data.end());
        if (const std::string name = expectedName(timeText, serial);
            name != file.filename().string()) {
            return "the time " + timeText + " and serial number " + serial + " make the name " +
                   name;
        }
        // The first faulty channel ends the check. With no channels given, just the name and the
        // opening are checked.
        for (std::uint32_t number : channels) {
            if (std::string fault = channelFault(root, number, samples); !fault.empty()) {
                return fault;
            }
        }
        // Only whether this throws matters; the object is dropped. It comes last because opening
        // may change the file, and the checks above should see it as the run left it.
        openLsf(file);
    } catch (const std::exception& error) {
        // Covers the reading of the tree as well, so a damaged file becomes a fault text instead
        // of ending the test with an exception.
        return std::string("does not open: ") + error.what();
    }
    return "";
}

std::string destinationFault(const fs::path& directory, const std::vector<std::uint32_t>& channels,
                             std::uint64_t samples) {
    // An empty directory has no fault, so a test that expects measurements must also count them.
    // Iteration order is undefined, so with several faults any of them may be the one reported.
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (!isMeasurementName(name)) {
            return "stray entry " + name;
        }
        if (std::string fault = measurementFault(entry.path(), channels, samples); !fault.empty()) {
            return name + ": " + fault;
        }
    }
    return "";
}

// `expected` lists names allowed beside the measurements; one that is absent from the directory is
// not reported.
std::vector<std::string> strayNames(const fs::path& directory,
                                    const std::vector<std::string>& expected) {
    std::vector<std::string> stray;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (!isMeasurementName(name) &&
            std::find(expected.begin(), expected.end(), name) == expected.end()) {
            stray.push_back(name);
        }
    }
    std::sort(stray.begin(), stray.end());
    return stray;
}

} // namespace quellrec::systest
