#pragma once

#include "tests/system/support/logger_run.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace quellrec::systest {

// The status record as {LMID, STATUS, TEXT}, and its single value when it has one.
struct Record {
    std::string id;
    std::string level;
    std::string text;
    std::string value;
};

inline Record record(const Json& status) {
    Record r;
    if (status.is_object()) {
        r.id = status.value("LMID", "");
        r.level = status.value("STATUS", "");
        r.text = status.value("TEXT", "");
        if (status.contains("VALUES") && status["VALUES"].size() > 1) {
            r.value = status["VALUES"][1].value("VALUE", "");
        }
    }
    return r;
}

inline void expectExit(const RunResult& result, int status) {
    ASSERT_FALSE(result.timedOut) << "stderr: " << result.err;
    ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << ", stderr: " << result.err;
    EXPECT_EQ(result.exitStatus, status) << "stderr: " << result.err;
}

// A failure's end: the Error record of `message`, exit status 1 after the 5-second pause.
inline void expectFailure(const Workspace& workspace, const RunResult& result,
                          const std::string& message) {
    expectExit(result, 1);
    EXPECT_GE(result.elapsed, std::chrono::milliseconds(5000));
    const Record r = record(workspace.status());
    EXPECT_EQ(r.level, "ERROR");
    EXPECT_EQ(r.id, "1050071");
    EXPECT_EQ(r.text, "Exception" + message);
    EXPECT_EQ(r.value, message);
}

// The history in the journal (RunOptions::journal) of a run that finds the quick scenario's
// instruments and measures.
inline std::string measuringHistory() {
    return "<6>INFO 1050066 Looking for hardware\n"
           "<6>INFO 1050067 Found awg : SIM-AWG VALUES [\"SIM-AWG\"]\n"
           "<6>INFO 1050069 Found scope : SIM-SCOPE VALUES [\"SIM-SCOPE\"]\n"
           "<6>INFO 1050076 Measuring\n";
}

// `text` with every "{scope}" and "{generator}" replaced by the handle the logger opened that
// device on, as the explanation of a failed hardware call shows it.
inline std::string withHandles(std::string text, const Workspace& workspace) {
    const std::pair<const char*, const char*> devices[] = {
        {"{scope}", "lumvex_hw_devicelistitem_open_oscilloscope"},
        {"{generator}", "lumvex_hw_devicelistitem_open_generator"}};
    for (const auto& [name, opening] : devices) {
        for (auto at = text.find(name); at != std::string::npos; at = text.find(name)) {
            const auto opened = workspace.calls(opening);
            const std::string handle =
                opened.empty() ? "(not opened)" : opened.back()["ret"].dump();
            text.replace(at, std::string(name).size(), handle);
        }
    }
    return text;
}

// The journal's line of a failure's Error record: "Exception" and the message (for a
// file-system error ": " and its error number after it), the message as the value, then the
// explanation of what the text leaves out.
inline std::string errorLine(const std::string& message, const std::string& explanation,
                             std::optional<int> errorNumber = std::nullopt) {
    const std::string text =
        "Exception" + message + (errorNumber ? ": " + std::to_string(*errorNumber) : "");
    return "<3>ERROR 1050071 " + text + " VALUES " + Json::array({message}).dump() +
           (explanation.empty() ? "" : " EXPLANATION " + explanation) + "\n";
}

// The simulator reports every handle closed when the library is finished.
inline void expectFinishedClean(const Workspace& workspace) {
    const auto fini = workspace.calls("lumvex_hw_fini");
    ASSERT_EQ(fini.size(), 1u);
    EXPECT_EQ(fini[0].value("open_handles", -1), 0);
}

} // namespace quellrec::systest
