// Writes the PNG images of the application icon file for the desktop's icon
// theme, so that the installed icon is the one the program shows itself:
//   split_icon ICON.ico OUTDIR NAME SIZE...
// writes OUTDIR/SIZExSIZE/apps/NAME.png for each SIZE, copied byte for byte
// from the icon file's entry of that size. The icon file must hold PNG
// entries (as gen_images writes them); a size it lacks is an error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

std::uint32_t le(const std::vector<unsigned char> &b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

int fail(const std::string &text)
{
    std::fprintf(stderr, "split_icon: %s\n", text.c_str());
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: split_icon ICON.ico OUTDIR NAME SIZE...\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> ico((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && !in.good())
        return fail(std::string("cannot read ") + argv[1]);
    if (ico.size() < 6 || le(ico, 0, 2) != 0 || le(ico, 2, 2) != 1)
        return fail(std::string(argv[1]) + " is not an icon file");

    // size -> the entry's bytes
    static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::map<int, std::vector<unsigned char>> entries;
    const std::size_t count = le(ico, 4, 2);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t dir = 6 + 16 * i;
        if (dir + 16 > ico.size())
            return fail("icon directory cut short");
        const int width = ico[dir] ? ico[dir] : 256;
        const std::size_t length = le(ico, dir + 8, 4);
        const std::size_t offset = le(ico, dir + 12, 4);
        if (offset > ico.size() || length > ico.size() - offset || length < 8)
            return fail("icon entry outside the file");
        if (!std::equal(kPngSignature, kPngSignature + 8, ico.begin() + static_cast<std::ptrdiff_t>(offset)))
            return fail("icon entry of " + std::to_string(width) + " pixels is not a PNG image");
        entries[width].assign(ico.begin() + static_cast<std::ptrdiff_t>(offset),
                              ico.begin() + static_cast<std::ptrdiff_t>(offset + length));
    }

    const std::filesystem::path out(argv[2]);
    const std::string name = argv[3];
    for (int a = 4; a < argc; ++a) {
        const int size = std::atoi(argv[a]);
        const auto it = entries.find(size);
        if (it == entries.end())
            return fail(std::string(argv[1]) + " has no image of " + argv[a] + " pixels");
        const std::string dim = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path dir = out / dim / "apps";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        std::ofstream file(dir / (name + ".png"), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(it->second.data()), static_cast<std::streamsize>(it->second.size()));
        if (!file)
            return fail("cannot write " + (dir / (name + ".png")).string());
    }
    return 0;
}
