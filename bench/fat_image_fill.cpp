/*
 * Writes a root directory full of files straight into an unmounted FAT32 image. The boot sector
 * gives the geometry; from it the directory is laid out from cluster 2 on, with each file's
 * clusters in one run behind it, and then the directory, the copies of the allocation table and
 * the free-space figures are written. The files' clusters are claimed but their contents are not
 * written, so they read as whatever the image held there.
 */
#include "bench/fat_image_fill.h"

#include <array>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quellrec::bench {

namespace {

// Lowest byte first: 0x00 0x02 gives 2 << 8 = 512. The cast to unsigned char keeps a byte of 0x80
// or more from spreading its sign over the higher bits. At most 4 bytes fit the result.
std::uint32_t little(const std::vector<char>& bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

void putLittle(char* to, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        to[i] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

using Slot = std::array<char, 32>;

// The name field is 8 characters and 3 of extension, padded with spaces and without a dot. The
// limit of 8 keeps the alias out of the extension, which leaves seven digits after the tilde.
std::array<char, 11> shortName(unsigned alias) {
    std::array<char, 11> name;
    name.fill(' ');
    const std::string text = "~" + std::to_string(alias);
    if (text.size() > 8) {
        throw std::invalid_argument("alias too long: " + text);
    }
    std::memcpy(name.data(), text.data(), text.size());
    return name;
}

// Rotates the sum right by one bit and adds the next character, modulo 256. For "~1" it goes from
// 0x7e to 0x3f + 0x31 = 0x70, then on through the spaces. The long-name slots carry it to show
// which short entry they belong to.
unsigned char checksum(const std::array<char, 11>& name) {
    unsigned char sum = 0;
    for (char c : name) {
        sum = static_cast<unsigned char>(((sum & 1) << 7) + (sum >> 1) +
                                         static_cast<unsigned char>(c));
    }
    return sum;
}

// The long-name slots (last part first, as stored) and the short entry of one file.
std::vector<Slot> slotsOf(const FilledEntry& entry, std::uint32_t firstCluster) {
    const auto alias = shortName(entry.alias);
    const unsigned char sum = checksum(alias);
    // UCS-2 characters, ended by a 0 and padded with 0xFFFF to whole slots of 13.
    std::vector<std::uint16_t> text(entry.longName.begin(), entry.longName.end());
    // A name of 26 characters fills two slots exactly and gets no end mark. One of 44 gets a 0 and
    // seven pads, which makes 52 characters in four slots.
    if (text.size() % 13 != 0) {
        text.push_back(0);
    }
    while (text.size() % 13 != 0) {
        text.push_back(0xffff);
    }
    const std::size_t parts = text.size() / 13;
    // The characters lie around the bytes with other uses: 0 for the part number, 11 to 13 for
    // attribute, type and checksum, and 26 to 27, which stay zero.
    static constexpr std::array<int, 13> offsets = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    std::vector<Slot> slots;
    for (std::size_t part = parts; part >= 1; --part) {
        Slot slot{};
        // Parts count from 1 and 0x40 marks the name's last one, so four parts are stored as 0x44,
        // 3, 2, 1.
        slot[0] = static_cast<char>(part | (part == parts ? 0x40 : 0));
        // This attribute value marks a long-name slot.
        slot[11] = 0x0f;
        slot[13] = static_cast<char>(sum);
        for (std::size_t i = 0; i < 13; ++i) {
            putLittle(slot.data() + offsets[i], text[(part - 1) * 13 + i], 2);
        }
        slots.push_back(slot);
    }
    Slot last{};
    std::memcpy(last.data(), alias.data(), alias.size());
    last[11] = 0x20; // archive
    // A fixed time and date (2026-12-31 12:00) for creation, access and modification.
    const std::uint32_t time = 12u << 11, date = (46u << 9) | (12u << 5) | 31u;
    putLittle(last.data() + 14, time, 2);
    putLittle(last.data() + 16, date, 2);
    putLittle(last.data() + 18, date, 2);
    // The cluster number is split, high half here and low half at 26: 0x12345 is stored as 1 and
    // 0x2345.
    putLittle(last.data() + 20, firstCluster >> 16, 2);
    putLittle(last.data() + 22, time, 2);
    putLittle(last.data() + 24, date, 2);
    putLittle(last.data() + 26, firstCluster & 0xffff, 2);
    putLittle(last.data() + 28, entry.bytes, 4);
    slots.push_back(last);
    return slots;
}

} // namespace

void fillRootDirectory(const fs::path& image, const std::vector<FilledEntry>& entries) {
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> boot(512);
    if (!file.read(boot.data(), static_cast<std::streamsize>(boot.size()))) {
        throw std::runtime_error("cannot read the boot sector of " + image.string());
    }
    const std::uint32_t sectorBytes = little(boot, 11, 2);
    const std::uint32_t clusterSectors = little(boot, 13, 1);
    const std::uint32_t reserved = little(boot, 14, 2);
    const std::uint32_t fats = little(boot, 16, 1);
    const std::uint32_t sectors = little(boot, 32, 4);
    const std::uint32_t fatSectors = little(boot, 36, 4);
    const std::uint32_t rootCluster = little(boot, 44, 4);
    const std::uint32_t infoSector = little(boot, 48, 2);
    // FAT32 keeps the 16-bit table size at 22 zero and uses the 32-bit one at 36. The root must be
    // cluster 2 because the layout below puts the directory there.
    if (little(boot, 22, 2) != 0 || fatSectors == 0 || rootCluster != 2) {
        throw std::runtime_error(image.string() + " is not a fresh FAT32 image");
    }
    const std::uint64_t clusterBytes = std::uint64_t(sectorBytes) * clusterSectors;
    // Cluster 2 is the first data cluster, so this is also where the directory begins.
    const std::uint64_t dataStart = std::uint64_t(reserved + fats * fatSectors) * sectorBytes;
    const std::uint32_t clusters =
        static_cast<std::uint32_t>((sectors - reserved - fats * fatSectors) / clusterSectors);

    // The directory's slots, then its clusters from cluster 2 on, then each file's.
    std::vector<Slot> slots;
    std::vector<std::uint32_t> firstClusters;
    std::size_t directoryClusters = 0;
    // The files' first clusters depend on the directory's length, which depends on the number of
    // slots. The first pass counts the slots, the second repeats them with the right clusters; the
    // count comes from the names alone, so the length stays the same. With 100 names of 44
    // characters and 4096-byte clusters, 500 slots and the end mark take 16032 bytes, four
    // clusters, and the files start at cluster 6.
    for (int pass = 0; pass < 2; ++pass) {
        slots.clear();
        firstClusters.clear();
        std::uint32_t next = 2 + static_cast<std::uint32_t>(directoryClusters);
        for (const FilledEntry& entry : entries) {
            // Rounded up to whole clusters: 42000 bytes take 11 of 4096.
            const auto run =
                static_cast<std::uint32_t>((entry.bytes + clusterBytes - 1) / clusterBytes);
            // An empty file owns no cluster and records 0 as its first.
            firstClusters.push_back(run ? next : 0);
            for (const Slot& slot : slotsOf(entry, run ? next : 0)) {
                slots.push_back(slot);
            }
            next += run;
        }
        // Room for one more slot, the end mark, as the driver would leave.
        directoryClusters = (slots.size() * 32 + 32 + clusterBytes - 1) / clusterBytes;
    }
    // Entries 0 and 1 are reserved and clusters are numbered from 2, hence two more entries than
    // clusters. A 0 means free.
    std::vector<std::uint32_t> fat(clusters + 2, 0);
    fat[0] = 0x0ffffff8;
    fat[1] = 0x0fffffff;
    // Each entry names the next cluster and the last holds an end mark: chain(2, 3) sets 2 to 3, 3
    // to 4 and 4 to the mark. Going past the table throws from at(), before the image is changed.
    auto chain = [&](std::uint32_t first, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            fat.at(first + i) = i + 1 < count ? first + i + 1 : 0x0fffffff;
        }
    };
    chain(2, static_cast<std::uint32_t>(directoryClusters));
    std::uint32_t used = static_cast<std::uint32_t>(directoryClusters);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto run =
            static_cast<std::uint32_t>((entries[i].bytes + clusterBytes - 1) / clusterBytes);
        if (run) {
            chain(firstClusters[i], run);
        }
        used += run;
    }
    if (used > clusters) {
        throw std::runtime_error("the files do not fit on " + image.string());
    }

