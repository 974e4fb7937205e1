#include "tests/removable/support/fat_volume.h"

#include <fstream>

namespace fs = std::filesystem;

namespace quellrec::removable {

FatVolume::FatVolume(fs::path image, fs::path mountPoint, std::uint64_t size,
                     const std::function<void(const fs::path&)>& prepare)
    : image_(std::move(image)), mountPoint_(std::move(mountPoint)) {
    for (const char* tool : {"mkfs.vfat", "fusefat"}) {
        problem_ = fuseProblem(tool);
        if (!problem_.empty()) {
            return;
        }
    }
    { std::ofstream(image_, std::ios::binary | std::ios::trunc); }
    fs::resize_file(image_, size);
    // 4 KiB clusters, as on a stick (fusefat also reports no space at all for clusters
    // smaller than 1 KiB).
    const CommandResult made = runCommand("mkfs.vfat -F 32 -s 8 " + quoted(image_.string()));
    if (!made.succeeded) {
        problem_ = "mkfs.vfat failed: " + made.output;
        return;
    }
    if (prepare) {
        prepare(image_);
    }
    fs::create_directories(mountPoint_);
    mount();
}

void FatVolume::mount() {
    driver_.mount({"fusefat", "-f", "-o", "rw+", image_.string(), mountPoint_.string()},
                  mountPoint_, image_.string() + ".driver.log");
}

void FatVolume::pull() {
    driver_.detach();
}

void FatVolume::mountAgain() {
    driver_.unmount(); // waits for the driver of the pulled mount to end
    mount();
}

} // namespace quellrec::removable
