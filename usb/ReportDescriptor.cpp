/*
 * Walks a HID report descriptor item by item and works out the longest input and output report.
 * Size, count and report ID stay in force until changed, and each Input or Output item adds size
 * times count to the sum for the current ID. The sums become bytes once the whole descriptor has
 * been read, and caps is written only on success.
 */
#include "usb/ReportDescriptor.h"

#include <map>
#include <vector>

namespace {

// A report this long is refused whatever else it holds; sums of bits stop
// there, so that no number of huge fields can wrap round to a small length.
constexpr std::uint64_t kTooManyBits = std::uint64_t(1) << 40;

// Compares with the room left instead of adding first, so the sum cannot wrap. This relies on bits
// never exceeding the limit.
void AddBits(std::uint64_t &bits, std::uint64_t more)
{
    bits = more >= kTooManyBits - bits ? kTooManyBits : bits + more;
}

// Push and Pop save and restore these three together.
struct Globals
{
    std::uint32_t reportSize = 0;  // bits per field
    std::uint32_t reportCount = 0; // fields
    std::uint32_t reportId = 0;
};

} // namespace

bool ReportDescriptor::Parse(const std::uint8_t *data, std::size_t size, HidCaps &caps)
{
    Globals globals;
    std::vector<Globals> stack;
    bool numbered = false;
    // Bits per report ID, for input and output reports.
    std::map<std::uint32_t, std::uint64_t> inputBits, outputBits;
    int depth = 0;

    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t prefix = data[i];
        if (prefix == 0xFE) { // long item: skip it whole
            // A long item has three bytes before its data: prefix, length and tag. A length of 2
            // therefore moves i by 5.
            if (i + 2 >= size)
                return false;
            const std::size_t length = data[i + 1];
            i += 3 + length;
            if (i > size)
                return false;
            continue;
        }
        // The low two bits code the data length, and code 3 means four bytes. The bytes 96 00 01
        // give tag 0x94 and, low byte first, the value 256.
        static const std::size_t kSizes[4] = {0, 1, 2, 4};
        const std::size_t length = kSizes[prefix & 0x03];
        if (i + 1 + length > size)
            return false;
        std::uint32_t value = 0;
        for (std::size_t b = 0; b < length; ++b)
            value |= static_cast<std::uint32_t>(data[i + 1 + b]) << (8 * b);
        const std::uint8_t tag = prefix & 0xFC;
        switch (tag) {
        case 0x74: globals.reportSize = value; break;   // Report Size
        case 0x94: globals.reportCount = value; break;  // Report Count
        case 0x84:                                       // Report ID
            // The HID standard reserves ID 0, and an ID must fit in one byte.
            if (value == 0 || value > 255)
                return false;
            globals.reportId = value;
            numbered = true;
            break;
        case 0xA4: stack.push_back(globals); break;     // Push
        case 0xB4:                                       // Pop
            if (stack.empty())
                return false;
            globals = stack.back();
            stack.pop_back();
            break;
        case 0x80:                                       // Input
            // Padding counts as well, since the item's flags are not looked at.
            AddBits(inputBits[globals.reportId], std::uint64_t(globals.reportSize) * globals.reportCount);
            break;
        case 0x90:                                       // Output
            AddBits(outputBits[globals.reportId], std::uint64_t(globals.reportSize) * globals.reportCount);
            break;
        case 0xA0: ++depth; break;                       // Collection
        case 0xC0:                                       // End Collection
            if (--depth < 0)
                return false;
            break;
        default: break;
        }
        i += 1 + length;
    }
    if (depth != 0)
        return false;

    auto longest = [numbered](const std::map<std::uint32_t, std::uint64_t> &bits) -> std::uint64_t {
        std::uint64_t bytes = 0;
        for (const auto &[id, count] : bits) {
            // Rounds up to whole bytes, then adds the ID byte: 63 fields of 8 bits make 504 bits,
            // 63 bytes, or 64 when numbered.
            const std::uint64_t reportBytes = (count + 7) / 8 + (numbered ? 1 : 0);
            if (reportBytes > bytes)
                bytes = reportBytes;
        }
        return bytes;
    };
    const std::uint64_t in = longest(inputBits), out = longest(outputBits);
    // Both lengths must fit the 16-bit fields of HidCaps; a sum stopped at the limit is far above
    // that and is refused here.
    if (in > 0xFFFF || out > 0xFFFF)
        return false;
    caps.InputReportByteLength = static_cast<std::uint16_t>(in);
    caps.OutputReportByteLength = static_cast<std::uint16_t>(out);
    return true;
}
