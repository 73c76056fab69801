// Writes the stand-in release images that every build embeds:
//   gen_firmware dsp FILE   539,096 opaque bytes for the DSP
//   gen_firmware mcu FILE NN.NN.NN
//                           Intel HEX text for the MCU, CR LF line ends,
//                           127,687 bytes in 2,839 lines: 2,836 data records
//                           of 16 bytes, one of 6, one of 8, and the
//                           end-of-file record; no extended-address records.
// and, for tests of other releases, images of other sizes and contents:
//   gen_firmware dsp FILE SIZE SEED
//                           SIZE opaque bytes drawn from SEED
//   gen_firmware mcu FILE NN.NN.NN RECORDS
//                           RECORDS data records of 16 bytes from address 0,
//                           one of 5 bytes, and the end-of-file record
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

std::vector<std::uint8_t> dspImage(std::size_t size = kDspImageSize, std::uint32_t seed = 0x51D7u)
{
    Lcg rng{seed};
    std::vector<std::uint8_t> image(size);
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

std::vector<std::uint8_t> versionHeader(const unsigned version[3], std::vector<std::uint8_t> header)
{
    const std::uint8_t marker[7] = {'Q', 'Z', '7', 'M', static_cast<std::uint8_t>(version[0]),
                                    static_cast<std::uint8_t>(version[1]), static_cast<std::uint8_t>(version[2])};
    std::memcpy(header.data(), marker, sizeof marker);
    return header;
}

// RECORDS full records from address 0, a short one and the end record.
std::string mcuImage(const unsigned version[3], unsigned records)
{
    Lcg rng{0x7E57u + records};
    auto bytes = [&](std::size_t n) {
        std::vector<std::uint8_t> v(n);
        for (auto &b : v)
            b = rng.next();
        return v;
    };
    std::string text = hexRecord(0, 0x00, versionHeader(version, bytes(16)));
    std::uint16_t address = 16;
    for (unsigned i = 1; i < records; ++i, address += 16)
        text += hexRecord(address, 0x00, bytes(16));
    text += hexRecord(address, 0x00, bytes(5));
    return text + hexRecord(0x0000, 0x01, {});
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
    text += hexRecord(address, 0x00, versionHeader(version, bytes(16)));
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
    unsigned long size = 0, seed = 0, records = 0;
    const bool dsp = std::strcmp(argv[1 < argc ? 1 : 0], "dsp") == 0 &&
                     (argc == 3 || (argc == 5 && std::sscanf(argv[3], "%lu", &size) == 1 && size > 0 &&
                                    std::sscanf(argv[4], "%lu", &seed) == 1));
    const bool mcu = std::strcmp(argv[1 < argc ? 1 : 0], "mcu") == 0 && (argc == 4 || argc == 5) &&
                     std::sscanf(argv[3], "%2u.%2u.%2u", &version[0], &version[1], &version[2]) == 3 &&
                     (argc == 4 || (std::sscanf(argv[4], "%lu", &records) == 1 && records > 0 && records < 4096));
    if (!dsp && !mcu) {
        std::fprintf(stderr, "usage: %s dsp FILE [SIZE SEED] | mcu FILE NN.NN.NN [RECORDS]\n", argv[0]);
        return 2;
    }
    bool ok;
    if (dsp) {
        auto image = argc == 5 ? dspImage(size, static_cast<std::uint32_t>(seed)) : dspImage();
        ok = writeFile(argv[2], image.data(), image.size());
    } else {
        auto text = argc == 5 ? mcuImage(version, static_cast<unsigned>(records)) : mcuImage(version);
        ok = writeFile(argv[2], text.data(), text.size());
    }
    if (!ok) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