    // The zeros after the last slot serve as the directory's end mark.
    std::vector<char> directory(directoryClusters * clusterBytes, 0);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        std::memcpy(directory.data() + i * 32, slots[i].data(), 32);
    }
    file.seekp(static_cast<std::streamoff>(dataStart));
    file.write(directory.data(), static_cast<std::streamsize>(directory.size()));

    std::vector<char> table(std::uint64_t(fatSectors) * sectorBytes, 0);
    for (std::size_t i = 0; i < fat.size() && i * 4 + 4 <= table.size(); ++i) {
        putLittle(table.data() + i * 4, fat[i], 4);
    }
    for (std::uint32_t copy = 0; copy < fats; ++copy) {
        file.seekp(static_cast<std::streamoff>((reserved + copy * fatSectors) *
                                               std::uint64_t(sectorBytes)));
        file.write(table.data(), static_cast<std::streamsize>(table.size()));
    }

    // The free count and the hint where the next free cluster is.
    std::array<char, 8> info{};
    putLittle(info.data(), clusters - used, 4);
    // The runs are packed from cluster 2 without gaps, so the first free cluster follows the used
    // ones directly.
    putLittle(info.data() + 4, 2 + used, 4);
    file.seekp(static_cast<std::streamoff>(std::uint64_t(infoSector) * sectorBytes + 488));
    file.write(info.data(), static_cast<std::streamsize>(info.size()));
    // A failed seek or write leaves the stream in a failed state, so this one check covers them
    // all.
    if (!file.flush()) {
        throw std::runtime_error("cannot write " + image.string());
    }
}

} // namespace quellrec::bench
