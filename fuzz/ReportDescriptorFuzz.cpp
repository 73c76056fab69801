// Fuzz target: the report-descriptor reading that yields the link's report
// lengths. Any descriptor is read without leaving it, and an accepted one
// gives exactly the lengths it declares: a plain second reading here, with
// numbers too wide to overflow, must agree.
#include "usb/ReportDescriptor.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

using Wide = unsigned __int128;

struct Lengths
{
    bool ok = false;
    Wide input = 0, output = 0;
};

// The longest input and output report in bytes, items read as the HID
// standard defines them; only what decides the lengths is followed.
Lengths Reference(const std::vector<std::uint8_t> &d)
{
    struct Globals
    {
        Wide size = 0, count = 0;
        std::uint32_t id = 0;
    } g;
    std::vector<Globals> stack;
    std::map<std::uint32_t, Wide> in, out;
    bool numbered = false;
    int depth = 0;
    for (std::size_t i = 0; i < d.size();) {
        if (d[i] == 0xFE) {
            if (i + 2 >= d.size())
                return {};
            i += 3 + d[i + 1];
            if (i > d.size())
                return {};
            continue;
        }
        const std::size_t n = (d[i] & 3) == 3 ? 4 : (d[i] & 3);
        if (i + 1 + n > d.size())
            return {};
        std::uint32_t v = 0;
        for (std::size_t b = 0; b < n; ++b)
            v |= std::uint32_t(d[i + 1 + b]) << (8 * b);
        switch (d[i] & 0xFC) {
        case 0x74: g.size = v; break;
        case 0x94: g.count = v; break;
        case 0x84:
            if (v == 0 || v > 255)
                return {};
            g.id = v;
            numbered = true;
            break;
        case 0xA4: stack.push_back(g); break;
        case 0xB4:
            if (stack.empty())
                return {};
            g = stack.back();
            stack.pop_back();
            break;
        case 0x80: in[g.id] += g.size * g.count; break;
        case 0x90: out[g.id] += g.size * g.count; break;
        case 0xA0: ++depth; break;
        case 0xC0:
            if (--depth < 0)
                return {};
            break;
        }
        i += 1 + n;
    }
    if (depth != 0)
        return {};
    auto longest = [numbered](const std::map<std::uint32_t, Wide> &bits) {
        Wide bytes = 0;
        for (const auto &[id, count] : bits)
            bytes = std::max<Wide>(bytes, (count + 7) / 8 + (numbered ? 1 : 0));
        return bytes;
    };
    return {true, longest(in), longest(out)};
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // An exact copy on the heap, so that a read past the end is caught.
    const std::vector<std::uint8_t> descriptor(data, data + size);
    HidCaps caps;
    const bool ok = ReportDescriptor::Parse(descriptor.data(), descriptor.size(), caps);
    const Lengths expected = Reference(descriptor);
    const bool fits = expected.ok && expected.input <= 0xFFFF && expected.output <= 0xFFFF;
    Check(ok == fits);
    if (ok)
        Check(caps.InputReportByteLength == expected.input && caps.OutputReportByteLength == expected.output);
    return 0;
}
