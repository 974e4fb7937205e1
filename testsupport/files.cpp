/*
 * Reads and writes whole files as raw bytes, turning stream failures into std::system_error.
 * Reading and writing both clear errno before they open the file, so that fail() does not report a
 * code left by an earlier call.
 */
#include "testsupport/files.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quellrec::testsupport {

namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path) {
    // errno may be 0 when the stream failed for another reason; EIO then says "it failed".
    throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(),
                            what + " " + path.string());
}

} // namespace

std::string readFile(const std::filesystem::path& path) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail("cannot open", path);
    }
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) {
        fail("cannot read", path);
    }
    return bytes;
}

std::string readFileIfExists(const std::filesystem::path& path) {
    // Only a missing file gives ""; one that exists but cannot be opened still throws.
    return std::filesystem::exists(path) ? readFile(path) : std::string();
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out errors of bytes still buffered. A failed open or write also ends up
    // here, as the stream stays failed.
    if (!out.flush()) {
        fail("cannot write", path);
    }
}

} // namespace quellrec::testsupport
