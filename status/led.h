#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace quellrec::status {

// A single-colour light with levels 0 (off) to 255 (full).
class LED {
public:
    virtual ~LED() = default;
    virtual std::unique_ptr<LED> clone() const = 0;
    virtual std::string name() const = 0;
    virtual void setBrightness(std::uint8_t level) = 0;
    virtual std::uint8_t brightness() const = 0;

protected:
    LED() = default;
    LED(const LED&) = default;
    LED& operator=(const LED&) = default;
};

} // namespace quellrec::status
