// Writes the stand-in release images that every build embeds:
//   gen_firmware dsp FILE   539,096 opaque bytes for the DSP
//   gen_firmware mcu FILE NN.NN.NN
//                           Intel HEX text for the MCU, CR LF line ends,
//                           127,687 bytes in 2,839 lines: 2,836 data records
//                           of 16 bytes, one of 6, one of 8, and the
//                           end-of-file record; no extended-address records.
// The MCU image starts, at address 0, with the marker "QZ7M" and the three
// version bytes, where the headset's boot code looks for the version it
// reports. The output depends on nothing but the arguments, so every build
// embeds the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kDspImageSize = 539096;

struct Lcg {
    std::uint32_t state;
    std::uint8_t next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state >> 24);
    }
};

std::vector<std::uint8_t> dspImage()
{
    Lcg rng{0x51D7u};
    std::vector<std::uint8_t> image(kDspImageSize);
    for (auto &b : image)
        b = rng.next();
    return image;
}

std::string hexRecord(std::uint16_t address, std::uint8_t type, const std::vector<std::uint8_t> &data)
{
    std::uint8_t sum = static_cast<std::uint8_t>(data.size()) + static_cast<std::uint8_t>(address >> 8) +
                       static_cast<std::uint8_t>(address & 0xFF) + type;
    char head[16];
    std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
    std::string line = head;
    for (std::uint8_t b : data) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", b);
        line += two;
        sum += b;
    }
    char tail[8];
    std::snprintf(tail, sizeof tail, "%02X\r\n", static_cast<std::uint8_t>(-sum) & 0xFF);
    return line + tail;
}

std::string mcuImage(const unsigned version[3])
{
    Lcg rng{0x0C07u};
    auto bytes = [&](std::size_t n) {
        std::vector<std::uint8_t> v(n);
        for (auto &b : v)
            b = rng.next();
        return v;
    };
    std::string text;
    // Two segments of code: 1,418 full records each, the first closed by a
    // 6-byte record, the second by an 8-byte one.
    std::uint16_t address = 0x0000;
    std::vector<std::uint8_t> header = bytes(16);
    const std::uint8_t marker[7] = {'Q', 'Z', '7', 'M', static_cast<std::uint8_t>(version[0]),
                                    static_cast<std::uint8_t>(version[1]), static_cast<std::uint8_t>(version[2])};
    std::memcpy(header.data(), marker, sizeof marker);
    text += hexRecord(address, 0x00, header);
    address += 16;
    for (int i = 1; i < 1418; ++i, address += 16)
        text += hexRecord(address, 0x00, bytes(16));
    text += hexRecord(address, 0x00, bytes(6));
    address = 0x6000;
    for (int i = 0; i < 1418; ++i, address += 16)
        text += hexRecord(address, 0x00, bytes(16));
    text += hexRecord(address, 0x00, bytes(8));
    text += hexRecord(0x0000, 0x01, {});
    return text;
}

bool writeFile(const char *path, const void *data, std::size_t size)
{
    std::FILE *f = std::fopen(path, "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char **argv)
{
    unsigned version[3] = {};
    bool dsp = argc == 3 && std::strcmp(argv[1], "dsp") == 0;
    bool mcu = argc == 4 && std::strcmp(argv[1], "mcu") == 0 &&
               std::sscanf(argv[3], "%2u.%2u.%2u", &version[0], &version[1], &version[2]) == 3;
    if (!dsp && !mcu) {
        std::fprintf(stderr, "usage: %s dsp FILE | mcu FILE NN.NN.NN\n", argv[0]);
        return 2;
    }
    bool ok;
    if (dsp) {
        auto image = dspImage();
        ok = writeFile(argv[2], image.data(), image.size());
    } else {
        auto text = mcuImage(version);
        ok = writeFile(argv[2], text.data(), text.size());
    }
    if (!ok) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
