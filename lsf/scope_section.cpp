/*
 * Loads the oscilloscope's list into record and section objects, and writes the records back
 * through them. The constructor copies the words of each of its own next records into the current
 * one, so a later writeBackCurrent() stores the next settings as the current ones. Destroying the
 * section also writes its records back, which is why the destructor fixes the order.
 */
#include "lsf/scope_section.h"

#include "lsf/measurement_chunks.h"
#include "lsf/release_in_order.h"
#include "lsf/settings_chunks.h"

#include <algorithm>

namespace quellrec::lsf {

ScopeSection::ScopeSection(std::shared_ptr<Lumvex::Core::RIFFChunk> list) : list_(std::move(list)) {
    samplerCurrent_ =
        std::make_unique<SamplerRecord>(requireChild(*list_, SettingsChunk::samplerCurrent, ""));
    samplerNext_ =
        std::make_unique<SamplerRecord>(requireChild(*list_, SettingsChunk::samplerNext, ""));

    for (auto channel = findList(*list_, ListGroup::channel); channel;
         channel = findNextList(*channel, ListGroup::channel)) {
        channels_.emplace_back(channel);
    }
    // The file may hold the channels in any order. Sorting moves the sections, so references to
    // them may be taken only afterwards.
    std::sort(
        channels_.begin(), channels_.end(),
        [](const ChannelSection& a, const ChannelSection& b) { return a.number() < b.number(); });

    triggerCurrent_ = std::make_unique<TriggerRecord>(requireChild(
        *list_, SettingsChunk::triggerCurrent, "instrument trigger current not found"));
    triggerNext_ = std::make_unique<TriggerRecord>(
        requireChild(*list_, SettingsChunk::triggerNext, "instrument trigger next not found"));
    samplerCurrent_->copyBuffer(*samplerNext_);
    triggerCurrent_->copyBuffer(*triggerNext_);

    for (auto input = findList(*list_, ListGroup::triggerInput); input;
         input = findNextList(*input, ListGroup::triggerInput)) {
        triggerInputs_.emplace_back(input);
    }

    if (auto time = findChild(*list_, SettingsChunk::staleTime)) {
        removeChunk(*time);
    }
}

ScopeSection::~ScopeSection() {
    // Each reset writes a record into its chunk while list_ is still held, as members are
    // destroyed after this body. In a moved-from section the pointers are null and nothing is
    // written.
    triggerNext_.reset();
    triggerCurrent_.reset();
    samplerNext_.reset();
    samplerCurrent_.reset();
    releaseInOrder(triggerInputs_);
    releaseInOrder(channels_);
}

void ScopeSection::setTime(const std::string& time) {
    time_.write(*list_, MeasurementChunk::time.id, time.data(), chunkByteCount(time.size()));
}

void ScopeSection::writeBackCurrent() {
    // The section's own next records are left alone here; they go back when the section is
    // destroyed.
    samplerCurrent_->writeBack();
    triggerCurrent_->writeBack();
    for (auto& channel : channels_) {
        channel.samplerCurrent().writeBack();
        channel.triggerCurrent().writeBack();
    }
}

} // namespace quellrec::lsf
